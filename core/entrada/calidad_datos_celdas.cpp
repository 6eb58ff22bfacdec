/*
 * Turns one table cell at a time into a number, a date, or evidence of how its column is written.
 * A text is stripped of parentheses and "$" and tried under each number reading in LECTURAS; a
 * date is tried under each order of day and month. Where one reading fits, the cell is a proof;
 * where several fit with different values, it is ambiguous. The interpretar_ functions return
 * values, probar_ and forma_ return evidence, and ejemplo_ prepares texts for notices. No column's
 * reading is decided here: callers pass one in or leave it open. The only state kept between calls
 * is the memory of LectorFechas.
 */
#include "core/entrada/calidad_datos_celdas.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::calidad_datos_v3 {

using namespace core::plataforma;

// The transparent comparator std::less<> lets a string_view be looked up without building a
// std::string.
const std::set<std::string, std::less<>> MONETARIOS = {"venta_neta", "venta_bruta",     "venta_con_impuestos",
                                                       "impuestos",  "precio_unitario", "costo_unitario",
                                                       "costo_total"};

// Exact match on the reading's name in LECTURAS; an unknown name gives nothing rather than a
// default reading, so the caller must handle that case.
std::optional<Lectura> lectura_de(std::string_view nombre) {
    for (const FilaLectura& f : LECTURAS)
        if (f.nombre == nombre) return f.lectura;
    return std::nullopt;
}

