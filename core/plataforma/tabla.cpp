// Column tables: storage, views, masks, column edits, filters, stable sorts,
// and the dense key codes every keyed operation is built on.
#include "core/plataforma/tabla.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "core/plataforma/tabla_detalle.hpp"

namespace core::plataforma {

namespace {

// Filler stored in the data slot of a null cell: NaN for reals, the value-initialised T otherwise.
// The validity byte decides nullness, so an integer 0 in the data says nothing until validez_ is
// read.
template <class T>
T valor_nulo() {
    if constexpr (std::is_same_v<T, double>) return std::numeric_limits<double>::quiet_NaN();
    else return T{};
}

// Turns the caller's mask into one byte per row. An empty mask is shorthand for "no nulls", so {}
// with n = 3 gives 1, 1, 1; a non-empty mask must match the value count exactly.
std::vector<std::uint8_t> validez_de(const std::vector<bool>& validos, std::size_t n) {
    if (validos.empty()) return std::vector<std::uint8_t>(n, 1);
    if (validos.size() != n)
        throw ErrorValor("La máscara de validez tiene " + std::to_string(validos.size()) + " filas; los valores " +
                         std::to_string(n));
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = validos[i] ? 1 : 0;
    return v;
}

// S is the type the caller supplies and T the stored one; they differ for booleans, which arrive
// as bool and are kept as bytes.
template <class T, class S>
void desde_opcionales(const std::vector<std::optional<S>>& v, std::vector<T>& datos, std::vector<std::uint8_t>& val) {
    // Every slot starts as a null with its filler, so the loop only has to touch the cells that
    // are present.
    datos.resize(v.size(), valor_nulo<T>());
    val.assign(v.size(), 0);
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i]) {
            datos[i] = static_cast<T>(*v[i]);
            val[i] = 1;
        }
}

// Shortest text that reads back to the same double.
std::string texto_real(double x) {
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out.
    // to_chars writes no terminator, hence the string built from the end pointer.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

// Indexed by the integer value of TipoColumna, so the order here must follow the enumerators. The
// names end up in the error messages of this file.
const char* NOMBRES_TIPO[] = {"entero", "real", "texto", "fecha", "booleano"};

}  // namespace

const char* nombre_tipo(TipoColumna t) { return NOMBRES_TIPO[static_cast<int>(t)]; }

// ---------------------------------------------------------------- Mascara
Mascara::Mascara(const std::vector<bool>& v) : v_(v.size()) {
    // Stores exactly 0 or 1 per row; the bitwise operators below count on it.
    for (std::size_t i = 0; i < v.size(); ++i) v_[i] = v[i] ? 1 : 0;
}

std::size_t Mascara::contar() const {
    std::size_t n = 0;
    for (auto x : v_) n += x != 0;
    return n;
}

namespace {
// Masks combine row by row, so both operators call this before indexing b with a's positions.
void mismo_largo(const Mascara& a, const Mascara& b) {
    if (a.size() != b.size())
        throw ErrorValor("Las máscaras tienen largos distintos: " + std::to_string(a.size()) + " y " +
                         std::to_string(b.size()));
}
}  // namespace

// An overloaded && does not short-circuit: both masks are fully built before this runs, so the
// right-hand one cannot lean on the left to skip rows.
Mascara operator&&(const Mascara& a, const Mascara& b) {
    mismo_largo(a, b);
    std::vector<std::uint8_t> r(a.size());
    // Bitwise on bytes, which equals the logical result only while each byte is 0 or 1; 2 & 1
    // would give 0 although both are non-zero.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = a.v_[i] & b.v_[i];
    return Mascara(std::move(r));
}

Mascara operator||(const Mascara& a, const Mascara& b) {
    mismo_largo(a, b);
    std::vector<std::uint8_t> r(a.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = a.v_[i] | b.v_[i];
    return Mascara(std::move(r));
}

Mascara operator!(const Mascara& a) {
    std::vector<std::uint8_t> r(a.size());
    // Tests for non-zero instead of flipping bits, so the result is again 0 or 1.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = a.v_[i] ? 0 : 1;
    return Mascara(std::move(r));
}

// ---------------------------------------------------------------- DiccionarioTextos
namespace {
// The slot index uses only the low bits of the hash, and std::hash promises nothing about how well
// those are spread. The shifts fold the high bits down so that they count too.
inline std::uint64_t hash_texto(std::string_view s) {
    std::uint64_t x = std::hash<std::string_view>{}(s);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}
}  // namespace

// Rebuilds the slot table from valores_, which stays the source of truth. The final size must
// exceed the number of values, or the probe loops would never meet an empty slot.
void DiccionarioTextos::indexar(std::size_t capacidad) {
    // The size is a power of two so that `& (cap - 1)` can stand in for a modulo; a request for 20
    // gives 32.
    std::size_t cap = 16;
    while (cap < capacidad) cap <<= 1;
    ranuras_.assign(cap, 0);
    const std::size_t m = cap - 1;
    // No text comparison is needed while reinserting, because codigo() never stores the same text
    // twice.
    for (std::uint32_t k = 0; k < valores_.size(); ++k) {
        std::size_t p = hash_texto(valores_[k]) & m;
        while (ranuras_[p]) p = (p + 1) & m;
        // Slots hold code + 1, which leaves 0 free to mean empty.
        ranuras_[p] = k + 1;
    }
}

// Returns the code of a text and adds the text when it is new. Codes are positions in valores_ and
// do not change when the slot table grows, so columns can keep them.
std::uint32_t DiccionarioTextos::codigo(std::string_view s) {
    // The empty text has the fixed code 0 and skips the table. Null cells also carry code 0, so a
    // code of 0 has to be read together with the validity byte.
    if (s.empty()) return 0;
    // The slot table is built on the first lookup, from whatever values the dictionary already
    // holds.
    if (ranuras_.empty()) indexar(valores_.size() * 2 + 2);
    const std::size_t m = ranuras_.size() - 1;
    std::size_t p = hash_texto(s) & m;
    // Linear probing: an equal text ends the search, and an empty slot proves the text is absent.
    // That empty slot p is then where the new code goes.
    while (ranuras_[p]) {
        const std::uint32_t k = ranuras_[p] - 1;
        if (valores_[k] == s) return k;
        p = (p + 1) & m;
    }
    const auto k = static_cast<std::uint32_t>(valores_.size());
    valores_.emplace_back(s);
    ranuras_[p] = k + 1;
    // Keeps the table at most half full so that probes stay short. With 16 slots, the ninth entry
    // in valores_ gives 18 > 16 and the table doubles to 32.
    if (valores_.size() * 2 > ranuras_.size()) indexar(ranuras_.size() * 2);
    return k;
}

// ---------------------------------------------------------------- Columna
Columna::Columna(TipoColumna t, std::size_t n) : tipo_(t), validez_(n, 0) {
    // The alternative put into datos_ has to agree with tipo_, since valor() and convertida()
    // reach it by fixed position: 0 integers, 1 reals, 2 texts, 3 dates, 4 booleans.
    switch (t) {
        case TipoColumna::entero: datos_ = std::vector<std::int64_t>(n, 0); break;
        case TipoColumna::real: datos_ = std::vector<double>(n, valor_nulo<double>()); break;
        case TipoColumna::texto: datos_ = Textos(n); break;
        case TipoColumna::fecha: datos_ = std::vector<Fecha>(n); break;
        case TipoColumna::booleano: datos_ = std::vector<std::uint8_t>(n, 0); break;
    }
}

// Nulls are overwritten with 0, so whatever the caller left in a masked cell does not survive. v
// is moved last because the initialiser and the loop still read it.
Columna::Columna(std::vector<std::int64_t> v, const std::vector<bool>& validos)
    : tipo_(TipoColumna::entero), validez_(validez_de(validos, v.size())) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!validez_[i]) v[i] = 0;
    datos_ = std::move(v);
}

