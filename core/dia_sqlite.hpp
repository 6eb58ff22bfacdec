#pragma once
// SQLite's date() of values read in a pass over the sales lines, computed in
// C++ instead of once per line in the query: a stored date text repeats on
// many lines, so its day is asked of SQLite once (its own date(), hence the
// very same answer, invalid or unusual forms included) and remembered.
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/sentencia_cruda.hpp"

namespace core {

class DiaSqlite {
public:
    explicit DiaSqlite(SQLite::Database& con) : fn_(con, "SELECT date(?)") {}

    // date() of column `col` of the stepped statement `q` (nullopt where SQLite gives NULL).
    const std::optional<std::string>& de(sqlite3_stmt* q, int col) {
        const int tipo = sqlite3_column_type(q, col);
        if (tipo == SQLITE_NULL) return nulo_;
        if (tipo == SQLITE_TEXT) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(q, col));
            const std::string_view t(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(q, col)) : 0);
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

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::optional<std::string> calcular(sqlite3_value* v) {
        sqlite3_reset(fn_.q);
        if (const int rc = sqlite3_bind_value(fn_.q, 1, v); rc != SQLITE_OK) throw SQLite::Exception(fn_.db, rc);
        std::optional<std::string> r;
        if (fn_.paso() && sqlite3_column_type(fn_.q, 0) != SQLITE_NULL) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(fn_.q, 0));
            r.emplace(p ? p : "", p ? static_cast<std::size_t>(sqlite3_column_bytes(fn_.q, 0)) : 0);
        }
        sqlite3_reset(fn_.q);
        return r;
    }

    SentenciaCruda fn_;
    std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>> textos_;
    const std::pair<const std::string, std::optional<std::string>>* ultimo_ = nullptr;
    std::optional<std::string> otro_;
    const std::optional<std::string> nulo_;
};

}  // namespace core
