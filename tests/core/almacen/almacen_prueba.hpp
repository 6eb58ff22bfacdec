#pragma once
// Helpers shared by the store tests: a fresh store, console capture and
// schema readers.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/imprimir.hpp"
#include "soporte/entorno.hpp"

namespace almacen_prueba {

// Captures every imprimir() line while alive.
class Captura {
public:
    Captura() : f_(std::tmpfile()) { core::plataforma::redirigir_imprimir(f_); }
    ~Captura() {
        core::plataforma::redirigir_imprimir(nullptr);
        std::fclose(f_);
    }
    Captura(const Captura&) = delete;
    Captura& operator=(const Captura&) = delete;
    std::string texto() {
        std::fflush(f_);
        std::rewind(f_);
        std::string r;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f_)) > 0) r.append(buf, n);
        return r;
    }

private:
    std::FILE* f_;
};

// A fresh application folder holding the base schema (its console report
// swallowed).
inline void base_creada() {
    pruebas::nueva_carpeta_aplicacion();
    Captura c;
    core::database::crear_base_datos();
}

// One row of PRAGMA table_xinfo.
struct InfoColumna {
    std::string nombre;
    std::string tipo;
    int notnull = 0;
    std::optional<std::string> defecto;
    int pk = 0;
};

inline std::vector<InfoColumna> info_columnas(SQLite::Database& con, const std::string& tabla) {
    std::vector<InfoColumna> r;
    SQLite::Statement st(con, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?) ORDER BY cid");
    st.bind(1, tabla);
    while (st.executeStep()) {
        InfoColumna c{st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getInt(), std::nullopt,
                      st.getColumn(4).getInt()};
        if (!st.getColumn(3).isNull()) c.defecto = st.getColumn(3).getString();
        r.push_back(std::move(c));
    }
    return r;
}

inline std::vector<std::string> nombres_columnas(SQLite::Database& con, const std::string& tabla) {
    std::vector<std::string> r;
    for (auto& c : info_columnas(con, tabla)) r.push_back(c.nombre);
    return r;
}

// type/name -> sql of every schema object (the whole schema as text).
inline std::map<std::string, std::string> volcado_esquema(SQLite::Database& con) {
    std::map<std::string, std::string> r;
    SQLite::Statement st(con, "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master");
    while (st.executeStep()) {
        r[st.getColumn(0).getString() + "/" + st.getColumn(1).getString()] =
            st.getColumn(2).getString() + "|" + st.getColumn(3).getString();
    }
    return r;
}

inline std::vector<std::string> nombres_de_tipo(SQLite::Database& con, const std::string& tipo) {
    std::vector<std::string> r;
    SQLite::Statement st(con, "SELECT name FROM sqlite_master WHERE type=? ORDER BY name");
    st.bind(1, tipo);
    while (st.executeStep()) r.push_back(st.getColumn(0).getString());
    return r;
}

inline long long contar(SQLite::Database& con, const std::string& sql) { return con.execAndGet(sql).getInt64(); }

// The fields of the record's line before the count of DORVA's commits it
// carries ("sello ..."), which these tests leave out when they write a line.
inline std::vector<std::string> campos_de_linea(const std::string& texto) {
    std::istringstream in(texto);
    std::vector<std::string> campos{std::istream_iterator<std::string>(in), {}};
    const auto sello = std::find(campos.begin(), campos.end(), "sello");
    campos.erase(sello, campos.end());
    return campos;
}

// A read-write connection to the store as another program opens it: SQLite's
// own, whose commits the program does not hear of (its writes are no own ones).
inline SQLite::Database otro_programa() {
    return SQLite::Database(core::database::DB_PATH().string(), SQLite::OPEN_READWRITE);
}

// Page `pagina` of the store file at `ruta` rewritten in place by `cambio`
// (given its bytes, it answers whether it changed them), then the file's
// modification time put back, as a tool that restores times does: size,
// inode and modification time stay those the record beside the store
// vouches for; its change time moves on. False when nothing was changed.
inline bool reescribir_pagina(const std::filesystem::path& ruta, long long pagina,
                              const std::function<bool(std::string&)>& cambio) {
    struct stat antes {};
    if (pagina < 1 || ::stat(ruta.c_str(), &antes) != 0) return false;
    {
        std::fstream f(ruta, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes(4096, '\0');
        f.seekg(static_cast<std::streamoff>(pagina - 1) * 4096);
        if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !cambio(bytes)) return false;
        f.seekp(static_cast<std::streamoff>(pagina - 1) * 4096);
        if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    const struct timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
    return ::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0) == 0;
}

// The first 512 bytes of page `pagina` (its header) of the store turned into
// garbage by a tool that puts the file's modification time back.
inline bool cambiar_pagina_con_tiempo_devuelto(long long pagina) {
    return reescribir_pagina(core::database::DB_PATH(), pagina, [](std::string& bytes) {
        bytes.replace(0, 512, std::string(512, '\xA5'));
        return true;
    });
}

