#include "core/almacen/bootstrap_bd_registro.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/reemplazo.hpp"
#include "core/plataforma/titular_candado.hpp"

namespace core::bootstrap_bd::registro {

namespace {

constexpr std::string_view MARCA_AVAL = "integridad-ok-v3";
// Earlier versions' lines with the commits of the log (their log file's own
// fields not held): read, never written.
constexpr std::string_view MARCA_AVAL_WAL = "integridad-ok-v4";
constexpr std::string_view MARCA_AVAL_PLEGADO = "integridad-ok-v5";
// A log holding frames: the log file, its last commit and DORVA's marks.
constexpr std::string_view MARCA_AVAL_LOG = "integridad-ok-v6";
constexpr std::string_view MARCA_RECHAZO = "integridad-danada-v2";
// The same with what DORVA's commits the record named.
constexpr std::string_view MARCA_RECHAZO_CONFIRMADO = "integridad-danada-v3";
constexpr std::string_view MARCA_PERDIDA = "integridad-perdida-v1";
constexpr std::string_view MARCA_REVISION = "integridad-revisar-v1";
// The count of DORVA's commits the store must hold, after any line.
constexpr std::string_view MARCA_SELLO = "sello";
// The highest load id DORVA handed out, after the count's marks (absent in
// the lines of earlier versions and of a store without loads).
constexpr std::string_view MARCA_CARGA = "carga";
// The value the count's commit drew, then each id announced for a new store
// (both absent in the lines of earlier versions).
constexpr std::string_view MARCA_HUELLA = "huella";
constexpr std::string_view MARCA_NUEVA = "nueva";
// Each count a commit of the record's folder announced, with its value.
constexpr std::string_view MARCA_ANUNCIADA = "anuncia";
constexpr std::string_view NOMBRE_COMPLETA = "integrity_check";
constexpr std::string_view NOMBRE_PAGINAS = "quick_check";
// Far more than any line the program writes: a longer record is not one.
constexpr std::size_t MAXIMO_TEXTO = 4096;
constexpr std::int64_t NANOS = 1000000000;

// The blank-separated fields of the record's one line, or nothing when the
// text is not one line of single blanks between non-empty fields.
std::optional<std::vector<std::string_view>> campos_de(std::string_view texto) {
    if (texto.empty() || texto.back() != '\n') return std::nullopt;
    texto.remove_suffix(1);
    std::vector<std::string_view> campos;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= texto.size(); ++i) {
        if (i < texto.size() && texto[i] != ' ') {
            const unsigned char c = static_cast<unsigned char>(texto[i]);
            if (c < 0x21 || c > 0x7e) return std::nullopt;
            continue;
        }
        if (i == inicio) return std::nullopt;  // an empty field: a doubled, leading or trailing blank
        campos.push_back(texto.substr(inicio, i - inicio));
        inicio = i + 1;
    }
    return campos;
}

// A field of plain decimal digits that fits `T` whole.
template <class T>
bool numero(std::string_view campo, T& valor) {
    if (campo.empty() || campo.size() > 20) return false;
    for (const char c : campo)
        if (c < '0' || c > '9') return false;
    const auto [fin, error] = std::from_chars(campo.data(), campo.data() + campo.size(), valor);
    return error == std::errc() && fin == campo.data() + campo.size();
}

// The fields of a line read in order; any field that is not what is asked
// fails the whole line.
class Lector {
public:
    explicit Lector(const std::vector<std::string_view>& campos) : c_(campos) {}
    bool fin() const { return i_ == c_.size(); }
    bool queda(std::size_t n) const { return c_.size() - i_ >= n; }
    bool es(std::string_view texto) {
        if (i_ >= c_.size() || c_[i_] != texto) return false;
        ++i_;
        return true;
    }
    template <class T>
    bool leer(T& v) {
        return i_ < c_.size() && numero(c_[i_++], v);
    }
    bool leer(EstadoArchivo& e) {
        return leer(e.dispositivo) && leer(e.nodo) && leer(e.bytes) && leer(e.modificado_s) && leer(e.modificado_ns) &&
               leer(e.cambiado_s) && leer(e.cambiado_ns) && e.modificado_ns < NANOS && e.cambiado_ns < NANOS;
    }
    bool leer(Periodo& p) { return leer(p.completa_s) && leer(p.escrituras) && leer(p.rapida_s); }
    bool leer(EstadoWal& w) { return leer(w.sal1) && leer(w.sal2) && leer(w.marco) && leer(w.suma1) && leer(w.suma2); }
    bool leer(Verificacion& v) {
        if (es(NOMBRE_COMPLETA)) v = Verificacion::completa;
        else if (es(NOMBRE_PAGINAS)) v = Verificacion::paginas;
        else return false;
        return true;
    }
    // Marks in order, within the log's last commit.
    bool leer_marcas(std::uint32_t hasta, std::vector<Marca>& marcas) {
        std::size_t n = 0;
        if (!leer(n) || n > MARCAS_MAXIMAS || !queda(2 * n)) return false;
        for (std::size_t i = 0; i < n; ++i) {
            Marca m;
            if (!leer(m.marco) || !leer(m.tiempo_s) || m.marco == 0 || m.marco > hasta ||
                (!marcas.empty() && m.marco <= marcas.back().marco))
                return false;
            marcas.push_back(m);
        }
        return true;
    }
    bool leer(Confirmado& c) {
        int en_archivo = 0;
        if (!(leer(c.archivo) && leer(c.ultima) && !c.ultima.vacio() && leer(en_archivo) && en_archivo <= 1))
            return false;
        c.en_archivo = en_archivo == 1;
        return leer(c.primera_s) && leer_marcas(c.ultima.marco, c.marcas);
    }

private:
    const std::vector<std::string_view>& c_;
    std::size_t i_ = 0;
};

class Escritor {
public:
    explicit Escritor(std::string_view marca) : r_(marca) {}
    template <class T>
    Escritor& operator<<(T v) {
        r_ += ' ' + std::to_string(v);
        return *this;
    }
    Escritor& operator<<(std::string_view texto) {
        r_ += ' ';
        r_ += texto;
        return *this;
    }
    Escritor& operator<<(const EstadoArchivo& e) {
        return *this << e.dispositivo << e.nodo << e.bytes << e.modificado_s << e.modificado_ns << e.cambiado_s
                     << e.cambiado_ns;
    }
    Escritor& operator<<(const Periodo& p) { return *this << p.completa_s << p.escrituras << p.rapida_s; }
    Escritor& operator<<(const EstadoWal& w) { return *this << w.sal1 << w.sal2 << w.marco << w.suma1 << w.suma2; }
    Escritor& operator<<(const std::vector<Marca>& marcas) {
        *this << marcas.size();
        for (const Marca& m : marcas) *this << m.marco << m.tiempo_s;
        return *this;
    }
    Escritor& operator<<(const Confirmado& c) {
        return *this << c.archivo << c.ultima << (c.en_archivo ? 1 : 0) << c.primera_s << c.marcas;
    }
    std::string linea() const { return r_ + '\n'; }

private:
    std::string r_;
};

// What the commits named: nothing when no commit of the log is.
std::optional<Confirmado> con_commits(const std::optional<Confirmado>& c) {
    if (!c || c->ultima.vacio()) return std::nullopt;
    return c;
}

std::optional<Aval> leer_aval_de(const std::vector<std::string_view>& c) {
    Lector l(c);
    Aval a;
    if (l.es(MARCA_AVAL)) {
        if (l.leer(a.estado) && l.leer(a.periodo) && l.fin()) return a;
        return std::nullopt;
    }
    if (l.es(MARCA_AVAL_WAL) || l.es(MARCA_AVAL_PLEGADO)) {
        EstadoWal wal;
        if (!(l.leer(a.estado) && l.leer(a.periodo) && l.leer(wal) && !wal.vacio() && l.fin())) return std::nullopt;
        if (c[0] == MARCA_AVAL_PLEGADO) a.plegado = wal;
        else a.wal = wal;
        return a;
    }
    if (l.es(MARCA_AVAL_LOG)) {
        EstadoArchivo log;
        EstadoWal wal;
        int plegado = 0;
        if (!(l.leer(a.estado) && l.leer(a.periodo) && l.leer(log) && l.leer(plegado) && plegado <= 1 && l.leer(wal) &&
              !wal.vacio() && l.leer(a.primera_s) && l.leer_marcas(wal.marco, a.marcas) && l.fin()))
            return std::nullopt;
        a.log = log;
        if (plegado) a.plegado = wal;
        else a.wal = wal;
        return a;
    }
    return std::nullopt;
}

std::optional<Rechazo> leer_rechazo_de(const std::vector<std::string_view>& c) {
    Lector l(c);
    Rechazo r;
    if (l.es(MARCA_RECHAZO)) {
        if (l.leer(r.estado) && l.leer(r.verificacion) && l.fin()) return r;
        return std::nullopt;
    }
    Confirmado confirmado;
    if (l.es(MARCA_RECHAZO_CONFIRMADO) && l.leer(r.estado) && l.leer(r.verificacion) && l.leer(confirmado) && l.fin()) {
        r.confirmado = confirmado;
        return r;
    }
    return std::nullopt;
}

std::optional<Perdida> leer_perdida_de(const std::vector<std::string_view>& c) {
    Lector l(c);
    Perdida p;
    if (!(l.es(MARCA_PERDIDA) && l.leer(p.estado.archivo) && l.leer(p.estado.log) && l.leer(p.estado.wal) &&
          l.leer(p.desde_s)))
        return std::nullopt;
    if (l.fin()) return p;
    Confirmado confirmado;
    if (!l.leer(confirmado) || !l.fin()) return std::nullopt;
    p.confirmado = confirmado;
    return p;
}

// A distrust line: what the commits named, or nothing with nothing named.
std::optional<std::optional<Confirmado>> leer_revision_de(const std::vector<std::string_view>& c) {
    Lector l(c);
    if (!l.es(MARCA_REVISION)) return std::nullopt;
    if (l.fin()) return std::optional<Confirmado>();
    Confirmado confirmado;
    if (!l.leer(confirmado) || !l.fin()) return std::nullopt;
    return std::optional<Confirmado>(confirmado);
}

// A moment as the user's clock shows it: "29/12/2026 10:15:03".
std::string hora_local(std::int64_t segundos) { return core::plataforma::texto_instante_local(segundos); }

}  // namespace

