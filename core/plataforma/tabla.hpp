#pragma once
// Column tables: named, typed columns stored as one contiguous vector each plus
// a validity mask. A missing value is a real missing value in every type (an
// integer column with a hole stays an integer column). The engines are written
// against this layer; every operation works on whole columns.
//
// Conventions
// - Row-subset operations (filtrar, tomar, cabeza, seleccionar, agregar, unir ...)
//   return a new table; column-level edits (agregar_columna, renombrar,
//   eliminar_columnas, ordenar, convertir) change the table in place.
// - Tables are moved, never copied implicitly: use copia() when a copy is needed.
// - Texts compare by UTF-8 bytes (code point order).
// - Missing values sort last in both directions; groups with a missing key go last.
// - A real column never holds NaN as a value: NaN given on construction is missing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"

struct sqlite3_stmt;

namespace SQLite {
class Database;
}

namespace core::plataforma {

enum class TipoColumna : std::uint8_t { entero, real, texto, fecha, booleano };

// "entero", "real", "texto", "fecha", "booleano".
const char* nombre_tipo(TipoColumna t);

// ---------------------------------------------------------------- Mascara
// A row mask: the result of comparisons on a view, combined with && || !.
class Mascara {
public:
    Mascara() = default;
    explicit Mascara(std::size_t n, bool valor = false) : v_(n, valor ? 1 : 0) {}
    Mascara(const std::vector<bool>& v);  // NOLINT: a vector<bool> is a mask
    explicit Mascara(std::vector<std::uint8_t> v) : v_(std::move(v)) {}

    std::size_t size() const { return v_.size(); }
    bool operator[](std::size_t i) const { return v_[i] != 0; }
    void fijar(std::size_t i, bool valor) { v_[i] = valor ? 1 : 0; }
    std::size_t contar() const;  // rows set
    const std::vector<std::uint8_t>& datos() const { return v_; }

    friend Mascara operator&&(const Mascara& a, const Mascara& b);
    friend Mascara operator||(const Mascara& a, const Mascara& b);
    friend Mascara operator!(const Mascara& a);

private:
    std::vector<std::uint8_t> v_;
};

// ---------------------------------------------------------------- Texts
// Distinct texts of one or more text columns. Code 0 is always "" (the slot of
// a missing value). Every text appears once, so equal codes of one dictionary
// mean equal texts.
class DiccionarioTextos {
public:
    DiccionarioTextos() { valores_.emplace_back(); }
    // A copy for writing: the same codes, its own index built on demand.
    DiccionarioTextos(const DiccionarioTextos& o) : valores_(o.valores_) {}
    DiccionarioTextos& operator=(const DiccionarioTextos&) = delete;

    std::size_t size() const { return valores_.size(); }
    const std::string& operator[](std::uint32_t codigo) const { return valores_[codigo]; }
    // The code of `s`, added when new.
    std::uint32_t codigo(std::string_view s);
    // Frees the lookup index (rebuilt by the next codigo()).
    void soltar_indice() { ranuras_ = {}; }

private:
    void indexar(std::size_t capacidad);
    std::vector<std::string> valores_;
    std::vector<std::uint32_t> ranuras_;  // open addressing: code + 1, 0 is empty
};

// Storage of a text column: one code per row into a dictionary that the
// columns made from it (rows taken, filtered, copied) share; a text repeated
// on many rows is held once. Writing into a shared dictionary copies it first.
struct Textos {
    std::vector<std::uint32_t> codigos;
    std::shared_ptr<DiccionarioTextos> dic = std::make_shared<DiccionarioTextos>();

    Textos() = default;
    explicit Textos(std::size_t n) : codigos(n, 0) {}
    std::size_t size() const { return codigos.size(); }
    const std::string& operator[](std::size_t i) const { return (*dic)[codigos[i]]; }
    // The dictionary, unshared, for adding texts.
    DiccionarioTextos& propio() {
        if (dic.use_count() > 1) dic = std::make_shared<DiccionarioTextos>(*dic);
        return *dic;
    }
    void poner(std::size_t i, std::string_view s) { codigos[i] = propio().codigo(s); }
    void agregar(std::string_view s) { codigos.push_back(propio().codigo(s)); }
};

// ---------------------------------------------------------------- Vista
// A typed read-only view of a column: values and validity, no copy. A missing
// slot holds 0 / NaN / "" / Fecha(0) / false: check valido(i) first.
// Comparisons give false on missing rows, except distinto (true, as != does in
// dataframe libraries); nulos()/validos() test the mask itself.
template <class T>
class Vista {
public:
    using referencia = std::conditional_t<std::is_same_v<T, std::uint8_t>, bool, const T&>;

