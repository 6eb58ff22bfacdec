#pragma once
// SQLite's date() of values read in a pass over the sales lines, computed in
// C++ instead of once per line in the query: a stored date text repeats on
// many lines, so its day is asked of SQLite once (its own date(), hence the
// very same answer, invalid or unusual forms included) and remembered.
// `de` gives the day as date()'s text, `numero` as yyyymmdd; a plain
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" with a valid day and time is read
// straight by `numero`, as date() reads it.
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/almacen/sentencia_cruda.hpp"

namespace core {

class DiaSqlite {
public:
    explicit DiaSqlite(SQLite::Database& con) : fn_(con, "SELECT date(?)") {}

    // date() of column `col` of the stepped statement `q` (nullopt where SQLite gives NULL).
    const std::optional<std::string>& de(sqlite3_stmt* q, int col) {
        const int tipo = sqlite3_column_type(q, col);
        if (tipo == SQLITE_NULL) return nulo_;
        if (tipo == SQLITE_TEXT) {
            const std::string_view t = texto(q, col);
            // Lines stored one after another mostly share their date.
            if (ultimo_ && ultimo_->first == t) return ultimo_->second;
            auto it = textos_.find(t);
            if (it == textos_.end()) it = textos_.emplace(std::string(t), calcular(sqlite3_column_value(q, col))).first;
            ultimo_ = &*it;  // element references stay valid while the map grows
            return it->second;
        }
        otro_ = calcular(sqlite3_column_value(q, col));
        return otro_;
    }

    // The same day as yyyymmdd; -1 where date() gives NULL.
    int numero(sqlite3_stmt* q, int col) {
        const int tipo = sqlite3_column_type(q, col);
        if (tipo == SQLITE_NULL) return -1;
        if (tipo != SQLITE_TEXT) return numero_de(calcular(sqlite3_column_value(q, col)));
        const std::string_view v = texto(q, col);
        if (hay_anterior_ && v == anterior_) return numero_anterior_;
        int d = rapido(v);
        if (d == NO_RAPIDO) d = numero_de(calcular(sqlite3_column_value(q, col)));
        anterior_.assign(v);
        numero_anterior_ = d;
        hay_anterior_ = true;
        return d;
    }

    // yyyymmdd of a text "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" with a valid
    // day and time (date()'s own answer for it); NO_RAPIDO for anything else.
    static constexpr int NO_RAPIDO = -2;
    static int rapido(std::string_view v) {
        if (v.size() != 10 && !(v.size() == 19 && v[10] == ' ')) return NO_RAPIDO;
        const auto digitos = [&](std::size_t a, std::size_t n, int& r) {
            r = 0;
            for (std::size_t k = a; k < a + n; ++k) {
                if (v[k] < '0' || v[k] > '9') return false;
                r = r * 10 + (v[k] - '0');
            }
            return true;
        };
        int anio = 0, mes = 0, dia = 0;
        if (v[4] != '-' || v[7] != '-' || !digitos(0, 4, anio) || !digitos(5, 2, mes) || !digitos(8, 2, dia))
            return NO_RAPIDO;
        if (mes < 1 || mes > 12 || dia < 1) return NO_RAPIDO;
        static constexpr int DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
        if (dia > DIAS[mes - 1] + (mes == 2 && bisiesto ? 1 : 0)) return NO_RAPIDO;
        if (v.size() == 19) {
            int h = 0, m = 0, s = 0;
            if (v[13] != ':' || v[16] != ':' || !digitos(11, 2, h) || !digitos(14, 2, m) || !digitos(17, 2, s))
                return NO_RAPIDO;
            if (h > 23 || m > 59 || s > 59) return NO_RAPIDO;
        }
        return anio * 10000 + mes * 100 + dia;
    }

    // yyyymmdd of date()'s answer "YYYY-MM-DD", read as it stands (date()
    // gives some impossible days such as 2023-02-29 back unchanged); -1 when shorter.
    static int numero_de_texto(std::string_view dia) {
        if (dia.size() < 10) return -1;
        const auto n = [&](std::size_t a, std::size_t b) {
            int r = 0;
            for (std::size_t i = a; i < b; ++i) r = r * 10 + (dia[i] - '0');
            return r;
        };
        return n(0, 4) * 10000 + n(5, 7) * 100 + n(8, 10);
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    static std::string_view texto(sqlite3_stmt* q, int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, col));
        return {p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(q, col)) : 0};
    }

    static int numero_de(const std::optional<std::string>& dia) { return dia ? numero_de_texto(*dia) : -1; }

    std::optional<std::string> calcular(sqlite3_value* v) {
        sqlite3_reset(fn_.q);
        if (const int rc = sqlite3_bind_value(fn_.q, 1, v); rc != SQLITE_OK) throw SQLite::Exception(fn_.db, rc);
        std::optional<std::string> r;
        if (fn_.paso() && sqlite3_column_type(fn_.q, 0) != SQLITE_NULL) r.emplace(texto(fn_.q, 0));
        sqlite3_reset(fn_.q);
        return r;
    }

    SentenciaCruda fn_;
    std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>> textos_;
    const std::pair<const std::string, std::optional<std::string>>* ultimo_ = nullptr;
    std::optional<std::string> otro_;
    const std::optional<std::string> nulo_;
    std::string anterior_;
    int numero_anterior_ = -1;
    bool hay_anterior_ = false;
};

}  // namespace core
