#pragma once
// A statement stepped through SQLite's C interface. The passes over a whole
// sales table read a million rows; the wrapper's per-column objects would cost
// more than the read. Errors throw SQLite::Exception, as the wrapper does.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace core {

struct SentenciaCruda {
    sqlite3* db;
    sqlite3_stmt* q = nullptr;

    SentenciaCruda(SQLite::Database& con, const std::string& sql) : db(con.getHandle()) {
        if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &q, nullptr);
            rc != SQLITE_OK)
            throw SQLite::Exception(db, rc);
    }
    ~SentenciaCruda() { sqlite3_finalize(q); }
    SentenciaCruda(const SentenciaCruda&) = delete;
    SentenciaCruda& operator=(const SentenciaCruda&) = delete;

    void texto(int i, const std::string& t) {
        comprobar(sqlite3_bind_text(q, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT));
    }
    void entero(int i, std::int64_t v) { comprobar(sqlite3_bind_int64(q, i, v)); }
    // True while there is a row.
    bool paso() {
        const int rc = sqlite3_step(q);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SQLite::Exception(db, rc);
    }

private:
    void comprobar(int rc) const {
        if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
    }
};

}  // namespace core
