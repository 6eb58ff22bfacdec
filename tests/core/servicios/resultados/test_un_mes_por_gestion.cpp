// Each management is listed in the views of one month at a time, and a
// quarter or a year never holds fewer than the months inside it. A generated
// history loaded in three loads through the console (`importar`), cases
// taken up through the console (`oportunidad asignar`) before the second
// load, after it and, on current data, on the day after its cut; after the
// second load and again after the third, every reader that names a month of
// managements is read: OPERACIÓN's month codes through the console and its
// custom months and opening period as the screen reads them, RESUMEN's month
// and custom months, and `resultados impacto`'s months of first management.
// A table of (past export, current data under a set clock) × (the second
// load's cut on its month's last day, or mid-month) × (when each case is
// taken up), each with the month whose views list it after each load. On a
// past export the managements recorded since the latest load fall on the day
// after its cut: when that day opens a month, they are the cut's month's
// (the month the screens open on) until the next load brings that month.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/consola/consola_proceso.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace pf = core::plataforma;
namespace op = core::servicios::resultados_principal_v2;
namespace rp = core::servicios::resultados_periodos;
using pf::Fecha;
using pruebas::consola_proceso::consola;
using pruebas::consola_proceso::Salida;
using namespace pruebas::importacion;

// A moment of the story's clock.
struct Momento {
    Fecha dia;
    int hora = 9;
    int minuto = 0;
    std::string reloj() const {
        char b[16];
        std::snprintf(b, sizeof b, " %02d:%02d:00", hora, minuto);
        return pf::texto_iso(dia) + b;
    }
    void fijar() const { pruebas::fijar_hoy(dia, hora, minuto); }
};

std::string correr(const std::vector<std::string>& args, const Momento& m) {
    const Salida s = consola(args, {}, false, m.reloj());
    EXPECT_EQ(s.estado, 0) << s.texto;
    return s.texto;
}

// A case of the latest run nobody worked yet, taken up through the console;
// a case the console refuses (a walk-in client's) is passed over.
void tomar_un_caso(const Momento& m) {
    for (const auto& [id, vendedor] : casos_con_vendedor(
             "o.familia='RECUPERAR' AND COALESCE(c.vendedor,'')<>'' AND NOT EXISTS (SELECT 1 FROM seguimiento s JOIN "
             "oportunidades x ON x.oportunidad_id=s.oportunidad_id WHERE x.clave_oportunidad=o.clave_oportunidad)",
             "o.oportunidad_id"))
        if (consola({"oportunidad", "asignar", "1", std::to_string(id), vendedor, "EN_GESTION", "Llamada"}, {}, false,
                    m.reloj())
                .estado == 0)
            return;
    ADD_FAILURE() << "ningún caso se pudo tomar";
}

// The first line of `texto` that holds `marca`, from the mark on.
std::string tras(const std::string& texto, const std::string& marca) {
    const auto i = texto.find(marca);
    if (i == std::string::npos) return {};
    return texto.substr(i + marca.size(), texto.find('\n', i) - i - marca.size());
}

std::int64_t entero_al_principio(const std::string& t) {
    return t.empty() ? -1 : pf::entero_desde_texto(t.substr(0, t.find_first_not_of("0123456789"))).value_or(-1);
}

// A reader's count of managements of a span: its first and last day.
struct Vista {
    std::string lector;
    std::string desde, hasta;  // the span's first and last day (ISO)
    std::int64_t gestiones = -1;
};

// `operacion --periodo=<codigo>` as the console prints it.
Vista por_operacion(const std::string& codigo, const Momento& m) {
    const std::string t = correr({"operacion", "1", "--periodo=" + codigo}, m);
    const std::string dias = tras(tras(t, "  periodo: "), "(");
    return {"operacion " + codigo, dias.substr(0, 10), dias.substr(13, 10),
            entero_al_principio(tras(t, "  gestiones_reales: "))};
}

// OPERACIÓN as the screen reads it: a period code and its custom days.
Vista por_pantalla(const std::string& codigo, const std::optional<Fecha>& desde = {},
                   const std::optional<Fecha>& hasta = {}) {
    op::OpcionesOperacion o;
    o.periodo_codigo = codigo;
    if (desde) o.periodo_inicio = pf::Valor{pf::texto_iso(*desde)};
    if (hasta) o.periodo_fin = pf::Valor{pf::texto_iso(*hasta)};
    const auto r = op::analizar_resultados_principal(o);
    return {"OPERACIÓN " + codigo + (desde ? " " + pf::texto_iso(*desde) : ""), r.periodo.inicio.value_or(""),
            r.periodo.fin.value_or(""), r.gestion.gestiones_reales};
}