    Vista(const T* datos, const std::uint8_t* validez, std::size_t n) : d_(datos), v_(validez), n_(n) {}
    std::size_t size() const { return n_; }
    bool valido(std::size_t i) const { return v_[i] != 0; }
    referencia operator[](std::size_t i) const { return d_[i]; }
    std::optional<std::conditional_t<std::is_same_v<T, std::uint8_t>, bool, T>> opcional(std::size_t i) const {
        if (!valido(i)) return std::nullopt;
        return d_[i];
    }
    const T* begin() const { return d_; }
    const T* end() const { return d_ + n_; }

    template <class U>
    Mascara igual(const U& x) const {
        return comparar([&](const T& a) { return a == x; });
    }
    template <class U>
    Mascara distinto(const U& x) const {
        Mascara m(n_);
        for (std::size_t i = 0; i < n_; ++i) m.fijar(i, !valido(i) || !(d_[i] == x));
        return m;
    }
    template <class U>
    Mascara mayor(const U& x) const {
        return comparar([&](const T& a) { return a > x; });
    }
    template <class U>
    Mascara mayor_igual(const U& x) const {
        return comparar([&](const T& a) { return a >= x; });
    }
    template <class U>
    Mascara menor(const U& x) const {
        return comparar([&](const T& a) { return a < x; });
    }
    template <class U>
    Mascara menor_igual(const U& x) const {
        return comparar([&](const T& a) { return a <= x; });
    }
    template <class U>
    Mascara en(const std::vector<U>& xs) const {
        if (xs.size() <= 8)
            return comparar([&](const T& a) {
                for (const auto& x : xs)
                    if (a == x) return true;
                return false;
            });
        std::vector<T> ordenados;
        ordenados.reserve(xs.size());
        for (const auto& x : xs) {
            if constexpr (std::is_floating_point_v<T>)
                if (x != x) continue;  // NaN matches nothing
            ordenados.push_back(static_cast<T>(x));
        }
        std::sort(ordenados.begin(), ordenados.end());
        return comparar([&](const T& a) { return std::binary_search(ordenados.begin(), ordenados.end(), a); });
    }
    // Any predicate over the value of valid rows.
    template <class F>
    Mascara cumple(F&& f) const {
        return comparar(std::forward<F>(f));
    }
    Mascara nulos() const {
        Mascara m(n_);
        for (std::size_t i = 0; i < n_; ++i) m.fijar(i, !valido(i));
        return m;
    }
    Mascara validos() const { return !nulos(); }

private:
    template <class F>
    Mascara comparar(F&& f) const {
        Mascara m(n_);
        for (std::size_t i = 0; i < n_; ++i) m.fijar(i, valido(i) && f(d_[i]));
        return m;
    }
    const T* d_;
    const std::uint8_t* v_;
    std::size_t n_;
};

// The view of a text column reads through its dictionary: each row's text is
// the dictionary's text for the row's code. A comparison with a fixed text is
// decided once per distinct text when the dictionary is not larger than the
// rows.
template <>
class Vista<std::string> {
public:
    using referencia = const std::string&;

    Vista(const std::uint32_t* codigos, const DiccionarioTextos* dic, const std::uint8_t* validez, std::size_t n)
        : c_(codigos), dic_(dic), v_(validez), n_(n) {}
    std::size_t size() const { return n_; }
    bool valido(std::size_t i) const { return v_[i] != 0; }
    const std::string& operator[](std::size_t i) const { return (*dic_)[c_[i]]; }
    std::optional<std::string> opcional(std::size_t i) const {
        if (!valido(i)) return std::nullopt;
        return (*this)[i];
    }
    // Rows' texts in order (missing rows read "").
    class iterador {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using reference = const std::string&;
        using pointer = const std::string*;
        using iterator_category = std::forward_iterator_tag;
        iterador() = default;
        iterador(const Vista* v, std::size_t i) : v_(v), i_(i) {}
        reference operator*() const { return (*v_)[i_]; }
        iterador& operator++() {
            ++i_;
            return *this;
        }
        iterador operator++(int) {
            iterador t = *this;
            ++i_;
            return t;
        }
        bool operator==(const iterador& o) const { return i_ == o.i_; }