std::optional<EstadoArchivo> estado_de(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;
    return EstadoArchivo{static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_mtim.tv_sec),
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
                         static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

EstadoArchivo estado_log_de(const std::filesystem::path& bd) {
    constexpr std::int64_t CABECERA = 32;
    const auto log = estado_de(bd.string() + "-wal");
    return log && log->bytes >= CABECERA ? *log : EstadoArchivo{};
}

std::int64_t ahora_s() { return core::plataforma::instante_ahora(); }

bool Periodo::vencido() const {
    const std::int64_t edad = ahora_s() - completa_s;
    return edad < 0 || edad >= SEGUNDOS_ENTRE_COMPLETAS || escrituras >= ESCRITURAS_ENTRE_COMPLETAS;
}

bool Periodo::rapida_al_dia() const {
    const std::int64_t edad = ahora_s() - rapida_s;
    return rapida_s > 0 && edad >= 0 && edad < SEGUNDOS_ENTRE_RAPIDAS;
}

bool misma_lectura(const EstadoBase& a, const EstadoBase& b) {
    const auto sin_cambio = [](EstadoArchivo e) {
        e.cambiado_s = e.cambiado_ns = 0;
        return e;
    };
    return a.archivo == b.archivo && a.wal == b.wal && sin_cambio(a.log) == sin_cambio(b.log);
}

Nombra nombra(const EstadoArchivo& archivo, const std::optional<EstadoArchivo>& log, const EstadoWal& wal,
              const std::optional<EstadoWal>& plegado, const EstadoBase& b) {
    if (!(archivo == b.archivo)) return Nombra::no;
    const auto sin_nada_mas = [&](const EstadoWal& w) { return w.vacio() || (plegado && w == *plegado); };
    if (!(wal == b.wal) && !(plegado && sin_nada_mas(wal) && sin_nada_mas(b.wal))) return Nombra::no;
    return log && *log == b.log ? Nombra::del_todo : Nombra::salvo_log;
}

std::int64_t Confirmado::desde(std::uint32_t marco) const {
    for (std::size_t i = 0; i < marcas.size(); ++i) {
        if (marcas[i].marco < marco) continue;
        // Marks older than the first kept one were dropped: the first of the
        // generation stands for them.
        return i == 0 && primera_s > 0 ? std::min(primera_s, marcas[i].tiempo_s) : marcas[i].tiempo_s;
    }
    return marcas.empty() ? primera_s : 0;
}

Confirmado Confirmado::seguido(const EstadoArchivo& archivo_nuevo, const EstadoWal& ultima_nueva,
                               bool en_archivo_nuevo) const {
    Confirmado r{archivo_nuevo, ultima_nueva, en_archivo_nuevo, 0, {}};
    if (ultima.vacio() || ultima_nueva.vacio() || !ultima.misma_generacion(ultima_nueva)) return r;
    r.primera_s = primera_s;
    for (const Marca& m : marcas)
        if (m.marco <= ultima_nueva.marco) r.marcas.push_back(m);
    return r;
}

Confirmado Confirmado::con(const EstadoArchivo& archivo_nuevo, const EstadoWal& ultima_nueva,
                           std::int64_t tiempo_s) const {
    const bool misma = !ultima.vacio() && !ultima_nueva.vacio() && ultima.misma_generacion(ultima_nueva);
    Confirmado r = seguido(archivo_nuevo, ultima_nueva, false);
    if (!misma) r.primera_s = tiempo_s;
    if (ultima_nueva.vacio()) return r;
    if (r.marcas.empty() || r.marcas.back().marco < ultima_nueva.marco)
        r.marcas.push_back({ultima_nueva.marco, tiempo_s});
    if (r.marcas.size() > MARCAS_MAXIMAS) r.marcas.erase(r.marcas.begin());
    return r;
}

Confirmado Aval::confirmado() const {
    return Confirmado{estado, ultima_de(wal, plegado), wal.vacio() && plegado.has_value(), primera_s, marcas};
}

Aval aval_de(const EstadoBase& base, const std::optional<EstadoWal>& plegado, const Periodo& periodo,
             const std::optional<Confirmado>& antes, std::optional<std::int64_t> marca) {
    Aval a{base.archivo, periodo, base.wal, base.wal.vacio() ? plegado : std::nullopt, base.log};
    const EstadoWal ultima = ultima_de(a.wal, a.plegado);
    if (ultima.vacio()) return a;
    const Confirmado previo = antes.value_or(Confirmado{});
    const Confirmado seguido =
        marca ? previo.con(base.archivo, ultima, *marca) : previo.seguido(base.archivo, ultima, a.wal.vacio());
    a.primera_s = seguido.primera_s;
    a.marcas = seguido.marcas;
    return a;
}

std::string linea(const Aval& a) {
    const EstadoWal ultima = ultima_de(a.wal, a.plegado);
    if (ultima.vacio()) return (Escritor(MARCA_AVAL) << a.estado << a.periodo).linea();
    return (Escritor(MARCA_AVAL_LOG) << a.estado << a.periodo << a.log.value_or(EstadoArchivo{})
                                     << (a.wal.vacio() ? 1 : 0) << ultima << a.primera_s << a.marcas)
        .linea();
}

std::string linea(const Rechazo& r) {
    const std::string_view nombre = r.verificacion == Verificacion::completa ? NOMBRE_COMPLETA : NOMBRE_PAGINAS;
    if (const auto c = con_commits(r.confirmado))
        return (Escritor(MARCA_RECHAZO_CONFIRMADO) << r.estado << nombre << *c).linea();
    return (Escritor(MARCA_RECHAZO) << r.estado << nombre).linea();
}

std::string linea(const Perdida& p) {
    Escritor e(MARCA_PERDIDA);
    e << p.estado.archivo << p.estado.log << p.estado.wal << p.desde_s;
    if (const auto c = con_commits(p.confirmado)) e << *c;
    return e.linea();
}

std::string linea_revision(const std::optional<Confirmado>& confirmado) {
    Escritor e(MARCA_REVISION);
    if (const auto c = con_commits(confirmado)) e << *c;
    return e.linea();
}

namespace {

bool es_dia(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i != 4 && i != 7 && (t[i] < '0' || t[i] > '9')) return false;
    return true;
}

// The count's fields at the end of a line (after MARCA_SELLO): taken off
// `c` when they are there and well formed; false when they are there and
// are not.
bool quitar_sello(std::vector<std::string_view>& c, std::optional<Sello>& sello) {
    const auto it = std::find(c.begin(), c.end(), MARCA_SELLO);
    if (it == c.end()) return true;
    std::vector<std::string_view> resto(it + 1, c.end());
    c.erase(it, c.end());
    Lector l(resto);
    Sello s;
    std::int64_t cargas = 0;
    if (!(l.leer(s.id) && s.id != 0 && l.leer(s.n) && s.n > 0 && l.leer(cargas) && l.queda(1))) return false;
    s.cargas = cargas - 1;
    const std::string_view corte = resto[3];
    if (corte != "-" && !es_dia(corte)) return false;
    if (corte != "-") s.corte = std::string(corte);
    if (!l.es(corte) || !l.leer_marcas(s.n, s.marcas) || s.marcas.size() > SELLOS_MAXIMOS || s.marcas.empty() ||
        s.marcas.back().marco != s.n)
        return false;
    if (l.es(MARCA_CARGA) && !(l.leer(s.carga_maxima) && s.carga_maxima > 0)) return false;
    if (l.es(MARCA_HUELLA) && !(l.leer(s.huella) && s.huella != 0)) return false;
    while (l.es(MARCA_NUEVA)) {
        std::uint32_t id = 0;
        if (!l.leer(id) || id == 0 || s.nuevas.size() >= NUEVAS_MAXIMAS) return false;
        s.nuevas.push_back(id);
    }
    while (l.es(MARCA_ANUNCIADA)) {
        Anunciada a;
        if (!l.leer(a.n) || !l.leer(a.huella) || a.n <= s.n || a.huella == 0 ||
            (!s.anunciadas.empty() && a.n < s.anunciadas.back().n) || s.anunciadas.size() >= ANUNCIADAS_MAXIMAS)
            return false;
        s.anunciadas.push_back(a);
    }
    if (!l.fin()) return false;
    sello = std::move(s);
    return true;
}

}  // namespace

