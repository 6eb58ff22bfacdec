// Every case counted once, by one rule, on every screen that counts it: a
// small history loaded month by month through the real import and
// evaluation, worked between the loads (cases taken, a person's closures,
// cases taken again in a new episode, cases taken after the last load), and
// at every load OPERACIÓN, `resultados impacto`, the changes panel, RESUMEN's
// follow-up strip and DIRECCIÓN's jumps held against each other and against the
// rows they list. Once on a past export, once on current data under a set
// clock.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/agenda_v3_pantalla.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/conteo_carga.hpp"
#include "core/servicios/reglas/estados_caso.hpp"
#include "core/servicios/reglas/lectura_gestion.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/resultados/resultados.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
namespace op = core::servicios::resultados_principal_v2;
namespace rv = core::servicios::resultados_v1;
namespace cc = core::servicios::ciclo_casos;
namespace lg = core::servicios::lectura_gestion;
namespace eg = core::servicios::equipo_gerencial;
namespace ag = core::servicios::agenda;
namespace sv = core::servicios::seguimiento_vista_base_v1;
namespace pf = core::plataforma;
using pf::Fecha;
using namespace pruebas::importacion;

std::string txt(const pf::Valor& v) { return pf::es_nulo(v) ? std::string() : pf::texto_valor(v); }

Fecha primero_de_mes(Fecha f) { return Fecha(f.anio(), f.mes(), 1); }

// The texts of the first column of a query's rows.
std::vector<std::string> textos(const std::string& sql) {
    SQLite::Database con = abrir();
    SQLite::Statement s(con, sql);
    std::vector<std::string> r;
    while (s.executeStep()) r.push_back(s.getColumn(0).isNull() ? std::string() : s.getColumn(0).getString());
    return r;
}

struct Caso {
    std::int64_t oportunidad_id;
    std::string vendedor, clave;
};

// The open cases of family `familia` of the newest run, of clients the team
// manages, whose episode in force nobody worked yet (a key the system closed
// and a run detected again is one of them): up to `n`.
std::vector<Caso> casos_por_trabajar(const char* familia, std::size_t n) {
    SQLite::Database con = abrir();
    const cc::LectorCasos casos(con, 1);
    SQLite::Statement s(con,
                        "SELECT o.oportunidad_id, c.vendedor, o.clave_oportunidad, c.razon_social FROM oportunidades o "
                        "JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel WHERE o.familia=? AND "
                        "o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM ejecuciones_orbel) AND "
                        "TRIM(COALESCE(c.vendedor,''))<>'' ORDER BY o.oportunidad_id");
    s.bind(1, familia);
    std::vector<Caso> r;
    while (s.executeStep() && r.size() < n) {
        const std::string clave = s.getColumn(2).getString();
        const auto caso = casos.caso(clave);
        if (!caso.abierto() || caso.episodio.accion_vigente) continue;
        if (!core::servicios::clientes_gestionables::es_cliente_gestionable(pf::Valor{s.getColumn(3).getString()}))
            continue;
        r.push_back({s.getColumn(0).getInt64(), s.getColumn(1).getString(), clave});
    }
    return r;
}

void trabajar(const std::vector<Caso>& casos, const char* estado) {
    for (const auto& c : casos)
        core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, c.oportunidad_id, c.vendedor, estado,
                                                                               "Gestión del equipo");
}