std::string_view texto(Estado e) {
    switch (e) {
        case Estado::VALIDO: return "VALIDO";
        case Estado::VACIO: return "VACIO";
        case Estado::INVALIDO: return "INVALIDO";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new state is added without its text.
    return "";
}

namespace {

bool digito(char c) { return c >= '0' && c <= '9'; }

// Whole-text match of the number grammar with `miles` between groups of
// three digits and `decimal` before the decimals: the marks of a number
// reading (LECTURAS). That of punto_decimal is the strict rule,
// "^[+-]?(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\.[0-9]+)?$", but for a whole
// part of zeros, which no thousands grouping writes ("0,750" is no 750).
bool cumple_patron(std::string_view s, char miles, char decimal) {
    // One pass with i as the cursor: optional sign, first run of digits, groups, decimals; the
    // text matches only if i ends at its end. "1,234" matches both with "," as thousands (1234)
    // and with "," as decimal (1.234), which is what makes a cell ambiguous.
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t inicio = i;
    while (i < n && digito(s[i])) ++i;
    const std::size_t primeros = i - inicio;
    if (primeros == 0) return false;
    if (i < n && s[i] == miles) {
        // A grouped whole part starts with one to three digits that are not all zeros. In "0,750"
        // the first non-zero character is the mark itself, at i, so the text is left to the
        // reading that has "," as decimal.
        if (primeros > 3 || s.find_first_not_of('0', inicio) >= i) return false;
        while (i < n && s[i] == miles) {
            // The length is tested before the three digits are indexed, so "1,23" fails here
            // without reading past the end.
            if (i + 4 > n || !digito(s[i + 1]) || !digito(s[i + 2]) || !digito(s[i + 3])) return false;
            i += 4;
        }
        // A fourth digit after a group, as in "1,2345", rules the grouping out.
        if (i < n && digito(s[i])) return false;
    }
    if (i < n && s[i] == decimal) {
        ++i;
        const std::size_t d0 = i;
        while (i < n && digito(s[i])) ++i;
        // A decimal mark needs at least one digit after it: "12." is no number.
        if (i == d0) return false;
    }
    return i == n;
}

constexpr Numero VACIO{std::nullopt, Estado::VACIO};
constexpr Numero INVALIDO{std::nullopt, Estado::INVALIDO};

}  // namespace

// isfinite also rejects NaN and infinities. Every number this code returns as valid passes this
// limit, whether it came from a typed cell or from a text.
bool numero_plausible(double x) { return std::isfinite(x) && std::fabs(x) <= MAXIMO_PLAUSIBLE; }

namespace {

// Steps before the grammar: the trimmed text without its parentheses and its
// "$" (negative when parentheses were taken off). False with `r` set when the
// text already has its outcome.
bool preparar_texto(std::string_view texto, bool moneda, std::string& s, bool& negativo, Numero& r) {
    std::string_view v = recortar_vista(texto);
    if (v.empty()) {
        r = VACIO;
        return false;
    }
    negativo = false;
    // Accounting negatives: "(1,250)" becomes "1,250" with negativo set. A sign directly inside,
    // as in "(-5)", is invalid instead of a double negation. "()" leaves an empty text that is not
    // VACIO: it goes on to the grammar and fails there.
    if (v.size() >= 2 && v.front() == '(' && v.back() == ')') {
        v = recortar_vista(v.substr(1, v.size() - 2));
        negativo = true;
        if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
            r = INVALIDO;
            return false;
        }
    }
    if (v.find('$') != std::string_view::npos) {
        // Only money fields accept "$", and only one of them.
        if (!moneda || v.find('$') != v.rfind('$')) {
            r = INVALIDO;
            return false;
        }
        if (v[0] == '$') {
            // "$" may come first or right after the sign: "$ 50" gives "50" and "-$50" gives
            // "-50". Anywhere else, as in "50$", the text is invalid.
            s.assign(recortar_vista(v.substr(1)));
        } else if (v.size() > 1 && (v[0] == '-' || v[0] == '+') && v[1] == '$') {
            s.assign(1, v[0]);
            s.append(recortar_vista(v.substr(2)));
        } else {
            r = INVALIDO;
            return false;
        }
        return true;
    }
    s.assign(v);
    return true;
}

// The number of a text that follows the grammar with `miles` and `decimal`.
std::optional<double> convertir(std::string_view s, char miles, char decimal, bool negativo) {
    char buf[128];
    std::string largo;
    char* destino = buf;
    // Texts too long for the stack buffer use a heap string. The copy never grows, since
    // characters are only dropped or replaced, so s.size() bytes are enough.
    if (s.size() >= sizeof buf) {
        largo.resize(s.size());
        destino = largo.data();
    }
    std::size_t k = 0;
    for (char c : s) {
        // from_chars accepts a leading minus but no plus, and knows only "." as decimal mark, so
        // the plus and the thousands marks are dropped and the decimal mark becomes ".".
        if (c == miles || c == '+') continue;
        destino[k++] = c == decimal ? '.' : c;
    }
    double x = 0;
    auto [p, ec] = std::from_chars(destino, destino + k, x);
    // An out-of-range or implausible number gives nothing, though the text did follow the grammar.
    // That is why LecturasTexto keeps cabe apart from valor.
    if (ec != std::errc() || p != destino + k || !numero_plausible(x)) return std::nullopt;
    // A minus can still sit behind the "$" inside parentheses, as in "($-5)". Taking the absolute
    // value first gives -5 there, not 5.
    if (negativo) x = -std::fabs(x);
    return x;
}

// A prepared text under each number reading: whether it follows that
// reading's grammar, and its number there.
struct LecturasTexto {
    std::array<bool, CUANTAS_LECTURAS> cabe{};
    std::array<std::optional<double>, CUANTAS_LECTURAS> valor{};
    std::optional<double> de(Lectura l) const { return valor[indice(l)]; }
    // What the text says of its column: a proof where one reading's grammar
    // fits it, ambiguous where several fit with two numbers.
    Prueba prueba() const {
        // Fit is counted on cabe, not on valor, so a text that only one grammar accepts is a proof
        // even when its number is implausible. "261.96" is a proof, "1,234" is ambiguous (1234 or
        // 1.234), and "1234" says nothing because its readings agree. lectura holds the first
        // reading that fits and means something only when tipo is una.
        Prueba r;
        int caben = 0;
        std::optional<double> visto;
        bool distintos = false;
        cada_lectura(Clase::numero, [&](const FilaLectura& f) {
            if (!cabe[indice(f.lectura)]) return;
            if (++caben == 1) r.lectura = f.lectura;
            const auto& x = valor[indice(f.lectura)];
            if (!x) return;
            if (visto && *visto != *x) distintos = true;
            if (!visto) visto = x;
        });
        if (caben == 1) r.tipo = Prueba::Tipo::una;
        else if (caben > 1 && distintos) r.tipo = Prueba::Tipo::ambigua;
        return r;
    }
    // The number by `l`, or (nothing) by the only number the readings give.
    std::optional<double> numero(std::optional<Lectura> l) const {
        // With a reading given there is no fallback: a text that only another reading fits gives
        // nothing. Without one, "1234" gives 1234 and "261.96" gives 261.96, while "1,234" gives
        // nothing because its two numbers differ.
        if (l) return de(*l);
        std::optional<double> r;
        bool varios = false;
        cada_lectura(Clase::numero, [&](const FilaLectura& f) {
            const auto& x = valor[indice(f.lectura)];
            if (!x) return;
            if (r && *r != *x) varios = true;
            if (!r) r = x;
        });
        return varios ? std::nullopt : r;
    }
};

LecturasTexto lecturas_texto(std::string_view s, bool negativo) {
    LecturasTexto r;
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        const std::size_t i = indice(f.lectura);
        r.cabe[i] = cumple_patron(s, f.miles, f.decimal);
        if (r.cabe[i]) r.valor[i] = convertir(s, f.miles, f.decimal, negativo);
    });
    return r;
}

