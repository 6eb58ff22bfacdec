// PRIORIZAR standard base: converters, client completion, stacking, summaries
// and the run over the engines.
#include "core/motores/priorizar/priorizar_base.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <map>
#include <set>
#include <unordered_map>

#include "core/almacen/sqlite_context.hpp"
#include "core/motores/anticipar/anticipar_consolidado.hpp"
#include "core/config/config_proteger.hpp"
#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/motores/proteger/proteger_consolidado.hpp"
#include "core/motores/recuperar/recuperar_consolidado.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_base {

using core::plataforma::Columna;
using core::plataforma::TipoColumna;

// The order sets the row order of `construir_resumen_motores`, which also leaves out rows of an
// engine not listed here. The list is a function-local static, built once on the first call, even
// when several threads arrive together.
const std::vector<std::string>& MOTORES() {
    static const std::vector<std::string> m{RECUPERAR, CRECER, VIZAZIZO, ANTICIPAR};
    return m;
}

// The functions below name these columns in literals of their own, so renaming one here does not
// rename it there. The client completion uses `cliente`, `vendedor`, `segmento` and `zona`; the
// summaries use `motor`, the reference columns and the opportunity count.
const std::vector<std::string>& COLUMNAS_ESTANDAR() {
    static const std::vector<std::string> c{"cliente_id_orbel",
                                            "motor",
                                            "cliente",
                                            "vendedor",
                                            "segmento",
                                            "zona",
                                            "nivel_fuente",
                                            "confianza_fuente",
                                            "tipo_confianza_fuente",
                                            "urgencia_fuente",
                                            "senal_principal",
                                            "accion_recomendada",
                                            "detalle_fuente",
                                            "producto_principal_id",
                                            "producto_principal",
                                            "fecha_objetivo",
                                            "dias_objetivo",
                                            "referencia_economica",
                                            "tipo_referencia_economica",
                                            "referencia_economica_disponible",
                                            "numero_oportunidades",
                                            "numero_senales"};
    return c;
}

// A lower number means a stronger confidence. The match is exact and case-sensitive, so "alta"
// gives 99, as a missing value does, and sorts after PRELIMINAR in ascending order.
int ORDEN_CONFIANZA(const std::optional<std::string>& confianza) {
    if (!confianza) return 99;
    if (*confianza == "ALTA") return 1;
    if (*confianza == "MEDIA") return 2;
    if (*confianza == "BAJA") return 3;
    if (*confianza == "PRELIMINAR") return 4;
    return 99;
}

// ---------------------------------------------------------------- converters

std::string texto_seguro(const Valor& valor) {
    if (core::plataforma::es_nulo(valor)) return "";
    // A NaN would otherwise reach the text conversion and come out as text; here it counts as
    // missing.
    if (const auto* d = std::get_if<double>(&valor); d && std::isnan(*d)) return "";
    return core::plataforma::recortar(core::plataforma::texto_valor(valor));
}

// NaN becomes a missing number, but infinity passes, so callers that convert to an integer must
// test for it themselves.
std::optional<double> numero_seguro(const Valor& valor) {
    const auto v = core::plataforma::real_desde_valor(valor);
    if (!v || std::isnan(*v)) return std::nullopt;
    return v;
}

bool bool_seguro(const Valor& valor) {
    if (core::plataforma::es_nulo(valor)) return false;
    if (const auto* b = std::get_if<bool>(&valor)) return *b;
    if (const auto* e = std::get_if<std::int64_t>(&valor)) return *e != 0;
    if (const auto* d = std::get_if<double>(&valor)) return !std::isnan(*d) && *d != 0.0;
    // By now the value must hold text: std::get throws for another alternative, so a type added to
    // `Valor` needs a branch above. Any non-empty text is true, "0" included.
    return !std::get<std::string>(valor).empty();
}