std::string con_sello(std::string linea, const std::optional<Sello>& sello) {
    if (!sello || sello->n == 0 || linea.empty() || linea.back() != '\n') return linea;
    linea.pop_back();
    Escritor e(linea);
    e << MARCA_SELLO << sello->id << sello->n << (sello->cargas + 1)
      << std::string_view(sello->corte.empty() ? std::string_view("-") : std::string_view(sello->corte));
    std::vector<Marca> marcas = sello->marcas;
    if (marcas.empty() || marcas.back().marco != sello->n) marcas.push_back({sello->n, 0});
    while (marcas.size() > SELLOS_MAXIMOS) marcas.erase(marcas.begin());
    e << marcas;
    if (sello->carga_maxima > 0) e << MARCA_CARGA << sello->carga_maxima;
    if (sello->huella != 0) e << MARCA_HUELLA << sello->huella;
    const auto& nuevas = sello->nuevas;
    for (std::size_t i = nuevas.size() > NUEVAS_MAXIMAS ? nuevas.size() - NUEVAS_MAXIMAS : 0; i < nuevas.size(); ++i)
        e << MARCA_NUEVA << nuevas[i];
    for (const Anunciada& a : sello->anunciadas)
        if (a.n > sello->n) e << MARCA_ANUNCIADA << a.n << a.huella;
    return e.linea();
}

