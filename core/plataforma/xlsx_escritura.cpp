/*
 * Turns typed cells into a workbook in three stages: check the sheet names and the target folder,
 * let libxlsxwriter build the book in a temporary file, then read that file back and hand its
 * bytes to Reemplazo for the final place. Temporal owns the intermediate file and deletes it on
 * return or exception, so it must outlive the library's handle. System failures travel as errno
 * numbers that become messages at the end, with EIO used when no number is known. Header and data
 * texts both go through texto_de_celda before the library sees them.
 */
#include "core/plataforma/xlsx_escritura.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/reemplazo.hpp"

#include <xlsxwriter.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace core::plataforma::xlsx_escritura {

namespace {

// What the workbook library left unsaid: a failure of its own, in Spanish.
void comprobar(lxw_error e, const char* que) {
    // The message is built only on failure, so wrapping each cell write in this call costs no
    // string.
    if (e != LXW_NO_ERROR) throw ErrorEjecucion(std::string(que) + ": la biblioteca de Excel no pudo escribirlo.");
}

// The workbook as the library writes it, in the system's temporary folder;
// removed when it goes.
struct Temporal {
    std::filesystem::path ruta;
    // The error_code overload keeps the destructor from throwing during unwinding. Keep one
    // Temporal per file: a copy would delete the file when it is destroyed.
    ~Temporal() {
        std::error_code ec;
        std::filesystem::remove(ruta, ec);
    }
};

std::filesystem::path ruta_temporal() {
    // The process id separates programs running at once and the atomic counter separates calls
    // within one, so two books being written together never share a temporary name. The first call
    // gets number 1.
    static std::atomic<unsigned> siguiente{0};
    std::error_code ec;
    std::filesystem::path carpeta = std::filesystem::temp_directory_path(ec);
    if (ec) carpeta = "/tmp";
    return carpeta / ("dorva-libro-" + std::to_string(::getpid()) + "-" + std::to_string(++siguiente) + ".xlsx");
}

// The refusal of a workbook that could not be saved at `ruta`, for the
// system's error number `error` (0: not known).
[[noreturn]] void no_guardado(const std::filesystem::path& ruta, int error) {
    const CausaDelSistema c = causa_del_sistema(error ? error : EIO, "la carpeta elegida");
    throw ErrorEjecucion("No se pudo guardar el libro " + ruta.string() + ": " + c.causa + ". " + c.que_hacer);
}

// Reads the file as raw bytes. `error` is written only on failure, so the caller must set it to 0
// first and test it before using the result, which may be partial.
std::string leer_entero(const std::filesystem::path& ruta, int& error) {
    std::FILE* f = std::fopen(ruta.c_str(), "rb");
    if (!f) {
        error = errno;
        return {};
    }
    std::string r;
    char bufer[65536];
    std::size_t n;
    while ((n = std::fread(bufer, 1, sizeof bufer, f)) > 0) r.append(bufer, n);
    // errno is taken before fclose, which could overwrite it.
    if (std::ferror(f)) error = errno ? errno : EIO;
    std::fclose(f);
    return r;
}

// Null and non-finite numbers give empty text. A double takes the six fixed decimals of
// std::to_string: 2.5 becomes "2.500000".
std::string texto_de(const Valor& v) {
    if (const auto* t = std::get_if<std::string>(&v)) return *t;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return std::isfinite(*d) ? std::to_string(*d) : std::string();
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "VERDADERO" : "FALSO";
    return {};
}

}  // namespace

std::string texto_de_celda(const std::string& texto) {
    // Characters are counted as UTF-8 lead bytes; the cut falls before one.
    std::size_t caracteres = 0;
    std::size_t corte = texto.size();
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) continue;
        // Remembers where the last allowed character starts. With 40000 characters, the first
        // 32766 are kept and "…" is the 32767th; with exactly 32767 the loop ends and the text
        // returns whole.
        if (caracteres == MAXIMO_CARACTERES_CELDA - 1) corte = i;
        if (++caracteres > MAXIMO_CARACTERES_CELDA) return texto.substr(0, corte) + "…";
    }
    return texto;
}

// With no rows at all the sheet has neither header nor data. The first row is removed after its
// texts are taken, so it is not written twice.
Hoja hoja_con_encabezado(std::string nombre, std::vector<std::vector<Valor>> filas) {
    Hoja h;
    h.nombre = std::move(nombre);
    if (!filas.empty()) {
        for (const Valor& v : filas.front()) h.encabezados.push_back(texto_de(v));
        filas.erase(filas.begin());
    }
    h.filas = std::move(filas);
    return h;
}

