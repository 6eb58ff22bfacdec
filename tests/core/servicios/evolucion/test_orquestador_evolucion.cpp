// The post-import analysis end to end: loads committed through the import
// road, the engine run stood in for by a store of the runs the test describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/servicios/orquestador_prueba.hpp"
#include "core/entrada/importador_soporte.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace pf = core::plataforma;
using namespace pruebas::importacion;
using orquestador_prueba::OpEjecucion;
using orquestador_prueba::PersistenciaSimulada;

// Code, name, product, quantity, net amount; document F-<n>, state Vigente.
std::string linea(const std::string& fecha, int documento, const std::string& cliente, const std::string& producto,
                  const std::string& cantidad = "1", const std::string& neta = "100",
                  const std::string& estado = "Vigente") {
    return fecha + ",F-" + std::to_string(documento) + ",Factura," + estado + "," + cliente + ",Nombre " + cliente +
           ",Luis," + producto + ",Artículo " + producto + "," + cantidad + "," + neta + ",116";
}

std::int64_t cliente(const std::string& codigo) {
    return contar("SELECT cliente_id_orbel FROM clientes WHERE id_cliente_origen='" + codigo + "'");
}

orq::PersistirEjecucion por_referencia(PersistenciaSimulada& p) {
    return [&p](std::int64_t e, std::optional<std::string> c) { return p(e, std::move(c)); };
}

struct Pasos {
    std::vector<std::string> vistos;
    orq::Progreso receptor() {
        return [this](const std::string& m) {
            vistos.push_back(m);
            throw std::runtime_error("receptor roto");  // never stops the analysis
        };
    }
};