std::int64_t carpeta_de(const std::filesystem::path& bd) {
    struct stat st {};
    const auto carpeta = bd.has_parent_path() ? bd.parent_path() : std::filesystem::path(".");
    if (::stat(carpeta.c_str(), &st) != 0) return 0;
    const std::uint64_t v = static_cast<std::uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull ^ st.st_ino;
    return static_cast<std::int64_t>(v & 0x7fffffffffffffffull);
}

std::vector<Huella> huellas_de(sqlite3* con) {
    std::vector<Huella> r;
    sqlite3_stmt* q = nullptr;
    if (con &&
        sqlite3_prepare_v2(con, "SELECT n, huella, carpeta FROM main.dorva_confirmaciones ORDER BY n DESC LIMIT ?1", -1,
                           &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(q, 1, static_cast<sqlite3_int64>(HUELLAS_LEIDAS));
        while (sqlite3_step(q) == SQLITE_ROW)
            r.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(q, 0)),
                         static_cast<std::uint32_t>(sqlite3_column_int64(q, 1)), sqlite3_column_int64(q, 2)});
    }
    sqlite3_finalize(q);
    return r;
}

std::string con_otro_sello(std::string_view texto, const Sello& sello) {
    std::string linea(texto.substr(0, texto.find('\n')));
    const std::string separador = " " + std::string(MARCA_SELLO) + " ";
    if (const auto en = linea.find(separador); en != std::string::npos) linea.resize(en);
    return con_sello(linea + '\n', sello);
}

std::int64_t Sello::desde(std::uint32_t tiene) const {
    for (const Marca& m : marcas)
        if (m.marco > tiene) return m.tiempo_s;
    return 0;
}

Sello Sello::con(std::uint32_t n_nuevo, std::int64_t cargas_nuevas, std::string corte_nuevo, std::int64_t tiempo_s,
                 std::int64_t carga_nueva, std::uint32_t huella_nueva) const {
    Sello r{id, n_nuevo, cargas_nuevas, std::move(corte_nuevo), {}, std::max(carga_maxima, carga_nueva), huella_nueva};
    for (const Anunciada& a : anunciadas)
        if (a.n > n_nuevo) r.anunciadas.push_back(a);
    for (const Marca& m : marcas)
        if (m.marco < n_nuevo) r.marcas.push_back(m);
    r.marcas.push_back({n_nuevo, tiempo_s});
    while (r.marcas.size() > SELLOS_MAXIMOS) r.marcas.erase(r.marcas.begin());
    return r;
}

bool Sello::anuncio(std::uint32_t n_buscado, std::uint32_t valor) const {
    return valor != 0 &&
           std::find(anunciadas.begin(), anunciadas.end(), Anunciada{n_buscado, valor}) != anunciadas.end();
}

Sello Sello::con_anuncio(std::uint32_t n_anunciado, std::uint32_t valor) const {
    Sello r = *this;
    r.anunciadas.clear();
    for (const Anunciada& a : anunciadas)
        if (a.n > n && a.n <= n_anunciado) r.anunciadas.push_back(a);
    r.anunciadas.push_back({n_anunciado, valor});
    while (r.anunciadas.size() > ANUNCIADAS_MAXIMAS) r.anunciadas.erase(r.anunciadas.begin());
    return r;
}

