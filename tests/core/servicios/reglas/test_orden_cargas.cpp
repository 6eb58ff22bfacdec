// An action and a load in one clock second, both ways round, through the real
// import, analysis and follow-up writer with the program's clock held still:
// what came first is what happened first. A case taken before a load is prior
// to it; one taken after the load was committed (before its analysis) is not,
// and is prior to the next load; the day each falls on is fixed when it is
// saved, however many loads follow in the same second. Once on a past export
// (a history worked long after its sales) and once on current data.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

struct Caso {
    std::int64_t oportunidad_id = 0;
    std::string vendedor, clave, codigo_cliente, cliente;
};

// Open RECUPERAR cases of the newest run that nobody worked, of clients the team manages.
std::vector<Caso> casos_sin_trabajar() {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, c.vendedor, o.clave_oportunidad, c.id_cliente_origen, c.razon_social "
                        "FROM oportunidades o JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE "
                        "o.familia='RECUPERAR' AND o.producto_id_orbel IS NULL AND o.ejecucion_id=(SELECT "
                        "MAX(ejecucion_id) FROM ejecuciones_orbel) AND TRIM(COALESCE(c.vendedor,''))<>'' AND "
                        "o.clave_oportunidad NOT IN (SELECT p.clave_oportunidad FROM seguimiento s JOIN "
                        "oportunidades p ON p.oportunidad_id=s.oportunidad_id) ORDER BY o.oportunidad_id");
    std::vector<Caso> r;
    while (s.executeStep())
        if (core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(4).getString()}))
            r.push_back({s.getColumn(0).getInt64(), s.getColumn(1).getString(), s.getColumn(2).getString(),
                         s.getColumn(3).getString(), s.getColumn(4).getString()});
    return r;
}

// A load of one sale of the client: a copy of one of its invoice lines of
// `historia`, dated `dia` under a document of its own.
std::filesystem::path venta_del_cliente(const std::filesystem::path& historia, const std::string& codigo, Fecha dia,
                                        const std::string& documento) {
    std::ifstream in(historia);
    std::string cabecera, l;
    std::getline(in, cabecera);
    while (std::getline(in, l)) {
        // The first seven fields (date, document, line, order, kind, state, client) hold no comma.
        std::vector<std::string> campos;
        std::size_t desde = 0;
        for (int i = 0; i < 7; ++i) {
            const std::size_t coma = l.find(',', desde);
            campos.push_back(l.substr(desde, coma - desde));
            desde = coma + 1;
        }
        if (campos[6] != codigo || campos[4] != "FACTURA" || campos[5] != "VIGENTE") continue;
        const std::size_t resto = l.find(',', l.find(',') + 1);
        const auto ruta = historia.parent_path() / (documento + ".csv");
        char fecha[11];
        std::snprintf(fecha, sizeof fecha, "%02u/%02u/%04d", dia.dia(), dia.mes(), dia.anio());
        pruebas::escribir_archivo(ruta, cabecera + "\n" + fecha + "," + documento + l.substr(resto) + "\n");
        return ruta;
    }
    ADD_FAILURE() << "sin factura del cliente " << codigo;
    return {};
}

std::int64_t cargar(const std::filesystem::path& archivo) {
    const std::int64_t carga = importar(archivo).carga_id;
    const auto r = orq::analizar_carga_post_commit(1, carga);
    EXPECT_EQ(r.estado, "COMPLETADO") << r.error;
    EXPECT_TRUE(r.error_evaluacion.empty()) << r.error_evaluacion;
    return carga;
}

// The key's row of a load: whether it found a prior management (none: no row).
std::optional<int> gestion_previa(std::int64_t carga, const std::string& clave) {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT gestion_previa FROM evolucion_oportunidades WHERE carga_id=? AND clave_oportunidad=?");
    s.bind(1, static_cast<int64_t>(carga));
    s.bind(2, clave);
    return s.executeStep() ? std::optional<int>(s.getColumn(0).getInt()) : std::nullopt;
}