// A prepared text's readings, or false with `r` set when the text has its
// outcome without them.
bool leer_texto(std::string_view texto, bool moneda, std::string& s, LecturasTexto& d, Numero& r) {
    bool negativo = false;
    if (!preparar_texto(texto, moneda, s, negativo, r)) return false;
    d = lecturas_texto(s, negativo);
    return true;
}

}  // namespace

// Typed cells already hold their value, so moneda and lectura matter only for texts. A NaN counts
// as empty, not as invalid; booleans and dates are invalid as numbers. For a text, "261.96" asked
// by a decimal comma reading is INVALIDO, as is an ambiguous text with no reading given.
Numero interpretar_numero(const Celda& valor, bool moneda, std::optional<Lectura> lectura) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return VACIO;
        case TipoCelda::booleano: return INVALIDO;
        case TipoCelda::entero: {
            const double x = static_cast<double>(valor.entero);
            if (!numero_plausible(x)) return INVALIDO;
            return {x, Estado::VALIDO};
        }
        case TipoCelda::real:
            if (std::isnan(valor.real)) return VACIO;
            if (!numero_plausible(valor.real)) return INVALIDO;
            return {valor.real, Estado::VALIDO};
        case TipoCelda::fecha_hora: return INVALIDO;  // its text form never follows the grammar
        case TipoCelda::texto: break;
    }
    std::string s;
    LecturasTexto d;
    Numero r = INVALIDO;
    if (!leer_texto(valor.texto, moneda, s, d, r)) return r;
    const std::optional<double> x = d.numero(lectura);
    if (!x) return INVALIDO;
    return {*x, Estado::VALIDO};
}

// Only texts can prove a way of writing numbers. A typed cell, an empty text or one rejected for
// its sign or "$" gives a default Prueba.
Prueba probar_numero(const Celda& valor, bool moneda) {
    if (valor.tipo != TipoCelda::texto) return {};
    std::string s;
    LecturasTexto d;
    Numero r = INVALIDO;
    if (!leer_texto(valor.texto, moneda, s, d, r)) return {};
    return d.prueba();
}

namespace {

// The readings of a number text as a notice's example says them.
Ejemplo ejemplo_numero(std::string_view texto, const LecturasTexto& d) {
    // Readings that give no number keep their entry in como unset, so the example shows only the
    // numbers the text can stand for.
    Ejemplo e;
    e.texto = recortar_vista(texto);
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        if (const auto x = d.de(f.lectura)) e.como[indice(f.lectura)] = texto_codigo(*x);
    });
    return e;
}

// A text of digits only after its sign: a whole amount written without marks.
bool sin_marca(std::string_view s, double& valor) {
    // The sign is skipped and not applied: "-1500" gives 1500, the magnitude. The digits are
    // checked before valor is touched, so a false result leaves it as it was. Adding up in a
    // double avoids integer overflow on long texts, at the price of exactness beyond about 15
    // digits.
    std::string_view d = s;
    if (!d.empty() && (d[0] == '+' || d[0] == '-')) d.remove_prefix(1);
    if (d.empty()) return false;
    for (char c : d)
        if (!digito(c)) return false;
    valor = 0;
    for (char c : d) valor = valor * 10 + (c - '0');
    return true;
}