    private:
        const Vista* v_ = nullptr;
        std::size_t i_ = 0;
    };
    iterador begin() const { return {this, 0}; }
    iterador end() const { return {this, n_}; }
    // Code of row i in its dictionary (equal codes: equal texts).
    std::uint32_t codigo(std::size_t i) const { return c_[i]; }
    const DiccionarioTextos& diccionario() const { return *dic_; }

    template <class U>
    Mascara igual(const U& x) const {
        return por_texto([&](const std::string& a) { return a == x; });
    }
    template <class U>
    Mascara distinto(const U& x) const {
        const Mascara m = igual(x);
        Mascara r(n_);
        for (std::size_t i = 0; i < n_; ++i) r.fijar(i, !m[i]);
        return r;
    }
    template <class U>
    Mascara mayor(const U& x) const {
        return por_texto([&](const std::string& a) { return a > x; });
    }
    template <class U>
    Mascara mayor_igual(const U& x) const {
        return por_texto([&](const std::string& a) { return a >= x; });
    }
    template <class U>
    Mascara menor(const U& x) const {
        return por_texto([&](const std::string& a) { return a < x; });
    }
    template <class U>
    Mascara menor_igual(const U& x) const {
        return por_texto([&](const std::string& a) { return a <= x; });
    }
    template <class U>
    Mascara en(const std::vector<U>& xs) const {
        std::vector<std::string_view> ordenados(xs.begin(), xs.end());
        std::sort(ordenados.begin(), ordenados.end());
        return por_texto([&](const std::string& a) {
            return std::binary_search(ordenados.begin(), ordenados.end(), std::string_view(a));
        });
    }
    // Any predicate over the text of valid rows, called row by row.
    template <class F>
    Mascara cumple(F&& f) const {
        Mascara m(n_);
        for (std::size_t i = 0; i < n_; ++i) m.fijar(i, valido(i) && f((*this)[i]));
        return m;
    }
    Mascara nulos() const {
        Mascara m(n_);
        for (std::size_t i = 0; i < n_; ++i) m.fijar(i, !valido(i));
        return m;
    }
    Mascara validos() const { return !nulos(); }

private:
    template <class F>
    Mascara por_texto(F&& f) const {
        Mascara m(n_);
        if (dic_->size() <= n_) {
            std::vector<std::uint8_t> si(dic_->size());
            for (std::uint32_t k = 0; k < si.size(); ++k) si[k] = f((*dic_)[k]) ? 1 : 0;
            for (std::size_t i = 0; i < n_; ++i) m.fijar(i, valido(i) && si[c_[i]]);
        } else {
            for (std::size_t i = 0; i < n_; ++i) m.fijar(i, valido(i) && f((*this)[i]));
        }
        return m;
    }
    const std::uint32_t* c_;
    const DiccionarioTextos* dic_;
    const std::uint8_t* v_;
    std::size_t n_;
};

using VistaEnteros = Vista<std::int64_t>;
using VistaReales = Vista<double>;
using VistaTextos = Vista<std::string>;
using VistaFechas = Vista<Fecha>;
using VistaBooleanos = Vista<std::uint8_t>;

// ---------------------------------------------------------------- Columna
// One typed column. Booleans are stored one byte each (0/1).
class Columna {
public:
    // Index meaning "no row" in tomar(): the result gets a missing value there.
    static constexpr std::size_t NINGUNA = static_cast<std::size_t>(-1);

    Columna() : Columna(TipoColumna::real, 0) {}
    // n missing values of type t.
    Columna(TipoColumna t, std::size_t n);
    // From values; `validos` empty means all present (reals: NaN is missing).
    Columna(std::vector<std::int64_t> v, const std::vector<bool>& validos = {});
    Columna(std::vector<double> v, const std::vector<bool>& validos = {});
    Columna(std::vector<std::string> v, const std::vector<bool>& validos = {});
    Columna(std::vector<Fecha> v, const std::vector<bool>& validos = {});
    Columna(const std::vector<bool>& v, const std::vector<bool>& validos = {});
    // From optional values (nullopt is missing).
    Columna(const std::vector<std::optional<std::int64_t>>& v);
    Columna(const std::vector<std::optional<double>>& v);
    Columna(const std::vector<std::optional<std::string>>& v);
    Columna(const std::vector<std::optional<Fecha>>& v);
    Columna(const std::vector<std::optional<bool>>& v);

