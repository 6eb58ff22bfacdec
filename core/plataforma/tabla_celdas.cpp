/*
 * Stores typed, nullable cells in compact columns and groups the columns by name in a table. A
 * cell is a tag in tipos_ plus 64 bits in datos_ at the same index, so the agregar functions push
 * to both and the readers interpret the bits by the tag. Texts sit end to end in one buffer per
 * column and are handed out as views, which a later append may invalidate. Column memory comes
 * from reservar_bloque, by malloc or as a mapping of its own, and goes back through
 * liberar_bloque, which tells the two apart by a shared registry.
 */
#include "core/plataforma/tabla_celdas.hpp"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <mutex>
#include <cstdlib>
#include <new>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/similitud.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/errores.hpp"

namespace core::plataforma {

namespace {
constexpr std::int64_t US_DIA = 86'400'000'000LL;

// Division rounding towards minus infinity, for b other than 0. Plain division truncates towards
// zero, which would put times before 1970 on the wrong day: -1 microsecond gives q = 0 with
// remainder -1, corrected here to day -1.
std::int64_t div_piso(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

namespace detalle {

namespace {

constexpr std::size_t PAGINA_GRANDE = std::size_t{1} << 21;

// Blocks of 2 MiB and more are mappings of their own, handed back to the
// system when freed: the stages of an import (cells, normalised, classified,
// importable) replace one another, and memory kept by the heap after one
// stage would add to the next one's peak. Fresh mappings fault once per huge
// page, not once per 4 KiB page.
std::mutex g_mutex_bloques;
std::unordered_map<void*, std::size_t> g_bloques;  // start -> mapped length

// Over-allocates by one huge page, then trims both ends so the kept part starts on a 2 MiB
// boundary. For 3 MiB, redondeado is 4 MiB and largo 6 MiB; if the mapping starts 1 MiB past a
// boundary, antes and despues are 1 MiB each.
void* mapear_bloque(std::size_t bytes) {
    const std::size_t redondeado = (bytes + PAGINA_GRANDE - 1) & ~(PAGINA_GRANDE - 1);
    const std::size_t largo = redondeado + PAGINA_GRANDE;  // room to align the start
    void* base = ::mmap(nullptr, largo, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t inicio = (b + PAGINA_GRANDE - 1) & ~(PAGINA_GRANDE - 1);
    const std::size_t antes = inicio - b;
    const std::size_t despues = largo - antes - redondeado;
    if (antes) ::munmap(base, antes);
    if (despues) ::munmap(reinterpret_cast<void*>(inicio + redondeado), despues);
    void* p = reinterpret_cast<void*>(inicio);
    ::madvise(p, redondeado, MADV_HUGEPAGE);
    // Registering may itself run out of memory. The mapping is undone then, since liberar_bloque
    // could not recognise an unregistered block.
    try {
        std::lock_guard<std::mutex> g(g_mutex_bloques);
        g_bloques.emplace(p, redondeado);
    } catch (...) {
        ::munmap(p, redondeado);
        throw;
    }
    return p;
}

}  // namespace

void* reservar_bloque(std::size_t bytes) {
    if (bytes >= PAGINA_GRANDE) return mapear_bloque(bytes);
    // malloc(0) may return null, which the next line would take for lack of memory, so at least
    // one byte is requested.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void liberar_bloque(void* p) noexcept {
    if (!p) return;
    std::size_t largo = 0;
    {
        // The entry is erased before munmap. In the other order another thread could be given the
        // same address while the old entry still stood, and its emplace would insert nothing. The
        // unmapping itself needs no lock.
        std::lock_guard<std::mutex> g(g_mutex_bloques);
        if (const auto it = g_bloques.find(p); it != g_bloques.end()) {
            largo = it->second;
            g_bloques.erase(it);
        }
    }
    if (largo) ::munmap(p, largo);
    else std::free(p);
}

}  // namespace detalle

Fecha FechaHora::fecha() const { return Fecha(static_cast<std::int32_t>(div_piso(microsegundos, US_DIA))); }

FechaHora FechaHora::desde(Fecha f, std::int64_t us_dia) { return FechaHora{std::int64_t(f.dias) * US_DIA + us_dia}; }

std::string FechaHora::texto() const {
    const Fecha f = fecha();
    // Since fecha() rounds down, resto lies in 0 to US_DIA - 1 even before 1970: -1 microsecond
    // prints as 1969-12-31 23:59:59.999999.
    const std::int64_t resto = microsegundos - std::int64_t(f.dias) * US_DIA;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", f.anio(), f.mes(), f.dia());
    std::string r(buf);
    if (resto == 0) return r;
    const std::int64_t seg = resto / 1'000'000, us = resto % 1'000'000;
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", int(seg / 3600), int(seg / 60 % 60), int(seg % 60));
    r += buf;
    if (us) {
        std::snprintf(buf, sizeof buf, ".%06d", int(us));
        r += buf;
    }
    return r;
}

bool Celda::falta() const { return tipo == TipoCelda::nulo || (tipo == TipoCelda::real && std::isnan(real)); }

std::string texto_de(const Celda& c) {
    switch (c.tipo) {
        case TipoCelda::nulo: return {};
        case TipoCelda::texto: return std::string(c.texto);
        case TipoCelda::entero: return std::to_string(c.entero);
        case TipoCelda::real: return core::plataforma::texto_real(c.real);
        case TipoCelda::booleano: return c.booleano ? "True" : "False";
        case TipoCelda::fecha_hora: return c.fecha_hora.texto();
    }
    return {};
}

std::string_view nombre_tipo_inferido(TipoInferido t) {
    switch (t) {
        case TipoInferido::vacia: return "vacia";
        case TipoInferido::entero: return "entero";
        case TipoInferido::real: return "real";
        case TipoInferido::texto: return "texto";
        case TipoInferido::booleano: return "booleano";
        case TipoInferido::fecha_hora: return "fecha_hora";
        case TipoInferido::mixta: return "mixta";
    }
    return "";
}

// The payload holds the bit pattern of the double, so the round trip through agregar_real is
// exact. Only meaningful when the tag is real.
double ColumnaCeldas::real(std::size_t i) const { return std::bit_cast<double>(datos_[i]); }

std::string_view ColumnaCeldas::texto(std::size_t i) const {
    const std::uint64_t d = datos_[i];
    // The upper 40 bits are the offset and the lower 24 the length; MAX_TEXTO doubles as the mask.
    // With offset 5 and length 3, d is (5 << 24) | 3 and the view covers bytes 5 to 7.
    return std::string_view(textos_).substr(d >> 24, d & MAX_TEXTO);
}

double ColumnaCeldas::real_o_nan(std::size_t i) const {
    switch (tipos_[i]) {
        // Integers beyond 2^53 in magnitude may be rounded here.
        case TipoCelda::entero: return static_cast<double>(entero(i));
        case TipoCelda::real: return real(i);
        default: return std::nan("");
    }
}

Celda ColumnaCeldas::celda(std::size_t i) const {
    switch (tipos_[i]) {
        case TipoCelda::nulo: return Celda::nula();
        case TipoCelda::texto: return Celda::de_texto(texto(i));
        case TipoCelda::entero: return Celda::de_entero(entero(i));
        case TipoCelda::real: return Celda::de_real(real(i));
        case TipoCelda::booleano: return Celda::de_booleano(booleano(i));
        case TipoCelda::fecha_hora: return Celda::de_fecha_hora(fecha_hora(i));
    }
    return {};
}

void ColumnaCeldas::agregar_texto(std::string_view t) {
    // Checked before anything is appended: a longer size would spill into the offset bits, and
    // throwing here leaves the column as it was.
    if (t.size() > MAX_TEXTO) throw ErrorValor("El archivo tiene una celda de más de 16 MB; no se puede leer.");
    const std::uint64_t d = (static_cast<std::uint64_t>(textos_.size()) << 24) | t.size();
    textos_.append(t);
    tipos_.push_back(TipoCelda::texto);
    datos_.push_back(d);
}

void ColumnaCeldas::agregar_real(double v) {
    tipos_.push_back(TipoCelda::real);
    datos_.push_back(std::bit_cast<std::uint64_t>(v));
}

void ColumnaCeldas::agregar(const Celda& c) {
    switch (c.tipo) {
        case TipoCelda::nulo: agregar_nulo(); break;
        case TipoCelda::texto: agregar_texto(c.texto); break;
        case TipoCelda::entero: agregar_entero(c.entero); break;
        case TipoCelda::real: agregar_real(c.real); break;
        case TipoCelda::booleano: agregar_booleano(c.booleano); break;
        case TipoCelda::fecha_hora: agregar_fecha_hora(c.fecha_hora); break;
    }
}

void ColumnaCeldas::reservar(std::size_t filas, std::size_t bytes_texto) {
    tipos_.reserve(filas);
    datos_.reserve(filas);
    if (bytes_texto) textos_.reserve(bytes_texto);
}

// Nulls don't count, and integers and reals form one class: 1, null, 2.5 gives real, 1 and "a"
// give mixta, and a column of nulls or without rows gives vacia. A NaN cell still counts as real,
// as only the tags are read.
TipoInferido ColumnaCeldas::tipo_inferido() const {
    bool hay[6] = {false, false, false, false, false, false};
    for (auto t : tipos_) hay[static_cast<int>(t)] = true;
    const bool texto = hay[int(TipoCelda::texto)], entero = hay[int(TipoCelda::entero)],
               real = hay[int(TipoCelda::real)], booleano = hay[int(TipoCelda::booleano)],
               fecha = hay[int(TipoCelda::fecha_hora)];
    const int clases = int(texto) + int(entero || real) + int(booleano) + int(fecha);
    if (clases == 0) return TipoInferido::vacia;
    if (clases > 1) return TipoInferido::mixta;
    if (texto) return TipoInferido::texto;
    if (booleano) return TipoInferido::booleano;
    if (fecha) return TipoInferido::fecha_hora;
    return real ? TipoInferido::real : TipoInferido::entero;
}

// Trimming and naming the empty labels come first, so that labels equal only after trimming are
// also told apart.
std::vector<std::string> etiquetas_unicas(std::vector<std::string> etiquetas) {
    for (std::size_t i = 0; i < etiquetas.size(); ++i) {
        std::string e(recortar_vista(etiquetas[i]));
        if (e.empty()) e = "Unnamed: " + std::to_string(i);
        etiquetas[i] = std::move(e);
    }
    // Maps each name to the next suffix to try; 0 means the name is free.
    std::unordered_map<std::string, std::size_t> cuentas;
    for (auto& e : etiquetas) {
        std::string col = e;
        std::size_t n = cuentas[col];
        // Repeats until the candidate is unused, since a suffixed name may itself be taken. X, X,
        // X gives X, X.1, X.2, while X, X.1, X gives X, X.1, X.1.1.
        while (n > 0) {
            cuentas[col] = n + 1;
            col = col + "." + std::to_string(n);
            n = cuentas[col];
        }
        // The generated name is recorded too, so a later label spelled the same gets its own
        // suffix.
        cuentas[col] = n + 1;
        e = std::move(col);
    }
    return etiquetas;
}

std::vector<std::string> TablaCeldas::nombres() const {
    std::vector<std::string> r;
    r.reserve(columnas_.size());
    for (const auto& c : columnas_) r.push_back(c.nombre());
    return r;
}

// Linear scan by exact name. The pointer goes into columnas_, so adding a column may leave it
// dangling.
const ColumnaCeldas* TablaCeldas::buscar(std::string_view nombre) const {
    for (const auto& c : columnas_)
        if (c.nombre() == nombre) return &c;
    return nullptr;
}

const ColumnaCeldas& TablaCeldas::columna(std::string_view nombre) const {
    if (const auto* c = buscar(nombre)) return *c;
    throw ErrorClave("'" + std::string(nombre) + "'");
}

void TablaCeldas::agregar_columna(ColumnaCeldas c) {
    // Only the first column of a table without a fixed count sets the rows. After fijar_filas even
    // that column must match, and so must a replacement for a table's sole column.
    if (columnas_.empty() && !filas_fijadas_) {
        filas_ = c.filas();
        filas_fijadas_ = true;
    } else if (c.filas() != filas_) {
        throw ErrorValor("La columna '" + c.nombre() + "' tiene " + std::to_string(c.filas()) + " filas y la tabla " +
                         std::to_string(filas_) + ".");
    }
    for (auto& existente : columnas_) {
        if (existente.nombre() == c.nombre()) {
            // Assigning in place keeps the column's position, so indices held by callers still
            // refer to the same name.
            existente = std::move(c);
            return;
        }
    }
    columnas_.push_back(std::move(c));
}

void TablaCeldas::fijar_filas(std::size_t n) {
    // With columns present only the current count is accepted, which keeps every column as long as
    // filas_.
    if (!columnas_.empty() && n != filas_)
        throw ErrorValor("No se puede cambiar el número de filas de una tabla con columnas.");
    filas_ = n;
    filas_fijadas_ = true;
}

}  // namespace core::plataforma