// Whether the whole part of a number text (before `decimal`, after its
// sign) has four digits or more: an amount from 1,000 up.
bool entero_de_mil(std::string_view s, char decimal) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    // Without a decimal mark, find returns npos and min turns it into the text's end. Leading
    // zeros do not count, and thousands marks are passed over because digito is false for them:
    // "0012.5" has two digits, "1234.5" has four.
    const std::size_t fin = std::min(s.find(decimal), s.size());
    const std::size_t inicio = std::min(s.find_first_not_of('0'), fin);
    std::size_t digitos = 0;
    for (std::size_t i = inicio; i < fin; ++i) digitos += digito(s[i]);
    return digitos >= 4;
}

// A proof of the decimal `marca` written in the form of a thousands group,
// the mark followed by exactly three digits and nothing else, after a whole
// part no grouping writes (zeros, or more than three digits): "0.250",
// "1234.500".
bool refuta_forma(std::string_view s, char marca) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    const std::size_t m = s.find(marca);
    // s.size() == m + 4 means exactly three characters after the mark; the loop then requires
    // everything but the mark to be a digit.
    if (m == std::string_view::npos || m == 0 || s.size() != m + 4) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != m && !digito(s[i])) return false;
    // "12.500" returns false: its whole part could be the first group of 12500, so it refutes
    // nothing.
    return m > 3 || s.find_first_not_of('0') >= m;
}

}  // namespace

// Sorts a number text by what its shape says of the column: bare digits, a proof with its details,
// or an ambiguous cell. An empty or rejected text, or one no grammar fits, returns the default
// FormaNumero.
FormaNumero forma_de_numero(std::string_view texto, bool moneda) {
    FormaNumero r;
    std::string s;
    bool negativo = false;
    Numero ignorado = INVALIDO;
    if (!preparar_texto(texto, moneda, s, negativo, ignorado)) return r;
    // Tested before the readings, because bare digits read alike under any of them and would come
    // out as saying nothing. Here their magnitude is kept in entero.
    if (sin_marca(s, r.entero)) {
        r.tipo = FormaNumero::Tipo::sin_marca;
        return r;
    }
    const LecturasTexto d = lecturas_texto(s, negativo);
    const Prueba p = d.prueba();
    switch (p.tipo) {
        case Prueba::Tipo::ninguna: break;
        case Prueba::Tipo::una: {
            const FilaLectura& f = fila(p.lectura);
            r.tipo = FormaNumero::Tipo::prueba;
            r.lectura = p.lectura;
            // "1,234.56" sets agrupa and decimales. "1234.5" sets decimales and mayor_sin_miles:
            // an amount from 1,000 up written without grouping.
            r.agrupa = s.find(f.miles) != std::string::npos;
            r.decimales = s.find(f.decimal) != std::string::npos;
            r.mayor_sin_miles = !r.agrupa && entero_de_mil(s, f.decimal);
            // Written as another reading's thousands group, which no
            // grouping writes: that reading's shape is refuted.
            cada_lectura(Clase::numero, [&](const FilaLectura& o) {
                if (o.lectura != p.lectura && o.miles == f.decimal && refuta_forma(s, o.miles))
                    r.de_miles[indice(o.lectura)] = true;
            });
            break;
        }
        case Prueba::Tipo::ambigua:
            r.tipo = FormaNumero::Tipo::ambigua;
            cada_lectura(Clase::numero, [&](const FilaLectura& f) {
                // In an ambiguous cell de_miles marks the readings that would take its mark as
                // thousands: for "1,234", the one grouping with ",". In a proof, the same flags
                // mark the readings whose shape the cell refutes, so read them together with tipo.
                r.de_miles[indice(f.lectura)] = s.find(f.miles) != std::string::npos;
            });
            // An ambiguous text has a single mark with three digits after it. redondo is set when
            // those are zeros: true for "5,000", false for "1,250".
            if (const std::size_t m = s.find_first_of(".,"); m != std::string::npos)
                r.redondo = s.size() == m + 4 && s.compare(m + 1, 3, "000") == 0;
            break;
    }
    return r;
}

// The example always has a text to show: a typed cell its own text form, and a text without
// readings its trimmed content with no entries in como.
Ejemplo ejemplo_de_numero(const Celda& valor, bool moneda) {
    Ejemplo e;
    if (valor.tipo != TipoCelda::texto) {
        e.texto = texto_de(valor);
        return e;
    }
    std::string s;
    LecturasTexto d;
    Numero r = INVALIDO;
    if (!leer_texto(valor.texto, moneda, s, d, r)) {
        e.texto = recortar_vista(valor.texto);
        return e;
    }
    return ejemplo_numero(valor.texto, d);
}

