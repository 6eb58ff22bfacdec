/*
 * Turns exceptions, errno values and stored texts into Spanish explanations for the user. An
 * exception passes through clase_de, which sorts it into one Clase by its loss text, SQLite code,
 * system code, type and, last, its wording; texto_de then gives the title and advice of that
 * class. When no class fits, the describing functions fall back to the exception's own message,
 * some with its visible type name ahead. A loss refusal is kept apart so that its text is shown as
 * it stands. The one piece of changing shared state is the damage guard, set by fijar_ante_dano
 * and called by avisar_si_dano.
 */
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

namespace core::plataforma {

namespace {

// `perdida`: the program's own refusal of a store that lost what DORVA saved
// (its text is the user's whole explanation, never called damage).
enum class Clase {
    ninguna,
    en_uso,
    lleno,
    solo_lectura,
    sin_permiso,
    carpeta,
    danada,
    perdida,
    disco,
    no_existe,
    memoria
};

// perdida and ninguna have no words here and give an empty FalloTecnico; fallo_tecnico and
// describir_texto turn those cases away before calling.
FalloTecnico texto_de(Clase c) {
    switch (c) {
        case Clase::en_uso:
            return {"Base de datos en uso",
                    "La base de datos está en uso por otro proceso; vuelve a intentarlo en unos segundos."};
        case Clase::lleno:
            return {"Disco lleno",
                    "El disco está lleno; libera espacio y vuelve a intentarlo. Lo ya guardado no se perdió."};
        case Clase::solo_lectura:
            return {"Carpeta de solo lectura",
                    "La carpeta de datos es de solo lectura; DORVA necesita permiso de escritura en ella. "
                    "Revisa sus permisos y vuelve a intentarlo."};
        case Clase::sin_permiso:
            return {"Sin permiso",
                    "DORVA no tiene permiso para abrir el archivo o la carpeta; revisa sus permisos y vuelve a "
                    "intentarlo."};
        case Clase::carpeta:
            return {"Ruta no válida", "La ruta indicada es una carpeta, no un archivo; elige un archivo."};
        case Clase::danada:
            return {"Base de datos dañada",
                    "La base de datos local está dañada y DORVA no escribirá en ella. Restaura una copia de "
                    "seguridad o contacta a soporte."};
        case Clase::disco:
            return {"Error de disco", "No se pudo leer o escribir en el disco; revisa el disco y vuelve a intentarlo."};
        case Clase::no_existe:
            return {"Archivo no encontrado", "No se encontró el archivo o la carpeta indicada; revisa la ruta."};
        case Clase::memoria:
            return {"Memoria insuficiente", "No hay memoria suficiente; cierra otros programas y vuelve a intentarlo."};
        case Clase::perdida:
        case Clase::ninguna: break;
    }
    return {};
}

Clase por_codigo_sqlite(int codigo) {
    // SQLite's extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    switch (codigo & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Clase::en_uso;
        case SQLITE_FULL: return Clase::lleno;
        case SQLITE_READONLY: return Clase::solo_lectura;
        case SQLITE_PERM:
        case SQLITE_AUTH: return Clase::sin_permiso;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return Clase::danada;
        case SQLITE_IOERR: return Clase::disco;
        // ninguna lets clase_de go on to the text: SQLITE_CANTOPEN has no case here, but its
        // message "unable to open database file" is found by por_texto.
        default: return Clase::ninguna;
    }
}

Clase por_errno(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT: return Clase::lleno;
        case EROFS: return Clase::solo_lectura;
        case EACCES:
        case EPERM: return Clase::sin_permiso;
        case EISDIR: return Clase::carpeta;
        case ENOENT: return Clase::no_existe;
        case EIO: return Clase::disco;
        default: return Clase::ninguna;
    }
}