// A NaN is a null even where the mask calls it valid. Sorting and key coding depend on this, as
// they take it that no valid cell is NaN.
Columna::Columna(std::vector<double> v, const std::vector<bool>& validos)
    : tipo_(TipoColumna::real), validez_(validez_de(validos, v.size())) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The NaN test comes first so that the next line sees the final validity.
        if (std::isnan(v[i])) validez_[i] = 0;
        if (!validez_[i]) v[i] = valor_nulo<double>();
    }
    datos_ = std::move(v);
}

Columna::Columna(std::vector<std::string> v, const std::vector<bool>& validos)
    : tipo_(TipoColumna::texto), validez_(validez_de(validos, v.size())) {
    Textos t;
    t.codigos.reserve(v.size());
    // A text under a false mask never enters the dictionary; its row takes code 0 so that codes
    // and validity keep the same length.
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (validez_[i]) t.agregar(v[i]);
        else t.codigos.push_back(0);
    }
    datos_ = std::move(t);
}

Columna::Columna(std::vector<Fecha> v, const std::vector<bool>& validos)
    : tipo_(TipoColumna::fecha), validez_(validez_de(validos, v.size())) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!validez_[i]) v[i] = Fecha{};
    datos_ = std::move(v);
}

Columna::Columna(const std::vector<bool>& v, const std::vector<bool>& validos)
    : tipo_(TipoColumna::booleano), validez_(validez_de(validos, v.size())) {
    std::vector<std::uint8_t> d(v.size());
    // A masked cell is stored as 0 whatever its value was.
    for (std::size_t i = 0; i < v.size(); ++i) d[i] = (v[i] && validez_[i]) ? 1 : 0;
    datos_ = std::move(d);
}

Columna::Columna(const std::vector<std::optional<std::int64_t>>& v) : tipo_(TipoColumna::entero) {
    std::vector<std::int64_t> d;
    desde_opcionales(v, d, validez_);
    datos_ = std::move(d);
}

Columna::Columna(const std::vector<std::optional<double>>& v) : tipo_(TipoColumna::real) {
    std::vector<double> d;
    desde_opcionales(v, d, validez_);
    // An optional can be present and still hold NaN; that too counts as null.
    for (std::size_t i = 0; i < d.size(); ++i)
        if (std::isnan(d[i])) validez_[i] = 0;
    datos_ = std::move(d);
}

Columna::Columna(const std::vector<std::optional<std::string>>& v) : tipo_(TipoColumna::texto) {
    Textos t;
    t.codigos.reserve(v.size());
    validez_.resize(v.size());
    // Both branches add exactly one code, which keeps row i of the codes aligned with validez_[i].
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i]) {
            t.agregar(*v[i]);
            validez_[i] = 1;
        } else {
            t.codigos.push_back(0);
            validez_[i] = 0;
        }
    }
    datos_ = std::move(t);
}

Columna::Columna(const std::vector<std::optional<Fecha>>& v) : tipo_(TipoColumna::fecha) {
    std::vector<Fecha> d;
    desde_opcionales(v, d, validez_);
    datos_ = std::move(d);
}

Columna::Columna(const std::vector<std::optional<bool>>& v) : tipo_(TipoColumna::booleano) {
    std::vector<std::uint8_t> d;
    desde_opcionales(v, d, validez_);
    datos_ = std::move(d);
}

std::size_t Columna::contar_validos() const {
    std::size_t n = 0;
    for (auto x : validez_) n += x != 0;
    return n;
}

// T is the storage type, not the logical one: booleans are asked for as std::uint8_t, and texts
// are not reachable here because they live in Textos. A wrong T throws ErrorTipo instead of
// converting.
template <class T>
const std::vector<T>& Columna::datos() const {
    if (auto p = std::get_if<std::vector<T>>(&datos_)) return *p;
    throw ErrorTipo(std::string("La columna es de tipo ") + nombre_tipo(tipo_));
}

// Writing through this reference bypasses the validity bytes. The caller has to update validez_
// itself, as the `poner` lambda in Tabla::rellenar_nulos does.
template <class T>
std::vector<T>& Columna::datos_mut() {
    if (auto p = std::get_if<std::vector<T>>(&datos_)) return *p;
    throw ErrorTipo(std::string("La columna es de tipo ") + nombre_tipo(tipo_));
}

const Textos& Columna::textos() const {
    if (auto p = std::get_if<Textos>(&datos_)) return *p;
    throw ErrorTipo(std::string("La columna es de tipo ") + nombre_tipo(tipo_));
}

Textos& Columna::textos_mut() {
    if (auto p = std::get_if<Textos>(&datos_)) return *p;
    throw ErrorTipo(std::string("La columna es de tipo ") + nombre_tipo(tipo_));
}

// The view holds raw pointers into the codes, the dictionary and the validity bytes, so it must
// not outlive the column or be used after the column has been resized.
Vista<std::string> Columna::vista_textos() const {
    const Textos& t = textos();
    return Vista<std::string>(t.codigos.data(), t.dic.get(), validez_.data(), t.size());
}

// Texts need their own version because the cell holds a dictionary code, not the string. The index
// is not checked.
template <>
void Columna::fijar(std::size_t i, const std::optional<std::string>& valor) {
    Textos& t = textos_mut();
    if (valor) {
        t.poner(i, *valor);
        validez_[i] = 1;
    } else {
        // Only the code is reset; the old text stays in the dictionary, where other rows may still
        // use it.
        t.codigos[i] = 0;
        validez_[i] = 0;
    }
}

// Sets one cell, with an empty optional meaning null. The requested type must match the column,
// otherwise datos_mut() throws before anything is written. The index is not checked.
template <class T>
void Columna::fijar(std::size_t i, const std::optional<T>& valor) {
    using S = std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>;
    auto& d = datos_mut<S>();
    if (valor) {
        d[i] = static_cast<S>(*valor);
        validez_[i] = 1;
        // Keeps the rule that a valid real is never NaN, also for single-cell writes.
        if constexpr (std::is_same_v<T, double>)
            if (std::isnan(*valor)) validez_[i] = 0;
    } else {
        d[i] = valor_nulo<S>();
        validez_[i] = 0;
    }
}