Lectura leer(std::string_view texto) {
    Lectura r;
    if (texto.empty()) return r;
    r.desconfia = true;  // unless it is a line that vouches
    auto c = texto.size() <= MAXIMO_TEXTO ? campos_de(texto) : std::nullopt;
    if (!c || !quitar_sello(*c, r.sello)) return r;
    if ((r.aval = leer_aval_de(*c))) {
        r.desconfia = false;
        r.confirmado = con_commits(r.aval->confirmado());
    } else if ((r.rechazo = leer_rechazo_de(*c))) {
        r.confirmado = r.rechazo->confirmado;
    } else if ((r.perdida = leer_perdida_de(*c))) {
        r.confirmado = r.perdida->confirmado;
    } else if (const auto revision = leer_revision_de(*c)) {
        r.confirmado = *revision;
    }
    return r;
}

std::optional<Aval> leer_aval(std::string_view texto) { return leer(texto).aval; }

std::optional<Rechazo> leer_rechazo(std::string_view texto) { return leer(texto).rechazo; }

std::string mensaje_rechazo(Verificacion verificacion) {
    return verificacion == Verificacion::completa
               ? "SQLite integrity_check: la verificación completa de una sesión anterior encontró la base dañada "
                 "y no ha cambiado desde entonces (dorva-consola verificar la repite)."
               : "SQLite quick_check: la comprobación de páginas de una sesión anterior encontró la base dañada "
                 "y no ha cambiado desde entonces (dorva-consola verificar la repite).";
}

std::string mensaje_perdida(std::int64_t desde_s) {
    const std::string cuando = desde_s > 0 ? " desde el " + hora_local(desde_s) : "";
    return std::string(INICIO_PERDIDA) + cuando +
           ": su registro de escritura (orbel_comercial.db-wal) ya no contiene todo lo que " +
           (desde_s > 0 ? "DORVA guardó en él" : "tenía") +
           "; otro programa lo cambió, lo recortó o lo quitó. DORVA no leerá ni guardará nada en ella: restaura "
           "una copia de la carpeta data o apártala para empezar de nuevo.";
}

namespace {

// "2026-11-30" as "30/11/2026".
std::string dia_texto(const std::string& dia) {
    if (!es_dia(dia)) return dia;
    return dia.substr(8, 2) + "/" + dia.substr(5, 2) + "/" + dia.substr(0, 4);
}

// "10 cargas, con datos hasta el 30/11/2026"; "" when not known.
std::string contenido_texto(std::int64_t cargas, const std::string& corte) {
    if (cargas < 0) return "";
    std::string r =
        cargas == 0 ? std::string("ninguna carga") : std::to_string(cargas) + (cargas == 1 ? " carga" : " cargas");
    if (cargas > 0 && !corte.empty()) r += ", con datos hasta el " + dia_texto(corte);
    return r;
}

}  // namespace

namespace {

// " (ahora: …; lo que DORVA guardó: …); el último cambio de DORVA se guardó el …":
// what the store holds against what the record knew of it.
std::string frente_a_lo_guardado(const Contenido& ahora, const Sello& sello) {
    const std::int64_t ultimo_s = sello.marcas.empty() ? 0 : sello.marcas.back().tiempo_s;
    const std::string hoy = contenido_texto(ahora.cargas, ahora.corte);
    const std::string guardado = contenido_texto(sello.cargas, sello.corte);
    std::string r;
    if (!hoy.empty() || !guardado.empty()) {
        r += " (";
        if (!hoy.empty()) r += "ahora: " + hoy;
        if (!hoy.empty() && !guardado.empty()) r += "; ";
        if (!guardado.empty()) r += "lo que DORVA guardó: " + guardado;
        r += ")";
    }
    if (ultimo_s > 0) r += "; el último cambio de DORVA se guardó el " + hora_local(ultimo_s);
    return r;
}

}  // namespace

std::string mensaje_copia_aceptada(const Contenido& ahora) {
    const std::string hay = contenido_texto(ahora.cargas, ahora.corte);
    return "Copia aceptada: la base de datos tal como está" + (hay.empty() ? std::string() : " (" + hay + ")") +
           " es desde ahora la que DORVA reconoce en esta carpeta; el registro de integridad la nombra a ella.";
}

namespace {

constexpr std::string_view COMO_SEGUIR =
    " DORVA no leerá ni guardará nada en ella: restaura una copia de la carpeta data completa o apártala para "
    "empezar de nuevo; para seguir con la base tal como está, ejecuta \"dorva-consola verificar --aceptar-copia\".";

}  // namespace

std::string mensaje_perdida(std::uint32_t tiene, const Contenido& ahora, const Sello& sello) {
    const std::int64_t desde_s = sello.desde(tiene);
    const std::string cuando = desde_s > 0 ? " desde el " + hora_local(desde_s) : "";
    const std::uint32_t faltan = sello.n - std::min(tiene, sello.n);
    return std::string(INICIO_PERDIDA) + cuando + ": la base contiene " +
           (faltan == 1 ? "un cambio menos" : std::to_string(faltan) + " cambios menos") +
           " de los que DORVA guardó en ella" + frente_a_lo_guardado(ahora, sello) +
           ". Se puso en su lugar una copia anterior de la base o de su registro de escritura "
           "(orbel_comercial.db-wal), u otro programa lo recortó." +
           std::string(COMO_SEGUIR);
}

