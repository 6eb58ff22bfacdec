/*
 * Answers two questions about a follow-up movement: whether a person worked the case with it, and
 * whether it came before a given load's result. The first drops the system's own rows, then
 * decides by contact kind and, lacking one, by state. The second goes by the recorded order of
 * events and falls back on days when that order is unknown.
 */
#include "core/servicios/reglas/gestion_previa.hpp"

#include <algorithm>
#include <string>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::gestion_previa {

namespace pf = core::plataforma;

namespace {

// No accents, upper case, single inner blanks, trimmed; "" for a missing value.
std::string normal(const Valor& v) {
    return pf::es_nulo(v) ? std::string() : pf::forma_comparacion(pf::texto_valor(v));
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
    if (tipo == "ASIGNACION" || tipo == vocabulario_casos::TIPO_PALABRA_SOBRE_CIERRE) return false;
    if (!tipo.empty()) return true;
    // Reached only without a contact kind: "Sin fecha próxima" arrives as "SIN FECHA PROXIMA" and
    // needs the underscores to match the stored code.
    std::string e = normal(estado);
    std::replace(e.begin(), e.end(), ' ', '_');
    return std::find(ESTADOS_DE_GESTION.begin(), ESTADOS_DE_GESTION.end(), e) != ESTADOS_DE_GESTION.end();
}

bool es_previa(const calendario_datos::Movimiento& m, const Referencia& referencia) {
    const std::optional<bool> despues =
        calendario_datos::despues_de_la_carga(m, referencia.carga_id, referencia.confirmacion_carga);
    if (despues && *despues) return false;
    const auto dia = calendario_datos::dia_del_reloj(m.instante);
    if (!dia) return true;
    const bool hasta_evidencia = !referencia.dia_evidencia || *dia <= *referencia.dia_evidencia;
    // Known to precede the load, it can still fail on the evidence day, but only where a calendar
    // says the data was current: a movement of the 12th against evidence of the 10th is prior on
    // old data, not on current data.
    if (despues) return hasta_evidencia || !referencia.calendario || !referencia.calendario->al_dia_en(m);
    return hasta_evidencia;
}

bool es_previa(const Valor& fecha, const Referencia& referencia, std::optional<std::int64_t> ejecucion) {
    return es_previa(calendario_datos::Movimiento{fecha, ejecucion}, referencia);
}

}  // namespace core::servicios::gestion_previa