    TipoColumna tipo() const { return tipo_; }
    std::size_t size() const { return validez_.size(); }
    bool valido(std::size_t i) const { return validez_[i] != 0; }
    std::size_t contar_validos() const;
    const std::vector<std::uint8_t>& validez() const { return validez_; }

    // Storage of type T (int64_t, double, Fecha, uint8_t for bool); a wrong T
    // raises ErrorTipo. Texts are held as codes: see textos().
    template <class T>
    const std::vector<T>& datos() const;
    template <class T>
    std::vector<T>& datos_mut();
    // Storage of a text column (ErrorTipo for another type) and row i's text.
    const Textos& textos() const;
    Textos& textos_mut();
    const std::string& texto(std::size_t i) const { return textos()[i]; }
    // A view of this column (texts only).
    Vista<std::string> vista_textos() const;
    // Writable validity; keep it the same length as the data.
    std::vector<std::uint8_t>& validez_mut() { return validez_; }
    // Sets row i to a value (nullopt: missing).
    template <class T>
    void fijar(std::size_t i, const std::optional<T>& valor);
    void fijar_nulo(std::size_t i);

    // A cell as a loose value: missing → monostate, Fecha → ISO text "YYYY-MM-DD", bool → bool.
    Valor valor(std::size_t i) const;

    // Rows by index (NINGUNA gives a missing value), rows where the mask is set.
    Columna tomar(std::span<const std::size_t> filas) const;
    Columna filtrar(const Mascara& m) const;
    // Appends the rows of another column of the same type.
    void anexar(const Columna& otra);
    // Conversions: entero↔real (a real must be whole to become entero, else ErrorValor),
    // texto→fecha (ISO "YYYY-MM-DD", optionally followed by a time; anything else is missing),
    // fecha→texto (ISO), entero/real/booleano→texto, booleano↔entero, texto→entero/real (unparseable is missing).
    Columna convertida(TipoColumna destino) const;

private:
    friend class Tabla;
    using Almacen = std::variant<std::vector<std::int64_t>, std::vector<double>, Textos, std::vector<Fecha>,
                                 std::vector<std::uint8_t>>;
    TipoColumna tipo_;
    Almacen datos_;
    std::vector<std::uint8_t> validez_;
};

template <>
void Columna::fijar<std::string>(std::size_t i, const std::optional<std::string>& valor);
template <>
const std::vector<std::string>& Columna::datos<std::string>() const = delete;
template <>
std::vector<std::string>& Columna::datos_mut<std::string>() = delete;

// ---------------------------------------------------------------- Sorting keys
struct ClaveOrden {
    std::string columna;
    bool descendente = false;
};
inline ClaveOrden asc(std::string c) { return {std::move(c), false}; }
inline ClaveOrden desc(std::string c) { return {std::move(c), true}; }

// ---------------------------------------------------------------- Aggregations
enum class Operacion {
    suma,              // compensated (Neumaier); missing skipped; entero stays entero
    contar,            // non-missing values
    tamano,            // rows of the group
    media,             // real
    minimo,            // column type
    maximo,            // column type
    primero,           // first non-missing value
    ultimo,            // last non-missing value
    contar_distintos,  // distinct non-missing values
    mediana,           // real
    cuantil,           // real, linear interpolation at q·(n−1)
    desviacion,        // sample standard deviation (n−1), real
    personalizado,     // a reducer over the group's row indices
};

// Reducer over the row indices (in row order) of one group; writes row g of `salida`.
using Reductor = std::function<void(std::span<const std::size_t> filas, Columna& salida, std::size_t g)>;

struct Agregado {
    Operacion op = Operacion::tamano;
    std::string columna;  // source column (empty for tamano/personalizado)
    std::string salida;   // output column name
    double q = 0.5;
    std::size_t minimo_validos = 0;               // suma: fewer present values than this → missing
    TipoColumna tipo_salida = TipoColumna::real;  // personalizado
    Reductor reductor;

