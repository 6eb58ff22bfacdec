// Reading query results into tables and writing tables into SQLite.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/tabla_sqlite_uniforme.hpp"

namespace core::plataforma {

namespace {

// A result column being read. Its storage follows the values' storage classes
// and widens nothing → entero → real → texto as other classes arrive. A column
// may start in the storage its declared or asked type predicts: while it holds
// only NULLs it still behaves as "nothing yet", so the outcome is the same as
// starting from nothing. Two asked types read straight into their result:
// - fecha: texts are parsed as ISO dates as they arrive (a number arriving
//   after a text is missing, as its text form is never a date; a number
//   arriving before any text leaves this mode and the column is read as usual);
// - real: every number is taken as a real and every text parsed as one (the
//   same per-cell result the widening plus the conversion gives).
struct Lectura {
    // modo says which storage is being filled: entero uses e, real and real_forzado share r, texto
    // uses s, fecha uses f, and ninguno uses none of them.
    enum Modo { ninguno, entero, real, texto, fecha, real_forzado } modo = ninguno;
    std::vector<std::int64_t> e;
    std::vector<double> r;
    Textos s;
    std::vector<Fecha> f;
    // Grows by one for each row in every mode, ninguno included, so v.size() is the number of rows
    // read so far. The widening steps use it to fill in the rows that came before.
    std::vector<std::uint8_t> v;
    // Zero here is how the slow paths know that a predicted storage holds only NULLs and can be
    // dropped.
    std::size_t validos = 0;  // present values stored in e/r/s (the widening modes)
    bool hay_texto = false;   // fecha: a text has arrived
    std::string ultimo;       // texto: the last text stored and its code
    std::uint32_t ultimo_codigo = 0;
    bool hay_ultimo = false;
    // Set by the three slow paths and read by leer to decide whether the read was uniform. A NULL
    // never sets it, nor does a text that fails to parse as a date.
    bool lento = false;  // a value arrived in another storage than the column's

    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    explicit Lectura(Modo inicial) : modo(inicial) {}

    static std::string texto_real(double x) {
        // Without a format, std::to_chars writes the shortest text that reads back as the same
        // double: 0.1 gives "0.1" and 2.0 gives "2". 64 bytes hold the longest such text, so the
        // result code needs no check.
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, res.ptr);
    }

    // ---- fast paths (the column already holds that storage)
    void nulo() {
        // In ninguno this is the only trace of the NULL; the placeholder value is added later,
        // once a storage is chosen.
        v.push_back(0);
        switch (modo) {
            case entero: e.push_back(0); break;
            case real:
            case real_forzado: r.push_back(NaN); break;
            // Code 0 is a filler to keep the codes as long as v; the 0 in v is what marks the cell
            // missing.
            case texto: s.codigos.push_back(0); break;
            case fecha: f.push_back(Fecha{}); break;
            case ninguno: break;
        }
    }
    void poner_entero(std::int64_t x) {
        // An integer arriving in a real column is not taken here: it goes to entero_lento, since
        // its result depends on whether that column already holds a value.
        if (modo == entero) {
            e.push_back(x);
            v.push_back(1);
            ++validos;
        } else if (modo == real_forzado) {
            // Integers beyond 2^53 are rounded to the nearest double.
            r.push_back(static_cast<double>(x));
            v.push_back(1);
        } else {
            entero_lento(x);
        }
    }
    // SQLite gives no NaN (it stores and returns NULL instead); one is taken as NULL anyway.
    void poner_real(double x) {
        if (std::isnan(x)) {
            nulo();
        } else if (modo == real || modo == real_forzado) {
            r.push_back(x);
            v.push_back(1);
            ++validos;
        } else {
            real_lento(x);
        }
    }
    void poner_texto(const char* p, std::size_t n) {
        if (modo == texto) {
            // Lines of one document repeat most texts of the line before:
            // those take the same code without a dictionary lookup.
            const std::string_view t(p, n);
            // The remembered code belongs to the current dictionary only, so every step that
            // replaces s also clears hay_ultimo.
            if (!hay_ultimo || t != ultimo) {
                ultimo_codigo = s.propio().codigo(t);
                ultimo.assign(t);
                hay_ultimo = true;
            }
            s.codigos.push_back(ultimo_codigo);
            v.push_back(1);
            ++validos;
        } else if (modo == fecha) {
            hay_texto = true;
            // A text that is not a date is stored as missing and the column stays in fecha mode.
            const auto d = fecha_desde_iso(std::string_view(p, n));
            f.push_back(d.value_or(Fecha{}));
            v.push_back(d ? 1 : 0);
        } else if (modo == real_forzado) {
            double x = 0;
            // The whole text must be one number: "1.5" gives 1.5, while "", "1.5 ", "+2", "nan"
            // and a number out of range are stored as missing.
            const auto res = std::from_chars(p, p + n, x);
            const bool ok = n > 0 && res.ec == std::errc() && res.ptr == p + n && !std::isnan(x);
            r.push_back(ok ? x : NaN);
            v.push_back(ok ? 1 : 0);
        } else {
            texto_lento(p, n);
        }
    }