void escribir_libro(const std::filesystem::path& ruta, const std::vector<Hoja>& hojas) {
    // All names are checked before anything is created, so a bad last name leaves no half-built
    // book behind.
    for (const auto& h : hojas) {
        if (h.nombre.empty() || h.nombre.size() > 31 || h.nombre.find_first_of("[]:*?/\\") != std::string::npos)
            throw ErrorValor("Nombre de hoja no válido: " + h.nombre);
    }
    // The folder is asked first, for what the system says of it: a workbook
    // that has nowhere to go is not written at all.
    {
        std::error_code ec;
        // A bare file name has no parent path and means the current folder.
        const std::filesystem::path carpeta = ruta.has_parent_path() ? ruta.parent_path() : ".";
        if (!std::filesystem::is_directory(carpeta, ec)) no_guardado(ruta, ENOENT);
    }
    lxw_workbook_options opciones{};
    // Keeps the cells in memory until the close, so the order in which they are written does not
    // matter.
    opciones.constant_memory = LXW_FALSE;
    opciones.tmpdir = nullptr;
    opciones.use_zip64 = LXW_TRUE;
    // Written whole in the temporary folder, then put in place as every file
    // of the program is (a new file, synced, renamed over the old one): a
    // failure leaves no file at `ruta`, and one already there as it was.
    Temporal temporal{ruta_temporal()};
    lxw_workbook* libro = workbook_new_opt(temporal.ruta.string().c_str(), &opciones);
    if (!libro) throw ErrorEjecucion("No se pudo crear el libro " + ruta.string() + ": falta memoria para prepararlo.");
    // The handle is a raw pointer that nothing frees by itself, so whatever may throw while the
    // book is open belongs inside this block.
    try {
        lxw_format* negrita = workbook_add_format(libro);
        format_set_bold(negrita);
        for (const auto& h : hojas) {
            lxw_worksheet* hoja = workbook_add_worksheet(libro, h.nombre.c_str());
            if (!hoja) throw ErrorEjecucion("No se pudo agregar la hoja: " + h.nombre);
            for (size_t j = 0; j < h.encabezados.size(); ++j)
                comprobar(worksheet_write_string(hoja, 0, static_cast<lxw_col_t>(j),
                                                 texto_de_celda(h.encabezados[j]).c_str(), negrita),
                          "No se pudo escribir el encabezado");
            for (size_t i = 0; i < h.filas.size(); ++i) {
                // Row 0 belongs to the header when there is one: the first data row then lands on
                // row 1, otherwise on row 0.
                const auto fila = static_cast<lxw_row_t>(i + (h.encabezados.empty() ? 0 : 1));
                for (size_t j = 0; j < h.filas[i].size(); ++j) {
                    const auto col = static_cast<lxw_col_t>(j);
                    const Valor& v = h.filas[i][j];
                    // Stays at no error for a null or a non-finite number, which write nothing and
                    // leave the cell empty.
                    lxw_error e = LXW_NO_ERROR;
                    if (std::holds_alternative<std::string>(v)) {
                        e = worksheet_write_string(hoja, fila, col, texto_de_celda(std::get<std::string>(v)).c_str(),
                                                   nullptr);
                    } else if (std::holds_alternative<std::int64_t>(v)) {
                        // Excel stores numbers as doubles, so integers are exact up to 2^53.
                        e = worksheet_write_number(hoja, fila, col, static_cast<double>(std::get<std::int64_t>(v)),
                                                   nullptr);
                    } else if (std::holds_alternative<double>(v)) {
                        const double d = std::get<double>(v);
                        if (std::isfinite(d)) e = worksheet_write_number(hoja, fila, col, d, nullptr);
                    } else if (std::holds_alternative<bool>(v)) {
                        e = worksheet_write_boolean(hoja, fila, col, std::get<bool>(v), nullptr);
                    }
                    comprobar(e, "No se pudo escribir una celda");
                }
            }
            for (size_t j = 0; j < h.anchos.size(); ++j)
                worksheet_set_column(hoja, static_cast<lxw_col_t>(j), static_cast<lxw_col_t>(j), h.anchos[j], nullptr);
            // Without a header, the frozen row would be the first data row.
            if (h.congelar_encabezado && !h.encabezados.empty()) worksheet_freeze_panes(hoja, 1, 0);
        }
    } catch (...) {
        workbook_close(libro);  // frees the workbook; the half-written file goes with `temporal`
        throw;
    }
    // Cleared so that a stale number from earlier work is not reported as the cause of a failed
    // close.
    errno = 0;
    // The file is assembled here, so a full disk shows up at this point. The handle is gone
    // afterwards even on failure and must not be closed again.
    const lxw_error e = workbook_close(libro);
    if (e != LXW_NO_ERROR) {
        const int error = errno;
        const CausaDelSistema c = causa_del_sistema(error ? error : EIO, "la carpeta temporal del sistema");
        throw ErrorEjecucion("No se pudo preparar el libro " + ruta.string() + " en la carpeta temporal del sistema (" +
                             temporal.ruta.parent_path().string() + "): " + c.causa + ". " + c.que_hacer);
    }
    int error = 0;
    const std::string bytes = leer_entero(temporal.ruta, error);
    if (error) no_guardado(ruta, error);
    Reemplazo destino(ruta);
    // The order matters: each step runs only if the one before succeeded, so the old file is
    // replaced only after all the bytes were accepted.
    if (!destino.abierto() || !destino.escribir(bytes) || !destino.reemplazar()) no_guardado(ruta, destino.error());
}

}  // namespace core::plataforma::xlsx_escritura