    Agregado como(std::string nombre) const {
        Agregado a = *this;
        a.salida = std::move(nombre);
        return a;
    }
    // Sum of a group with fewer than n present values is missing (min_count).
    Agregado min_validos(std::size_t n) const {
        Agregado a = *this;
        a.minimo_validos = n;
        return a;
    }
};

Agregado suma(const std::string& c);
Agregado contar(const std::string& c);
Agregado tamano();  // output "tamano"
Agregado media(const std::string& c);
Agregado minimo(const std::string& c);
Agregado maximo(const std::string& c);
Agregado primero(const std::string& c);
Agregado ultimo(const std::string& c);
Agregado contar_distintos(const std::string& c);
Agregado mediana(const std::string& c);
Agregado cuantil(const std::string& c, double q);
Agregado desviacion(const std::string& c);

// A custom reducer giving a value of type T (int64_t, double, std::string, Fecha, bool)
// or nullopt (missing) for the given row indices of a group.
template <class T>
Agregado reductor(const std::string& salida, std::function<std::optional<T>(std::span<const std::size_t>)> f);

// ---------------------------------------------------------------- Tabla
class Agrupacion;

class Tabla {
public:
    Tabla() = default;
    Tabla(Tabla&&) noexcept = default;
    Tabla& operator=(Tabla&&) noexcept = default;
    Tabla(const Tabla&) = delete;
    Tabla& operator=(const Tabla&) = delete;
    Tabla copia() const;

    std::size_t filas() const { return filas_; }
    std::size_t columnas() const { return cols_.size(); }
    std::vector<std::string> nombres() const { return nombres_; }
    const std::string& nombre(std::size_t j) const { return nombres_.at(j); }
    bool tiene_columna(const std::string& nombre) const { return indice(nombre) >= 0; }
    TipoColumna tipo(const std::string& nombre) const { return columna(nombre).tipo(); }

    // Adds a column at the end, or replaces the one with that name in its place.
    // Its length must equal filas() (any length when the table has no columns).
    Tabla& agregar_columna(const std::string& nombre, Columna c);
    const Columna& columna(const std::string& nombre) const;  // ErrorClave if absent
    Columna& columna_mut(const std::string& nombre);
    const Columna& columna(std::size_t j) const { return cols_.at(j); }

    // Typed views (ErrorTipo on a column of another type).
    VistaEnteros enteros(const std::string& nombre) const;
    VistaReales reales(const std::string& nombre) const;
    VistaTextos textos(const std::string& nombre) const;
    VistaFechas fechas(const std::string& nombre) const;
    VistaBooleanos booleanos(const std::string& nombre) const;

    // Columns in the given order (selects and reorders; copies them).
    [[nodiscard]] Tabla seleccionar(const std::vector<std::string>& nombres) const;
    Tabla& renombrar(const std::vector<std::pair<std::string, std::string>>& cambios);
    Tabla& eliminar_columnas(const std::vector<std::string>& nombres);
    Tabla& convertir(const std::string& nombre, TipoColumna destino);
    // Missing cells of a column get `valor` (entero: integer; real: integer or real;
    // texto: text; fecha: ISO text; booleano: bool). Another kind of value → ErrorTipo.
    Tabla& rellenar_nulos(const std::string& nombre, const Valor& valor);

    [[nodiscard]] Tabla filtrar(const Mascara& m) const;
    // Rows by index, in the given order (Columna::NINGUNA gives a row of missing values).
    [[nodiscard]] Tabla tomar(std::span<const std::size_t> filas) const;
    // The same, only for the named columns (in that order).
    [[nodiscard]] Tabla tomar(std::span<const std::size_t> filas, const std::vector<std::string>& columnas) const;
    [[nodiscard]] Tabla cabeza(std::size_t n) const;

    // Stable multi-key order of the rows (missing last in both directions).
    std::vector<std::size_t> orden(const std::vector<ClaveOrden>& claves) const;
    Tabla& ordenar(const std::vector<ClaveOrden>& claves);

    // Hash group-by. Rows with a missing key are dropped unless incluir_nulos, which
    // makes them their own group. Groups come sorted by key ascending, missing last.
    // The grouping refers to this table: keep the table alive while using it
    // (grouping a temporary table is refused at compile time).
    Agrupacion agrupar(const std::vector<std::string>& claves, bool incluir_nulos = false) const&;
    Agrupacion agrupar(const std::vector<std::string>& claves, bool incluir_nulos = false) const&& = delete;

