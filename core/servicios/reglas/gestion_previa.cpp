#include "core/servicios/reglas/gestion_previa.hpp"

#include <algorithm>
#include <string>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::gestion_previa {

namespace pf = core::plataforma;

namespace {

// No accents, upper case, single inner blanks, trimmed; "" for a missing value.
std::string normal(const Valor& v) {
    return pf::es_nulo(v) ? std::string() : pf::forma_comparacion(pf::texto_valor(v));
}

// "YYYY-MM-DD HH:MM:SS" of a stored time ("T" or a blank between day and
// time, a bare day at midnight, fractions and zones dropped); none when its
// first ten characters are no day.
std::optional<std::string> instante(const Valor& v) {
    if (pf::es_nulo(v)) return std::nullopt;
    std::string t = pf::recortar(pf::texto_valor(v));
    if (t.size() < 10 || !pf::fecha_desde_iso(t.substr(0, 10))) return std::nullopt;
    std::string hora = t.size() > 11 ? t.substr(11, 8) : std::string();
    const bool hora_valida =
        hora.size() == 8 && hora[2] == ':' && hora[5] == ':' &&
        std::all_of(hora.begin(), hora.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
    return t.substr(0, 10) + " " + (hora_valida ? hora : std::string("00:00:00"));
}

}  // namespace

bool es_del_sistema(const Valor& usuario, const Valor& origen) {
    if (vocabulario_casos::es_usuario_sistema(usuario)) return true;
    const std::string o = normal(origen);
    return o == "VENTA_IMPORTADA" || o == "AUTOMATICO" || o == "AUTOMATICO_VENTA";
}

bool es_gestion(const Valor& usuario, const Valor& origen, const Valor& tipo_contacto, const Valor& estado) {
    if (es_del_sistema(usuario, origen)) return false;
    const std::string tipo = normal(tipo_contacto);
    if (tipo == "ASIGNACION") return false;
    if (!tipo.empty()) return true;
    std::string e = normal(estado);
    std::replace(e.begin(), e.end(), ' ', '_');
    return std::find(ESTADOS_DE_GESTION.begin(), ESTADOS_DE_GESTION.end(), e) != ESTADOS_DE_GESTION.end();
}

bool es_previa(const Valor& fecha, const Referencia& referencia, std::optional<std::int64_t> ejecucion) {
    const auto movimiento = instante(fecha);
    if (!movimiento) return true;
    const bool hasta_evidencia =
        !referencia.dia_evidencia || movimiento->substr(0, 10) <= pf::texto_iso(*referencia.dia_evidencia);
    if (const auto confirmada = instante(referencia.confirmacion_carga)) {
        if (*movimiento >= *confirmada) return false;
        return hasta_evidencia || !referencia.calendario || !referencia.calendario->al_dia_en(fecha, ejecucion);
    }
    return hasta_evidencia;
}

}  // namespace core::servicios::gestion_previa
