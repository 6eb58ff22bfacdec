/*
 * Merges opportunity rows from up to three sources into one ordered list, then filters, counts,
 * pages and words them for a panel. Each row's state comes from estado_base; the visible state,
 * the state filter, the counts and the next-step text all build on it, so a change there moves
 * them together. Fields are read through texto, numero and id_de, which turn null or odd values
 * into plain defaults before anything is compared. Today's date is passed in as text and compared
 * as text, so it must have the form YYYY-MM-DD. The history and archive readers open the database
 * themselves and turn ordinary failures into an empty set, a flag or a line of text.
 */
#include "core/servicios/equipo/oportunidades_panel.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::oportunidades_panel {

namespace pf = core::plataforma;

// Null and blank text both come out as an empty string, which is why callers test only for empty.
// Text is trimmed, so keys and owners compare without their outer spaces.
std::string texto(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return "";
    if (const auto* s = std::get_if<std::string>(&v)) return pf::recortar(*s);
    return pf::recortar(pf::texto_valor(v));
}

// Null and unreadable text count as 0, so sorting and wording need no special case. The last read
// takes for granted that only text is left: std::get throws if the value holds another type.
double numero(const Valor& v) {
    if (std::holds_alternative<std::monostate>(v)) return 0.0;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    const auto leido = pf::real_desde_texto(pf::recortar(std::get<std::string>(v)));
    return leido.value_or(0.0);
}

// A bool is refused before the general conversion, so a true or false can't pass as an identifier.
// Text is trimmed first, then must parse as an integer.
std::optional<std::int64_t> id_de(const Valor& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return pf::entero_desde_texto(pf::recortar(*s));
    if (std::holds_alternative<bool>(v)) return std::nullopt;
    return pf::entero_desde_valor(v);
}

// Zero stands for "no identifier" throughout, so a stored 0 and an unreadable value are treated
// alike.
std::int64_t id_o_cero(const Valor& v) { return id_de(v).value_or(0); }

namespace {
// Keeps the date of an ISO timestamp: "2024-05-09T18:00" becomes "2024-05-09". Shorter text stays
// as it is.
std::string primeros_diez(const Valor& v) {
    const std::string s = texto(v);
    return s.size() > 10 ? s.substr(0, 10) : s;
}
bool cerrado(const std::string& st) { return vocabulario_casos::estado_de_cierre(Valor{st}); }
}  // namespace

// Only an explicit false or integer 0 puts a row outside the analysis; null, text or a real leaves
// it inside.
bool fuera_del_analisis(const Registro& r) {
    const Valor& v = r["es_actual"];
    if (const auto* b = std::get_if<bool>(&v)) return !*b;
    return std::holds_alternative<std::int64_t>(v) && std::get<std::int64_t>(v) == 0;
}

// Builds a panel row from a card, or nothing when the card lacks a nonzero id or a key. The layer
// of the result stays at its default.
std::optional<Fila> fila_de_referencia(const Registro& referencia) {
    const std::string clave = texto(referencia["clave_oportunidad"]);
    if (id_o_cero(referencia["oportunidad_id"]) == 0 || clave.empty()) return std::nullopt;
    Fila f;
    f.fila = referencia;
    // The card's fields as the panel names them: its follow-up's next date,
    // and no owner but the one it names (a card's user made the action, and
    // owns nothing by it).
    if (core::servicios::lectura_registros::no_dado(f.fila["proxima_gestion"]))
        f.fila.poner("proxima_gestion", referencia["fecha_proxima_gestion"]);
    if (core::servicios::lectura_registros::no_dado(f.fila["responsable"]))
        f.fila.poner("responsable", Valor{std::string()});
    f.fila.poner("clave_oportunidad", Valor{clave});
    // Marks the row as outside the latest analysis, so it sorts after the current ones and
    // por_que_importa puts its notice first.
    f.fila.poner("es_actual", Valor{false});
    return f;
}