// The template bodies live in this source file, so other translation units can link only to the
// types instantiated here. A new storage type needs its own lines; the text version of fijar is a
// full specialisation and needs none.
template const std::vector<std::int64_t>& Columna::datos() const;
template const std::vector<double>& Columna::datos() const;
template const std::vector<Fecha>& Columna::datos() const;
template const std::vector<std::uint8_t>& Columna::datos() const;
template std::vector<std::int64_t>& Columna::datos_mut();
template std::vector<double>& Columna::datos_mut();
template std::vector<Fecha>& Columna::datos_mut();
template std::vector<std::uint8_t>& Columna::datos_mut();
template void Columna::fijar(std::size_t, const std::optional<std::int64_t>&);
template void Columna::fijar(std::size_t, const std::optional<double>&);
template void Columna::fijar(std::size_t, const std::optional<Fecha>&);
template void Columna::fijar(std::size_t, const std::optional<bool>&);

// Works for any column type without the caller naming it: the visitor picks the filler that
// belongs to the active storage.
void Columna::fijar_nulo(std::size_t i) {
    std::visit(
        [&](auto& d) {
            using V = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<V, Textos>) {
                d.codigos[i] = 0;
            } else {
                using T = typename V::value_type;
                d[i] = valor_nulo<T>();
            }
        },
        datos_);
    validez_[i] = 0;
}

// Gives one cell as a loosely typed value. A null becomes monostate, and a date comes out as ISO
// text, the same form rellenar_nulos() takes back for date columns.
Valor Columna::valor(std::size_t i) const {
    if (!valido(i)) return std::monostate{};
    switch (tipo_) {
        case TipoColumna::entero: return std::get<0>(datos_)[i];
        case TipoColumna::real: return std::get<1>(datos_)[i];
        case TipoColumna::texto: return std::get<2>(datos_)[i];
        case TipoColumna::fecha: return detalle::iso_de_fecha(std::get<3>(datos_)[i]);
        case TipoColumna::booleano: return std::get<4>(datos_)[i] != 0;
    }
    return std::monostate{};
}

// Gathers rows by index, in the given order and with repeats allowed; NINGUNA yields a null. From
// values 5, 7, the rows {1, NINGUNA, 1} give 7, null, 7. Other indices are not checked here;
// Tabla::tomar does that before calling.
Columna Columna::tomar(std::span<const std::size_t> filas) const {
    Columna r(tipo_, 0);
    r.validez_.resize(filas.size());
    std::visit(
        [&](const auto& d) {
            using V = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<V, Textos>) {
                // Codes only: the result shares the dictionary.
                Textos out;
                out.dic = d.dic;
                out.codigos.resize(filas.size());
                for (std::size_t k = 0; k < filas.size(); ++k) {
                    const std::size_t i = filas[k];
                    if (i == NINGUNA) {
                        out.codigos[k] = 0;
                        r.validez_[k] = 0;
                    } else {
                        out.codigos[k] = d.codigos[i];
                        r.validez_[k] = validez_[i];
                    }
                }
                r.datos_ = std::move(out);
            } else {
                using T = typename V::value_type;
                V out;
                out.reserve(filas.size());
                for (std::size_t k = 0; k < filas.size(); ++k) {
                    const std::size_t i = filas[k];
                    if (i == NINGUNA) {
                        out.push_back(valor_nulo<T>());
                        r.validez_[k] = 0;
                    } else {
                        out.push_back(d[i]);
                        r.validez_[k] = validez_[i];
                    }
                }
                r.datos_ = std::move(out);
            }
        },
        datos_);
    return r;
}

// Turns the mask into ascending row indices and leaves the copying to tomar(), so the surviving
// rows keep their order.
Columna Columna::filtrar(const Mascara& m) const {
    if (m.size() != size())
        throw ErrorValor("La máscara tiene " + std::to_string(m.size()) + " filas; la columna " +
                         std::to_string(size()));
    std::vector<std::size_t> idx;
    idx.reserve(m.contar());
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i]) idx.push_back(i);
    return tomar(idx);
}

// Appends another column's rows at the end. The type check must come first: std::get below takes
// it that both columns hold the same alternative.
void Columna::anexar(const Columna& otra) {
    if (otra.tipo_ != tipo_)
        throw ErrorTipo(std::string("No se puede anexar una columna ") + nombre_tipo(otra.tipo_) + " a una " +
                        nombre_tipo(tipo_));
    std::visit(
        [&](auto& d) {
            using V = std::decay_t<decltype(d)>;
            const auto& o = std::get<V>(otra.datos_);
            if constexpr (std::is_same_v<V, Textos>) {
                // With one shared dictionary the codes already mean the same texts and can be
                // copied as they are.
                if (d.dic == o.dic) {
                    d.codigos.insert(d.codigos.end(), o.codigos.begin(), o.codigos.end());
                } else {
                    // The other dictionary's codes in this one, each looked up once.
                    std::vector<std::uint32_t> traduccion(o.dic->size(), detalle::NULO);
                    // Code 0 is the empty text in both dictionaries and also fills null cells, so
                    // it maps to itself without a lookup.
                    traduccion[0] = 0;
                    d.codigos.reserve(d.codigos.size() + o.codigos.size());
                    for (const std::uint32_t k : o.codigos) {
                        // NULO marks a code not translated yet. If the other column holds codes 3,
                        // 5, 3, the texts of 3 and 5 are looked up once each and the second 3 is
                        // read from the table.
                        if (traduccion[k] == detalle::NULO) traduccion[k] = d.propio().codigo((*o.dic)[k]);
                        d.codigos.push_back(traduccion[k]);
                    }
                }
            } else {
                d.insert(d.end(), o.begin(), o.end());
            }
        },
        datos_);
    validez_.insert(validez_.end(), otra.validez_.begin(), otra.validez_.end());
}

