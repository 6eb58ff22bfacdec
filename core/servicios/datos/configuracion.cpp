#include "core/servicios/datos/configuracion.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/texto.hpp"

namespace core::servicios::configuracion {

namespace fs = std::filesystem;
namespace pf = core::plataforma;
using Json = nlohmann::ordered_json;

namespace {

// "[Errno 13] Permission denied: '/ruta'", as the system reports it.
std::string mensaje_sistema(int codigo, const std::string& rutas) {
    return "[Errno " + std::to_string(codigo) + "] " + std::error_code(codigo, std::system_category()).message() +
           ": " + rutas;
}

std::string citada(const fs::path& ruta) { return "'" + ruta.string() + "'"; }

[[noreturn]] void fallo(const std::error_code& ec, const fs::path& ruta) {
    throw pf::ErrorSistema(mensaje_sistema(ec.value(), citada(ruta)));
}

[[noreturn]] void fallo(const std::error_code& ec, const fs::path& origen, const fs::path& destino) {
    throw pf::ErrorSistema(mensaje_sistema(ec.value(), citada(origen) + " -> " + citada(destino)));
}

void escribir_bytes(const fs::path& ruta, const std::string& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(ruta.c_str(), "wb"), &std::fclose);
    if (!f) fallo(std::error_code(errno, std::system_category()), ruta);
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0)
        fallo(std::error_code(errno ? errno : EIO, std::system_category()), ruta);
    std::FILE* abierto = f.release();
    if (std::fclose(abierto) != 0) fallo(std::error_code(errno ? errno : EIO, std::system_category()), ruta);
}

void renombrar(const fs::path& origen, const fs::path& destino) {
    std::error_code ec;
    fs::rename(origen, destino, ec);
    if (ec) fallo(ec, origen, destino);
}

bool es_archivo(const fs::path& ruta) {
    std::error_code ec;
    return fs::is_regular_file(ruta, ec);
}

}  // namespace

namespace detalle {

std::string extension(const fs::path& ruta) {
    const std::string nombre = ruta.filename().string();
    const auto punto = nombre.rfind('.');
    if (punto == std::string::npos) return "";
    for (std::size_t i = 0; i < punto; ++i)
        if (nombre[i] != '.') return nombre.substr(punto);
    return "";
}

std::string como_texto(const Json& valor) {
    switch (valor.type()) {
        case Json::value_t::string: return valor.get<std::string>();
        case Json::value_t::boolean: return valor.get<bool>() ? "True" : "";
        case Json::value_t::number_integer: {
            const auto n = valor.get<std::int64_t>();
            return n == 0 ? "" : std::to_string(n);
        }
        case Json::value_t::number_unsigned: {
            const auto n = valor.get<std::uint64_t>();
            return n == 0 ? "" : std::to_string(n);
        }
        case Json::value_t::number_float: {
            const double d = valor.get<double>();
            return d == 0.0 ? "" : pf::texto_real(d);
        }
        case Json::value_t::array:
        case Json::value_t::object: return valor.empty() ? "" : pf::json_por_defecto(valor);
        default: return "";
    }
}

}  // namespace detalle

fs::path CONFIG() { return core::database::DATA_DIR() / "identidad_orbel.json"; }

fs::path LOGOS() { return core::database::DATA_DIR() / "identidad_logo"; }

Json a_json(const Identidad& i) {
    return Json{{"nombre", i.nombre}, {"razon_social", i.razon_social},
                {"rfc", i.rfc},       {"moneda", i.moneda},
                {"pais", i.pais},     {"logo", i.logo}};
}

std::string texto_archivo(const Identidad& identidad) { return pf::json_por_defecto(a_json(identidad), 2); }

Identidad leer_texto(std::string_view texto) {
    // The JSON reader skips a byte-order mark; the file format has none.
    if (texto.substr(0, 3) == "\xEF\xBB\xBF" || !pf::es_utf8_valido(texto)) return {};
    try {
        const Json datos = pf::leer_json(texto);
        if (!datos.is_object()) return {};
        Identidad r;
        const auto tomar = [&](const char* clave, std::string& destino) {
            if (const auto it = datos.find(clave); it != datos.end()) destino = detalle::como_texto(*it);
        };
        tomar("nombre", r.nombre);
        tomar("razon_social", r.razon_social);
        tomar("rfc", r.rfc);
        tomar("moneda", r.moneda);
        tomar("pais", r.pais);
        tomar("logo", r.logo);
        return r;
    } catch (...) {
        return {};
    }
}

Identidad obtener_identidad() {
    try {
        const fs::path ruta = CONFIG();
        if (!es_archivo(ruta)) return {};
        std::ifstream f(ruta, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (f.bad()) return {};
        return leer_texto(bytes);
    } catch (...) {
        return {};
    }
}

Identidad guardar_identidad(const FormularioIdentidad& formulario) {
    Identidad r;
    r.nombre = pf::recortar(formulario.nombre);
    if (r.nombre.empty()) throw pf::ErrorValor("Escribe un nombre comercial.");
    r.razon_social = pf::recortar(formulario.razon_social);
    r.rfc = pf::recortar(formulario.rfc);
    r.moneda = formulario.moneda;
    r.pais = pf::recortar(formulario.pais);
    r.logo.clear();

    const fs::path carpeta = core::database::DATA_DIR();
    std::error_code ec;
    fs::create_directories(carpeta, ec);
    if (ec) fallo(ec, carpeta);

    // A new image waits under a temporary name until the identity that names
    // it is in place.
    fs::path destino_logo;
    std::optional<fs::path> logo_temporal;
    const auto& fuente_texto = formulario.logo_fuente;
    if (fuente_texto && !fuente_texto->empty() && es_archivo(*fuente_texto)) {
        const fs::path fuente = fs::weakly_canonical(fs::absolute(*fuente_texto));
        destino_logo = LOGOS();
        destino_logo += pf::minusculas(detalle::extension(fuente));
        if (fuente != fs::weakly_canonical(destino_logo)) {
            fs::path temporal = destino_logo;
            temporal += ".tmp";
            fs::remove(temporal, ec);
            if (!fs::copy_file(fuente, temporal, fs::copy_options::overwrite_existing, ec) || ec)
                fallo(ec, fuente, temporal);
            logo_temporal = temporal;
        }
        r.logo = destino_logo.string();
    }

    try {
        const fs::path archivo = CONFIG();
        fs::path temporal = archivo;
        temporal.replace_extension(".tmp");
        escribir_bytes(temporal, texto_archivo(r));
        renombrar(temporal, archivo);
        if (logo_temporal) renombrar(*logo_temporal, destino_logo);
    } catch (...) {
        if (logo_temporal) fs::remove(*logo_temporal, ec);
        throw;
    }
    return r;
}

}  // namespace core::servicios::configuracion