TEST(AnalisisPostCarga, PrimeraCargaYSegundaCargaQueCubreUnaAlerta) {
    pruebas::nueva_carpeta_aplicacion("analisis");
    const auto enero =
        importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1"), linea("2024-01-20", 2, "C2", "A2"),
                                       linea("2024-01-25", 3, "C3", "A1"),
                                       // a cancelled line after the last real sale
                                       linea("2024-01-31", 4, "C1", "A1", "1", "100", "Cancelada")}));
    const std::int64_t c1 = cliente("C1"), c2 = cliente("C2"), c3 = cliente("C3");
    PersistenciaSimulada p;
    p.ejecuciones = {{{c1, "RECUPERAR", "CICLO", std::nullopt, 2000.0},
                      {c2, "ANTICIPAR", "RECOMPRA", std::nullopt},
                      {c3, "CRECER", "X"}},
                     {{c3, "CRECER", "X"}}};
    p.diagnostico = {{"estado", "NO_DISPONIBLE"}, {"mensaje", "El margen no se evaluó: faltan costos."}};
    Pasos pasos;
    const auto r = orq::analizar_carga_post_commit(1, enero.carga_id, pasos.receptor(), por_referencia(p));
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_EQ(
        pasos.vistos,
        std::vector<std::string>(
            {"Preparando análisis comercial de la carga…", "Clasificando ventas y posibles bonificaciones…",
             "Recalculando motores comerciales…", "Comparando oportunidades antes y después…",
             "Guardando impacto y seguimiento de la carga…", "Evaluando la evolución comercial de cada oportunidad…"}));
    // The engines cut at the latest real sale.
    EXPECT_EQ(p.cortes_pedidos, std::vector<std::optional<std::string>>({"2024-01-25"}));
    EXPECT_FALSE(r.ejecucion_antes_id);
    EXPECT_EQ(r.corte_despues, core::plataforma::Fecha(2024, 1, 25));
    EXPECT_EQ(r.nuevas_alertas, 3);
    EXPECT_EQ(r.oportunidades_afectadas, 0);  // a first load has no case before it
    EXPECT_EQ(r.advertencias, std::vector<std::string>({"El margen no se evaluó: faltan costos."}));
    EXPECT_FALSE(r.calidad_datos.empty());
    EXPECT_EQ(r.a_json()["cartera"].size(), r.cartera.size());
    EXPECT_EQ(texto("SELECT estado_analisis||'|'||nuevas_alertas||'|'||ejecucion_despues_id FROM analisis_cargas WHERE "
                    "carga_id=" +
                    std::to_string(enero.carga_id)),
              "COMPLETADO|3|" + std::to_string(*r.ejecucion_despues_id));
    EXPECT_NE(texto("SELECT detalle_json FROM analisis_cargas").find("\"margen\": {\"estado\": \"NO_DISPONIBLE\""),
              std::string::npos);
    EXPECT_NE(texto("SELECT detalle_json FROM analisis_cargas").find("\"calidad_datos\""), std::string::npos);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM estado_cartera_ejecucion WHERE ejecucion_id=" +
                     std::to_string(*r.ejecucion_despues_id)),
              3);

    // February: C1 buys again (RECUPERAR covered and gone from the new run).
    const auto febrero = importar(archivo("febrero.csv", {linea("2024-02-10", 10, "C1", "A1", "2", "1234.5"),
                                                          linea("2024-02-10", 10, "C1", "A2", "1", "1000")}));
    EXPECT_EQ(febrero.analisis_evolucion.ejecucion_antes_id, r.ejecucion_despues_id);
    const auto r2 = orq::analizar_carga_post_commit(1, febrero.carga_id, {}, por_referencia(p));
    ASSERT_EQ(r2.estado, "COMPLETADO") << r2.error;
    EXPECT_EQ(r2.ejecucion_antes_id, r.ejecucion_despues_id);
    // C1 came back above its habitual level: recovered, the only case the
    // load's sales touched, and closed.
    EXPECT_EQ(r2.oportunidades_afectadas, 1);
    EXPECT_EQ(r2.cubiertas, 1);
    EXPECT_EQ(r2.mejoras_parciales, 0);
    EXPECT_EQ(r2.cierres_automaticos, 1);
    EXPECT_EQ(r2.sin_cambio, 0);
    const std::string cierre =
        "SELECT s.estado||'|'||s.usuario||'|'||s.resultado_gestion||'|'||s.comentario||'|'||d.origen||'|'||d.carga_id||'|'||"
        "d.documento||'|'||d.importe_venta||'|'||o.estado FROM seguimiento s JOIN seguimiento_detalles d ON "
        "d.seguimiento_id=s.seguimiento_id JOIN oportunidades o ON o.oportunidad_id=s.oportunidad_id";
    EXPECT_EQ(texto(cierre),
              "HECHO|TORVANE (AUTOMÁTICO)|Resuelta por venta registrada|Cierre automático: venta real elegible "
              "registrada en la carga. Fecha: 2024-02-10. Documento: F-10. Importe comercial observado: $2,234.50. Las "
              "bonificaciones no se consideran recompra.|VENTA_IMPORTADA|" +
                  std::to_string(febrero.carga_id) + "|F-10|2234.5|HECHO");

    // Analysing the load again reuses its run and writes no second closure, also
    // when the closure's own date no longer hides the sale.
    {
        auto con = abrir();
        con.exec("UPDATE seguimiento SET fecha='2024-02-01 00:00:00'");
    }
    const auto r3 = orq::analizar_carga_post_commit(1, febrero.carga_id, {}, por_referencia(p));
    ASSERT_EQ(r3.estado, "COMPLETADO") << r3.error;
    EXPECT_EQ(p.llamadas, 2);
    EXPECT_EQ(r3.ejecucion_despues_id, r2.ejecucion_despues_id);
    EXPECT_EQ(r3.cubiertas, 1);
    EXPECT_EQ(r3.cierres_automaticos, 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM seguimiento"), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades WHERE carga_id=" + std::to_string(febrero.carga_id)),
              3);
}