Valor celda(const Tabla& t, const std::string& columna, std::size_t i) {
    // A missing column gives a default `Valor` instead of a failure, so callers need not check the
    // columns first.
    if (!t.tiene_columna(columna)) return {};
    return t.columna(columna).valor(i);
}

// ---------------------------------------------------------------- completion

namespace {

using ClaveCliente = std::optional<std::int64_t>;

// Gives one key per row, in row order, so callers index it by row number. A missing column, a null
// cell or an id that does not convert leaves the key empty. Integer columns are read directly; ids
// of other types are converted, so that tables storing them differently can still be matched.
std::vector<ClaveCliente> claves_cliente(const Tabla& t) {
    std::vector<ClaveCliente> r(t.filas());
    if (!t.tiene_columna("cliente_id_orbel")) return r;
    const auto& c = t.columna("cliente_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i) {
        if (!c.valido(i)) continue;
        if (c.tipo() == TipoColumna::entero) r[i] = c.datos<std::int64_t>()[i];
        else r[i] = core::plataforma::entero_desde_valor(c.valor(i));
    }
    return r;
}

// Blank covers null as well as text that is empty or only spaces. Both completion functions use
// this test to find the cells to fill and the cells to fill them from.
bool en_blanco(const Columna& c, std::size_t i) {
    if (!c.valido(i)) return true;
    if (c.tipo() == TipoColumna::texto) return core::plataforma::es_blanco(c.textos()[i]);
    return core::plataforma::es_blanco(core::plataforma::texto_valor(c.valor(i)));
}

std::vector<std::string> motores_fila(const Tabla& base) {
    std::vector<std::string> m(base.filas());
    if (!base.tiene_columna("motor")) return m;
    const auto v = base.textos("motor");
    for (std::size_t i = 0; i < base.filas(); ++i)
        if (v.valido(i)) m[i] = v[i];
    return m;
}

// Holds 0 or 1 per row as a number, so that callers can test it and also add it up. Without the
// column, every row counts as having no reference.
std::vector<std::uint8_t> disponibles(const Tabla& base) {
    std::vector<std::uint8_t> r(base.filas(), 0);
    if (!base.tiene_columna("referencia_economica_disponible")) return r;
    for (std::size_t i = 0; i < base.filas(); ++i)
        r[i] = bool_seguro(base.columna("referencia_economica_disponible").valor(i)) ? 1 : 0;
    return r;
}

// A missing or non-numeric reference becomes 0, so it adds nothing to a sum: 100, null and 50
// total 150.
std::vector<double> referencias_o_cero(const Tabla& base) {
    std::vector<double> r(base.filas(), 0.0);
    if (!base.tiene_columna("referencia_economica")) return r;
    for (std::size_t i = 0; i < base.filas(); ++i)
        r[i] = numero_seguro(base.columna("referencia_economica").valor(i)).value_or(0.0);
    return r;
}

std::vector<std::int64_t> enteros_o_cero(const Tabla& base, const std::string& columna) {
    std::vector<std::int64_t> r(base.filas(), 0);
    if (!base.tiene_columna(columna)) return r;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        const auto v = numero_seguro(base.columna(columna).valor(i));
        // `numero_seguro` lets infinity through, and an infinite value has no integer form, so it
        // stays at 0 like a missing one.
        if (v && std::isfinite(*v)) r[i] = core::plataforma::truncar_a_entero(*v);
    }
    return r;
}

// Clients in ascending id order (missing id last), each with its rows in table order.
std::vector<std::pair<ClaveCliente, std::vector<std::size_t>>> filas_por_cliente(const Tabla& base) {
    const auto claves = claves_cliente(base);
    // The map gives the ascending id order, and pushing rows as they come keeps table order within
    // a client. Ids 7, 3, 7, null in rows 0 to 3 give 3 with {1}, 7 with {0, 2}, then the missing
    // id with {3}.
    std::map<std::int64_t, std::vector<std::size_t>> con_id;
    std::vector<std::size_t> sin_id;
    for (std::size_t i = 0; i < claves.size(); ++i) {
        if (claves[i]) con_id[*claves[i]].push_back(i);
        else sin_id.push_back(i);
    }
    std::vector<std::pair<ClaveCliente, std::vector<std::size_t>>> r;
    r.reserve(con_id.size() + 1);
    for (auto& [id, filas] : con_id) r.emplace_back(id, std::move(filas));
    if (!sin_id.empty()) r.emplace_back(std::nullopt, std::move(sin_id));
    return r;
}

