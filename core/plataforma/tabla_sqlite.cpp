// Reading query results into tables and writing tables into SQLite.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cctype>

#include "core/plataforma/tabla.hpp"

namespace core::plataforma {

namespace {

// A result column being read: its type widens none → entero → real → texto as
// values of other storage classes arrive.
struct Lectura {
    enum Modo { ninguno, entero, real, texto } modo = ninguno;
    std::vector<std::int64_t> e;
    std::vector<double> r;
    std::vector<std::string> s;
    std::vector<std::uint8_t> v;

    static std::string texto_real(double x) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, res.ptr);
    }

    void a_real() {
        r.resize(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) r[i] = static_cast<double>(e[i]);
        e = {};
        modo = real;
    }
    void a_texto() {
        const std::size_t n = v.size();
        s.assign(n, std::string());
        for (std::size_t i = 0; i < n; ++i) {
            if (!v[i]) continue;
            if (modo == entero) s[i] = std::to_string(e[i]);
            else if (modo == real) s[i] = texto_real(r[i]);
        }
        e = {};
        r = {};
        modo = texto;
    }
    void nulo() {
        v.push_back(0);
        if (modo == entero) e.push_back(0);
        else if (modo == real) r.push_back(std::numeric_limits<double>::quiet_NaN());
        else if (modo == texto) s.emplace_back();
    }
    void poner_entero(std::int64_t x) {
        if (modo == ninguno) {
            e.assign(v.size(), 0);
            modo = entero;
        }
        v.push_back(1);
        if (modo == entero) e.push_back(x);
        else if (modo == real) r.push_back(static_cast<double>(x));
        else s.push_back(std::to_string(x));
    }
    void poner_real(double x) {
        if (modo == ninguno) {
            r.assign(v.size(), std::numeric_limits<double>::quiet_NaN());
            modo = real;
        } else if (modo == entero) {
            a_real();
        }
        v.push_back(1);
        if (modo == real) r.push_back(x);
        else s.push_back(texto_real(x));
    }
    void poner_texto(std::string x) {
        if (modo == ninguno) {
            s.assign(v.size(), std::string());
            modo = texto;
        } else if (modo != texto) {
            a_texto();
        }
        v.push_back(1);
        s.push_back(std::move(x));
    }

    Columna columna(TipoColumna declarado) {
        std::vector<bool> val(v.begin(), v.end());
        switch (modo) {
            case entero: return Columna(std::move(e), val);
            case real: return Columna(std::move(r), val);
            case texto: return Columna(std::move(s), val);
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

void enlazar(SQLite::Statement& st, int k, const Valor& p) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) st.bind(k);
            else if constexpr (std::is_same_v<T, bool>) st.bind(k, static_cast<std::int64_t>(x ? 1 : 0));
            else if constexpr (std::is_same_v<T, std::int64_t>) st.bind(k, x);
            else if constexpr (std::is_same_v<T, double>) st.bind(k, x);
            else st.bind(k, x);
        },
        p);
}

}  // namespace

Tabla leer_consulta(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros,
                    const std::map<std::string, TipoColumna>& tipos) {
    SQLite::Statement st(con, sql);
    for (std::size_t k = 0; k < parametros.size(); ++k) enlazar(st, static_cast<int>(k) + 1, parametros[k]);
    const int ncols = st.getColumnCount();
    std::vector<std::string> nombres;
    std::vector<TipoColumna> declarados;
    for (int j = 0; j < ncols; ++j) {
        std::string n = st.getColumnName(j);
        if (std::find(nombres.begin(), nombres.end(), n) != nombres.end())
            throw ErrorValor("La consulta devuelve dos columnas llamadas '" + n + "'");
        nombres.push_back(std::move(n));
        const char* decl = nullptr;
        try {
            decl = st.getColumnDeclaredType(j);
        } catch (const SQLite::Exception&) {
            decl = nullptr;  // an expression: no declared type
        }
        declarados.push_back(tipo_declarado(decl));
    }
    std::vector<Lectura> cols(static_cast<std::size_t>(ncols));
    while (st.executeStep()) {
        for (int j = 0; j < ncols; ++j) {
            Lectura& c = cols[static_cast<std::size_t>(j)];
            const SQLite::Column v = st.getColumn(j);
            switch (v.getType()) {
                case SQLITE_NULL: c.nulo(); break;
                case SQLITE_INTEGER: c.poner_entero(v.getInt64()); break;
                case SQLITE_FLOAT: c.poner_real(v.getDouble()); break;
                default: {
                    const auto* p = static_cast<const char*>(v.getBlob());
                    const int len = v.getBytes();
                    c.poner_texto(p ? std::string(p, static_cast<std::size_t>(len)) : std::string());
                }
            }
        }
    }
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
                case TipoColumna::fecha: st.bind(k, texto_iso(c.datos<Fecha>()[i])); break;
                case TipoColumna::booleano: st.bind(k, static_cast<std::int64_t>(c.datos<std::uint8_t>()[i])); break;
            }
        }
        st.exec();
        st.reset();
    }
}

}  // namespace core::plataforma
