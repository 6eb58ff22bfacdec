// The program's own layer over SQLite's file layer, for the connections
// `abrir_lectura_escritura` opens: every call goes through to the system's
// layer unchanged; it only tells the commit watcher (`fijar_vigia_confirmaciones`)
// when a commit's write lock is about to be let go, and the program's watch
// of its changes to files (plataforma::detalle::ante_cambio) before each
// write, truncation, sync and removal (and a test's small disk, see
// plataforma/disco.hpp, before each write). SQLite's commit hook
// starts the watch; the write lock of a file in write-ahead mode is its lock
// slot 0 of the shared index, let go once the commit's frames are published
// (and after a commit that wrote nothing, or a rollback).
#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <mutex>

#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_vfs.hpp"
#include "core/plataforma/disco.hpp"
#include "core/plataforma/reemplazo.hpp"

namespace core::sqlite_context {

namespace {

using Vigia = void (*)(const char*, const volatile void*);
std::atomic<Vigia> g_antes{nullptr};
std::atomic<Vigia> g_despues{nullptr};

// A file of the layer: its own fields, then the system layer's file.
struct ArchivoPropio {
    sqlite3_file base;
    const char* nombre;  // valid until xClose (SQLite's promise)
    bool indice;         // the shared index is mapped: the file is in write-ahead mode
    bool vigilado;       // a commit's watch is open, until its write lock is let go
};
constexpr std::size_t DESPLAZAMIENTO = (sizeof(ArchivoPropio) + 15) / 16 * 16;

sqlite3_vfs* g_sistema = nullptr;
sqlite3_vfs g_propio{};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + DESPLAZAMIENTO);
}
ArchivoPropio* propio(sqlite3_file* f) { return reinterpret_cast<ArchivoPropio*>(f); }
const sqlite3_io_methods* metodos(sqlite3_file* f) { return real(f)->pMethods; }

// The first region of the file's shared index, as the system layer maps it.
const volatile void* indice_de(sqlite3_file* f) {
    if (!propio(f)->indice || metodos(f)->iVersion < 2) return nullptr;
    void volatile* region = nullptr;
    if (metodos(f)->xShmMap(real(f), 0, 32768, 0, &region) != SQLITE_OK) return nullptr;
    return region;
}

void cerrar_vigilancia(sqlite3_file* f) {
    ArchivoPropio* a = propio(f);
    if (!a->vigilado) return;
    a->vigilado = false;
    if (const auto despues = g_despues.load(); despues && a->nombre) despues(a->nombre, indice_de(f));
}

int cerrar(sqlite3_file* f) {
    cerrar_vigilancia(f);
    return metodos(f)->xClose(real(f));
}
int leer(sqlite3_file* f, void* b, int n, sqlite3_int64 d) { return metodos(f)->xRead(real(f), b, n, d); }
// Each change to a file is told first to the program's one watch of its
// changes (a test cuts the program there, as a crash would).
bool ante(sqlite3_file* f, plataforma::detalle::Cambio cambio) {
    return plataforma::detalle::ante_cambio(propio(f)->nombre, cambio);
}
int escribir(sqlite3_file* f, const void* b, int n, sqlite3_int64 d) {
    if (!ante(f, plataforma::detalle::Cambio::escribir)) return SQLITE_IOERR_WRITE;
    // A test's small disk fills as the system's would: SQLite's own answer to ENOSPC.
    if (n > 0 && d >= 0 && !plataforma::detalle::cabe(propio(f)->nombre, static_cast<std::uintmax_t>(d + n)))
        return SQLITE_FULL;
    return metodos(f)->xWrite(real(f), b, n, d);
}
int truncar(sqlite3_file* f, sqlite3_int64 n) {
    if (!ante(f, plataforma::detalle::Cambio::truncar)) return SQLITE_IOERR_TRUNCATE;
    return metodos(f)->xTruncate(real(f), n);
}
int sincronizar(sqlite3_file* f, int banderas) {
    if (!ante(f, plataforma::detalle::Cambio::sincronizar)) return SQLITE_IOERR_FSYNC;
    return metodos(f)->xSync(real(f), banderas);
}
int tamano(sqlite3_file* f, sqlite3_int64* n) { return metodos(f)->xFileSize(real(f), n); }
int bloquear(sqlite3_file* f, int nivel) { return metodos(f)->xLock(real(f), nivel); }
int desbloquear(sqlite3_file* f, int nivel) { return metodos(f)->xUnlock(real(f), nivel); }
int reservado(sqlite3_file* f, int* r) { return metodos(f)->xCheckReservedLock(real(f), r); }
int control(sqlite3_file* f, int op, void* a) {
    // A commit outside write-ahead mode lets no shared lock go: its watch ends here.
    if (op == SQLITE_FCNTL_COMMIT_PHASETWO) cerrar_vigilancia(f);
    return metodos(f)->xFileControl(real(f), op, a);
}
int sector(sqlite3_file* f) { return metodos(f)->xSectorSize(real(f)); }
int caracteristicas(sqlite3_file* f) { return metodos(f)->xDeviceCharacteristics(real(f)); }
int mapear_indice(sqlite3_file* f, int region, int tam, int crear, void volatile** p) {
    const int rc = metodos(f)->xShmMap(real(f), region, tam, crear, p);
    if (rc == SQLITE_OK) propio(f)->indice = true;
    return rc;
}
int bloquear_indice(sqlite3_file* f, int desde, int n, int banderas) {
    constexpr int CANDADO_ESCRITURA = 0;  // SQLite's write lock of a log
    if (desde == CANDADO_ESCRITURA && n == 1 && banderas == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE))
        cerrar_vigilancia(f);
    return metodos(f)->xShmLock(real(f), desde, n, banderas);
}
void barrera_indice(sqlite3_file* f) { metodos(f)->xShmBarrier(real(f)); }
int desmapear_indice(sqlite3_file* f, int borrar) {
    cerrar_vigilancia(f);
    propio(f)->indice = false;
    return metodos(f)->xShmUnmap(real(f), borrar);
}
int traer(sqlite3_file* f, sqlite3_int64 d, int n, void** p) { return metodos(f)->xFetch(real(f), d, n, p); }
int soltar(sqlite3_file* f, sqlite3_int64 d, void* p) { return metodos(f)->xUnfetch(real(f), d, p); }