// The set is sorted, so the same engines give the same text whatever order their rows had;
// `construir_solapamientos` relies on this to use the text as a key.
std::string unir_textos(const std::set<std::string>& nombres) {
    std::string s;
    for (const auto& n : nombres) s += (s.empty() ? "" : " + ") + n;
    return s;
}

}  // namespace

// Fills a client's blank cells from its own other rows, one field at a time, so the seller and the
// zone of a row may come from different rows. Zones blank, "Norte", "Sur" for one client become
// "Norte", "Norte", "Sur": the first non-blank value in table order fills the gaps, and a value
// already present is not replaced.
Tabla completar_contexto_cliente(const Tabla& base) {
    Tabla t = base.copia();
    const auto claves = claves_cliente(t);
    for (const char* campo : {"cliente", "vendedor", "segmento", "zona"}) {
        if (!t.tiene_columna(campo)) continue;
        const Columna& c = t.columna(campo);
        std::map<ClaveCliente, std::size_t> fuente;
        // `emplace` does not overwrite an existing key, which is what makes the first row with a
        // value win.
        for (std::size_t i = 0; i < t.filas(); ++i)
            if (!en_blanco(c, i)) fuente.emplace(claves[i], i);
        // Nothing to fill from: the column keeps its type and its cells as they were.
        if (fuente.empty()) continue;
        // Blank cells and source texts are read from this untouched copy while `nueva` is written.
        // The conversion matters because `textos()` and `fijar<std::string>` below work on a text
        // column.
        const Columna original = c.tipo() == TipoColumna::texto ? c : c.convertida(TipoColumna::texto);
        Columna nueva = original;
        for (std::size_t i = 0; i < t.filas(); ++i) {
            if (!en_blanco(original, i)) continue;
            const auto it = fuente.find(claves[i]);
            // A blank with no source becomes null, so an empty or spaces-only text does not
            // survive as if it were a value.
            if (it == fuente.end()) nueva.fijar_nulo(i);
            else nueva.fijar<std::string>(i, original.textos()[it->second]);
        }
        // Replaces the column under its own name. `c` refers into `t`, so it must not be used
        // after this point.
        t.agregar_columna(campo, std::move(nueva));
    }
    return t;
}

// Fills only client names that are still blank and whose row has an id; a name reported by an
// engine stays. If either table lacks its name column, the base comes back as a plain copy, which
// is also how an empty base gets through.
Tabla completar_nombres_maestro(const Tabla& base, const Tabla& clientes) {
    if (!base.tiene_columna("cliente") || !clientes.tiene_columna("razon_social")) return base.copia();
    const Columna& nombre = base.columna("cliente");
    const auto claves = claves_cliente(base);
    const auto maestro_claves = claves_cliente(clientes);
    const Columna& razon = clientes.columna("razon_social");
    // Holds the first master row with a non-blank name for each id; a later duplicate of the id is
    // ignored.
    std::map<std::int64_t, std::size_t> maestro;
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (maestro_claves[i] && !en_blanco(razon, i)) maestro.emplace(*maestro_claves[i], i);
    Columna nueva = nombre.tipo() == TipoColumna::texto ? nombre : nombre.convertida(TipoColumna::texto);
    for (std::size_t i = 0; i < base.filas(); ++i) {
        if (!en_blanco(nombre, i) || !claves[i]) continue;
        const auto it = maestro.find(*claves[i]);
        if (it != maestro.end()) nueva.fijar<std::string>(i, core::plataforma::texto_valor(razon.valor(it->second)));
    }
    Tabla t = base.copia();
    t.agregar_columna("cliente", std::move(nueva));
    return t;
}