// A second load of a past period (sales of 2017, managed today) with one
// recovered case, one recovered case a person had closed, one partial
// recovery under management and one case without a sale: the load closes
// exactly its recovered keys that no person closed, and the board, the
// changes panel and OPERACIÓN read each key the same way.
TEST(AnalisisPostCarga, UnVeredictoPorClaveYCargaEnCadaLector) {
    pruebas::nueva_carpeta_aplicacion("veredicto");
    namespace ou = core::servicios::oportunidades_unificadas;
    namespace es = core::servicios::evolucion_seguimiento_v1;
    namespace op = core::servicios::resultados_principal_v2;
    namespace sp = core::servicios::seguimiento_panel;
    namespace sv = core::servicios::seguimiento_vista_base_v1;
    const auto octubre =
        importar(archivo("octubre.csv", {linea("2017-10-05", 1, "C1", "A1"), linea("2017-10-05", 2, "C2", "A1"),
                                         linea("2017-10-05", 3, "C3", "A1"), linea("2017-10-05", 4, "C4", "A1"),
                                         linea("2017-10-05", 6, "C6", "A1"), linea("2017-10-31", 5, "C5", "A1")}));
    const std::int64_t c1 = cliente("C1"), c2 = cliente("C2"), c3 = cliente("C3"), c4 = cliente("C4"),
                       c6 = cliente("C6");
    const auto caso = [](std::int64_t c) { return OpEjecucion{c, "RECUPERAR", "CICLO", std::nullopt, 1000.0}; };
    PersistenciaSimulada p;
    p.ejecuciones = {{caso(c1), caso(c2), caso(c3), caso(c4), caso(c6)}, {caso(c2), caso(c4)}};
    ASSERT_EQ(orq::analizar_carga_post_commit(1, octubre.carga_id, {}, por_referencia(p)).estado, "COMPLETADO");
    const auto clave = [](std::int64_t c) { return std::to_string(c) + "::RECUPERAR"; };
    const auto oportunidad = [&](std::int64_t c) {
        return contar("SELECT MAX(oportunidad_id) FROM oportunidades WHERE clave_oportunidad='" + clave(c) + "'");
    };
    ou::guardar_asignacion_y_estado(1, oportunidad(c2), "LUIS", "EN_GESTION", "Pidió lista de precios");
    ou::guardar_asignacion_y_estado(1, oportunidad(c3), "ANA", "HECHO", "Compró por teléfono");

    const auto noviembre = importar(
        archivo("noviembre.csv",
                {linea("2017-11-10", 10, "C1", "A1", "1", "900"), linea("2017-11-12", 11, "C2", "A1", "1", "200"),
                 linea("2017-11-15", 12, "C3", "A1", "1", "800"), linea("2017-11-15", 13, "C6", "A1", "1", "100")}));
    const std::string commit =
        "(SELECT fecha_carga FROM cargas WHERE carga_id=" + std::to_string(noviembre.carga_id) + ")";
    {
        // Recorded an hour before the load was committed (a clock's second apart at least).
        auto con = abrir();
        con.exec("UPDATE seguimiento SET fecha=datetime(" + commit + ", '-1 hour')");
    }
    const auto r = orq::analizar_carga_post_commit(1, noviembre.carga_id, {}, por_referencia(p));
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_EQ(r.cubiertas, 2);
    EXPECT_EQ(r.mejoras_parciales, 2);
    EXPECT_EQ(r.cierres_automaticos, 1);  // "Cubiertas" less the key ANA closed
    EXPECT_EQ(texto("SELECT group_concat(o.clave_oportunidad) FROM seguimiento s JOIN oportunidades o ON "
                    "o.oportunidad_id=s.oportunidad_id WHERE s.usuario='TORVANE (AUTOMÁTICO)'"),
              clave(c1));

    // The board: the closure stands and makes nobody its owner, the partial
    // recovery keeps its owner, state and comment, the person's closure stays theirs.
    const core::servicios::seguimiento_datos_vigentes_v18::Vigentes tablero;
    const auto tablero_de = [&](std::int64_t c) {
        const auto& e = *tablero.by_key.at(clave(c));
        return pf::texto_valor(e["estado"]) + "|" + e.cierre_info_v17.resultado + "|" +
               pf::texto_valor(e["responsable_vigente"]) + "|" + pf::texto_valor(e["ultimo_comentario"]);
    };
    EXPECT_EQ(tablero_de(c1),
              "HECHO|VALID||" + texto("SELECT comentario FROM seguimiento WHERE usuario LIKE 'TORVANE%'"));
    EXPECT_EQ(tablero_de(c2), "EN_GESTION|NO_APLICA|LUIS|Pidió lista de precios");
    EXPECT_EQ(tablero_de(c3), "HECHO|MANUAL|ANA|Compró por teléfono");

    // A closure the load's verdict refutes (as an earlier version wrote them)
    // on a key the latest run no longer holds reads PENDIENTE, and the board
    // does not offer it as a case to start.
    {
        namespace so = core::servicios::seguimiento_orbel;
        auto con = abrir();
        so::Gestion g;
        g.usuario = pf::Valor{std::string(so::USUARIO_AUTOMATICO)};
        g.origen = pf::Valor{std::string("VENTA_IMPORTADA")};
        g.carga_id = pf::Valor{noviembre.carga_id};
        pruebas::registrar_gestion(con, oportunidad(c6), pf::Valor{std::string("HECHO")}, g);
    }
    const core::servicios::seguimiento_datos_vigentes_v18::Vigentes con_refutado;
    EXPECT_EQ(pf::texto_valor((*con_refutado.by_key.at(clave(c6)))["estado"]), "PENDIENTE");
    std::vector<std::string> casos;
    for (const auto& c : sv::fusionar(sp::consultar_seguimientos(1), &con_refutado, pf::Fecha(2018, 1, 1)).casos)
        casos.push_back(sv::clave_caso(c.fila));
    std::sort(casos.begin(), casos.end());
    EXPECT_EQ(casos, (std::vector<std::string>{clave(c1), clave(c2), clave(c3)}));

    // Prior management: managed before the commit, though long after the
    // sales' dates; the panel's rows (every evaluated key, the one the load
    // left untouched included), its counter and OPERACIÓN agree.
    std::map<std::string, std::string> panel;
    for (const auto& fila : es::detalle_ultima_carga(core::database::DB_PATH(), 1).rows)
        panel[pf::texto_valor(fila["clave_oportunidad"])] = pf::texto_valor(fila["gestion_previa"]);
    EXPECT_EQ(panel, (std::map<std::string, std::string>{
                         {clave(c1), "0"}, {clave(c2), "1"}, {clave(c3), "1"}, {clave(c4), "0"}, {clave(c6), "0"}}));
    EXPECT_EQ(
        texto("SELECT ventas_sin_gestion FROM analisis_cargas WHERE carga_id=" + std::to_string(noviembre.carga_id)),
        "2");
    std::map<std::string, std::string> operacion;
    for (const auto& f : op::analizar_resultados_principal({}).cambio_periodo.detalle)
        operacion[f.clave_oportunidad] = f.origen == op::CON_GESTION ? "1" : "0";
    EXPECT_EQ(operacion.size(), 4u);  // the keys the load touched
    for (const auto& [clave_caso, previa] : operacion) EXPECT_EQ(previa, panel[clave_caso]) << clave_caso;

    // A management recorded after the commit is not prior to this load's
    // sales, also when the load is evaluated again.
    const auto despues = ou::guardar_asignacion_y_estado(1, oportunidad(c4), "MARIA", "EN_GESTION", "Llamar");
    {
        auto con = abrir();
        con.exec("UPDATE seguimiento SET fecha=datetime(" + commit +
                 ", '+1 minute') WHERE seguimiento_id=" + std::to_string(despues.seguimiento_id));
    }
    es::analizar_carga(core::database::DB_PATH(), noviembre.carga_id);
    EXPECT_EQ(texto("SELECT group_concat(clave_oportunidad||'='||gestion_previa, ' ') FROM (SELECT * FROM "
                    "evolucion_oportunidades WHERE carga_id=" +
                    std::to_string(noviembre.carga_id) + " ORDER BY clave_oportunidad)"),
              clave(c1) + "=0 " + clave(c2) + "=1 " + clave(c3) + "=1 " + clave(c4) + "=0 " + clave(c6) + "=0");

    // A management recorded after the last load falls after its cut, whose
    // sales have not come yet: there only the case without a result yet is
    // still in evaluation, the managed cases this load already judged are
    // not. The cut's month counts and lists the managements made in it after
    // the cut as well: it holds that one case the same way.
    const auto pendientes_del_mes = [](const op::OpcionesOperacion& o) {
        std::map<std::string, std::string> r;
        for (const auto& f : op::analizar_resultados_principal(o).cambio_periodo.detalle)
            if (f.tipo_cambio == "EVALUACION" || f.tipo_cambio == "SIN_AVANCE") r[f.clave_oportunidad] = f.tipo_cambio;
        return r;
    };
    const auto corte = *pf::fecha_desde_iso(texto("SELECT MAX(date(fecha)) FROM ventas"));
    op::OpcionesOperacion mes_siguiente;
    mes_siguiente.periodo_codigo = "PERSONALIZADO";
    mes_siguiente.periodo_inicio = pf::Valor{pf::texto_iso(corte + 1)};
    mes_siguiente.periodo_fin = pf::Valor{pf::texto_iso(pf::fin_de_mes(corte + 1))};
    EXPECT_EQ(pendientes_del_mes(mes_siguiente), (std::map<std::string, std::string>{{clave(c4), "EVALUACION"}}));
    op::OpcionesOperacion mes_del_corte;
    mes_del_corte.periodo_codigo = "MES_CORTE";
    EXPECT_EQ(pendientes_del_mes(mes_del_corte), (std::map<std::string, std::string>{{clave(c4), "EVALUACION"}}));
}