// One table per version of the system layer's methods, so that SQLite asks
// only what the system layer answers.
const sqlite3_io_methods METODOS[3] = {
    {1, cerrar, leer, escribir, truncar, sincronizar, tamano, bloquear, desbloquear, reservado, control, sector,
     caracteristicas, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, cerrar, leer, escribir, truncar, sincronizar, tamano, bloquear, desbloquear, reservado, control, sector,
     caracteristicas, mapear_indice, bloquear_indice, barrera_indice, desmapear_indice, nullptr, nullptr},
    {3, cerrar, leer, escribir, truncar, sincronizar, tamano, bloquear, desbloquear, reservado, control, sector,
     caracteristicas, mapear_indice, bloquear_indice, barrera_indice, desmapear_indice, traer, soltar},
};

bool es_propio(const sqlite3_file* f) {
    return f && (f->pMethods == &METODOS[0] || f->pMethods == &METODOS[1] || f->pMethods == &METODOS[2]);
}

int borrar(sqlite3_vfs*, const char* nombre, int sincronizar_carpeta) {
    if (!plataforma::detalle::ante_cambio(nombre, plataforma::detalle::Cambio::borrar)) return SQLITE_IOERR_DELETE;
    return g_sistema->xDelete(g_sistema, nombre, sincronizar_carpeta);
}

int abrir(sqlite3_vfs*, sqlite3_filename nombre, sqlite3_file* f, int banderas, int* salida) {
    ArchivoPropio* a = propio(f);
    a->nombre = nombre;
    a->indice = false;
    a->vigilado = false;
    sqlite3_file* r = real(f);
    r->pMethods = nullptr;
    const int rc = g_sistema->xOpen(g_sistema, nombre, r, banderas, salida);
    if (r->pMethods) {
        const int version = r->pMethods->iVersion;
        a->base.pMethods = &METODOS[version >= 3 ? 2 : version == 2 ? 1 : 0];
    } else {
        a->base.pMethods = nullptr;
    }
    return rc;
}

// SQLite's clock ('now', CURRENT_TIMESTAMP) is the default layer's at each
// reading, as on every other connection: the one the program's clock puts in
// place once a test sets it, the system's otherwise.
int tiempo_int64(sqlite3_vfs*, sqlite3_int64* t) {
    sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
    if (!v || v == &g_propio || v->iVersion < 2 || !v->xCurrentTimeInt64)
        return g_sistema->xCurrentTimeInt64(g_sistema, t);
    return v->xCurrentTimeInt64(v, t);
}

int tiempo(sqlite3_vfs* vfs, double* t) {
    sqlite3_int64 ms = 0;
    const int r = tiempo_int64(vfs, &ms);
    *t = static_cast<double>(ms) / 86400000.0;
    return r;
}

}  // namespace

void instalar_vfs() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        g_sistema = sqlite3_vfs_find(nullptr);
        if (!g_sistema) return;
        g_propio = *g_sistema;
        g_propio.pNext = nullptr;
        g_propio.zName = detalle::NOMBRE_VFS;
        g_propio.szOsFile = static_cast<int>(DESPLAZAMIENTO) + g_sistema->szOsFile;
        g_propio.xOpen = &abrir;
        g_propio.xDelete = &borrar;
        if (g_sistema->iVersion >= 2 && g_sistema->xCurrentTimeInt64) {
            g_propio.xCurrentTime = &tiempo;
            g_propio.xCurrentTimeInt64 = &tiempo_int64;
        }
        if (sqlite3_vfs_register(&g_propio, 0) != SQLITE_OK) g_sistema = nullptr;
    });
}

void fijar_vigia_confirmaciones(VigiaConfirmaciones vigia) {
    g_antes = vigia.antes;
    g_despues = vigia.despues;
}

namespace detalle {

bool vfs_instalado() { return sqlite3_vfs_find(NOMBRE_VFS) != nullptr; }

int al_empezar_confirmacion(void* conexion) {
    const auto antes = g_antes.load();
    if (!antes) return 0;
    auto* con = static_cast<sqlite3*>(conexion);
    for (int i = 0;; ++i) {
        const char* esquema = sqlite3_db_name(con, i);
        if (!esquema) break;
        if (sqlite3_txn_state(con, esquema) != SQLITE_TXN_WRITE) continue;
        sqlite3_file* f = nullptr;
        if (sqlite3_file_control(con, esquema, SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !es_propio(f)) continue;
        ArchivoPropio* a = propio(f);
        if (!a->indice || a->vigilado || !a->nombre) continue;
        a->vigilado = true;
        antes(a->nombre, indice_de(f));
    }
    return 0;  // the commit goes on
}

}  // namespace detalle

}  // namespace core::sqlite_context
