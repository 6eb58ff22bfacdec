/*
 * Turns one read of the follow-up store into the board's cases and into the texts, counters and
 * filters shown over them. leer_tablero fetches the data and passes it to fusionar, which groups
 * the log by key into statistics, lays the values in force over each current row, names its main
 * signal and keeps one case per key. The later functions only read that result, joining a case to
 * its statistics by clave_seguimiento. The visible state comes from _estado_visible throughout, so
 * counters, filters and cards agree for the same `hoy`. Apart from leer_tablero, the functions
 * work on the values they are given.
 */
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"

#include <algorithm>
#include <regex>
#include <set>
#include <unordered_map>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::seguimiento_vista_base_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace vig = seguimiento_datos_vigentes_v18;

namespace {

// The first `n` code points of a text.
std::string primeros(const std::string& s, std::size_t n) {
    // Steps by the length each lead byte announces. A stray continuation byte counts as one
    // character, and the min keeps a sequence truncated at the end from moving past the text.
    std::size_t i = 0, cuenta = 0;
    while (i < s.size() && cuenta < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t largo = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i = std::min(s.size(), i + largo);
        ++cuenta;
    }
    return s.substr(0, i);
}

// Writes `out` only on success, so a caller's default survives a failed read. A position beyond
// the end is refused by the first test, which lets leer_iso advance without checking.
bool digitos(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int r = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
    }
    out = r;
    return true;
}

std::size_t largo_codigo(unsigned char c) {
    return c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
}

// The ISO date-time reading: date, one separator, HH[:MM[:SS[.f]]], optional
// offset (Z, ±HH[:MM[:SS]], ±HHMM); the whole text must be read.
std::optional<FechaHora> leer_iso(std::string_view s) {
    if (s.size() < 10) return std::nullopt;
    const auto dia = pf::fecha_desde_iso(s.substr(0, 10));
    // The dashes are required here explicitly, whatever other date forms fecha_desde_iso takes.
    // The size test above makes both indexes valid.
    if (!dia || s[4] != '-' || s[7] != '-') return std::nullopt;
    FechaHora r{*dia, 0, 0};
    if (s.size() == 10) return r;
    // The separator may be any one character, "T" and a space alike, and a multi-byte one is
    // skipped whole.
    std::size_t p = 10 + largo_codigo(static_cast<unsigned char>(s[10]));
    int h = 0, mi = 0, se = 0, micro = 0;
    if (!digitos(s, p, 2, h) || h > 23) return std::nullopt;
    p += 2;
    if (p < s.size() && s[p] == ':') {
        if (!digitos(s, p + 1, 2, mi) || mi > 59) return std::nullopt;
        p += 3;
        if (p < s.size() && s[p] == ':') {
            if (!digitos(s, p + 1, 2, se) || se > 59) return std::nullopt;
            p += 3;
            if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
                ++p;
                std::size_t n = 0;
                // Keeps six digits and drops the rest, then scales shorter fractions up: ".5"
                // reads 5 and becomes 500000, while ".1234567" gives 123456. A point or comma
                // without digits makes the whole text unreadable.
                while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                    if (n < 6) micro = micro * 10 + (s[p] - '0');
                    ++n;
                    ++p;
                }
                if (n == 0) return std::nullopt;
                for (std::size_t k = n; k < 6; ++k) micro *= 10;
            }
        }
    }
    // The offset is checked for form but not applied: "10:00+02:00" and "10:00Z" both give 36000
    // seconds, so moments are compared by their written clock time.
    if (p < s.size()) {
        if (s[p] == 'Z' && p + 1 == s.size()) {
            p = s.size();
        } else if (s[p] == '+' || s[p] == '-') {
            int oh = 0, om = 0, os = 0;
            if (!digitos(s, p + 1, 2, oh) || oh > 23) return std::nullopt;
            p += 3;
            if (p < s.size() && s[p] == ':') {
                if (!digitos(s, p + 1, 2, om) || om > 59) return std::nullopt;
                p += 3;
                if (p < s.size() && s[p] == ':') {
                    if (!digitos(s, p + 1, 2, os) || os > 59) return std::nullopt;
                    p += 3;
                }
            } else if (p < s.size()) {
                // The compact form, as in "+0230", takes minutes only; anything left after them
                // fails the final length test.
                if (!digitos(s, p, 2, om) || om > 59) return std::nullopt;
                p += 2;
            }
        } else {
            return std::nullopt;
        }
    }
    if (p != s.size()) return std::nullopt;
    r.segundos = h * 3600 + mi * 60 + se;
    r.microsegundos = micro;
    return r;
}

// The first of the fields that is set as stored (else the last one's value).
Valor primero_puesto(const Registro& fila, std::initializer_list<std::string_view> campos) {
    // When none is set the result is a null value. Set is meant as in _puesto, so a zero or an
    // empty text lets the next field answer.
    for (auto c : campos)
        if (_puesto(fila[c])) return fila[c];
    return Valor{};
}

std::string entero(std::int64_t v) { return std::to_string(v); }
std::string dias(std::int64_t v) { return entero(v) + " " + pf::segun_cantidad(v, "día", "días"); }

// A state read by `_estado_visible` that closes the case.
bool cerrado(const std::string& est) { return vocabulario_casos::cierre_normalizado(est); }

}  // namespace

// ---- Display formatters -------------------------------------------------------------------

std::string _txt(const Valor& v) {
    if (pf::es_nulo(v)) return {};
    if (const auto* s = std::get_if<std::string>(&v)) return pf::recortar(*s);
    return pf::recortar(pf::texto_valor(v));
}

// Zero, 0.0, false and empty text count as not set. Text made only of spaces does count as set,
// although _txt turns it into an empty text, so the two tests are not interchangeable.
bool _puesto(const Valor& v) {
    if (pf::es_nulo(v)) return false;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
    return !std::get<std::string>(v).empty();
}

std::string _usuario_visible(const Valor& v) {
    // The program's automatic user, today's or the earlier one, shows by the
    // program's name; any other name shows as stored.
    const std::string s = _txt(v);
    // Empty stays empty so that the callers can put their own words, such as "Sin responsable".
    return s.empty() ? s : vocabulario_casos::usuario_visible(Valor{s});
}

std::optional<Fecha> _fecha(const Valor& v) {
    // Takes ten characters but then asks for ten bytes, so a text with a multi-byte character
    // among its first ten is refused before the dash positions are read.
    const std::string s = primeros(_txt(v), 10);
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    return pf::fecha_desde_iso(s);
}

