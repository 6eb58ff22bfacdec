// The agenda record, its value readers and the short texts of the agenda views.
#include "core/servicios/agenda/agenda.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/html.hpp"

namespace core::servicios::agenda {

namespace pf = core::plataforma;
namespace v6 = agenda_v6_modelo;
namespace v3 = agenda_v3_modelo;

// ---- The agenda record -------------------------------------------------------------

std::string RegistroAgenda::fecha_temporal() const {
    // A record without temporal data and one whose temporal data has no date both give empty text.
    return temporal && temporal->fecha ? *temporal->fecha : std::string();
}
std::string RegistroAgenda::tipo_temporal() const { return temporal ? temporal->tipo : std::string(); }

// `gestion` takes no part: comparing shared pointers would tell apart two records built separately
// from the same data. A new field that matters to equality has to be added here by hand.
bool RegistroAgenda::operator==(const RegistroAgenda& o) const {
    return campos == o.campos && op == o.op && meta == o.meta && temporal == o.temporal && narrativa == o.narrativa &&
           es_programada_futura == o.es_programada_futura && sin_proxima_fecha == o.sin_proxima_fecha &&
           historica == o.historica && familia_origen == o.familia_origen && ui_familia == o.ui_familia &&
           ui_grupo == o.ui_grupo && ui_nivel == o.ui_nivel && ui_motivo == o.ui_motivo && ui_search == o.ui_search;
}

// Turns a column table into one record per row, with the fields in the order of the table's names.
// Each column is looked up by name once, and the cell loop then works through pointers into `t`,
// which are not kept after the return.
std::vector<Registro> filas_de(const pf::Tabla& t) {
    const auto nombres = t.nombres();
    std::vector<const pf::Columna*> columnas;
    columnas.reserve(nombres.size());
    for (const auto& n : nombres) columnas.push_back(&t.columna(n));
    std::vector<Registro> filas(t.filas());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        Registro& r = filas[i];
        r.reservar(nombres.size());
        for (std::size_t k = 0; k < nombres.size(); ++k) r.agregar(nombres[k], columnas[k]->valor(i));
    }
    return filas;
}

// Joins table rows and operations by position: operation i belongs to row i, so both must come in
// the same order. Rows past the end of the operations, or whose operation has an empty record,
// keep a null `gestion` and an empty `op`.
Registros registros_de(const v3::RegistrosV3& preparados) {
    Registros salida;
    auto filas = filas_de(preparados.tabla);
    salida.reserve(filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        RegistroAgenda r;
        r.campos = std::move(filas[i]);
        if (i < preparados.operaciones.size() && !preparados.operaciones[i].registro.vacio()) {
            r.gestion = std::make_shared<const agenda_seguimiento_explicable::GestionAgenda>(preparados.operaciones[i]);
            // `op` is a copy of the operation's record, so readers can look up its fields without
            // testing `gestion` for null.
            r.op = r.gestion->registro;
        }
        salida.push_back(std::move(r));
    }
    return salida;
}

// Gathers the model's parallel vectors into one record per row, again by position. A vector
// shorter than the table is accepted: the rows beyond it keep their defaults, and the two flags
// become false.
AgendaV6 vista_agenda_v6(const v6::ResultadoAgendaV6& m) {
    AgendaV6 a;
    a.version = m.version;
    a.resumen = m.resumen;
    auto filas = filas_de(m.registros);
    a.registros.reserve(filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        RegistroAgenda r;
        r.campos = std::move(filas[i]);
        if (i < m.operaciones.size() && !m.operaciones[i].registro.vacio()) {
            r.gestion = std::make_shared<const agenda_seguimiento_explicable::GestionAgenda>(m.operaciones[i]);
            r.op = r.gestion->registro;
        }
        if (i < m.meta.size()) r.meta = m.meta[i];
        if (i < m.temporal.size()) r.temporal = m.temporal[i];
        if (i < m.narrativa.size()) r.narrativa = m.narrativa[i];
        r.es_programada_futura = i < m.es_programada_futura.size() && m.es_programada_futura[i];
        r.sin_proxima_fecha = i < m.es_sin_proxima_fecha.size() && m.es_sin_proxima_fecha[i];
        a.registros.push_back(std::move(r));
    }
    // The model lists row numbers, so this has to wait until `registros` is complete. The lists
    // receive copies of the records, which share the same `gestion`; at() throws std::out_of_range
    // for a number outside the table instead of reading past the end.
    for (std::size_t i : m.calendario) a.calendario.push_back(a.registros.at(i));
    for (std::size_t i : m.sin_fecha) a.sin_fecha.push_back(a.registros.at(i));
    return a;
}

