/*
 * Assigns each row a commercial class with a rank and a reason, orders the rows of a group, and
 * merges the recommended actions of two engines when both are present. Classification reads the
 * engine, the main signal, the type of economic reference and the impact factor, and takes the
 * rank from the configuration. preparar_base_clasificada has to run before the commercial ordering
 * and the combined action, because both sort by the rank column it appends. The mathematical
 * ordering uses the score columns alone.
 */
#include "core/motores/priorizar/priorizar_conflictos.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <numeric>
#include <set>
#include <utility>

#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_conflictos {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::ClaveOrden;

// Threshold tests on the relative impact factor allow for binary rounding.
constexpr double TOLERANCIA = 1e-9;

// Canonical decomposition (NFD) without the non-spacing marks; not recomposed.
std::string sin_marcas_nfd(const std::string& texto) {
    // ICU functions report failure through this status instead of throwing, so it starts at zero
    // and is checked after each call. The normalizer instance belongs to ICU and must not be
    // deleted.
    UErrorCode estado = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(estado);
    if (U_FAILURE(estado)) throw core::plataforma::ErrorEjecucion("No se pudo preparar la normalización de texto.");
    const icu::UnicodeString u = nfd->normalize(icu::UnicodeString::fromUTF8(texto), estado);
    if (U_FAILURE(estado)) throw core::plataforma::ErrorEjecucion("No se pudo normalizar un texto.");
    std::u32string codigos;
    // The string is stored in UTF-16, where some characters take two units. Stepping by code point
    // keeps such a pair whole.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        // Decomposition turns "Ó" into "O" plus a separate accent mark; dropping the mark leaves
        // "O". In the same way "Ñ" becomes "N".
        if (u_charType(c) != U_NON_SPACING_MARK) codigos.push_back(static_cast<char32_t>(c));
    }
    return core::plataforma::desde_codigos(codigos);
}

// A class couples its name and reason with the configuration field that holds its rank. The
// pointer to member names the field without a value, so the rank is looked up in whichever
// configuration the caller passes.
struct Clase {
    const char* nombre;
    std::int64_t ConfigPriorizarConflictos::*orden;
    const char* motivo;
};

const Clase PERDIDA_INMEDIATA{"PERDIDA INMEDIATA", &ConfigPriorizarConflictos::orden_perdida_inmediata,
                              "Existe una pérdida observada, erosión económica o margen negativo."};
const Clase DETERIORO_ALTO_VALOR{"DETERIORO ALTO VALOR", &ConfigPriorizarConflictos::orden_deterioro_alto_valor,
                                 "La señal de VIZAZIZO está dentro del grupo de mayor impacto relativo."};
const Clase COMPRA_PROXIMA{"COMPRA PROXIMA", &ConfigPriorizarConflictos::orden_compra_proxima,
                           "Existe una compra o recompra próxima que requiere seguimiento comercial."};
const Clase DETERIORO_RENTABILIDAD{"DETERIORO RENTABILIDAD", &ConfigPriorizarConflictos::orden_deterioro_rentabilidad,
                                   "Existe una señal de precio, margen o rentabilidad que debe corregirse."};
const Clase RECUPERAR_CLIENTE{"RECUPERAR CLIENTE", &ConfigPriorizarConflictos::orden_recuperar,
                              "El cliente o parte de su portafolio requiere recuperación antes de crecer."};
const Clase CROSS_SELL{"CROSS-SELL", &ConfigPriorizarConflictos::orden_cross_sell,
                       "Existe una oportunidad de expansión de portafolio sin una señal más urgente."};
const Clase OTRA_SENAL{"OTRA SENAL", &ConfigPriorizarConflictos::orden_otro,
                       "La señal no pertenece a una de las familias comerciales principales."};

// Later keys only break ties in the earlier ones: two rows with equal score_orbel are separated by
// urgency, then confidence, impact and actionability.
const std::vector<ClaveOrden> PUNTOS = {
    core::plataforma::desc("score_orbel"),           core::plataforma::desc("puntos_urgencia"),
    core::plataforma::desc("puntos_confianza"),      core::plataforma::desc("puntos_impacto"),
    core::plataforma::desc("puntos_accionabilidad"),
};

// The ascending rank goes in front, so the points only decide between rows of equal rank.
std::vector<ClaveOrden> claves_comerciales() {
    std::vector<ClaveOrden> claves = {core::plataforma::asc("orden_prioridad_negocio")};
    claves.insert(claves.end(), PUNTOS.begin(), PUNTOS.end());
    return claves;
}