Tabla construir_base_estandar(const Tabla& recuperar, const Tabla& crecer, const Tabla& proteger,
                              const Tabla& anticipar) {
    // An engine without rows is left out of the stack. When all four are empty the result is a
    // table without columns, which `calcular_base` turns into an exception.
    std::vector<Tabla> partes;
    for (const Tabla* t : {&recuperar, &crecer, &proteger, &anticipar})
        if (t->filas() > 0) partes.push_back(t->copia());
    if (partes.empty()) return {};
    // Completion has to run before the sort below: it takes the first value in table order, and
    // here that is the engine order RECUPERAR, CRECER, PROTEGER, ANTICIPAR. If two engines give a
    // client different sellers, the earlier engine's fills the gaps.
    Tabla base = completar_contexto_cliente(core::plataforma::concatenar(std::move(partes)));

    // Rewrites the flag and the two counts without nulls, adding them where the stacked table
    // lacks them, so that readers of the base find a plain true or false and whole numbers.
    const auto disp = disponibles(base);
    base.agregar_columna("referencia_economica_disponible", Columna(std::vector<bool>(disp.begin(), disp.end())));
    for (const char* col : {"numero_oportunidades", "numero_senales"})
        base.agregar_columna(col, Columna(enteros_o_cero(base, col)));
    base.ordenar({core::plataforma::asc("cliente_id_orbel"), core::plataforma::asc("motor")});
    return base;
}

// ---------------------------------------------------------------- summaries

