#include "core/almacen/bootstrap_bd_guardia.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_guardia_interno.hpp"
#include "core/almacen/bootstrap_bd_identidad.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace core::bootstrap_bd {

Avalista Confianza::avala(const Lectura& leido, const std::optional<EstadoBase>& base,
                          const std::filesystem::path& bd) const {
    if (!base) return Avalista::nadie;
    // Named but for the log file's fields: what the state's log adds to the
    // file must still be in it, frame by frame. Commits a fold already copied
    // into the file are not read again: the store holds them either way (a
    // log that lost them would no longer be named once SQLite rebuilds its
    // index, see wal::falta), and a writer that begins the log again (new
    // salts over them, its frames not committed yet) must not stop naming it.
    const auto nombrada = [&](Nombra n, const EstadoWal& anade) {
        return n == Nombra::del_todo || (n == Nombra::salvo_log && wal::contiene(bd, anade));
    };
    if (leido.aval && nombrada(leido.aval->nombra(*base), leido.aval->wal)) return Avalista::registro;
    if (!revision_debida && !leido.desconfia && propia.base && nombrada(propia.nombra(base), propia.base->wal))
        return Avalista::propia;
    return Avalista::nadie;
}

std::optional<Archivo> archivo_de(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    return Archivo{ruta.string(), st.st_dev, st.st_ino};
}

namespace detalle_guardia {

bool mismo_archivo(const Archivo& a, const Archivo& b) { return a.dispositivo == b.dispositivo && a.nodo == b.nodo; }

// True when the store file exists with something in it (a new store has
// nothing to check before its first write).
bool hay_base() {
    std::error_code e;
    const auto bd = database::DB_PATH();
    return std::filesystem::is_regular_file(bd, e) && std::filesystem::file_size(bd, e) > 0 && !e;
}

// The store's file when `abierto` (a path just opened) is it.
std::optional<Archivo> si_es_la_base(const char* abierto) {
    const auto este = abierto && *abierto ? archivo_de(abierto) : std::nullopt;
    if (!este) return std::nullopt;
    const auto archivo = archivo_de(database::DB_PATH());
    if (!archivo || !mismo_archivo(*archivo, *este)) return std::nullopt;
    return archivo;
}

// A log SQLite cannot read at all (one cut under the index it keeps): its
// frames alone tell whether it still holds the commits the record named.
// The store as its frames leave it, and what it lacks; nothing when it lacks
// none of them.
std::optional<std::pair<EstadoBase, wal::Falta>> falta_sin_indice(const std::filesystem::path& bd,
                                                                  const std::optional<Confirmado>& confirmado) {
    const auto estado = registro::estado_de(bd);
    if (!estado || !confirmado) return std::nullopt;
    const wal::Cadena sola = wal::cadena_de(bd);
    const EstadoBase leida{*estado, registro::estado_log_de(bd),
                           sola.confirmaciones.empty() ? EstadoWal{} : sola.confirmaciones.back()};
    const auto f = wal::falta(&sola, leida, std::nullopt, confirmado);
    if (!f || !f->de_dorva) return std::nullopt;
    return std::pair{leida, *f};
}

}  // namespace detalle_guardia

namespace {

thread_local int t_propio = 0;  // the bootstrap's own connections open on the thread (`Propio`)

}  // namespace

Propio::Propio() { ++t_propio; }
Propio::~Propio() { --t_propio; }

Guardia& Guardia::una() {
    static Guardia* guardia = new Guardia;  // lives to the process' end, for its exit handler
    return *guardia;
}

// ---- the predicate

Confianza Guardia::copia() {
    std::lock_guard<std::mutex> g(mutex_);
    return confianza_;
}

