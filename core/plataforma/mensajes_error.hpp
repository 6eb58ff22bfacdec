#pragma once
// Failures told to the user in Spanish. `describir` (errores.hpp) gives the
// text every screen and console line shows: for a technical failure of
// SQLite, the file system or memory, a Spanish name and what to do, then
// "Detalle técnico: " and the original text; for any other error its type
// read in Spanish (`nombre_visible`) and its message.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace core::plataforma {

struct FalloTecnico {
    std::string nombre;  // "Base de datos en uso", "Disco lleno", ...
    std::string que_hacer;
};

// The explanation of a technical failure (found by SQLite's code, the
// system's error number or the text they give); empty for the program's own
// messages, which are already written for the user.
std::optional<FalloTecnico> fallo_tecnico(const std::exception& e);

// Whether `e` is the store's own damage or a failed read of its disk
// (SQLite's corrupt, not-a-database and I/O answers, a refused check): a
// reader that turns what it could not read into a note of something
// unavailable lets this one go up instead, so that the caller refuses the
// store as a whole.
bool es_dano(const std::exception& e);

// How the program's refusal of a store that lost what DORVA saved begins: a
// store that holds fewer of DORVA's changes than its record names, or one
// that is not the store the record names (another folder's, a copy from
// before the store counted DORVA's changes). The store is consistent: the
// refusal says what happened and how to go on, never that it is damaged.
inline constexpr std::string_view INICIO_PERDIDA = "Faltan cambios guardados en la base de datos";
inline constexpr std::string_view INICIO_OTRA_BASE = "La base de datos no es la que DORVA guardó";
// Whether `e` is such a refusal (`es_dano` holds for it too: a reader lets
// it go up, as it does the store's damage).
bool es_perdida(const std::exception& e);
// Whether a described failure (`describir`, which words such a refusal as it
// is) is such a refusal.
bool es_texto_de_perdida(std::string_view texto);

// A reader that met `e` tells the store's guard here: when `e` is damage
// (`es_dano`) the guard registered with `fijar_ante_dano` (the bootstrap)
// stops vouching for the store, so that the next write checks it first.
// Never raises.
void avisar_si_dano(const std::exception& e) noexcept;
using AnteDano = void (*)(const std::exception& e) noexcept;
void fijar_ante_dano(AnteDano guardia);

// The message alone, for a text that already says what failed ("No se pudo
// generar el Excel: …", a console's last line): the program's own message
// as it is, a technical failure as its Spanish sentence, "Detalle técnico: "
// and the original text.
std::string explicar(const std::exception& e);

// `explicar` without the technical text: for a sentence that goes on in
// Spanish around it, whose own classification must not be the inner text's.
std::string explicar_sin_detalle(const std::exception& e);

// `describir` for an error known only by its text (a stored error, a message
// from another layer): the text itself when it is no technical failure.
std::string describir_texto(const std::string& texto);

// What a user reads for a type name: "ValueError" is "Dato no válido",
// "DemoProtegida" is "Demo protegida"; a name not known reads "Error".
std::string nombre_visible(std::string_view tipo);

// What a box shows of a failure: `describir` without the technical text, so
// that a technical failure reads as its Spanish name and what to do, and the
// program's own errors as `describir` tells them. The technical text
// (`detalle_tecnico`) belongs in the log.
std::string describir_sin_detalle(const std::exception& e);
// The original text of a technical failure (SQLite's, the system's), "" for
// the program's own messages.
std::string detalle_tecnico(const std::exception& e);

// `describir` with the technical detail of a technical failure set apart by
// `antes_del_detalle` (a box puts it in a paragraph of its own: "\n\n").
std::string describir(const std::exception& e, std::string_view antes_del_detalle);

// What the system's error number `error` says went wrong with a file or a
// folder, for a sentence about it: `causa` names it ("no queda espacio en el
// disco" for ENOSPC and EDQUOT, "el disco no respondió (error de
// entrada/salida)" for EIO, "DORVA no tiene permiso para escribir en " +
// `carpeta` for EACCES and EPERM, `carpeta` + " no existe" for ENOENT, ...,
// "el sistema no lo permitió" for any other) and `que_hacer` the step to take
// ("Libera espacio en el disco y vuelve a intentarlo."; the permissions are
// named only for a permission). `carpeta` is the folder as the sentence
// names it ("la carpeta data", "la carpeta elegida").
struct CausaDelSistema {
    std::string causa;
    std::string que_hacer;
};
CausaDelSistema causa_del_sistema(int error, std::string_view carpeta);

// A failure that is no exception.
inline constexpr const char* ERROR_DESCONOCIDO = "Error: error desconocido";

}  // namespace core::plataforma