// The day each managed key's first management falls on, as `resultados impacto` shows it.
std::map<std::string, std::string> dias_de_gestion() {
    std::map<std::string, std::string> r;
    const auto equipo = core::servicios::equipo_gerencial::oportunidades_supervision(1);
    for (const auto& c : rv::analizar_resultados(1, equipo.supervision).casos)
        if (!c->resultado_v2.fecha_inicio.empty()) r[rv::_txt(c->fila["clave_oportunidad"])] = c->resultado_v2.dia();
    return r;
}

void tomar(const Caso& c) {
    core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, c.oportunidad_id, c.vendedor,
                                                                           "EN_GESTION", "Llamada al cliente");
}

class OrdenDeLosHechos : public ::testing::TestWithParam<bool> {};

TEST_P(OrdenDeLosHechos, UnaAccionYUnaCargaEnUnMismoSegundo) {
    const bool al_dia = GetParam();
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(al_dia ? "orden_al_dia" : "orden_pasado");
    // The history ends the day before the loads of single sales; on current
    // data every load is made that day, on a past export 21 years later.
    const Fecha fin = al_dia ? Fecha(2027, 2, 27) : Fecha(2005, 6, 29);
    const Fecha dia_cargas = fin + 1;
    const auto historia = pruebas::escribir_historial(carpeta, 7, 5000, 50, 30, 3, 12, fin);
    pruebas::RelojFijo reloj(al_dia ? dia_cargas : Fecha(2026, 12, 3), 10, 0, 0);

    cargar(historia);
    const auto casos = casos_sin_trabajar();
    ASSERT_GE(casos.size(), 3u);
    const Caso &a = casos[0], &b = casos[1];
    const std::string ultima_venta = texto("SELECT MAX(fecha_maxima) FROM cargas WHERE carga_id=1").substr(0, 10);

    // A: taken before load 2, which brings a sale of its client.
    tomar(a);
    const std::int64_t carga2 = importar(venta_del_cliente(historia, a.codigo_cliente, dia_cargas, "ORD-A")).carga_id;
    // B: taken after load 2 was committed, before its analysis, on the run before it.
    tomar(b);
    const auto r2 = orq::analizar_carga_post_commit(1, carga2);
    ASSERT_EQ(r2.estado, "COMPLETADO") << r2.error;
    EXPECT_EQ(gestion_previa(carga2, a.clave), 1);
    EXPECT_EQ(gestion_previa(carga2, b.clave), 0);

    // Load 3 brings a sale of B's client: B was saved before it.
    const std::int64_t carga3 = cargar(venta_del_cliente(historia, b.codigo_cliente, dia_cargas, "ORD-B"));
    EXPECT_EQ(gestion_previa(carga3, b.clave), 1);

    // On current data each falls on the day it was recorded; on a past export
    // on the day after the latest sale loaded before it.
    const std::string dia_a =
        al_dia ? pf::texto_iso(dia_cargas) : pf::texto_iso(*pf::fecha_desde_iso(ultima_venta) + 1);
    const std::string dia_b = pf::texto_iso(dia_cargas + (al_dia ? 0 : 1));
    const auto leidos = dias_de_gestion();
    EXPECT_EQ(leidos.count(a.clave) ? leidos.at(a.clave) : "", dia_a);
    EXPECT_EQ(leidos.count(b.clave) ? leidos.at(b.clave) : "", dia_b);

    // A later load in the same second moves neither.
    cargar(venta_del_cliente(historia, casos[2].codigo_cliente, dia_cargas, "ORD-C"));
    EXPECT_EQ(dias_de_gestion(), leidos);
    // OPERACIÓN dates A's credited result on A's day.
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{std::string(dia_a.substr(0, 8) + "01")};
    o.periodo_fin = pf::Valor{pf::texto_iso(pf::fin_de_mes(dia_cargas))};
    std::size_t con_a = 0;
    for (const auto& f : op::analizar_resultados_principal(o).cambio_periodo.detalle)
        if (f.cliente == a.cliente && f.origen == op::CON_GESTION) {
            ++con_a;
            EXPECT_EQ(f.fecha_gestion.value_or(""), dia_a);
        }
    EXPECT_EQ(con_a, 1u);
}

INSTANTIATE_TEST_SUITE_P(Datos, OrdenDeLosHechos, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "AlDia" : "Pasados"; });

}  // namespace
