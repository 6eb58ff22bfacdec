// dorva-generar: writes a synthetic sales history as CSV or xlsx.
//
//   dorva-generar --tamano S|L|DEMO --semilla N --formato csv|xlsx --salida RUTA
//                 [--lineas N] [--clientes N] [--productos N] [--vendedores N]
//                 [--meses N] [--fecha-fin dd/mm/aaaa] [--bom]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/plataforma/errores.hpp"
#include "tools/generador_historial.hpp"

namespace {

using core::plataforma::ErrorValor;
using tools::generador::OpcionesGenerador;

constexpr const char* USO =
    "Uso: dorva-generar --tamano S|L|DEMO --semilla N --formato csv|xlsx --salida RUTA\n"
    "                   [--lineas N] [--clientes N] [--productos N] [--vendedores N]\n"
    "                   [--meses N] [--fecha-fin dd/mm/aaaa] [--bom]\n"
    "\n"
    "Genera un historial de ventas sintético y determinista: la misma semilla da\n"
    "el mismo archivo, byte a byte.\n"
    "\n"
    "  --tamano      S (50,000 líneas), L (1,000,000 líneas) o DEMO (6,000 líneas); por omisión S\n"
    "  --semilla     número entero sin signo; por omisión 42\n"
    "  --formato     csv o xlsx; por omisión, el de la extensión de --salida\n"
    "  --salida      archivo a escribir (obligatorio)\n"
    "  --lineas, --clientes, --productos, --vendedores, --meses\n"
    "                reemplazan el valor del tamaño elegido\n"
    "  --fecha-fin   último día del historial; por omisión 31/12/2024\n"
    "  --bom         CSV: empieza con la marca de orden de bytes UTF-8\n";

// The whole text must be a number: `from_chars` stops at the first foreign character, so "12a"
// fails because `fin` isn't the end. Empty text, a leading space or plus sign, and values too
// large for T are refused too, as is a minus sign when T is unsigned, as with the seed.
template <class T>
T leer_entero(std::string_view opcion, std::string_view texto) {
    T valor{};
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size())
        throw ErrorValor("Valor no válido para " + std::string(opcion) + ": \"" + std::string(texto) + "\".");
    return valor;
}

// Checks the shape first, then the digits, then the calendar. "31/02/2024" passes the first two
// and is refused by `ok()`, while "29/02/2024" is accepted because that year is a leap year.
// Single-digit days and months need their zero, since the positions are fixed.
core::plataforma::Fecha leer_fecha(std::string_view texto) {
    // dd/mm/aaaa
    if (texto.size() != 10 || texto[2] != '/' || texto[5] != '/')
        throw ErrorValor("Fecha no válida para --fecha-fin: \"" + std::string(texto) + "\". Usa dd/mm/aaaa.");
    const int dia = leer_entero<int>("--fecha-fin", texto.substr(0, 2));
    const int mes = leer_entero<int>("--fecha-fin", texto.substr(3, 2));
    const int anio = leer_entero<int>("--fecha-fin", texto.substr(6, 4));
    const std::chrono::year_month_day ymd{std::chrono::year{anio}, std::chrono::month{static_cast<unsigned>(mes)},
                                          std::chrono::day{static_cast<unsigned>(dia)}};
    if (!ymd.ok()) throw ErrorValor("Fecha no válida para --fecha-fin: \"" + std::string(texto) + "\".");
    return core::plataforma::Fecha(anio, static_cast<unsigned>(mes), static_cast<unsigned>(dia));
}

}  // namespace

// Errors of type `ErrorValor` print the usage and return 2; other exceptions print just their
// message and return 1. The specific handler has to stand before the general one.
int main(int argc, char** argv) {
    OpcionesGenerador opciones;
    std::string formato;
    std::filesystem::path salida;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view opcion = argv[i];
            // Recognised where an option is expected: in "--salida --help" the second word is
            // taken as the file name. Options before it have already been checked, so an earlier
            // wrong one is reported instead of the help.
            if (opcion == "--ayuda" || opcion == "-h" || opcion == "--help") {
                std::fputs(USO, stdout);
                return 0;
            }
            // Takes no value, so it is handled before the next argument is required and consumed.
            if (opcion == "--bom") {
                opciones.bom_utf8 = true;
                continue;
            }
            // Comes before the name is checked, so an unknown option in last place is reported as
            // lacking its value.
            if (i + 1 >= argc) throw ErrorValor("Falta el valor de " + std::string(opcion) + ".");
            const std::string_view valor = argv[++i];
            // A repeated option keeps its last value. The output path is built from the argument's
            // bytes read as UTF-8.
            if (opcion == "--tamano") opciones.tamano = std::string(valor);
            else if (opcion == "--semilla") opciones.semilla = leer_entero<std::uint64_t>(opcion, valor);
            else if (opcion == "--formato") formato = std::string(valor);
            else if (opcion == "--salida") salida = std::filesystem::path(std::u8string(valor.begin(), valor.end()));
            else if (opcion == "--lineas") opciones.lineas = leer_entero<int>(opcion, valor);
            else if (opcion == "--clientes") opciones.clientes = leer_entero<int>(opcion, valor);
            else if (opcion == "--productos") opciones.productos = leer_entero<int>(opcion, valor);
            else if (opcion == "--vendedores") opciones.vendedores = leer_entero<int>(opcion, valor);
            else if (opcion == "--meses") opciones.meses = leer_entero<int>(opcion, valor);
            else if (opcion == "--fecha-fin") opciones.fecha_fin = leer_fecha(valor);
            else throw ErrorValor("Opción desconocida: " + std::string(opcion) + ".");
        }
        if (salida.empty()) throw ErrorValor("Falta --salida.");
        // An explicit format wins over the extension. The comparison is exact: "ventas.xlsx" gives
        // xlsx, while any other ending, "ventas.XLSX" included, gives csv.
        if (formato.empty()) formato = salida.extension() == ".xlsx" ? "xlsx" : "csv";
        if (formato != "csv" && formato != "xlsx")
            throw ErrorValor("Formato desconocido: \"" + formato + "\". Usa csv o xlsx.");
        // The result replaces the options, so the writers and the final message use the same
        // resolved values.
        opciones = tools::generador::resolver_opciones(opciones);

        // Times the writing alone, on a clock that changes to the system time don't affect.
        const auto inicio = std::chrono::steady_clock::now();
        if (formato == "csv") tools::generador::escribir_csv(opciones, salida);
        else tools::generador::escribir_xlsx(opciones, salida);
        const std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
        // `u8string` holds `char8_t`, which `%s` can't take, so the bytes are copied into a plain
        // string.
        const auto u8 = salida.u8string();
        std::printf("Historial generado: %s (%d líneas, %d clientes, %d productos) en %.2f s\n",
                    std::string(u8.begin(), u8.end()).c_str(), opciones.lineas, opciones.clientes, opciones.productos,
                    segundos.count());
        return 0;
    } catch (const ErrorValor& e) {
        std::fprintf(stderr, "Error: %s\n\n%s", e.what(), USO);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
}
