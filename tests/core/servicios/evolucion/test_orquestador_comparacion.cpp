/*
 * Checks how opportunities from the run before a load are classified against the run after it.
 * Each test stores a before-run, opens a new load, adds its sales lines, stores an after-run and
 * then calls comparar, which writes one row per opportunity key to evolucion_oportunidades; filas
 * reads them back by key. That order matters, because lines belong to the load that is current
 * when they are added, and only sales of the compared load count as evidence. The first test
 * covers the rules per family and the evidence chosen, the second the rules that recalculate
 * invoicing and margin.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_comparar.hpp"
#include "core/servicios/orquestador_prueba.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
using orquestador_prueba::Almacen;
using orquestador_prueba::OpEjecucion;

// One stored comparison as text. In every field but evolucion, "-" stands for a database NULL, so
// expected values can be written as plain strings.
struct Fila {
    std::string evolucion, metrica, motivo, evidencia, importe, antes, despues;
};

// Reads a load's rows into a map by opportunity key. Two rows with the same key would collapse
// into one entry, the later read winning, so the map's size counts distinct keys, not rows.
std::map<std::string, Fila> filas(Almacen& a, std::int64_t carga) {
    SQLite::Statement s(
        a.con,
        "SELECT clave_oportunidad, evolucion_comercial, ifnull(metrica_codigo,'-'), ifnull(motivo,'-'), "
        "ifnull(documento_evidencia,'-'), ifnull(importe_evidencia,'-'), "
        "ifnull(estado_operativo_antes,'-'), ifnull(estado_operativo_despues,'-') "
        "FROM evolucion_oportunidades WHERE carga_id=?");
    // Bind positions start at 1 in SQLite, while the getColumn indexes below start at 0.
    s.bind(1, static_cast<int64_t>(carga));
    std::map<std::string, Fila> r;
    while (s.executeStep())
        r[s.getColumn(0).getString()] = {s.getColumn(1).getString(), s.getColumn(2).getString(),
                                         s.getColumn(3).getString(), s.getColumn(4).getString(),
                                         s.getColumn(5).getString(), s.getColumn(6).getString(),
                                         s.getColumn(7).getString()};
    return r;
}

// Runs the comparison for company 1 with fixed cuts, 2024-06-30 before and 2024-07-31 after, so
// callers must date their runs to match. The before cut is passed only when there is a before-run.
orq::ResultadoComparacion comparar(Almacen& a, std::int64_t carga, std::optional<std::int64_t> antes,
                                   std::int64_t despues, const nlohmann::ordered_json& margen = {}) {
    core::migrar_evolucion_comercial_v1::asegurar_esquema(a.con);
    return orq::comparar_y_guardar(a.con, 1, carga, antes, despues,
                                   antes ? std::optional(core::plataforma::Fecha(2024, 6, 30)) : std::nullopt,
                                   core::plataforma::Fecha(2024, 7, 31), margen);
}

TEST(ComparacionCarga, ReglasPorFamiliaYEvidencia) {
    Almacen a;
    // Clients 1 to 5 and 12 use the default opportunity, which gets a RECUPERAR key. Clients 6 and
    // 7 carry product 2, which a sale has to match to confirm the prediction.
    const std::int64_t r1 = a.ejecucion_con("2024-06-30 00:00:00", {{1},
                                                                    {2},
                                                                    {3},
                                                                    {4},
                                                                    {5},
                                                                    {6, "ANTICIPAR", "RECOMPRA", 2},
                                                                    {7, "ANTICIPAR", "RECOMPRA", 2},
                                                                    {8, "VIZAZIZO", "PRECIO ALTO"},
                                                                    {9, "VIZAZIZO", "PRECIO ALTO"},
                                                                    {10, "CRECER", "CROSS"},
                                                                    {12}});
    a.linea({.cliente = 1, .fecha = "2024-07-01"});  // of an earlier load: never evidence
    const std::int64_t carga = a.nueva_carga("julio.csv");
    a.linea({.cliente = 1, .fecha = "2024-06-30", .venta_neta = 999.0});  // on the reference day
    // Two lines share document F-9 on the same day, so the evidence amount is their sum, 100.0 +
    // 1134.5 = 1234.5. The 999.0 sold on the reference day stays out, as a sale must be later than
    // that day.
    a.linea({.cliente = 1, .fecha = "2024-07-05", .venta_neta = 100.0, .documento = std::string("F-9")});
    a.linea(
        {.cliente = 1, .producto = 2, .fecha = "2024-07-05", .venta_neta = 1134.5, .documento = std::string("F-9")});
    // The document is a single space, which counts as no document: the evidence falls back to
    // VENTA_ID_ plus the line's id, kept here for the comparison below.
    const auto v2 = a.linea({.cliente = 2, .fecha = "2024-07-06", .venta_neta = 80.0, .documento = std::string(" ")});
    a.linea({.cliente = 5, .fecha = "2024-07-06"});
    a.linea({.cliente = 6, .producto = 1, .fecha = "2024-07-06"});  // another product than the prediction's
    a.linea({.cliente = 7, .producto = 2, .fecha = "2024-07-07", .venta_neta = 50.0});
    a.linea({.cliente = 12, .fecha = "2024-07-05"});
    // A follow-up action after the before cut moves client 12's reference date past its sale.
    const std::int64_t op12 =
        a.contar("SELECT oportunidad_id FROM oportunidades WHERE clave_oportunidad='12::RECUPERAR'");
    // Needs the opportunity row created by the first run, whose id was looked up by key just
    // above. The UPDATE that follows has no WHERE clause and dates every follow-up row, which
    // suits this test because client 12's is the only action registered.
    pruebas::registrar_gestion(a.con, op12, pruebas::seguimiento::t("EN_GESTION"));
    a.con.exec("UPDATE seguimiento SET fecha='2024-07-10 09:00:00'");

    // Clients 2, 4, 9 and 10 appear in both runs, and client 11 only here. Client 9 changes
    // detector but keeps its key, since the key holds just client and family, so it is compared as
    // the same opportunity.
    const std::int64_t r2 =
        a.ejecucion_con("2024-07-31 00:00:00",
                        {{2}, {4}, {9, "VIZAZIZO", "PRECIO BAJO"}, {10, "CRECER", "CROSS"}, {11, "ANTICIPAR", "X", 1}});
    // Client 5 bought on 2024-07-06 and is missing from the second run, yet this portfolio state
    // outranks the sale: the result is SIGUE_PENDIENTE under CARTERA, not resolved.
    a.con.exec(
        "INSERT INTO estado_cartera_ejecucion (ejecucion_id, empresa_id, cliente_id_orbel, fecha_corte, "
        "estado_cartera) VALUES (" +
        std::to_string(r2) + ", 1, 5, '2024-07-31', 'HISTORICA_REACTIVACION')");

    const auto r = comparar(a, carga, r1, r2);
    EXPECT_EQ(r.antes, 11);
    EXPECT_EQ(r.despues, 5);
    const auto f = filas(a, carga);
    // 11 keys before plus 5 after, less the 4 present in both, gives 12.
    ASSERT_EQ(f.size(), 12u);
    const std::string sin_venta = "Sin venta real elegible que cierre la incidencia.";
    // One expected row per key. evidencia defaults to "-", meaning that no evidence document was
    // stored.
    struct Caso {
        const char* clave;
        const char* evolucion;
        const char* metrica;
        std::string motivo;
        std::string evidencia = "-";
    };
    // Leaving the second run is not enough to close a RECUPERAR. Client 3 has no sale and
    // disappears, yet stays SIGUE_PENDIENTE; client 4 has no sale and is still listed, so it is
    // SIN_CAMBIO; client 2 has a sale but is still listed, so it remains pending. A VIZAZIZO like
    // client 8's, in contrast, is resolved by its absence alone.
    for (const Caso& c : std::vector<Caso>{
             {"1::RECUPERAR", "CUBIERTO_RESUELTO", "RECOMPRA", "Venta real elegible posterior a la alerta.", "F-9"},
             {"2::RECUPERAR", "SIGUE_PENDIENTE", "RECOMPRA",
              "Hubo venta real, pero RECUPERAR continúa por otra condición del motor.",
              "VENTA_ID_" + std::to_string(v2)},
             {"3::RECUPERAR", "SIGUE_PENDIENTE", "RECOMPRA", sin_venta},
             {"4::RECUPERAR", "SIN_CAMBIO", "RECOMPRA", sin_venta},
             {"5::RECUPERAR", "SIGUE_PENDIENTE", "CARTERA",
              "Sale de la operación diaria y pasa a REACTIVACIÓN HISTÓRICA; no se considera resuelta."},
             {"6::ANTICIPAR", "SIN_CAMBIO", "ANTICIPAR",
              "La predicción dejó de estar vigente sin evidencia suficiente para llamarla resuelta."},
             {"7::ANTICIPAR", "CUBIERTO_RESUELTO", "ANTICIPAR",
              "Compra real observada dentro de la evolución de la oportunidad.", "VENTA_ID_"},
             {"8::VIZAZIZO", "CUBIERTO_RESUELTO", "VIZAZIZO",
              "La condición VIZAZIZO dejó de aparecer tras recalcular."},
             {"9::VIZAZIZO", "MEJORA_PARCIAL", "VIZAZIZO", "La señal VIZAZIZO continúa vigente."},
             {"10::CRECER", "SIN_CAMBIO", "EVOLUCION_PRINCIPAL",
              "La oportunidad no tiene regla automática de resolución en V1."},
             {"11::ANTICIPAR", "NUEVA_ALERTA", "EVOLUCION_PRINCIPAL",
              "Nueva oportunidad detectada después del recalculo de la carga."},
             {"12::RECUPERAR", "SIGUE_PENDIENTE", "RECOMPRA", sin_venta},
         }) {
        // Stops the test with the key's name before at(), which throws on a missing key.
        ASSERT_TRUE(f.count(c.clave)) << c.clave;
        const Fila& x = f.at(c.clave);
        EXPECT_EQ(x.evolucion, c.evolucion) << c.clave;
        EXPECT_EQ(x.metrica, c.metrica) << c.clave;
        EXPECT_EQ(x.motivo, c.motivo) << c.clave;
        // Compares only as many characters as expected, so client 7 can state the bare prefix
        // "VENTA_ID_" without knowing the line's id.
        EXPECT_EQ(x.evidencia.substr(0, c.evidencia.size()), c.evidencia) << c.clave;
    }
    // The document's total of the day, and a line's own amount without a document.
    EXPECT_EQ(f.at("1::RECUPERAR").importe, "1234.5");
    EXPECT_EQ(f.at("2::RECUPERAR").importe, "80.0");
    // The follow-up registered between the two runs shows in both states, while client 4, without
    // any action, reads PENDIENTE.
    EXPECT_EQ(f.at("12::RECUPERAR").antes, "EN_GESTION");
    EXPECT_EQ(f.at("12::RECUPERAR").despues, "EN_GESTION");
    EXPECT_EQ(f.at("4::RECUPERAR").antes, "PENDIENTE");
    // Keys in text order: "10::CRECER" before "9::VIZAZIZO".
    EXPECT_LT(a.contar("SELECT evolucion_id FROM evolucion_oportunidades WHERE clave_oportunidad='10::CRECER'"),
              a.contar("SELECT evolucion_id FROM evolucion_oportunidades WHERE clave_oportunidad='9::VIZAZIZO'"));
    // The snapshot is compared as exact text, so the order of its keys matters as well.
    // detector_despues is null because client 8 is not in the second run, and estado_cartera
    // because no portfolio row was stored for it.
    EXPECT_EQ(a.texto("SELECT factores_antes_json||'|'||snapshot_json FROM evolucion_oportunidades WHERE "
                      "clave_oportunidad='8::VIZAZIZO'"),
              "[]|{\"familia\": \"VIZAZIZO\", \"detector_antes\": \"PRECIO ALTO\", \"detector_despues\": null, "
              "\"estado_cartera\": null, \"version\": \"TORVANE_ORQUESTADOR_EVOLUCION_V1_FASE2\"}");
}

TEST(ComparacionCarga, FacturacionMixYMargenRecalculados) {
    Almacen a;
    // Usual level before 2024-06-30: 1000 a month for six months.
    for (const char* f : {"2024-01-10", "2024-02-10", "2024-03-10", "2024-04-10", "2024-05-10", "2024-06-10"})
        for (std::int64_t c : {1, 2, 3}) a.linea({.cliente = c, .fecha = f, .venta_neta = 1000.0});
    // The detector name varies in accents and case between clients, and the rule must not depend
    // on the spelling: client 1, written with an accent, still gets the FACTURACION_30D metric.
    // Client 4 has no sales at all, hence no usual level to compare with.
    const std::int64_t r1 = a.ejecucion_con("2024-06-30 00:00:00", {{1, "RECUPERAR", "CAÍDA FACTURACIÓN"},
                                                                    {2, "RECUPERAR", "Caida facturacion"},
                                                                    {3, "RECUPERAR", "CAIDA FACTURACION"},
                                                                    {4, "RECUPERAR", "CAIDA FACTURACION"},
                                                                    {5, "VIZAZIZO", "MARGEN NEGATIVO"},
                                                                    {6, "VIZAZIZO", "MARGEN NEGATIVO"}});
    const std::int64_t carga = a.nueva_carga("julio.csv");
    a.linea({.cliente = 1, .fecha = "2024-07-20", .venta_neta = 750.0});  // back to 3/4 of usual
    a.linea({.cliente = 2, .fecha = "2024-07-20", .venta_neta = 750.0});
    a.linea({.cliente = 3, .fecha = "2024-07-20", .venta_neta = 500.0});  // not above the 30 days before the load
    // Sale 100 less cost 90 leaves a positive margin of 10, enough to resolve the alert. Client 6
    // sells the same amount with a null cost, which is not taken as zero: its margin stays
    // unknown.
    a.linea({.cliente = 5, .fecha = "2024-07-20", .venta_neta = 100.0, .costo_total = 90.0});
    a.linea({.cliente = 6, .fecha = "2024-07-20", .venta_neta = 100.0, .costo_total = std::nullopt});
    // Clients 1 and 2 sold exactly the same, so being listed in this run is what lowers client 2
    // from resolved to partial improvement.
    const std::int64_t r2 = a.ejecucion_con("2024-07-31 00:00:00", {{2, "RECUPERAR", "CAIDA FACTURACION"}});
    comparar(a, carga, r1, r2);
    auto f = filas(a, carga);
    EXPECT_EQ(f.at("1::RECUPERAR").evolucion, "CUBIERTO_RESUELTO");
    EXPECT_EQ(f.at("1::RECUPERAR").metrica, "FACTURACION_30D");
    EXPECT_EQ(f.at("2::RECUPERAR").evolucion, "MEJORA_PARCIAL");  // still flagged by the engine
    // 500 is half of the usual 1000, under the 0.75 threshold, so client 3 is not resolved even
    // though the second run no longer lists it.
    EXPECT_EQ(f.at("3::RECUPERAR").evolucion, "MEJORA_PARCIAL");
    EXPECT_EQ(f.at("4::RECUPERAR").evolucion, "SIN_CAMBIO");  // no usual level: no vote
    EXPECT_EQ(f.at("5::VIZAZIZO").evolucion, "CUBIERTO_RESUELTO");
    EXPECT_EQ(f.at("5::VIZAZIZO").motivo, "Margen reevaluado sobre 90 días con bonificaciones excluidas.");
    EXPECT_EQ(f.at("6::VIZAZIZO").evolucion, "SIN_CAMBIO");  // a line without cost: no margin
    // Values before and after, usual level and threshold. 750 / 1000 is exactly 0.75 and client 1
    // counts as resolved, so the threshold is inclusive.
    EXPECT_EQ(a.texto("SELECT valor_antes||'|'||valor_despues||'|'||referencia_habitual||'|'||umbral_aplicado FROM "
                      "evolucion_oportunidades WHERE clave_oportunidad='1::RECUPERAR'"),
              "1000.0|750.0|1000.0|0.75");

    // A margin run that did not take place stops the margin rule; an empty diagnostic does not.
    a.con.exec("DELETE FROM evolucion_oportunidades");
    // Same load and runs as before; only the margin diagnostic differs, so any change in the
    // results comes from it.
    comparar(a, carga, r1, r2, {{"estado", "NO_DISPONIBLE"}, {"mensaje", "Sin costos."}});
    f = filas(a, carga);
    EXPECT_EQ(f.at("5::VIZAZIZO").evolucion, "SIN_CAMBIO");
    EXPECT_EQ(f.at("5::VIZAZIZO").motivo,
              "Margen sin evaluación en este corte: no acredita recuperación ni resolución.");
    // The invoicing rule does not look at the margin diagnostic, so client 1 keeps its result.
    EXPECT_EQ(f.at("1::RECUPERAR").evolucion, "CUBIERTO_RESUELTO");
}

}  // namespace