// A walk-in label's case is refused on every road a person writes through,
// and nothing is stored.
void un_mostrador_se_rechaza_en_todas_las_vias() {
    const std::int64_t mostrador = contar(
        "SELECT MIN(o.oportunidad_id) FROM oportunidades o JOIN clientes c ON "
        "c.cliente_id_orbel=o.cliente_id_orbel WHERE c.razon_social IN ('PUBLICO GENERAL', 'VENTA MOSTRADOR')");
    ASSERT_GT(mostrador, 0);
    const std::int64_t antes = contar(
        "SELECT (SELECT COUNT(*) FROM seguimiento) + (SELECT COUNT(*) FROM "
        "equipo_asignaciones)");
    const auto mensaje = [](const auto& escribir) {
        try {
            escribir();
        } catch (const pf::ErrorValor& e) {
            return std::string(e.what());
        }
        return std::string("guardado");
    };
    const std::string rechazo = core::servicios::clientes_gestionables::MENSAJE_NO_GESTIONABLE;
    EXPECT_EQ(mensaje([&] {
                  core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, mostrador, "ANA",
                                                                                         "EN_GESTION", "");
              }),
              rechazo);
    EXPECT_EQ(mensaje([&] { eg::registrar_asignacion(1, mostrador, std::string("ANA"), ""); }), rechazo);
    // The team's own withdrawal does as an assignment does.
    EXPECT_EQ(mensaje([&] { eg::registrar_asignacion(1, mostrador, std::nullopt, ""); }), rechazo);
    ag::ValoresGestion g;
    g.estado = "EN_GESTION";
    g.usuario = "ANA";
    EXPECT_EQ(mensaje([&] { ag::registrar_gestion_agenda(pf::Valor{mostrador}, g); }), rechazo);
    EXPECT_EQ(contar("SELECT (SELECT COUNT(*) FROM seguimiento) + (SELECT COUNT(*) FROM equipo_asignaciones)"), antes);
    // The panel's withdrawal of a walk-in key without owner appends its
    // RETIRAR and changes nothing else: no follow-up, no owner, the stored state as it was.
    const auto estado = [&] {
        return contar("SELECT COUNT(*) FROM oportunidades WHERE oportunidad_id=" + std::to_string(mostrador) +
                      " AND estado IS NOT 'PENDIENTE'");
    };
    const std::int64_t estado_antes = estado();
    const std::int64_t seguimiento_antes = contar("SELECT COUNT(*) FROM seguimiento");
    const std::int64_t eventos_antes = contar("SELECT COUNT(*) FROM equipo_asignaciones");
    EXPECT_EQ(mensaje([&] { core::servicios::oportunidades_unificadas::retirar_responsable(1, mostrador); }),
              "guardado");
    EXPECT_EQ(contar("SELECT COUNT(*) FROM seguimiento"), seguimiento_antes);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones"), eventos_antes + 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM equipo_asignaciones a JOIN oportunidades o ON o.oportunidad_id=" +
                     std::to_string(mostrador) +
                     " WHERE a.asignacion_id=(SELECT MAX(asignacion_id) FROM equipo_asignaciones) AND "
                     "a.clave_oportunidad=o.clave_oportunidad AND a.accion='RETIRAR' AND a.responsable IS NULL AND "
                     "a.nota='" +
                     std::string(core::servicios::oportunidades_unificadas::NOTA_RETIRO) + "'"),
              1);
    EXPECT_EQ(estado(), estado_antes);
}