// filas may be just a sample of the n lines; the ellipsis tells that more exist. {3, 8} with n = 5
// gives "3, 8, …".
std::string lista_de_lineas(const std::vector<std::int64_t>& filas, std::int64_t n) {
    std::string r;
    for (std::size_t i = 0; i < filas.size(); ++i) r += (i ? ", " : "") + std::to_string(filas[i]);
    if (static_cast<std::int64_t>(filas.size()) < n) r += ", …";
    return r;
}

std::string en_lineas(const std::vector<std::int64_t>& filas, std::int64_t n) {
    if (filas.empty()) return "";
    // The singular needs one listed line and a count of one: {3} with n = 4 gives " (líneas 3,
    // …)". The leading space lets the result be appended straight to a sentence, and no lines add
    // nothing.
    return (filas.size() == 1 && n == 1 ? " (línea " : " (líneas ") + lista_de_lineas(filas, n) + ")";
}

// Finds the reading that takes as decimal the mark l takes as thousands, or returns l when there
// is none. The '\0' test keeps a reading without a thousands mark from matching another whose
// decimal is also unset.
Lectura lectura_de_su_marca(Lectura l) {
    Lectura r = l;
    cada_lectura(fila(l).clase, [&](const FilaLectura& f) {
        if (f.lectura != l && fila(l).miles != '\0' && f.decimal == fila(l).miles) r = f.lectura;
    });
    return r;
}

// Same rule as LecturasTexto::numero, applied to the stored values: the reading asked, or the one
// number on which the readings agree.
std::optional<double> LecturasDeCelda::numero(std::optional<Lectura> l) const {
    if (l) return valor[indice(*l)];
    std::optional<double> r;
    bool varios = false;
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        const auto& x = valor[indice(f.lectura)];
        if (!x) return;
        if (r && *r != *x) varios = true;
        if (!r) r = x;
    });
    return varios ? std::nullopt : r;
}

// Works out a cell's readings once, so that a reading can be chosen later without parsing the text
// again.
LecturasDeCelda lecturas_de_celda(const Celda& valor, bool moneda) {
    LecturasDeCelda r;
    if (valor.tipo != TipoCelda::texto) {
        const Numero x = interpretar_numero(valor, moneda, std::nullopt);
        // A typed cell has the same number under every reading, so a later choice cannot change
        // it.
        for (auto& v : r.valor) v = x.numero;
        r.estado = x.estado;
        return r;
    }
    std::string s;
    LecturasTexto d;
    Numero sin_texto = INVALIDO;
    if (!leer_texto(valor.texto, moneda, s, d, sin_texto)) {
        // estado is set from the outcome only for typed cells and for texts settled before the
        // grammar. A text that reached its readings keeps the default estado, since its outcome
        // depends on the reading chosen.
        r.estado = sin_texto.estado;
        return r;
    }
    r.prueba = d.prueba();
    r.valor = d.valor;
    return r;
}

// ---- dates ------------------------------------------------------------------