std::string mensaje_otra_base(Diferencia diferencia, const Cuenta& cuenta, const Contenido& ahora, const Sello& sello) {
    std::string que, causa;
    switch (diferencia) {
        case Diferencia::otra_identificacion:
            que = "lleva la identificación de otra base de datos";
            causa = " Se puso en su lugar otra base de datos.";
            break;
        case Diferencia::sin_identificacion:
            que = "lleva la cuenta de los cambios de DORVA, pero no la identificación que DORVA le dio";
            break;
        case Diferencia::ninguna:
        case Diferencia::sin_cuenta:
            que =
                "no lleva la cuenta de los cambios de DORVA (es una copia de antes de que DORVA la llevara, o la hizo "
                "otro programa)";
            break;
        case Diferencia::vacia: que = "está vacía: no tiene ninguna tabla"; break;
        case Diferencia::otro_cambio:
            que = "lleva su identificación, pero su cambio número " + std::to_string(sello.n) +
                  " no es el que DORVA guardó aquí";
            causa = " Es una copia de esta base que siguió aparte de esta carpeta, o se cambió fuera de DORVA.";
            break;
        case Diferencia::cambios_ajenos:
            que =
                "lleva su identificación y lo que DORVA guardó aquí, pero también cambios posteriores que no se "
                "hicieron en esta carpeta";
            causa = " Es una copia de esta base que siguió aparte de esta carpeta, o se cambió fuera de DORVA.";
            break;
        case Diferencia::cuenta_incompleta:
            que =
                "lleva su identificación, pero los valores de sus cambios (tabla dorva_confirmaciones) no son los de "
                "los " +
                std::to_string(cuenta.n) + " cambios que cuenta";
            causa = " Se cambió fuera de DORVA.";
            break;
    }
    return std::string(core::plataforma::INICIO_OTRA_BASE) + " en esta carpeta: " + que +
           frente_a_lo_guardado(ahora, sello) + "." + causa + std::string(COMO_SEGUIR);
}

namespace {
std::atomic<int> g_espera_registro_ms{0};
std::atomic<bool> g_lecturas_interrumpidas{false};
// How many times readers' waits were interrupted: a wait begun before an
// interruption ends with it even when the interruption was lifted before the
// waiting thread looked (the window lifts it once its own threads ended,
// and a busy machine may not have run the reader in between).
std::atomic<std::uint64_t> g_interrupciones{0};

// Whether a reader's wait begun when `g_interrupciones` read `desde` is to
// end now.
bool lectura_interrumpida(std::uint64_t desde) {
    return g_lecturas_interrumpidas.load() || g_interrupciones.load() != desde;
}
// How the refusals of the record begin, and what they say was done.
constexpr std::string_view REGISTRO_OCUPADO = " retiene el registro de integridad de la base de datos";
constexpr std::string_view REGISTRO_INACCESIBLE = "No se pudo abrir ni bloquear el registro de integridad";
constexpr std::string_view REGISTRO_SIN_ESCRIBIR = "No se pudo escribir el registro de integridad";
constexpr std::string_view DEL_REGISTRO = " de la base de datos (orbel_comercial.db.integridad): ";
constexpr std::string_view NADA_HECHO = "; no se leyó ni se guardó nada.";
// A step that follows a commit of its own refuses the rest of its work.
constexpr std::string_view RESTO_SIN_GUARDAR =
    "; lo que quedaba por guardar no se guardó, y lo ya guardado sigue en la base de datos.";
// A commit refused before it was made.
constexpr std::string_view CAMBIO_SIN_GUARDAR =
    "; este cambio no se guardó, y lo ya guardado sigue en la base de datos.";
constexpr std::string_view CARPETA_DATOS = "la carpeta data";

thread_local int t_tras_confirmar = 0;

std::string_view lo_no_hecho() { return t_tras_confirmar > 0 ? RESTO_SIN_GUARDAR : NADA_HECHO; }

// A refusal of the record that begins with `inicio`, for the system's
// `error`: its cause, what was (not) done, and the step to take.
std::string rechazo_por_el_sistema(std::string_view inicio, int error, std::string_view lo_hecho) {
    const auto c = core::plataforma::causa_del_sistema(error, CARPETA_DATOS);
    return std::string(inicio) + std::string(DEL_REGISTRO) + c.causa + " (error del sistema " + std::to_string(error) +
           ")" + std::string(lo_hecho) + " " + c.que_hacer;
}
}  // namespace

TrasUnaConfirmacion::TrasUnaConfirmacion() { ++t_tras_confirmar; }
TrasUnaConfirmacion::~TrasUnaConfirmacion() { --t_tras_confirmar; }

int espera_registro_ms() {
    const int fijada = g_espera_registro_ms.load();
    if (fijada > 0) return fijada;
    return std::max(core::sqlite_context::ESPERA_PREDETERMINADA_MS, core::sqlite_context::espera_minima());
}

std::string quien_retiene_registro(const std::filesystem::path& bd, bool al_inicio) {
    const auto titular = core::plataforma::titular_de(ruta_registro(bd));
    return al_inicio ? core::plataforma::quien_es_al_inicio(titular) : core::plataforma::quien_es(titular);
}

std::string mensaje_registro_ocupado(int espera_ms, std::string_view quien_al_inicio) {
    const int segundos = std::max(1, (espera_ms + 999) / 1000);
    return std::string(quien_al_inicio) + std::string(REGISTRO_OCUPADO) +
           " (orbel_comercial.db.integridad) desde hace más de " + std::to_string(segundos) +
           (segundos == 1 ? " segundo" : " segundos") + std::string(lo_no_hecho()) +
           " Vuelve a intentarlo cuando termine (si ese proceso está detenido, "
           "ciérralo).";
}

std::string mensaje_registro_inaccesible(int error) {
    return rechazo_por_el_sistema(REGISTRO_INACCESIBLE, error, lo_no_hecho());
}

std::string mensaje_registro_sin_escribir(int error) {
    return rechazo_por_el_sistema(REGISTRO_SIN_ESCRIBIR, error, CAMBIO_SIN_GUARDAR);
}

bool es_rechazo_del_registro(std::string_view mensaje) {
    const bool del_registro = mensaje.find(REGISTRO_OCUPADO) != std::string_view::npos ||
                              mensaje.starts_with(REGISTRO_INACCESIBLE) || mensaje.starts_with(REGISTRO_SIN_ESCRIBIR);
    return del_registro && (mensaje.find(NADA_HECHO) != std::string_view::npos ||
                            mensaje.find(RESTO_SIN_GUARDAR) != std::string_view::npos ||
                            mensaje.find(CAMBIO_SIN_GUARDAR) != std::string_view::npos);
}

