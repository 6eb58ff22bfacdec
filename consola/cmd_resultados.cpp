// dorva-consola resultados <periodo|cierre-mensual|cierre-anual|impacto> [empresa_id] [opciones]:
// the results blocks of a period, the two orientative closes and the impact
// of assisted management, printed as records.
#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "consola/resultados_impresion.hpp"
#include "consola/subcomandos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/historial_ventas.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace {

namespace pf = core::plataforma;
namespace rp = core::servicios::resultados_periodos;
namespace co = core::servicios::cierre_orientativo_v1;
namespace obj = core::servicios::objetivos_ritmo_v1;
namespace hv = core::servicios::historial_ventas;
using consola::resultados::Opciones;
using consola::resultados::campo;
using consola::resultados::dinero;
using consola::resultados::fecha;
using consola::resultados::numero;

constexpr const char* USO =
    "Uso: dorva-consola resultados <periodo|cierre-mensual|cierre-anual|impacto> [empresa_id] [opciones]\n"
    "  periodo:        --periodo=<MES_CORTE|MES_ACTUAL|MES_ANTERIOR|ULTIMOS_30|TRIMESTRE_CORTE|YTD|PERSONALIZADO>\n"
    "                  --desde=AAAA-MM-DD --hasta=AAAA-MM-DD --vendedor=<nombre>\n"
    "  cierre-mensual: --mes=<AAAA-MM|AUTO> (por omisión, el mes de la última venta) --vendedor=<nombre>\n"
    "  cierre-anual:   --corte=AAAA-MM-DD (por omisión, la última venta)\n"
    "  impacto:        --desde=AAAA-MM-DD --hasta=AAAA-MM-DD --vendedor=<nombre> --incidencia=<señal>\n"
    "                  --estado=<MEJORA_OBSERVADA|DETERIORO_OBSERVADO|SIN_CAMBIO_CLARO|EN_SEGUIMIENTO>\n";

// An option that was not typed gives nullopt, while one typed with nothing after the equals sign
// gives an empty text, so callers can tell the two apart and value_or fills in the first case
// alone.
std::optional<std::string> opcion(const Opciones& o, const std::string& clave) {
    const auto it = o.find(clave);
    return it == o.end() ? std::nullopt : std::optional<std::string>(it->second);
}
// Gives the same lookup in the form the date resolvers take: a default-built Valor stands for an
// option that was not given.
pf::Valor valor_opcion(const Opciones& o, const std::string& clave) {
    const auto v = opcion(o, clave);
    return v ? pf::Valor{*v} : pf::Valor{};
}

// Prints both the current and the previous aggregate of a period, so the two blocks carry the same
// fields in the same order and can be compared line by line.
void imprimir_agregado(const std::string& titulo, const rp::AgregadoPeriodo& a) {
    pf::imprimir(titulo);
    campo("inicio", a.inicio.value_or("—"));
    campo("fin", a.fin.value_or("—"));
    campo("venta", dinero(a.venta));
    // The cost of lines that do not all carry one is no figure (costo_agrupado).
    campo("costo", a.costos_completos ? dinero(a.costo) : "—");
    campo("utilidad", dinero(a.utilidad));
    campo("margen", pf::porcentaje_de_fraccion(a.margen));
    campo("clientes", std::to_string(a.clientes));
    campo("documentos", std::to_string(a.documentos));
    campo("ticket", dinero(a.ticket));
    campo("unidades", numero(a.unidades));
    campo("costos_completos", a.costos_completos ? "sí" : "no");
}

