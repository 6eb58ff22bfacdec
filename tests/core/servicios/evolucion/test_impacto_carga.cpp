/*
 * Exercises the life cycle of a load's evolution analysis against a test database: iniciar opens
 * the analisis_cargas row, registrar adds one row per opportunity, and completar or fallar closes
 * it. The tests read the tables back with SQL, mostly joining columns with '|' so that one string
 * comparison covers a whole row. Since || yields NULL as soon as one operand is NULL, nullable
 * columns are wrapped in ifnull. Each test builds its own Almacen, so no rows carry over between
 * them.
 */
#include <gtest/gtest.h>

#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/evolucion/impacto_carga.hpp"
#include "core/servicios/orquestador_prueba.hpp"

namespace {

namespace impacto = core::servicios::impacto_carga_v1;
using orquestador_prueba::Almacen;

// Builds a minimal row for company 1 whose key comes from the client, e.g. client 3 gives
// "3::RECUPERAR". Rows for the same load need different clients to get different keys.
impacto::FilaEvolucion fila(std::int64_t carga, const std::string& evolucion, std::int64_t cliente = 1) {
    impacto::FilaEvolucion f;
    f.carga_id = carga;
    f.empresa_id = 1;
    f.cliente_id = cliente;
    f.evolucion_comercial = evolucion;
    f.clave_oportunidad = std::to_string(cliente) + "::RECUPERAR";
    return f;
}

TEST(ImpactoCarga, IniciarDevuelveLaFilaAProcesandoYConservaLoRegistrado) {
    Almacen a;
    const std::int64_t carga = a.carga_id;
    a.linea({.cliente = 1, .fecha = "2024-01-01"});
    a.linea({.cliente = 2, .fecha = "2024-01-02"});
    a.linea({.cliente = 2, .fecha = "2024-01-03"});
    const std::int64_t run = a.ejecucion("2024-01-03");
    core::migrar_evolucion_comercial_v1::asegurar_esquema(a.con);
    // Seeds an analysis that already finished, with an end date, an error text and 4 covered, so
    // that the restart below has old values to clear and others to keep.
    a.con.exec(
        "INSERT INTO analisis_cargas (carga_id, empresa_id, estado_analisis, ejecucion_despues_id, corte_despues, "
        "fecha_fin, mensaje_error, cubiertas, detalle_json) VALUES (" +
        std::to_string(carga) +
        ", 1, "
        "'COMPLETADO', " +
        std::to_string(run) + ", '2024-01-03', 'x', 'fallo', 4, '{\"calidad_datos\": {}}')");
    impacto::registrar(a.con, fila(carga, "SIN_CAMBIO"));
    impacto::iniciar(a.con, carga, 1, std::nullopt, std::nullopt);
    // The restart recounts the load's lines (3 movements from 2 distinct clients) and clears
    // cubiertas, fecha_fin and mensaje_error. The after-run, its cut and the detail JSON survive.
    EXPECT_EQ(
        a.texto("SELECT estado_analisis||'|'||movimientos_nuevos||'|'||clientes_con_actividad||'|'||cubiertas||'|'||"
                "ifnull(fecha_fin,'-')||'|'||ifnull(mensaje_error,'-')||'|'||ejecucion_despues_id||'|'||"
                "corte_despues||'|'||detalle_json||'|'||version_motor_evolucion FROM analisis_cargas"),
        "PROCESANDO|3|2|0|-|-|" + std::to_string(run) +
            "|2024-01-03|{\"calidad_datos\": {}}|"
            "TORVANE_IMPACTO_CARGA_V1_FASE2");
    // Restarting also drops the evolution row registered before it, so a repeated analysis begins
    // without leftovers.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM evolucion_oportunidades"), 0);
    // 19 characters is the length of "YYYY-MM-DD HH:MM:SS".
    EXPECT_EQ(a.texto("SELECT length(fecha_inicio) FROM analisis_cargas"), "19");

    // The cut is given with a time, but only its date part is stored.
    impacto::marcar_ejecucion_despues(a.con, carga, run, "2024-02-01 10:00:00");
    EXPECT_EQ(a.texto("SELECT corte_despues FROM analisis_cargas"), "2024-02-01");
    // completar without the after-run writes NULL over it
    impacto::completar(a.con, carga);
    EXPECT_EQ(a.texto("SELECT estado_analisis||'|'||ifnull(ejecucion_despues_id,'-') FROM analisis_cargas"),
              "COMPLETADO|-");
}

TEST(ImpactoCarga, RegistrarValidaYGuardaValoresPorDefecto) {
    Almacen a;
    core::migrar_evolucion_comercial_v1::asegurar_esquema(a.con);
    // The category must match exactly: lower case, a trailing space and an unknown word are all
    // refused, with nothing trimmed or converted.
    for (const char* mala : {"sin_cambio", "SIN_CAMBIO ", "OTRA"}) {
        try {
            impacto::registrar(a.con, fila(a.carga_id, mala));
            ADD_FAILURE() << mala;
        } catch (const core::plataforma::ErrorValor& e) {
            EXPECT_STREQ(e.what(), "Evolución comercial no válida");
        }
    }
    // Validation comes before the write, so a refused row leaves nothing behind.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM evolucion_oportunidades"), 0);
    impacto::FilaEvolucion f = fila(a.carga_id, "NUEVA_ALERTA");
    f.clave_oportunidad.reset();
    impacto::registrar(a.con, f);
    // Fields left unset are stored as empty JSON, not NULL; a single NULL would turn the whole
    // concatenation into NULL.
    EXPECT_EQ(a.texto("SELECT factores_antes_json||factores_despues_json||snapshot_json FROM evolucion_oportunidades"),
              "[][]{}");
    // Without key and measure, a second row of the same client collides.
    EXPECT_THROW(impacto::registrar(a.con, f), SQLite::Exception);
}

TEST(ImpactoCarga, ResumenCompletarYFallar) {
    Almacen a;
    const std::int64_t carga = a.carga_id;
    impacto::iniciar(a.con, carga, 1);
    auto r = impacto::resumen(a.con, carga);
    EXPECT_EQ(r.oportunidades_afectadas + r.cubiertas + r.nuevas_alertas, 0);
    EXPECT_TRUE(r.distribucion.empty());
    // Goes up with each row so that every key is distinct and no insert collides.
    std::int64_t cliente = 1;
    for (const char* e :
         {"CUBIERTO_RESUELTO", "CUBIERTO_RESUELTO", "MEJORA_PARCIAL", "SIGUE_PENDIENTE", "SIN_CAMBIO", "NUEVA_ALERTA"})
        impacto::registrar(a.con, fila(carga, e, cliente++));
    // A category written by another writer counts in the total only.
    a.con.exec(
        "INSERT INTO evolucion_oportunidades (carga_id, empresa_id, cliente_id_orbel, evolucion_comercial) "
        "VALUES (" +
        std::to_string(carga) + ", 1, 9, 'OTRA')");
    const std::int64_t run = a.ejecucion("2024-06-30 00:00:00");
    r = impacto::completar(a.con, carga, run, std::string("2024-06-30"));
    // Six registered rows plus the raw 'OTRA' one.
    EXPECT_EQ(r.oportunidades_afectadas, 7);
    EXPECT_EQ(r.cubiertas, 2);
    EXPECT_EQ(r.mejoras_parciales, 1);
    EXPECT_EQ(r.siguen_pendientes, 1);
    EXPECT_EQ(r.sin_cambio, 1);
    EXPECT_EQ(r.nuevas_alertas, 1);
    // Five known categories plus 'OTRA', which has no counter of its own but does appear in the
    // distribution.
    EXPECT_EQ(r.distribucion.size(), 6u);
    EXPECT_EQ(
        a.texto("SELECT estado_analisis||'|'||oportunidades_afectadas||'|'||cubiertas||'|'||ejecucion_despues_id||'|'||"
                "corte_despues FROM analisis_cargas"),
        "COMPLETADO|7|2|" + std::to_string(run) + "|2024-06-30");

    // "ñ" takes two bytes in UTF-8 and replaces two x's, leaving 2500 bytes but 2499 characters. A
    // cut at 2000 bytes would give a length of 1999 in SQLite, which counts characters, so the
    // 2000 expected below tells the two apart. cubiertas keeps its 2 after the failure.
    std::string largo(2500, 'x');
    largo.replace(0, 2, "ñ");  // characters, not bytes
    impacto::fallar(a.con, carga, largo);
    EXPECT_EQ(a.texto("SELECT estado_analisis||'|'||length(mensaje_error)||'|'||cubiertas FROM analisis_cargas"),
              "ERROR|2000|2");
    impacto::fallar(a.con, carga + 50, "sin fila");  // no row: nothing happens
}

}  // namespace