// OPERACIÓN over [inicio, fin] against `resultados impacto` for the same days
// and against its own rows. Returns the managed cases of a new episode of a
// key whose earlier episode had a result with prior management.
std::int64_t revisar_operacion(Fecha inicio, Fecha fin, const std::set<std::string>& con_resultado_anterior) {
    // A month's loads read a key in one episode; a longer period may hold two.
    const bool un_mes = pf::clave_mes(inicio) == pf::clave_mes(fin);
    SCOPED_TRACE(pf::texto_iso(inicio) + " a " + pf::texto_iso(fin));
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(inicio)};
    o.periodo_fin = pf::Valor{pf::texto_iso(fin)};
    const auto m = op::analizar_resultados_principal(o);
    const auto& cp = m.cambio_periodo;
    const auto impacto = rv::analizar_resultados(1, eg::oportunidades_supervision(1).supervision, std::string("TODOS"),
                                                 o.periodo_inicio, o.periodo_fin);
    const auto en_operacion = op::resultados_gestionados(1, inicio, fin);

    // One set of managed cases, each in one part, one way of reading "mejora".
    lg::ConteoLecturas lecturas;
    for (const auto& c : impacto.casos) lecturas.sumar(en_operacion.lectura(*c));
    EXPECT_EQ(m.gestion.gestiones_reales, static_cast<std::int64_t>(impacto.casos.size()));
    EXPECT_EQ(cp.lecturas.total(), m.gestion.gestiones_reales);
    EXPECT_EQ(cp.lecturas.mejora, lecturas.mejora);
    EXPECT_EQ(cp.lecturas.deterioro, lecturas.deterioro);
    EXPECT_EQ(cp.lecturas.sin_avance, lecturas.sin_avance);
    EXPECT_EQ(cp.lecturas.evaluacion, lecturas.evaluacion);
    EXPECT_EQ(m.gestion.con_mejora, lecturas.mejora);

    // Each count is its rows: one per case and origin.
    std::map<std::string, std::int64_t> filas;  // origin + kind -> rows
    std::set<std::pair<std::string, std::string>> casos_y_origen;
    for (const auto& f : cp.detalle) {
        ++filas[f.origen + "|" + f.tipo_cambio];
        if (un_mes)
            EXPECT_TRUE(casos_y_origen.insert({f.clave_oportunidad, f.origen + f.tipo_cambio}).second)
                << f.clave_oportunidad << " " << f.tipo_cambio;
    }
    const std::string con = op::CON_GESTION, sin = op::SIN_GESTION;
    EXPECT_EQ(cp.gestion.mejoraron, filas[con + "|MEJORA"]);
    EXPECT_EQ(cp.gestion.empeoraron, filas[con + "|DETERIORO"]);
    EXPECT_EQ(cp.gestion.sin_avance, filas[con + "|SIN_AVANCE"]);
    EXPECT_EQ(cp.gestion.en_evaluacion, filas[con + "|EVALUACION"]);
    EXPECT_EQ(cp.natural.mejoraron, filas[sin + "|MEJORA"]);
    EXPECT_EQ(cp.natural.empeoraron, filas[sin + "|DETERIORO"]);
    // A managed case that improved and later deteriorated in the period reads
    // improved, and lists its deterioration too: both are changes of it.
    std::int64_t mejora_y_deterioro = 0;
    for (const auto& c : impacto.casos) {
        if (en_operacion.lectura(*c) != lg::Lectura::mejora) continue;
        for (const auto& f : cp.detalle)
            if (f.origen == op::CON_GESTION && f.tipo_cambio == "DETERIORO" &&
                f.clave_oportunidad == rv::_txt(c->fila["clave_oportunidad"]) &&
                f.oportunidad_id == c->fila["oportunidad_id"]) {
                ++mejora_y_deterioro;
                break;
            }
    }
    EXPECT_EQ(cp.gestion.mejoraron, cp.lecturas.mejora + cp.mejoras_de_gestiones_anteriores);
    EXPECT_EQ(cp.gestion.empeoraron,
              cp.lecturas.deterioro + cp.deterioros_de_gestiones_anteriores + mejora_y_deterioro);
    EXPECT_EQ(cp.gestion.sin_avance, cp.lecturas.sin_avance);
    EXPECT_EQ(cp.gestion.en_evaluacion, cp.lecturas.evaluacion);

    // Every managed case of the period is a row with prior management, in the
    // state `resultados impacto` names beside it ("en OPERACIÓN"): a pending
    // row is its case's alone, a result row its case's or an earlier
    // management's (then counted apart above).
    std::map<std::pair<std::string, std::string>, std::int64_t> casos_de, filas_de;
    std::int64_t de_episodio_nuevo = 0;
    for (const auto& c : impacto.casos) {
        const std::string clave = rv::_txt(c->fila["clave_oportunidad"]);
        const std::string tipo(lg::codigo(en_operacion.lectura(*c)));
        ++casos_de[{clave, tipo}];
        for (const auto& f : cp.detalle)
            if (f.clave_oportunidad == clave && f.origen == con && f.tipo_cambio == tipo)
                EXPECT_EQ(f.estado, en_operacion.veredicto(*c)) << clave;
        if (con_resultado_anterior.count(clave) && c->episodio > 0) ++de_episodio_nuevo;
    }
    for (const auto& f : cp.detalle)
        if (f.origen == con) ++filas_de[{f.clave_oportunidad, f.tipo_cambio}];
    for (const auto& [k, n] : casos_de) {
        SCOPED_TRACE(k.first + " " + k.second);
        if (k.second == "SIN_AVANCE" || k.second == "EVALUACION" || un_mes) EXPECT_EQ(filas_de[k], n);
        else EXPECT_GE(filas_de[k], n);
    }
    return de_episodio_nuevo;
}

