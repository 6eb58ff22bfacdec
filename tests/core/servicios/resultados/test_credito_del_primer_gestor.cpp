// A management's result is credited to the seller who made the episode's
// first real management, on every reader: a history loaded month by month
// through the real import and evaluation, worked by two sellers after the
// first load; after the second, the second seller takes over the first one's
// improved cases still open with a comment, and a third seller comments on
// the rest of the open ones (a case DORVA closed is taken up in an episode of
// its own: another test holds it).
// OPERACIÓN's rows, its banner and its seller filter, and the impact
// evaluation, name the first manager at every later load; the others never
// gain a result they did not manage. Once on a past export, once on current
// data under a set clock.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/desenlaces_prueba.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace cc = core::servicios::ciclo_casos;
namespace eg = core::servicios::equipo_gerencial;
namespace ci = core::servicios::equipo_cierre_v33;
namespace ou = core::servicios::oportunidades_unificadas;
namespace so = core::servicios::seguimiento_orbel;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

Fecha primero_de_mes(Fecha f) { return Fecha(f.anio(), f.mes(), 1); }

struct Trabajo {
    std::string vendedor;  // who managed the case first
    std::int64_t episodio = 0;
};

std::int64_t oportunidad_mas_reciente(const std::string& clave) {
    return contar("SELECT MAX(oportunidad_id) FROM oportunidades WHERE clave_oportunidad='" + clave + "'");
}

using pruebas::casos::operacion;

// The rows with prior management of a reading: "key|kind" -> seller.
std::map<std::string, std::string> con_gestion(const op::ModeloOperacion& m) {
    std::map<std::string, std::string> r;
    for (const auto& f : m.cambio_periodo.detalle)
        if (f.origen == op::CON_GESTION && (f.tipo_cambio == "MEJORA" || f.tipo_cambio == "DETERIORO"))
            r[f.clave_oportunidad + "|" + f.tipo_cambio] = f.responsable;
    return r;
}

// Every reader credits the first manager of the case's episode.
void revisar(const std::map<std::string, Trabajo>& trabajados, Fecha inicio, Fecha fin) {
    const auto todo = operacion(inicio, fin);
    const auto filas = con_gestion(todo);
    for (const auto& [caso, vendedor] : filas) {
        const std::string clave = caso.substr(0, caso.find('|'));
        const auto it = trabajados.find(clave);
        ASSERT_NE(it, trabajados.end()) << caso << " " << vendedor;
        EXPECT_EQ(vendedor, it->second.vendedor) << caso;
    }
    for (const auto& c : rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision).casos) {
        const auto it = trabajados.find(rv::_txt(c->fila["clave_oportunidad"]));
        ASSERT_NE(it, trabajados.end());
        if (c->episodio == it->second.episodio) EXPECT_EQ(c->responsable(), it->second.vendedor);
    }
    // A seller's reading is the company's rows credited to them, and its
    // banner counts the improvements its own cases read.
    for (const std::string vendedor : {"ANA", "BETO", "CARLOS"}) {
        SCOPED_TRACE(vendedor);
        const auto m = operacion(inicio, fin, vendedor);
        std::map<std::string, std::string> suyas;
        for (const auto& [caso, quien] : filas)
            if (quien == vendedor) suyas[caso] = quien;
        EXPECT_EQ(con_gestion(m), suyas);
        EXPECT_EQ(m.gestion.con_mejora, m.cambio_periodo.gestion.mejoraron);
        EXPECT_EQ(m.gestion.con_mejora, m.cambio_periodo.lecturas.mejora);
        if (vendedor == "CARLOS") {
            EXPECT_EQ(m.gestion.gestiones_reales, 0);
            EXPECT_TRUE(suyas.empty());
        }
    }
}

struct Historia {
    const char* nombre;
    Fecha fin;    // the history's last day
    bool al_dia;  // current data: the clock just after each month
};

