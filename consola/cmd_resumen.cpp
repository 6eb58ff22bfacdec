// dorva-consola resumen: the front page's commercial summary for a period
// and, optionally, a seller, client or category.
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/servicios/resumen/resumen.hpp"

namespace {

namespace rs = core::servicios::resumen;

constexpr const char* USO =
    "Uso: dorva-consola resumen [30|90|365|mes|trimestre|anio|0|AAAA-MM-DD:AAAA-MM-DD] "
    "[vendedor=<texto>] [cliente=<id>] [categoria=<texto>]\n";

int uso() {
    std::fputs(USO, stderr);
    return 2;
}

// Filters may come in any order and position, but the period has to be the first argument. A
// repeated filter keeps its last value.
int ejecutar(const consola::Argumentos& args) {
    // The explicit 64-bit type picks the numeric form of Dias, which can also hold a text, as the
    // date range below shows.
    rs::Dias dias = std::int64_t{90};
    rs::Filtros filtros;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto igual = a.find('=');
        // The equals sign is looked for before the colon, so "vendedor=A:B" is a filter and not a
        // date range.
        if (igual != std::string::npos) {
            const std::string clave = a.substr(0, igual), valor = a.substr(igual + 1);
            if (clave == "vendedor") filtros.vendedor = valor;
            else if (clave == "cliente") filtros.cliente = valor;
            else if (clave == "categoria") filtros.categoria = valor;
            else return uso();
            continue;
        }
        if (i != 0) return uso();
        const auto dos_puntos = a.find(':');
        if (dos_puntos != std::string::npos) {
            // "2024-01-01:2024-03-31" splits at its first colon into the two bounds; a side left
            // empty gives the usage text.
            filtros.inicio = a.substr(0, dos_puntos);
            filtros.fin = a.substr(dos_puntos + 1);
            if (filtros.inicio.empty() || filtros.fin.empty()) return uso();
            // This word marks that the period is in filtros.inicio and filtros.fin rather than in
            // a number of days.
            dias = std::string("fechas");
        } else {
            dias = rs::dias_desde_texto(a);
        }
    }
    rs::imprimir_resumen(rs::leer_resumen(dias, filtros));
    return 0;
}

const consola::RegistroSubcomando registro{
    "resumen", "resumen [periodo] [vendedor=..] [cliente=..] [categoria=..]",
    "Resumen comercial del periodo (30, 90, 365, mes, trimestre, anio, 0 o AAAA-MM-DD:AAAA-MM-DD).", ejecutar};

}  // namespace
