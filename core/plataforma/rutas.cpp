/*
 * Holds the application folder of the process and builds file: URIs from paths. The first use of
 * `carpeta_aplicacion` settles the folder from DORVA_BASE_DIR or, when that is unset or empty,
 * from where the executable lies; `fijar_carpeta_aplicacion` can replace it afterwards.
 */
#include "core/plataforma/rutas.hpp"

#include <cstdlib>
#include <mutex>

namespace core::plataforma {
namespace {

std::filesystem::path& carpeta_fijada() {
    static std::filesystem::path carpeta;
    return carpeta;
}

std::filesystem::path carpeta_del_ejecutable() {
    if (const char* env = std::getenv("DORVA_BASE_DIR"); env && *env) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(env));
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Where /proc cannot be read, the working directory at the first call stands in.
    if (ec) return std::filesystem::current_path();
    return std::filesystem::weakly_canonical(exe).parent_path();
}

}  // namespace

const std::filesystem::path& carpeta_aplicacion() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        if (carpeta_fijada().empty()) carpeta_fijada() = carpeta_del_ejecutable();
    });
    return carpeta_fijada();
}

void fijar_carpeta_aplicacion(const std::filesystem::path& carpeta) {
    carpeta_aplicacion();  // settle the once-flag first so it never overwrites us
    carpeta_fijada() = std::filesystem::weakly_canonical(std::filesystem::absolute(carpeta));
}

std::string uri_archivo(const std::filesystem::path& ruta, const std::string& consulta) {
    const std::string texto = std::filesystem::absolute(ruta).generic_string();
    std::string uri = "file:";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : texto) {
        // Characters such as '?', '#' and '%' would end the path or start an escape, so they are
        // encoded byte by byte: "/a b?.db" becomes "file:/a%20b%3F.db".
        const bool libre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (libre) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        }
    }
    if (!consulta.empty()) uri += "?" + consulta;
    return uri;
}

std::string uri_solo_lectura(const std::filesystem::path& ruta, const std::string& parametros) {
    // `parametros` is joined as it comes, so it must bring its own '&': "&cache=shared" gives
    // "mode=ro&cache=shared".
    return uri_archivo(ruta, "mode=ro" + parametros);
}

}  // namespace core::plataforma