// Two routes lead to the state. When both case flags are present they decide, and the state text
// only refines them: a closed flag with "PENDIENTE" gives HECHO, and an open, owned case whose
// text is a closing state gives PENDIENTE. Otherwise the text and the owner decide, and the text
// is uppercased first so its case doesn't matter.
std::string estado_base(const Registro& r) {
    const std::string st = pf::mayusculas(texto(r["estado"]));
    // The flags count only when held as bool; an integer 0 or 1 sends the row down the text route
    // below.
    const auto* abierto = std::get_if<bool>(&r["caso_abierto"]);
    const auto* cerrado_caso = std::get_if<bool>(&r["caso_cerrado"]);
    if (abierto && cerrado_caso) {
        // The row says which set its case is in: what every screen counts.
        if (*cerrado_caso) return cerrado(st) ? st : std::string("HECHO");
        // Tested before the owner, so a detection that is neither open nor closed stays secondary
        // even when someone is named on it.
        if (!*abierto) return "SECUNDARIA";
        if (texto(r["responsable"]).empty()) return "POR_ASIGNAR";
        return st.empty() || cerrado(st) ? std::string("PENDIENTE") : st;
    }
    // A closed case is closed whoever owns it: the system's closures carry no
    // owner, and a case DORVA closed is no case to assign.
    if (cerrado(st)) return st;
    if (texto(r["responsable"]).empty()) return "POR_ASIGNAR";
    return st.empty() ? "PENDIENTE" : st;
}

// Works by exclusion on the base state, so any other open state counts as owned work without being
// listed here.
bool abierto_con_responsable(const Registro& r) {
    const std::string base = estado_base(r);
    return base != "POR_ASIGNAR" && base != "SECUNDARIA" && !cerrado(base);
}

// Lays the overdue state over the base one, only for open cases with an owner; closed, unassigned
// and secondary rows keep their base state whatever their date.
std::string estado_visible(const Registro& r, const std::string& hoy) {
    const std::string st = estado_base(r);
    if (cerrado(st) || st == "POR_ASIGNAR" || st == "SECUNDARIA") return st;
    const std::string prox = primeros_diez(r["proxima_gestion"]);
    // ISO dates sort as text in calendar order. With today "2024-05-10", a next date of
    // "2024-05-09" is overdue, while "2024-05-10" is not yet; a row without a date can't be
    // overdue.
    if (!prox.empty() && prox < hoy) return "VENCIDA";
    return st;
}

// Only the first ten characters are parsed, so a time after the date does no harm; what isn't a
// date shows as a dash.
std::string fecha_visible(const Valor& v) {
    const auto f = pf::fecha_desde_iso_formas(primeros_diez(v));
    return f ? pf::texto_dmy(*f) : "—";
}

// The fallback is a noun phrase, so the result can stand inside a sentence even when the field is
// blank.
std::string texto_seguro(const Valor& v) {
    const std::string s = texto(v);
    return s.empty() ? "esta oportunidad" : s;
}

// The read is all or nothing: a missing file, a missing table, a bad value or an exception all
// give an empty set. The caller then hides no row, and can't tell a failure from an empty archive.
std::set<std::int64_t> ids_archivados_reactivacion(const std::filesystem::path& db_path) {
    std::set<std::int64_t> ids;
    try {
        std::error_code ec;
        // The error_code form reports a bad path by returning false instead of throwing.
        if (!std::filesystem::is_regular_file(db_path, ec)) return ids;
        SQLite::Database con = core::sqlite_context::abrir_lector(db_path, ESPERA_ARCHIVADOS_MS);
        // Preparing a SELECT on a table that doesn't exist throws in SQLiteCpp, so its presence is
        // asked first and its absence is an ordinary empty answer.
        SQLite::Statement hay(con,
                              "SELECT 1 FROM sqlite_master WHERE type='table' AND "
                              "name='oportunidades_archivadas_reactivacion'");
        if (!hay.executeStep()) return ids;
        SQLite::Statement st(con, "SELECT oportunidad_id FROM oportunidades_archivadas_reactivacion");
        // Filled apart and moved into the result only after the last row, so a read broken off
        // halfway can't leave a partial set.
        std::set<std::int64_t> leidos;
        while (st.executeStep()) {
            const auto c = st.getColumn(0);
            if (c.isNull()) continue;
            if (c.isInteger()) leidos.insert(c.getInt64());
            else {
                // A stored text or real that is no whole number spoils the read.
                const auto id = id_de(c.isFloat() ? Valor{c.getDouble()} : Valor{c.getString()});
                // Drops the ids already read as well, not just this row.
                if (!id) return {};
                leidos.insert(*id);
            }
        }
        ids = std::move(leidos);
    } catch (const std::exception&) {
        return {};
    }
    return ids;
}