// Converts cell by cell into a new column and leaves this one untouched. Text that does not parse
// becomes null, while a real that is not a whole number throws.
Columna Columna::convertida(TipoColumna destino) const {
    const std::size_t n = size();
    if (destino == tipo_) return *this;
    Columna r(destino, n);
    // Thrown from inside the loop, so an unsupported pair of types is reported on the first valid
    // cell; a column with nothing but nulls converts to a null column of any type.
    auto no_admitida = [&]() {
        return ErrorTipo(std::string("No se puede convertir una columna ") + nombre_tipo(tipo_) + " a " +
                         nombre_tipo(destino));
    };
    for (std::size_t i = 0; i < n; ++i) {
        // The target was created all null, so skipping a null cell is enough to carry it over.
        if (!valido(i)) continue;
        switch (destino) {
            case TipoColumna::entero: {
                std::optional<std::int64_t> v;
                if (tipo_ == TipoColumna::real) {
                    const double x = std::get<1>(datos_)[i];
                    // Rejects fractions and infinities. The limit 9.2e18 lies just below 2^63
                    // (about 9.223e18), so the cast that follows cannot overflow.
                    if (x != std::floor(x) || std::fabs(x) >= 9.2e18)
                        throw ErrorValor("El valor " + texto_real(x) + " no es un entero");
                    v = static_cast<std::int64_t>(x);
                } else if (tipo_ == TipoColumna::booleano) {
                    v = std::get<4>(datos_)[i];
                } else if (tipo_ == TipoColumna::texto) {
                    const auto& s = std::get<2>(datos_)[i];
                    std::int64_t x = 0;
                    auto res = std::from_chars(s.data(), s.data() + s.size(), x);
                    // The whole text has to be consumed: "12" gives 12, but "12a" or " 12" leaves
                    // v empty and the cell null.
                    if (res.ec == std::errc() && res.ptr == s.data() + s.size() && !s.empty()) v = x;
                } else {
                    throw no_admitida();
                }
                r.fijar<std::int64_t>(i, v);
                break;
            }
            case TipoColumna::real: {
                std::optional<double> v;
                if (tipo_ == TipoColumna::entero) v = static_cast<double>(std::get<0>(datos_)[i]);
                else if (tipo_ == TipoColumna::booleano) v = std::get<4>(datos_)[i];
                else if (tipo_ == TipoColumna::texto) {
                    const auto& s = std::get<2>(datos_)[i];
                    double x = 0;
                    auto res = std::from_chars(s.data(), s.data() + s.size(), x);
                    // Same whole-text rule as for integers. A text that from_chars reads as NaN
                    // also ends up null, because fijar() refuses to mark NaN as valid.
                    if (res.ec == std::errc() && res.ptr == s.data() + s.size() && !s.empty()) v = x;
                } else {
                    throw no_admitida();
                }
                r.fijar<double>(i, v);
                break;
            }
            case TipoColumna::texto: {
                std::string s;
                if (tipo_ == TipoColumna::entero) s = std::to_string(std::get<0>(datos_)[i]);
                else if (tipo_ == TipoColumna::real) s = texto_real(std::get<1>(datos_)[i]);
                else if (tipo_ == TipoColumna::fecha) s = detalle::iso_de_fecha(std::get<3>(datos_)[i]);
                else s = std::get<4>(datos_)[i] ? "True" : "False";
                r.fijar<std::string>(i, s);
                break;
            }
            case TipoColumna::fecha: {
                if (tipo_ != TipoColumna::texto) throw no_admitida();
                // The parser returns an optional, so a text it does not accept turns into a null
                // date.
                r.fijar<Fecha>(i, detalle::fecha_de_iso(std::get<2>(datos_)[i]));
                break;
            }
            case TipoColumna::booleano: {
                // Of the other types only integers convert to boolean, any non-zero value counting
                // as true.
                if (tipo_ != TipoColumna::entero) throw no_admitida();
                r.fijar<bool>(i, std::get<0>(datos_)[i] != 0);
                break;
            }
        }
    }
    return r;
}

// ---------------------------------------------------------------- ISO dates
// ---------------------------------------------------------------- Tabla
Tabla Tabla::copia() const {
    Tabla t;
    t.nombres_ = nombres_;
    t.cols_ = cols_;
    t.filas_ = filas_;
    return t;
}

// Linear search by exact name. -1 means absent, which lets agregar_columna() and seleccionar()
// test for a name without an exception.
long Tabla::indice(const std::string& nombre) const {
    for (std::size_t j = 0; j < nombres_.size(); ++j)
        if (nombres_[j] == nombre) return static_cast<long>(j);
    return -1;
}

std::size_t Tabla::indice_o_error(const std::string& nombre) const {
    const long j = indice(nombre);
    if (j < 0) throw ErrorClave("No existe la columna '" + nombre + "'");
    return static_cast<std::size_t>(j);
}

// Adds a column, or replaces the one of that name in its old position. Except in a table without
// columns, the length must equal filas_, even when the column being replaced is the only one.
Tabla& Tabla::agregar_columna(const std::string& nombre, Columna c) {
    if (!cols_.empty() && c.size() != filas_)
        throw ErrorValor("La columna '" + nombre + "' tiene " + std::to_string(c.size()) + " filas; la tabla tiene " +
                         std::to_string(filas_));
    // The first column sets the row count of the table.
    if (cols_.empty()) filas_ = c.size();
    const long j = indice(nombre);
    if (j >= 0) {
        cols_[static_cast<std::size_t>(j)] = std::move(c);
    } else {
        nombres_.push_back(nombre);
        cols_.push_back(std::move(c));
    }
    return *this;
}

const Columna& Tabla::columna(const std::string& nombre) const { return cols_[indice_o_error(nombre)]; }
// The reference allows edits in place, but the column must keep its length: filas_ is stored
// separately and would not follow.
Columna& Tabla::columna_mut(const std::string& nombre) { return cols_[indice_o_error(nombre)]; }

// A typed view of a column by name. A type mismatch throws instead of converting, and the message
// names both the actual and the requested type. The view points into the table and is valid only
// while that column is neither replaced nor resized.
template <class T>
Vista<T> Tabla::vista(const std::string& nombre) const {
    const std::size_t j = indice_o_error(nombre);
    const Columna& c = cols_[j];
    if (!std::holds_alternative<std::vector<T>>(c.datos_)) {
        static const char* pedido = std::is_same_v<T, std::int64_t>  ? "entero"
                                    : std::is_same_v<T, double>      ? "real"
                                    : std::is_same_v<T, std::string> ? "texto"
                                    : std::is_same_v<T, Fecha>       ? "fecha"
                                                                     : "booleano";
        throw ErrorTipo("La columna '" + nombre + "' es de tipo " + nombre_tipo(c.tipo()) + ", no " + pedido);
    }
    const auto& d = std::get<std::vector<T>>(c.datos_);
    return Vista<T>(d.data(), c.validez_.data(), d.size());
}

// Text columns store codes plus a dictionary, not a vector of strings, so the general version
// cannot serve them.
template <>
Vista<std::string> Tabla::vista<std::string>(const std::string& nombre) const {
    const Columna& c = cols_[indice_o_error(nombre)];
    if (c.tipo() != TipoColumna::texto)
        throw ErrorTipo("La columna '" + nombre + "' es de tipo " + nombre_tipo(c.tipo()) + ", no texto");
    return c.vista_textos();
}

VistaEnteros Tabla::enteros(const std::string& n) const { return vista<std::int64_t>(n); }
VistaReales Tabla::reales(const std::string& n) const { return vista<double>(n); }
VistaTextos Tabla::textos(const std::string& n) const { return vista<std::string>(n); }
VistaFechas Tabla::fechas(const std::string& n) const { return vista<Fecha>(n); }
// Booleans are viewed as the bytes they are stored in.
VistaBooleanos Tabla::booleanos(const std::string& n) const { return vista<std::uint8_t>(n); }

// The result has its columns in the order asked for. The row count is set first, so an empty list
// of names still gives a table with the same number of rows.
Tabla Tabla::seleccionar(const std::vector<std::string>& nombres) const {
    Tabla t;
    t.filas_ = filas_;
    for (const auto& n : nombres) {
        if (t.indice(n) >= 0) throw ErrorValor("La columna '" + n + "' está repetida");
        t.nombres_.push_back(n);
        t.cols_.push_back(cols_[indice_o_error(n)]);
    }
    return t;
}