// The system's and SQLite's own texts, for errors that carry them only as text.
Clase por_texto(std::string texto) {
    // The patterns are in lower case, so the copy must be too. Taking unsigned char matters: a
    // negative char, as in the bytes of an accented letter, is undefined behaviour for tolower.
    std::transform(texto.begin(), texto.end(), texto.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Patron {
        std::string_view texto;
        Clase clase;
    };
    // The first pattern found wins, so order decides when a text holds several: "unable to open
    // database file: no such file or directory" is sin_permiso, not no_existe. New patterns must
    // be written in lower case.
    static constexpr std::array patrones{
        Patron{"database is locked", Clase::en_uso},
        Patron{"database table is locked", Clase::en_uso},
        Patron{"database is busy", Clase::en_uso},
        Patron{"database or disk is full", Clase::lleno},
        Patron{"no space left on device", Clase::lleno},
        Patron{"disk quota exceeded", Clase::lleno},
        Patron{"readonly database", Clase::solo_lectura},
        Patron{"read-only file system", Clase::solo_lectura},
        Patron{"is a directory", Clase::carpeta},
        Patron{"permission denied", Clase::sin_permiso},
        Patron{"integrity_check", Clase::danada},
        Patron{"quick_check", Clase::danada},
        Patron{"disk image is malformed", Clase::danada},
        Patron{"file is not a database", Clase::danada},
        Patron{"disk i/o error", Clase::disco},
        Patron{"input/output error", Clase::disco},
        Patron{"unable to open database file", Clase::sin_permiso},
        Patron{"no such file or directory", Clase::no_existe},
    };
    for (const auto& p : patrones)
        if (texto.find(p.texto) != std::string::npos) return p.clase;
    return Clase::ninguna;
}

bool empieza_por(std::string_view texto, std::string_view inicio) { return texto.substr(0, inicio.size()) == inicio; }

// The checks run from the most exact evidence to the least. A code that maps to ninguna does not
// end the search; it falls through to the message text.
Clase clase_de(const std::exception& e) {
    // Goes first because the loss is known by its opening words alone, whatever type or code the
    // exception has.
    if (es_texto_de_perdida(e.what())) return Clase::perdida;
    if (auto* sql = dynamic_cast<const SQLite::Exception*>(&e)) {
        if (const Clase c = por_codigo_sqlite(sql->getErrorCode()); c != Clase::ninguna) return c;
    }
    // filesystem_error derives from system_error, so it must be tested before it.
    if (auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        if (const Clase c = por_errno(fs->code().value()); c != Clase::ninguna) return c;
    } else if (auto* se = dynamic_cast<const std::system_error*>(&e)) {
        // Other categories number their errors in their own way: std::io_errc::stream is 1, which
        // on Linux would read as EPERM.
        if (se->code().category() == std::generic_category() || se->code().category() == std::system_category())
            if (const Clase c = por_errno(se->code().value()); c != Clase::ninguna) return c;
    }
    if (dynamic_cast<const std::bad_alloc*>(&e)) return Clase::memoria;
    return por_texto(e.what());
}

// Every type name read in Spanish: the runtime's generic names and the
// program's named errors. A name not listed reads as a plain "Error".
struct NombreVisible {
    std::string_view tipo;
    std::string_view visible;
};
constexpr std::array NOMBRES_VISIBLES{
    NombreVisible{"ValueError", "Dato no válido"},
    NombreVisible{"KeyError", "Dato no encontrado"},
    NombreVisible{"FileNotFoundError", "Archivo no encontrado"},
    NombreVisible{"TypeError", "Dato de tipo no válido"},
    NombreVisible{"IndexError", "Posición fuera de rango"},
    NombreVisible{"RuntimeError", "Error de ejecución"},
    NombreVisible{"OperationalError", "Error de base de datos"},
    NombreVisible{"IntegrityError", "Error de integridad de datos"},
    NombreVisible{"OSError", "Error del sistema"},
    NombreVisible{"MemoryError", "Memoria insuficiente"},
    NombreVisible{"Exception", "Error"},
    NombreVisible{"DemoProtegida", "Demo protegida"},
    NombreVisible{"SinSenalesComerciales", "Sin señales comerciales"},
    NombreVisible{"CargaCancelada", "Carga cancelada"},
    NombreVisible{"EspacioInsuficiente", "Espacio insuficiente"},
};

// Returns a pointer into the constant table, valid for the whole run, or nullptr for an unlisted
// name, which each caller handles its own way.
const NombreVisible* buscar_nombre(std::string_view tipo) {
    for (const auto& n : NOMBRES_VISIBLES)
        if (n.tipo == tipo) return &n;
    return nullptr;
}

// An empty tecnico leaves only the advice, which is how the functions without detail work.
// describir_texto searches for the same "Detalle técnico: " label, so the two must change
// together.
std::string que_hacer_con_detalle(const FalloTecnico& f, const std::string& tecnico, std::string_view separador) {
    return tecnico.empty() ? f.que_hacer : f.que_hacer + std::string(separador) + "Detalle técnico: " + tecnico;
}

std::string con_detalle(const FalloTecnico& f, const std::string& tecnico, std::string_view separador = " ") {
    return f.nombre + ": " + que_hacer_con_detalle(f, tecnico, separador);
}

}  // namespace