// The path lookup sits inside the try too, so a failure to find the database also ends in an empty
// set.
std::set<std::int64_t> ids_archivados_reactivacion() {
    try {
        return ids_archivados_reactivacion(seguimiento_orbel::obtener_ruta_bd());
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// Borrows its row and layer from the caller's vectors, which must stay alive and unchanged until
// the result is built. A null layer means the source gave none.
struct Entrada {
    const Registro* fila;
    const equipo_capas::CapaOportunidad* capa;
};

// Merges by precedence: opportunities, then supervision rows, then the rest, each later source
// adding only what the earlier ones lack by the tests in its loop. Archived ids are dropped from
// all three. The merge works on pointers, and rows are copied at the end in sorted order.
std::vector<Fila> construir_universo(const std::vector<Entrada>& oportunidades, const std::vector<Entrada>& supervision,
                                     const std::vector<Entrada>& otros, const std::set<std::int64_t>& archivados) {
    // Only the kept rows are copied, once each.
    std::vector<Entrada> orden;
    // Maps an identity to its place in the merged order. The prefixes keep the two kinds apart: id
    // 7 is "ID:7", while a row without id whose key is "7" is "CLAVE:7".
    std::unordered_map<std::string, std::size_t> posicion;
    // Holds ids of the first source only. The key set below grows with every source, so it also
    // catches repeats within supervision and the rest.
    std::unordered_set<std::int64_t> ids_actuales;
    std::unordered_set<std::string> claves_actuales;
    // The id wins over the key as identity. Rows with neither share the single entry "CLAVE:",
    // where the last one stays.
    auto guardar = [&](const Entrada& e, std::int64_t id, const std::string& clave) {
        const std::string k = id != 0 ? "ID:" + std::to_string(id) : "CLAVE:" + clave;
        const auto [it, nuevo] = posicion.emplace(k, orden.size());
        if (nuevo) orden.push_back(e);
        else orden[it->second] = e;  // a later row of the same key replaces it in its place
    };
    for (const Entrada& e : oportunidades) {
        const std::int64_t id = id_o_cero((*e.fila)["oportunidad_id"]);
        if (archivados.count(id)) continue;
        const std::string clave = texto((*e.fila)["clave_oportunidad"]);
        guardar(e, id, clave);
        // Zero is not recorded: it would make every supervision row without an id look like a
        // repeat.
        if (id != 0) ids_actuales.insert(id);
        if (!clave.empty()) claves_actuales.insert(clave);
    }
    // A supervision row gives way to an opportunity with the same id or key, and to an earlier
    // supervision row with the same key.
    for (const Entrada& e : supervision) {
        const std::int64_t id = id_o_cero((*e.fila)["oportunidad_id"]);
        if (archivados.count(id) || ids_actuales.count(id)) continue;
        const std::string clave = texto((*e.fila)["clave_oportunidad"]);
        if (!clave.empty() && claves_actuales.count(clave)) continue;
        guardar(e, id, clave);
        if (!clave.empty()) claves_actuales.insert(clave);
    }
    // These rows must have a key, and enter only when no earlier row brought it.
    for (const Entrada& e : otros) {
        const std::int64_t id = id_o_cero((*e.fila)["oportunidad_id"]);
        const std::string clave = texto((*e.fila)["clave_oportunidad"]);
        if (archivados.count(id) || clave.empty() || claves_actuales.count(clave)) continue;
        guardar(e, id, clave);
        claves_actuales.insert(clave);
    }
    // The latest analysis' cases first; a case no longer in it (a row of an
    // earlier run, `es_actual` false) after them, whatever its old score.
    struct Clave {
        bool fuera;
        double score;
        std::u32string cliente;
        std::int64_t id;
    };
    // Sort keys are worked out once per row, so the comparison doesn't fold the client's name
    // again each time. Entry i belongs to entry i of the merged order.
    std::vector<Clave> claves;
    claves.reserve(orden.size());
    for (const Entrada& e : orden)
        claves.push_back({fuera_del_analisis(*e.fila), numero((*e.fila)["score"]),
                          pf::a_codigos(pf::plegar(texto((*e.fila)["cliente"]))),
                          id_o_cero((*e.fila)["oportunidad_id"])});
    // Indexes are sorted instead of the entries, which keeps the keys and the entries aligned.
    std::vector<std::size_t> idx(orden.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        const Clave& x = claves[a];
        const Clave& y = claves[b];
        // When the two differ, x goes first exactly when y is the one outside the analysis. So a
        // current row with score 10 precedes an old one with score 95.
        if (x.fuera != y.fuera) return y.fuera;
        if (x.score != y.score) return x.score > y.score;
        if (x.cliente != y.cliente) return x.cliente < y.cliente;
        // On a full tie the higher id goes first; equal ids, such as two zeros, keep their merged
        // order because the sort is stable.
        return x.id > y.id;
    });
    std::vector<Fila> salida;
    salida.reserve(orden.size());
    for (std::size_t i : idx)
        salida.push_back(Fila{*orden[i].fila, orden[i].capa ? *orden[i].capa : equipo_capas::CapaOportunidad{}});
    return salida;
}

}  // namespace