std::string _fecha_visible(const Valor& v) {
    const auto d = _fecha(v);
    return d ? pf::texto_dmy(*d) : "—";
}

FechaHora _fecha_hora(const Valor& v) {
    const std::string s = _txt(v);
    if (s.empty()) return {};
    if (auto r = leer_iso(s)) return *r;
    // A readable date with an unreadable time still counts, at midnight: "2026-03-05 25:00" gives
    // 5 March 2026 at 00:00.
    if (auto d = _fecha(Valor{s})) return FechaHora{*d, 0, 0};
    return {};
}

std::string _estado_visible(const Registro& fila, Fecha hoy) {
    // The stored text read as the case rule reads it: an older "Hecha" is HECHO.
    std::string estado = vocabulario_casos::estado_normal(fila["estado"]);
    if (estado.empty()) estado = "PENDIENTE";
    // The closure is tested before the date, so a closed case never turns overdue, however old its
    // next date is.
    if (cerrado(estado)) return estado;
    // VENCIDA is worked out here and replaces the stored state. A PENDIENTE case due on 4 March is
    // still PENDIENTE on 4 March and becomes VENCIDA on 5 March; without a readable date it keeps
    // its state.
    const auto prox = _fecha(fila["fecha_proxima_gestion"]);
    if (prox && *prox < hoy) return "VENCIDA";
    return estado;
}

std::string _situacion(const Registro& fila) {
    std::string c = _txt(fila["comentario"]);
    return c.empty() ? SIN_COMENTARIO : c;
}

// ---- Case rules ---------------------------------------------------------------------------

bool _es_gestion_real(const Registro& mov) {
    // A word on DORVA's closure, as the case's walk reads it, also one stored
    // before such words carried their own follow-up kind.
    if (mov.contiene(seguimiento_panel::PALABRA_SOBRE_CIERRE) &&
        mov[seguimiento_panel::PALABRA_SOBRE_CIERRE] == Valor{std::int64_t{1}})
        return false;
    // The mark tested above is put on history rows by consultar_seguimientos; a row without it is
    // judged by these four fields alone.
    return gestion_previa::es_gestion(mov["usuario"], mov["origen"], mov["tipo_contacto"], mov["estado"]);
}

namespace {

// The trimmed, non-empty pieces of a factor text between its "·" separators.
std::vector<std::string> palabras_factor(std::string_view texto) {
    static constexpr std::string_view PUNTO_MEDIO = "·";
    std::vector<std::string> r;
    for (std::size_t inicio = 0;;) {
        const std::size_t fin = texto.find(PUNTO_MEDIO, inicio);
        // With no separator left, `fin` is npos and serves as the length, which takes the rest of
        // the text. Blank pieces vanish, so "A ·  · B" gives "A" and "B".
        std::string pieza = pf::recortar(texto.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio));
        if (!pieza.empty()) r.push_back(std::move(pieza));
        if (fin == std::string_view::npos) return r;
        inicio = fin + PUNTO_MEDIO.size();
    }
}

}  // namespace

// Builds the main signal and at most three factors of a case. The ranking comes from
// jerarquia_senales, with the row's own fields as a fallback when that gives nothing usable.
Jerarquia _jerarquia(const Registro& fila, const seguimiento_panel::Inteligencia* inteligencia) {
    const std::string clave = _txt(primero_puesto(fila, {"clave_seguimiento", "clave_oportunidad"}));
    Registro combinado = fila;
    if (inteligencia) {
        // The task stored under the key overrides the row's fields in the combined copy, while
        // `fila` goes on unchanged as the second argument. poner_inteligencia keeps one entry per
        // key, so the search can stop at the first match.
        for (const auto& [k, entrada] : inteligencia->por_clave) {
            if (k != clave) continue;
            for (const auto& [campo, valor] : entrada) combinado.poner(campo, valor);
            break;
        }
    }
    agenda_seguimiento_explicable::JerarquiaSenales respuesta;
    // A failure in the ranking leaves an empty answer, and the fallback below names the signal.
    // One bad row therefore does not stop the whole board.
    try {
        respuesta = agenda_seguimiento_explicable::jerarquia_senales(combinado, fila);
    } catch (...) {
        respuesta = {};
    }
    Jerarquia r;
    r.principal = pf::recortar(respuesta.principal);
    // The generic title is treated like an empty one, so that the detector, the description or the
    // recommended action can say something more precise, in that order.
    if (r.principal.empty() || r.principal == "REVISAR OPORTUNIDAD") {
        r.principal = etiquetas::descripcion_visible(
            _txt(primero_puesto(fila, {"detector", "descripcion", "accion_recomendada"})));
        if (r.principal.empty()) r.principal = "SEÑAL COMERCIAL";
    }
    std::vector<std::string> candidatos;
    for (const auto& s : respuesta.secundarias) {
        std::string t = pf::recortar(s);
        if (!t.empty()) candidatos.push_back(std::move(t));
    }
    const std::string desc = etiquetas::descripcion_visible(_txt(fila["descripcion"]));
    // The description goes in last, so it is the first to lose its place when three factors are
    // already taken. A long one is left out altogether.
    if (!desc.empty() && pf::longitud(desc) <= 54) candidatos.push_back(desc);
    // A candidate is read as its words between "·": a word the card shows
    // already (in the principal or an earlier factor, in any case) is left
    // out, so a state label that repeats the detector adds only what is new.
    std::set<std::string> vistos{pf::plegar(r.principal)};
    for (const auto& palabra : palabras_factor(r.principal)) vistos.insert(pf::plegar(palabra));
    // With principal "MARGEN" and candidates "Margen · Alta", "alta" and "Baja", the factors are
    // "Alta" and "Baja": the second candidate brings nothing new and takes none of the three
    // places.
    for (const auto& c : candidatos) {
        if (r.factores.size() >= 3) break;
        std::vector<std::string> nuevas;
        for (auto& palabra : palabras_factor(c))
            if (vistos.insert(pf::plegar(palabra)).second) nuevas.push_back(std::move(palabra));
        if (!nuevas.empty()) r.factores.push_back(pf::unir(nuevas, " · "));
    }
    return r;
}