// First row of `motor` (exact text) in the given row order of `grupo`.
std::optional<std::size_t> primera_de(const Tabla& grupo, const std::vector<std::size_t>& orden, const char* motor) {
    // The result is a row index of grupo, not a position in orden. Missing cells are skipped, and
    // no match gives an empty optional.
    const Columna& c = grupo.columna("motor");
    for (std::size_t i : orden)
        if (c.valido(i) && pc::texto_de(c.valor(i)) == motor) return i;
    return std::nullopt;
}

}  // namespace

// Accents go after upper-casing and blanks are collapsed last, so " PRÓXIMA " is compared as
// "PROXIMA". Words matched against this result must be written in upper case without accents.
std::string normalizar_texto(const Valor& valor) {
    if (core::plataforma::es_nulo(valor)) return "";
    const std::string mayus = core::plataforma::mayusculas(core::plataforma::recortar(pc::texto_de(valor)));
    return core::plataforma::colapsar_espacios(sin_marcas_nfd(mayus));
}

// Rejects placeholder words in any letter case as well as blanks: " None " is not valid, while "0"
// is.
bool valor_valido(const Valor& valor) {
    if (core::plataforma::es_nulo(valor)) return false;
    const std::string t = core::plataforma::recortar(pc::texto_de(valor));
    if (t.empty()) return false;
    const std::string m = core::plataforma::mayusculas(t);
    return m != "NULL" && m != "NAN" && m != "NONE";
}

// The order of filas decides which value wins, so callers express a preference by sorting the
// indices first. When nothing is valid the result is a missing value.
Valor primer_valor_valido(const Columna& serie, std::span<const std::size_t> filas) {
    for (std::size_t i : filas)
        if (Valor v = serie.valor(i); valor_valido(v)) return v;
    return Valor{};
}

// Builds the indices 0 to size - 1, so the search runs in column order; an empty column gives a
// missing value.
Valor primer_valor_valido(const Columna& serie) {
    std::vector<std::size_t> filas(serie.size());
    std::iota(filas.begin(), filas.end(), std::size_t{0});
    return primer_valor_valido(serie, filas);
}

// Only the text is normalized, not the words. The match is by substring, so "MARGEN" would also be
// found in "MARGENES"; an empty list gives false.
bool contiene_alguno(const Valor& texto, const std::vector<std::string>& palabras) {
    const std::string t = normalizar_texto(texto);
    for (const auto& p : palabras)
        if (t.find(p) != std::string::npos) return true;
    return false;
}

// The engine picks the family, and only VIZAZIZO has finer cases. An unknown or missing engine
// keeps OTRA_SENAL.
ClasificacionNegocio clasificar_prioridad_negocio(const Tabla& base, std::size_t i,
                                                  const ConfigPriorizarConflictos& config) {
    const std::string motor = normalizar_texto(pc::celda(base, "motor", i));
    const Valor senal = pc::celda(base, "senal_principal", i);
    const std::string tipo_referencia = normalizar_texto(pc::celda(base, "tipo_referencia_economica", i));

    double factor = 0.0;
    // A missing, unreadable or NaN factor counts as 0.0; the self-comparison is what filters out
    // NaN.
    if (auto f = core::plataforma::real_desde_valor(pc::celda(base, "factor_impacto", i)); f && *f == *f) factor = *f;
    // With a threshold of 0.8, a factor of 0.7999999999 still counts as high, because it is only
    // 1e-10 short and the tolerance is 1e-9.
    const bool alto = factor >= config.umbral_factor_impacto_alto - TOLERANCIA;

    const Clase* clase = &OTRA_SENAL;
    if (motor == "VIZAZIZO") {
        // The stem "OBSERVAD" covers both OBSERVADO and OBSERVADA.
        const bool perdida =
            contiene_alguno(senal, {"MARGEN NEGATIVO"}) || tipo_referencia.find("OBSERVAD") != std::string::npos;
        // An observed loss is tested first and wins over high impact, so a row meeting both
        // conditions becomes PERDIDA INMEDIATA. Without either, the row falls to DETERIORO
        // RENTABILIDAD.
        clase = perdida ? &PERDIDA_INMEDIATA : alto ? &DETERIORO_ALTO_VALOR : &DETERIORO_RENTABILIDAD;
    } else if (motor == "ANTICIPAR") {
        clase = &COMPRA_PROXIMA;
    } else if (motor == "RECUPERAR") {
        clase = &RECUPERAR_CLIENTE;
    } else if (motor == "CRECER") {
        clase = &CROSS_SELL;
    }
    // The high-impact flag is returned for all engines, although it changes the class only for
    // VIZAZIZO.
    return {clase->nombre, config.*(clase->orden), alto, clase->motivo};
}