    // ---- widening
    // A predicted storage holding only NULLs is "nothing yet".
    void olvidar_prediccion() {
        // v is left alone on purpose: its size tells the next mode how many NULLs to put in front.
        e.clear();
        r.clear();
        s = Textos();
        hay_ultimo = false;  // another dictionary
        f.clear();
        modo = ninguno;
    }
    // Whether a number may enter: in fecha mode after a text it is missing.
    bool numero_en_fecha() {
        // Returns true when it has already stored the row as missing, so the caller must stop
        // there. Returning false in a fecha column means the mode has been dropped for good, and
        // later texts are kept as text until leer converts the column.
        if (modo != fecha) return false;
        if (hay_texto) {
            f.push_back(Fecha{});
            v.push_back(0);
            return true;
        }
        olvidar_prediccion();
        return false;
    }
    // Called only from entero mode, and before the new value enters v, so that e and v still have
    // the same length. With e = {7, 0} and v = {1, 0} it leaves r = {7.0, NaN}.
    void a_real() {
        r.clear();
        r.reserve(v.capacity());
        for (std::size_t i = 0; i < e.size(); ++i) r.push_back(v[i] ? static_cast<double>(e[i]) : NaN);
        e = {};
        modo = real;
    }
    // Rewrites the numbers read so far as text, from e or r depending on the mode, before the new
    // text enters v. A column that read 10, NULL, 2.5 and then "x" ends as "10", missing, "2.5",
    // "x". An integer that had already widened to real is written from its double.
    void a_texto() {
        const std::size_t n = v.size();
        s = Textos();
        hay_ultimo = false;  // another dictionary
        s.codigos.reserve(v.capacity());
        for (std::size_t i = 0; i < n; ++i) {
            if (!v[i]) s.codigos.push_back(0);
            else if (modo == entero) s.agregar(std::to_string(e[i]));
            else s.agregar(texto_real(r[i]));
        }
        e = {};
        r = {};
        modo = texto;
    }
    void entero_lento(std::int64_t x) {
        lento = true;
        if (numero_en_fecha()) return;
        // A column declared real that has seen only NULLs becomes entero when its first value is
        // an integer, just as if nothing had been predicted.
        if (validos == 0 && modo != ninguno) olvidar_prediccion();
        if (modo == ninguno) {
            // Must run before the push to v below. After two NULLs and then 5, e is {0, 0, 5} and
            // v is {0, 0, 1}.
            e.assign(v.size(), 0);
            modo = entero;
        }
        v.push_back(1);
        ++validos;
        // Whatever mode is left at this point decides the form: a column that already holds reals
        // takes the integer as a double, and one that holds texts takes its digits.
        if (modo == entero) e.push_back(x);
        else if (modo == real) r.push_back(static_cast<double>(x));
        else s.agregar(std::to_string(x));
    }
    void real_lento(double x) {
        lento = true;
        if (numero_en_fecha()) return;
        if (validos == 0 && modo != ninguno && modo != real) olvidar_prediccion();
        if (modo == ninguno) {
            r.assign(v.size(), NaN);
            modo = real;
        } else if (modo == entero) {
            // The integers read before become reals first: 1, NULL, 2.5 gives r = {1.0, NaN, 2.5}.
            a_real();
        }
        v.push_back(1);
        ++validos;
        if (modo == real) r.push_back(x);
        else s.agregar(texto_real(x));
    }
    void texto_lento(const char* p, std::size_t n) {
        lento = true;
        // There is no fecha case here because poner_texto handles texts in that mode itself, as it
        // does for real_forzado.
        if (validos == 0 && modo != ninguno) olvidar_prediccion();
        if (modo == ninguno) {
            // The codes must start with one entry for each NULL already counted in v, or later
            // texts would land on the wrong rows.
            s = Textos(v.size());
            hay_ultimo = false;
            modo = texto;
        } else if (modo != texto) {
            a_texto();
        }
        v.push_back(1);
        ++validos;
        s.agregar(std::string_view(p, n));
    }

