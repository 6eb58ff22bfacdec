// Reading query results into tables and writing tables into SQLite.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <memory>

#include "core/plataforma/tabla.hpp"

namespace core::plataforma {

namespace {

// Append-only storage in fixed blocks: growing never moves what was read.
template <class T>
class Trozos {
public:
    void push_back(T x) {
        if (t_.empty() || t_.back().size() == TAM) {
            t_.emplace_back();
            t_.back().reserve(TAM);
        }
        t_.back().push_back(std::move(x));
        ++n_;
    }
    std::size_t size() const { return n_; }
    T& operator[](std::size_t i) { return t_[i / TAM][i % TAM]; }
    void llenar(std::size_t n, const T& x) {
        clear();
        for (std::size_t i = 0; i < n; ++i) push_back(x);
    }
    void clear() {
        t_.clear();
        n_ = 0;
    }
    std::vector<T> juntar() {
        std::vector<T> r;
        r.reserve(n_);
        for (auto& c : t_) {
            for (auto& x : c) r.push_back(std::move(x));
            c = std::vector<T>();
        }
        clear();
        return r;
    }

private:
    static constexpr std::size_t TAM = std::size_t{1} << 16;
    std::vector<std::vector<T>> t_;
    std::size_t n_ = 0;
};

// A result column being read: its type widens none → entero → real → texto as
// values of other storage classes arrive.
struct Lectura {
    enum Modo { ninguno, entero, real, texto } modo = ninguno;
    Trozos<std::int64_t> e;
    Trozos<double> r;
    Trozos<std::string> s;
    std::vector<std::uint8_t> v;

    static std::string texto_real(double x) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, res.ptr);
    }

    void a_real() {
        r.clear();
        for (std::size_t i = 0; i < e.size(); ++i)
            r.push_back(v[i] ? static_cast<double>(e[i]) : std::numeric_limits<double>::quiet_NaN());
        e.clear();
        modo = real;
    }
    void a_texto() {
        const std::size_t n = v.size();
        s.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (!v[i]) s.push_back(std::string());
            else if (modo == entero) s.push_back(std::to_string(e[i]));
            else s.push_back(texto_real(r[i]));
        }
        e.clear();
        r.clear();
        modo = texto;
    }
    void nulo() {
        v.push_back(0);
        if (modo == entero) e.push_back(0);
        else if (modo == real) r.push_back(std::numeric_limits<double>::quiet_NaN());
        else if (modo == texto) s.push_back(std::string());
    }
    void poner_entero(std::int64_t x) {
        if (modo == ninguno) {
            e.llenar(v.size(), 0);
            modo = entero;
        }
        v.push_back(1);
        if (modo == entero) e.push_back(x);
        else if (modo == real) r.push_back(static_cast<double>(x));
        else s.push_back(std::to_string(x));
    }
    void poner_real(double x) {
        if (modo == ninguno) {
            r.llenar(v.size(), std::numeric_limits<double>::quiet_NaN());
            modo = real;
        } else if (modo == entero) {
            a_real();
        }
        v.push_back(1);
        if (modo == real) r.push_back(x);
        else s.push_back(texto_real(x));
    }
    void poner_texto(const char* p, std::size_t n) {
        if (modo == ninguno) {
            s.llenar(v.size(), std::string());
            modo = texto;
        } else if (modo != texto) {
            a_texto();
        }
        v.push_back(1);
        s.push_back(std::string(p, n));
    }

    Columna columna(TipoColumna declarado) {
        std::vector<bool> val(v.begin(), v.end());
        switch (modo) {
            case entero: return Columna(e.juntar(), val);
            case real: return Columna(r.juntar(), val);
            case texto: return Columna(s.juntar(), val);
            case ninguno: break;
        }
        return Columna(declarado, v.size());
    }
};

TipoColumna tipo_declarado(const char* decl) {
    if (!decl) return TipoColumna::real;
    std::string d(decl);
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (d.find("INT") != std::string::npos) return TipoColumna::entero;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos ||
        d.find("TEXT") != std::string::npos)
        return TipoColumna::texto;
    for (const char* k : {"REAL", "FLOA", "DOUB", "NUM", "DEC"})
        if (d.find(k) != std::string::npos) return TipoColumna::real;
    return TipoColumna::texto;
}

