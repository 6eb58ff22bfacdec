#pragma once
// What a DORVA process says while it waits on another process for more than
// a moment: a writer waiting for SQLite's write lock held by another (an
// import, an analysis), a read or write waiting for the record of the
// store's integrity held by another DORVA process, or a check waiting for
// another process's full check of the same store. The program shows it where its user looks (the
// console's error output, the window's status bar); without a listener
// nothing is said.
#include <functional>
#include <string>
#include <string_view>

namespace core::sqlite_context {

// A write waits this long for the store's write lock before it says why.
inline constexpr int AVISO_ESPERA_MS = 1000;

inline constexpr std::string_view MENSAJE_ESPERA_ESCRITURA =
    "Esperando a que otro proceso termine de escribir en la base de datos; el cambio se guardará en cuanto "
    "termine.";
// What a writer says while it waits for the write lock: the sentence above,
// then what happens when its wait of `espera_ms` in all runs out ("Si no
// termina en 60 s, el cambio no se guardará y DORVA lo dirá."), as it then
// fails and says so.
std::string mensaje_espera_escritura(int espera_ms);
// A read or write waiting for the record of the store's integrity, held by
// `quien` (core::plataforma::quien_es: the holder the system names):
// "Esperando a que otro proceso de DORVA (dorva-consola, proceso 4242)
// termine con el registro de integridad de la base de datos; se seguirá en
// cuanto termine."
std::string mensaje_aviso_registro(std::string_view quien);
// The same with the bound of the wait (`espera_ms` in all), for the box of
// the window's wait: "… Si no termina en 5 s, no se leerá ni se guardará
// nada y DORVA lo dirá."
std::string mensaje_espera_registro(int espera_ms, std::string_view quien);
// A check waiting for the turn of the store's full check, held by `quien`:
// another DORVA process checks the store (`de_dorva`); any other holder is
// said to hold the turn, no more.
std::string mensaje_espera_verificacion(std::string_view quien_al_inicio, bool de_dorva);

// Called with one of the sentences above when a wait starts saying so, and
// with "" when that wait ended. It may be called on any thread, and must
// not raise.
using AvisoEspera = std::function<void(std::string_view motivo)>;
void fijar_aviso_de_espera(AvisoEspera aviso);
void avisar_espera(std::string_view motivo) noexcept;

// How the writes of one thread (the window's, whose thread paints it) wait
// for the write lock without blocking that thread in SQLite: a writer's
// transaction begun there that finds the lock taken calls
// `espera(motivo, intentar)`, which keeps the thread's own work going (its
// painting; never its user's input) and calls `intentar()` every few
// hundredths of a second until it answers that the wait is over: the lock
// was taken, or it was not (the wait ran out, or the try failed: the write
// then fails as any other would, and says why). `motivo` is what the wait
// says (`mensaje_espera_escritura`); the status notice above is given as
// well, after the same moment. Set on the thread it serves (empty: taken
// back); other threads wait in SQLite as before.
enum class Intento { esperar, tomado, sin_tomar };
using EsperaSinBloquear = std::function<void(std::string_view motivo, const std::function<Intento()>& intentar)>;
void fijar_espera_sin_bloquear(EsperaSinBloquear espera);
// The wait above when the calling thread is the one that set it (empty
// otherwise): any other wait of that thread on another process (the record
// of the store's integrity) waits through it as well.
EsperaSinBloquear espera_sin_bloquear_del_hilo();

}  // namespace core::sqlite_context