namespace {

// The digit check comes first because from_chars would accept a leading minus. A value too large
// for int also fails. The callers' variables start uninitialized, so v may be used only after a
// true result.
bool leer_entero(std::string_view s, int& v) {
    if (s.empty()) return false;
    for (char c : s)
        if (!digito(c)) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

std::optional<Fecha> fecha_valida(int a, int m, int d) {
    // The ranges are checked before building the chrono types, which do not keep values far out of
    // range faithfully. ok() then rejects days the month lacks, such as 29 February 2023.
    if (a < 1 || a > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    if (!ymd.ok()) return std::nullopt;
    return Fecha(a, unsigned(m), unsigned(d));
}

// Strict ISO 8601: YYYY-MM-DD, optionally [T ]HH[:MM[:SS[.f+]]] and a zone
// (Z, ±HH, ±HHMM, ±HH:MM). Time and zone are checked and dropped.
std::optional<Fecha> leer_iso(std::string_view s) {
    int a, m, d;
    if (s.size() < 10 || !leer_entero(s.substr(0, 4), a) || s[4] != '-' || !leer_entero(s.substr(5, 2), m) ||
        s[7] != '-' || !leer_entero(s.substr(8, 2), d))
        return std::nullopt;
    auto f = fecha_valida(a, m, d);
    if (!f) return std::nullopt;
    if (s.size() == 10) return f;
    // Position 10 is skipped unchecked: the caller must have passed prefijo_iso, which requires
    // "T" or a space there.
    std::size_t i = 11;
    // Reads two digits at i and moves past them, or fails leaving i in place. The limits are
    // inclusive, so a seconds value of 60 is refused.
    auto dos = [&](int maximo) {
        int v;
        if (i + 2 > s.size() || !leer_entero(s.substr(i, 2), v) || v > maximo) return false;
        i += 2;
        return true;
    };
    if (!dos(23)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!dos(59)) return std::nullopt;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!dos(59)) return std::nullopt;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                const std::size_t f0 = i;
                while (i < s.size() && digito(s[i])) ++i;
                if (i == f0) return std::nullopt;
            }
        }
    }
    // Hour alone, hour and minutes, or the full time may end the text here. A zone does not move
    // the day: "2024-03-05T23:30-05:00" stays 2024-03-05.
    if (i == s.size()) return f;
    if (s[i] == 'Z' && i + 1 == s.size()) return f;
    if (s[i] == '+' || s[i] == '-') {
        ++i;
        if (!dos(23)) return std::nullopt;
        if (i == s.size()) return f;
        if (s[i] == ':') ++i;
        if (!dos(59)) return std::nullopt;
        if (i == s.size()) return f;
    }
    return std::nullopt;
}

// Checks the shape only: "2024-13-45" passes here and is refused by leer_iso.
bool prefijo_iso(std::string_view s) {
    if (s.size() < 10) return false;
    for (int k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digito(s[k])) return false;
    return s[4] == '-' && s[7] == '-' && (s.size() == 10 || s[10] == 'T' || s[10] == ' ');
}

// Full names and the listed abbreviations in Spanish and English; the whole word must match. 0
// means no month, which makes leer_general give up on the text.
int mes_por_nombre(std::string nombre) {
    nombre = core::plataforma::minusculas(core::plataforma::quitar_marcas(nombre));
    static const std::vector<std::pair<std::string, int>> meses = {
        {"enero", 1},    {"ene", 1},       {"january", 1},    {"jan", 1},       {"febrero", 2},   {"feb", 2},
        {"february", 2}, {"marzo", 3},     {"mar", 3},        {"march", 3},     {"abril", 4},     {"abr", 4},
        {"april", 4},    {"apr", 4},       {"mayo", 5},       {"may", 5},       {"junio", 6},     {"jun", 6},
        {"june", 6},     {"julio", 7},     {"jul", 7},        {"july", 7},      {"agosto", 8},    {"ago", 8},
        {"august", 8},   {"aug", 8},       {"septiembre", 9}, {"setiembre", 9}, {"sept", 9},      {"sep", 9},
        {"set", 9},      {"september", 9}, {"octubre", 10},   {"oct", 10},      {"october", 10},  {"noviembre", 11},
        {"nov", 11},     {"november", 11}, {"diciembre", 12}, {"dic", 12},      {"december", 12}, {"dec", 12}};
    for (const auto& [n, m] : meses)
        if (n == nombre) return m;
    return 0;
}

// The length of the text decides, not the value: "69" is 2069 and "70" is 1970, while "0024" is
// taken as the year 24.
int anio_completo(std::string_view s, int v) { return s.size() <= 2 ? (v < 70 ? 2000 + v : 1900 + v) : v; }