// Walks one key's movements from oldest to newest, so the first real management met is the first
// one and the last met is the latest. Dates that are missing leave the day counts unset rather
// than zero.
Estadisticas _estadisticas_movimientos(const std::vector<Registro>& movimientos, Fecha hoy) {
    // Sorts pointers instead of copying rows; they point into `movimientos`, which must stay
    // unchanged until the function returns.
    std::vector<std::pair<FechaHora, const Registro*>> orden;
    orden.reserve(movimientos.size());
    for (const auto& m : movimientos) orden.emplace_back(_fecha_hora(m["fecha"]), &m);
    std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Estadisticas e;
    // Counts every row of the key, including assignments and earlier episodes, so it can exceed
    // gestiones_reales.
    e.movimientos = static_cast<std::int64_t>(movimientos.size());
    const Registro* primera = nullptr;
    const Registro* ultima = nullptr;
    const Registro* asignacion = nullptr;
    for (const auto& [fh, m] : orden) {
        // An earlier episode's management is history, not this case's.
        const bool anterior = m->contiene(seguimiento_panel::EPISODIO_ANTERIOR) &&
                              (*m)[seguimiento_panel::EPISODIO_ANTERIOR] == Valor{std::int64_t{1}};
        const bool real = !anterior && _es_gestion_real(*m);
        if (real) {
            ++e.gestiones_reales;
            if (!primera) primera = m;
            ultima = m;
            // Counted only among real managements of the episode in force, so postponements before
            // a closure do not make the new episode look repeatedly postponed.
            if (pf::mayusculas(_txt((*m)["estado"])) == "POSPUESTO") ++e.posposiciones;
        }
        // Taken outside the test for real managements, since the assignment only serves as the
        // starting point for the time to the first one.
        if (!asignacion && pf::mayusculas(_txt((*m)["tipo_contacto"])) == "ASIGNACION") asignacion = m;
    }
    if (ultima) {
        e.ultima_gestion = *ultima;
        // A latest management on 2 March read on 10 March gives 8. One dated after `hoy` gives 0
        // instead of a negative count.
        if (const auto d = _fecha((*ultima)["fecha"])) e.dias_sin_movimiento = std::max<std::int64_t>(0, hoy - *d);
    }
    if (primera) e.primera_gestion = *primera;
    // Needs both ends: an assignment on 1 March and a first management on 5 March give 4 days, and
    // a management dated before the assignment gives 0.
    if (primera && asignacion) {
        const auto dp = _fecha((*primera)["fecha"]);
        const auto da = _fecha((*asignacion)["fecha"]);
        if (dp && da) e.tiempo_primera_gestion = std::max<std::int64_t>(0, *dp - *da);
    }
    return e;
}

// The board's order as a key to be sorted ascending: rows in the latest run first, then the newest
// activity, then the client's folded name. fusionar and filtrar both use it, so a change here
// moves the choice of duplicates as well as the listing.
std::tuple<bool, std::int64_t, std::string> _prioridad_orden(const Registro& fila) {
    const Valor valor =
        primero_puesto(fila, {"_seg_fecha_actividad", "__torvane_fecha_actividad", "fecha", "fecha_deteccion"});
    // Only the first field that is set is read. If its text is no date, the later fields are not
    // tried and the row counts as undated.
    const FechaHora dt = _fecha_hora(valor);
    std::int64_t sello = 0;
    if (!dt.es_minima()) {
        // Packs the moment into one number whose order is that of time: 5 March 2026 at 14:07:09
        // gives 20260305 and 140709, joined as 20260305140709. That needs 64 bits. It is returned
        // negated so that newer sorts first, and an undated row, at 0, falls behind the dated
        // ones.
        const std::int64_t fecha = std::int64_t(dt.dia.anio()) * 10000 + dt.dia.mes() * 100 + dt.dia.dia();
        const std::int64_t hora = (dt.segundos / 3600) * 10000 + (dt.segundos / 60 % 60) * 100 + dt.segundos % 60;
        sello = fecha * 1000000 + hora;
    }
    const Valor& actual = fila["es_actual"];
    // Only an explicit false sends a row to the back. A row without the field, as when fusionar
    // runs with no resolver entry, counts as current.
    const bool fuera = std::holds_alternative<bool>(actual) && !std::get<bool>(actual);
    return {fuera, -sello, pf::plegar(_txt(fila["cliente"]))};
}

// Reads the number standing before a pattern: "3 SKU ABANDONADOS" with "SKU ABANDONADOS?" gives 3.
// The pattern is inserted as a regular expression and matched against uppercased text, so it must
// be written in capitals and with any special characters escaped.
std::optional<std::int64_t> _numero_detector(const Valor& detector, const std::string& patron) {
    const std::string texto = pf::mayusculas(_txt(detector));
    std::smatch m;
    const std::regex re("(\\d+)\\s+" + patron);
    if (!std::regex_search(texto, m, re)) return std::nullopt;
    return pf::entero_desde_texto(m[1].str());
}

// Looks for the words anywhere in the three fields joined, so a match inside a longer word counts
// too. _seg_principal is filled by fusionar; before that only the detector and the family decide.
bool _es_senal_producto(const Registro& fila) {
    const std::string t =
        pf::mayusculas(_txt(fila["detector"]) + " " + _txt(fila["_seg_principal"]) + " " + _txt(fila["familia"]));
    for (const char* p : {"MARGEN", "RECOMPRA", "CROSS", "PRECIO", "SKU", "PRODUCTO"})
        if (t.find(p) != std::string::npos) return true;
    return false;
}

// Writes the keys that _empresa_corte and contexto_agenda read. When `corte` is set,
// _empresa_corte answers from this context without opening the store.
Registro _contexto_evidencia(const Registro& fila, const Valor& corte, const Valor& empresa_id) {
    const auto o_bien = [&](std::string_view a, const Valor& b) { return _puesto(fila[a]) ? fila[a] : b; };
    const Valor producto = o_bien("__torvane_producto_id_objetivo", fila["producto_id_orbel"]);
    Registro r;
    r.poner("empresa_id", empresa_id);
    r.poner("corte", corte);
    r.poner("oportunidad_id", fila["oportunidad_id"]);
    r.poner("clave_oportunidad", o_bien("clave_oportunidad", fila["clave_seguimiento"]));
    r.poner("cliente_id_orbel", fila["cliente_id_orbel"]);
    r.poner("cliente", fila["cliente"]);
    r.poner("familia", fila["familia"]);
    r.poner("detector", o_bien("detector", fila["_seg_principal"]));
    r.poner("producto_id_orbel", producto);
    // The same product goes under both keys because contexto_agenda prefers objetivo_producto_id
    // and only then looks at producto_id_orbel.
    r.poner("objetivo_producto_id", producto);
    r.poner("objetivo_producto", o_bien("__torvane_producto_objetivo", Valor{std::string()}));
    r.poner("objetivo_sku", o_bien("__torvane_sku_objetivo", Valor{std::string()}));
    return r;
}

// ---- One read merged into cases -------------------------------------------------------------