// Layers pair with rows by index. A layer vector shorter than its rows is allowed: the rows past
// its end get a default layer.
std::vector<Fila> universo_unificado(const std::vector<Registro>& oportunidades,
                                     const std::vector<equipo_capas::CapaOportunidad>& capas_oportunidades,
                                     const std::vector<Registro>& supervision,
                                     const std::vector<equipo_capas::CapaOportunidad>& capas_supervision,
                                     const std::set<std::int64_t>& archivados) {
    auto entradas = [](const std::vector<Registro>& filas, const std::vector<equipo_capas::CapaOportunidad>& capas) {
        std::vector<Entrada> v;
        v.reserve(filas.size());
        for (std::size_t i = 0; i < filas.size(); ++i) v.push_back({&filas[i], i < capas.size() ? &capas[i] : nullptr});
        return v;
    };
    return construir_universo(entradas(oportunidades, capas_oportunidades), entradas(supervision, capas_supervision),
                              {}, archivados);
}

std::vector<Fila> universo_unificado(const std::vector<Fila>& oportunidades, const std::vector<Fila>& supervision,
                                     const std::set<std::int64_t>& archivados) {
    return universo_unificado(oportunidades, supervision, {}, archivados);
}

// Each row brings its own layer, so no pairing by index is needed. The pointers refer to the
// caller's vectors, which outlive the call.
std::vector<Fila> universo_unificado(const std::vector<Fila>& oportunidades, const std::vector<Fila>& supervision,
                                     const std::vector<Fila>& otros, const std::set<std::int64_t>& archivados) {
    auto entradas = [](const std::vector<Fila>& filas) {
        std::vector<Entrada> v;
        v.reserve(filas.size());
        for (const Fila& f : filas) v.push_back({&f.fila, &f.capa});
        return v;
    };
    return construir_universo(entradas(oportunidades), entradas(supervision), entradas(otros), archivados);
}