// The changes panel of the newest load against OPERACIÓN's month of its sales:
// the same cases read better with and without prior management.
void revisar_panel(Fecha mes) {
    const auto panel = core::servicios::evolucion_seguimiento_v1::detalle_ultima_carga(core::database::DB_PATH(), 1);
    namespace cn = core::servicios::conteo_carga;
    std::set<std::string> con_gestion, sin_gestion;
    cn::ConteoCarga conteo;
    for (const auto& f : panel.rows) {
        const auto caso = cn::caso_de_fila(f);
        conteo.sumar(caso);
        if (!cn::cuenta_como(caso, "RECUPERADO") && !cn::cuenta_como(caso, "RECUPERACION_PARCIAL")) continue;
        if (!core::servicios::clientes_gestionables::es_cliente_gestionable(f["cliente"])) continue;
        (caso.gestion_previa == 1 ? con_gestion : sin_gestion).insert(txt(f["clave_oportunidad"]));
    }
    EXPECT_EQ(conteo.recuperados + conteo.recuperaciones_parciales,
              static_cast<std::int64_t>(con_gestion.size() + sin_gestion.size()));
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(mes)};
    o.periodo_fin = pf::Valor{pf::texto_iso(pf::fin_de_mes(mes))};
    const auto m = op::analizar_resultados_principal(o);
    std::set<std::string> op_con, op_sin;
    for (const auto& f : m.cambio_periodo.detalle)
        if (f.tipo_cambio == "MEJORA") (f.origen == op::CON_GESTION ? op_con : op_sin).insert(f.clave_oportunidad);
    EXPECT_EQ(op_con, con_gestion);
    EXPECT_EQ(op_sin, sin_gestion);
}

// RESUMEN's follow-up strip: PENDIENTES the agenda's open actions (the
// sentence's number, what AGENDA lists as requiring attention), untouched
// cases included; each other bucket the board's list under the state its
// counter opens. The company's open cases (the team's count) are the
// agenda's open actions, its postponements still to come and its cases left
// without a date.
void revisar_franja() {
    namespace ec = core::servicios::estados_caso;
    namespace aco = core::servicios::agenda_comercial_orbel;
    const auto resultado = aco::obtener_agenda_comercial(1);
    const auto tablero = sv::leer_tablero(1, pf::hoy_local());
    const auto franja = sv::franja_seguimiento(aco::claves_agenda(resultado), tablero.fusion, tablero.hoy);
    const std::int64_t pendientes = franja.cuenta(ec::Cubeta::pendientes);
    EXPECT_EQ(pendientes, resultado.resumen.total);
    const auto servicios = ag::ServiciosCarga::predeterminados();
    auto agenda = ag::cargar_agenda(
        1, true, servicios, [](const std::string&) {}, [] {});
    ag::completar_resultado(*agenda, 1, servicios);
    const auto lista = ag::filtrar_agenda(agenda->agenda_v6 ? &*agenda->agenda_v6 : nullptr,
                                          agenda->historicos_v67 ? &*agenda->historicos_v67 : nullptr,
                                          ag::FiltrosAgenda{}, pf::texto_iso(pf::hoy_local()));
    EXPECT_EQ(lista.requieren_atencion, pendientes);
    EXPECT_GT(pendientes, sv::abiertos_en_tablero(tablero.fusion, tablero.hoy));
    for (const auto& f : ec::FRANJA) {
        if (!f.estado) continue;
        SCOPED_TRACE(f.etiqueta);
        EXPECT_EQ(franja.cuenta(f.cubeta), sv::casos_con_estado(tablero.fusion, f.estado, tablero.hoy));
    }
    const auto ind = sv::calcular_indicadores(tablero.fusion.casos, tablero.fusion.stats, tablero.hoy);
    EXPECT_EQ(franja.cuenta(ec::Cubeta::pospuestos), ind.de("POSPUESTO"));
    EXPECT_EQ(franja.cuenta(ec::Cubeta::sin_fecha), ind.de("SIN_FECHA_PROXIMA"));
    SQLite::Database con = abrir();
    EXPECT_EQ(cc::contar_abiertos(con, 1),
              pendientes + resultado.resumen.fuera_pospuesto + resultado.resumen.fuera_sin_fecha_proxima);
}