bool es_identificador(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

Tabla leer_consulta(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros,
                    const std::map<std::string, TipoColumna>& tipos) {
    // The C interface directly: one statement, no per-cell objects.
    sqlite3* db = con.getHandle();
    sqlite3_stmt* crudo = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &crudo, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> h(crudo, sqlite3_finalize);
    if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
    if (!h) throw ErrorValor("La consulta está vacía");
    if (static_cast<int>(parametros.size()) != sqlite3_bind_parameter_count(h.get()))
        throw ErrorValor("La consulta espera " + std::to_string(sqlite3_bind_parameter_count(h.get())) +
                         " parámetros y recibió " + std::to_string(parametros.size()));
    for (std::size_t k = 0; k < parametros.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        rc = std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) return sqlite3_bind_null(h.get(), i);
                else if constexpr (std::is_same_v<T, bool>) return sqlite3_bind_int64(h.get(), i, x ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(h.get(), i, x);
                else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(h.get(), i, x);
                else
                    return sqlite3_bind_text(h.get(), i, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
            },
            parametros[k]);
        if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
    }
    const int ncols = sqlite3_column_count(h.get());
    std::vector<std::string> nombres;
    std::vector<TipoColumna> declarados;
    for (int j = 0; j < ncols; ++j) {
        const char* nom = sqlite3_column_name(h.get(), j);
        std::string n = nom ? nom : "";
        if (std::find(nombres.begin(), nombres.end(), n) != nombres.end())
            throw ErrorValor("La consulta devuelve dos columnas llamadas '" + n + "'");
        nombres.push_back(std::move(n));
        declarados.push_back(tipo_declarado(sqlite3_column_decltype(h.get(), j)));
    }
    std::vector<Lectura> cols(static_cast<std::size_t>(ncols));
    while ((rc = sqlite3_step(h.get())) == SQLITE_ROW) {
        for (int j = 0; j < ncols; ++j) {
            Lectura& c = cols[static_cast<std::size_t>(j)];
            switch (sqlite3_column_type(h.get(), j)) {
                case SQLITE_NULL: c.nulo(); break;
                case SQLITE_INTEGER: c.poner_entero(sqlite3_column_int64(h.get(), j)); break;
                case SQLITE_FLOAT: c.poner_real(sqlite3_column_double(h.get(), j)); break;
                default: {
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h.get(), j));
                    const int len = sqlite3_column_bytes(h.get(), j);
                    c.poner_texto(p ? p : "", p ? static_cast<std::size_t>(len) : 0);
                }
            }
        }
    }
    if (rc != SQLITE_DONE) throw SQLite::Exception(db, rc);
    Tabla t;
    for (std::size_t j = 0; j < cols.size(); ++j) {
        Columna c = cols[j].columna(declarados[j]);
        auto it = tipos.find(nombres[j]);
        if (it != tipos.end() && it->second != c.tipo()) {
            // A column of only missing values takes the asked type directly.
            if (c.contar_validos() == 0) c = Columna(it->second, c.size());
            else c = c.convertida(it->second);
        }
        t.agregar_columna(nombres[j], std::move(c));
    }
    for (const auto& [n, _] : tipos)
        if (!t.tiene_columna(n)) throw ErrorClave("La consulta no devuelve la columna '" + n + "'");
    return t;
}

void escribir_tabla(SQLite::Database& con, const std::string& tabla_sql, const Tabla& t) {
    if (!es_identificador(tabla_sql)) throw ErrorValor("Nombre de tabla no válido: '" + tabla_sql + "'");
    const auto nombres = t.nombres();
    if (nombres.empty()) throw ErrorValor("La tabla a escribir no tiene columnas");
    std::string sql = "INSERT INTO \"" + tabla_sql + "\" (";
    std::string marcas;
    for (std::size_t j = 0; j < nombres.size(); ++j) {
        if (!es_identificador(nombres[j])) throw ErrorValor("Nombre de columna no válido: '" + nombres[j] + "'");
        sql += (j ? ", \"" : "\"") + nombres[j] + "\"";
        marcas += j ? ", ?" : "?";
    }
    sql += ") VALUES (" + marcas + ")";
    SQLite::Statement st(con, sql);
    std::vector<const Columna*> cols;
    for (const auto& n : nombres) cols.push_back(&t.columna(n));
    for (std::size_t i = 0; i < t.filas(); ++i) {
        for (std::size_t j = 0; j < cols.size(); ++j) {
            const Columna& c = *cols[j];
            const int k = static_cast<int>(j) + 1;
            if (!c.valido(i)) {
                st.bind(k);
                continue;
            }
            switch (c.tipo()) {
                case TipoColumna::entero: st.bind(k, c.datos<std::int64_t>()[i]); break;
                case TipoColumna::real: st.bind(k, c.datos<double>()[i]); break;
                case TipoColumna::texto: st.bindNoCopy(k, c.datos<std::string>()[i]); break;
                case TipoColumna::fecha: st.bind(k, detalle::iso_de_fecha(c.datos<Fecha>()[i])); break;
                case TipoColumna::booleano: st.bind(k, static_cast<std::int64_t>(c.datos<std::uint8_t>()[i])); break;
            }
        }
        st.exec();
        st.reset();
    }
}

}  // namespace core::plataforma