namespace {

// The refusal the record holds for the store as it stands (`base`, the log's
// last commit copied into the file given by `plegado`): a damage refusal of
// the file as it stands, a refusal for lost commits of the store as it
// stands, or commits the record named that the store plainly no longer
// holds (told without reading the log: see wal::falta).
std::optional<std::string> rechazo_vigente(const Lectura& leido, const EstadoBase& base,
                                           const std::optional<EstadoWal>& plegado) {
    if (leido.rechazo && leido.rechazo->estado == base.archivo)
        return registro::mensaje_rechazo(leido.rechazo->verificacion);
    if (leido.perdida && registro::misma_lectura(leido.perdida->estado, base))
        return registro::mensaje_perdida(leido.perdida->desde_s);
    if (const auto f = wal::falta(nullptr, base, plegado, leido.confirmado); f && f->de_dorva)
        return registro::mensaje_perdida(leido.confirmado->desde(f->desde_marco));
    return std::nullopt;
}

}  // namespace

Veredicto Guardia::juzgar(const std::filesystem::path& bd, Quien quien) {
    Veredicto v;
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto archivo = archivo_de(bd);
    if (!archivo || !hay_base()) return v;  // sin_base
    Confianza c;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (confianza_.fallido && confianza_.fallido->first == *archivo) {
            v.tipo = Veredicto::Tipo::rechazada;
            v.rechazo = confianza_.fallido->second;
            return v;
        }
        // The Demo's removal writing outside the log, and the connections of a
        // writer whose transaction commits only on a running page check's
        // answer: their writers commit on their own terms.
        const auto& en_curso = confianza_.en_curso;
        if (confianza_.directas > 0 ||
            std::find(en_curso.begin(), en_curso.end(), std::this_thread::get_id()) != en_curso.end()) {
            v.tipo = Veredicto::Tipo::pasa;
            return v;
        }
        c = confianza_;
    }
    const Lectura leido = registro::leer(candado.texto());
    std::optional<EstadoWal> plegado;
    std::optional<Cuenta> cuenta;
    const auto base = wal::base_de(bd, &plegado, &cuenta);
    // Not the store the record names, or fewer of DORVA's commits than it
    // counts, however the store came to it (a fold leaves no log to
    // compare): refused before anything else.
    if (const auto otra = base ? identidad::rechazo(bd, leido.sello, cuenta) : std::nullopt) {
        v.tipo = Veredicto::Tipo::rechazada;
        v.rechazo = *otra;
        return v;
    }
    if (const auto rechazo = base ? rechazo_vigente(leido, *base, plegado) : std::nullopt) {
        v.tipo = Veredicto::Tipo::rechazada;
        v.rechazo = *rechazo;
        return v;
    }
    v.tipo = Veredicto::Tipo::por_comprobar;
    if (!base) {
        // A log nobody can read now: checked before use, unless its frames
        // already show it lost what the record named.
        if (const auto sin_indice = falta_sin_indice(bd, leido.confirmado)) {
            v.tipo = Veredicto::Tipo::rechazada;
            v.rechazo = registro::mensaje_perdida(leido.confirmado->desde(sin_indice->second.desde_marco));
        }
        return v;
    }
    const Avalista avalista = c.avala(leido, base, bd);
    const bool avalada = c.verifico(archivo);
    if (avalista == Avalista::registro) v.registro = leido.aval->periodo;
    v.dejada_por_dorva = avalista == Avalista::registro || (avalada && avalista == Avalista::propia);
    if ((avalada && avalista != Avalista::nadie) || (quien == Quien::lector && v.registro))
        v.tipo = Veredicto::Tipo::pasa;
    return v;
}

// ---- the gates

