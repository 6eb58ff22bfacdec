// dorva-consola equipo <informe> [empresa_id] [dias] [vendedor]: the sales
// team's summary (sellers, opportunities, supervision, clients, months), the
// direction analysis of the month of the latest sale, and the explanation
// layers (product diagnosis, closing layer, V3 interventions); the assignment
// history of a key, and assigning or withdrawing a responsible.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/equipo/equipo_cierre.hpp"
#include "core/servicios/equipo/equipo_diagnostico.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/equipo_inteligencia.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"

namespace {

namespace pf = core::plataforma;
namespace eg = core::servicios::equipo_gerencial;
namespace ed = core::servicios::equipo_direccion_v2;

// Serves the sales team's reports and the changes of responsible from one command. For most
// reports ejecutar builds a single team model for the company, days and seller, prints its header,
// and passes it to the function found in INFORMES. "panorama" asks its own service and "historial"
// reads the events of one key, both without that model. "asignar" and "retirar" share one branch,
// the only one here that prepares a write. Wrong arguments return 2, and exceptions are left to
// the caller.
constexpr const char* USO =
    "Uso: dorva-consola equipo <resumen|direccion|diagnostico|cierre|v3|oportunidades|supervision|clientes|meses> "
    "[empresa_id] [dias] [vendedor]\n"
    "     dorva-consola equipo panorama [empresa_id] [dias: -1 mes actual, 0 todo] [vendedor]\n"
    "     dorva-consola equipo historial <clave_oportunidad> [empresa_id]\n"
    "     dorva-consola equipo asignar <oportunidad_id> <responsable> [empresa_id]\n"
    "     dorva-consola equipo retirar <oportunidad_id> [empresa_id]\n";

std::string texto(const pf::Valor& v) { return pf::texto_legible(v); }

void imprimir_registro(const pf::Registro& r) { pf::imprimir("  " + consola::campos_legibles(r)); }

// The notice prints even when there are no sales, since it may be all there is to say. The start
// and end dates are dereferenced only past the con_ventas test, so a model with sales must carry
// both.
void encabezado(const eg::ModeloEquipo& m) {
    if (!m.aviso.empty()) pf::imprimir("Aviso: " + m.aviso);
    if (!m.con_ventas) return;
    pf::imprimir("Periodo " + *m.inicio + " a " + *m.fin + " (anterior " + m.periodo_anterior_inicio.value_or("—") +
                 " a " + m.periodo_anterior_fin.value_or("—") + "), ejecución " +
                 (m.ejecucion_id ? std::to_string(*m.ejecucion_id) : "—") + ", corte " +
                 m.corte_oportunidades.value_or("—"));
}

void resumen(const eg::ModeloEquipo& m) {
    // Without sales nothing is printed here; encabezado has already shown the model's notice, if
    // it has one.
    if (!m.con_ventas) return;
    pf::imprimir("Venta total " + pf::dinero(m.total_ventas) + ", sin vendedor " + pf::dinero(m.venta_sin_vendedor) +
                 ", clientes únicos " + std::to_string(m.clientes_unicos));
    for (const auto& f : m.vendedores)
        pf::imprimir("  " + f.vendedor + ": venta " + pf::dinero(f.ventas) + ", anterior " +
                     pf::dinero(f.venta_anterior) + ", utilidad " + pf::dinero(f.utilidad) + ", margen " +
                     pf::porcentaje(f.margen) + ", ticket " + pf::dinero(f.ticket) + ", clientes " +
                     std::to_string(f.clientes) + ", documentos " + std::to_string(f.documentos));
}

// The newest run's opportunities, then the open cases it lacks that a
// person holds (taken, assigned or worked in an earlier run), as AGENDA and
// OPORTUNIDADES list them.
void oportunidades(const eg::ModeloEquipo& m) {
    // Holds pointers to rows inside m and no copies; they stay valid because m is const here and
    // outlives the list.
    std::vector<const pf::Registro*> fuera;
    // Each position names a list and a row in it. Only the two lists beyond the run are collected,
    // as the run's own rows are printed from m.oportunidades and would otherwise appear twice.
    for (const auto& p : eg::posiciones_casos_abiertos(m)) {
        using L = eg::PosicionCaso::Lista;
        if (p.lista == L::supervision) fuera.push_back(&m.supervision[p.fila]);
        else if (p.lista == L::abiertos_sin_fila) fuera.push_back(&m.abiertos_sin_fila[p.fila]);
    }
    // The headline is the rows it lists, each part named: the run's open
    // cases, its closed ones, its secondary detections (no case of their
    // own), and the open cases the run does not list.
    std::int64_t abiertas = 0, cerradas = 0, secundarias = 0;
    // The else-if chain puts each row in exactly one counter, so the three add up to the size of
    // the run's list. A row that is neither open nor closed counts as a secondary detection.
    for (const auto& r : m.oportunidades) {
        if (r["caso_abierto"] == pf::Valor{true}) ++abiertas;
        else if (r["caso_cerrado"] == pf::Valor{true}) ++cerradas;
        else ++secundarias;
    }
    // Take a run of 5 rows, 3 open, 1 closed and 1 secondary, with 2 open cases outside it. The
    // total is 5 + 2 = 7, and the parts are 3 + 2 = 5 open, 1 closed and 1 secondary, which again
    // make 7.
    const auto n = static_cast<std::int64_t>(m.oportunidades.size() + fuera.size());
    std::vector<std::string> partes{
        pf::cantidad(abiertas + static_cast<std::int64_t>(fuera.size()), "caso abierto", "casos abiertos")};
    // At this point back() is the open cases part, the only one in the list. Moved below the next
    // two lines, the note could land on the closed or secondary part.
    if (!fuera.empty()) partes.back() += " (" + std::to_string(fuera.size()) + " que la última corrida no lista)";
    if (cerradas) partes.push_back(pf::cantidad(cerradas, "caso cerrado", "casos cerrados"));
    if (secundarias) partes.push_back(pf::cantidad(secundarias, "detección secundaria", "detecciones secundarias"));
    pf::imprimir(pf::cantidad(n, "oportunidad", "oportunidades") + ": " + pf::unir(partes, ", "));
    for (const auto& r : m.oportunidades) imprimir_registro(r);
    if (fuera.empty()) return;
    pf::imprimir("Abiertos, fuera de la última corrida:");
    for (const auto* r : fuera) imprimir_registro(*r);
}

void supervision(const eg::ModeloEquipo& m) {
    // Every key whose newest event assigns it, its case open or closed: the parts named.
    std::int64_t abiertas = 0, cerradas = 0;
    for (const auto& r : m.supervision) {
        // The comparison gives true or false, which is added as 1 or 0.
        abiertas += r["caso_abierto"] == pf::Valor{true};
        cerradas += r["caso_cerrado"] == pf::Valor{true};
    }
    const auto n = static_cast<std::int64_t>(m.supervision.size());
    std::string titulo = pf::cantidad(n, "asignación vigente", "asignaciones vigentes") + ": " +
                         std::to_string(abiertas) + " de casos abiertos, " + std::to_string(cerradas) +
                         " de casos cerrados";
    // What is neither open nor closed is found by subtraction: 10 assignments with 6 open and 3
    // closed leave 1. This holds as long as no row is marked both open and closed. A remainder of
    // 0 adds nothing to the title.
    if (const std::int64_t otras = n - abiertas - cerradas)
        titulo += ", " + std::to_string(otras) + " de detecciones secundarias";
    pf::imprimir(titulo);
    for (const auto& r : m.supervision) imprimir_registro(r);
}

void clientes(const eg::ModeloEquipo& m) {
    // The client's number, name and last purchase may each be missing, and a dash keeps the
    // columns in place when they are.
    for (const auto& c : m.clientes)
        pf::imprimir("  " + c.vendedor + " | " + (c.cliente_id_orbel ? std::to_string(*c.cliente_id_orbel) : "—") +
                     " | " + c.cliente.value_or("—") + " | " + pf::dinero(c.ventas) + " | " +
                     pf::cantidad(c.dias_con_compra, "día", "días") + " | " + c.ultima_compra.value_or("—"));
}

void meses(const eg::ModeloEquipo& m) {
    for (const auto& f : m.meses) pf::imprimir("  " + f.mes + " | " + f.vendedor + " | " + pf::dinero(f.ventas));
}

void direccion(std::int64_t empresa, const eg::ModeloEquipo& m) {
    const auto d = ed::analisis_direccion(empresa, m);
    // A notice from the analysis replaces the whole report: nothing below is printed, and the
    // figures of d are not read.
    if (d.aviso) {
        pf::imprimir("Aviso: " + *d.aviso);
        return;
    }
    // A month confirmed while its sales stop short is closed, not complete.
    namespace cd = core::servicios::calendario_datos;
    std::string cerrado;
    // The first three phases leave the label empty, so only a closed month is marked. Every phase
    // is named and there is no default, which lets a compiler warn when a new phase is not
    // handled.
    switch (d.equipo.mes.fase) {
        case cd::FaseMes::sin_empezar:
        case cd::FaseMes::en_curso:
        case cd::FaseMes::terminado_en_parte: break;
        case cd::FaseMes::cerrado:
            cerrado = d.equipo.mes.completo ? " (completo)" : " (cerrado por confirmación)";
            break;
    }
    pf::imprimir("Mes " + d.mes_objetivo + cerrado + (d.mes_sin_datos ? " (sin datos)" : "") + ", ventas hasta " +
                 d.fecha_corte_ventas);
    for (const auto& f : d.metas)
        pf::imprimir("  " + f.vendedor + " | venta " + pf::dinero(f.venta) + " | meta " + pf::dinero(f.meta) +
                     " | avance " + pf::porcentaje(f.avance) + " | brecha " + pf::dinero(f.brecha) + " | " + f.estado);
    pf::imprimir("  Equipo | " + core::servicios::objetivos_ritmo_v1::texto_cumplimiento(
                                     d.equipo, core::servicios::objetivos_ritmo_v1::Brecha::direccion));
    // The open cases, as MI EQUIPO's screens count them, before the signals drawn from them.
    const auto c = eg::contar_casos(m, pf::texto_iso(pf::hoy_local()));
    pf::imprimir("Casos abiertos: " + std::to_string(c.abiertos) + " (sin responsable " +
                 std::to_string(c.sin_responsable) + ", con responsable " + std::to_string(c.con_responsable) +
                 ") · cerrados: " + std::to_string(c.cerrados));
    for (const auto& a : d.alertas)
        pf::imprimir("ALERTA " + a.tipo + " (" + std::to_string(a.cantidad) + "): " + a.detalle + " " + a.accion);
    for (const auto& p : d.prioridades)
        pf::imprimir("  " + p.prioridad + " | " + texto(p.cliente) + " | " + texto(p.responsable) + " | " +
                     texto(p.familia) + " | " + texto(p.detalle));
}

void diagnostico(std::int64_t empresa, const eg::ModeloEquipo& m) {
    eg::LecturaEquipo lectura(std::nullopt);  // one reader: V3.2 reuses the pass of V3
    // The V3 result is built first and becomes the input of V3.2. Both calls receive the same
    // lectura, and giving each its own would lose the shared reading.
    const auto r = core::servicios::equipo_diagnostico_v32::preparar_v32(
        lectura, empresa, core::servicios::equipo_inteligencia_v3::preparar_v3(lectura, empresa, m));
    // The diagnosis is reached through a pointer-like member without a test, so preparar_v32 must
    // have filled it, also when there are no opportunities to list.
    pf::imprimir(r.diagnostico_v32->nota + " Corte " + r.diagnostico_v32->corte.value_or("—") + ", clientes " +
                 std::to_string(r.diagnostico_v32->analizadas));
    for (const auto& o : r.oportunidades)
        pf::imprimir("  " + texto(o["clave_oportunidad"]) + " | " + texto(o["tabla_breve_v32"]) + " | " +
                     texto(o["lectura_gerencial_v32"]));
}

// The closing layer of the seller's cases (all of them for TODOS).
void cierre(std::int64_t empresa, const eg::ModeloEquipo& m, const std::string& vendedor) {
    namespace ci = core::servicios::equipo_cierre_v33;
    const auto r = ci::preparar_capas(empresa, ci::supervision_de_vendedor(empresa, m, vendedor));
    // An index is used because two lists are walked side by side: layer i belongs to opportunity
    // i. Sorting or filtering one of them alone would put the explanations on the wrong cases.
    for (std::size_t i = 0; i < r.oportunidades.size(); ++i) {
        const auto& capa = r.capas_oportunidades[i];
        const auto& s = *capa.score_explicado_v33;
        pf::imprimir("  " + texto(r.oportunidades[i]["clave_oportunidad"]) + " | " + capa.ejecutivo_v33->titulo +
                     " | score " + pf::numero(s.score, 1) + " (puntos " + pf::numero(s.puntos_sumados, 1) + ") | " +
                     capa.ejecutivo_v33->situacion);
    }
    // The same pairing by position, now between the supervised cases and their results. Each line
    // sets the 30 days before against the 30 days after.
    for (std::size_t i = 0; i < r.supervision.size(); ++i) {
        const auto& c = *r.capas_supervision[i].resultado_v33;
        pf::imprimir("  " + texto(r.supervision[i]["clave_oportunidad"]) + " | " + c.estado + " | previa " +
                     pf::dinero(c.venta_previa_30d) + " | posterior " + pf::dinero(c.venta_posterior_30d));
    }
    // Totals for the supervised cases, taken as the service gives them and not counted from the
    // rows printed above.
    const auto& s = *r.resultados_v33;
    pf::imprimir("Casos " + std::to_string(s.asignaciones) + ", evaluables " + std::to_string(s.evaluables_30d) +
                 ", parciales " + std::to_string(s.parciales) + ", sin cobertura " + std::to_string(s.sin_cobertura));
}

void v3(std::int64_t empresa, const eg::ModeloEquipo& m) {
    // Uses the form of preparar_v3 that takes no reader, as no second layer follows here that
    // could share one.
    const auto r = core::servicios::equipo_inteligencia_v3::preparar_v3(empresa, m);
    pf::imprimir(r.inteligencia_v3->explicacion_cobertura);
    // The selected rows come first with their decision and reason. The full list follows with the
    // product summary, so a case may appear in both.
    for (const auto& t : r.inteligencia_v3->top5)
        pf::imprimir("  " + texto(t.fila["decision_gerencial_v3"]) + " | " + texto(t.fila["cliente"]) + " | " +
                     texto(t.fila["familia"]) + " | " + texto(t.fila["motivo_gerencial_v3"]));
    for (const auto& o : r.oportunidades)
        pf::imprimir("  " + texto(o["clave_oportunidad"]) + " | " + texto(o["tipo_producto_v3"]) + " | " +
                     texto(o["resumen_productos_v3"]));
}

using Informe = std::function<void(std::int64_t, const eg::ModeloEquipo&)>;
// Adapts a report that needs only the model to the two-argument form stored in INFORMES. The
// function is a template argument, so sin_empresa<meses> is an ordinary function that ignores the
// company and calls meses(m).
template <void (*F)(const eg::ModeloEquipo&)>
void sin_empresa(std::int64_t, const eg::ModeloEquipo& m) {
    F(m);
}

// The keys decide which words ejecutar accepts as reports built on the model. "cierre" has an
// empty function just so that its key is found; calling that entry would throw
// std::bad_function_call, so ejecutar must deal with it by name first.
const std::map<std::string, Informe> INFORMES{
    {"resumen", sin_empresa<resumen>},
    {"oportunidades", sin_empresa<oportunidades>},
    {"supervision", sin_empresa<supervision>},
    {"clientes", sin_empresa<clientes>},
    {"meses", sin_empresa<meses>},
    {"direccion", direccion},
    {"diagnostico", diagnostico},
    {"cierre", {}},  // by its seller, below
    {"v3", v3},
};

// The place of the company differs by action: 1 for the reports, 2 for "historial" and "retirar",
// 3 for "asignar". A missing word gives company 1, while a word that is not a whole number gives
// an empty optional, which callers answer with the usage.
std::optional<std::int64_t> empresa_de(const consola::Argumentos& args, std::size_t posicion) {
    if (args.size() <= posicion) return 1;
    return pf::entero_desde_texto(args[posicion]);
}

// Used for the previous period and for months, where no figure is not the same as sales of 0.
std::string opcional_dinero(const std::optional<double>& v) { return v ? pf::dinero(*v) : "—"; }

// A profit, or "—" with the reason its lines give for having none.
std::string utilidad_de(const std::optional<double>& v, const core::servicios::costo_agrupado::CostoLineas& costos) {
    return v ? pf::dinero(*v) : "— (" + costos.razon() + ")";
}

// The PANORAMA figures of one period and seller.
int panorama(const consola::Argumentos& args) {
    namespace pi = core::servicios::panorama_integrado_v1;
    const auto empresa = empresa_de(args, 1);
    std::optional<std::int64_t> dias = 90;
    // The days are read inside the condition itself: with a third word, dias takes its value, and
    // an empty result makes the test true and leads to the usage. Without that word the && stops
    // early and dias keeps its 90.
    if (args.size() > 4 || !empresa || (args.size() > 2 && !(dias = pf::entero_desde_texto(args[2])))) {
        std::fputs(USO, stderr);
        return 2;
    }
    const auto d = pi::consultar(*empresa, static_cast<int>(*dias), args.size() > 3 ? args[3] : pi::TODOS);
    // An empty period ends here with 0, before any of the figures are printed.
    if (d.vacio) {
        pf::imprimir("No existen ventas clasificadas en el período.");
        return 0;
    }
    pf::imprimir("Periodo " + d.fecha_inicio + " a " + d.fecha_corte + ", última venta " + d.fecha_ultima_venta);
    pf::imprimir("Ventas " + pf::dinero(d.ventas) + " | previo " + opcional_dinero(d.previo) + " | utilidad " +
                 utilidad_de(d.utilidad, d.costos) + " | documentos " + std::to_string(d.documentos) + " | clientes " +
                 std::to_string(d.clientes));
    pf::imprimir("Oportunidades " + std::to_string(d.oportunidades) + " | detectadas " +
                 std::to_string(d.oportunidades_detectadas) + " | cuentas priorizadas " +
                 std::to_string(d.cuentas_priorizadas));
    pf::imprimir("Meses:");
    for (const auto& m : d.meses) pf::imprimir("  " + m.mes + " | " + opcional_dinero(m.venta));
    pf::imprimir("Vendedores:");
    for (const auto& v : d.vendedores)
        pf::imprimir("  " + v.vendedor + " | " + pf::dinero(v.ventas) + " | clientes " + std::to_string(v.clientes) +
                     " | utilidad " + utilidad_de(v.utilidad, v.costos) + " | sin costo " +
                     std::to_string(v.costos.sin_costo));
    pf::imprimir("Clientes:");
    for (const auto& c : d.clientes_top)
        pf::imprimir("  " + c.cliente + " | " + pf::dinero(c.venta) + " | utilidad " +
                     utilidad_de(c.utilidad, c.costos) + " | sin costo " + std::to_string(c.costos.sin_costo) +
                     " | última " + c.ultima.value_or("—"));
    return 0;
}

int uso() {
    std::fputs(USO, stderr);
    return 2;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return uso();
    const std::string& informe = args[0];
    // Goes before the search in INFORMES because this report gets its figures from its own service
    // and reads its days and seller itself.
    if (informe == "panorama") return panorama(args);
    if (auto it = INFORMES.find(informe); it != INFORMES.end()) {
        const auto empresa = empresa_de(args, 1);
        if (args.size() > 4 || !empresa) return uso();
        std::optional<std::int64_t> dias = 90;
        // The assignment happens only when a third word exists, so 90 stays as the default.
        // Unreadable days get their own message here, not the general usage.
        if (args.size() > 2 && !(dias = pf::entero_desde_texto(args[2]))) {
            std::fprintf(stderr, "dias debe ser un número entero: %s\n", args[2].c_str());
            return 2;
        }
        // The direction analysis always covers the whole team.
        const std::string vendedor = args.size() > 3 && informe != "direccion" ? args[3] : eg::TODOS;
        // Built once, so that the header and the report below speak of the same period and the
        // same rows.
        const auto m = eg::resumen_gerencial(*empresa, dias, vendedor);
        encabezado(m);
        // Must be asked before it->second is called, because the entry for "cierre" holds no
        // function. This report also needs the seller, which the common form does not carry.
        if (informe == "cierre") cierre(*empresa, m, vendedor);
        else it->second(*empresa, m);
        return 0;
    }
    if (informe == "historial") {
        const auto empresa = empresa_de(args, 2);
        // args[1], the key, is read further down, so at least two words are required here. The
        // company comes after the key and may be left out.
        if (args.size() < 2 || args.size() > 3 || !empresa) return uso();
        const auto filas = eg::historial_asignaciones(*empresa, args[1]);
        // A key with no events is not an error: the count prints as 0, the loop does nothing and
        // the command ends with 0.
        pf::imprimir(pf::cantidad(static_cast<std::int64_t>(filas.size()), "evento", "eventos") + " de " + args[1]);
        for (const auto& f : filas)
            pf::imprimir("  " + std::to_string(f.asignacion_id) + " | " + f.fecha_registro + " | " + f.accion + " | " +
                         f.responsable.value_or("—") + " | " + f.nota.value_or("—"));
        return 0;
    }
    const bool asignar = informe == "asignar";
    if (asignar || informe == "retirar") {
        // The company follows the last required word, so its place also sets the limits below.
        // "asignar" takes 3 or 4 words and "retirar" 2 or 3, because only "asignar" has a
        // responsible in args[2].
        const std::size_t pos_empresa = asignar ? 3 : 2;
        const auto empresa = empresa_de(args, pos_empresa);
        if (args.size() < pos_empresa || args.size() > pos_empresa + 1 || !empresa) return uso();
        // The number is checked before preparar_escritura, so a mistyped one stops the command
        // before any write is prepared.
        const auto id = pf::entero_desde_texto(args[1]);
        if (!id) {
            std::fprintf(stderr, "oportunidad_id debe ser un número entero: %s\n", args[1].c_str());
            return 2;
        }
        consola::preparar_escritura();
        // For "retirar", args[2] would be the company, so it must not be read as a name. An empty
        // optional stands for "no responsible" instead.
        const std::optional<std::string> responsable = asignar ? std::optional<std::string>(args[2]) : std::nullopt;
        // A blank responsible withdraws the responsibility, and is told so;
        // a case without an owner records the withdrawal all the same, and
        // the words say there was none to withdraw.
        const bool retira = pf::es_blanco(responsable.value_or(""));
        // Filled by registrar_asignacion through the pointer passed as its last argument. If it is
        // still empty after a withdrawal, the message says there was no responsible.
        std::optional<std::string> retirado;
        eg::registrar_asignacion(*empresa, *id, responsable, retira ? "Responsabilidad retirada por gerencia" : "",
                                 std::nullopt, &retirado);
        // The conditions are asked in order: retirado matters only when retira is true, so an
        // assignment with a name reports itself as assigned whatever retirado holds.
        pf::imprimir(!retira    ? "Responsable asignado."
                     : retirado ? "Responsabilidad retirada."
                                : eg::RETIRO_SIN_RESPONSABLE);
        return 0;
    }
    // Reached when the first word is neither "panorama", a key of INFORMES, nor one of the three
    // actions on assignments.
    return uso();
}

// The list of reports in this help text is written by hand, as is the one in USO. A new key in
// INFORMES shows up in neither until both are changed.
const consola::RegistroSubcomando registro{
    "equipo",
    "equipo <resumen|direccion|diagnostico|cierre|v3|oportunidades|supervision|clientes|meses|panorama> [empresa_id] "
    "[dias] [vendedor] | equipo <historial|asignar|retirar> [...] [empresa_id]",
    "Resumen del equipo de ventas, dirección del mes, capas explicativas y responsables de oportunidades.", ejecutar};

}  // namespace
