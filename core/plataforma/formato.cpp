/*
 * Turns numbers and optional values into text and reads text back into numbers, without consulting
 * the process locale. Fixed-decimal output rests on `fijo`: grouping, money, percentages and
 * `redondear` all take its digits and then edit or re-read them, so a change in its rounding
 * reaches them all. Shortest-form output is built separately in `anexar_real`. In the other
 * direction, both text parsers share `leer_digitos`, and the conversions from `Valor` dispatch on
 * the stored alternative and hand texts to those parsers. The functions keep no state between
 * calls.
 */
#include "core/plataforma/formato.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"

namespace core::plataforma {

namespace {

// Plain range comparison: no locale is involved, and a byte of a multibyte character is simply not
// a digit.
bool es_digito(char c) { return c >= '0' && c <= '9'; }

char minuscula_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool igual_sin_caso(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (minuscula_ascii(a[i]) != minuscula_ascii(b[i])) return false;
    return true;
}

// Reads digits with single underscores between them from `t` at `i`, appending
// the digits to `destino`. Returns false when an underscore is misplaced; a
// part without digits leaves `i` unchanged and returns true.
bool leer_digitos(std::string_view t, std::size_t& i, std::string& destino) {
    // No digits is not an error here, because ".5" and "5." each lack one part; callers check for
    // emptiness themselves.
    if (i >= t.size() || !es_digito(t[i])) return true;
    while (i < t.size()) {
        if (es_digito(t[i])) {
            destino.push_back(t[i]);
            ++i;
        } else if (t[i] == '_') {
            // The loop starts on a digit, so an underscore always has one before it; this checks
            // the one after, refusing "1_" and "1__0".
            if (i + 1 >= t.size() || !es_digito(t[i + 1])) return false;
            ++i;
        } else {
            break;
        }
    }
    return true;
}

std::string no_finito(double v) {
    // NaN is tested first because it would fail `v > 0` and read "-inf".
    if (std::isnan(v)) return "nan";
    return v > 0 ? "inf" : "-inf";
}

}  // namespace

void anexar_real(std::string& salida, double v) {
    if (!std::isfinite(v)) {
        salida += no_finito(v);
        return;
    }
    if (v == 0) {
        salida += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }

    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back to the same double, at
    // most 17, so both buffers have room to spare. For 1234.5 it writes "1.2345e+03": digits
    // "12345", exponent 3, point after the fourth digit, hence "1234.5".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    // "-d.ddde+XX": split into sign, significant digits and exponent.
    const bool negativo = sci.front() == '-';
    const std::size_t pos_e = sci.find('e');
    char digitos_buf[32];
    std::size_t n_digitos = 0;
    for (std::size_t i = negativo ? 1 : 0; i < pos_e; ++i)
        if (sci[i] != '.') digitos_buf[n_digitos++] = sci[i];
    const std::string_view digitos(digitos_buf, n_digitos);
    int exponente = 0;
    // from_chars accepts a leading '-' but not a '+', so the plus is stepped over.
    std::from_chars(sci.data() + pos_e + 1 + (sci[pos_e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponente);

    std::string& r = salida;
    if (negativo) r += '-';
    const int punto = exponente + 1;  // position of the decimal point within the digits
    const int n = static_cast<int>(digitos.size());
    // 1e16 has its point at 17 and takes the exponent form, as does 1e-05 with -4; 0.0001, at -3,
    // is still written out.
    if (punto > 16 || punto < -3) {
        r += digitos[0];
        if (n > 1) {
            r += '.';
            r += digitos.substr(1);
        }
        r += exponente < 0 ? "e-" : "e+";
        const int absoluto = exponente < 0 ? -exponente : exponente;
        // Exponents have at least two digits: "1e-05", but "1e+100".
        if (absoluto < 10) r += '0';
        char exp_buf[8];
        const auto fin = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, absoluto).ptr;
        r.append(exp_buf, fin);
    } else if (punto <= 0) {
        // 0.00123 has digits "123" and point -2, so two zeros go between "0." and the digits.
        r += "0.";
        r.append(static_cast<std::size_t>(-punto), '0');
        r += digitos;
    } else if (punto >= n) {
        // 1500 has digits "15" and point 4: two zeros fill the integer part, and ".0" marks it as
        // a real.
        r += digitos;
        r.append(static_cast<std::size_t>(punto - n), '0');
        r += ".0";
    } else {
        r += digitos.substr(0, static_cast<std::size_t>(punto));
        r += '.';
        r += digitos.substr(static_cast<std::size_t>(punto));
    }
}

std::string texto_real(double v) {
    std::string r;
    anexar_real(r, v);
    return r;
}

std::string texto_valor(const Valor& v) {
    struct Visitante {
        std::string operator()(std::monostate) const { return "None"; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return texto_real(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitante{}, v);
}

std::string texto_codigo(double v) {
    if (std::isfinite(v) && v == std::trunc(v)) {
        // Handled apart because `fijo` would keep the sign of a negative zero and give "-0".
        if (v == 0) return "0";
        return fijo(v, 0);
    }
    return texto_real(v);
}

std::string fijo(double v, int decimales) {
    // Checked before the value, so a negative count throws even for NaN or an infinity.
    if (decimales < 0) throw ErrorValor("La cantidad de decimales no puede ser negativa: " + std::to_string(decimales));
    if (!std::isfinite(v)) return no_finito(v);
    // The largest double has 309 integer digits.
    std::string r(static_cast<std::size_t>(decimales) + 320, '\0');
    // The 320 extra characters cover 309 integer digits, sign and point, so the buffer cannot run
    // out and the error code is not consulted.
    const auto res = std::to_chars(r.data(), r.data() + r.size(), v, std::chars_format::fixed, decimales);
    r.resize(static_cast<std::size_t>(res.ptr - r.data()));
    return r;
}

double redondear(double v, int decimales) {
    if (decimales < 0) throw ErrorValor("La cantidad de decimales no puede ser negativa: " + std::to_string(decimales));
    // From 2^52 on every double is a whole number.
    if (!std::isfinite(v) || std::fabs(v) >= 4503599627370496.0) return v;
    // Rounding through text works on the exact binary value. Scaling would not: 2.675 * 100 comes
    // out as exactly 267.5, which would round to 268 and give 2.68 instead of 2.67.
    const std::string texto = fijo(v, decimales);
    double r = 0;
    std::from_chars(texto.data(), texto.data() + texto.size(), r);
    return r;
}

double redondear_entero(double v) {
    if (!std::isfinite(v)) return v;
    // Half to even regardless of the current floating-point rounding mode.
    const double piso = std::floor(v);
    // The tie test asks whether the floor is odd: 2.5 has floor 2 and stays, 3.5 has floor 3 and
    // goes to 4. For -2.5 the floor is -3 and fmod gives -1, which is why the test is `!= 0` and
    // not `== 1`.
    const double diferencia = v - piso;  // exact for every finite double
    double r = piso;
    if (diferencia > 0.5 || (diferencia == 0.5 && std::fmod(piso, 2.0) != 0)) r = piso + 1;
    // -0.5 reaches here as +0 (-1 + 1), so the sign of the input is put back.
    return r == 0 && std::signbit(v) ? -0.0 : r;
}

std::string miles(double v, int decimales) {
    const std::string s = fijo(v, decimales);
    if (!std::isfinite(v)) return s;
    const std::size_t inicio = s[0] == '-' ? 1 : 0;
    std::size_t fin = s.find('.');
    // With 0 decimals there is no point; the integer part then runs to the end and the final
    // append adds nothing.
    if (fin == std::string::npos) fin = s.size();
    std::string r(s, 0, inicio);
    const std::size_t digitos = fin - inicio;
    for (std::size_t i = 0; i < digitos; ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234567 before i = 1 (six
        // left) and i = 4 (three left). `i > 0` avoids ",123".
        if (i > 0 && (digitos - i) % 3 == 0) r += ',';
        r += s[inicio + i];
    }
    r.append(s, fin);
    return r;
}

std::string miles_entero(std::int64_t v) {
    // Working on the text avoids negating the value, which would overflow for the smallest int64.
    const std::string s = std::to_string(v);
    const std::size_t inicio = s[0] == '-' ? 1 : 0;
    std::string r(s, 0, inicio);
    const std::size_t digitos = s.size() - inicio;
    for (std::size_t i = 0; i < digitos; ++i) {
        if (i > 0 && (digitos - i) % 3 == 0) r += ',';
        r += s[inicio + i];
    }
    return r;
}

std::string numero(std::optional<double> v, int decimales, bool con_miles, std::string_view ausente) {
    if (!v || std::isnan(*v)) return std::string(ausente);
    std::string r = con_miles ? miles(*v, decimales) : fijo(*v, decimales);
    // Runs after rounding, on the finished text: "-0.00" holds nothing but zeros and punctuation
    // and loses its sign, while "-0.01" and "-inf" keep it.
    if (r[0] == '-' && r.find_first_not_of("-0.,") == std::string::npos) r.erase(0, 1);
    return r;
}

std::string texto_legible(const Valor& v, int decimales, std::string_view ausente) {
    if (const auto* d = std::get_if<double>(&v)) return numero(*d, decimales, false, ausente);
    if (es_nulo(v)) return std::string(ausente);
    return texto_valor(v);
}

std::string dinero(std::optional<double> v, std::string_view ausente) { return dinero(v, 2, ausente); }

std::string dinero(std::optional<double> v, int decimales, std::string_view ausente) {
    if (!v) return std::string(ausente);
    // The magnitude is formatted alone so that the sign precedes the "$". NaN fails this
    // comparison and reads "$nan", unlike in `numero`, where it counts as missing.
    if (*v < 0) return "-$" + miles(-*v, decimales);
    return "$" + miles(*v + 0.0, decimales);  // + 0.0 turns a negative zero into zero
}

std::string dinero_corto(std::optional<double> v, const FormatoDineroCorto& f) {
    if (!v) return std::string(f.ausente);
    const double x = *v;
    const double a = std::fabs(x);
    const double cifra = a;
    std::string cuerpo;
    std::string_view sufijo;
    auto banda = [&](double escala, int decimales) {
        return f.separar_miles_en_bandas ? miles(cifra / escala, decimales) : fijo(cifra / escala, decimales);
    };
    // NaN fails both comparisons and falls to the last branch, without a suffix.
    if (a >= 1000000.0) {
        cuerpo = banda(1000000.0, f.decimales_millones);
        sufijo = f.sufijo_millones;
    } else if (a >= 1000.0) {
        cuerpo = banda(1000.0, f.decimales_miles);
        sufijo = f.sufijo_miles;
    } else {
        cuerpo = miles(cifra, f.decimales_unidades);
    }
    // The point is required because trimming a whole figure would change it: "100" would become
    // "1". With a point the loop stops there at the latest: "1.50" gives "1.5", and "2.0" gives
    // "2." and then "2".
    if (!f.ceros_finales && cuerpo.find('.') != std::string::npos) {
        while (cuerpo.back() == '0') cuerpo.pop_back();
        if (cuerpo.back() == '.') cuerpo.pop_back();
    }
    return (x < 0 ? "-$" : "$") + cuerpo + std::string(sufijo);
}

std::string porcentaje(std::optional<double> v, int decimales, std::string_view ausente) {
    if (!v) return std::string(ausente);
    // An empty optional reads `ausente`, but NaN gives "nan%".
    return fijo(*v, decimales) + "%";
}

std::string porcentaje_de_fraccion(std::optional<double> fraccion, int decimales, std::string_view ausente) {
    if (!fraccion) return std::string(ausente);
    return fijo(*fraccion * 100.0, decimales) + "%";
}

std::optional<std::int64_t> entero_desde_texto(std::string_view texto) {
    const std::string_view t = recortar_vista(texto);
    std::size_t i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
    std::string digitos;
    // `leer_digitos` must run first, since it fills `digitos` and moves `i`. The other tests
    // refuse a text without digits ("", "+") and one with leftovers ("2.0").
    if (!leer_digitos(t, i, digitos) || digitos.empty() || i != t.size()) return std::nullopt;
    std::uint64_t acumulado = 0;
    constexpr std::uint64_t limite = std::uint64_t{1} << 63;  // |INT64_MIN|
    for (char c : digitos) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the accumulator never passes 2^63. With 922337203685477580
        // accumulated, a next digit 8 is accepted and a 9 refused.
        if (acumulado > (limite - d) / 10) return std::nullopt;
        acumulado = acumulado * 10 + d;
    }
    // 2^63 has no positive int64 to negate, so the minimum is returned directly; without a minus
    // sign the same magnitude is refused.
    if (negativo)
        return acumulado == limite ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(acumulado);
    if (acumulado == limite) return std::nullopt;
    return static_cast<std::int64_t>(acumulado);
}

std::optional<double> real_desde_texto(std::string_view texto) {
    const std::string_view t = recortar_vista(texto);
    std::size_t i = 0;
    bool negativo = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
    const std::string_view resto = t.substr(i);
    // The words are compared after the sign is removed, so "-inf" works and "-nan" gives the same
    // NaN as "nan".
    if (igual_sin_caso(resto, "inf") || igual_sin_caso(resto, "infinity"))
        return negativo ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (igual_sin_caso(resto, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // digits ["." digits] [("e"|"E") [sign] digits], at least one mantissa digit.
    std::string entero, fraccion, exponente;
    if (!leer_digitos(t, i, entero)) return std::nullopt;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!leer_digitos(t, i, fraccion)) return std::nullopt;
    }
    // Refuses "." and "e5", which have no mantissa digit.
    if (entero.empty() && fraccion.empty()) return std::nullopt;
    bool exponente_negativo = false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponente_negativo = t[i++] == '-';
        if (!leer_digitos(t, i, exponente) || exponente.empty()) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;

    // Rebuilds the number in a form from_chars takes, with no plus sign or underscores:
    // "+1_000.5E+3" becomes "1000.5e3", and ".5" becomes "0.5".
    std::string limpio = (negativo ? "-" : "") + (entero.empty() ? std::string("0") : entero);
    if (!fraccion.empty()) limpio += "." + fraccion;
    if (!exponente.empty()) limpio += (exponente_negativo ? "e-" : "e") + exponente;
    double r = 0;
    const auto res = std::from_chars(limpio.data(), limpio.data() + limpio.size(), r);
    if (res.ec == std::errc::result_out_of_range || res.ptr != limpio.data() + limpio.size()) {
        // Beyond the double range: the decimal magnitude tells overflow from underflow.
        const std::size_t primer = entero.find_first_not_of('0');
        // Decimal position of the first nonzero digit: the count of integer digits without leading
        // zeros, or minus the zeros after the point. "0.001e400" gives -2, and -2 + 400 > 0 means
        // infinity; "1e-400" gives 1 - 400, hence zero.
        long magnitud;
        if (primer != std::string::npos) {
            magnitud = static_cast<long>(entero.size() - primer);
        } else {
            const std::size_t p = fraccion.find_first_not_of('0');
            // A mantissa of zeros is zero whatever its exponent.
            if (p == std::string::npos) return negativo ? -0.0 : 0.0;
            magnitud = -static_cast<long>(p);
        }
        // Exponents long enough to overflow `long` are clamped: only the sign matters.
        long e = exponente.size() > 12 ? 1000000000000L : std::stol(exponente.empty() ? "0" : exponente);
        if (exponente_negativo) e = -e;
        const double limite = magnitud + e > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negativo ? -limite : limite;
    }
    return r;
}

std::int64_t truncar_a_entero(double v) {
    if (std::isnan(v)) throw ErrorValor("No se puede convertir a entero un valor no numérico (nan).");
    if (std::isinf(v)) throw ErrorValor("No se puede convertir a entero un valor infinito (" + texto_real(v) + ").");
    const double t = std::trunc(v);
    // The upper bound is exclusive because the largest int64 has no exact double and 2^63 is
    // already out of range; -2^63 is exact and allowed. Casting beyond these bounds is undefined
    // behaviour.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        throw ErrorValor("El valor " + texto_real(v) + " excede el rango de los enteros.");
    return static_cast<std::int64_t>(t);
}

// Applies the range test of `truncar_a_entero` but returns nothing instead of throwing. The real
// 2.9 gives 2, whereas the text "2.9" is refused.
std::optional<std::int64_t> entero_desde_valor(const Valor& v) {
    struct Visitante {
        std::optional<std::int64_t> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::int64_t> operator()(bool b) const { return b ? 1 : 0; }
        std::optional<std::int64_t> operator()(std::int64_t i) const { return i; }
        std::optional<std::int64_t> operator()(double d) const {
            if (!std::isfinite(d)) return std::nullopt;
            const double t = std::trunc(d);
            if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
            return static_cast<std::int64_t>(t);
        }
        std::optional<std::int64_t> operator()(const std::string& s) const { return entero_desde_texto(s); }
    };
    return std::visit(Visitante{}, v);
}

std::optional<double> real_desde_valor(const Valor& v) {
    struct Visitante {
        std::optional<double> operator()(std::monostate) const { return std::nullopt; }
        std::optional<double> operator()(bool b) const { return b ? 1.0 : 0.0; }
        // Beyond 2^53 in magnitude, an integer may be rounded to a neighbouring double.
        std::optional<double> operator()(std::int64_t i) const { return static_cast<double>(i); }
        std::optional<double> operator()(double d) const { return d; }
        std::optional<double> operator()(const std::string& s) const { return real_desde_texto(s); }
    };
    return std::visit(Visitante{}, v);
}

}  // namespace core::plataforma