int periodo(std::int64_t empresa, const Opciones& o) {
    // A wrong code is refused before the database is opened, with its message on stderr and exit
    // code 2. A missing code passes this test and becomes MES_CORTE further down.
    if (const auto codigo = opcion(o, "periodo"); codigo && !rp::codigo_periodo_valido(*codigo)) {
        std::fputs((rp::periodo_desconocido(*codigo) + "\n").c_str(), stderr);
        return 2;
    }
    auto con = rp::_conectar();
    // One pass over the company's lines gives the cut and each client's
    // first days for the blocks below.
    const auto historial = hv::Historial::leer(con, empresa, std::nullopt);
    // The same cut feeds both the period's resolution and its coverage, so the days chosen and the
    // judgement on whether they have data rest on one reading of the sales.
    const auto corte = historial.corte;
    const auto vendedor = opcion(o, "vendedor");
    const rp::Periodo p = rp::_resolver_periodo(con, empresa, corte, opcion(o, "periodo").value_or("MES_CORTE"),
                                                valor_opcion(o, "desde"), valor_opcion(o, "hasta"));
    pf::imprimir("PERIODO");
    campo("codigo", p.codigo);
    campo("inicio", fecha(p.inicio));
    campo("fin", fecha(p.fin));
    campo("etiqueta", p.etiqueta);
    campo("mes", p.mes.value_or("—"));
    campo("es_mensual", p.es_mensual ? "sí" : "no");
    // Turns an optional day into optional ISO text and keeps its absence. texto_dias takes texts,
    // and the identity function given as its last argument leaves the days in ISO form.
    const auto iso = [](const std::optional<pf::Fecha>& f) {
        return f ? std::optional<std::string>(pf::texto_iso(*f)) : std::nullopt;
    };
    // Its own days (its sales'), its managements' apart, as OPERACIÓN names them.
    campo("dias", rp::texto_dias(iso(p.inicio), iso(p.fin), iso(p.ventas_hasta), iso(p.gestiones_desde),
                                 iso(p.gestiones_hasta), [](const std::string& d) { return d; }));
    const auto cob = rp::cobertura_leida(corte, p);
    pf::imprimir("COBERTURA");
    campo("estado", cob.estado);
    campo("ultimo_dato", cob.ultimo_dato.value_or("—"));
    campo("fin_con_datos", cob.fin_con_datos.value_or("—"));
    campo("mensaje", cob.mensaje);
    // A comparison needs both ends; with either one missing the field is a dash. The "(parcial)"
    // mark comes from the coverage computed above, not from the comparable days themselves.
    const auto comp = rp::_periodo_comparable(p);
    campo("comparacion", comp.inicio && comp.fin ? pf::texto_iso(*comp.inicio) + " a " + pf::texto_iso(*comp.fin) +
                                                       (rp::comparacion_parcial(cob) ? " (parcial)" : "")
                                                 : std::string("—"));
    // The first days are lent by pointer from historial, which therefore has to stay alive through
    // this call and the one for the drivers below. Both get the same period and seller, so their
    // blocks speak of the same sales scope.
    const auto s = rp::_situacion_periodo(con, empresa, p, vendedor, &historial.primeras());
    // Having no situation to show is an answer, not a usage error: the report stops here with exit
    // code 0, and everything below may dereference s.
    if (!s) {
        pf::imprimir("SITUACIÓN: —");
        return 0;
    }
    imprimir_agregado("SITUACIÓN", s->agregado);
    // con_dias guards the two dereferences in the next field: a period without days counts 0
    // gestionable new clients instead of reading empty dates. That count is asked by days alone,
    // without the seller.
    campo("clientes_nuevos", std::to_string(s->clientes_nuevos));
    campo("clientes_nuevos_gestionables",
          std::to_string(p.con_dias() ? historial.clientes_nuevos_periodo(*p.inicio, *p.fin) : 0));
    campo("cambio_venta", dinero(s->cambio_venta));
    campo("cambio_venta_pct", pf::porcentaje(s->cambio_venta_pct));
    campo("cambio_margen_pp", s->cambio_margen_pp ? pf::fijo(*s->cambio_margen_pp, 1) + " pp" : "—");
    // The previous aggregate is optional on its own, so the block is left out when there is
    // nothing to compare with, while the change fields above are still written.
    if (s->anterior) imprimir_agregado("ANTERIOR", *s->anterior);
    const auto d = rp::_drivers_negocio_periodo(con, empresa, p, vendedor, &historial.primeras());
    pf::imprimir("CAMBIO POR CATEGORÍA DE CLIENTE");
    // When the breakdown is not available its note is the one thing printed. This return also
    // protects the dereferences of comparable_inicio and comparable_fin that follow.
    if (!d.disponible) {
        campo("nota", d.nota);
        return 0;
    }
    // The two days are read with no test of their own, so a result marked disponible has to carry
    // both.
    campo("comparable", *d.comparable_inicio + " a " + *d.comparable_fin);
    for (const auto& c : d.categorias)
        campo(c.codigo, c.etiqueta + " | clientes " + std::to_string(c.clientes) + " | " + dinero(c.importe));
    campo("cambio_explicado", dinero(d.cambio_explicado));
    // Either side can be missing, for example when no category fell, and then shows as a dash.
    campo("principal_negativo", d.principal_negativo ? d.principal_negativo->codigo : "—");
    campo("principal_positivo", d.principal_positivo ? d.principal_positivo->codigo : "—");
    for (const auto& f : d.detalle)
        pf::imprimir("    " + std::to_string(f.cliente_id_orbel) + " | " + f.cliente + " | " + f.codigo + " | " +
                     dinero(f.venta_anterior) + " | " + dinero(f.venta_actual) + " | " + dinero(f.cambio));
    campo("nota", d.nota);
    return 0;
}

