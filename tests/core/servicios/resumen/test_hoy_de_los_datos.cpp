// One today and one current month on every reader: a history loaded day by
// day through the real import and analysis, the data ending the day before
// each load, read on the 2nd, the 9th and the 16th of a month, on the 2nd of
// the next (the month over and loaded whole) and on its 4th. RESUMEN's month
// card is the cut's month with its goals; on current data MI EQUIPO's "Mes
// actual" is the clock's month, and every day the agenda counts to the cut says so;
// the same history worked years later (a past export) keeps reading the
// cut's month, as its calendar stands in for the clock.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace eg = core::servicios::equipo_gerencial;
namespace pf = core::plataforma;
namespace op = core::servicios::resultados_principal_v2;
using pf::Fecha;
using namespace pruebas::importacion;

// A load of a generated CSV's lines ("dd/mm/aaaa" first): its file, and the
// latest sale day loaded once it is in (the data's cut).
struct Parte {
    std::filesystem::path archivo;
    Fecha corte;
};

// The lines up to each day of `hasta` and after the one before, one file per
// day, beside the source.
std::vector<Parte> partir_por_dias(const std::filesystem::path& origen, const std::vector<Fecha>& hasta) {
    std::ifstream in(origen);
    std::string cabecera, l;
    std::getline(in, cabecera);
    std::vector<std::string> lineas(hasta.size());
    std::vector<Parte> r(hasta.size());
    while (std::getline(in, l)) {
        const Fecha dia(std::stoi(l.substr(6, 4)), static_cast<unsigned>(std::stoi(l.substr(3, 2))),
                        static_cast<unsigned>(std::stoi(l.substr(0, 2))));
        for (std::size_t i = 0; i < hasta.size(); ++i)
            if (dia <= hasta[i]) {
                lineas[i] += l + "\n";
                r[i].corte = std::max(r[i].corte, dia);
                break;
            }
    }
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (i > 0) r[i].corte = std::max(r[i].corte, r[i - 1].corte);
        r[i].archivo = origen.parent_path() / ("dias_" + std::to_string(i) + ".csv");
        pruebas::escribir_archivo(r[i].archivo, cabecera + "\n" + lineas[i]);
    }
    return r;
}

std::vector<std::string> vendedores() {
    SQLite::Database con = abrir();
    SQLite::Statement s(con,
                        "SELECT DISTINCT TRIM(vendedor) FROM ventas WHERE TRIM(COALESCE(vendedor,''))<>'' "
                        "ORDER BY 1");
    std::vector<std::string> r;
    while (s.executeStep()) r.push_back(s.getColumn(0).getString());
    return r;
}

struct Dia {
    Fecha hoy;    // the day of the load and of the reading
    Fecha hasta;  // the last day of the lines loaded that day (the day before)
};

// Loads each day's stretch on its day at 09:00 (the goals of the first
// month registered on the first day) and reads the screens at noon.
void trabajar(const std::string& nombre, const std::vector<Dia>& dias, bool al_dia) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(nombre);
    const auto generado = pruebas::escribir_historial(carpeta, 7, 6000, 60, 40, 3, 15, dias.back().hasta);
    std::vector<Fecha> hasta;
    for (const auto& d : dias) hasta.push_back(d.hasta);
    const auto partes = partir_por_dias(generado, hasta);
    pruebas::RelojFijo reloj(dias[0].hoy, 9);
    const std::string mes_metas = pf::clave_mes(al_dia ? dias[0].hoy : partes[0].corte);
    double meta_total = 0.0;
    for (std::size_t n = 0; n < dias.size(); ++n) {
        const auto& d = dias[n];
        const Fecha corte = partes[n].corte;
        SCOPED_TRACE(pf::texto_iso(d.hoy) + ", datos al " + pf::texto_iso(corte));
        pruebas::fijar_hoy(d.hoy, 9);
        const auto r = orq::analizar_carga_post_commit(1, importar(partes[n].archivo).carga_id);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        if (n == 0)
            for (const auto& v : vendedores()) {
                core::servicios::objetivos_ritmo_v1::registrar(core::database::DB_PATH(), 1, mes_metas, "VENDEDOR", v,
                                                               "VENTAS", pf::Valor{20000.0});
                meta_total += 20000.0;
            }
        pruebas::fijar_hoy(d.hoy, 12);
        // "Mes actual": the clock's month on current data, the cut's on a past export.
        const Fecha hoy = al_dia ? d.hoy : corte;
        const Fecha primero(hoy.anio(), hoy.mes(), 1);

        // RESUMEN's month card: the cut's month, with its goals, whatever
        // the clock's; closed once its loads hold its last day (on current
        // data the load of the 2nd, made after it; on a past export the cut).
        const auto resumen = core::servicios::resumen::leer_resumen(std::int64_t{90});
        ASSERT_TRUE(resumen.escenario);
        ASSERT_TRUE(resumen.escenario->disponible) << resumen.escenario->nota;
        EXPECT_EQ(resumen.escenario->mes, pf::clave_mes(corte));
        EXPECT_EQ(resumen.escenario->meta.has_value(), pf::clave_mes(corte) == mes_metas);
        if (resumen.escenario->meta) EXPECT_DOUBLE_EQ(*resumen.escenario->meta, meta_total);
        ASSERT_TRUE(resumen.escenario->cumplimiento);
        EXPECT_EQ(resumen.escenario->cumplimiento->mes.cerrado(),
                  al_dia ? pf::clave_mes(corte) != pf::clave_mes(d.hoy) : pf::es_fin_de_mes(corte));

        // MI EQUIPO's "Mes actual" (DIRECCIÓN's cards): the same month, to
        // that day; the data's cut stays the latest sale.
        const auto equipo = eg::resumen_gerencial(1, eg::DIAS_MES_ACTUAL);
        EXPECT_EQ(equipo.inicio, pf::texto_iso(primero));
        EXPECT_EQ(equipo.fin, pf::texto_iso(hoy));
        EXPECT_EQ(equipo.ultima_venta, pf::texto_iso(corte));
        const auto direccion = core::servicios::equipo_direccion_v2::analisis_direccion(1, equipo);
        EXPECT_EQ(direccion.fecha_corte_ventas, pf::texto_iso(corte));

        // Every sentence of the agenda's why-now texts that counts days counts
        // them to the cut, and says so.
        const auto agenda = core::servicios::agenda_comercial_orbel::obtener_agenda_comercial(1);
        const auto textos = agenda.agenda.textos("por_que_ahora");
        static const std::regex cuenta(R"(\d+(\.\d+)? días?\b)");
        std::size_t con_dias = 0;
        for (std::size_t i = 0; i < agenda.agenda.filas(); ++i) {
            if (!textos.valido(i)) continue;
            const std::string& t = textos[i];
            for (std::size_t ini = 0, fin; ini < t.size(); ini = fin + 2) {
                fin = std::min(t.find(". ", ini), t.size());
                const std::string frase = t.substr(ini, fin - ini);
                if (!std::regex_search(frase, cuenta)) continue;
                ++con_dias;
                EXPECT_NE(frase.find("corte"), std::string::npos) << frase;
            }
        }
        EXPECT_GT(con_dias, 0u);
    }
}