// `resumen <periodo>`: the team's managements of its activity.
Vista por_resumen(const std::string& periodo, const Momento& m) {
    const std::string t = correr({"resumen", periodo}, m);
    const std::string dias = tras(t, " · periodo ");
    return {"resumen " + periodo, dias.substr(0, 10), dias.substr(13, 10),
            entero_al_principio(tras(tras(t, "Actividad: "), "| gestiones "))};
}

// `resultados impacto`'s rows by month of first management: "YYYY-MM" -> count.
std::map<std::string, std::int64_t> por_mes_de_impacto(const Momento& m) {
    const std::string t = correr({"resultados", "impacto", "1"}, m);
    const auto i = t.find("POR MES DE PRIMERA GESTIÓN\n");
    std::map<std::string, std::int64_t> r;
    if (i == std::string::npos) return r;
    std::istringstream lineas(t.substr(t.find('\n', i) + 1));
    for (std::string l; std::getline(lineas, l) && l.rfind("    ", 0) == 0;)
        r[l.substr(4, 7)] = entero_al_principio(tras(l, "| gestionadas "));
    return r;
}

struct Toma {
    const char* cuando;
    std::size_t tras_carga;  // taken after load 1 (before the second) or 2
    Momento reloj;
    const char* mes[2];  // the month whose views list it after the second load, and after the third
};

struct Escenario {
    const char* nombre;
    Fecha cortes[3];  // each load's last sale day
    Momento cargas[3];
    std::vector<Toma> tomas;
    Momento lecturas[2];  // after the second load's take-ups, after the third load
};

Momento a(Fecha d, int hora = 9, int minuto = 0) { return {d, hora, minuto}; }