// Classifies against the copy and appends the columns after the loop, so the input table stays
// unchanged.
Tabla preparar_base_clasificada(const Tabla& base, const ConfigPriorizarConflictos& config) {
    Tabla t = base.copia();
    const std::size_t n = t.filas();
    std::vector<std::string> clase(n), motivo(n);
    std::vector<std::int64_t> orden(n);
    std::vector<bool> alto(n);
    for (std::size_t i = 0; i < n; ++i) {
        ClasificacionNegocio c = clasificar_prioridad_negocio(t, i, config);
        clase[i] = std::move(c.clase);
        orden[i] = c.orden;
        alto[i] = c.es_alto_impacto;
        motivo[i] = std::move(c.motivo);
    }
    t.agregar_columna("clase_prioridad_negocio", Columna(std::move(clase)));
    // This is the column that the commercial sort keys name first; renaming it means changing
    // claves_comerciales too.
    t.agregar_columna("orden_prioridad_negocio", Columna(std::move(orden)));
    t.agregar_columna("es_alto_impacto", Columna(alto));
    t.agregar_columna("motivo_clasificacion_negocio", Columna(std::move(motivo)));
    return t;
}

namespace detalle {
const std::vector<ClaveOrden>& CLAVES_MATEMATICAS() { return PUNTOS; }
const std::vector<ClaveOrden>& CLAVES_COMERCIALES() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<ClaveOrden> claves = claves_comerciales();
    return claves;
}
}  // namespace detalle

// The ordering yields row indices and tomar builds a new table from them, so grupo itself is not
// reordered.
Tabla ordenar_matematicamente(const Tabla& grupo) { return grupo.tomar(grupo.orden(PUNTOS)); }

// A row of rank 1 with a score of 40 comes before one of rank 3 with 90, the reverse of the
// mathematical order.
Tabla ordenar_comercialmente(const Tabla& grupo) { return grupo.tomar(grupo.orden(claves_comerciales())); }

// The given row index refers to grupo as passed in. Its action is used alone unless the group
// holds both VIZAZIZO and ANTICIPAR, compared here by exact text.
AccionCombinada construir_accion_combinada(const Tabla& grupo, std::size_t fila_prioridad) {
    AccionCombinada simple{pc::celda(grupo, "accion_recomendada", fila_prioridad), false, Valor{}, Valor{}};

    std::set<std::string> motores;
    const Columna& motor = grupo.columna("motor");
    for (std::size_t i = 0; i < grupo.filas(); ++i) motores.insert(pc::texto_de(motor.valor(i)));
    if (!motores.count("VIZAZIZO") || !motores.count("ANTICIPAR")) return simple;

    // VIZAZIZO rows can carry three different ranks, so the commercial order picks their most
    // pressing one. ANTICIPAR rows all share the COMPRA PROXIMA class, so the points are enough to
    // choose among them.
    const auto proteger = primera_de(grupo, grupo.orden(claves_comerciales()), "VIZAZIZO");
    const auto anticipar = primera_de(grupo, grupo.orden(PUNTOS), "ANTICIPAR");
    if (!proteger || !anticipar) return simple;

    AccionCombinada r;
    r.es_combinada = true;
    // The two source actions are stored as read, even when they are blank or missing; validity
    // only affects the combined text.
    r.accion_proteger = pc::celda(grupo, "accion_recomendada", *proteger);
    r.accion_anticipar = pc::celda(grupo, "accion_recomendada", *anticipar);
    const Valor senal = pc::celda(grupo, "senal_principal", *proteger);

    std::string accion =
        "Antes de impulsar la próxima compra, revisar primero la condición comercial o de rentabilidad detectada por "
        "VIZAZIZO.";
    // The opening sentence stands by itself if nothing valid follows. Without a valid VIZAZIZO
    // action its signal is used instead, for example " VIZAZIZO: revisar MARGEN NEGATIVO."
    if (valor_valido(r.accion_proteger)) accion += " VIZAZIZO: " + pc::texto_de(r.accion_proteger);
    else if (valor_valido(senal)) accion += " VIZAZIZO: revisar " + pc::texto_de(senal) + ".";
    // ANTICIPAR has no such substitute: an invalid action leaves its part out.
    if (valor_valido(r.accion_anticipar)) accion += " ANTICIPAR: " + pc::texto_de(r.accion_anticipar);
    r.accion = std::move(accion);
    return r;
}

}  // namespace core::motores::priorizar_conflictos