namespace detalle {
void fijar_espera_registro_ms(int espera_ms) { g_espera_registro_ms = espera_ms; }
}  // namespace detalle

void interrumpir_lecturas(bool interrumpir) {
    if (interrumpir) ++g_interrupciones;
    g_lecturas_interrumpidas = interrumpir;
}

std::filesystem::path ruta_registro(const std::filesystem::path& bd) { return bd.string() + ".integridad"; }

// ---- the lock

struct CandadoRegistro::Tomado {
    std::string ruta;
    int fd = -1;
    bool exclusivo = false;
    bool escribible = false;
    Tomado* anterior = nullptr;  // the thread's other locks, of other records
};

namespace {

thread_local CandadoRegistro::Tomado* t_tomados = nullptr;

// True when `ruta` names the file open as `fd` (it was neither removed nor
// replaced since it was opened).
bool mismo_archivo(int fd, const std::string& ruta) {
    struct stat abierto {
    }, nombrado{};
    return ::fstat(fd, &abierto) == 0 && ::stat(ruta.c_str(), &nombrado) == 0 && abierto.st_dev == nombrado.st_dev &&
           abierto.st_ino == nombrado.st_ino;
}

// The file at `ruta` opened (created when missing, read-only when it cannot
// be written: `escribible` says which) and flocked; waited for without end
// with no `limite`, until it with one (none: once). -1 when it cannot be
// opened or locked. The lock is on the file the path names once it is
// taken: one removed or replaced while the lock was awaited is locked again
// under its new file.
int abrir_bloqueado(const std::string& ruta, bool exclusivo,
                    const std::optional<std::chrono::steady_clock::time_point>& limite, bool* escribible,
                    bool* ocupado = nullptr, int* fallo = nullptr,
                    const std::optional<std::uint64_t>& interrumpible_desde = std::nullopt) {
    for (;;) {
        bool puede_escribir = true;
        int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int al_crear = errno;
            puede_escribir = false;
            fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && fallo) *fallo = errno == ENOENT ? al_crear : errno;
        }
        if (fd < 0) return -1;
        const int operacion = exclusivo ? LOCK_EX : LOCK_SH;
        int rc;
        if (!limite) {
            while ((rc = ::flock(fd, operacion)) != 0 && errno == EINTR) {
            }
        } else {
            while ((rc = ::flock(fd, operacion | LOCK_NB)) != 0 && (errno == EINTR || errno == EWOULDBLOCK) &&
                   std::chrono::steady_clock::now() < *limite &&
                   !(interrumpible_desde && lectura_interrumpida(*interrumpible_desde)))
                if (errno == EWOULDBLOCK) ::usleep(2000);
        }
        if (rc != 0) {
            if (ocupado) *ocupado = errno == EWOULDBLOCK;
            if (fallo && errno != EWOULDBLOCK) *fallo = errno;
            ::close(fd);
            return -1;
        }
        if (!mismo_archivo(fd, ruta)) {
            ::close(fd);
            continue;
        }
        if (escribible) *escribible = puede_escribir;
        return fd;
    }
}

}  // namespace

CandadoRegistro::CandadoRegistro(const std::filesystem::path& bd, Modo modo, bool esperar) {
    tomar(bd, modo,
          esperar ? std::nullopt
                  : std::optional<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now()));
}

CandadoRegistro::CandadoRegistro(const std::filesystem::path& bd, Modo modo,
                                 std::chrono::steady_clock::time_point limite) {
    tomar(bd, modo, limite);
}

