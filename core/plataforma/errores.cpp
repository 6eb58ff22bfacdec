#include "core/plataforma/errores.hpp"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <filesystem>
#include <new>

namespace core::plataforma {

std::string tipo_de(const std::exception& e) {
    if (auto* propio = dynamic_cast<const Error*>(&e)) return propio->tipo();
    if (auto* sql = dynamic_cast<const SQLite::Exception*>(&e)) {
        const int base = sql->getErrorCode() & 0xff;
        if (base == SQLITE_CONSTRAINT) return "IntegrityError";
        return "OperationalError";
    }
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return "OSError";
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return "ValueError";
    if (dynamic_cast<const std::out_of_range*>(&e)) return "IndexError";
    return "Exception";
}

std::string describir(const std::exception& e) { return tipo_de(e) + ": " + e.what(); }

}  // namespace core::plataforma