bool Caso::operator==(const Caso& o) const {
    // With equal sizes, finding each key of one row in the other is enough, whatever the field
    // order. Without the size test an extra field in `o` would go unseen, and the contiene test
    // tells an absent field from one holding null.
    if (factores != o.factores || fila.size() != o.fila.size()) return false;
    for (const auto& [k, v] : fila)
        if (!o.fila.contiene(k) || !(o.fila[k] == v)) return false;
    return true;
}

std::string clave_caso(const Registro& fila) {
    return _txt(primero_puesto(fila, {"clave_seguimiento", "clave_oportunidad"}));
}

const Estadisticas& estadisticas_de(const std::map<std::string, Estadisticas>& stats, const Registro& fila) {
    // A key without history gets one shared empty record, so callers need no null test and the
    // case reads as having no managements. Otherwise the reference points into `stats`, which must
    // outlive its use.
    static const Estadisticas vacia{};
    const auto it = stats.find(_txt(fila["clave_seguimiento"]));
    return it == stats.end() ? vacia : it->second;
}

// Works in three passes: statistics per key from the whole log, then one candidate per current
// row, then one case per key in board order. Without `resolver` the rows keep the values they came
// with.
Fusion fusionar(const seguimiento_panel::VistaSeguimiento& datos, const vig::Vigentes* resolver, Fecha hoy,
                const DiaEnVentas& dia_en_ventas, std::optional<Fecha> hoy_en_ventas) {
    Fusion r;
    std::unordered_map<std::string, std::vector<Registro>> grupos;
    // The groups hold copies of the rows, in the order of the log. A key gets statistics even if
    // no case of it reaches the board.
    for (const auto& mov : datos.historial) grupos[_txt(mov["clave_seguimiento"])].push_back(mov);
    for (const auto& [clave, movs] : grupos) {
        Estadisticas e = _estadisticas_movimientos(movs, hoy);
        // Places the latest management on the calendar of the sales data, which can differ from
        // the day it was recorded.
        if (dia_en_ventas && e.ultima_gestion)
            e.dia_ultima_gestion = dia_en_ventas(calendario_datos::movimiento_de_historial(*e.ultima_gestion));
        // Once that day is known the wait is measured against today's place on the same calendar,
        // replacing the count made from `hoy`: 1 March 1996 against 10 March 1996 gives 9 days.
        // Mixing the two calendars would give a meaningless difference.
        if (hoy_en_ventas && e.dia_ultima_gestion)
            e.dias_sin_movimiento = std::max<std::int64_t>(0, *hoy_en_ventas - *e.dia_ultima_gestion);
        r.stats.emplace(clave, std::move(e));
    }

    const seguimiento_panel::Inteligencia* inteligencia = datos.inteligencia ? &*datos.inteligencia : nullptr;
    std::vector<Caso> candidatos;
    for (const auto& actual : datos.actuales) {
        Registro fila;
        vig::Entrada vigente;
        if (resolver) {
            auto par = resolver->patch_row(actual);
            fila = std::move(par.first);
            vigente = std::move(par.second);
        } else {
            fila = actual;
        }
        std::string clave = _txt(fila["clave_seguimiento"]);
        if (clave.empty()) clave = _txt(fila["clave_oportunidad"]);
        // A key with nothing in the log stays only if the resolver reports an owner or movements
        // in force, so an alert nobody has taken up is not listed. Without a resolver such keys
        // are always dropped.
        if (!grupos.count(clave)) {
            if (!vigente ||
                !(_puesto((*vigente)["responsable_vigente"]) || _puesto((*vigente)["movimientos_vigentes"])))
                continue;
        }
        // A refuted automatic closure of a key the latest run no longer holds,
        // with no person on it, leaves nothing to start: AGENDA and
        // OPORTUNIDADES do not list it either.
        if (vigente && !vigente->en_ultima_ejecucion && vigente->cierre_info_v17.resultado == "INVALID" &&
            !_puesto((*vigente)["responsable_vigente"]) && !_puesto((*vigente)["gestiones_reales_vigentes"]))
            continue;
        if (vigente) {
            const auto& v = *vigente;
            const auto texto_o_vacio = [&](std::string_view c) { return _puesto(v[c]) ? v[c] : Valor{std::string()}; };
            // The opportunity and product are replaced even by null, so that they describe the
            // same opportunity. Client, detector and family are replaced only when set, which
            // keeps the row's own value otherwise.
            fila.poner("oportunidad_id", v["oportunidad_id"]);
            if (_puesto(v["cliente_id_orbel"])) fila.poner("cliente_id_orbel", v["cliente_id_orbel"]);
            fila.poner("producto_id_orbel", v["producto_id_orbel"]);
            if (_puesto(v["detector"])) fila.poner("detector", v["detector"]);
            if (_puesto(v["familia"])) fila.poner("familia", v["familia"]);
            fila.poner("estado", _txt(v["estado"]).empty() ? Valor{std::string("PENDIENTE")} : v["estado"]);
            const std::string comentario = _txt(v["ultimo_comentario"]);
            // Set to null when there is no comment in force, so that the comment the row brought
            // does not stay on the card.
            fila.poner("comentario", comentario.empty() ? Valor{} : Valor{comentario});
            // From here on `usuario` is the owner in force, not the author of a movement;
            // asesores, filtrar and calcular_indicadores all rely on that meaning.
            fila.poner("usuario", texto_o_vacio("responsable_vigente"));
            // The first field _prioridad_orden looks at. Empty text counts as not set there, so
            // the row then falls back to its own dates.
            fila.poner("_seg_fecha_actividad", texto_o_vacio("fecha_actividad"));
            fila.poner("__torvane_producto_objetivo", texto_o_vacio("objetivo_producto"));
            fila.poner("__torvane_sku_objetivo", texto_o_vacio("objetivo_sku"));
            fila.poner("__torvane_producto_id_objetivo", v["objetivo_producto_id"]);
            fila.poner("__torvane_fecha_reactivacion", texto_o_vacio("fecha_reactivacion"));
            fila.poner("__torvane_dias_inactivo_reactivacion", v["dias_inactivo_reactivacion"]);
            // A case the latest run no longer lists: after the current ones.
            fila.poner("es_actual", Valor{v.en_ultima_ejecucion});
        }
        // Comes after the overlay because the fallback title is taken from the detector just
        // written. The result is stored in the row, where the search, the product test and the
        // card texts find it.
        Jerarquia j = _jerarquia(fila, inteligencia);
        fila.poner("_seg_principal", j.principal);
        candidatos.push_back(Caso{std::move(fila), std::move(j.factores)});
    }

    // One case per key: the first, replaced only by a strictly earlier one in board order.
    struct Elegido {
        // A position in `candidatos`, so that replacing a choice moves no row until the final
        // order is known.
        std::size_t indice;
        std::tuple<bool, std::int64_t, std::string> orden;
    };
    std::vector<Elegido> elegidos;
    std::unordered_map<std::string, std::size_t> por_clave;
    for (std::size_t i = 0; i < candidatos.size(); ++i) {
        const auto& f = candidatos[i].fila;
        std::string clave = _txt(f["clave_seguimiento"]);
        if (clave.empty()) clave = _txt(f["clave_oportunidad"]);
        // Rows without either key are told apart by their opportunity instead.
        if (clave.empty()) clave = _txt(f["oportunidad_id"]);
        auto orden = _prioridad_orden(f);
        const auto it = por_clave.find(clave);
        if (it == por_clave.end()) {
            // The size is read before the push, so it is the position the new entry is about to
            // take. Replacing an entry later keeps that position, and `por_clave` stays right.
            por_clave.emplace(clave, elegidos.size());
            elegidos.push_back({i, std::move(orden)});
        } else if (orden < elegidos[it->second].orden) {
            elegidos[it->second] = {i, std::move(orden)};
        }
    }
    std::stable_sort(elegidos.begin(), elegidos.end(),
                     [](const Elegido& a, const Elegido& b) { return a.orden < b.orden; });
    r.casos.reserve(elegidos.size());
    // Each candidate is chosen at most once, so moving it out is sound; `candidatos` must not be
    // read after this loop.
    for (const auto& e : elegidos) r.casos.push_back(std::move(candidatos[e.indice]));
    return r;
}