TEST(UnMesPorGestion, CadaGestionEnLasVistasDeUnSoloMesYUnTrimestreOUnAnioLasTienenTodas) {
    // A past export worked on one day of 2026, minutes apart.
    const Fecha h(2026, 12, 1);
    // The screen's readings run under the story's clock, set for each.
    pruebas::RelojFijo reloj(h);
    const Escenario escenarios[] = {
        {"exportación pasada, corte a fin de mes",
         {Fecha(2024, 11, 30), Fecha(2024, 12, 31), Fecha(2025, 1, 15)},
         {a(h, 9, 0), a(h, 9, 10), a(h, 9, 30)},
         {{"antes de la carga", 1, a(h, 9, 5), {"2024-12", "2024-12"}},
          // The day after the cut opens January: December's until January is loaded.
          {"tras la carga", 2, a(h, 9, 15), {"2024-12", "2025-01"}}},
         {a(h, 9, 20), a(h, 9, 35)}},
        {"exportación pasada, corte a mitad de mes",
         {Fecha(2024, 11, 13), Fecha(2024, 12, 13), Fecha(2025, 1, 13)},
         {a(h, 9, 0), a(h, 9, 10), a(h, 9, 30)},
         {{"antes de la carga", 1, a(h, 9, 5), {"2024-11", "2024-11"}},
          {"tras la carga", 2, a(h, 9, 15), {"2024-12", "2024-12"}}},
         {a(h, 9, 20), a(h, 9, 35)}},
        {"datos al día, corte a fin de mes",
         {Fecha(2026, 11, 30), Fecha(2026, 12, 31), Fecha(2027, 1, 15)},
         {a(Fecha(2026, 12, 1)), a(Fecha(2027, 1, 1)), a(Fecha(2027, 1, 16))},
         {{"antes de la carga", 1, a(Fecha(2026, 12, 10), 11), {"2026-12", "2026-12"}},
          {"el día después del corte", 2, a(Fecha(2027, 1, 1), 11), {"2027-01", "2027-01"}},
          {"tras la carga", 2, a(Fecha(2027, 1, 5), 11), {"2027-01", "2027-01"}}},
         {a(Fecha(2027, 1, 5), 15), a(Fecha(2027, 1, 16), 15)}},
        {"datos al día, corte a mitad de mes",
         {Fecha(2026, 11, 13), Fecha(2026, 12, 15), Fecha(2027, 1, 14)},
         {a(Fecha(2026, 11, 14)), a(Fecha(2026, 12, 16)), a(Fecha(2027, 1, 15))},
         {{"antes de la carga", 1, a(Fecha(2026, 11, 20), 11), {"2026-11", "2026-11"}},
          {"el día después del corte", 2, a(Fecha(2026, 12, 16), 11), {"2026-12", "2026-12"}},
          {"tras la carga", 2, a(Fecha(2026, 12, 21), 11), {"2026-12", "2026-12"}}},
         {a(Fecha(2026, 12, 21), 15), a(Fecha(2027, 1, 15), 15)}},
    };
    for (const Escenario& e : escenarios) {
        SCOPED_TRACE(e.nombre);
        const auto carpeta = pruebas::nueva_carpeta_aplicacion("un_mes_por_gestion");
        const auto historia = pruebas::escribir_historial(carpeta, 5, 6000, 120, 80, 4, 14, e.cortes[2]);
        const auto partes = pruebas::partir_por_dias(
            historia, {pf::texto_iso(e.cortes[0]), pf::texto_iso(e.cortes[1]), pf::texto_iso(e.cortes[2])});
        // The three months a management of the story can fall in.
        const Fecha primero(e.cortes[0].anio(), e.cortes[0].mes(), 1);
        const Fecha meses[] = {primero, pf::sumar_meses(primero, 1), pf::sumar_meses(primero, 2)};
        std::size_t tomadas = 0;
        for (std::size_t carga = 0; carga < 3; ++carga) {
            correr({"importar", partes[carga].string(), "EMPRESA"}, e.cargas[carga]);
            ASSERT_EQ(texto("SELECT MAX(date(fecha)) FROM ventas WHERE tratamiento_movimiento='VENTA'"),
                      pf::texto_iso(e.cortes[carga]));
            for (const Toma& t : e.tomas)
                if (t.tras_carga == carga + 1) {
                    tomar_un_caso(t.reloj);
                    ++tomadas;
                }
            if (carga == 0) continue;
            const std::size_t n = carga - 1;
            const Momento& m = e.lecturas[n];
            SCOPED_TRACE("tras la carga " + std::to_string(carga + 1));
            ASSERT_EQ(tomadas, e.tomas.size());
            std::map<std::string, std::int64_t> esperadas;
            for (const Fecha& mes : meses) esperadas[pf::clave_mes(mes)] = 0;
            for (const Toma& t : e.tomas) ++esperadas[t.mes[n]];

            // Every view of a month: the console's month codes, the screen's
            // opening period and custom months, RESUMEN's month and custom
            // months with sales, and `resultados impacto`'s months.
            std::vector<Vista> vistas;
            for (const char* codigo : {"MES_CORTE", "MES_ACTUAL", "MES_ANTERIOR"})
                vistas.push_back(por_operacion(codigo, m));
            vistas.push_back(por_resumen("mes", m));
            m.fijar();
            const Vista en_curso = por_pantalla(rp::PERIODO_EN_CURSO);
            vistas.push_back(en_curso);
            for (const Fecha& mes : meses) {
                vistas.push_back(por_pantalla("PERSONALIZADO", mes, pf::fin_de_mes(mes)));
                if (mes <= e.cortes[carga])
                    vistas.push_back(por_resumen(pf::texto_iso(mes) + ":" + pf::texto_iso(pf::fin_de_mes(mes)), m));
            }
            const auto impacto = por_mes_de_impacto(m);
            for (const Fecha& mes : meses) {
                const auto it = impacto.find(pf::clave_mes(mes));
                vistas.push_back({"resultados impacto " + pf::clave_mes(mes), pf::texto_iso(mes),
                                  pf::texto_iso(pf::fin_de_mes(mes)), it == impacto.end() ? 0 : it->second});
            }
            for (const auto& [mes, cuenta] : impacto) EXPECT_TRUE(esperadas.count(mes)) << mes << " " << cuenta;
            for (const Vista& v : vistas) {
                SCOPED_TRACE(v.lector);
                ASSERT_EQ(v.desde.size(), 10u);
                const std::string mes = v.desde.substr(0, 7);
                ASSERT_TRUE(esperadas.count(mes)) << mes;
                EXPECT_EQ(v.gestiones, esperadas[mes]) << mes;
            }
            // The team's latest work is on the period the screens open on.
            if (n == 0) EXPECT_EQ(en_curso.desde.substr(0, 7), e.tomas.back().mes[0]);

            // A quarter or a year holds every management of the months inside it.
            for (const Vista& v : {por_operacion("TRIMESTRE_CORTE", m), por_operacion("YTD", m),
                                   por_resumen("trimestre", m), por_resumen("anio", m)}) {
                SCOPED_TRACE(v.lector);
                std::int64_t dentro = 0;
                for (const auto& [mes, cuenta] : esperadas)
                    if (mes >= v.desde.substr(0, 7) && mes <= v.hasta.substr(0, 7)) dentro += cuenta;
                EXPECT_GE(v.gestiones, dentro);
            }
        }
    }
}

}  // namespace