Tabla& Tabla::renombrar(const std::vector<std::pair<std::string, std::string>>& cambios) {
    std::vector<std::string> nuevos = nombres_;
    // Names are looked up in the unchanged nombres_, so all changes apply at once and a swap such
    // as a to b together with b to a works.
    for (const auto& [de, a] : cambios) nuevos[indice_o_error(de)] = a;
    // Checks the final set of names, not the steps in between. nombres_ is assigned only after
    // this passes, so an error leaves the table as it was.
    for (std::size_t i = 0; i < nuevos.size(); ++i)
        for (std::size_t j = i + 1; j < nuevos.size(); ++j)
            if (nuevos[i] == nuevos[j]) throw ErrorValor("La columna '" + nuevos[i] + "' quedaría repetida");
    nombres_ = std::move(nuevos);
    return *this;
}

Tabla& Tabla::eliminar_columnas(const std::vector<std::string>& nombres) {
    for (const auto& n : nombres) {
        // Looked up again for each name, because every erase shifts the columns behind it.
        const std::size_t j = indice_o_error(n);
        nombres_.erase(nombres_.begin() + static_cast<long>(j));
        cols_.erase(cols_.begin() + static_cast<long>(j));
    }
    return *this;
}

Tabla& Tabla::convertir(const std::string& nombre, TipoColumna destino) {
    Columna& c = cols_[indice_o_error(nombre)];
    // The converted column is complete before it is assigned, so a conversion that throws leaves
    // the old one in place.
    c = c.convertida(destino);
    return *this;
}

// Replaces the nulls of one column with a value that must fit its type. A null value changes
// nothing, though an unknown column name is still an error.
Tabla& Tabla::rellenar_nulos(const std::string& nombre, const Valor& valor) {
    Columna& c = cols_[indice_o_error(nombre)];
    if (es_nulo(valor)) return *this;
    // Raised from the type of the value alone, so a mismatch is reported even when the column has
    // no nulls to fill.
    auto mal = [&]() {
        return ErrorTipo("No se puede rellenar la columna '" + nombre + "' de tipo " + nombre_tipo(c.tipo()) +
                         " con ese valor");
    };
    // Shared by the types stored in plain vectors. The data and the validity byte are written
    // together; setting only one would leave a filler marked valid or a value still marked null.
    auto poner = [&](auto x) {
        using T = std::conditional_t<std::is_same_v<decltype(x), bool>, std::uint8_t, decltype(x)>;
        static_assert(!std::is_same_v<T, std::string>);
        auto& d = c.datos_mut<T>();
        auto& v = c.validez_mut();
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!v[i]) {
                d[i] = static_cast<T>(x);
                v[i] = 1;
            }
    };
    switch (c.tipo()) {
        case TipoColumna::entero:
            if (auto p = std::get_if<std::int64_t>(&valor)) poner(*p);
            else throw mal();
            break;
        case TipoColumna::real:
            if (auto p = std::get_if<double>(&valor)) {
                // Filling with NaN would mark a NaN as valid, which the rest of the class rules
                // out.
                if (std::isnan(*p)) throw mal();
                poner(*p);
            } else if (auto q = std::get_if<std::int64_t>(&valor)) {
                // An integer is accepted for a real column; the reverse is not, since it could
                // lose a fraction.
                poner(static_cast<double>(*q));
            } else {
                throw mal();
            }
            break;
        case TipoColumna::texto:
            if (auto p = std::get_if<std::string>(&valor)) {
                Textos& t = c.textos_mut();
                auto& v = c.validez_mut();
                std::optional<std::uint32_t> codigo;
                for (std::size_t i = 0; i < v.size(); ++i)
                    if (!v[i]) {
                        // The code is requested at the first null and reused afterwards. A column
                        // without nulls therefore never adds the text to its dictionary.
                        if (!codigo) codigo = t.propio().codigo(*p);
                        t.codigos[i] = *codigo;
                        v[i] = 1;
                    }
            } else {
                throw mal();
            }
            break;
        case TipoColumna::fecha: {
            // A date arrives as ISO text. Another type of value and a text that is not a date both
            // leave f empty and raise the same error.
            auto p = std::get_if<std::string>(&valor);
            const auto f = p ? detalle::fecha_de_iso(*p) : std::nullopt;
            if (!f) throw mal();
            poner(*f);
            break;
        }
        case TipoColumna::booleano:
            if (auto p = std::get_if<bool>(&valor)) poner(*p);
            else throw mal();
            break;
    }
    return *this;
}

Tabla Tabla::filtrar(const Mascara& m) const {
    if (m.size() != filas_)
        throw ErrorValor("La máscara tiene " + std::to_string(m.size()) + " filas; la tabla " + std::to_string(filas_));
    // The indices are computed once here and reused for every column, instead of scanning the mask
    // again in each Columna::filtrar.
    std::vector<std::size_t> idx;
    idx.reserve(m.contar());
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i]) idx.push_back(i);
    return tomar(idx);
}

Tabla Tabla::tomar(std::span<const std::size_t> filas) const {
    // All indices are checked before any copying, because Columna::tomar reads them unchecked.
    // NINGUNA passes and produces a row of nulls.
    for (auto i : filas)
        if (i != Columna::NINGUNA && i >= filas_)
            throw ErrorValor("La fila " + std::to_string(i) + " no existe (la tabla tiene " + std::to_string(filas_) +
                             ")");
    Tabla t;
    t.nombres_ = nombres_;
    // Taken from the request and not from a column, so the count is right even for a table without
    // columns.
    t.filas_ = filas.size();
    t.cols_.reserve(cols_.size());
    for (const auto& c : cols_) t.cols_.push_back(c.tomar(filas));
    return t;
}

// Gathers only the named columns, which spares copying the others when few are wanted.
Tabla Tabla::tomar(std::span<const std::size_t> filas, const std::vector<std::string>& columnas) const {
    for (auto i : filas)
        if (i != Columna::NINGUNA && i >= filas_)
            throw ErrorValor("La fila " + std::to_string(i) + " no existe (la tabla tiene " + std::to_string(filas_) +
                             ")");
    Tabla t;
    t.filas_ = filas.size();
    for (const auto& n : columnas) {
        if (t.indice(n) >= 0) throw ErrorValor("La columna '" + n + "' está repetida");
        t.nombres_.push_back(n);
        t.cols_.push_back(cols_[indice_o_error(n)].tomar(filas));
    }
    return t;
}

Tabla Tabla::cabeza(std::size_t n) const {
    // Asking for more rows than there are returns the whole table.
    std::vector<std::size_t> idx(std::min(n, filas_));
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    return tomar(idx);
}