// Names are told apart exactly as written, because filtrar compares the adviser exactly; "Ana" and
// "ANA" would be two entries. Indicadores counts folded names, so its number can be smaller than
// this list.
std::vector<std::string> asesores(const std::vector<Caso>& casos) {
    std::vector<std::pair<std::string, std::string>> nombres;
    std::set<std::string> vistos;
    for (const auto& c : casos) {
        std::string n = _txt(c.fila["usuario"]);
        if (vocabulario_casos::es_usuario_sistema(c.fila["usuario"])) continue;
        // std::move is only a cast at this point: plegar has already read the name when
        // emplace_back takes it over.
        if (!n.empty() && vistos.insert(n).second) nombres.emplace_back(pf::plegar(n), std::move(n));
    }
    std::stable_sort(nombres.begin(), nombres.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> r;
    for (auto& [k, n] : nombres) r.push_back(std::move(n));
    return r;
}

// Uppercased because filtrar compares the chosen family with the uppercased one of each case. The
// set removes repeats and sorts by bytes.
std::vector<std::string> familias(const std::vector<Caso>& casos) {
    std::set<std::string> r;
    for (const auto& c : casos) {
        std::string f = _txt(c.fila["familia"]);
        if (!f.empty()) r.insert(pf::mayusculas(f));
    }
    return {r.begin(), r.end()};
}

// A letter is any character whose capital and small forms differ, which covers accented ones since
// the text is read by code points. Anything else starts a new word: "RECUPERAR MARGEN" gives
// "Recuperar Margen" and "a1b" gives "A1B".
std::string titulo_familia(std::string_view texto) {
    std::string r;
    bool en_palabra = false;
    for (char32_t c : pf::a_codigos(texto)) {
        const std::string uno = pf::desde_codigos(std::u32string_view(&c, 1));
        const std::string may = pf::mayusculas(uno), min = pf::minusculas(uno);
        const bool letra = may != min;
        r += letra ? (en_palabra ? min : may) : uno;
        en_palabra = letra;
    }
    return r;
}

// ---- Indicators and attention ------------------------------------------------------------

bool _es_pendiente_iniciar(const Registro& f, const Estadisticas& s, Fecha hoy) {
    // An assignment alone does not start a case, since it adds no real management.
    return !cerrado(_estado_visible(f, hoy)) && s.gestiones_reales == 0;
}
// Does not look at the state, unlike the two tests beside it, so a closed case with three
// postponements still meets it.
bool _es_pospuesta_reiterada(const Estadisticas& s) { return s.posposiciones >= 3; }
bool _es_sin_mov_7d(const Registro& f, const Estadisticas& s, Fecha hoy) {
    // Exactly 7 days is not yet enough, 8 is. A case with no dated management has no count and
    // never qualifies here; it shows up through _es_pendiente_iniciar when it has none at all.
    return !cerrado(_estado_visible(f, hoy)) && s.dias_sin_movimiento && *s.dias_sin_movimiento > 7;
}

bool _cumple_prioridad(const Registro& f, const Estadisticas& s, const std::string& prioridad, Fecha hoy) {
    if (prioridad == "TODAS") return true;
    if (prioridad == "PENDIENTE_INICIAR") return _es_pendiente_iniciar(f, s, hoy);
    if (prioridad == "POSPUESTA_REITERADA") return _es_pospuesta_reiterada(s);
    if (prioridad == "SIN_MOVIMIENTO_7D") return _es_sin_mov_7d(f, s, hoy);
    if (prioridad == "ATENCION")
        return _es_pendiente_iniciar(f, s, hoy) || _es_pospuesta_reiterada(s) || _es_sin_mov_7d(f, s, hoy);
    // An unknown priority filters nothing, the same as "TODAS".
    return true;
}

std::string Indicadores::resumen() const {
    // Open is what remains after subtracting the closed states, so a state missing from ESTADOS
    // counts as open: 5 cases with 2 closed read "5 oportunidades (3 abiertas, 2 cerradas)".
    std::int64_t cerradas = 0;
    for (std::size_t k = 0; k < estados_caso::ESTADOS.size(); ++k)
        if (estados_caso::ESTADOS[k].cierra) cerradas += por_estado[k];
    return entero(casos) + " " + pf::segun_cantidad(casos, "oportunidad", "oportunidades") + " (" +
           entero(casos - cerradas) + " " + pf::segun_cantidad(casos - cerradas, "abierta", "abiertas") + ", " +
           entero(cerradas) + " " + pf::segun_cantidad(cerradas, "cerrada", "cerradas") + ") · " + entero(clientes) +
           " " + pf::segun_cantidad(clientes, "cliente", "clientes") + " · " + entero(asesores) + " " +
           pf::segun_cantidad(asesores, "asesor", "asesores");
}

std::int64_t Indicadores::de(std::string_view estado) const {
    const auto* e = estados_caso::estado(estado);
    return e ? por_estado[estados_caso::posicion(*e)] : 0;
}

Indicadores calcular_indicadores(const std::vector<Caso>& casos, const std::map<std::string, Estadisticas>& stats,
                                 Fecha hoy) {
    Indicadores r;
    // The state counters are the lists the board's state filter gives.
    const auto por_estado = casos_por_estado(casos, hoy);
    for (std::size_t i = 0; i < r.por_estado.size(); ++i)
        r.por_estado[i] = static_cast<std::int64_t>(por_estado[i].size());
    std::set<std::string> clientes, asesores_;
    for (const auto& c : casos) {
        const auto& f = c.fila;
        const auto& s = estadisticas_de(stats, f);
        const std::string est = _estado_visible(f, hoy);
        const auto prox = _fecha(f["fecha_proxima_gestion"]);
        // Each condition adds 1 or 0. Only a date equal to `hoy` counts here; earlier ones already
        // show through the state VENCIDA.
        r.hoy += prox && *prox == hoy && !cerrado(est);
        r.sin_movimiento += _es_sin_mov_7d(f, s, hoy);
        r.pendientes_iniciar += _es_pendiente_iniciar(f, s, hoy);
        r.pospuestas_reiteradas += _es_pospuesta_reiterada(s);
        const std::string cliente = _txt(f["cliente"]);
        // Folded before counting, so that spellings differing only in case are one client. Cases
        // without a name add none.
        if (!cliente.empty()) clientes.insert(pf::plegar(cliente));
        const std::string usuario = _txt(f["usuario"]);
        // The automatic user is nobody's adviser, so cases it holds do not raise the number.
        if (!usuario.empty() && !vocabulario_casos::es_usuario_sistema(f["usuario"]))
            asesores_.insert(pf::plegar(usuario));
    }
    r.casos = static_cast<std::int64_t>(casos.size());
    r.clientes = static_cast<std::int64_t>(clientes.size());
    r.asesores = static_cast<std::int64_t>(asesores_.size());
    return r;
}

// ---- Filter pass ----------------------------------------------------------------------------

std::vector<std::size_t> filtrar(const std::vector<Caso>& casos, const std::map<std::string, Estadisticas>& stats,
                                 const Filtros& filtros, Fecha hoy) {
    // Returns positions in `casos`, not copies, in board order; they hold only while that vector
    // stays unchanged. The conditions must all be met, and an empty one is read as no condition.
    const std::string consulta = pf::plegar(pf::recortar(filtros.buscar));
    const auto o = [](const std::string& v, const char* def) { return v.empty() ? std::string(def) : v; };
    const std::string asesor = o(filtros.asesor, "TODOS"), estado = o(filtros.estado, "TODOS"),
                      familia = o(filtros.familia, "TODAS"), prioridad = o(filtros.prioridad, "TODAS");
    std::vector<std::pair<std::tuple<bool, std::int64_t, std::string>, std::size_t>> guardados;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& f = casos[i].fila;
        // Both sides are folded, so case does not matter. The query must appear in one piece
        // within client, main signal and factors joined by spaces; comments and products are not
        // searched.
        if (!consulta.empty()) {
            const std::string texto =
                _txt(f["cliente"]) + " " + _txt(f["_seg_principal"]) + " " + pf::unir(casos[i].factores, " ");
            if (pf::plegar(texto).find(consulta) == std::string::npos) continue;
        }
        if (asesor != "TODOS" && _txt(f["usuario"]) != asesor) continue;
        // Compares the visible state: a PENDIENTE case past its date is found under VENCIDA and no
        // longer under PENDIENTE.
        if (estado != "TODOS" && _estado_visible(f, hoy) != estado) continue;
        if (familia != "TODAS" && pf::mayusculas(_txt(f["familia"])) != familia) continue;
        if (!_cumple_prioridad(f, estadisticas_de(stats, f), prioridad, hoy)) continue;
        guardados.emplace_back(_prioridad_orden(f), i);
    }
    std::stable_sort(guardados.begin(), guardados.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> r;
    r.reserve(guardados.size());
    for (const auto& g : guardados) r.push_back(g.second);
    return r;
}

std::int64_t casos_con_estado(const Fusion& fusion, const std::string& estado, Fecha hoy) {
    // Goes through filtrar, so the count equals the length of the list that the same state filter
    // shows.
    Filtros f;
    f.estado = estado;
    return static_cast<std::int64_t>(filtrar(fusion.casos, fusion.stats, f, hoy).size());
}

// Each list keeps the order of `casos`. The pointer returned by estado() must lie inside ESTADOS,
// as its distance from the start is the index of the list. A state not found there puts the case
// in none.
CasosPorEstado casos_por_estado(const std::vector<Caso>& casos, Fecha hoy) {
    CasosPorEstado r;
    for (std::size_t i = 0; i < casos.size(); ++i)
        if (const auto* e = estados_caso::estado(_estado_visible(casos[i].fila, hoy)))
            r[static_cast<std::size_t>(e - estados_caso::ESTADOS.data())].push_back(i);
    return r;
}

FranjaSeguimiento franja_seguimiento(std::vector<std::string> acciones_agenda, const Fusion& fusion, Fecha hoy) {
    FranjaSeguimiento r;
    // Each case in one bucket: one the agenda holds due (a postponement to
    // today among them) is pending, not also postponed.
    const std::set<std::string> pendientes(acciones_agenda.begin(), acciones_agenda.end());
    // Moved only after the set above has copied the keys, which the loop below still needs.
    r.casos[estados_caso::indice(estados_caso::Cubeta::pendientes)] = std::move(acciones_agenda);
    const auto por_estado = casos_por_estado(fusion.casos, hoy);
    for (std::size_t k = 0; k < estados_caso::ESTADOS.size(); ++k) {
        const auto cubeta = estados_caso::ESTADOS[k].cubeta;
        // This bucket is filled by the agenda alone; board cases whose state belongs to it are not
        // added, even if the agenda does not hold them.
        if (cubeta == estados_caso::Cubeta::pendientes) continue;
        // Appends, because several states can share one bucket.
        auto& destino = r.casos[estados_caso::indice(cubeta)];
        for (const std::size_t i : por_estado[k])
            if (std::string clave = clave_caso(fusion.casos[i].fila); !pendientes.count(clave))
                destino.push_back(std::move(clave));
    }
    return r;
}

// Adds up the known states that do not close. A case with an unknown state is left out here, while
// Indicadores::resumen would include it among the open ones.
std::int64_t abiertos_en_tablero(const Fusion& fusion, Fecha hoy) {
    std::int64_t n = 0;
    const auto por_estado = casos_por_estado(fusion.casos, hoy);
    for (std::size_t k = 0; k < estados_caso::ESTADOS.size(); ++k)
        if (!estados_caso::ESTADOS[k].cierra) n += static_cast<std::int64_t>(por_estado[k].size());
    return n;
}

// Open cases due today or earlier, the longest overdue first; ties keep the board's order. The
// pointers refer to `fusion.casos`, so they must not outlive it or survive a change to it.
std::vector<const Caso*> compromisos_del_dia(const Fusion& fusion, Fecha hoy) {
    std::vector<std::pair<Fecha, const Caso*>> r;
    for (const auto& c : fusion.casos) {
        const auto prox = _fecha(c.fila["fecha_proxima_gestion"]);
        if (!prox || *prox > hoy || cerrado(_estado_visible(c.fila, hoy))) continue;
        r.emplace_back(*prox, &c);
    }
    std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Caso*> casos;
    for (const auto& [_, c] : r) casos.push_back(c);
    return casos;
}

LecturaTablero leer_tablero(std::int64_t empresa_id, Fecha hoy, const DiaEnVentas& dia_en_ventas,
                            std::optional<Fecha> hoy_en_ventas) {
    LecturaTablero r;
    // The raw data stays in the result beside the merged cases, so a history shown later comes
    // from the same read as the board.
    r.datos = seguimiento_panel::consultar_seguimientos(empresa_id);
    const vig::Vigentes vigentes;
    r.hoy = hoy;
    r.fusion = fusionar(r.datos, &vigentes, r.hoy, dia_en_ventas, hoy_en_ventas);
    return r;
}

// ---- Texts ----------------------------------------------------------------------------------

std::string etiqueta_estado(const std::string& estado) {
    return etiquetas::etiqueta_estado_gestion(estado).value_or(estado);
}

ColorEstado color_estado(const std::string& estado) {
    if (const auto* e = estados_caso::estado(estado)) return {e->fondo, e->texto};
    // A neutral pair for a state that ESTADOS does not know.
    return {"#F0EFF2", "#6C6372"};
}

// Compares exactly, so the caller has to pass the family in capitals, as textos_tarjeta does.
std::string color_familia(const std::string& familia) {
    if (familia == "VIZAZIZO") return "#D84B5C";
    if (familia == "RECUPERAR") return "#D99A1B";
    if (familia == "CRECER") return "#2E8B57";
    if (familia == "ANTICIPAR") return "#3578C9";
    return "#6F42B5";
}

namespace {

// "3 gestiones reales", then `separador` and "1 movimiento".
std::string gestiones_y_movimientos(const Estadisticas& stats, const char* separador) {
    return entero(stats.gestiones_reales) + " " +
           pf::segun_cantidad(stats.gestiones_reales, "gestión real", "gestiones reales") + separador +
           entero(stats.movimientos) + " " + pf::segun_cantidad(stats.movimientos, "movimiento", "movimientos");
}

// The latest management's day among the sales and, when it differs, the day
// it was recorded, as the results show a management ("01/03/1996",
// `separador`, "(registrada 28/12/2026)").
std::string dia_de_gestion(const Estadisticas& stats, const char* separador) {
    // Reads ultima_gestion without testing it, so callers must check first that there is one.
    const Valor& fecha = (*stats.ultima_gestion)["fecha"];
    const std::string registrada = _fecha_visible(fecha);
    // One date is enough when there is no sales day or both coincide. If the recorded date is
    // unreadable they differ, and the dash of _fecha_visible appears inside the parentheses.
    if (!stats.dia_ultima_gestion || _fecha(fecha) == stats.dia_ultima_gestion) return registrada;
    return pf::texto_dmy(*stats.dia_ultima_gestion) + separador + "(registrada " + registrada + ")";
}

std::string texto_factores(const std::vector<std::string>& factores) {
    return factores.empty() ? "Sin factores secundarios relevantes" : pf::unir(factores, " · ");
}
std::string principal_de(const Registro& f) {
    std::string p = _txt(f["_seg_principal"]);
    return p.empty() ? "SEÑAL COMERCIAL" : p;
}
}  // namespace

namespace {

// The days since the case's latest management; a closed case waits for
// nothing, whoever closed it (a load's sale closes it with no person's move).
std::string linea_movimiento(const Registro& f, const Estadisticas& stats, Fecha hoy, const char* sin_gestion) {
    // Tested before the day count, because a closed case may still carry the days since its last
    // management.
    if (cerrado(_estado_visible(f, hoy))) return "Caso cerrado";
    return stats.dias_sin_movimiento ? dias(*stats.dias_sin_movimiento) + " sin movimiento" : std::string(sin_gestion);
}

}  // namespace

TextosTarjeta textos_tarjeta(const Caso& caso, const Estadisticas& stats, Fecha hoy) {
    const auto& f = caso.fila;
    TextosTarjeta t;
    t.tooltip_cliente = _txt(f["cliente"]);
    // The tooltip keeps the bare name, empty if there is none, while the card shows a substitute.
    t.cliente = t.tooltip_cliente.empty() ? "Cliente sin nombre" : t.tooltip_cliente;
    t.estado = _estado_visible(f, hoy);
    t.etiqueta_estado = etiqueta_estado(t.estado);
    t.color = color_estado(t.estado);
    t.principal = principal_de(f);
    t.color_principal = color_familia(pf::mayusculas(_txt(f["familia"])));
    t.tooltip_factores = texto_factores(caso.factores);
    t.factores = "Factores detectados:  " + t.tooltip_factores;
    t.responsable = _usuario_visible(f["usuario"]);
    if (t.responsable.empty()) t.responsable = "Sin responsable";
    const std::string reac = primeros(_txt(f["__torvane_fecha_reactivacion"]), 10);
    if (!reac.empty()) {
        std::vector<std::string> partes;
        std::size_t ini = 0;
        // Splits at the dashes, so "2026-03-05" gives three parts and is shown as 05/03/2026. A
        // text with any other number of parts is shown as it stands.
        for (std::size_t p; (p = reac.find('-', ini)) != std::string::npos; ini = p + 1)
            partes.push_back(reac.substr(ini, p - ini));
        partes.push_back(reac.substr(ini));
        const std::string fecha = partes.size() == 3 ? partes[2] + "/" + partes[1] + "/" + partes[0] : reac;
        t.reactivacion = "↻  Cliente reactivado: " + fecha + " · nueva etapa operativa";
    }
    t.situacion = _situacion(f);
    t.sin_comentario = t.situacion == SIN_COMENTARIO;

    const std::string nombre = _txt(f["__torvane_producto_objetivo"]);
    const std::string sku = _txt(f["__torvane_sku_objetivo"]);
    Valor pid = f["__torvane_producto_id_objetivo"];
    if (!_puesto(pid)) pid = f["producto_id_orbel"];
    std::string pid_txt = _puesto(pid) ? _txt(pid) : std::string();
    // The number 0 is already unset for _puesto, but the text "0" is not; clearing it keeps it
    // from appearing as a product code.
    if (pid_txt == "0") pid_txt.clear();
    // Needs both a product signal and something to name the product by. With only a name, the line
    // says that the SKU is not registered.
    if (_es_senal_producto(f) && (!nombre.empty() || !sku.empty() || !pid_txt.empty())) {
        const std::string sku_txt = !sku.empty()       ? "SKU: " + sku
                                    : !pid_txt.empty() ? "Código producto: " + pid_txt
                                                       : "SKU: no registrado";
        t.objetivo = "Producto: " + (nombre.empty() ? std::string("Producto vinculado") : nombre) + "  ·  " + sku_txt;
        t.objetivo_es_producto = true;
    } else {
        std::string detector = _txt(f["detector"]);
        if (detector.empty()) detector = t.principal;
        if (pf::mayusculas(detector).find("SKU ABANDON") != std::string::npos) {
            // Without a readable number, or with 0, `objetivo` is left untouched. The detector may
            // be the main signal here, when the row has none of its own.
            const auto n = _numero_detector(Valor{detector}, "SKU ABANDONADOS?");
            if (n && *n != 0)
                t.objetivo = "Productos afectados: " +
                             pf::cantidad(*n, "SKU sin recompra identificado", "SKU sin recompra identificados") +
                             " por el motor";
        }
    }
    t.ultima_gestion =
        "▦  Última gestión\n" + (stats.ultima_gestion ? dia_de_gestion(stats, "\n") : std::string("Sin iniciar"));
    t.dias = "◷  " + linea_movimiento(f, stats, hoy, "Sin gestión");
    t.gestiones = "▢  " + gestiones_y_movimientos(stats, "\n");
    return t;
}

TextosLectura textos_lectura(const Caso& caso, const Estadisticas& stats, Fecha hoy) {
    const auto& f = caso.fila;
    TextosLectura t;
    t.nombre = _txt(f["cliente"]);
    if (t.nombre.empty()) t.nombre = "Cliente sin nombre";
    t.estado = etiqueta_estado(_estado_visible(f, hoy));
    t.principal = "●  " + principal_de(f);
    t.factores = texto_factores(caso.factores);
    std::string responsable = _usuario_visible(f["usuario"]);
    if (responsable.empty()) responsable = "Sin responsable";
    t.datos = "Responsable: " + responsable + "     Estado actual: " + t.estado +
              "     Próxima gestión: " + _fecha_visible(f["fecha_proxima_gestion"]);
    t.situacion = _situacion(f);
    // The same figures as on the card, one per line. The last two lines appear only when they have
    // something to tell.
    std::vector<std::string> lineas;
    lineas.push_back("▦  Última gestión: " +
                     (stats.ultima_gestion ? dia_de_gestion(stats, " ") : std::string("Sin gestión iniciada")));
    lineas.push_back("◷  " + linea_movimiento(f, stats, hoy, "Sin gestión real"));
    lineas.push_back("▢  " + gestiones_y_movimientos(stats, " · "));
    // Tests that the value exists, not that it is above zero: a first management on the day of the
    // assignment is shown with 0 days.
    if (stats.tiempo_primera_gestion)
        lineas.push_back("↗  Primera gestión: " + dias(*stats.tiempo_primera_gestion) + " desde asignación");
    if (stats.posposiciones != 0)
        lineas.push_back("Ⅱ  Pospuesta " + entero(stats.posposiciones) + " " +
                         pf::segun_cantidad(stats.posposiciones, "vez", "veces"));
    t.metricas = pf::unir(lineas, "\n");
    return t;
}

std::string marca_movimiento(const Registro& mov) {
    // The order decides rows that fit several marks. A real management comes first, and an
    // assignment made by the automatic user reads as an assignment rather than as an automatic
    // movement.
    if (_es_gestion_real(mov)) return "GESTIÓN";
    if (pf::mayusculas(_txt(mov["tipo_contacto"])) == "ASIGNACION") return "ASIGNACIÓN";
    if (vocabulario_casos::es_usuario_sistema(mov["usuario"])) return "MOVIMIENTO AUTOMÁTICO";
    return "MOVIMIENTO";
}

TextoHistorial texto_historial(const Caso& caso, const std::vector<Registro>& historial, Fecha hoy) {
    const auto& f = caso.fila;
    const std::string clave = clave_caso(f);
    std::vector<std::pair<FechaHora, const Registro*>> movs;
    // Matches by clave_caso on both sides and ignores the episode marks, so actions from before an
    // earlier closure are listed too.
    for (const auto& m : historial)
        if (clave_caso(m) == clave) movs.emplace_back(_fecha_hora(m["fecha"]), &m);
    // Newest first; movements at the same moment keep the order they have in `historial`.
    std::stable_sort(movs.begin(), movs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> lineas{"ESTADO ACTUAL · " + etiqueta_estado(_estado_visible(f, hoy))};
    if (movs.empty()) {
        lineas.push_back("\nTodavía no hay movimientos históricos registrados.");
    } else {
        // The cap applies after sorting, so the oldest movements are the ones left out.
        for (std::size_t i = 0; i < movs.size() && i < MAXIMO_HISTORIAL; ++i) {
            const Registro& m = *movs[i].second;
            const std::string estado = _txt(m["estado"]);
            // Uses the state stored with the movement, not the visible one, so a past row is never
            // relabelled as overdue. A state without a label is shown as stored.
            const auto etiqueta = etiquetas::etiqueta_estado_gestion(estado);
            std::string usuario = _usuario_visible(m["usuario"]);
            if (usuario.empty()) usuario = "Sin responsable";
            std::string comentario = _txt(m["comentario"]);
            if (comentario.empty()) comentario = SIN_COMENTARIO;
            lineas.push_back(_fecha_visible(m["fecha"]) + " · " + marca_movimiento(m) + " · " +
                             (etiqueta ? *etiqueta : estado) + " · " + usuario + "\n" + comentario);
        }
    }
    std::string cliente = _txt(f["cliente"]);
    return {"Historial · " + (cliente.empty() ? std::string("Cliente") : cliente), pf::unir(lineas, "\n\n")};
}

}  // namespace core::servicios::seguimiento_vista_base_v1