void Guardia::pasar_para_escribir(const std::filesystem::path& bd) {
    const Veredicto v = juzgar(bd, Quien::escritor);
    if (v.tipo == Veredicto::Tipo::pasa || v.tipo == Veredicto::Tipo::sin_base) return;
    if (v.tipo == Veredicto::Tipo::rechazada) throw plataforma::ErrorEjecucion(v.rechazo);
    std::function<void(const std::function<void()>&)> espera;
    {
        std::lock_guard<std::mutex> l(mutex_);
        if (std::this_thread::get_id() == confianza_.hilo_ventana) {
            if (confianza_.arranque_pendiente) throw plataforma::ErrorEjecucion(std::string(MENSAJE_VERIFICANDO));
            espera = confianza_.espera_ventana;
        }
    }
    // The window's thread does not read the whole store itself: it waits for
    // the check, telling the user, while a worker runs it.
    if (espera) espera([this] { comprobar_en_conexion_propia(); });
    else comprobar_en_conexion_propia();
}

void Guardia::pasar_para_leer(const std::filesystem::path& bd) {
    const Veredicto v = juzgar(bd, Quien::lector);
    if (v.tipo == Veredicto::Tipo::pasa || v.tipo == Veredicto::Tipo::sin_base) return;
    if (v.tipo == Veredicto::Tipo::rechazada) throw plataforma::ErrorEjecucion(v.rechazo);
    comprobar_en_conexion_propia();
}

// ---- the bootstrap's questions

std::optional<Periodo> Guardia::vigente_sin_comprobar(const std::filesystem::path& bd) {
    const auto archivo = archivo_de(bd);
    if (!archivo) return std::nullopt;
    {
        std::lock_guard<std::mutex> l(mutex_);
        const Confianza& c = confianza_;
        if (c.verificado == archivo || (c.fallido && c.fallido->first == *archivo) || c.revision_debida)
            return std::nullopt;
    }
    const Veredicto v = juzgar(bd, Quien::lector);
    if (v.tipo == Veredicto::Tipo::rechazada || !v.registro || v.registro->vencido()) return std::nullopt;
    return v.registro;
}

bool Guardia::basta_la_rapida(const std::filesystem::path& bd) {
    const auto archivo = archivo_de(bd);
    {
        std::lock_guard<std::mutex> l(mutex_);
        const Confianza& c = confianza_;
        if (!archivo || c.verificado == archivo || (c.fallido && c.fallido->first == *archivo)) return true;
    }
    const Veredicto v = juzgar(bd, Quien::lector);
    return v.tipo == Veredicto::Tipo::rechazada || (v.registro && !v.registro->vencido());
}

void Guardia::empezar_arranque(std::thread::id ventana) {
    reanudar();  // a new start: its own full check is yet to run
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.hilo_ventana = ventana;
}

void Guardia::dejar_arranque_pendiente(const std::filesystem::path& bd) {
    const auto archivo = archivo_de(bd);
    const bool base = hay_base();
    std::lock_guard<std::mutex> l(mutex_);
    const Confianza& c = confianza_;
    if (archivo && base && !(c.verificado == archivo) && !(c.fallido && c.fallido->first == *archivo))
        confianza_.arranque_pendiente = true;
}

bool Guardia::es_hilo_ventana() {
    std::lock_guard<std::mutex> l(mutex_);
    return std::this_thread::get_id() == confianza_.hilo_ventana;
}

void Guardia::terminar_arranque() {
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.arranque_pendiente = false;
}

void Guardia::fijar_espera_ventana(std::function<void(const std::function<void()>&)> espera) {
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.espera_ventana = std::move(espera);
}

void Guardia::empezar_en_curso(std::thread::id hilo) {
    std::lock_guard<std::mutex> l(mutex_);
    confianza_.en_curso.push_back(hilo);
}

void Guardia::terminar_en_curso(std::thread::id hilo) {
    std::lock_guard<std::mutex> l(mutex_);
    auto& en_curso = confianza_.en_curso;
    if (const auto it = std::find(en_curso.begin(), en_curso.end(), hilo); it != en_curso.end()) en_curso.erase(it);
}