// Without a real sale the engines have no cut: no retry mends that, so the
// load records why and is not taken up again at every start.
TEST(AnalisisPostCarga, SinVentaRealQuedaSinDatosConSuMotivo) {
    pruebas::nueva_carpeta_aplicacion("sin-venta");
    const auto carga = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    {
        auto con = abrir();
        con.exec("UPDATE ventas SET estado_documento='ANULADA'");
    }  // no real sale left
    PersistenciaSimulada p;
    const auto r = orq::analizar_carga_post_commit(1, carga.carga_id, {}, por_referencia(p));
    EXPECT_EQ(r.estado, "SIN_DATOS");
    EXPECT_EQ(p.llamadas, 0);
    EXPECT_EQ(r.error.rfind("No hay ventas que analizar: ninguna venta vigente guardada tiene cantidad e importe", 0),
              0u)
        << r.error;
    EXPECT_EQ(texto("SELECT estado_analisis||'|'||mensaje_error||'|'||ifnull(ejecucion_despues_id,'-') FROM "
                    "analisis_cargas"),
              "SIN_DATOS|" + r.error + "|-");
    EXPECT_TRUE(core::servicios::analisis_pendiente::leer_estado_analisis(1).cargas_pendientes.empty());
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 1);  // the load's sales stay
}