    template <class T>
    static Columna montar(TipoColumna t, std::vector<T>&& datos, std::vector<std::uint8_t>&& v) {
        // Starts from an empty column and moves both vectors in. T must be the storage type of t,
        // and datos and v must have the same length, which the reading steps keep by growing them
        // together.
        Columna c(t, 0);
        c.datos_mut<T>() = std::move(datos);
        c.validez_mut() = std::move(v);
        return c;
    }

    // Ends the reading by moving the storage out, so it can be called only once for each Lectura.
    Columna columna(TipoColumna declarado) {
        switch (modo) {
            case entero: return montar(TipoColumna::entero, std::move(e), std::move(v));
            case real:
            case real_forzado: return montar(TipoColumna::real, std::move(r), std::move(v));
            case texto: {
                // The lookup index served the reading only.
                s.dic->soltar_indice();
                Columna c(TipoColumna::texto, 0);
                c.textos_mut() = std::move(s);
                c.validez_mut() = std::move(v);
                return c;
            }
            case fecha: return montar(TipoColumna::fecha, std::move(f), std::move(v));
            case ninguno: break;
        }
        // Reached when no value arrived and nothing was predicted: the column gets the declared
        // type with every cell missing.
        return Columna(declarado, v.size());
    }
};

TipoColumna tipo_declarado(const char* decl) {
    // A result column without a declared type, such as an expression, counts as real; leer uses
    // this only if the column never receives a value.
    if (!decl) return TipoColumna::real;
    std::string d(decl);
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The order of the tests matters and INT comes first, as in SQLite's own affinity rules:
    // "BIGINT" is entero, and so is "FLOATING POINT", because of the INT in POINT. A type that
    // matches nothing, such as "DATE", ends as texto.
    if (d.find("INT") != std::string::npos) return TipoColumna::entero;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos ||
        d.find("TEXT") != std::string::npos)
        return TipoColumna::texto;
    for (const char* k : {"REAL", "FLOA", "DOUB", "NUM", "DEC"})
        if (d.find(k) != std::string::npos) return TipoColumna::real;
    return TipoColumna::texto;
}

// The storage a column starts in: the asked type's, else the declared type's
// (a column without one, e.g. an expression, starts with nothing).
Lectura::Modo modo_inicial(const TipoColumna* forzado, const TipoColumna* declarado) {
    if (forzado) {
        switch (*forzado) {
            case TipoColumna::fecha: return Lectura::fecha;
            case TipoColumna::real: return Lectura::real_forzado;
            case TipoColumna::entero: return Lectura::entero;
            case TipoColumna::texto: return Lectura::texto;
            // No reading mode stores booleans, so the column is read as its declared type suggests
            // and leer converts it at the end.
            case TipoColumna::booleano: break;
        }
    }
    if (!declarado) return Lectura::ninguno;
    switch (*declarado) {
        case TipoColumna::entero: return Lectura::entero;
        case TipoColumna::real: return Lectura::real;
        case TipoColumna::texto: return Lectura::texto;
        default: return Lectura::ninguno;
    }
}

