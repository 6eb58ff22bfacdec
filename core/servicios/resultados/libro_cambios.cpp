/*
 * Builds a one-sheet workbook in memory with libxlsxwriter and saves it on closing. Each value's
 * held type picks the kind of cell, and the first cell that fails stops the writing. The workbook
 * is closed in either case, and only then is a failure raised as ErrorEjecucion.
 */
#include "core/servicios/resultados/libro_cambios.hpp"

#include <xlsxwriter.h>

#include <variant>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::servicios::libro_cambios {

using core::plataforma::ErrorEjecucion;
using core::plataforma::Valor;

void escribir_libro(const std::filesystem::path& ruta, const std::string& hoja,
                    const std::vector<std::vector<Valor>>& filas) {
    lxw_workbook* libro = workbook_new(ruta.string().c_str());
    if (!libro) throw ErrorEjecucion("No se pudo crear el libro " + ruta.string());
    lxw_worksheet* sheet = workbook_add_worksheet(libro, hoja.c_str());
    // A sheet that could not be added becomes an error here, so the loops are skipped and the null
    // sheet is never used.
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    for (std::size_t r = 0; r < filas.size() && error == LXW_NO_ERROR; ++r) {
        for (std::size_t c = 0; c < filas[r].size() && error == LXW_NO_ERROR; ++c) {
            const Valor& v = filas[r][c];
            const auto fila = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            if (const auto* t = std::get_if<std::string>(&v)) {
                // An empty text is still a string cell; a text never becomes a formula.
                error = worksheet_write_string(sheet, fila, col, t->c_str(), nullptr);
            } else if (const auto* d = std::get_if<double>(&v)) {
                error = worksheet_write_number(sheet, fila, col, *d, nullptr);
            } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
                // Cells hold doubles, so integers beyond 2^53 may lose their last digits.
                error = worksheet_write_number(sheet, fila, col, static_cast<double>(*i), nullptr);
            } else if (const auto* b = std::get_if<bool>(&v)) {
                error = worksheet_write_boolean(sheet, fila, col, *b ? 1 : 0, nullptr);
            }
        }
    }
    if (error == LXW_NO_ERROR && sheet) worksheet_freeze_panes(sheet, 1, 0);
    // Closed even after a failed cell, or the workbook's memory would leak. The cell's error is
    // reported ahead of the close's own.
    const lxw_error cierre = workbook_close(libro);  // the only write to disk; frees the workbook
    if (error != LXW_NO_ERROR) throw ErrorEjecucion(std::string("No se pudo escribir el libro: ") + lxw_strerror(error));
    if (cierre != LXW_NO_ERROR)
        throw ErrorEjecucion(std::string("No se pudo guardar ") + ruta.string() + ": " + lxw_strerror(cierre));
}

}  // namespace core::servicios::libro_cambios