// DIRECCIÓN's signals over the open cases against what AGENDA lists when each
// opens it (the signal or the family, over every client). Returns the cases a
// person works that the newest run does not list.
std::int64_t revisar_direccion() {
    const auto modelo = eg::resumen_gerencial(1, 90);
    const auto posiciones = eg::posiciones_casos_abiertos(modelo);
    std::vector<const pf::Registro*> casos;
    for (const auto& p : posiciones) {
        using L = eg::PosicionCaso::Lista;
        casos.push_back(p.lista == L::oportunidades ? &modelo.oportunidades[p.fila]
                        : p.lista == L::supervision ? &modelo.supervision[p.fila]
                                                    : &modelo.abiertos_sin_fila[p.fila]);
    }
    {
        SQLite::Database con = abrir();
        EXPECT_EQ(static_cast<std::int64_t>(casos.size()), cc::contar_abiertos(con, 1));
    }
    const auto servicios = ag::ServiciosCarga::predeterminados();
    auto agenda = ag::cargar_agenda(
        1, true, servicios, [](const std::string&) {}, [] {});
    ag::completar_resultado(*agenda, 1, servicios);
    const std::string hoy = pf::texto_iso(pf::hoy_local());
    const auto senales = core::servicios::equipo_direccion_v2::senales_de_casos(casos, hoy);
    EXPECT_FALSE(senales.empty());
    for (const auto& s : senales) {
        SCOPED_TRACE(s.clave);
        ag::FiltrosAgenda f;
        f.cartera = "TODAS";
        (s.clave.rfind("SIN ", 0) == 0 || s.clave == "GESTIÓN VENCIDA" ? f.direccion : f.familia) = s.clave;
        const auto lista = ag::filtrar_agenda(agenda->agenda_v6 ? &*agenda->agenda_v6 : nullptr,
                                              agenda->historicos_v67 ? &*agenda->historicos_v67 : nullptr, f, hoy);
        std::multiset<std::string> en_agenda, en_direccion;
        for (const auto* r : lista.calendario) en_agenda.insert(txt((*r)["clave_oportunidad"]));
        for (const auto* r : lista.sin_fecha) en_agenda.insert(txt((*r)["clave_oportunidad"]));
        for (const std::size_t i : s.casos) en_direccion.insert(txt((*casos[i])["clave_oportunidad"]));
        EXPECT_EQ(en_agenda, en_direccion);
    }
    std::int64_t sin_fila = 0;  // open cases no row of the newest run holds
    for (const auto& p : posiciones) sin_fila += p.lista != eg::PosicionCaso::Lista::oportunidades;
    return sin_fila;
}

struct Historia {
    const char* nombre;
    Fecha fin;    // the history's last day
    bool al_dia;  // current data: the clock just after each month
};