// Works out the month first and then lets the service compute the close. The month reaches the
// service as typed, as the month of the company's last sale, or as no value when the company has
// no sale to take it from.
int cierre_mensual(std::int64_t empresa, const Opciones& o) {
    std::optional<std::string> mes = opcion(o, "mes");
    // An AUTO typed by the user counts as given, so it skips this block and goes on to the service
    // as text. The connection lives inside the block and is gone before the service, which
    // receives the database path rather than a connection, starts its own work.
    if (!mes) {
        auto con = rp::_conectar();
        if (const auto corte = rp::_corte_ventas(con, empresa)) mes = pf::clave_mes(*corte);
    }
    const auto r =
        co::calcular_cierre_mensual(core::database::DB_PATH(), empresa, mes, opcion(o, "vendedor").value_or("TODOS"));
    pf::imprimir("CIERRE MENSUAL");
    campo("disponible", r.disponible ? "sí" : "no");
    campo("mes", r.mes.value_or("—"));
    // The figures are written for an available close alone; the month, the note and the version
    // come out in both cases, so an unavailable close still explains itself.
    if (r.disponible) {
        campo("corte", r.corte.value_or("—"));
        campo("vendedor", r.vendedor.value_or("—"));
        // A month with no sale loaded has no sale to write, nor progress.
        const bool sin_ventas = r.cumplimiento && r.cumplimiento->mes_sin_ventas;
        campo("venta", sin_ventas ? std::string("—") : dinero(r.venta));
        // A second sale figure appears when the close carries one and the month has sales;
        // otherwise the line is omitted rather than shown as a dash.
        if (r.venta_con_meta() && !sin_ventas) campo("venta_con_meta", dinero(r.venta_con_meta()));
        campo("meta", dinero(r.meta));
        campo("avance_pct", pf::porcentaje(r.avance_pct));
        campo("faltante", dinero(r.faltante));
        campo("excedente", dinero(r.excedente));
        campo("ritmo_necesario", dinero(r.ritmo_necesario));
        campo("cierre", dinero(r.cierre));
        // A missing count of new clients is written as 0, whereas a missing target for them is
        // written as a dash: no target is not the same as a target of zero.
        campo("clientes_nuevos", std::to_string(r.clientes_nuevos.value_or(0)));
        campo("meta_clientes_nuevos", r.meta_clientes_nuevos ? numero(*r.meta_clientes_nuevos) : "—");
        campo("tipo", r.tipo.value_or("—"));
        if (r.cumplimiento) campo("cumplimiento", obj::texto_cumplimiento(*r.cumplimiento));
    }
    campo("nota", r.nota);
    campo("version", r.version);
    return 0;
}

// Uses one connection for the history and for the close, and lends the close the months already
// gathered, so historial must outlive that call.
int cierre_anual(std::int64_t empresa, const Opciones& o) {
    auto con = rp::_conectar();
    // One pass gives the months' sales and the cut when none is given.
    const auto historial = hv::Historial::leer(con, empresa, std::nullopt);
    pf::Valor corte = valor_opcion(o, "corte");
    // The cut of the last sale steps in when the option does not read as a date, which includes
    // not being given. With no sales either, the service receives the value unchanged.
    if (!rp::_fecha(corte) && historial.corte) corte = pf::Valor{pf::texto_iso(*historial.corte)};
    const auto r = co::calcular_cierre_orientativo(con, empresa, corte, &historial.meses());
    pf::imprimir("CIERRE ANUAL ORIENTATIVO");
    campo("disponible", r.disponible ? "sí" : "no");
    campo("corte", r.corte.value_or("—"));
    if (r.disponible) {
        campo("real", dinero(r.real));
        campo("estimado", dinero(r.estimado));
        for (const auto& m : r.futuro) campo("  " + m.mes, dinero(m.venta));
        campo("cierre", dinero(r.cierre));
    }
    // Two kinds of absence are kept apart: no list at all omits the field, and an empty list
    // prints a dash. The separator goes in once the text has content, so 2022 and 2023 give "2022,
    // 2023".
    if (r.anios_referencia) {
        std::string anios;
        for (int y : *r.anios_referencia) anios += (anios.empty() ? "" : ", ") + std::to_string(y);
        campo("anios_referencia", anios.empty() ? "—" : anios);
    }
    campo("nota", r.nota);
    campo("version", r.version);
    return 0;
}