// Returns row numbers in sorted order without moving any data. Each key is reduced to dense ranks
// and sorted by counting, so no cell is compared here. Rows equal in every key keep their original
// order.
std::vector<std::size_t> Tabla::orden(const std::vector<ClaveOrden>& claves) const {
    std::vector<std::size_t> perm(filas_);
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    std::vector<std::size_t> tmp(filas_);
    std::vector<std::size_t> cuenta;
    // Least significant key first; each counting pass is stable.
    for (auto it = claves.rbegin(); it != claves.rend(); ++it) {
        const Columna& c = columna(it->columna);
        const auto r = detalle::rangos_orden(c, it->descendente);
        const std::uint32_t maximo = r.empty() ? 0 : *std::max_element(r.begin(), r.end());
        // One slot more than there are ranks, because the counts are stored shifted by one.
        cuenta.assign(static_cast<std::size_t>(maximo) + 2, 0);
        // After the running sum, cuenta[x] is the first output position of rank x. Ranks 1, 0, 1
        // count to 0, 1, 2 and sum to 0, 1, 3, so row 1 goes to position 0 and rows 0 and 2 to
        // positions 1 and 2.
        for (auto x : r) ++cuenta[x + 1];
        for (std::size_t k = 1; k < cuenta.size(); ++k) cuenta[k] += cuenta[k - 1];
        // Walking perm, not 0 to n, is what preserves the order set by the less significant keys
        // already processed.
        for (auto i : perm) tmp[cuenta[r[i]]++] = i;
        perm.swap(tmp);
    }
    return perm;
}

Tabla& Tabla::ordenar(const std::vector<ClaveOrden>& claves) {
    if (claves.empty()) return *this;
    const auto perm = orden(claves);
    *this = tomar(perm);
    return *this;
}

// Keeps one row per distinct key, the first or the last, in the original row order. Without key
// names the whole row is the key.
Tabla Tabla::sin_duplicados(const std::vector<std::string>& claves, Conservar conservar) const {
    std::vector<const Columna*> cols;
    if (claves.empty())
        for (const auto& c : cols_) cols.push_back(&c);
    else cols = detalle::columnas_de(*this, claves);
    // A table without columns has nothing to compare, and codificar() throws on an empty key list.
    if (cols.empty()) return copia();
    // Nulls are coded as a value of their own, so two nulls count as duplicates and each row has a
    // code usable as an index.
    const auto cod = detalle::codificar(cols, {}, true);
    std::vector<std::size_t> elegido(cod.n, Columna::NINGUNA);
    for (std::size_t i = 0; i < filas_; ++i) {
        auto& e = elegido[cod.a[i]];
        // With codes 0, 1, 0 the first-row rule picks rows 0 and 1, while `ultimo` lets row 2
        // overwrite row 0 and picks 2 and 1.
        if (e == Columna::NINGUNA || conservar == Conservar::ultimo) e = i;
    }
    std::vector<std::uint8_t> m(filas_, 0);
    // Codes are dense, so every entry of elegido has been filled with a real row. Going through a
    // mask restores ascending row order.
    for (auto i : elegido) m[i] = 1;
    return filtrar(Mascara(std::move(m)));
}

// ---------------------------------------------------------------- key codes
namespace detalle {

namespace {
// Each step is reversible (xor-shift, multiplication by an odd number), so different keys stay
// different in 64 bits and collide only once masked down to a slot.
inline std::uint64_t mezclar(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}
}  // namespace

// Sized so that `esperado` distinct keys fit without growing. An empty slot is recognised by NULO
// in valores_, not by its key, so 0 is an ordinary key.
MapaCodigos::MapaCodigos(std::size_t esperado) {
    std::size_t cap = 16;
    while (cap < esperado * 2) cap <<= 1;
    claves_.assign(cap, 0);
    valores_.assign(cap, NULO);
    mascara_ = cap - 1;
}

// Doubles the table and places every key again, since its slot depends on the mask. The codes move
// along unchanged, so those already handed out remain valid.
void MapaCodigos::crecer() {
    std::vector<std::uint64_t> viejas;
    std::vector<std::uint32_t> valores;
    viejas.swap(claves_);
    valores.swap(valores_);
    const std::size_t cap = viejas.size() * 2;
    claves_.assign(cap, 0);
    valores_.assign(cap, NULO);
    mascara_ = cap - 1;
    for (std::size_t s = 0; s < viejas.size(); ++s) {
        if (valores[s] == NULO) continue;
        std::uint64_t p = mezclar(viejas[s]) & mascara_;
        while (valores_[p] != NULO) p = (p + 1) & mascara_;
        claves_[p] = viejas[s];
        valores_[p] = valores[s];
    }
}

// Numbers keys 0, 1, 2 in order of first appearance. A caller can tell a new key by the returned
// code being equal to the count of keys seen before.
std::uint32_t MapaCodigos::codigo(std::uint64_t k) {
    std::uint64_t p = mezclar(k) & mascara_;
    while (valores_[p] != NULO) {
        if (claves_[p] == k) return valores_[p];
        p = (p + 1) & mascara_;
    }
    claves_[p] = k;
    valores_[p] = n_;
    // The code is saved before crecer() runs, because growing moves the slots and p no longer
    // points at this key.
    const std::uint32_t c = n_++;
    if (static_cast<std::uint64_t>(n_) * 2 > claves_.size()) crecer();
    return c;
}

// Lookup that never inserts; NULO means the key is unknown. It ends because the table is never
// more than half full.
std::uint32_t MapaCodigos::buscar(std::uint64_t k) const {
    std::uint64_t p = mezclar(k) & mascara_;
    while (valores_[p] != NULO) {
        if (claves_[p] == k) return valores_[p];
        p = (p + 1) & mascara_;
    }
    return NULO;
}

namespace {

// Codes of one column over a then b, first appearance order.
struct CodigosColumna {
    std::vector<std::uint32_t> a, b;
    std::uint32_t n = 0;
};

// Codes any column whose cells can be read as 64-bit integers. A narrow span of values uses an
// array indexed by x - lo, a wide one the hash map; the codes come out the same either way.
template <class Clave>
void codificar_enteros(const Columna& ca, const Columna* cb, bool nulos, Clave clave, CodigosColumna& r) {
    const std::size_t na = ca.size(), nb = cb ? cb->size() : 0;
    // Starting with lo above hi makes "no valid cell" recognisable as lo > hi, in which case the
    // direct table is not used.
    std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
    auto medir = [&](const Columna& c) {
        const auto& v = c.validez();
        for (std::size_t i = 0; i < c.size(); ++i)
            if (v[i]) {
                const std::int64_t x = clave(c, i);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    };
    medir(ca);
    if (cb) medir(*cb);
    std::uint32_t codigo_nulo = NULO;
    // Subtracting as unsigned avoids signed overflow when the values span almost the full range.
    // With 1000 rows in total, spans below 4000 go direct, so the table stays in proportion to the
    // data.
    const bool directo = lo <= hi && static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) <
                                         std::max<std::uint64_t>(4 * (na + nb), 1024u);
    std::vector<std::uint32_t> tabla;
    MapaCodigos mapa(directo ? 1 : 1024);
    std::vector<std::uint32_t> de_mapa;  // map code → dense code (missing takes codes too)
    if (directo) tabla.assign(static_cast<std::size_t>(hi - lo) + 1, NULO);
    auto pasar = [&](const Columna& c, std::vector<std::uint32_t>& out) {
        out.resize(c.size());
        const auto& v = c.validez();
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!v[i]) {
                // The null's code is assigned when the first null appears and is shared by both
                // columns. Without `nulos`, missing cells get NULO and use up no code.
                if (nulos && codigo_nulo == NULO) codigo_nulo = r.n++;
                out[i] = nulos ? codigo_nulo : NULO;
                continue;
            }
            const std::int64_t x = clave(c, i);
            if (directo) {
                auto& t = tabla[static_cast<std::size_t>(x - lo)];
                if (t == NULO) t = r.n++;
                out[i] = t;
            } else {
                const std::uint32_t k = mapa.codigo(static_cast<std::uint64_t>(x));
                // Map codes fall behind once a null takes a dense code. For 5000000, null, 7 the
                // map gives 0 and 1, but the dense codes are 0, 1, 2, so de_mapa holds 0 and 2.
                if (k == de_mapa.size()) de_mapa.push_back(r.n++);
                out[i] = de_mapa[k];
            }
        }
    };
    // a goes before b with the same state, so equal values get equal codes in both columns and a's
    // codes come first.
    pasar(ca, r.a);
    if (cb) pasar(*cb, r.b);
}