bool acepta(const Fila& fila, const FiltrosOportunidades& f, const std::string& hoy, const Observacion& observacion) {
    const Registro& r = fila.fila;
    const std::string responsable = texto(r["responsable"]);
    const bool asignado = !responsable.empty();
    if (f.familia != "TODAS" && pf::mayusculas(texto(r["familia"])) != f.familia) return false;
    if (f.asignacion == "CON_RESPONSABLE" && !asignado) return false;
    if (f.asignacion == "SIN_RESPONSABLE" && asignado) return false;
    if (f.responsable != "TODOS" && responsable != f.responsable) return false;
    // A state lists the rows that show it: an overdue date shows VENCIDA, as on the board.
    if (f.estado != "TODOS" && estado_visible(r, hoy) != f.estado) return false;
    // The search and the joined fields are folded the same way, so they compare in like form. A
    // blank search accepts whatever passed the filters.
    const std::string busqueda = pf::plegar(pf::recortar(f.busqueda));
    if (busqueda.empty()) return true;
    // The fields are joined by spaces, so a search may span neighbours: client "Sol" with family
    // "Norte" is found by "Sol Norte".
    std::string campos = texto(r["cliente"]);
    campos += ' ';
    campos += texto(r["familia"]);
    campos += ' ';
    // The callback may be unset, hence the test. It runs only for rows that passed the other
    // filters, and only when there is something to search.
    campos += observacion ? observacion(fila) : std::string();
    campos += ' ';
    campos += responsable;
    return pf::plegar(campos).find(busqueda) != std::string::npos;
}

// Pages by a growing limit, not by offset: 250 rows with a limit of 100 show 100 and report more,
// while 100 rows with that limit report none.
Pagina paginar(std::size_t filtradas, std::size_t limite) {
    Pagina p;
    p.filtradas = filtradas;
    p.mostradas = std::min(filtradas, limite);
    p.hay_mas = p.mostradas < filtradas;
    p.info = "Mostrando " + pf::miles_entero(static_cast<std::int64_t>(p.mostradas)) + " de " +
             pf::miles_entero(static_cast<std::int64_t>(filtradas)) +
             ". Usa búsqueda o filtros para localizar cualquier oportunidad.";
    return p;
}

// Collects pointers so the rows aren't copied; the counting is done by the other overload.
ConteoEstados contar_estados(const std::vector<Fila>& filas, const std::string& hoy) {
    std::vector<const Registro*> registros;
    registros.reserve(filas.size());
    for (const Fila& f : filas) registros.push_back(&f.fila);
    return contar_estados(registros, hoy);
}

ConteoEstados contar_estados(const std::vector<const Registro*>& filas, const std::string& hoy) {
    ConteoEstados c;
    // A partition of the rows by base state and owner: closed (with an owner
    // or without, as the system's closures are), open without an owner, open
    // with one (whatever the open state: pending, being worked, postponed to
    // any day, left without a date), and the secondary detections no set
    // holds. An overdue row is one of the owned open ones, the VENCIDA its
    // state filter lists.
    for (const Registro* p : filas) {
        // Once unassigned and secondary are taken out, a row that isn't open with an owner can
        // only be closed, which is what lets the third branch count it so.
        const std::string base = estado_base(*p);
        if (base == "POR_ASIGNAR") ++c.por_asignar;
        else if (base == "SECUNDARIA") ++c.secundarias;
        else if (!abierto_con_responsable(*p)) ++c.cerradas;
        else {
            ++c.con_responsable;
            // Adds 0 or 1. Overdue rows are already in the owned count, so adding both to a total
            // would count them twice.
            c.vencidas += estado_visible(*p, hoy) == "VENCIDA";
        }
    }
    return c;
}