bool Guardia::empezar_directa(const std::filesystem::path& bd) {
    // Its first writes reach the store through connections of their own: the
    // gate every writer connection passes, before them.
    if (archivo_de(bd) && t_propio == 0) pasar_para_escribir(bd);
    const CandadoRegistro candado(bd, Modo::compartido);
    const auto archivo = archivo_de(bd);
    const auto base = wal::base_de(bd);
    const Lectura leido = registro::leer(candado.texto());
    const Confianza c = copia();
    const bool avalada = archivo && c.verificado == archivo && c.avala(leido, base, bd) != Avalista::nadie;
    std::lock_guard<std::mutex> l(mutex_);
    if (avalada) ++confianza_.directas;
    return avalada;
}

void Guardia::terminar_directa() {
    std::lock_guard<std::mutex> l(mutex_);
    --confianza_.directas;
}

void Guardia::registrar_directa(bool avalada) {
    const auto bd = database::DB_PATH();
    if (!avalada) {
        bool verificado = false;
        {
            std::lock_guard<std::mutex> l(mutex_);
            verificado = confianza_.verificado.has_value();
        }
        try {
            if (verificado) desconfiar(bd, false);
        } catch (const std::exception&) {
            std::lock_guard<std::mutex> l(mutex_);
            confianza_.revision_debida = true;  // the record's lock held past its wait: this process checks
        }
        return;
    }
    try {
        const CandadoRegistro candado(bd, Modo::compartido);
        std::optional<EstadoWal> plegado;
        const auto base = wal::base_de(bd, &plegado);
        std::lock_guard<std::mutex> l(mutex_);
        confianza_.propia = {base, plegado};
    } catch (const std::exception&) {
        dejar_pendiente();
        return;
    }
    registrar(nullptr, Forma::esperando);
}

bool Guardia::vencer_comprobacion_de_paginas() {
    const auto bd = database::DB_PATH();
    const CandadoRegistro candado(bd, Modo::exclusivo);
    const Lectura leido = registro::leer(candado.texto());
    auto registro = leido.aval;
    if (!registro) return false;
    registro->periodo.rapida_s = 0;
    return candado.escribir(registro::con_sello(registro::linea(*registro), leido.sello));
}

void Guardia::olvidar() {
    const auto g = tomar_revision();
    std::lock_guard<std::mutex> l(mutex_);
    auto espera = std::move(confianza_.espera_ventana);
    confianza_ = Confianza{};
    confianza_.espera_ventana = std::move(espera);
    reanudar();
}

void Guardia::interrumpir() {
    interrumpir_ = true;
    registro::interrumpir_lecturas(true);
}

void Guardia::reanudar() {
    registro::interrumpir_lecturas(false);
    interrumpir_ = false;
}

// ---- the hooks, installed once at start-up

namespace {

void antes_de_escribir(sqlite3* con) {
    if (t_propio > 0) return;
    if (si_es_la_base(sqlite3_db_filename(con, "main"))) Guardia::una().pasar_para_escribir(database::DB_PATH());
}

// A state a DORVA process left is read as it is; any other gets the full
// check first. The window's own thread reads no figures (its screens read on
// workers) and is never held here.
void antes_de_leer(const std::filesystem::path& ruta) {
    if (t_propio > 0) return;
    Guardia& guardia = Guardia::una();
    if (!si_es_la_base(ruta.c_str())) return;
    if (guardia.es_hilo_ventana()) return;
    guardia.pasar_para_leer(database::DB_PATH());
}

void tras_confirmar(sqlite3* con, const char* esquema, int) { Guardia::una().tras_confirmar(con, esquema); }
void punto_control(sqlite3* con, const char* esquema, int) { Guardia::una().punto_control(con, esquema); }
void antes_de_confirmar(const char* archivo, const volatile void* indice) {
    Guardia::una().antes_de_confirmar(archivo, indice);
}
void despues_de_confirmar(const char* archivo, const volatile void* indice) {
    Guardia::una().despues_de_confirmar(archivo, indice);
}
void ante_dano_leido(const std::exception& error) noexcept { Guardia::una().ante_dano_de_lectura(error); }
void contar_confirmacion(sqlite3* con) { Guardia::una().contar_confirmacion(con); }
void soltar_confirmacion() { soltar_sello_del_hilo(); }

}  // namespace