// Columns sharing one dictionary not much larger than their rows: the
// dictionary's codes are the texts' identity, taken to dense codes in order of
// first appearance.
bool codificar_por_diccionario(const Columna& ca, const Columna* cb, bool nulos, CodigosColumna& r) {
    const Textos& ta = ca.textos();
    // Codes from different dictionaries cannot be compared. Returning false before r is touched
    // lets the caller fall back to hashing the texts.
    if (cb && cb->textos().dic != ta.dic) return false;
    const std::size_t filas = ca.size() + (cb ? cb->size() : 0);
    // A small selection can share a huge dictionary; clearing an array of that size would cost
    // more than hashing the few rows.
    if (ta.dic->size() > 4 * filas + 1024) return false;
    std::vector<std::uint32_t> denso(ta.dic->size(), NULO);
    std::uint32_t codigo_nulo = NULO;
    auto pasar = [&](const Columna& c, std::vector<std::uint32_t>& out) {
        const auto& cod = c.textos().codigos;
        const auto& v = c.validez();
        out.resize(c.size());
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!v[i]) {
                if (nulos && codigo_nulo == NULO) codigo_nulo = r.n++;
                out[i] = nulos ? codigo_nulo : NULO;
                continue;
            }
            auto& d = denso[cod[i]];
            if (d == NULO) d = r.n++;
            out[i] = d;
        }
    };
    pasar(ca, r.a);
    if (cb) pasar(*cb, r.b);
    return true;
}

// Open addressing over the texts themselves (no copies, no nodes).
void codificar_textos(const Columna& ca, const Columna* cb, bool nulos, CodigosColumna& r) {
    if (codificar_por_diccionario(ca, cb, nulos, r)) return;
    // Points at the string inside the column's dictionary, which must stay unchanged while the
    // table is in use. The full hash is kept to skip most string comparisons and to grow without
    // hashing again.
    struct Ranura {
        std::uint64_t h = 0;
        const std::string* s = nullptr;
        std::uint32_t codigo = NULO;
    };
    std::vector<Ranura> tabla(1024);
    std::size_t mascara = tabla.size() - 1, usados = 0;
    auto crecer = [&]() {
        std::vector<Ranura> nueva(tabla.size() * 2);
        const std::size_t m = nueva.size() - 1;
        for (const auto& x : tabla) {
            if (!x.s) continue;
            std::size_t p = x.h & m;
            while (nueva[p].s) p = (p + 1) & m;
            nueva[p] = x;
        }
        tabla.swap(nueva);
        mascara = m;
    };
    std::uint32_t codigo_nulo = NULO;
    auto pasar = [&](const Columna& c, std::vector<std::uint32_t>& out) {
        out.resize(c.size());
        const Textos& d = c.textos();
        const auto& v = c.validez();
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (!v[i]) {
                if (nulos && codigo_nulo == NULO) codigo_nulo = r.n++;
                out[i] = nulos ? codigo_nulo : NULO;
                continue;
            }
            const std::string& x = d[i];
            const std::uint64_t h = mezclar(std::hash<std::string_view>{}(x));
            std::size_t p = h & mascara;
            while (tabla[p].s && !(tabla[p].h == h && *tabla[p].s == x)) p = (p + 1) & mascara;
            if (tabla[p].s) {
                out[i] = tabla[p].codigo;
                continue;
            }
            tabla[p] = {h, &x, r.n};
            out[i] = r.n++;
            // Counts texts and not codes, because the null's code occupies no slot.
            if (++usados * 2 > tabla.size()) crecer();
        }
    };
    pasar(ca, r.a);
    if (cb) pasar(*cb, r.b);
}

// Reduces each type to the two coders above: dates by day number, booleans by byte, reals by bit
// pattern. Equality is all that matters, so codes say nothing about sort order.
CodigosColumna codificar_columna(const Columna& ca, const Columna* cb, bool nulos) {
    CodigosColumna r;
    switch (ca.tipo()) {
        case TipoColumna::entero:
            codificar_enteros(
                ca, cb, nulos, [](const Columna& c, std::size_t i) { return c.datos<std::int64_t>()[i]; }, r);
            break;
        case TipoColumna::fecha:
            codificar_enteros(
                ca, cb, nulos, [](const Columna& c, std::size_t i) { return std::int64_t{c.datos<Fecha>()[i].dias}; },
                r);
            break;
        case TipoColumna::booleano:
            codificar_enteros(
                ca, cb, nulos, [](const Columna& c, std::size_t i) { return std::int64_t{c.datos<std::uint8_t>()[i]}; },
                r);
            break;
        case TipoColumna::real:
            codificar_enteros(
                ca, cb, nulos,
                [](const Columna& c, std::size_t i) {
                    double x = c.datos<double>()[i];
                    if (x == 0) x = 0;  // -0.0 and 0.0 are one key
                    // Bit patterns identify equal reals exactly once the zeros are merged. NaN,
                    // whose many patterns would break this, is stored as null and never gets here.
                    return std::bit_cast<std::int64_t>(x);
                },
                r);
            break;
        case TipoColumna::texto: codificar_textos(ca, cb, nulos, r); break;
    }
    return r;
}

}  // namespace