// The open figure is a sum: 3 unassigned and 5 owned give 8. Secondary detections stay out of it
// and are mentioned only when there are some.
std::string texto_conjuntos(const ConteoEstados& c) {
    const auto n = [](std::int64_t v) { return pf::miles_entero(v); };
    const std::int64_t abiertos = c.por_asignar + c.con_responsable;
    std::string t = "Casos: " + pf::cantidad(abiertos, "abierto", "abiertos") + " (" + n(c.por_asignar) +
                    " por asignar, " + n(c.con_responsable) + " con responsable) y " +
                    pf::cantidad(c.cerradas, "cerrado", "cerrados");
    if (c.secundarias > 0)
        t += "; la tabla suma " + pf::cantidad(c.secundarias, "detección secundaria", "detecciones secundarias") +
             " de la última corrida";
    return t + ".";
}

// The read flag separates "no movements" from "could not read". An id of 0 counts as read with
// nothing found, and the database isn't opened.
ResumenSeguimiento resumen_seguimiento(std::int64_t oportunidad_id) {
    ResumenSeguimiento r;
    if (oportunidad_id == 0) {
        r.leido = true;
        return r;
    }
    try {
        // Declared outside the inner block so the rows outlive the connection, which closes at the
        // end of that block before any text is made.
        std::vector<Registro> hist;
        {
            SQLite::Database con = seguimiento_orbel::conectar(true);
            hist = seguimiento_orbel::consultar_historial(con, oportunidad_id);
        }
        r.movimientos = static_cast<std::int64_t>(hist.size());
        if (!hist.empty()) {
            // The first row supplies both date and comment, so the order in which the history
            // query returns its rows decides which movement is shown.
            r.fecha = fecha_visible(hist.front()["fecha"]);
            const std::string c = texto(hist.front()["comentario"]);
            r.situacion = c.empty() ? SIN_COMENTARIO : c;
        }
        r.leido = true;
    } catch (const std::exception&) {
        r.leido = false;
    }
    return r;
}

// Returns the first text that isn't blank, in the order of the list: the two from the executive
// layer, then the two stored in the row. Failing all, it makes a sentence from score and amount,
// where a missing number reads as 0.
std::string por_que_importa(const Fila& op) {
    // A case no longer in the latest analysis says so first: its reading is its own run's.
    const std::string antes = fuera_del_analisis(op.fila) ? std::string(FUERA_DEL_ANALISIS) + " " : std::string();
    const auto& ej = op.capa.ejecutivo_v33;
    for (const std::string& t :
         {ej ? texto(Valor{ej->alcance}) : std::string(), ej ? texto(Valor{ej->referencia}) : std::string(),
          texto(op.fila["detalle_prioridad_v3"]), texto(op.fila["lectura_gerencial_v32"])})
        if (!t.empty()) return antes + t;
    return antes + "Score " + pf::fijo(numero(op.fila["score"]), 0) + "/100 · referencia comercial " +
           pf::miles(numero(op.fila["importe_referencia"]), 0) + ".";
}

// The order of the tests matters: unassigned and secondary first, overdue next, then the plain
// states. The last sentence answers for every state not named above it, so a state added to
// estado_base needs its own branch here.
std::string que_sigue(const Registro& r, const std::string& hoy) {
    const std::string base = estado_base(r);
    if (base == "POR_ASIGNAR") return "Asigna un responsable y define el estado inicial de la gestión.";
    if (base == "SECUNDARIA")
        return "Es una detección secundaria del cliente, fuera de sus casos abiertos: asígnala para trabajarla como "
               "un caso.";
    // Must precede the plain states: otherwise a postponed case whose date has passed would be
    // told to resume on a day already gone.
    if (estado_visible(r, hoy) == "VENCIDA")
        return "La fecha comprometida ya venció. Revisa el caso y registra qué ocurrió.";
    if (base == "PENDIENTE") return "Ya tiene responsable, pero todavía está pendiente de atención.";
    if (base == "EN_GESTION")
        return "El responsable ya está trabajando la oportunidad. Registra el siguiente avance cuando corresponda.";
    if (base == "POSPUESTO")
        return "Retomar la oportunidad en la fecha acordada: " + fecha_visible(r["proxima_gestion"]) + ".";
    if (base == "SIN_FECHA_PROXIMA") return "La oportunidad sigue abierta sin una próxima fecha definida.";
    if (base == "HECHO")
        return "La gestión fue marcada como hecha. Consulta RESULTADOS cuando exista ventana suficiente.";
    return "La oportunidad fue cerrada como perdida; conserva su historial para referencia.";
}