bool es_identificador(const std::string& s) {
    // Names are pasted into the SQL text, since a bound parameter cannot stand for a table or
    // column name. "precio_2" passes; "", "2precio" and "a b" do not.
    if (s.empty() || s.size() > 128) return false;
    // The cast matters: std::isalpha is undefined for the negative values a plain char can hold.
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

namespace {

// Common body of the three public readers: it prepares, binds, steps through the rows, fills one
// Lectura per visible column and then builds the table. The last `ocultas` result columns are
// there for admitir to look at and do not enter the table. When uniforme is given, it receives the
// verdict, and a false one comes with an empty table.
Tabla leer(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros,
           const std::map<std::string, TipoColumna>& tipos, int ocultas,
           const std::function<bool(sqlite3_stmt*)>* admitir, bool* uniforme = nullptr) {
    // The C interface directly: one statement, no per-cell objects.
    sqlite3* db = con.getHandle();
    sqlite3_stmt* crudo = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &crudo, nullptr);
    // Takes ownership before the first check so that each throw below finalizes the statement;
    // sqlite3_finalize accepts null.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> h(crudo, sqlite3_finalize);
    if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
    // SQLite prepares an empty text, or one with only comments, without error but gives no
    // statement.
    if (!h) throw ErrorValor("La consulta está vacía");
    // SQLite treats an unbound parameter as NULL, so a list that is too short would change the
    // result without an error.
    if (static_cast<int>(parametros.size()) != sqlite3_bind_parameter_count(h.get()))
        throw ErrorValor("La consulta espera " + std::to_string(sqlite3_bind_parameter_count(h.get())) +
                         " parámetros y recibió " + std::to_string(parametros.size()));
    for (std::size_t k = 0; k < parametros.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        // The alternative held by the Valor picks the bind call. SQLITE_TRANSIENT makes SQLite
        // take its own copy of a text.
        rc = std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) return sqlite3_bind_null(h.get(), i);
                else if constexpr (std::is_same_v<T, bool>) return sqlite3_bind_int64(h.get(), i, x ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(h.get(), i, x);
                else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(h.get(), i, x);
                else return sqlite3_bind_text(h.get(), i, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
            },
            parametros[k]);
        if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
    }
    // With five result columns and ocultas = 2, columns 0 to 2 go to the table and 3 and 4 serve
    // the filter only.
    const int ncols = sqlite3_column_count(h.get()) - ocultas;
    if (ncols < 0) throw ErrorValor("La consulta devuelve menos columnas que las de filtro");
    std::vector<std::string> nombres;
    std::vector<TipoColumna> declarados;
    std::vector<Lectura> cols;
    cols.reserve(static_cast<std::size_t>(ncols));
    for (int j = 0; j < ncols; ++j) {
        const char* nom = sqlite3_column_name(h.get(), j);
        std::string n = nom ? nom : "";
        if (std::find(nombres.begin(), nombres.end(), n) != nombres.end())
            throw ErrorValor("La consulta devuelve dos columnas llamadas '" + n + "'");
        const char* decl = sqlite3_column_decltype(h.get(), j);
        declarados.push_back(tipo_declarado(decl));
        auto it = tipos.find(n);
        // The pointer into declarados is used only during this call; a later push_back may move
        // the elements.
        cols.emplace_back(modo_inicial(it != tipos.end() ? &it->second : nullptr, decl ? &declarados.back() : nullptr));
        nombres.push_back(std::move(n));
    }
    while ((rc = sqlite3_step(h.get())) == SQLITE_ROW) {
        // Runs before any cell is stored, so a refused row leaves no trace in the columns or their
        // modes. The filter must not step or reset the statement.
        if (admitir && !(*admitir)(h.get())) continue;
        for (int j = 0; j < ncols; ++j) {
            Lectura& c = cols[static_cast<std::size_t>(j)];
            // SQLite types each cell, not each column, so this is asked again on every row.
            switch (sqlite3_column_type(h.get(), j)) {
                case SQLITE_NULL: c.nulo(); break;
                case SQLITE_INTEGER: c.poner_entero(sqlite3_column_int64(h.get(), j)); break;
                case SQLITE_FLOAT: c.poner_real(sqlite3_column_double(h.get(), j)); break;
                default: {
                    // The text must be fetched before its length: sqlite3_column_bytes then gives
                    // the size of the UTF-8 form. Blobs also come this way and are read as text,
                    // and a null pointer becomes the empty text.
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h.get(), j));
                    const int len = sqlite3_column_bytes(h.get(), j);
                    c.poner_texto(p ? p : "", p ? static_cast<std::size_t>(len) : 0);
                }
            }
        }
    }
    // The loop also ends on an error, and the rows read until then must not pass for a complete
    // result.
    if (rc != SQLITE_DONE) throw SQLite::Exception(db, rc);
    h.reset();
    if (uniforme) {
        *uniforme = std::none_of(cols.begin(), cols.end(), [](const Lectura& c) { return c.lento; });
        if (!*uniforme) return {};
    }
    Tabla t;
    for (std::size_t j = 0; j < cols.size(); ++j) {
        Columna c = cols[j].columna(declarados[j]);
        auto it = tipos.find(nombres[j]);
        // Covers asked types that reading did not reach by itself, such as booleano or a fecha
        // column that met a number before any text.
        if (it != tipos.end() && it->second != c.tipo()) {
            // A column of only missing values takes the asked type directly.
            if (c.contar_validos() == 0) c = Columna(it->second, c.size());
            else c = c.convertida(it->second);
        }
        t.agregar_columna(nombres[j], std::move(c));
    }
    // A requested type for a column that is not in the table is an error. This includes the hidden
    // columns, which never enter t.
    for (const auto& [n, _] : tipos)
        if (!t.tiene_columna(n)) throw ErrorClave("La consulta no devuelve la columna '" + n + "'");
    return t;
}

}  // namespace

