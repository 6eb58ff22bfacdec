// A load analysed again after later loads (`analizar N`), through the real
// import, analysis and follow-up writer over five monthly loads of a past
// export, with cases worked and closed between them: the analysis reads and
// writes load N alone. Its rows, header and closures are what it stored, row
// for row, and no follow-up, assignment or later load's row changes.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/almacen/database.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace ou = core::servicios::oportunidades_unificadas;
namespace pf = core::plataforma;
using namespace pruebas::importacion;

// Every row of `tabla` in `orden`, as text, without the columns of `fuera`
// (the time an analysis ran and the row ids its insert draws).
std::vector<std::string> filas(const std::string& tabla, const std::string& orden,
                               const std::set<std::string>& fuera = {}) {
    SQLite::Database con = abrir();
    SQLite::Statement q(con, "SELECT * FROM " + tabla + " ORDER BY " + orden);
    std::vector<std::string> r;
    while (q.executeStep()) {
        std::string f;
        for (int i = 0; i < q.getColumnCount(); ++i) {
            if (fuera.count(q.getColumnName(i))) continue;
            f += std::string(q.getColumnName(i)) + "=" +
                 (q.getColumn(i).isNull() ? "<null>" : q.getColumn(i).getString()) + "|";
        }
        r.push_back(std::move(f));
    }
    return r;
}

// The rows of one side the other lacks, at most three of each, to say what changed.
std::string diferencia(const std::vector<std::string>& antes, const std::vector<std::string>& despues) {
    const std::multiset<std::string> a(antes.begin(), antes.end()), d(despues.begin(), despues.end());
    std::string r;
    int n = 0;
    for (const auto& f : antes)
        if (!d.count(f) && n++ < 3) r += "\n  - " + f;
    n = 0;
    for (const auto& f : despues)
        if (!a.count(f) && n++ < 3) r += "\n  + " + f;
    return r;
}

struct Foto {
    std::vector<std::string> evolucion, cabeceras, seguimiento, detalles, asignaciones, oportunidades;
};

Foto foto() {
    return {filas("evolucion_oportunidades", "carga_id, clave_oportunidad, oportunidad_antes_id",
                  {"evolucion_id", "fecha_registro"}),
            filas("analisis_cargas", "carga_id", {"fecha_inicio", "fecha_fin"}),
            filas("seguimiento", "seguimiento_id"),
            filas("seguimiento_detalles", "seguimiento_id"),
            filas("equipo_asignaciones", "asignacion_id"),
            filas("oportunidades", "oportunidad_id")};
}

// The RECUPERAR cases of the newest run of clients the team manages, in id order.
std::vector<std::pair<std::int64_t, std::string>> casos_del_equipo() {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, c.vendedor, c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia='RECUPERAR' AND o.ejecucion_id=(SELECT "
                        "MAX(ejecucion_id) FROM ejecuciones_orbel) AND TRIM(COALESCE(c.vendedor,''))<>'' ORDER BY "
                        "o.oportunidad_id");
    std::vector<std::pair<std::int64_t, std::string>> r;
    while (s.executeStep())
        if (core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(2).getString()}))
            r.emplace_back(s.getColumn(0).getInt64(), s.getColumn(1).getString());
    return r;
}

TEST(ReanalisisDeUnaCarga, LeeYEscribeSoloEsaCarga) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("reanalisis");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 4, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"01/2006", "02/2006", "03/2006", "04/2006"});
    std::vector<std::int64_t> cargas;
    pruebas::RelojFijo reloj(pf::Fecha(2026, 12, 1), 9);
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(2 * n));
        cargas.push_back(importar(partes[n]).carga_id);
        const auto r = orq::analizar_carga_post_commit(1, cargas.back());
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        ASSERT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
        // After each load but the last, the team works a third of its cases
        // and closes another third.
        if (n + 1 == partes.size()) break;
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(2 * n + 1));
        const auto casos = casos_del_equipo();
        ASSERT_FALSE(casos.empty());
        for (std::size_t i = 0; i < casos.size(); ++i) {
            if (i % 3 == 2) continue;
            try {
                ou::guardar_asignacion_y_estado(1, casos[i].first, casos[i].second, i % 3 ? "HECHO" : "EN_GESTION",
                                                "Llamada al cliente");
            } catch (const pf::ErrorValor&) {
                // the case is already in that state with that owner
            }
        }
    }
    ASSERT_EQ(cargas.size(), 5u);
    // The closures of every load, and an earlier load's closure on a key a later load read again.
    ASSERT_GT(contar("SELECT COUNT(DISTINCT carga_id) FROM seguimiento_detalles WHERE carga_id IS NOT NULL"), 1);

    const Foto antes = foto();
    for (const std::size_t n : {std::size_t{2}, std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE("analizar " + std::to_string(cargas[n]));
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 2), 10, static_cast<int>(n));
        const auto r = orq::analizar_en_orden(1, cargas[n]);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        const Foto despues = foto();
        EXPECT_TRUE(despues.evolucion == antes.evolucion) << diferencia(antes.evolucion, despues.evolucion);
        EXPECT_TRUE(despues.cabeceras == antes.cabeceras) << diferencia(antes.cabeceras, despues.cabeceras);
        EXPECT_TRUE(despues.seguimiento == antes.seguimiento) << diferencia(antes.seguimiento, despues.seguimiento);
        EXPECT_TRUE(despues.detalles == antes.detalles) << diferencia(antes.detalles, despues.detalles);
        EXPECT_TRUE(despues.asignaciones == antes.asignaciones) << diferencia(antes.asignaciones, despues.asignaciones);
        EXPECT_TRUE(despues.oportunidades == antes.oportunidades)
            << diferencia(antes.oportunidades, despues.oportunidades);
    }
    // The first load has no earlier run: evaluated again by itself, or
    // analysed again over a header that named its own run as the run before
    // it, it keeps the first-load record (its run's keys as new alerts).
    ASSERT_GT(contar("SELECT nuevas_alertas FROM analisis_cargas WHERE carga_id=" + std::to_string(cargas[0])), 0);
    const auto r = core::servicios::evolucion_seguimiento_v1::analizar_carga(core::database::DB_PATH(), cargas[0]);
    EXPECT_EQ(r.ejecucion_antes_id, 0);
    EXPECT_EQ(r.casos_evaluados, 0);
    EXPECT_EQ(r.casos_venta_sin_gestion, 0);
    abrir().exec(
        "UPDATE analisis_cargas SET ejecucion_antes_id=ejecucion_despues_id, corte_antes=corte_despues "
        "WHERE carga_id=" +
        std::to_string(cargas[0]));
    ASSERT_EQ(orq::analizar_en_orden(1, cargas[0]).estado, "COMPLETADO");
    const Foto despues = foto();
    EXPECT_TRUE(despues.evolucion == antes.evolucion) << diferencia(antes.evolucion, despues.evolucion);
    EXPECT_TRUE(despues.cabeceras == antes.cabeceras) << diferencia(antes.cabeceras, despues.cabeceras);
}