TEST(AnalisisPostCarga, ReintentoTrasUnFalloEnLaUltimaFase) {
    pruebas::nueva_carpeta_aplicacion("reintento");
    const auto carga =
        importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1"), linea("2024-01-06", 2, "C2", "A1")}));
    PersistenciaSimulada p;
    p.ejecuciones = {{{cliente("C1"), "RECUPERAR", "CICLO"}, {cliente("C2"), "RECUPERAR", "CICLO"}}};
    p.diagnostico = {{"estado", "NO_DISPONIBLE"}, {"mensaje", "Sin costos."}};
    {
        auto con = abrir();
        con.exec(
            "CREATE TRIGGER fallo_simulado BEFORE INSERT ON estado_cartera_ejecucion "
            "BEGIN SELECT RAISE(ABORT, 'fallo simulado'); END");
    }
    const auto fallo = orq::analizar_carga_post_commit(1, carga.carga_id, {}, por_referencia(p));
    EXPECT_EQ(fallo.estado, "ERROR");
    EXPECT_NE(fallo.error.find("fallo simulado"), std::string::npos) << fallo.error;
    const std::int64_t run = contar("SELECT MAX(ejecucion_id) FROM ejecuciones_orbel");
    // The run stays recorded; nothing of the last phase remains.
    EXPECT_EQ(texto("SELECT estado_analisis||'|'||ejecucion_despues_id||'|'||ifnull(ejecucion_antes_id,'-') FROM "
                    "analisis_cargas"),
              "ERROR|" + std::to_string(run) + "|-");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM estado_cartera_ejecucion"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades"), 0);

    {
        auto con = abrir();
        con.exec("DROP TRIGGER fallo_simulado");
    }
    const auto r = orq::analizar_carga_post_commit(1, carga.carga_id, {}, por_referencia(p));
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_EQ(p.llamadas, 1);  // the engines do not run again
    EXPECT_EQ(r.ejecucion_despues_id, run);
    // The run is not compared with itself: a first analysis has no run before it.
    EXPECT_FALSE(r.ejecucion_antes_id);
    EXPECT_EQ(r.nuevas_alertas, 2);
    // The margin diagnostic of the run made by the failed attempt is kept.
    EXPECT_EQ(r.advertencias, std::vector<std::string>({"Sin costos."}));
}

TEST(AnalisisPostCarga, UnaEjecucionRegistradaQueYaNoEsDeLaEmpresaNoSeReutiliza) {
    pruebas::nueva_carpeta_aplicacion("ajena");
    const auto carga = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    std::int64_t ajena = 0;
    {
        auto con = abrir();
        con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
        con.exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (2, '2023-01-01')");
        ajena = con.getLastInsertRowid();
        con.exec("UPDATE analisis_cargas SET ejecucion_despues_id=" + std::to_string(ajena));
    }
    PersistenciaSimulada p;
    const auto r = orq::analizar_carga_post_commit(1, carga.carga_id, {}, por_referencia(p));
    ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_EQ(p.llamadas, 1);
    EXPECT_NE(r.ejecucion_despues_id, ajena);
    EXPECT_EQ(r.corte_despues, core::plataforma::Fecha(2024, 1, 5));
    EXPECT_EQ(contar("SELECT ejecucion_despues_id FROM analisis_cargas"), *r.ejecucion_despues_id);
}