Tabla leer_consulta(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros,
                    const std::map<std::string, TipoColumna>& tipos) {
    return leer(con, sql, parametros, tipos, 0, nullptr);
}

Tabla leer_consulta_filtrada(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros,
                             const std::map<std::string, TipoColumna>& tipos, int ocultas,
                             const std::function<bool(sqlite3_stmt*)>& admitir) {
    return leer(con, sql, parametros, tipos, ocultas, &admitir);
}

std::optional<Tabla> leer_consulta_uniforme(SQLite::Database& con, const std::string& sql,
                                            const std::vector<Valor>& parametros,
                                            const std::map<std::string, TipoColumna>& tipos, int ocultas,
                                            const std::function<bool(sqlite3_stmt*)>& admitir) {
    bool uniforme = false;
    Tabla t = leer(con, sql, parametros, tipos, ocultas, &admitir, &uniforme);
    // The table is empty in this case, so it must not reach the caller as a result.
    if (!uniforme) return std::nullopt;
    return t;
}

// Inserts row by row with one prepared statement and opens no transaction. A caller that wants all
// rows or none must open one around the call, as a failing row leaves the earlier ones inserted.
void escribir_tabla(SQLite::Database& con, const std::string& tabla_sql, const Tabla& t) {
    if (!es_identificador(tabla_sql)) throw ErrorValor("Nombre de tabla no válido: '" + tabla_sql + "'");
    const auto nombres = t.nombres();
    if (nombres.empty()) throw ErrorValor("La tabla a escribir no tiene columnas");
    std::string sql = "INSERT INTO \"" + tabla_sql + "\" (";
    std::string marcas;
    for (std::size_t j = 0; j < nombres.size(); ++j) {
        if (!es_identificador(nombres[j])) throw ErrorValor("Nombre de columna no válido: '" + nombres[j] + "'");
        // For columns id and valor of table t the text becomes INSERT INTO "t" ("id", "valor")
        // VALUES (?, ?).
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
                // Binds NULL. It cannot be skipped, because reset keeps the bindings and the cell
                // would repeat the value of the row before.
                st.bind(k);
                continue;
            }
            switch (c.tipo()) {
                case TipoColumna::entero: st.bind(k, c.datos<std::int64_t>()[i]); break;
                case TipoColumna::real: st.bind(k, c.datos<double>()[i]); break;
                // SQLite keeps only a pointer to this text, which has to stay alive until exec
                // below. The date text in the next case is a temporary, so it uses the copying
                // bind.
                case TipoColumna::texto: st.bindNoCopy(k, c.texto(i)); break;
                case TipoColumna::fecha: st.bind(k, detalle::iso_de_fecha(c.datos<Fecha>()[i])); break;
                case TipoColumna::booleano: st.bind(k, static_cast<std::int64_t>(c.datos<std::uint8_t>()[i])); break;
            }
        }
        st.exec();
        // SQLite refuses new bindings on a statement that has run until it is reset.
        st.reset();
    }
}

}  // namespace core::plataforma