TEST(HoyDeLosDatos, DatosAlDiaLeenElMesDelReloj) {
    trabajar("hoy_al_dia",
             {{Fecha(2026, 12, 2), Fecha(2026, 12, 1)},
              {Fecha(2026, 12, 9), Fecha(2026, 12, 8)},
              {Fecha(2026, 12, 16), Fecha(2026, 12, 15)},
              {Fecha(2027, 1, 2), Fecha(2026, 12, 31)},
              {Fecha(2027, 1, 4), Fecha(2027, 1, 3)}},
             true);
}

TEST(HoyDeLosDatos, UnaExportacionPasadaLeeElMesDelCorte) {
    // The same days of 2019, worked in 2027.
    trabajar("hoy_pasado",
             {{Fecha(2027, 3, 2), Fecha(2019, 12, 1)},
              {Fecha(2027, 3, 9), Fecha(2019, 12, 8)},
              {Fecha(2027, 3, 16), Fecha(2019, 12, 15)},
              {Fecha(2027, 4, 2), Fecha(2019, 12, 31)},
              {Fecha(2027, 4, 4), Fecha(2020, 1, 3)}},
             false);
}

// One age of the data: DIRECCIÓN's "CORTE ANTIGUO" counts the clock's days
// since the opportunities' cut, as OPERACIÓN's days without a load and
// RESUMEN's "hace N días" count them, though the data was two weeks old at
// its load (December 2nd) and the run was made that day. On a past export
// the same count says it is a past export rather than grade it.
TEST(HoyDeLosDatos, CorteAntiguoCuentaDesdeElCorteDeLasOportunidades) {
    const Fecha carga(2026, 12, 2), hoy(2027, 1, 10);
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "al día" : "exportación pasada");
        const auto carpeta = pruebas::nueva_carpeta_aplicacion(al_dia ? "antiguo_al_dia" : "antiguo_pasado");
        const auto generado = pruebas::escribir_historial(carpeta, 7, 3000, 40, 30, 3, 8,
                                                          al_dia ? Fecha(2026, 11, 15) : Fecha(2019, 11, 15));
        pruebas::RelojFijo reloj(carga, 9);
        ASSERT_EQ(orq::analizar_carga_post_commit(1, importar(generado).carga_id).estado, "COMPLETADO");
        const auto corte = pf::fecha_desde_iso(texto("SELECT MAX(date(fecha)) FROM ventas"));
        ASSERT_TRUE(corte);
        ASSERT_GT(carga - *corte, 0);
        pruebas::fijar_hoy(hoy, 12);
        const auto d = core::servicios::equipo_direccion_v2::analisis_direccion(1, eg::resumen_gerencial(1, 90));
        std::optional<std::int64_t> antiguo;
        for (const auto& a : d.alertas)
            if (a.tipo == (al_dia ? "CORTE ANTIGUO" : "EXPORTACIÓN PASADA")) antiguo = a.cantidad;
        EXPECT_EQ(antiguo, hoy - *corte);
        EXPECT_EQ(d.resumen.corte_antiguedad_dias, hoy - *corte);
        const auto p = op::analizar_resultados_principal({}).perspectiva;
        EXPECT_EQ(p.dias_sin_carga, hoy - *corte);
        EXPECT_EQ(p.vigencia, al_dia ? "BAJA" : op::VIGENCIA_EXPORTACION_PASADA);
        // RESUMEN tells the age on current data only: a past export's cut stands for today.
        EXPECT_EQ(core::servicios::resumen::leer_resumen(std::string("mes")).dias_desde_corte,
                  al_dia ? std::optional<std::int64_t>(hoy - *corte) : std::nullopt);
    }
}

}  // namespace
