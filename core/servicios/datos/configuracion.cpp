/*
 * Keeps a company's identity as a JSON file in the data folder, with its logo image beside it.
 * Reading is forgiving: a missing, malformed or non-object file gives a default identity and no
 * exception. Saving is strict: it validates, takes the store's lock when there is a store, writes
 * both new files and only then puts them in place, throwing on failure. a_json and leer_texto must
 * agree on the key names, since one writes what the other reads.
 */
#include "core/servicios/datos/configuracion.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/reemplazo.hpp"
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

// The bytes of the file at `ruta`, read whole; raises the system's error.
std::string leer_bytes(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    // A failed open may leave errno at zero, and ENOENT then stands in so that the exception
    // carries a real error code.
    if (!f) fallo(std::error_code(errno ? errno : ENOENT, std::system_category()), ruta);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) fallo(std::error_code(EIO, std::system_category()), ruta);
    return bytes;
}

// `r` put in `destino`'s place, whole (core/plataforma/reemplazo); raises
// the system's error, `destino` then as it was.
void reemplazar(pf::Reemplazo& r, const fs::path& destino) {
    // A false result is an error only if the rename didn't happen either; once the file has been
    // renamed into place, the call counts as done.
    if (!r.reemplazar() && !r.renombrado())
        fallo(std::error_code(r.error() ? r.error() : EIO, std::system_category()), destino);
}

// The error_code overload turns a failed lookup, such as a denied folder, into false instead of an
// exception.
bool es_archivo(const fs::path& ruta) {
    std::error_code ec;
    return fs::is_regular_file(ruta, ec);
}

}  // namespace

namespace detalle {

// A dot counts only if some other character comes before it: "foto.PNG" gives ".PNG" and
// "a.tar.gz" gives ".gz", but ".png" and "..png" give nothing.
std::string extension(const fs::path& ruta) {
    const std::string nombre = ruta.filename().string();
    const auto punto = nombre.rfind('.');
    if (punto == std::string::npos) return "";
    for (std::size_t i = 0; i < punto; ++i)
        if (nombre[i] != '.') return nombre.substr(punto);
    return "";
}

// Empty-like values (null, false, 0, 0.0, empty lists and objects) all become "", while true
// becomes "True", 15 becomes "15" and a non-empty list becomes its JSON text. A field of an
// unexpected type thus never makes the reading fail for that reason alone.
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
            // An absent key leaves the field at its default; a key that is present replaces it,
            // even with "".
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
    // Checked before any folder, lock or file is touched, so a rejected form changes nothing on
    // disk.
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
    // Beside a store, the identity is written as every write of DORVA's is:
    // holding the lock of the store's record, waited for as theirs (on the
    // window's thread, with the window painting), and refused, nothing
    // written, when another holds it past the wait.
    std::optional<bootstrap_bd::registro::CandadoRegistro> candado;
    // Without a store there is nothing to lock and the save goes ahead. The lock object lives at
    // function level, so it is held until both replacements are over.
    if (fs::is_regular_file(core::database::DB_PATH(), ec))
        candado.emplace(core::database::DB_PATH(), bootstrap_bd::registro::CandadoRegistro::Modo::exclusivo);

    // A new image waits in a new file of its own until the identity that
    // names it is in place; each file is replaced whole, or left as it was.
    std::unique_ptr<pf::Reemplazo> logo;
    fs::path destino_logo;
    const auto& fuente_texto = formulario.logo_fuente;
    // With no source, or one that isn't a regular file, r.logo stays empty and the saved identity
    // names no image.
    if (fuente_texto && !fuente_texto->empty() && es_archivo(*fuente_texto)) {
        const fs::path fuente = fs::weakly_canonical(fs::absolute(*fuente_texto));
        destino_logo = LOGOS();
        // `+=` extends the file name itself, where `/=` would add a folder level: "Foto.PNG" is
        // stored as "identidad_logo.png".
        destino_logo += pf::minusculas(detalle::extension(fuente));
        // Both paths are made canonical so that choosing the image already stored is recognised;
        // it is then not copied onto itself, and only its path is recorded.
        if (fuente != fs::weakly_canonical(destino_logo)) {
            logo = std::make_unique<pf::Reemplazo>(destino_logo);
            if (!logo->escribir(leer_bytes(fuente)))
                fallo(std::error_code(logo->error() ? logo->error() : EIO, std::system_category()), destino_logo);
        }
        r.logo = destino_logo.string();
    }

    const fs::path archivo = CONFIG();
    pf::Reemplazo identidad(archivo);
    // By now the new image has been written too, so a failed write of either file throws before
    // any destination is replaced.
    if (!identidad.escribir(texto_archivo(r)))
        fallo(std::error_code(identidad.error() ? identidad.error() : EIO, std::system_category()), archivo);
    reemplazar(identidad, archivo);
    if (logo) reemplazar(*logo, destino_logo);
    return r;
}

}  // namespace core::servicios::configuracion