TEST(AnalisisPostCarga, FalloEnLaPrimeraFaseDejaLaFilaComoEstaba) {
    pruebas::nueva_carpeta_aplicacion("fase-uno");
    // A line at a symbolic amount against its cost is a possible bonus.
    const auto carga = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    {
        auto con = abrir();
        con.exec("UPDATE ventas SET venta_neta=0.5, costo_total=100");
        con.exec(
            "CREATE TRIGGER fallo_simulado BEFORE INSERT ON ventas_clasificacion_comercial "
            "BEGIN SELECT RAISE(ABORT, 'fallo simulado'); END");
    }
    PersistenciaSimulada p;
    EXPECT_THROW(orq::analizar_carga_post_commit(1, carga.carga_id, {}, por_referencia(p)), SQLite::Exception);
    EXPECT_EQ(texto("SELECT estado_analisis||'|'||ifnull(fecha_inicio,'-') FROM analisis_cargas"), "PENDIENTE|-");
    EXPECT_EQ(p.llamadas, 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM bonificaciones_evaluacion"), 0);
}

TEST(AnalisisPostCarga, RecalculoSinCargaNoTocaLosAnalisisDeCargas) {
    pruebas::nueva_carpeta_aplicacion("recalculo");
    const auto carga = importar(
        archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1"), linea("2024-01-09", 2, "C2", "A1", "1", "0.5")}));
    {
        auto con = abrir();
        con.exec("UPDATE ventas SET costo_total=100 WHERE venta_neta=0.5");
    }
    PersistenciaSimulada p;
    Pasos pasos;
    const auto r = orq::recalcular_baseline(1, pasos.receptor(), por_referencia(p));
    EXPECT_EQ(pasos.vistos, std::vector<std::string>({"Actualizando clasificación comercial…",
                                                      "Recalculando motores al último corte…",
                                                      "Guardando cartera y evidencia actualizada…"}));
    EXPECT_EQ(r.estado, "COMPLETADO");
    EXPECT_FALSE(r.carga_id);
    EXPECT_EQ(r.bonificaciones, 1);
    EXPECT_EQ(r.fecha_corte, core::plataforma::Fecha(2024, 1, 5));  // the bonus line is no real sale
    EXPECT_TRUE(r.advertencias.empty());
    EXPECT_EQ(
        contar("SELECT COUNT(*) FROM estado_cartera_ejecucion WHERE ejecucion_id=" + std::to_string(*r.ejecucion_id)),
        2);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM bonificaciones_evaluacion"), 3);
    const auto j = r.a_json();
    EXPECT_FALSE(j.contains("carga_id"));
    EXPECT_EQ(j.begin().key(), "estado");
    EXPECT_EQ(texto("SELECT estado_analisis||'|'||ifnull(fecha_inicio,'-') FROM analisis_cargas WHERE carga_id=" +
                    std::to_string(carga.carga_id)),
              "PENDIENTE|-");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM evolucion_oportunidades"), 0);

    // Without a real sale the engines refuse; the classification stays committed, no run is stored.
    {
        auto con = abrir();
        con.exec("UPDATE ventas SET tratamiento_movimiento='AJUSTE'");
    }
    const std::int64_t runs = contar("SELECT COUNT(*) FROM ejecuciones_orbel");
    EXPECT_THROW(orq::recalcular_baseline(1, {}, por_referencia(p)), core::plataforma::ErrorValor);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ejecuciones_orbel"), runs);
}

}  // namespace

// A load whose analysis was cut after its first phase (the process killed)
// stays PROCESANDO: while someone else holds the turn of the loads it may be
// that holder's, once nobody does the start-up catch-up takes it up like a
// failed one, and it completes. A load still PENDIENTE reads the same way.
TEST(AnalisisPostCarga, UnaCargaProcesandoSinAnalisisVivoSeRetoma) {
    pruebas::nueva_carpeta_aplicacion("procesando");
    namespace ap = core::servicios::analisis_pendiente;
    const auto carga = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    for (const char* estado : {"PENDIENTE", "PROCESANDO"}) {
        SCOPED_TRACE(estado);
        abrir().exec(std::string("UPDATE analisis_cargas SET estado_analisis='") + estado + "'");
        // The turn held on another thread (as another process would hold it).
        std::promise<void> tomado, soltar;
        std::thread otro([&] {
            const ap::TurnoCargas turno;
            tomado.set_value();
            soltar.get_future().wait();
        });
        tomado.get_future().wait();
        EXPECT_TRUE(ap::hay_analisis_en_curso());
        const auto en_turno = ap::leer_estado_analisis(1);
        EXPECT_TRUE(en_turno.cargas_pendientes.empty());
        EXPECT_EQ(en_turno.cargas_en_curso, std::vector<std::int64_t>{carga.carga_id});
        soltar.set_value();
        otro.join();
        EXPECT_FALSE(ap::hay_analisis_en_curso());
        EXPECT_EQ(ap::leer_estado_analisis(1).cargas_pendientes, std::vector<std::int64_t>{carga.carga_id});
    }
    // The thread that holds the turn reads its own loads as waiting for it.
    {
        const ap::TurnoCargas turno;
        EXPECT_FALSE(ap::hay_analisis_en_curso());
        EXPECT_EQ(ap::leer_estado_analisis(1).cargas_pendientes, std::vector<std::int64_t>{carga.carga_id});
    }
    EXPECT_EQ(ap::leer_estado_analisis(1).cargas_pendientes, std::vector<std::int64_t>{carga.carga_id});
    PersistenciaSimulada p;
    const auto r = orq::analizar_carga_post_commit(1, carga.carga_id, {}, por_referencia(p));
    EXPECT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_TRUE(ap::leer_estado_analisis(1).cargas_pendientes.empty());
}

// Every step after the engines measures at the run's cut: a run whose cut is
// no date ends the load's analysis as an error, never as a comparison against
// an empty cut.
TEST(AnalisisPostCarga, UnaEjecucionSinCorteLegibleEsUnError) {
    pruebas::nueva_carpeta_aplicacion("corte-ilegible");
    const auto enero = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    PersistenciaSimulada p;
    const orq::PersistirEjecucion sin_corte = [&p](std::int64_t e, std::optional<std::string> c) {
        auto r = p(e, std::move(c));
        r.fecha_corte = "";
        return r;
    };
    const auto r = orq::analizar_carga_post_commit(1, enero.carga_id, {}, sin_corte);
    EXPECT_EQ(r.estado, "ERROR");
    EXPECT_NE(r.error.find("no tiene un corte de datos legible"), std::string::npos) << r.error;
    EXPECT_EQ(texto("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=" + std::to_string(enero.carga_id)),
              "ERROR");
}

// An earlier load whose analysis fails again is tried once; the later load is
// then left untouched, waiting for it, instead of being analysed out of order.
TEST(AnalisisEnOrden, UnaCargaAnteriorQueFallaDejaEsperandoALaSiguiente) {
    pruebas::nueva_carpeta_aplicacion("orden-fallo");
    const auto enero = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    const auto febrero = importar(archivo("febrero.csv", {linea("2024-02-05", 2, "C1", "A1")}));
    int intentos = 0;
    const orq::PersistirEjecucion falla =
        [&intentos](std::int64_t, std::optional<std::string>) -> core::persistir_ejecucion_orbel::ResumenPersistencia {
        ++intentos;
        throw core::plataforma::ErrorEjecucion("database is locked");
    };
    const auto r = orq::analizar_en_orden(1, febrero.carga_id, {}, falla);
    EXPECT_EQ(r.estado, "PENDIENTE");
    EXPECT_EQ(r.carga_pendiente, std::optional<std::int64_t>(enero.carga_id));
    EXPECT_NE(r.error.find("database is locked"), std::string::npos) << r.error;
    EXPECT_EQ(intentos, 1);
    EXPECT_EQ(texto("SELECT group_concat(estado_analisis, ',') FROM (SELECT estado_analisis FROM analisis_cargas "
                    "ORDER BY carga_id)"),
              "ERROR,PENDIENTE");

    // Mended: the earlier load first, then the later one on top of its run.
    PersistenciaSimulada p;
    const auto hecho = orq::analizar_en_orden(1, febrero.carga_id, {}, por_referencia(p));
    ASSERT_EQ(hecho.estado, "COMPLETADO") << hecho.error;
    EXPECT_EQ(hecho.cargas_anteriores, std::vector<std::int64_t>({enero.carga_id}));
    EXPECT_EQ(p.llamadas, 2);
    EXPECT_EQ(hecho.ejecucion_antes_id, contar("SELECT ejecucion_despues_id FROM analisis_cargas WHERE carga_id=" +
                                               std::to_string(enero.carga_id)));
}

// A list of waiting loads that cannot be read is an error, never "none
// waiting": the earlier loads' order would be skipped in silence. Both
// roads refuse the commit before anything is stored, and the analysis of a
// load committed already stays pending.
TEST(AnalisisEnOrden, UnaListaDeCargasPendientesIlegibleEsUnError) {
    pruebas::nueva_carpeta_aplicacion("orden-ilegible");
    const auto enero = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    {
        // The table is there but its rows cannot be read as loads.
        auto con = abrir();
        con.exec("ALTER TABLE analisis_cargas RENAME COLUMN estado_analisis TO estado_roto");
    }
    PersistenciaSimulada p;
    EXPECT_ANY_THROW(orq::terminar_antes_de_cargar());
    EXPECT_ANY_THROW(orq::terminar_cargas_anteriores(std::nullopt, {}, por_referencia(p)));
    EXPECT_ANY_THROW(orq::analizar_en_orden(1, enero.carga_id, {}, por_referencia(p)));
    const auto febrero = archivo("febrero.csv", {linea("2024-02-05", 2, "C1", "A1")});
    const Validado v = validar(febrero);
    EXPECT_ANY_THROW(core::cargador_ui::importar_en_orden(febrero, "EMPRESA PRUEBA", v.propuestas, v.clasificado,
                                                          v.lecturas, v.hash));
    EXPECT_EQ(p.llamadas, 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas"), 1);
}

// Every connection of an analysis waits alike for a busy store: another
// process's writer holding the store 10 s while the engines' run is stored
// (beyond the 5 s every other connection waits) delays the analysis, which
// then completes.
// An analysis that fails because another writer holds the store (the
// engines could not wait longer) answers at once: its ERROR mark gets the
// usual wait, not the analysis' long one again, and while the store stays
// held the load is left PROCESANDO, to be taken up again once nobody holds
// the turn; then it completes.
TEST(AnalisisPostCarga, UnFalloPorUnaBaseRetenidaSeDiceSinEsperarOtraVezAlEscritor) {
    pruebas::nueva_carpeta_aplicacion("analisis-retenida");
    namespace ap = core::servicios::analisis_pendiente;
    const auto enero = importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1")}));
    std::promise<void> retenida, soltar;
    std::thread escritor;
    const orq::PersistirEjecucion retenidos =
        [&](std::int64_t, std::optional<std::string>) -> core::persistir_ejecucion_orbel::ResumenPersistencia {
        escritor = std::thread([&] {
            SQLite::Database otra(core::database::DB_PATH().string(), SQLite::OPEN_READWRITE, 1000);
            otra.exec("BEGIN IMMEDIATE");
            retenida.set_value();
            soltar.get_future().wait();
            otra.exec("ROLLBACK");
        });
        retenida.get_future().wait();
        throw core::plataforma::ErrorEjecucion("database is locked");
    };
    orq::ResultadoAnalisis r;
    EXPECT_NO_THROW(r = orq::analizar_carga_post_commit(1, enero.carga_id, {}, retenidos));
    const std::string estado =
        texto("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=" + std::to_string(enero.carga_id));
    soltar.set_value();
    escritor.join();
    EXPECT_EQ(r.estado, "ERROR");
    EXPECT_NE(r.error.find("database is locked"), std::string::npos) << r.error;
    EXPECT_EQ(estado, "PROCESANDO");
    EXPECT_EQ(ap::leer_estado_analisis(1).cargas_pendientes, std::vector<std::int64_t>{enero.carga_id});
    PersistenciaSimulada p;
    EXPECT_EQ(orq::analizar_carga_post_commit(1, enero.carga_id, {}, por_referencia(p)).estado, "COMPLETADO");
}

TEST(AnalisisPostCarga, UnEscritorQueRetieneLaBaseDiezSegundosSoloDemoraElAnalisis) {
    pruebas::nueva_carpeta_aplicacion("analisis-espera");
    const auto enero =
        importar(archivo("enero.csv", {linea("2024-01-05", 1, "C1", "A1"), linea("2024-01-20", 2, "C2", "A1"),
                                       linea("2024-02-03", 3, "C1", "A1", "2")}));
    {
        auto con = abrir();
        con.exec("CREATE TABLE ajena (n INTEGER)");
    }
    std::promise<void> retenida;
    std::thread escritor;
    bool confirmo = false;
    const orq::PersistirEjecucion motores = [&](std::int64_t empresa, std::optional<std::string> corte) {
        escritor = std::thread([&] {
            SQLite::Database otra(core::database::DB_PATH().string(), SQLite::OPEN_READWRITE, 1000);
            otra.exec("BEGIN IMMEDIATE");
            otra.exec("INSERT INTO ajena VALUES (1)");
            retenida.set_value();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            otra.exec("COMMIT");
            confirmo = true;
        });
        retenida.get_future().wait();
        return orq::persistencia_predeterminada()(empresa, std::move(corte));
    };
    const auto r = orq::analizar_carga_post_commit(1, enero.carga_id, {}, motores);
    if (escritor.joinable()) escritor.join();
    EXPECT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_TRUE(confirmo);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ejecuciones_orbel"), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ajena"), 1);
    EXPECT_EQ(texto("SELECT estado_analisis FROM analisis_cargas WHERE carga_id=" + std::to_string(enero.carga_id)),
              "COMPLETADO");
}