// ---- Values -------------------------------------------------------------------------

std::string texto(const Valor& valor) {
    // Null and NaN both read as empty text, so callers test for a missing value with empty()
    // alone.
    if (pf::es_nulo(valor)) return "";
    if (const auto* d = std::get_if<double>(&valor); d && std::isnan(*d)) return "";
    return pf::texto_valor(valor);
}

// Gives `predeterminado` for null, NaN and text that is not a number; "1_000" is refused before it
// reaches the parser. Infinity is not filtered here, so callers that format the result check it
// themselves.
double _numero(const Valor& valor, double predeterminado) {
    std::optional<double> v;
    if (const auto* s = std::get_if<std::string>(&valor)) {
        // Thousands separators and digit underscores are not numbers here.
        if (s->find('_') == std::string::npos) v = pf::real_desde_texto(*s);
    } else {
        v = pf::real_desde_valor(valor);
    }
    if (!v || std::isnan(*v)) return predeterminado;
    return *v;
}

// Tells whether a value counts as set when choosing between a field and its substitute. Empty
// text, false, 0 and NaN do not count, but text made only of spaces does, since nothing is
// trimmed.
bool fijado(const Valor& v) {
    if (pf::es_nulo(v)) return false;
    if (const auto* s = std::get_if<std::string>(&v)) return !s->empty();
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    // Relies on double being the only alternative left; a new type in Valor needs its own branch
    // above, or std::get throws.
    const double d = std::get<double>(v);
    return d != 0.0 && !std::isnan(d);
}

// ---- Short texts --------------------------------------------------------------------

std::string _importe_breve(const Valor& valor) {
    if (pf::es_nulo(valor)) return "N/D";
    std::optional<double> cantidad;
    if (const auto* s = std::get_if<std::string>(&valor)) cantidad = pf::real_desde_texto(*s);
    else cantidad = pf::real_desde_valor(valor);
    // Text that is no number, NaN and infinity end up as the same "N/D" as a null.
    if (!cantidad || !std::isfinite(*cantidad)) return "N/D";
    return pf::dinero_corto(*cantidad, {.sufijo_millones = "M", .sufijo_miles = "K", .separar_miles_en_bandas = true});
}

// Only a null shows "N/D". Unreadable text, NaN and infinity are shown as zero percent.
std::string _porcentaje(const Valor& valor) {
    if (pf::es_nulo(valor)) return "N/D";
    double v = _numero(valor, 0.0);
    if (!std::isfinite(v)) v = 0.0;
    return pf::miles(v, 1) + "%";
}

// Works on code points, so accented letters count as letters and are not split into bytes. A
// letter is upper case when the character before it is not a letter, lower case otherwise: "MUY
// ALTA" gives "Muy Alta", and "3m" gives "3M" because a digit also starts a word.
std::string titulo(std::string_view t) {
    const std::u32string cps = pf::a_codigos(t);
    std::string salida;
    bool previa_letra = false;
    for (char32_t c : cps) {
        const std::string uno = pf::desde_codigos(std::u32string(1, c));
        const bool letra = u_isalpha(static_cast<UChar32>(c));
        if (letra) salida += previa_letra ? pf::minusculas(uno) : pf::mayusculas(uno);
        else salida += uno;
        previa_letra = letra;
    }
    return salida;
}

// Looks up the trimmed, upper-case text, so " alto " gives "Alta". A text outside the table is
// shown in title case, and an empty or null value gives "Por revisar".
std::string _prioridad_visible(const Valor& valor) {
    static const std::map<std::string, std::string> niveles{{"CRÍTICO", "Crítica"},
                                                            {"CRITICO", "Crítica"},
                                                            {"MUY ALTA", "Muy alta"},
                                                            {"ALTA", "Alta"},
                                                            {"ALTO", "Alta"},
                                                            {"MEDIO", "Media"},
                                                            {"MODERADA", "Media"},
                                                            {"PUNTUAL", "Puntual"},
                                                            {"SOLO SKU", "Específica"},
                                                            {"SOLO CLIENTE", "Cuenta"},
                                                            {"CLIENTE + SKU", "Cuenta + producto"}};
    const std::string t = texto(valor);
    const auto it = niveles.find(pf::mayusculas(pf::recortar(t)));
    if (it != niveles.end()) return it->second;
    const std::string tt = titulo(t);
    return tt.empty() ? "Por revisar" : tt;
}