Tabla construir_resumen_motores(const Tabla& base) {
    // Goes through the rows once per engine. Rows without a client id count in `filas` but not in
    // `clientes`, and `con` plus `sin` equals `filas`.
    if (base.filas() == 0) return {};
    const auto motores = motores_fila(base);
    const auto claves = claves_cliente(base);
    const auto disp = disponibles(base);
    const auto refs = referencias_o_cero(base);
    std::vector<std::string> motor;
    std::vector<std::int64_t> clientes, filas, con, sin;
    std::vector<double> suma;
    for (const auto& m : MOTORES()) {
        std::set<std::int64_t> ids;
        std::int64_t n = 0, c = 0;
        core::plataforma::SumaCompensada s;
        for (std::size_t i = 0; i < base.filas(); ++i) {
            if (motores[i] != m) continue;
            ++n;
            if (claves[i]) ids.insert(*claves[i]);
            // Only rows flagged as available enter the sum. References 100, 50 and 70 with the
            // last one unavailable give 2 with, 1 without and a sum of 150.
            if (disp[i]) {
                ++c;
                s.sumar(refs[i]);
            }
        }
        if (n == 0) continue;
        motor.push_back(m);
        clientes.push_back(static_cast<std::int64_t>(ids.size()));
        filas.push_back(n);
        con.push_back(c);
        sin.push_back(n - c);
        suma.push_back(s.total());
    }
    Tabla r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("clientes", Columna(std::move(clientes)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    r.agregar_columna("con_referencia_economica", Columna(std::move(con)));
    r.agregar_columna("sin_referencia_economica", Columna(std::move(sin)));
    r.agregar_columna("suma_referencias", Columna(std::move(suma)));
    return r;
}

Tabla construir_solapamientos(const Tabla& base) {
    if (base.filas() == 0) return {};
    const auto motores = motores_fila(base);
    // Keyed by number of engines and joined names. Two clients with engines A and B and one with A
    // alone give (2, "A + B") with 2 clients and (1, "A") with 1. Indexing creates the entry even
    // when 0 is added, so a combination can be listed with no clients.
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> conteo;
    for (const auto& [id, filas] : filas_por_cliente(base)) {
        std::set<std::string> nombres;
        for (std::size_t i : filas) nombres.insert(motores[i]);
        // Rows without a client id form a combination of their own but count no client.
        conteo[{static_cast<std::int64_t>(nombres.size()), unir_textos(nombres)}] += id ? 1 : 0;
    }
    std::vector<std::int64_t> numero, clientes;
    std::vector<std::string> combinacion;
    for (const auto& [clave, n] : conteo) {
        numero.push_back(clave.first);
        combinacion.push_back(clave.second);
        clientes.push_back(n);
    }
    Tabla r;
    r.agregar_columna("numero_motores", Columna(std::move(numero)));
    r.agregar_columna("combinacion", Columna(std::move(combinacion)));
    r.agregar_columna("clientes", Columna(std::move(clientes)));
    r.ordenar({core::plataforma::desc("numero_motores"), core::plataforma::desc("clientes")});
    return r;
}

// Lists the groups with rows from at least two different engines; several rows of the same engine
// count as one. The group without a client id can appear as well, with a null id. References are
// summed as they stand in each row, whether or not flagged available, unlike in the engine
// summary.
Tabla construir_clientes_multimotor(const Tabla& base) {
    if (base.filas() == 0) return {};
    const auto motores = motores_fila(base);
    const auto disp = disponibles(base);
    const auto refs = referencias_o_cero(base);
    const auto oportunidades = enteros_o_cero(base, "numero_oportunidades");
    const bool con_nombre = base.tiene_columna("cliente");

    std::vector<std::optional<std::int64_t>> id;
    std::vector<std::optional<std::string>> nombre;
    std::vector<std::string> lista;
    std::vector<std::int64_t> numero, oport, refs_disp;
    std::vector<double> suma;
    for (const auto& [cliente, filas] : filas_por_cliente(base)) {
        std::set<std::string> nombres;
        std::optional<std::string> primero;
        std::int64_t o = 0, d = 0;
        core::plataforma::SumaCompensada s;
        for (std::size_t i : filas) {
            nombres.insert(motores[i]);
            // Keeps the first non-blank name in table order; if there is none, the name stays null
            // in the output.
            if (con_nombre && !primero && !en_blanco(base.columna("cliente"), i))
                primero = core::plataforma::texto_valor(base.columna("cliente").valor(i));
            o += oportunidades[i];
            d += disp[i];
            s.sumar(refs[i]);
        }
        // The test comes before the first `push_back`, so a skipped client adds to none of the
        // vectors and they keep equal lengths.
        if (nombres.size() < 2) continue;
        id.push_back(cliente);
        nombre.push_back(primero);
        lista.push_back(unir_textos(nombres));
        numero.push_back(static_cast<std::int64_t>(nombres.size()));
        oport.push_back(o);
        refs_disp.push_back(d);
        suma.push_back(s.total());
    }
    Tabla r;
    r.agregar_columna("cliente_id_orbel", Columna(id));
    r.agregar_columna("cliente", Columna(nombre));
    r.agregar_columna("motores", Columna(std::move(lista)));
    r.agregar_columna("numero_motores", Columna(std::move(numero)));
    r.agregar_columna("numero_oportunidades", Columna(std::move(oport)));
    r.agregar_columna("referencias_disponibles", Columna(std::move(refs_disp)));
    r.agregar_columna("suma_referencias_sin_deduplicar", Columna(std::move(suma)));
    r.ordenar({core::plataforma::desc("numero_motores"), core::plataforma::desc("numero_oportunidades")});
    return r;
}

// An empty base gives no statistics at all instead of zeros, and `texto_resumenes` then leaves the
// block out.
std::optional<EstadisticasBase> calcular_estadisticas(const Tabla& base) {
    if (base.filas() == 0) return std::nullopt;
    const auto motores = motores_fila(base);
    const auto disp = disponibles(base);
    EstadisticasBase e;
    e.filas_motor_cliente = static_cast<std::int64_t>(base.filas());
    for (const auto& [cliente, filas] : filas_por_cliente(base)) {
        // Rows without an id enter no client count, but they are still part of
        // `filas_motor_cliente` and of the two counts by value below.
        if (!cliente) continue;
        ++e.clientes_unicos;
        std::set<std::string> nombres;
        for (std::size_t i : filas) nombres.insert(motores[i]);
        switch (nombres.size()) {
            case 1: ++e.clientes_un_motor; break;
            case 2: ++e.clientes_dos_motores; break;
            case 3: ++e.clientes_tres_motores; break;
            case 4: ++e.clientes_cuatro_motores; break;
            // More than four distinct engine names still count as a unique client but fall in none
            // of the four groups.
            default: break;
        }
    }
    for (auto d : disp) (d ? e.filas_con_valor : e.filas_sin_valor) += 1;
    return e;
}

// ---------------------------------------------------------------- run

namespace {

// True when the context at `corte` (con_corte) would hold the very lines of
// `ctx`: every line dated, none after the cut. The context itself then stands
// for it, with no copy of the history.
bool nada_despues_de(const ContextoAnalisis& ctx, Fecha corte) {
    const Tabla& lineas = ctx.lineas();
    // Without a date column there is nothing to cut by, and the first test also keeps `fechas`
    // from being asked for a missing column. With 100 lines of which 2 fall after the cut, 98
    // differs from 100 and the answer is false.
    return !lineas.tiene_columna("fecha") || lineas.fechas("fecha").menor_igual(corte).contar() == lineas.filas();
}

// What the base keeps of one engine: its cut and the table it normalises.
// Each engine's consolidated record holds its whole chain of steps (line
// tables over the history, events, windows); the table is copied out and the
// chain let go as soon as the engine ends, so that an engine that ends first
// no longer holds that memory while the others run. Nothing in a run reads
// those steps again (a caller asking for one gets it computed anew).
struct SalidaMotor {
    Fecha corte;
    Tabla tabla;
};

// VIZAZIZO's base and windows, the largest of the engines' tables, were
// allocated on this thread, in its own allocator arena: their pages are given
// back to the system so that the engines still running on other threads can
// use them (once, here: giving back free pages costs the running threads new
// page faults).
void devolver_memoria_libre() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

SalidaMotor salida_recuperar(const ContextoAnalisis& historia) {
    namespace rc = core::motores::recuperar_consolidado;
    SalidaMotor s;
    {
        // The inner block ends the life of `r` before the steps are let go. While `r` lived it
        // would keep the consolidated record in memory, and `soltar` could not free it; the table
        // is therefore copied out first.
        const auto r = rc::ejecutar_recuperar_consolidado(historia);
        s = {r->fecha_corte, r->recuperar.copia()};
    }
    historia.soltar(rc::PASOS_RECUPERAR);
    return s;
}

// Runs the four engines, settles on one cut date, normalises the tables and stacks them into the
// base, then derives the summaries from it.
ResultadoPriorizarBase calcular_base(const ContextoAnalisis& ctx) {
    namespace ac = core::motores::anticipar_consolidado;
    // The engines read the same context and none needs another's result:
    // ANTICIPAR, RECUPERAR and CRECER run on threads of their own while
    // PROTEGER runs on this one (its margin diagnostic is published to this
    // thread's capture). Results and failures are taken in the engines' order,
    // so the first engine to fail is the one reported.
    // RECUPERAR analyses the history up to ANTICIPAR's cut, so a past cut never
    // reads later sales; with a cut asked for, ANTICIPAR's is that one, and
    // RECUPERAR starts at it without waiting (checked below).
    // Each thread waits for a busy store as long as the run that started it.
    const int espera = core::sqlite_context::espera_minima();
    // `ctx` is captured by reference, which holds because a future from std::async waits for its
    // thread when destroyed: even if an earlier `get` throws, no thread outlives this function.
    auto hilo_anticipar = std::async(std::launch::async, [&ctx, espera] {
        // Must be a named object, so that the wait applies until the lambda returns; an unnamed
        // one would end on this very line.
        const core::sqlite_context::EsperaMinima como_la_ejecucion(espera);
        SalidaMotor s;
        {
            const auto r = ac::ejecutar_anticipar_consolidado(ctx);
            s = {r->fecha_corte, r->consolidado.copia()};
        }
        ctx.soltar(ac::PASOS_ANTICIPAR);
        return s;
    });
    auto hilo_recuperar = std::async(std::launch::async, [&ctx, espera] {
        const core::sqlite_context::EsperaMinima como_la_ejecucion(espera);
        // Without a requested cut, RECUPERAR runs over the whole context and its cut is compared
        // with ANTICIPAR's later. With one, the context itself is used if it holds no later lines,
        // otherwise a context at that cut.
        if (!ctx.fecha_corte() || nada_despues_de(ctx, *ctx.fecha_corte())) return salida_recuperar(ctx);
        // The new context is a temporary that lives until the end of this return expression, so
        // `salida_recuperar` has finished with it by then.
        return salida_recuperar(*ctx.con_corte(*ctx.fecha_corte()));
    });
    // CRECER's steps stay in the memo: the value step reads them on a thread of
    // its own (priorizar_base_valor lets them go when both are done).
    auto hilo_crecer = std::async(std::launch::async, [&ctx, espera] {
        const core::sqlite_context::EsperaMinima como_la_ejecucion(espera);
        return core::motores::crecer_confianza::ejecutar_crecer_confianza(ctx)->candidatos.copia();
    });
    Tabla proteger;
    std::exception_ptr fallo_proteger;
    // A failure here is held back until the other engines have been collected. Whichever ends
    // first, failures surface in the order ANTICIPAR, RECUPERAR, CRECER, PROTEGER.
    try {
        const auto& config_proteger = *ctx.memo<core::config_proteger::ConfigProteger>(
            "config_proteger", [&] { return core::config_proteger::obtener_config_proteger(ctx.empresa_id()); });
        proteger = core::motores::proteger::ejecutar_proteger_consolidado(ctx, config_proteger)->clientes.copia();
        // Memory is handed back only if some step was really let go.
        if (ctx.soltar(core::motores::proteger::PASOS_PROTEGER) > 0) devolver_memoria_libre();
    } catch (...) {
        fallo_proteger = std::current_exception();
    }
    // ANTICIPAR is collected first because its cut decides whether RECUPERAR's result can be used.
    const SalidaMotor anticipar = hilo_anticipar.get();
    const Fecha corte = anticipar.corte;
    std::optional<SalidaMotor> recuperar;
    if (ctx.fecha_corte() && *ctx.fecha_corte() == corte) {
        recuperar = hilo_recuperar.get();
    } else {
        if (!ctx.fecha_corte()) recuperar = hilo_recuperar.get();
        // Reached when the cuts may differ. If no cut was requested and RECUPERAR ended on another
        // day than ANTICIPAR, its result is dropped and computed again at ANTICIPAR's cut, on this
        // thread. If the requested cut is not ANTICIPAR's, the threaded result is not even
        // collected.
        if (!recuperar || recuperar->corte != corte) recuperar = salida_recuperar(*ctx.con_corte(corte));
    }
    const Tabla crecer = hilo_crecer.get();
    if (fallo_proteger) std::rethrow_exception(fallo_proteger);

    ResultadoPriorizarBase r;
    r.empresa_id = ctx.empresa_id();
    r.fecha_corte = corte;
    r.recuperar = normalizar_recuperar(recuperar->tabla);
    r.crecer = normalizar_crecer(crecer);
    r.proteger = normalizar_proteger(proteger);
    r.anticipar = normalizar_anticipar(anticipar.tabla);
    // VIZAZIZO and ANTICIPAR carry no client name: a client only they report
    // takes the one of the client master.
    r.base = completar_nombres_maestro(construir_base_estandar(r.recuperar, r.crecer, r.proteger, r.anticipar),
                                       ctx.clientes());
    // Thrown before the summaries, which would come back without columns or statistics for an
    // empty base.
    if (r.base.filas() == 0) throw SinSenalesComerciales(corte);
    r.resumen_motores = construir_resumen_motores(r.base);
    r.solapamientos = construir_solapamientos(r.base);
    r.multimotor = construir_clientes_multimotor(r.base);
    r.estadisticas = calcular_estadisticas(r.base);
    return r;
}

}  // namespace

std::shared_ptr<const ResultadoPriorizarBase> ejecutar_priorizar_base(const ContextoAnalisis& ctx) {
    // The engines run only when the context does not yet hold this result; later steps asking the
    // same context share it.
    return ctx.memo<ResultadoPriorizarBase>("priorizar_base", [&] { return calcular_base(ctx); });
}

std::shared_ptr<const ResultadoPriorizarBase> ejecutar_priorizar_base(std::int64_t empresa_id,
                                                                      std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_base(*ctx);
}

// ---------------------------------------------------------------- console

std::string texto_resumenes(const Tabla& base, const Tabla& resumen_motores, const Tabla& solapamientos,
                            const Tabla& multimotor, const std::optional<EstadisticasBase>& e) {
    namespace d = core::motores::recuperar::detalle;
    using core::plataforma::miles_entero;
    // Sections are added only when they have something to show: the summaries of an empty base
    // have no columns, so their headings are skipped too.
    std::string s;
    if (e) {
        s += "Filas motor-cliente: " + miles_entero(e->filas_motor_cliente) + "\n";
        s += "Clientes únicos: " + miles_entero(e->clientes_unicos) + "\n";
        s += "Clientes con 1/2/3/4 motores: " + std::to_string(e->clientes_un_motor) + " / " +
             std::to_string(e->clientes_dos_motores) + " / " + std::to_string(e->clientes_tres_motores) + " / " +
             std::to_string(e->clientes_cuatro_motores) + "\n";
        s += "Filas con valor / sin valor: " + std::to_string(e->filas_con_valor) + " / " +
             std::to_string(e->filas_sin_valor) + "\n";
    }
    if (resumen_motores.columnas() > 0)
        s += "\nResumen por motor:\n" +
             d::texto_tabla(resumen_motores, resumen_motores.nombres(), resumen_motores.filas());
    if (solapamientos.columnas() > 0)
        s += "\nSolapamientos:\n" + d::texto_tabla(solapamientos, solapamientos.nombres(), solapamientos.filas());
    // The row count is tested as well because `construir_clientes_multimotor` creates its columns
    // even when no client has two engines.
    if (multimotor.columnas() > 0 && multimotor.filas() > 0)
        s += "\nClientes multimotor (primeros 40):\n" +
             d::texto_tabla(multimotor, multimotor.nombres(), std::min<std::size_t>(40, multimotor.filas()));
    if (base.filas() > 0)
        s += "\nBase estándar (primeras 60 filas):\n" +
             d::texto_tabla(base,
                            {"cliente_id_orbel", "motor", "cliente", "nivel_fuente", "confianza_fuente",
                             "urgencia_fuente", "referencia_economica", "numero_oportunidades"},
                            std::min<std::size_t>(60, base.filas()));
    return s;
}

void mostrar_resultados(const ResultadoPriorizarBase& r) {
    std::string s = "PRIORIZAR - BASE ESTÁNDAR\nVersión: " + r.version + "\nEmpresa: " + std::to_string(r.empresa_id) +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n\n";
    s += texto_resumenes(r.base, r.resumen_motores, r.solapamientos, r.multimotor, r.estadisticas);
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_base