    // First (or last) row of each distinct key (all columns when `claves` is empty);
    // missing equals missing. Rows keep their order.
    enum class Conservar { primero, ultimo };
    [[nodiscard]] Tabla sin_duplicados(const std::vector<std::string>& claves = {},
                                       Conservar conservar = Conservar::primero) const;

private:
    long indice(const std::string& nombre) const;
    std::size_t indice_o_error(const std::string& nombre) const;
    template <class T>
    Vista<T> vista(const std::string& nombre) const;

    std::vector<std::string> nombres_;
    std::vector<Columna> cols_;
    std::size_t filas_ = 0;
};

// ---------------------------------------------------------------- Agrupacion
class Agrupacion {
public:
    std::size_t grupos() const { return grupos_; }
    // Group of each row of the table (-1 for rows dropped by a missing key).
    const std::vector<std::int32_t>& grupo_de_fila() const { return grupo_; }
    // Row indices of group g, in row order (the index is built on first use;
    // do not share one Agrupacion between threads).
    std::span<const std::size_t> filas(std::size_t g) const {
        if (!indexado_) indexar();
        return {filas_.data() + inicio_[g], inicio_[g + 1] - inicio_[g]};
    }
    // One row per group: the key columns.
    Tabla claves() const;
    // Key columns followed by one column per aggregate.
    Tabla agregar(const std::vector<Agregado>& agregados) const;
    // The aggregate of each row's group, row by row (missing for dropped rows).
    Columna transformar(const Agregado& agregado) const;
    // The aggregate as a column with one value per group.
    Columna calcular(const Agregado& a) const;

private:
    friend class Tabla;
    void indexar() const;