void recorrer(const Historia& h) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion(h.nombre);
    const auto generado = pruebas::escribir_historial(carpeta, 11, 5000, 70, 50, 3, 16, h.fin);
    std::vector<Fecha> meses;
    for (int k = 3; k >= 0; --k) meses.push_back(primero_de_mes(pf::sumar_meses(h.fin, -k)));
    std::vector<std::string> nombres;
    for (const auto& m : meses) nombres.push_back(pf::texto_dmy(m).substr(3));
    const auto partes = pruebas::partir_por_meses(generado, nombres);
    // The clock: on current data each month is loaded on the 3rd of the
    // next and worked on its 10th; a past export is worked in December 2026.
    const auto momento = [&](std::size_t n, int dia) {
        return h.al_dia ? primero_de_mes(n == 0 ? meses[0] : pf::sumar_meses(meses[n - 1], 1)) + (dia - 1)
                        : Fecha(2026, 12, 1) + static_cast<int>(n);
    };
    pruebas::RelojFijo reloj(momento(0, 3), 9);

    std::set<std::string> con_resultado_anterior;  // keys with a credited result
    std::int64_t de_episodio_nuevo = 0, sin_fila = 0, cerradas = 0;
    for (std::size_t n = 0; n < partes.size(); ++n) {
        SCOPED_TRACE("carga " + std::to_string(n + 1));
        pruebas::fijar_hoy(momento(n, 3), 9);
        const auto r = orq::analizar_carga_post_commit(1, importar(partes[n]).carga_id);
        ASSERT_EQ(r.estado, "COMPLETADO") << r.error;
        if (n == 0) un_mostrador_se_rechaza_en_todas_las_vias();
        for (auto& clave : textos("SELECT clave_oportunidad FROM evolucion_oportunidades WHERE gestion_previa=1"))
            con_resultado_anterior.insert(std::move(clave));

        if (n > 0) {
            pruebas::fijar_hoy(momento(n, 3), 9, 30);
            for (std::size_t k = 1; k <= n; ++k)
                de_episodio_nuevo +=
                    revisar_operacion(meses[k - 1], pf::fin_de_mes(meses[k - 1]), con_resultado_anterior);
            revisar_operacion(meses.front(), pf::fin_de_mes(meses.back()), con_resultado_anterior);
            revisar_panel(meses[n - 1]);
            revisar_franja();
            sin_fila += revisar_direccion();
        }
        // The month after the load: cases taken, a person closing one of
        // the cases taken before; after the last load too (a management made
        // after the cut, which falls in the data's last month).
        pruebas::fijar_hoy(momento(n, 10), 10);
        // A repurchase soon leaves the runs: a case worked that a later run lacks.
        trabajar(casos_por_trabajar("RECUPERAR", 6), "EN_GESTION");
        trabajar(casos_por_trabajar("ANTICIPAR", 3), "EN_GESTION");
        if (n >= 1) {
            // A person closes the earliest case taken that is still open.
            SQLite::Database con = abrir();
            const cc::LectorCasos lector(con, 1);
            SQLite::Statement s(con,
                                "SELECT s.oportunidad_id, o.clave_oportunidad FROM seguimiento s JOIN oportunidades o "
                                "ON o.oportunidad_id=s.oportunidad_id WHERE s.usuario<>'TORVANE (AUTOMÁTICO)' ORDER "
                                "BY s.seguimiento_id");
            std::optional<std::int64_t> abierta;
            while (!abierta && s.executeStep())
                if (lector.caso(s.getColumn(1).getString()).abierto()) abierta = s.getColumn(0).getInt64();
            s.reset();
            if (abierta) {
                core::servicios::seguimiento_orbel::Gestion g;
                g.usuario = pf::Valor{std::string("ANA")};
                pruebas::registrar_gestion(con, *abierta, pf::Valor{std::string("HECHO")}, g);
                ++cerradas;
            }
        }
    }
    // After the last load's work: the month its managements fall in (the
    // data's last one on a past export, the clock's on current data) and the
    // whole history still hold.
    const Fecha trabajo = momento(partes.size() - 1, 10);
    pruebas::fijar_hoy(trabajo, 11);
    const Fecha ultimo = h.al_dia ? primero_de_mes(trabajo) : meses.back();
    revisar_operacion(ultimo, pf::fin_de_mes(ultimo), con_resultado_anterior);
    revisar_operacion(meses.front(), pf::fin_de_mes(ultimo), con_resultado_anterior);
    revisar_franja();
    sin_fila += revisar_direccion();

    // The history shows each case the rule is for.
    EXPECT_GT(de_episodio_nuevo, 0);  // a key managed again in a new episode
    EXPECT_GT(cerradas, 0);           // a person's closure
    EXPECT_GT(sin_fila, 0);           // a case worked that the run lacks
}

TEST(UnCasoUnaCuenta, ExportacionPasada) { recorrer({"una_cuenta_pasada", Fecha(2006, 4, 20), false}); }

TEST(UnCasoUnaCuenta, DatosAlDia) { recorrer({"una_cuenta_al_dia", Fecha(2026, 11, 20), true}); }

}  // namespace