void CandadoRegistro::tomar(const std::filesystem::path& bd, Modo modo,
                            const std::optional<std::chrono::steady_clock::time_point>& limite) {
    const std::string ruta = ruta_registro(bd).string();
    const bool exclusivo = modo == Modo::exclusivo;
    for (Tomado* t = t_tomados; t; t = t->anterior) {
        if (t->ruta != ruta) continue;
        // Raising a shared lock lets it go before the exclusive one is
        // granted: another process could change the record in between.
        if (exclusivo && !t->exclusivo) return;
        tomado_ = t;
        return;
    }
    bool escribible = false;
    int fd = -1;
    int fallo = 0;
    if (limite) {
        fd = abrir_bloqueado(ruta, exclusivo, limite, &escribible, &ocupado_);
    } else if (const auto esperar = core::sqlite_context::espera_sin_bloquear_del_hilo()) {
        // The window's thread: it keeps painting while it waits, each try
        // taking the lock at once or not at all, the wait's box saying why
        // and for how long; past the wait, refused.
        using reloj = std::chrono::steady_clock;
        const auto inicio = reloj::now();
        const int espera = espera_registro_ms();
        fd = abrir_bloqueado(ruta, exclusivo, inicio, &escribible, &ocupado_, &fallo);
        if (fd < 0 && ocupado_) {
            bool avisado = false;
            struct Fin {
                const bool& avisado;
                ~Fin() {
                    if (avisado) core::sqlite_context::avisar_espera("");
                }
            } fin{avisado};
            const std::string quien = quien_retiene_registro(bd, false);
            using core::sqlite_context::Intento;
            esperar(core::sqlite_context::mensaje_espera_registro(espera, quien), [&]() -> Intento {
                if (fd < 0 && ocupado_)
                    fd = abrir_bloqueado(ruta, exclusivo, reloj::now(), &escribible, &ocupado_, &fallo);
                if (fd >= 0) return Intento::tomado;
                if (!ocupado_ || reloj::now() - inicio >= std::chrono::milliseconds(espera)) return Intento::sin_tomar;
                if (!avisado &&
                    reloj::now() - inicio >= std::chrono::milliseconds(core::sqlite_context::AVISO_ESPERA_MS)) {
                    avisado = true;
                    core::sqlite_context::avisar_espera(core::sqlite_context::mensaje_aviso_registro(quien));
                }
                return Intento::esperar;
            });
        }
        if (fd < 0 && ocupado_)
            throw core::plataforma::ErrorEjecucion(mensaje_registro_ocupado(espera, quien_retiene_registro(bd, true)));
    } else {
        // Waited for a while, saying so past a second; past it, refused. A
        // reader's wait ends at once when the window closes (it waits for
        // its readers): refused as held.
        const std::optional<std::uint64_t> interrumpible_desde =
            exclusivo ? std::nullopt : std::optional<std::uint64_t>(g_interrupciones.load());
        const auto inicio = std::chrono::steady_clock::now();
        const int espera = espera_registro_ms();
        const auto aviso = inicio + std::chrono::milliseconds(std::min(espera, core::sqlite_context::AVISO_ESPERA_MS));
        fd = abrir_bloqueado(ruta, exclusivo, aviso, &escribible, &ocupado_, &fallo, interrumpible_desde);
        if (fd < 0 && ocupado_ && !(interrumpible_desde && lectura_interrumpida(*interrumpible_desde))) {
            core::sqlite_context::avisar_espera(
                core::sqlite_context::mensaje_aviso_registro(quien_retiene_registro(bd, false)));
            struct Fin {
                ~Fin() { core::sqlite_context::avisar_espera(""); }
            } fin;
            ocupado_ = false;
            fd = abrir_bloqueado(ruta, exclusivo, inicio + std::chrono::milliseconds(espera), &escribible, &ocupado_,
                                 &fallo, interrumpible_desde);
        }
        if (fd < 0 && ocupado_)
            throw core::plataforma::ErrorEjecucion(mensaje_registro_ocupado(espera, quien_retiene_registro(bd, true)));
    }
    // A record that cannot be opened or locked beside a store: no check goes
    // on without it (the record would read as empty, and no count compared).
    // Without a store there is nothing to vouch for yet.
    if (fd < 0 && !limite && fallo != 0 && std::filesystem::exists(bd))
        throw core::plataforma::ErrorEjecucion(mensaje_registro_inaccesible(fallo));
    if (fd < 0) return;
    propio_ = new Tomado{ruta, fd, exclusivo, escribible, t_tomados};
    t_tomados = propio_;
    tomado_ = propio_;
}

CandadoRegistro::~CandadoRegistro() {
    if (!propio_) return;
    // Locks end in the reverse order of their taking on a thread.
    for (Tomado** t = &t_tomados; *t; t = &(*t)->anterior) {
        if (*t == propio_) {
            *t = propio_->anterior;
            break;
        }
    }
    ::close(propio_->fd);  // closing releases the lock
    delete propio_;
}

bool CandadoRegistro::tomado() const { return tomado_ != nullptr; }

std::string CandadoRegistro::texto() const {
    if (!tomado_) return {};
    std::array<char, MAXIMO_TEXTO + 1> bufer{};
    std::size_t leidos = 0;
    while (leidos < bufer.size()) {
        const ssize_t n =
            ::pread(tomado_->fd, bufer.data() + leidos, bufer.size() - leidos, static_cast<off_t>(leidos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        leidos += static_cast<std::size_t>(n);
    }
    return std::string(bufer.data(), leidos);  // longer than any line: read as no line of the program's
}

bool CandadoRegistro::escribir(const std::string& texto) const {
    if (!tomado_ || !tomado_->exclusivo || !tomado_->escribible) {
        error_ = tomado_ && !tomado_->escribible ? EACCES : EBADF;
        return false;
    }
    // The record is replaced whole: a crash leaves the old text or the new
    // one, never an empty record (which would vouch for any store). The
    // new file is locked before it takes the record's name, so the lock
    // follows the record: a process that opens the record from then on
    // waits for this lock, and one that waited on the old file finds it
    // replaced once this one lets it go, and locks the new one
    // (`abrir_bloqueado`). The lock held keeps being this thread's. Every
    // writer of the record holds this lock: a new file of another one left
    // beside it is a crash's, and goes.
    core::plataforma::Reemplazo::quitar_restos(tomado_->ruta);
    core::plataforma::Reemplazo nuevo(tomado_->ruta);
    const auto fallo = [&](int error) {
        error_ = error ? error : EIO;
        return false;
    };
    if (!nuevo.abierto() || !nuevo.escribir(texto)) return fallo(nuevo.error());
    if (::flock(nuevo.descriptor(), LOCK_EX | LOCK_NB) != 0) return fallo(errno);
    const bool escrito = nuevo.reemplazar();
    if (!nuevo.renombrado()) return fallo(nuevo.error());
    const int viejo = std::exchange(tomado_->fd, nuevo.soltar());
    ::close(viejo);
    if (!escrito) return fallo(nuevo.error());
    error_ = 0;
    return true;
}

// ---- the turn of the full check

std::filesystem::path ruta_turno_verificacion(const std::filesystem::path& bd) { return bd.string() + ".verificacion"; }

TurnoVerificacion::TurnoVerificacion(const std::filesystem::path& bd, const std::function<void()>& al_esperar,
                                     const std::function<bool()>& interrumpir) {
    const std::string ruta = ruta_turno_verificacion(bd).string();
    bool ocupado = false;
    fd_ = abrir_bloqueado(ruta, true, std::chrono::steady_clock::now(), nullptr, &ocupado);
    if (fd_ >= 0 || !ocupado) return;  // a file that cannot be opened or locked is not waited for
    if (al_esperar) al_esperar();
    while (!(interrumpir && interrumpir())) {
        fd_ = abrir_bloqueado(ruta, true, std::chrono::steady_clock::now() + std::chrono::milliseconds(100), nullptr);
        if (fd_ >= 0) return;
    }
}

TurnoVerificacion::~TurnoVerificacion() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace core::bootstrap_bd::registro
