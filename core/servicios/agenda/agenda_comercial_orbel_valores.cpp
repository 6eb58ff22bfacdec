// Value conversions and formats of the agenda builder: an absent column, a
// null, a NaN or an unreadable text never stops a build.
#include <cmath>
#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"

namespace core::servicios::agenda_comercial_orbel {

namespace pf = core::plataforma;

namespace {

// Covers null and NaN only. A blank text is not absent here, so callers that care about blanks
// test for them separately.
bool es_ausente(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    if (const auto* d = std::get_if<double>(&v)) return std::isnan(*d);
    return false;
}

}  // namespace

Valor Fila::operator[](std::string_view nombre) const {
    // A record takes precedence over a table when both are set. In the table path the column is
    // checked first, and a missing table or column yields an empty value that the converters below
    // treat as absent.
    if (registro_ != nullptr) return (*registro_)[nombre];
    const std::string n(nombre);
    if (tabla_ == nullptr || !tabla_->tiene_columna(n)) return Valor{};
    return tabla_->columna(n).valor(i_);
}

std::string texto_seguro(const Valor& valor, std::string_view defecto) {
    // The default is returned as given, without trimming. It also replaces a text that becomes
    // empty once trimmed.
    if (es_ausente(valor)) return std::string(defecto);
    std::string t;
    if (const auto* s = std::get_if<std::string>(&valor)) t = pf::recortar(*s);
    else t = pf::recortar(pf::texto_valor(valor));
    return t.empty() ? std::string(defecto) : t;
}

std::string normalizar_texto(const Valor& valor) {
    const std::string t = texto_seguro(valor);
    if (t.empty()) return t;
    return pf::colapsar_espacios(pf::quitar_marcas_mn(pf::mayusculas(t)));
}

std::optional<double> a_float(const Valor& valor, std::optional<double> defecto) {
    if (es_ausente(valor)) return defecto;
    std::optional<double> r;
    if (const auto* b = std::get_if<bool>(&valor)) r = *b ? 1.0 : 0.0;
    else if (const auto* i = std::get_if<std::int64_t>(&valor)) r = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&valor)) r = *d;
    else if (const auto* s = std::get_if<std::string>(&valor)) r = pf::real_desde_texto(*s);
    // Unreadable text and NaN both end in the default. Infinity passes through, so a caller that
    // needs a finite number must check, as a_int does.
    if (!r || std::isnan(*r)) return defecto;
    return r;
}

std::optional<std::int64_t> a_int(const Valor& valor, std::optional<std::int64_t> defecto) {
    // Integers return directly because a trip through double would lose digits above 2^53.
    if (const auto* i = std::get_if<std::int64_t>(&valor)) return *i;
    const auto r = a_float(valor);
    // The limit sits just under the int64 maximum of about 9.22e18, so the conversion below cannot
    // overflow. Reals within it are cut toward zero: 12.9 gives 12.
    if (!r || !std::isfinite(*r) || std::fabs(*r) >= 9.2e18) return defecto;
    return pf::truncar_a_entero(*r);
}

bool a_bool(const Valor& valor) {
    if (es_ausente(valor)) return false;
    if (const auto* b = std::get_if<bool>(&valor)) return *b;
    // Numbers are compared through their text form, so the integer 1 is true and 2 is false. Texts
    // match whatever their case or outer blanks: " yes " becomes "YES".
    const std::string t = normalizar_texto(valor);
    return t == "TRUE" || t == "YES" || t == "1" || t == "SI";
}

Valor primer_valor(std::initializer_list<Valor> valores) {
    for (const auto& v : valores) {
        if (es_ausente(v)) continue;
        // Blank texts are skipped, but zero and false are kept as real values: from null, "  " and
        // 0 the result is 0.
        if (const auto* s = std::get_if<std::string>(&v); s && pf::es_blanco(*s)) continue;
        return v;
    }
    return Valor{};
}

std::string moneda(const Valor& valor) { return pf::dinero(a_float(valor), "—"); }

std::optional<std::string> formato_fecha(const Valor& valor) {
    if (es_ausente(valor)) return std::nullopt;
    const auto* s = std::get_if<std::string>(&valor);
    // Only texts are read as dates; a number gives no date instead of being interpreted.
    if (s == nullptr) return std::nullopt;
    const auto f = pf::fecha_desde_iso(pf::recortar(*s));
    if (!f) return std::nullopt;
    return pf::texto_dmy(*f);
}

}  // namespace core::servicios::agenda_comercial_orbel