ErrorValor no_es_numero(const std::string& texto) {
    return ErrorValor("No se puede convertir a número: '" + texto + "'");
}

ErrorValor no_es_fecha(const std::string& texto) {
    return ErrorValor("Fecha inválida: '" + texto + "'; se espera el formato AAAA-MM-DD.");
}

ErrorValor no_es_mes(const std::string& texto) {
    return ErrorValor("Mes inválido: '" + texto + "'; se espera el formato AAAA-MM.");
}

// The program's own errors name themselves, so they are asked first; library exceptions get the
// nearest name, and anything else is "Exception". The result is the internal name, which
// nombre_visible translates.
std::string tipo_de(const std::exception& e) {
    if (auto* propio = dynamic_cast<const Error*>(&e)) return propio->tipo();
    if (auto* sql = dynamic_cast<const SQLite::Exception*>(&e)) {
        // Masks off the extended part so that every kind of constraint counts:
        // SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19, SQLITE_CONSTRAINT.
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

// Nothing comes back both for an unclassified error and for a loss; in either case the callers
// show the exception's own message.
std::optional<FalloTecnico> fallo_tecnico(const std::exception& e) {
    const Clase c = clase_de(e);
    if (c == Clase::ninguna || c == Clase::perdida) return std::nullopt;
    return texto_de(c);
}

// Wider than the class danada: a loss and a disk read or write error count as damage too, so they
// also reach the guard.
bool es_dano(const std::exception& e) {
    const Clase c = clase_de(e);
    return c == Clase::danada || c == Clase::perdida || c == Clase::disco;
}

bool es_perdida(const std::exception& e) { return clase_de(e) == Clase::perdida; }

// Only the start of the text counts, so a message that quotes one of these phrases further on is
// not taken for a loss.
bool es_texto_de_perdida(std::string_view texto) {
    return empieza_por(texto, INICIO_PERDIDA) || empieza_por(texto, INICIO_OTRA_BASE);
}

namespace {
// Null means no guard. It is atomic because one thread may set it while another reports an error.
std::atomic<AnteDano> g_ante_dano{nullptr};
}  // namespace

void fijar_ante_dano(AnteDano guardia) { g_ante_dano = guardia; }

void avisar_si_dano(const std::exception& e) noexcept {
    // The guard is loaded once, so the pointer tested is the one called even if it is replaced
    // meanwhile. Without a guard the exception is not classified at all. Since the function is
    // noexcept, an exception leaving the guard would end the program.
    if (const auto guardia = g_ante_dano.load(); guardia && es_dano(e)) guardia(e);
}

std::string nombre_visible(std::string_view tipo) {
    const auto* n = buscar_nombre(tipo);
    return std::string(n ? n->visible : "Error");
}

std::string describir(const std::exception& e) { return describir(e, " "); }

std::string describir(const std::exception& e, std::string_view antes_del_detalle) {
    // A store that lost what DORVA saved: the refusal says it all, first.
    if (es_perdida(e)) return e.what();
    // A locked database reads "Base de datos en uso: ", the advice, then "Detalle técnico: " with
    // the original message after the given separator.
    if (const auto f = fallo_tecnico(e)) return con_detalle(*f, e.what(), antes_del_detalle);
    // The error from no_es_mes has no class, so it reads "Dato no válido: Mes inválido: ...".
    return nombre_visible(tipo_de(e)) + ": " + e.what();
}

// Only classified errors have a separate detail to drop; the rest read exactly as in describir,
// since their message is the explanation.
std::string describir_sin_detalle(const std::exception& e) {
    if (const auto f = fallo_tecnico(e)) return con_detalle(*f, "");
    return describir(e);
}

// Empty for an unclassified error or a loss: their message is already the main text, and giving it
// here would show it twice.
std::string detalle_tecnico(const std::exception& e) { return fallo_tecnico(e) ? e.what() : std::string(); }

// The same advice and detail as describir, but without the title or type name in front.
std::string explicar(const std::exception& e) {
    if (const auto f = fallo_tecnico(e)) return que_hacer_con_detalle(*f, e.what(), " ");
    return e.what();
}

CausaDelSistema causa_del_sistema(int error, std::string_view carpeta) {
    // A std::string copy is needed because the texts below are joined with +, which string
    // literals and a string_view do not support together.
    const std::string de(carpeta);
    // Each case gives a cause without a full stop and then a whole sentence of advice; new cases
    // should keep that shape.
    switch (error) {
        case ENOSPC:
        case EDQUOT: return {"no queda espacio en el disco", "Libera espacio en el disco y vuelve a intentarlo."};
        case EIO: return {"el disco no respondió (error de entrada/salida)", "Revisa el disco y vuelve a intentarlo."};
        case EACCES:
        case EPERM:
            return {"DORVA no tiene permiso para escribir en " + de,
                    "Revisa los permisos de " + de + " y vuelve a intentarlo."};
        case EROFS:
            return {de + " está en un disco de solo lectura",
                    "DORVA necesita poder escribir en ella: elige otra carpeta o un disco que lo admita."};
        case ENOENT:
        // ENOTDIR means that a part of the path is not a folder, so for the user the folder does
        // not exist either.
        case ENOTDIR: return {de + " no existe", "Revisa la ruta y vuelve a intentarlo."};
        case ENAMETOOLONG: return {"la ruta es demasiado larga", "Elige una ruta más corta y vuelve a intentarlo."};
        case EISDIR: return {"la ruta es una carpeta, no un archivo", "Elige un archivo y vuelve a intentarlo."};
        case ENOLCK:
        case EOPNOTSUPP:
            return {"el sistema de archivos de " + de + " no admite bloquear archivos",
                    "Lleva la carpeta de DORVA a un disco local y vuelve a intentarlo."};
        default: return {"el sistema no lo permitió", "Vuelve a intentarlo; si se repite, contacta a soporte."};
    }
}

// Differs from describir_sin_detalle in its fallback: an unclassified error gives its bare
// message, with no type name before it.
std::string explicar_sin_detalle(const std::exception& e) {
    if (const auto f = fallo_tecnico(e)) return con_detalle(*f, "");
    return e.what();
}

std::string describir_texto(const std::string& texto) {
    // A text that went through con_detalle with its detail comes back unchanged, so describing it
    // again does not nest explanations.
    if (texto.find("Detalle técnico: ") != std::string::npos) return texto;  // told already
    // A text stored as "Tipo: mensaje" by an earlier version reads with its Spanish name.
    std::string propio = texto;
    // "ValueError: mes 13" becomes "Dato no válido: mes 13"; the substr keeps the colon and space.
    // Words before a colon that are not a listed name leave the text alone.
    if (const auto dos_puntos = texto.find(": "); dos_puntos != std::string::npos)
        if (const auto* n = buscar_nombre(std::string_view(texto).substr(0, dos_puntos)); n)
            propio = std::string(n->visible) + texto.substr(dos_puntos);
    // Classified by the text as stored, which also becomes the detail: "OperationalError: database
    // is locked" gives the explanation for a database in use, followed by that whole text.
    const Clase c = por_texto(texto);
    return c == Clase::ninguna ? propio : con_detalle(texto_de(c), texto);
}

}  // namespace core::plataforma
