/*
 * Translates stored codes into the labels users read. Each public function looks its code up in
 * one constant table through `buscar`, which ignores case and surrounding blanks, and most fall
 * back to a readable form of the code itself, so an unlisted code still shows something. The two
 * `etiqueta_` functions return nothing instead, which lets a caller tell a listed code from an
 * unlisted one.
 */
#include "core/servicios/reglas/etiquetas.hpp"

#include "core/plataforma/texto.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace core::servicios::etiquetas {

namespace pf = core::plataforma;

namespace {

using Par = std::pair<std::string_view, std::string_view>;

// The code as the vocabularies list it: trimmed, upper case.
std::string normal(std::string_view codigo) { return pf::mayusculas(pf::recortar(codigo)); }

// Only the input is normalised, so table keys must be stored trimmed and in upper case or they
// never match: " hecho " finds "HECHO" and gives "HECHA". `N` is deduced, which lets tables of
// different sizes share this search.
template <std::size_t N>
std::optional<std::string> buscar(const std::array<Par, N>& tabla, std::string_view codigo) {
    const std::string c = normal(codigo);
    const auto it = std::find_if(tabla.begin(), tabla.end(), [&](const Par& p) { return p.first == c; });
    if (it == tabla.end()) return std::nullopt;
    return std::string(it->second);
}

constexpr std::array<Par, 9> ESTADOS_GESTION{{{"POR_ASIGNAR", "POR ASIGNAR"},
                                              {"PENDIENTE", "PENDIENTE"},
                                              {"EN_GESTION", "EN GESTIÓN"},
                                              {"POSPUESTO", "POSPUESTA"},
                                              {"SIN_FECHA_PROXIMA", "SIN FECHA PRÓXIMA"},
                                              {"HECHO", "HECHA"},
                                              {"PERDIDO", "PERDIDA"},
                                              {"VENCIDA", "VENCIDA"},
                                              {"SECUNDARIA", "SECUNDARIA"}}};

constexpr std::array<Par, 6> ESTADOS_CARTERA{
    {{"SIN_HISTORIAL", "SIN HISTORIAL DE COMPRA"},
     {"ACTIVA_OPERATIVA", "CARTERA ACTIVA"},
     {"EN_RIESGO_RECUPERACION", "EN RIESGO · RECUPERACIÓN"},
     {"HISTORICA_REACTIVACION", "REACTIVACIÓN HISTÓRICA"},
     {"ACTIVO_PATRON_IRREGULAR", "ACTIVA · PATRÓN IRREGULAR"},
     {"CANDIDATO_RECUPERAR_PATRON_IRREGULAR", "POR RECUPERAR · PATRÓN IRREGULAR"}}};

constexpr std::array<Par, 2> METRICAS_META{{{"VENTAS", "Ventas"}, {"CLIENTES_NUEVOS", "Clientes nuevos"}}};
constexpr std::array<Par, 2> ACCIONES_META{{{"DEFINIR", "Meta definida"}, {"RETIRAR", "Meta retirada"}}};
constexpr std::array<Par, 2> ACCIONES_ASIGNACION{
    {{"ASIGNAR", "Responsable asignado"}, {"RETIRAR", "Responsable retirado"}}};
// These labels, like those of COBERTURAS, are in lower case, and the fallbacks of their two
// functions lower the code too, so listed and unlisted codes read alike.
constexpr std::array<Par, 3> ESTADOS_COMERCIALES{
    {{"RECUPERACION_PARCIAL", "recuperación parcial"}, {"SIGUE_PENDIENTE", "pendiente"}, {"RECUPERADO", "recuperado"}}};
constexpr std::array<Par, 3> COBERTURAS{{{"SIN_DATOS", "sin datos"}, {"PARCIAL", "parcial"}, {"COMPLETA", "completa"}}};

}  // namespace

// Replacing single bytes leaves accented UTF-8 letters intact, since an underscore byte never
// occurs inside a multibyte character.
std::string sin_guiones(std::string_view codigo) {
    std::string r(codigo);
    std::replace(r.begin(), r.end(), '_', ' ');
    return r;
}

std::optional<std::string> etiqueta_estado_gestion(std::string_view codigo) { return buscar(ESTADOS_GESTION, codigo); }

// The fallback works on the code as received, not on its normalised form: "en_pausa" gives "en
// pausa", still in lower case.
std::string estado_gestion_visible(std::string_view codigo) {
    return etiqueta_estado_gestion(codigo).value_or(sin_guiones(codigo));
}

std::optional<std::string> etiqueta_estado_cartera(std::string_view codigo) { return buscar(ESTADOS_CARTERA, codigo); }

// Text that is not a portfolio code comes back unchanged, underscores included, so an ordinary
// description passes through intact.
std::string descripcion_visible(std::string_view descripcion) {
    return etiqueta_estado_cartera(descripcion).value_or(std::string(descripcion));
}

std::string metrica_meta_visible(std::string_view metrica) {
    return buscar(METRICAS_META, metrica).value_or(sin_guiones(metrica));
}

std::string accion_meta_visible(std::string_view accion) {
    return buscar(ACCIONES_META, accion).value_or(sin_guiones(accion));
}

std::string accion_asignacion_visible(std::string_view accion) {
    return buscar(ACCIONES_ASIGNACION, accion).value_or(sin_guiones(accion));
}

std::string cobertura_visible(std::string_view estado) {
    return buscar(COBERTURAS, estado).value_or(pf::minusculas(sin_guiones(estado)));
}

// Trims in the fallback as well, because `buscar` trims only its own copy: " SIN_CAMBIO " gives
// "sin cambio" without the outer blanks.
std::string estado_comercial_visible(std::string_view codigo) {
    return buscar(ESTADOS_COMERCIALES, codigo).value_or(pf::minusculas(sin_guiones(pf::recortar(codigo))));
}

}  // namespace core::servicios::etiquetas
