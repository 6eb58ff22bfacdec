#pragma once
// The application folder of a benchmark with a generated history in its store:
// a temporary folder (removed by `retirar`), or the folder named by an
// environment variable, kept between runs so the history is generated once.
#include <cstdint>
#include <filesystem>

namespace tools::historial_bench {

struct CarpetaBench {
    std::filesystem::path carpeta;
    bool conservar = false;
    std::int64_t lineas = 0;  // stored sales lines of company 1
    // Removes a temporary folder; a kept one stays.
    void retirar() const;
};

// Points the application folder at the benchmark's folder and, unless it
// already holds a history, creates the schema and writes the generated
// history of size `tamano` ("S", "L"): masters by their source code (clients
// with seller, segment and zone), one line per generated line (with its seller) but cancelled
// documents, invoices as "VENTA" and the rest as "AJUSTE", in one transaction.
CarpetaBench preparar(const char* variable_entorno, const char* prefijo, const char* tamano = "L");

}  // namespace tools::historial_bench