namespace {
// Label, background colour and text colour of one group. The pointers refer to string literals, so
// nothing has to be freed.
struct Bandeja {
    const char* etiqueta;
    const char* fondo;
    const char* texto;
};
// One table serves both the label and the colours, so the two cannot drift apart. Lookups only
// trim and upper-case, which is why the spelling with accents and the one without have separate
// keys.
const std::map<std::string, Bandeja>& bandejas() {
    static const std::map<std::string, Bandeja> b{{"ACTUAR HOY", {"Actuar hoy", "#FCE9E7", "#B9362B"}},
                                                  {"PREPARAR HOY", {"Preparar", "#FFF2D9", "#A56500"}},
                                                  {"ATENDER ESTA SEMANA", {"Esta semana", "#E8F0FF", "#2459B8"}},
                                                  {"REACTIVAR CARTERA", {"Reactivar", "#EFE8FF", "#6532C2"}},
                                                  {"PROXIMA GESTION", {"Próxima gestión", "#EEF0F4", "#555A66"}},
                                                  {"PRÓXIMA GESTIÓN", {"Próxima gestión", "#EEF0F4", "#555A66"}}};
    return b;
}
}  // namespace

// Returns the short label, which may differ from the stored name: "PREPARAR HOY" is shown as
// "Preparar". Unknown groups follow the same fallback as _prioridad_visible.
std::string _prioridad_operativa_visible(const Valor& valor) {
    const std::string t = texto(valor);
    const auto it = bandejas().find(pf::mayusculas(pf::recortar(t)));
    if (it != bandejas().end()) return it->second.etiqueta;
    const std::string tt = titulo(t);
    return tt.empty() ? "Por revisar" : tt;
}

// Returns background first, then text colour. Names outside the table, and empty ones, get the
// neutral grey pair.
std::pair<std::string, std::string> _color_prioridad_operativa(const Valor& valor) {
    const auto it = bandejas().find(pf::mayusculas(pf::recortar(texto(valor))));
    if (it != bandejas().end()) return {it->second.fondo, it->second.texto};
    return {"#F3F1F7", "#555266"};
}

// Escaping comes last, on the finished text; escaping the result again would show the entities
// themselves.
std::string _html(const Valor& valor) { return core::plataforma::escapar_html(texto(valor)); }

namespace {
// Replaces all occurrences in place. `de` must not be empty: find would match at every position
// and the loop would not end.
void reemplazar(std::string& s, std::string_view de, std::string_view a) {
    std::size_t pos = 0;
    while ((pos = s.find(de, pos)) != std::string::npos) {
        s.replace(pos, de.size(), a);
        // Continues after the inserted text, so a replacement that contains `de` is not replaced
        // again.
        pos += a.size();
    }
}
bool contiene(const std::string& s, std::string_view parte) { return s.find(parte) != std::string::npos; }
}  // namespace

// The replacements are case-sensitive, so each wording is listed in mixed case and in upper case;
// any other casing passes unchanged.
std::string _marca_visible(const Valor& valor) {
    std::string s = texto(valor);
    reemplazar(s, "Orbel", "DORVA");
    reemplazar(s, "ORBEL", "DORVA");
    reemplazar(s, "Recompra próxima", "Próxima recompra");
    reemplazar(s, "RECOMPRA PRÓXIMA", "PRÓXIMA RECOMPRA");
    return s;
}