std::optional<std::string> etiqueta_estado(const std::string& codigo) {
    return etiquetas::etiqueta_estado_gestion(codigo);
}

// Builds two blocks, owners and follow-ups, each in its own try, so an ordinary failure in one
// becomes a line of text and the other still shows. Damage to the store is rethrown instead.
std::string texto_historial(std::int64_t empresa_id, const Registro& r) {
    std::vector<std::string> bloques;
    try {
        const auto eventos = equipo_gerencial::historial_asignaciones(empresa_id, texto(r["clave_oportunidad"]));
        if (!eventos.empty()) {
            std::string b = "RESPONSABLES";
            for (std::size_t i = 0; i < eventos.size() && i < LIMITE_HISTORIAL; ++i) {
                const auto& e = eventos[i];
                // An absent owner and a blank one both end up empty here, and read as "Sin
                // responsable" below.
                const std::string quien = e.responsable ? pf::recortar(*e.responsable) : std::string();
                b += "\n" + pf::recortar(e.fecha_registro) + " · " + etiquetas::accion_asignacion_visible(e.accion) +
                     " · " + (quien.empty() ? std::string("Sin responsable") : quien);
            }
            bloques.push_back(std::move(b));
        }
    } catch (const std::exception& e) {
        if (pf::es_dano(e)) throw;  // the store's damage is no missing history
        bloques.push_back(std::string("No se pudo leer historial de responsables: ") + pf::explicar(e));
    }
    try {
        const auto oid = id_de(r["oportunidad_id"]);
        // Thrown inside the try so that an unreadable id is reported in the follow-ups block, as a
        // failed read is, and the owners block is kept.
        if (!oid) throw pf::ErrorValor("La oportunidad no tiene un identificador válido.");
        std::vector<Registro> hist;
        std::optional<ciclo_casos::CorteHistorial> corte;  // a case opened again: where its episode began
        {
            SQLite::Database con = seguimiento_orbel::conectar(true);
            hist = seguimiento_orbel::consultar_historial(con, *oid);
            // Needs the connection still open, so it is computed in this block; its result and the
            // rows are used after the connection has closed.
            corte = ciclo_casos::corte_de_historial(con, *oid, hist);
        }
        if (!hist.empty()) {
            std::string b = "GESTIONES";
            for (std::size_t i = 0; i < hist.size() && i < LIMITE_HISTORIAL; ++i) {
                // The divider goes just above the entry with that index: a value of 2 puts it
                // between the second and third entries. If the index lies beyond the entries
                // listed, no divider appears.
                if (corte && corte->antes_de == i) b += "\nNuevo episodio · " + corte->motivo;
                const Registro& e = hist[i];
                const std::string estado = texto(e["estado"]);
                const std::string etiqueta = etiquetas::estado_gestion_visible(estado);
                const std::string comentario = texto(e["comentario"]);
                b += "\n" + texto(e["fecha"]) + " · " + etiqueta + " · " +
                     (comentario.empty() ? std::string(SIN_COMENTARIO) : comentario);
            }
            bloques.push_back(std::move(b));
        }
    } catch (const std::exception& e) {
        // Rethrowing here also gives up the owners block already built, so damage is not shown as
        // a partial history.
        if (pf::es_dano(e)) throw;
        bloques.push_back(std::string("No se pudo leer historial de gestiones: ") + pf::explicar(e));
    }
    // Reached with no blocks only when both reads succeeded and found nothing, since a failure
    // adds a block of its own.
    if (bloques.empty()) return "Todavía no hay historial.";
    return pf::unir(bloques, "\n\n");
}

}  // namespace core::servicios::oportunidades_panel