// Usual date layouts: d/m/y (or m/d/y), y/m/d, yyyymmdd, "5 de marzo de
// 2024", "05-mar-2024", "March 5, 2024"; an optional time of day is ignored.
LecturasDeFecha leer_general(std::string_view s) {
    // First splits the text into digit runs and at most one month name, then picks the layout from
    // how many runs there are and how long they are. Each early return gives back r without any
    // date.
    LecturasDeFecha r;
    std::vector<std::string_view> numeros;
    int mes_nombre = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '/' || c == '-' || c == '.' || c == ',' || c == '\t') {
            ++i;
            continue;
        }
        if (digito(c)) {
            std::size_t j = i;
            while (j < s.size() && digito(s[j])) ++j;
            if (j < s.size() && s[j] == ':') {  // a time of day: skip it
                while (j < s.size() && (digito(s[j]) || s[j] == ':' || s[j] == '.')) ++j;
                i = j;
                continue;
            }
            numeros.push_back(s.substr(i, j - i));
            i = j;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to accented letters in UTF-8, so they stay inside the word.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || b >= 0x80) {
            std::size_t j = i;
            while (j < s.size()) {
                const auto bj = static_cast<unsigned char>(s[j]);
                if (!((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z') || bj >= 0x80)) break;
                ++j;
            }
            const std::string palabra = core::plataforma::minusculas(std::string(s.substr(i, j - i)));
            i = j;
            // Connecting words, the "T" before a time and the pieces of "a. m." or "p. m." are
            // passed over. Any other word must be a month, so a weekday, or a second month name,
            // makes the text unreadable.
            if (palabra == "de" || palabra == "del" || palabra == "t" || palabra == "am" || palabra == "pm" ||
                palabra == "a" || palabra == "p" || palabra == "m")
                continue;
            const int m = mes_por_nombre(palabra);
            if (m == 0 || mes_nombre != 0) return r;
            mes_nombre = m;
            continue;
        }
        return r;
    }
    int v[3];
    if (mes_nombre) {
        if (numeros.size() != 2 || !leer_entero(numeros[0], v[0]) || !leer_entero(numeros[1], v[1])) return r;
        int dia = v[0], anio = v[1];
        std::string_view txt_anio = numeros[1];
        // A first number of four digits is the year, as in "2024 marzo 5"; otherwise the day comes
        // first. With the month named there is no order left to doubt, and the text proves none.
        if (numeros[0].size() == 4) {
            anio = v[0];
            dia = v[1];
            txt_anio = numeros[0];
        }
        r.todas(fecha_valida(anio_completo(txt_anio, anio), mes_nombre, dia));
        return r;
    }
    // Eight digits are read only as yyyymmdd: "05032024" would be year 503, month 20, and gives no
    // date.
    if (numeros.size() == 1 && numeros[0].size() == 8) {
        int a, m, d;
        if (leer_entero(numeros[0].substr(0, 4), a) && leer_entero(numeros[0].substr(4, 2), m) &&
            leer_entero(numeros[0].substr(6, 2), d))
            r.todas(fecha_valida(a, m, d));
        return r;
    }
    if (numeros.size() != 3) return r;
    for (int k = 0; k < 3; ++k)
        if (numeros[k].size() > 4 || !leer_entero(numeros[k], v[k])) return r;
    if (numeros[0].size() == 4) {
        r.todas(fecha_valida(v[0], v[1], v[2]));
        return r;
    }
    // With the year last, the first two numbers are day and month in either order, so neither may
    // exceed two digits.
    if (numeros[0].size() > 2 || numeros[1].size() > 2) return r;
    const int anio = anio_completo(numeros[2], v[2]);
    int validas = 0;
    // f.mes and f.dia are positions in v. "25/12/2024" is a valid date in one order only and
    // proves it; "03/04/2024" is valid in both, as 3 April or 4 March, and is ambiguous;
    // "05/05/2024" proves nothing.
    cada_lectura(Clase::fecha, [&](const FilaLectura& f) {
        auto& d = r.por[indice(f.lectura)];
        d = fecha_valida(anio, v[f.mes], v[f.dia]);
        if (d && ++validas == 1) r.prueba.lectura = f.lectura;
    });
    // The same two numbers for day and month read alike whatever the order.
    if (v[0] != v[1] && validas > 0) r.prueba.tipo = validas == 1 ? Prueba::Tipo::una : Prueba::Tipo::ambigua;
    return r;
}

std::string iso(Fecha f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", f.anio(), f.mes(), f.dia());
    return buf;
}

}  // namespace

// A text cell's date readings: strict ISO 8601 for ISO-looking text.
LecturasDeFecha lecturas_de_fecha(std::string_view s) {
    s = recortar_vista(s);
    LecturasDeFecha r;
    if (s.empty()) return r;
    // There is no fallback for ISO-looking text: "2024-02-30" gives no date and is not tried under
    // the general layouts.
    if (prefijo_iso(s)) {
        r.todas(leer_iso(s));
        return r;
    }
    return leer_general(s);
}