void instalar_guardia() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        (void)Guardia::una();
        sqlite_context::instalar_vfs();
        sqlite_context::fijar_vigia_confirmaciones({&antes_de_confirmar, &despues_de_confirmar});
        sqlite_context::fijar_tras_confirmar(&tras_confirmar);
        sqlite_context::fijar_punto_control(&punto_control);
        sqlite_context::fijar_contador_confirmaciones({&contar_confirmacion, &soltar_confirmacion});
        sqlite_context::fijar_antes_de_escribir(&antes_de_escribir);
        sqlite_context::fijar_antes_de_leer(&antes_de_leer);
        plataforma::fijar_ante_dano(&ante_dano_leido);
    });
}

// ---- what callers see (bootstrap_bd.hpp)

std::string verificar_integridad() {
    // The window's start-up check: whatever it answers, the window's thread
    // waits for no owed check any longer (a later write there checks itself).
    struct Fin {
        ~Fin() { Guardia::una().terminar_arranque(); }
    } fin;
    const Propio propio;
    auto con = database::conectar();
    return Guardia::una().comprobar(con, Hasta::completa);
}

std::string verificar_integridad_completa(bool aceptar_copia) {
    const Propio propio;  // its own connections are not asked about: they are the check
    auto con = database::conectar();
    return Guardia::una().verificar_completa(con, aceptar_copia);
}

std::string mensaje_copia_aceptada() {
    return registro::mensaje_copia_aceptada(wal::contenido_de(database::DB_PATH()));
}

void interrumpir_verificacion() { Guardia::una().interrumpir(); }
void reanudar_verificacion() { Guardia::una().reanudar(); }

void comprobar_para_lectura() { Guardia::una().comprobar_para_lectura(); }

void ante_dano_de_lectura(const std::exception& error) noexcept { Guardia::una().ante_dano_de_lectura(error); }

void fijar_espera_de_la_ventana(std::function<void(const std::function<void()>&)> espera) {
    Guardia::una().fijar_espera_ventana(std::move(espera));
}

void registrar_escritura_propia() { Guardia::una().registrar(nullptr, Forma::esperando); }
void registrar_escritura_propia(SQLite::Database& con) { Guardia::una().registrar(&con, Forma::esperando); }
void registrar_carga_propia(SQLite::Database& con) { Guardia::una().registrar(&con, Forma::carga); }

EscrituraDirecta::EscrituraDirecta() : avalada_(Guardia::una().empezar_directa(database::DB_PATH())) {
    en_curso_ = avalada_;
}

EscrituraDirecta::~EscrituraDirecta() {
    if (en_curso_) Guardia::una().terminar_directa();
}

void EscrituraDirecta::registrar() {
    if (en_curso_) {
        en_curso_ = false;
        Guardia::una().terminar_directa();
    }
    Guardia::una().registrar_directa(avalada_);
}

namespace detalle {

std::function<void()> antes_de_comprobar_en_curso;
std::function<void()> al_empezar_verificacion_completa;
std::function<void()> al_reconocer_nueva;
std::function<void()> al_esperar_comprobacion;
std::function<void()> al_terminar_verificacion_completa;
std::function<void()> al_alzar_secuencia_aceptada;
std::function<void()> antes_de_registrar_confirmacion;

bool vencer_comprobacion_de_paginas() { return Guardia::una().vencer_comprobacion_de_paginas(); }
int verificaciones_completas() { return Guardia::una().completas(); }
int verificaciones_rapidas() { return Guardia::una().rapidas(); }
int pliegues_intentados() { return Guardia::una().pliegues(); }
void olvidar_verificaciones() { Guardia::una().olvidar(); }

}  // namespace detalle

}  // namespace core::bootstrap_bd