// Every load of a past export committed, analysed and worked in one second of
// the clock, as a script does on a small store: the load's own closures come
// after it, dated after its sales (RESUMEN counts them in the next month),
// and a person's management of that second is after the commit, so that the
// load analysed again still credits nobody with it.
TEST(ReanalisisDeUnaCarga, LoEscritoEnElSegundoDeLaCargaEsPosterior) {
    namespace cd = core::servicios::calendario_datos;
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("segundo_de_la_carga");
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, pf::Fecha(2006, 3, 31));
    const auto partes = pruebas::partir_por_meses(generado, {"02/2006", "03/2006"});
    pruebas::RelojFijo reloj(pf::Fecha(2026, 12, 1), 9);
    std::vector<std::int64_t> cargas;
    std::vector<pf::Fecha> cortes;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(n));
        cargas.push_back(importar(partes[n]).carga_id);
        const auto r = orq::analizar_carga_post_commit(1, cargas.back());
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        cortes.push_back(*r.corte_despues);
        const auto casos = casos_del_equipo();
        for (std::size_t i = 0; i < casos.size() && i < 10; ++i)
            ou::guardar_asignacion_y_estado(1, casos[i].first, casos[i].second, "EN_GESTION", "Llamada al cliente");
    }
    ASSERT_EQ(texto("SELECT COUNT(DISTINCT fecha) FROM seguimiento WHERE fecha LIKE '2026-12-01 10:02:%'"), "1");

    // Each closure on the day after its own load's sales.
    const auto calendario = cd::leer_calendario(1);
    std::map<std::int64_t, std::int64_t> cierres;  // load -> its closures
    {
        SQLite::Database con = abrir();
        SQLite::Statement s(con,
                            "SELECT s.fecha, o.ejecucion_id, d.carga_id FROM seguimiento s JOIN seguimiento_detalles d "
                            "ON d.seguimiento_id=s.seguimiento_id JOIN oportunidades o ON "
                            "o.oportunidad_id=s.oportunidad_id WHERE d.carga_id IS NOT NULL");
        while (s.executeStep()) {
            const std::int64_t carga = s.getColumn(2).getInt64();
            const auto n = static_cast<std::size_t>(std::find(cargas.begin(), cargas.end(), carga) - cargas.begin());
            ASSERT_LT(n, cargas.size());
            EXPECT_EQ(calendario.dia(pf::Valor{s.getColumn(0).getString()}, s.getColumn(1).getInt64(), carga),
                      cortes[n] + 1);
            ++cierres[carga];
        }
    }
    ASSERT_GT(cierres[cargas[1]], 0);
    ASSERT_GT(cierres[cargas[2]], 0);
    // RESUMEN counts each load's closures in the month after its sales.
    const auto vista = core::servicios::seguimiento_panel::consultar_seguimientos(1);
    for (std::size_t n = 1; n < cargas.size(); ++n) {
        const auto a = core::servicios::resumen::medir_actividad(vista, pf::texto_iso(cortes[n] + 1),
                                                                 pf::texto_iso(cortes[n] + 28), &calendario);
        EXPECT_EQ(a.automaticas, cierres[cargas[n]]) << n;
    }

    // The last load analysed again: the managements of its own second are
    // after its commit, and its rows are the ones it stored.
    const auto antes = filas("evolucion_oportunidades", "carga_id, clave_oportunidad, oportunidad_antes_id",
                             {"evolucion_id", "fecha_registro"});
    ASSERT_EQ(orq::analizar_en_orden(1, cargas.back()).estado, "COMPLETADO");
    const auto despues = filas("evolucion_oportunidades", "carga_id, clave_oportunidad, oportunidad_antes_id",
                               {"evolucion_id", "fecha_registro"});
    EXPECT_TRUE(despues == antes) << diferencia(antes, despues);
}

}  // namespace