// Damage that moves no field of the file (the medium flipping bits under a
// file nobody wrote): the page overwritten as above, and the record beside
// the store made to vouch for the file as it stands now, its period kept, as
// it vouched before the damage. False when either could not be done.
inline bool danar_pagina_sin_rastro(long long pagina) {
    namespace registro = core::bootstrap_bd::registro;
    if (!cambiar_pagina_con_tiempo_devuelto(pagina)) return false;
    const auto ruta = core::database::DB_PATH();
    const registro::CandadoRegistro candado(ruta, registro::CandadoRegistro::Modo::exclusivo);
    auto aval = registro::leer_aval(candado.texto());
    const auto estado = registro::estado_de(ruta);
    if (!aval || !estado) return false;
    aval->estado = *estado;
    return candado.escribir(registro::linea(*aval));
}

// The first leaf page of `indice` in the store file at `ruta` on which
// `cambio` changes something, rewritten by it with the file's modification
// time put back (`reescribir_pagina`): index entries that no longer match
// their rows (a figure read through the index comes out wrong), the pages
// still well formed (the page check passes), which only the full check sees.
inline bool cambiar_en_indice(const std::filesystem::path& ruta, const std::string& indice,
                              const std::function<bool(std::string&)>& cambio) {
    std::vector<long long> paginas;
    {
        SQLite::Database con(ruta.string(), SQLite::OPEN_READONLY);
        SQLite::Statement q(con, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno");
        q.bind(1, indice);
        while (q.executeStep()) paginas.push_back(q.getColumn(0).getInt64());
    }
    for (const long long pagina : paginas)
        if (reescribir_pagina(ruta, pagina, cambio)) return true;
    return false;
}

// `de` replaced by `a` (of the same length) in an entry of `indice` (a date
// of the sales' index by date, say).
inline bool cambiar_en_indice(const std::filesystem::path& ruta, const std::string& indice, const std::string& de,
                              const std::string& a) {
    return de.size() == a.size() && cambiar_en_indice(ruta, indice, [&](std::string& bytes) {
               const auto donde = bytes.find(de);
               if (donde == std::string::npos) return false;
               bytes.replace(donde, a.size(), a);
               return true;
           });
}

// The last digit of the first key of `indice` written with 90 leading zeros
// (the filler's `b`) changed; the key as it was, nothing when it could not
// be done.
inline std::optional<std::string> cambiar_clave_de_indice(const std::filesystem::path& ruta,
                                                          const std::string& indice) {
    std::string clave;
    const bool hecho = cambiar_en_indice(ruta, indice, [&](std::string& bytes) {
        const auto inicio = bytes.find(std::string(90, '0'));
        if (inicio == std::string::npos) return false;
        const auto fin = bytes.find_first_not_of("0123456789", inicio);
        if (fin == std::string::npos) return false;
        clave = bytes.substr(inicio, fin - inicio);
        char& digito = bytes[fin - 1];
        digito = digito == '9' ? '8' : static_cast<char>(digito + 1);
        return true;
    });
    if (!hecho) return std::nullopt;
    return clave;
}

// A checked store with a table of some 4000 rows after its schema, recorded
// as this program's own write (the record vouches for it); `cambio` runs on
// it before the record is written again.
inline void base_con_relleno(const std::function<void(SQLite::Database&)>& cambio = {}) {
    core::bootstrap_bd::detalle::olvidar_verificaciones();
    {
        Captura c;
        if (core::bootstrap_bd::asegurar_base_actual().integrity_check != "ok")
            throw std::runtime_error("la base nueva no pasó su verificación");
    }
    {
        auto con = core::database::conectar();
        con.exec("CREATE TABLE relleno (a INTEGER PRIMARY KEY, b TEXT)");
        con.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) "
            "INSERT INTO relleno SELECT i, printf('%0100d', i) FROM n");
        if (cambio) cambio(con);
    }
    core::bootstrap_bd::registrar_escritura_propia();
}

// A page of the filler table (nothing else reads it).
inline long long pagina_de_relleno() {
    const auto paginas = static_cast<long long>(std::filesystem::file_size(core::database::DB_PATH()) / 4096);
    return paginas > 60 ? paginas - 20 : 0;
}

// Garbage over a page of the filler table, no field of the file moved (see
// `danar_pagina_sin_rastro`); false when it could not be done.
inline bool danar_relleno() {
    const long long pagina = pagina_de_relleno();
    return pagina > 0 && danar_pagina_sin_rastro(pagina);
}

// Garbage over a page of the filler table by a tool that puts the file's
// modification time back (see `cambiar_pagina_con_tiempo_devuelto`).
inline bool cambiar_relleno_con_tiempo_devuelto() {
    const long long pagina = pagina_de_relleno();
    return pagina > 0 && cambiar_pagina_con_tiempo_devuelto(pagina);
}

// What a reader of this process is told of the store with the filler ("" when it read).
inline std::string leer_relleno() {
    try {
        core::bootstrap_bd::comprobar_para_lectura();
        auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        (void)contar(con, "SELECT COUNT(*) FROM relleno");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The filler's rows `donde` holds, read as another program reads them.
inline long long filas_de_relleno(const std::string& donde) {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    return contar(con, "SELECT COUNT(*) FROM relleno WHERE " + donde);
}

// The message of whatever `f` raises; "(sin error)" when it raises nothing.
template <class F>
std::string mensaje_de(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(sin error)";
}

}  // namespace almacen_prueba