void recorrer(const Historia& h) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(h.nombre);
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 14, h.fin);
    std::vector<Fecha> meses;
    for (int k = 2; k >= 0; --k) meses.push_back(primero_de_mes(pf::sumar_meses(h.fin, -k)));
    std::vector<std::string> nombres;
    for (const auto& m : meses) nombres.push_back(pf::texto_dmy(m).substr(3));
    const auto partes = pruebas::partir_por_meses(generado, nombres);
    const Fecha inicio = primero_de_mes(pf::sumar_meses(h.fin, -14));
    const Fecha fin = pf::fin_de_mes(meses.back());
    // On current data each month is loaded on the 3rd of the next and worked
    // on its 10th; a past export is worked in December 2026.
    const auto momento = [&](std::size_t n, int dia) {
        return h.al_dia ? primero_de_mes(n == 0 ? meses[0] : pf::sumar_meses(meses[n - 1], 1)) + (dia - 1)
                        : Fecha(2026, 12, 1) + static_cast<int>(n);
    };
    pruebas::RelojFijo reloj(momento(0, 3), 9);

    std::map<std::string, Trabajo> trabajados;  // key -> who managed it first, in which episode
    std::int64_t tomados = 0, comentados = 0;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(momento(n, 3), 9);
        const auto r = orq::analizar_carga_post_commit(1, importar(partes[n]).carga_id);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        if (n > 1) revisar(trabajados, inicio, fin);

        pruebas::fijar_hoy(momento(n, 10), 10);
        SQLite::Database con = abrir();
        const cc::LectorCasos casos(con, 1);
        if (n == 0) {
            // ANA and BETO take the open cases nobody works yet.
            SQLite::Statement s(con,
                                "SELECT o.oportunidad_id, o.clave_oportunidad, c.razon_social FROM oportunidades o "
                                "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE "
                                "o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel) ORDER BY "
                                "o.familia<>'RECUPERAR', o.oportunidad_id");
            std::vector<std::pair<std::int64_t, std::string>> libres;
            while (s.executeStep() && libres.size() < 24) {
                const std::string clave = s.getColumn(1).getString();
                const auto caso = casos.caso(clave);
                if (!caso.abierto() || caso.episodio.accion_vigente || trabajados.count(clave)) continue;
                if (!core::servicios::clientes_gestionables::es_cliente_gestionable(
                        pf::Valor{s.getColumn(2).getString()}))
                    continue;
                libres.emplace_back(s.getColumn(0).getInt64(), clave);
                trabajados[clave] = {libres.size() % 2 ? "ANA" : "BETO", caso.episodio.numero};
            }
            for (const auto& [id, clave] : libres)
                ou::guardar_asignacion_y_estado(1, id, trabajados[clave].vendedor, "EN_GESTION", "Llamada al cliente");
        } else if (n == 1) {
            // After the improvement: BETO takes over ANA's improved cases with
            // a comment; CARLOS comments on the others still open in the
            // episode they were worked in.
            std::set<std::string> mejoradas;
            for (const auto& [caso, vendedor] : con_gestion(operacion(inicio, fin)))
                if (caso.ends_with("|MEJORA")) mejoradas.insert(caso.substr(0, caso.find('|')));
            for (const auto& [clave, t] : trabajados) {
                const auto caso = casos.caso(clave);
                if (!caso.abierto() || caso.episodio.numero != t.episodio) continue;
                const std::int64_t id = oportunidad_mas_reciente(clave);
                if (t.vendedor == "ANA" && mejoradas.count(clave)) {
                    ou::guardar_asignacion_y_estado(1, id, "BETO", "EN_GESTION", "Lo sigo yo desde ahora");
                    ++tomados;
                } else {
                    so::Gestion g;
                    g.usuario = pf::Valor{std::string("CARLOS")};
                    g.comentario = pf::Valor{std::string("El cliente pide otra visita")};
                    pruebas::registrar_gestion(con, id, pf::Valor{std::string("EN_GESTION")}, g);
                    ++comentados;
                }
            }
            revisar(trabajados, inicio, fin);
        }
    }
    EXPECT_GT(tomados, 0);
    EXPECT_GT(comentados, 0);

    // `equipo cierre <vendedor>` measures the cases whose management is that
    // seller's, whoever owns them now.
    const auto modelo = eg::resumen_gerencial(1, 90);
    std::size_t de_alguien = 0;
    for (const std::string vendedor : {"ANA", "BETO", "CARLOS"}) {
        SCOPED_TRACE(vendedor);
        const auto suyo = ci::supervision_de_vendedor(1, modelo, vendedor);
        for (const auto& fila : suyo.supervision) {
            const auto it = trabajados.find(rv::_txt(fila["clave_oportunidad"]));
            if (it != trabajados.end()) EXPECT_EQ(it->second.vendedor, vendedor);
        }
        EXPECT_EQ(ci::preparar_capas(1, suyo).resultados_v33->asignaciones,
                  static_cast<std::int64_t>(suyo.supervision.size()));
        if (vendedor != "CARLOS") EXPECT_GT(suyo.supervision.size(), 0u);
        de_alguien += suyo.supervision.size();
    }
    EXPECT_LE(de_alguien, modelo.supervision.size());
    EXPECT_EQ(ci::supervision_de_vendedor(1, modelo, "TODOS").supervision.size(), modelo.supervision.size());
}

TEST(CreditoDelPrimerGestor, ExportacionPasada) {
    recorrer({"credito_primer_gestor_pasada", Fecha(2006, 4, 20), false});
}

TEST(CreditoDelPrimerGestor, DatosAlDia) { recorrer({"credito_primer_gestor_al_dia", Fecha(2026, 11, 20), true}); }

}  // namespace