// Searches for keywords in the key and the label together, and the first match decides. The order
// matters: key "PARTICIPACION_12M" with label "Peso en ventas" also contains "VENTA", but the
// share test comes earlier and wins. Without a match the label is returned as it came.
std::string _etiqueta_orden_visible(const Valor& clave, const Valor& etiqueta) {
    const std::string u = pf::mayusculas(texto(clave) + " " + texto(etiqueta));
    if (contiene(u, "UTILIDAD")) return "Clientes que más utilidad dejan";
    if (contiene(u, "RIESGO")) return "Clientes con mayor riesgo económico";
    if (contiene(u, "PARTICIP") || contiene(u, "PESO")) return "Clientes con mayor peso en las ventas";
    if (contiene(u, "VENTA") || contiene(u, "COMPRA")) return "Clientes que más han comprado";
    if (contiene(u, "PRIORIDAD")) return "Prioridad comercial";
    return texto(etiqueta);
}

// Builds the heading of a day: "2024-03-05" gives "MARTES 5 DE MARZO". A key that is not a date is
// returned unchanged.
std::string titulo_dia(const std::string& clave) {
    static const char* dias[] = {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"};
    static const char* meses[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                  "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    const auto f = pf::fecha_desde_iso(clave);
    if (!f) return clave;
    const auto ymd = f->ymd();
    const std::chrono::weekday wd{std::chrono::sys_days{std::chrono::days{f->dias}}};
    // c_encoding counts from Sunday as 0 while the table starts on Monday: Sunday becomes (0 + 6)
    // % 7 = 6 and Monday (1 + 6) % 7 = 0.
    const unsigned lunes_primero = (wd.c_encoding() + 6) % 7;
    return pf::mayusculas(dias[lunes_primero]) + " " + std::to_string(static_cast<unsigned>(ymd.day())) + " DE " +
           pf::mayusculas(meses[static_cast<unsigned>(ymd.month()) - 1]);
}

// ---- Record texts ---------------------------------------------------------------------

std::optional<std::pair<std::string, std::string>> _clave_cliente_universo(const RegistroAgenda& fila) {
    // Finds the key that identifies the client, from the strongest to the weakest: id, folded
    // name, then opportunity. The first part of the pair names the source, so an id "12" and a
    // client called "12" stay different.
    const Valor& id = fila["cliente_id_orbel"];
    const auto* s = std::get_if<std::string>(&id);
    // Only null and empty text count as no id. `fijado` is not used here, so a numeric id of 0 is
    // still an id.
    if (!pf::es_nulo(id) && !(s && s->empty())) return std::pair<std::string, std::string>{"ID", texto(id)};
    const std::string nombre = pf::plegar(pf::recortar(texto(fila["cliente"])));
    if (!nombre.empty()) return std::pair<std::string, std::string>{"NOMBRE", nombre};
    // Reached only when both id and name are missing. Two opportunities then count as two clients,
    // since nothing links them.
    const Valor& op = fijado(fila["oportunidad_id"]) ? fila["oportunidad_id"] : fila["clave_oportunidad"];
    const std::string t = pf::recortar(texto(op));
    if (!t.empty()) return std::pair<std::string, std::string>{"OP", t};
    return std::nullopt;
}

bool _es_historico_visual(const RegistroAgenda& fila) { return fila.historica; }

std::string motivo_comercial(const RegistroAgenda& fila) {
    // The item holds plain pointers into `fila`, null where the record lacks that part. They are
    // valid only while `fila` lives, so the item must not be kept beyond this call.
    const v6::GestionItem item{
        fila.op.vacio() ? nullptr : &fila.op,
        fila.gestion ? fila.gestion->capa.diagnostico_productos_v32.get() : nullptr,
        fila.gestion && fila.gestion->capa.ejecutivo_v33 ? &*fila.gestion->capa.ejecutivo_v33 : nullptr};
    return v6::motivo_comercial(agenda_comercial_orbel::Fila(fila.campos), item, fila.meta);
}

// Historic records get one fixed text and never reach the reason logic.
std::string _motivo_agenda_visible(const RegistroAgenda& fila) {
    if (_es_historico_visual(fila)) return "Cliente antiguo fuera de la agenda operativa";
    return motivo_comercial(fila);
}

// Tries three key names in the row, then in the operation, then in the metadata, and takes the
// first usable number. A value that cannot be used does not end the search: with "n/a" in the row
// and 45 in the operation, the result is 45.
std::optional<std::int64_t> _dias_sin_compra_registro(const RegistroAgenda& fila) {
    for (const Registro* fuente : {&fila.campos, &fila.op, &fila.meta}) {
        for (const char* clave : {"dias_sin_compra", "rec_dias_sin_compra", "dias_desde_ultima_compra"}) {
            const Valor& v = (*fuente)[clave];
            if (pf::es_nulo(v)) continue;
            if (const auto* d = std::get_if<double>(&v); d && std::isnan(*d)) continue;
            std::optional<double> x;
            if (const auto* s = std::get_if<std::string>(&v)) x = pf::real_desde_texto(*s);
            else x = pf::real_desde_valor(v);
            // The bound stays below the largest int64, about 9.22e18, because casting a larger
            // double is undefined behaviour.
            if (!x || !std::isfinite(*x) || std::fabs(*x) > 9e18) continue;
            // Drops the fraction towards zero: 12.9 days count as 12.
            return static_cast<std::int64_t>(std::trunc(*x));
        }
    }
    return std::nullopt;
}

std::string accion_calendario(const RegistroAgenda& fila, const Valor& fecha_gestion) {
    // A record without temporal data is passed on as a null pointer.
    return v6::accion_calendario(fila.temporal ? &*fila.temporal : nullptr, fecha_gestion);
}

// Sorts by the chosen economic figure and, within equal figures, by commercial priority. It works
// on pointers, so the records neither move nor get copied, and they must outlive the returned
// view.
Vista ordenar_vista(Vista registros, std::string_view orden) {
    const std::string o = pf::mayusculas(pf::recortar(orden));
    // Any other name, "PRIORIDAD" included, leaves `campo` null. All economic keys are then the
    // same {0, 0.0} and the priority alone decides.
    const char* campo = o == "VENTA_12M"           ? "venta_pagada_12m"
                        : o == "UTILIDAD_12M"      ? "utilidad_ajustada_12m"
                        : o == "PARTICIPACION_12M" ? "participacion_12m_pct"
                        : o == "RIESGO_ECONOMICO"  ? "riesgo_economico"
                                                   : nullptr;
    struct Clave {
        std::pair<int, double> economica;
        v3::ClavePrioridad prioridad;
    };
    // The keys are computed once per record, not in each comparison. claves[i] belongs to
    // registros[i], which is why the sort moves indices and leaves both vectors in place.
    std::vector<Clave> claves;
    claves.reserve(registros.size());
    for (const auto* r : registros) {
        const agenda_comercial_orbel::Fila f(r->campos);
        claves.push_back(
            {campo ? v3::_clave_descendente(f[campo]) : std::pair<int, double>{0, 0.0}, v3::clave_prioridad(f)});
    }
    std::vector<std::size_t> idx(registros.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // A stable sort keeps records with equal keys in the order they came in, so repeated calls do
    // not shuffle the list.
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        if (claves[a].economica != claves[b].economica) return claves[a].economica < claves[b].economica;
        return claves[a].prioridad < claves[b].prioridad;
    });
    Vista salida;
    salida.reserve(idx.size());
    for (std::size_t i : idx) salida.push_back(registros[i]);
    return salida;
}

// The same order as ordenar_vista, returned as independent records: only pointers move during the
// sort, and each record is copied once at the end.
Registros ordenar_registros(const Registros& registros, std::string_view orden) {
    std::vector<const RegistroAgenda*> punteros;
    punteros.reserve(registros.size());
    for (const auto& r : registros) punteros.push_back(&r);
    Registros salida;
    salida.reserve(registros.size());
    for (const auto* r : ordenar_vista(std::move(punteros), orden)) salida.push_back(*r);
    return salida;
}

// ---- Filtering ------------------------------------------------------------------------

namespace {
// The filter values as the comparisons use them: upper case, the search folded.
struct FiltrosPreparados {
    // Prepared once per selection, so the loop over the records does not convert the same filter
    // values again for each one.
    std::string familia, bandeja, nivel, direccion, busqueda;
    explicit FiltrosPreparados(const FiltrosAgenda& f)
        : familia(pf::mayusculas(f.familia)),
          bandeja(pf::mayusculas(f.bandeja)),
          nivel(pf::mayusculas(f.nivel)),
          direccion(pf::mayusculas(f.direccion)),
          busqueda(pf::plegar(pf::recortar(f.busqueda))) {}
};

// An empty filter accepts every record, and the filters that are set must all hold. The ui_ fields
// are compared as they are, so they must already be in upper case; only where one is empty is its
// value derived from the record's own fields.
bool cumple(const RegistroAgenda& r, const FiltrosPreparados& f, const std::string& hoy) {
    if (!f.familia.empty()) {
        std::string v = r.ui_familia;
        // The family falls back to `motor_origen` when `familia_v3` is not set.
        if (v.empty()) v = pf::mayusculas(texto(fijado(r["familia_v3"]) ? r["familia_v3"] : r["motor_origen"]));
        if (f.familia != v) return false;
    }
    if (!f.bandeja.empty()) {
        const std::string v = r.ui_grupo.empty() ? pf::mayusculas(texto(r["grupo_agenda"])) : r.ui_grupo;
        if (f.bandeja != v) return false;
    }
    if (!f.nivel.empty()) {
        std::string v = r.ui_nivel;
        if (v.empty()) {
            const Valor& n = fijado(r.meta["nivel"])   ? r.meta["nivel"]
                             : fijado(r["familia_v3"]) ? r["familia_v3"]
                                                       : r["motor_origen"];
            // Compares the label the user sees, not the stored word: a record stored as "ALTO" is
            // shown as "Alta" and so matches the filter "ALTA".
            v = pf::mayusculas(_prioridad_visible(n));
        }
        if (f.nivel != v) return false;
    }
    if (!f.direccion.empty()) {
        std::string responsable = texto(r["responsable_gestion"]);
        if (responsable.empty()) responsable = texto(r.op["responsable"]);
        // Keeps the date part of a date-time: "2024-03-05T09:00" becomes "2024-03-05". It counts
        // code points, so the cut never splits a character.
        auto diez = [](const std::string& t) {
            const auto c = pf::a_codigos(t);
            return c.size() > 10 ? pf::desde_codigos(c.substr(0, 10)) : t;
        };
        // The row's own date has priority, and the operation's is read only when the row has none.
        // The owner above follows the same rule.
        std::string proxima = diez(texto(r["fecha_proxima_gestion"]));
        if (proxima.empty()) proxima = diez(texto(r.op["proxima_gestion"]));
        // The three signals exclude one another: no owner; an owner but no next date; an owner and
        // a date already past. A record without an owner is therefore never listed as overdue,
        // however old its date.
        if (f.direccion == "SIN RESPONSABLE" && !responsable.empty()) return false;
        if (f.direccion == "SIN PRÓXIMA FECHA" && (responsable.empty() || !proxima.empty())) return false;
        // Dates are compared as text, which follows the calendar only while `hoy` and the stored
        // date are both year-month-day with leading zeros. A date equal to `hoy` is not overdue.
        if (f.direccion == "GESTIÓN VENCIDA" && (responsable.empty() || proxima.empty() || !(proxima < hoy)))
            return false;
    }
    // `ui_search` must already be folded like the search text. A record whose `ui_search` is empty
    // matches no search.
    if (!f.busqueda.empty() && r.ui_search.find(f.busqueda) == std::string::npos) return false;
    return true;
}
}  // namespace

bool _registro_cumple(const RegistroAgenda& r, const FiltrosAgenda& f, const std::string& hoy) {
    // Prepares the filters again on each call; filtrar_agenda prepares them once for its whole
    // pass.
    return cumple(r, FiltrosPreparados(f), hoy);
}

// Chooses the records for a view and counts them by state. The result holds pointers into `modelo`
// and `historicos`, so both must outlive it and must not be changed meanwhile. Either may be null
// and then counts as empty.
SeleccionAgenda filtrar_agenda(const AgendaV6* modelo, const Registros* historicos, const FiltrosAgenda& f,
                               const std::string& hoy) {
    // Static so that the references below remain valid when an input is null.
    static const Registros vacia;
    const Registros& cal = modelo ? modelo->calendario : vacia;
    const Registros& sin = modelo ? modelo->sin_fecha : vacia;
    const Registros& his = historicos ? *historicos : vacia;
    // Only "HISTORICA" and "TODAS" are treated specially; an empty or any other name gives the
    // recommended portfolio.
    const std::string cartera = f.cartera.empty() ? "RECOMENDADA" : pf::mayusculas(f.cartera);
    Vista con_fecha, sin_fecha;
    const FiltrosPreparados preparados(f);
    // Appends the matching records in the order of their source, so historic ones follow the
    // undated ones until the sort.
    auto tomar = [&](const Registros& fuente, std::vector<const RegistroAgenda*>& destino) {
        for (const auto& r : fuente)
            if (cumple(r, preparados, hoy)) destino.push_back(&r);
    };
    // A management signal (no owner, no next date, overdue) is a case's: the
    // historic clients hold none, so none is listed under one, whatever the
    // portfolio, and DIRECCIÓN's count of a signal is what its jump lists.
    const bool senal_de_gestion = !preparados.direccion.empty();
    if (cartera == "HISTORICA") {
        if (!senal_de_gestion) tomar(his, sin_fecha);
    } else {
        tomar(cal, con_fecha);
        tomar(sin, sin_fecha);
        if (cartera == "TODAS" && !senal_de_gestion) tomar(his, sin_fecha);
    }
    SeleccionAgenda s;
    s.calendario = std::move(con_fecha);
    // Only the undated list is sorted; the dated one keeps the order of the model's calendar.
    s.sin_fecha = ordenar_vista(std::move(sin_fecha), f.orden.empty() ? "PRIORIDAD" : f.orden);
    for (const auto* v : {&s.calendario, &s.sin_fecha})
        for (const auto* r : *v) {
            // Each listed record adds to exactly one counter, so the three add up to the size of
            // both lists. A record with both flags counts as scheduled for the future, because
            // that test comes first.
            if (r->es_programada_futura) ++s.programadas_futuras;
            else if (r->sin_proxima_fecha) ++s.sin_proxima_fecha;
            else ++s.requieren_atencion;
        }
    return s;
}

// ---- Invoice lines ----------------------------------------------------------------------

namespace {
// These three arrays are parallel: position i is the same class in each. The position also indexes
// `por_clase` and sets the order of the phrases, so a new class needs an entry in all three, a
// larger `por_clase` and a higher bound in each loop.
const char* CLASES[] = {"VENTA NORMAL", "POSIBLE BONIFICACIÓN", "BONIFICACIÓN CONFIRMADA", "POR REVISAR"};
const char* PALABRAS[] = {"venta normal", "posible bonificación", "bonificación confirmada", "por revisar"};
const char* FRASES[] = {"ventas normales", "posible bonificación", "bonificación confirmada", "líneas por revisar"};
// Compares the exact text and gives -1 for an unknown class, which callers must test before using
// it as an index.
int indice_clase(const std::string& c) {
    for (int i = 0; i < 4; ++i)
        if (c == CLASES[i]) return i;
    return -1;
}
}  // namespace

// A stored classification found in the table wins. Otherwise the figures decide: any bonus line
// makes it a possible bonus, then any amount other than zero a normal sale. With no bonus lines,
// an amount of -120 is a normal sale, while 0 or NaN remains to be reviewed.
std::string _clasificacion_comercial_visible(const LineaAgrupada& fila) {
    static const std::map<std::string, std::string> guardadas{{"VENTA_NORMAL", "VENTA NORMAL"},
                                                              {"NORMAL", "VENTA NORMAL"},
                                                              {"POSIBLE_BONIFICACION", "POSIBLE BONIFICACIÓN"},
                                                              {"POSIBLE BONIFICACION", "POSIBLE BONIFICACIÓN"},
                                                              {"BONIFICACION_CONFIRMADA", "BONIFICACIÓN CONFIRMADA"},
                                                              {"BONIFICACION CONFIRMADA", "BONIFICACIÓN CONFIRMADA"}};
    const auto it = guardadas.find(pf::mayusculas(pf::recortar(fila.clasificacion_comercial)));
    if (it != guardadas.end()) return it->second;
    if (fila.lineas_bonificadas != 0) return "POSIBLE BONIFICACIÓN";
    if (std::fabs(fila.importe) > 0) return "VENTA NORMAL";
    return "POR REVISAR";
}

// Describes an invoice that mixes classes, and gives empty text for fewer than two different ones.
// The phrases follow the order of CLASES, not that of the lines: "POR REVISAR" then "VENTA NORMAL"
// still names the normal sales first.
std::string _resumen_factura_mixta(const std::vector<std::string>& clases) {
    std::vector<std::string> distintas;
    for (const auto& c : clases)
        if (std::find(distintas.begin(), distintas.end(), c) == distintas.end()) distintas.push_back(c);
    if (distintas.size() < 2) return "";
    std::vector<std::string> frases;
    for (int i = 0; i < 4; ++i)
        if (std::find(distintas.begin(), distintas.end(), CLASES[i]) != distintas.end()) frases.push_back(FRASES[i]);
    return "FACTURA MIXTA · " + pf::unir(frases, " + ");
}

// Groups the lines by date, folio and product, and describes the groups whose quantities fall in
// at least two classes. Ten normal units and two of possible bonus give one text with a total of
// 12 and both parts; twelve normal units give none.
std::vector<std::string> _composiciones_mixtas_producto(const std::vector<LineaAgrupada>& filas) {
    struct Grupo {
        std::string fecha, folio;
        std::int64_t producto = 0;
        double total = 0;
        double por_clase[4] = {0, 0, 0, 0};
    };
    std::vector<Grupo> grupos;
    for (const auto& f : filas) {
        std::string folio = pf::recortar(f.documento);
        // Lines without a folio share this name, so those of the same day and product form one
        // group.
        if (folio.empty()) folio = "SIN FOLIO";
        const std::string fecha =
            pf::a_codigos(f.fecha).size() > 10 ? pf::desde_codigos(pf::a_codigos(f.fecha).substr(0, 10)) : f.fecha;
        // A linear search over a vector keeps the groups in order of first appearance, which is
        // the order of the result.
        auto it = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) {
            return g.fecha == fecha && g.folio == folio && g.producto == f.producto_id_orbel;
        });
        // The iterator is taken from insert because growing the vector invalidates the earlier
        // one.
        if (it == grupos.end()) it = grupos.insert(grupos.end(), Grupo{fecha, folio, f.producto_id_orbel});
        // One NaN would turn the whole group's total into NaN, so it counts as zero units.
        const double qty = std::isnan(f.cantidad) ? 0.0 : f.cantidad;
        it->total += qty;
        const int c = indice_clase(_clasificacion_comercial_visible(f));
        if (c >= 0) it->por_clase[c] += qty;
    }
    std::vector<std::string> salida;
    for (const auto& g : grupos) {
        std::vector<std::string> partes;
        // Sums of doubles leave residues: 0.1 + 0.2 - 0.3 gives about 5.6e-17, not 0. The
        // tolerance keeps a class whose sales and returns cancel out from appearing as a part.
        for (int i = 0; i < 4; ++i)
            if (std::fabs(g.por_clase[i]) > 1e-12) partes.push_back(pf::miles(g.por_clase[i], 2) + " " + PALABRAS[i]);
        if (partes.size() < 2) continue;
        salida.push_back(g.fecha + " · " + g.folio + " · " + pf::miles(g.total, 2) + " unidades totales · " +
                         pf::unir(partes, " · "));
    }
    return salida;
}