Ejemplo ejemplo_de_fecha(std::string_view texto, const LecturasDeFecha& d) {
    Ejemplo e;
    e.texto = recortar_vista(texto);
    cada_lectura(Clase::fecha, [&](const FilaLectura& f) {
        if (const auto& x = d.por[indice(f.lectura)]) e.como[indice(f.lectura)] = iso(*x);
    });
    return e;
}

// Number cells are never read as dates, though parece_fecha accepts them.
std::optional<Fecha> interpretar_fecha_dia(const Celda& valor, std::optional<Lectura> lectura) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return std::nullopt;
        case TipoCelda::fecha_hora: return valor.fecha_hora.fecha();
        case TipoCelda::entero:
        case TipoCelda::real:
        case TipoCelda::booleano: return std::nullopt;
        case TipoCelda::texto: break;
    }
    const LecturasDeFecha d = lecturas_de_fecha(valor.texto);
    // The reading asked settles only ambiguous texts. "25/12/2024" asked as month first still
    // gives 25 December, its only valid date.
    if (lectura && d.prueba.tipo != Prueba::Tipo::ambigua) return d.fecha(std::nullopt);
    return d.fecha(lectura);
}

std::optional<std::string> interpretar_fecha(const Celda& valor, std::optional<Lectura> lectura) {
    auto f = interpretar_fecha_dia(valor, lectura);
    if (!f) return std::nullopt;
    return iso(*f);
}

Prueba probar_fecha(const Celda& valor) {
    if (valor.tipo != TipoCelda::texto) return {};
    return lecturas_de_fecha(valor.texto).prueba;
}

// Reads like interpretar_fecha, and also tells which side the cell takes against lectura_. An
// ambiguous text with no reading set is rechazada; one that proves another order keeps its own
// date and is marked contraria.
LectorFechas::Leida LectorFechas::leer_celda(const Celda& valor) const {
    Leida r;
    if (valor.tipo != TipoCelda::texto) {
        r.fecha = interpretar_fecha(valor, lectura_);
        return r;
    }
    const LecturasDeFecha d = lecturas_de_fecha(valor.texto);
    const bool ambigua = d.prueba.tipo == Prueba::Tipo::ambigua;
    const std::optional<Fecha> f = ambigua ? d.fecha(lectura_) : d.fecha(std::nullopt);
    if (f) r.fecha = iso(*f);
    if (ambigua && !lectura_) r.lado = LadoCelda::rechazada;
    else if (d.prueba.tipo == Prueba::Tipo::una && lectura_ && d.prueba.lectura != *lectura_)
        r.lado = LadoCelda::contraria;
    return r;
}

// Repeated texts are parsed once, keyed by their exact content before trimming. The remembered
// results depend on lectura_, so they hold only while it stays the same. For a cell that is not
// text, the returned reference points into ultimo_, which the next such call overwrites: copy it
// before reading on.
const std::optional<std::string>& LectorFechas::leer(const Celda& valor, LadoCelda* lado) {
    const Leida* r = &ultimo_;
    if (valor.tipo != TipoCelda::texto) {
        ultimo_ = leer_celda(valor);
    } else {
        auto it = memoria_.find(valor.texto);
        if (it == memoria_.end()) it = memoria_.emplace(std::string(valor.texto), leer_celda(valor)).first;
        r = &it->second;
    }
    if (lado) *lado = r->lado;
    return r->fecha;
}

// Asks whether a cell could stand for a date, more loosely than the reading functions: any whole
// number and any finite real count.
bool parece_fecha(const Celda& valor) {
    switch (valor.tipo) {
        case TipoCelda::nulo: return false;
        case TipoCelda::fecha_hora: return true;
        case TipoCelda::entero: return true;
        case TipoCelda::real: return std::isfinite(valor.real);
        case TipoCelda::booleano: return false;
        case TipoCelda::texto: break;
    }
    const std::string_view s = recortar_vista(valor.texto);
    if (s.empty()) return false;
    // An ISO-looking text that the strict form refuses still gets a try under the general layouts,
    // unlike in lecturas_de_fecha. "2024-03-05 2:30 pm" counts here because its time is skipped.
    if (prefijo_iso(s) && leer_iso(s)) return true;
    const LecturasDeFecha d = leer_general(s);
    for (const auto& f : d.por)
        if (f) return true;
    return false;
}

}  // namespace core::calidad_datos_v3