// Gives each row one code for its whole key, with the same code for equal keys in a and b. An
// empty b means a single table. With nulos_como_valor false, a null in any key column makes the
// row's code NULO, so it matches nothing.
Codigos codificar(const std::vector<const Columna*>& a, const std::vector<const Columna*>& b, bool nulos_como_valor) {
    Codigos r;
    if (a.empty()) throw ErrorValor("Se necesita al menos una columna clave");
    const bool con_b = !b.empty();
    if (con_b && b.size() != a.size()) throw ErrorValor("Las claves de las dos tablas no coinciden");
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Codes would be meaningless across types, so key columns must pair up by type as well as
        // by number.
        if (con_b && a[k]->tipo() != b[k]->tipo())
            throw ErrorTipo(std::string("La clave ") + std::to_string(k + 1) + " es de tipo " +
                            nombre_tipo(a[k]->tipo()) + " en una tabla y " + nombre_tipo(b[k]->tipo()) + " en la otra");
        auto c = codificar_columna(*a[k], con_b ? b[k] : nullptr, nulos_como_valor);
        if (k == 0) {
            r.a = std::move(c.a);
            r.b = std::move(c.b);
            r.n = c.n;
            continue;
        }
        // Combine the running tuple code with this column's code.
        const std::uint64_t total = static_cast<std::uint64_t>(r.n) * c.n;
        const std::size_t filas = r.a.size() + r.b.size();
        // Can be 0 when a column has nothing but uncoded nulls; the table is then empty, but
        // combinar() never reaches it because each row is NULO.
        const bool directo = total <= std::max<std::uint64_t>(4 * filas, 1024u);
        std::vector<std::uint32_t> tabla;
        if (directo) tabla.assign(static_cast<std::size_t>(total), NULO);
        MapaCodigos mapa(directo ? 1 : std::min<std::size_t>(filas, 1u << 16));
        std::uint32_t siguiente = 0;
        auto combinar = [&](std::vector<std::uint32_t>& prev, const std::vector<std::uint32_t>& cur) {
            for (std::size_t i = 0; i < prev.size(); ++i) {
                if (prev[i] == NULO || cur[i] == NULO) {
                    prev[i] = NULO;
                    continue;
                }
                // Unique per pair because cur[i] < c.n: with c.n = 3, the pair (2, 1) gives 7 and
                // no other pair does.
                const std::uint64_t k = static_cast<std::uint64_t>(prev[i]) * c.n + cur[i];
                if (directo) {
                    auto& t = tabla[static_cast<std::size_t>(k)];
                    if (t == NULO) t = siguiente++;
                    prev[i] = t;
                } else {
                    const std::uint32_t x = mapa.codigo(k);
                    // The map numbers new keys consecutively, so a code equal to `siguiente` can
                    // only be a new one.
                    if (x == siguiente) ++siguiente;
                    prev[i] = x;
                }
            }
        };
        combinar(r.a, c.a);
        if (con_b) combinar(r.b, c.b);
        r.n = siguiente;
    }
    return r;
}

namespace {

// Dense ranks from rows sorted by value: `orden` holds the present rows sorted
// ascending; `igual(i, j)` tells ties.
template <class Igual>
std::vector<std::uint32_t> rangos_de_orden(std::size_t n, const std::vector<std::uint32_t>& orden, bool descendente,
                                           Igual igual) {
    std::vector<std::uint32_t> r(n);
    // Ties share a rank and ranks have no gaps, as the counting sort in Tabla::orden needs. For
    // values 5, null, 3 the sorted rows are 2, 0, and the ranks become 1, 2, 0.
    std::uint32_t distintos = 0;
    for (std::size_t p = 0; p < orden.size(); ++p) {
        if (p == 0 || !igual(orden[p - 1], orden[p])) ++distintos;
        r[orden[p]] = distintos - 1;
    }
    std::vector<std::uint8_t> presente(n, 0);
    for (auto i : orden) presente[i] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Nulls get the rank after the last value in both directions, so they sort last in
        // descending order too. In the example above, descending gives 0, 2, 1.
        if (!presente[i]) r[i] = distintos;
        else if (descendente) r[i] = distintos - 1 - r[i];
    }
    return r;
}

// Sorts (value, row) pairs so that the values being compared sit together in memory. Nulls are
// left out beforehand, which for reals also keeps NaN away from std::sort, whose ordering it would
// break.
template <class T, class Clave>
std::vector<std::uint32_t> rangos_numericos(const Columna& c, bool descendente, Clave clave) {
    const std::size_t n = c.size();
    const auto& v = c.validez();
    std::vector<std::pair<T, std::uint32_t>> pares;
    pares.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (v[i]) pares.emplace_back(clave(i), static_cast<std::uint32_t>(i));
    std::sort(pares.begin(), pares.end());
    std::vector<std::uint32_t> orden(pares.size());
    std::vector<T> valor(n);
    for (std::size_t p = 0; p < pares.size(); ++p) {
        orden[p] = pares[p].second;
        // Values are put back by row so that the tie test can look them up by row number.
        valor[pares[p].second] = pares[p].first;
    }
    return rangos_de_orden(n, orden, descendente,
                           [&](std::uint32_t i, std::uint32_t j) { return valor[i] == valor[j]; });
}

}  // namespace

// Gives each row a dense rank, with nulls last, for Tabla::orden. Reals and widely spread integers
// are sorted directly; the other columns are coded first so that only their distinct values need
// sorting.
std::vector<std::uint32_t> rangos_orden(const Columna& c, bool descendente) {
    switch (c.tipo()) {
        case TipoColumna::real: {
            const double* d = c.datos<double>().data();
            return rangos_numericos<double>(c, descendente, [d](std::size_t i) { return d[i] == 0 ? 0.0 : d[i]; });
        }
        case TipoColumna::entero: {
            const std::int64_t* d = c.datos<std::int64_t>().data();
            // Small ranges (ids, days, flags) go through the key codes; the rest by sorting.
            std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
            for (std::size_t i = 0; i < c.size(); ++i)
                if (c.valido(i)) {
                    lo = std::min(lo, d[i]);
                    hi = std::max(hi, d[i]);
                }
            // With no valid cell lo stays above hi, and the column takes the path through the
            // codes.
            if (lo <= hi && static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) >= 4 * c.size() + 65536)
                return rangos_numericos<std::int64_t>(c, descendente, [d](std::size_t i) { return d[i]; });
            break;
        }
        default: break;
    }
    // Codes by appearance, then codes sorted by value.
    const auto cod = codificar({&c}, {}, false);
    std::vector<std::uint32_t> rep(cod.n, NULO);
    // Keeps the first row of each code as its representative for the comparison by value.
    for (std::size_t i = 0; i < cod.a.size(); ++i)
        if (cod.a[i] != NULO && rep[cod.a[i]] == NULO) rep[cod.a[i]] = static_cast<std::uint32_t>(i);
    const Comparador cmp(c);
    std::sort(rep.begin(), rep.end(), [&](std::uint32_t x, std::uint32_t y) { return cmp(x, y) < 0; });
    std::vector<std::uint32_t> rango(cod.n);
    // Inverts the sorted list. Texts b, a, b have codes 0, 1, 0 and representatives 0, 1; sorted
    // they are 1, 0, so code 1 gets rank 0 and code 0 rank 1, and the rows rank 1, 0, 1.
    for (std::uint32_t p = 0; p < cod.n; ++p) rango[cod.a[rep[p]]] = descendente ? cod.n - 1 - p : p;
    std::vector<std::uint32_t> r(cod.a.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = cod.a[i] == NULO ? cod.n : rango[cod.a[i]];
    return r;
}

// The pointers refer to columns inside t, so t must outlive them and must not gain or lose columns
// meanwhile. An unknown name throws ErrorClave.
std::vector<const Columna*> columnas_de(const Tabla& t, const std::vector<std::string>& nombres) {
    std::vector<const Columna*> r;
    r.reserve(nombres.size());
    for (const auto& n : nombres) r.push_back(&t.columna(n));
    return r;
}

}  // namespace detalle

}  // namespace core::plataforma
