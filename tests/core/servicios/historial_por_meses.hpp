#pragma once
// Test support: a generated sales history (CSV, dates "dd/mm/aaaa" first)
// split into monthly loads.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "soporte/entorno.hpp"

namespace pruebas {

// Splits a generated CSV into the lines of no month of `meses` ("MM/AAAA")
// and one file per month, in that order, beside the source.
inline std::vector<std::filesystem::path> partir_por_meses(const std::filesystem::path& origen,
                                                           const std::vector<std::string>& meses) {
    std::ifstream in(origen);
    std::string cabecera, l;
    std::getline(in, cabecera);
    std::vector<std::string> partes(meses.size() + 1);
    while (std::getline(in, l)) {
        const auto it = std::find(meses.begin(), meses.end(), l.substr(3, 7));
        partes[it == meses.end() ? 0 : 1 + static_cast<std::size_t>(it - meses.begin())] += l + "\n";
    }
    std::vector<std::filesystem::path> r;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        r.push_back(origen.parent_path() / ("parte_" + std::to_string(i) + ".csv"));
        escribir_archivo(r.back(), cabecera + "\n" + partes[i]);
    }
    return r;
}

// Splits a generated CSV by its lines' days: the lines to `cortes[0]`, then
// those after each cut to the next, one file per part, beside the source.
inline std::vector<std::filesystem::path> partir_por_dias(const std::filesystem::path& origen,
                                                          const std::vector<std::string>& cortes) {
    std::ifstream in(origen);
    std::string cabecera, l;
    std::getline(in, cabecera);
    std::vector<std::string> partes(cortes.size());
    while (std::getline(in, l)) {
        // "dd/mm/aaaa" as "aaaa-mm-dd", to compare with the ISO cuts.
        const std::string dia = l.substr(6, 4) + "-" + l.substr(3, 2) + "-" + l.substr(0, 2);
        const auto it = std::lower_bound(cortes.begin(), cortes.end(), dia);
        if (it != cortes.end()) partes[static_cast<std::size_t>(it - cortes.begin())] += l + "\n";
    }
    std::vector<std::filesystem::path> r;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        r.push_back(origen.parent_path() / ("dias_" + std::to_string(i) + ".csv"));
        escribir_archivo(r.back(), cabecera + "\n" + partes[i]);
    }
    return r;
}

// The lines of no other month, then those of `mes`.
inline std::pair<std::filesystem::path, std::filesystem::path> partir(const std::filesystem::path& origen,
                                                                      const std::string& mes) {
    const auto partes = partir_por_meses(origen, {mes});
    return {partes[0], partes[1]};
}

}  // namespace pruebas