// Shared exit for arguments that do not fit: the usage text goes to stderr, keeping stdout for the
// reports, and the code is 2.
int uso() {
    std::fputs(USO, stderr);
    return 2;
}

// The options that name a day, and the one that names a month ("AUTO" aside):
// each is read as a date when it is given, so that no report reads a day that
// is not on the calendar as no bound at all.
const std::set<std::string> OPCIONES_FECHA{"desde", "hasta", "corte"};

// The dates read here are discarded and the options stay stored as text; the call matters for how
// the reader reacts to a text it cannot read. AUTO is compared in capitals, so "auto" is also
// accepted as a month without being read as one. Other options, such as vendedor, pass with no
// check.
void validar_fecha(const std::string& clave, const std::string& valor) {
    if (OPCIONES_FECHA.count(clave)) (void)consola::leer_fecha(valor);
    else if (clave == "mes" && pf::mayusculas(valor) != "AUTO") (void)consola::leer_mes(valor);
}

// Pairs each report with the options it accepts and the function that runs it. ejecutar refuses an
// option outside the set, so corte is valid for cierre-anual and gives the usage text for periodo.
// A new option needs its name here, and one that holds a day needs it in OPCIONES_FECHA too, or
// its date goes unchecked.
const std::map<std::string, std::pair<std::set<std::string>, std::function<int(std::int64_t, const Opciones&)>>>
    INFORMES{
        {"periodo", {{"periodo", "desde", "hasta", "vendedor"}, periodo}},
        {"cierre-mensual", {{"mes", "vendedor"}, cierre_mensual}},
        {"cierre-anual", {{"corte"}, cierre_anual}},
        {"impacto", {{"desde", "hasta", "vendedor", "incidencia", "estado"}, consola::resultados::impacto}},
    };

// Reads the report name, then an optional company, then options, and runs the report once the
// whole line has been accepted. With "periodo 3 --desde=2024-01-01" the company is 3; with the
// option first and the 3 after it, the 3 is no longer at index 1 and the usage text is printed.
int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return uso();
    const auto it = INFORMES.find(args[0]);
    if (it == INFORMES.end()) return uso();
    std::int64_t empresa = 1;
    Opciones opciones;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a test for the prefix.
        if (a.rfind("--", 0) == 0) {
            const auto igual = a.find('=');
            // The key runs from after the two dashes to the first equals sign. In "--mes=2024-05"
            // the sign is at index 5, so the key takes 5 - 2 = 3 characters, "mes", and the value
            // starts at index 6. A later equals sign stays in the value.
            const std::string clave = a.substr(2, igual == std::string::npos ? std::string::npos : igual - 2);
            // An option with no equals sign is refused even if its name is known. An empty key, as
            // in "--=x", is refused because it belongs to no set.
            if (igual == std::string::npos || !it->second.first.count(clave)) return uso();
            // A repeated option overwrites the earlier one, so the last value wins, but each value
            // is checked as it is read.
            opciones[clave] = a.substr(igual + 1);
            validar_fecha(clave, opciones[clave]);
        } else if (i == 1) {
            // The company is accepted at this position alone, and stays 1 when the argument there
            // is an option or is missing. An id that cannot be read ends with code 2 without the
            // usage text.
            const auto e = consola::leer_empresa_id(a);
            if (!e) return 2;
            empresa = *e;
        } else {
            return uso();
        }
    }
    return it->second.second(empresa, opciones);
}

// Built after INFORMES, which stands above it in the same file, so the table ejecutar consults is
// ready by the time the function is registered.
const consola::RegistroSubcomando registro{
    "resultados", "resultados <periodo|cierre-mensual|cierre-anual|impacto> [empresa_id] [opciones]",
    "Periodo de resultados con su cobertura y situación, cierres orientativos e impacto de la gestión asistida.",
    ejecutar};

}  // namespace