// Divides the total by the quantity: 150 over 12 gives 12.5, and a return of -100 over -4 gives
// 25. A missing figure or a quantity of zero gives no value; NaN is read as zero, so a NaN
// quantity gives none either.
std::optional<double> _valor_unitario(std::optional<double> total, std::optional<double> cantidad) {
    if (!total || !cantidad) return std::nullopt;
    const double q = std::isnan(*cantidad) ? 0.0 : *cantidad;
    if (std::fabs(q) < 1e-12) return std::nullopt;
    return (std::isnan(*total) ? 0.0 : *total) / q;
}

// The second id is used only when the first is null. A first id that is present but unreadable
// gives nothing and does not fall back to the second.
std::optional<std::int64_t> producto_foco(const Valor& producto_id, const Valor& producto_id_meta) {
    const Valor& v = pf::es_nulo(producto_id) ? producto_id_meta : producto_id;
    if (pf::es_nulo(v)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&v)) {
        // NaN, infinity and numbers near the int64 limit are refused before the cast, which is
        // undefined for them. An accepted double loses its fraction: 12.0 gives 12.
        if (!std::isfinite(*d) || std::fabs(*d) > 9e18) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(*d));
    }
    if (const auto* s = std::get_if<std::string>(&v)) return pf::entero_desde_texto(*s);
    return pf::entero_desde_valor(v);
}

}  // namespace core::servicios::agenda