    const Tabla* tabla_ = nullptr;
    std::vector<std::string> claves_;
    std::size_t grupos_ = 0;
    std::vector<std::int32_t> grupo_;
    std::vector<std::size_t> primera_;  // first row of each group
    mutable bool indexado_ = false;
    mutable std::vector<std::size_t> inicio_;  // CSR offsets, grupos()+1
    mutable std::vector<std::size_t> filas_;   // row indices grouped
};

// ---------------------------------------------------------------- Joins and concat
enum class Union { interna, izquierda, externa };
enum class Validacion { ninguna, uno_a_uno, muchos_a_uno, uno_a_muchos };

struct OpcionesUnion {
    std::string sufijo_izquierdo = "_x";
    std::string sufijo_derecho = "_y";
    Validacion validar = Validacion::ninguna;  // duplicate keys on a "uno" side → ErrorValor
    bool nulos_coinciden = true;               // a missing key matches a missing key
};

// Joins on key columns with the same names and types. interna and izquierda keep
// the left rows' order (each with its matches in right order); externa orders by
// key (missing last). Clashing non-key names get the suffixes.
Tabla unir(const Tabla& izquierda, const Tabla& derecha, const std::vector<std::string>& claves,
           Union tipo = Union::interna, const OpcionesUnion& opciones = {});

// Rows of `tabla` whose key tuple appears in `otra` (semi-join mask; ! of it is the anti-join).
Mascara existe_en(const Tabla& tabla, const Tabla& otra, const std::vector<std::string>& claves);

// Vertical concatenation by column name: union of columns in first-appearance order,
// missing where a table lacks one; entero and real unify to real; other clashes → ErrorTipo.
Tabla concatenar(std::vector<Tabla> tablas);

// ---------------------------------------------------------------- Reshaping and windows
// One row per `indice` value (sorted), one column per distinct `columnas` value (sorted,
// named by its text), cells aggregated from `valores`; empty cells get `relleno` or missing.
Tabla pivotar(const Tabla& t, const std::string& indice, const std::string& columnas, const std::string& valores,
              Operacion op = Operacion::suma, std::optional<double> relleno = std::nullopt);

enum class MetodoRango { promedio, minimo, maximo, primero, denso };
struct OpcionesRango {
    bool ascendente = true;
    MetodoRango metodo = MetodoRango::promedio;
    bool pct = false;                 // rank divided by the count of present values of the group
    std::vector<std::string> grupos;  // rank within groups (missing group keys form groups)
};
// Rank of each row's value (real; missing stays missing).
Columna rango(const Tabla& t, const std::string& columna, const OpcionesRango& opciones = {});

// 0, 1, 2 ... for the rows of each group in row order (cumcount).
Columna numero_en_grupo(const Tabla& t, const std::vector<std::string>& grupos);

enum class OperacionVentana { suma, media };
// Window of the last n rows (this one included) within each group, in row order;
// missing values are skipped; fewer than min_periodos present values → missing
// (min_periodos 0 means n).
Columna ventana_movil(const Tabla& t, const std::string& columna, std::size_t n,
                      OperacionVentana op = OperacionVentana::suma, const std::vector<std::string>& grupos = {},
                      std::size_t min_periodos = 0);

// Running sum within groups in row order; missing rows stay missing and are skipped.
Columna suma_acumulada(const Tabla& t, const std::string& columna, const std::vector<std::string>& grupos = {});

// Distinct key tuples with their row count in column "conteo", most frequent first,
// ties by first appearance.
Tabla contar_valores(const Tabla& t, const std::vector<std::string>& claves, bool incluir_nulos = false);

// Distinct values of a column in first-appearance order (missing included once when asked).
Columna valores_unicos(const Tabla& t, const std::string& columna, bool incluir_nulos = false);

// ---------------------------------------------------------------- Numeric helpers
// Compensated (Neumaier) running sum: the one the `suma` aggregate uses.
struct SumaCompensada {
    double s = 0, c = 0;
    void sumar(double x) {
        const double t = s + x;
        if (std::fabs(s) >= std::fabs(x)) c += (s - t) + x;
        else c += (x - t) + s;
        s = t;
    }
    double total() const { return s + c; }
};

// Median of v (mean of the two middle values for an even count), as the
// `mediana` aggregate gives it; reorders v, which must not be empty.
double mediana_de(std::vector<double>& v);

// ---------------------------------------------------------------- SQLite
// Runs a query with bound parameters. Column types come from the values' storage
// classes (integer with NULLs stays entero; integer mixed with real becomes real;
// text mixed with numbers becomes texto); all-NULL or empty columns take the
// declared type (INT→entero, REAL/FLOA/DOUB/NUM/DEC→real, else texto; no declared
// type → real). `tipos` forces the type of named columns (e.g. fecha for ISO text).
// Values are stored as they are stepped: a forced fecha column parses its texts
// on the fly and a forced real column takes numbers and numeric texts directly,
// with the same result as reading and then converting.
Tabla leer_consulta(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros = {},
                    const std::map<std::string, TipoColumna>& tipos = {});

// The same read keeping only the rows `admitir` accepts (called on the stepped
// statement before a row is stored). The query's last `ocultas` columns feed
// `admitir` only: they are not part of the table.
Tabla leer_consulta_filtrada(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros,
                             const std::map<std::string, TipoColumna>& tipos, int ocultas,
                             const std::function<bool(sqlite3_stmt*)>& admitir);

// Inserts every row into `tabla_sql` with one prepared statement (names checked as
// identifiers and quoted; values bound; Fecha as ISO text). Runs inside the caller's
// transaction.
void escribir_tabla(SQLite::Database& con, const std::string& tabla_sql, const Tabla& t);

namespace detalle {
// ISO date text of the table's date columns, through the dates module.
inline std::optional<Fecha> fecha_de_iso(std::string_view s) { return fecha_desde_iso(s); }
inline std::string iso_de_fecha(Fecha f) { return texto_iso(f); }
}  // namespace detalle

// ---------------------------------------------------------------- templates
template <class T>
Agregado reductor(const std::string& salida, std::function<std::optional<T>(std::span<const std::size_t>)> f) {
    static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, Fecha> || std::is_same_v<T, bool>,
                  "tipo de reductor no admitido");
    Agregado a;
    a.op = Operacion::personalizado;
    a.salida = salida;
    if constexpr (std::is_same_v<T, std::int64_t>) a.tipo_salida = TipoColumna::entero;
    else if constexpr (std::is_same_v<T, double>) a.tipo_salida = TipoColumna::real;
    else if constexpr (std::is_same_v<T, std::string>) a.tipo_salida = TipoColumna::texto;
    else if constexpr (std::is_same_v<T, Fecha>) a.tipo_salida = TipoColumna::fecha;
    else a.tipo_salida = TipoColumna::booleano;
    a.reductor = [f = std::move(f)](std::span<const std::size_t> filas, Columna& out, std::size_t g) {
        out.fijar<T>(g, f(filas));
    };
    return a;
}

}  // namespace core::plataforma
