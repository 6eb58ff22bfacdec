#pragma once
// Workbook reader for .xlsx/.xlsm files (Office Open XML). The zip entries
// are inflated chunk by chunk (libzip) straight into a streaming XML parser
// (expat); no part is held whole except the shared strings. The worksheet
// itself, by far the largest part, goes through a scanner built for sheet XML
// that gives the same cells several times faster; whatever it does not fully
// understand (comments, CDATA, a DOCTYPE, other encodings, malformed markup)
// makes it start the sheet over with expat. A cell's text longer than a
// table cell may hold (16 MiB) is refused as it arrives. Cells: shared and
// inline strings (with their "_xHHHH_" escapes decoded), numbers (integral
// values as integers), booleans, errors as
// their text ("#N/A"), and dates, recognised by the cell style's number
// format (built-in formats 14-22 and 45-47, custom formats with d/m/y/h/s
// outside quotes and brackets), from serials on the workbook's 1900 or 1904
// base. The first non-empty row is the header; empty rows are skipped.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::plataforma::xlsx {

struct Opciones {
    // Largest inflated size accepted for one part of the workbook; a larger
    // part is refused as a possible zip bomb.
    std::uint64_t limite_parte = std::uint64_t{3} << 30;
    // Largest shared-string table accepted, in texts and in bytes of text: a
    // workbook of a few MB can unpack to hundreds of millions of texts that
    // no cell uses; beyond either bound it is refused before it fills the
    // memory. A sheet of a million lines with ten text columns, each cell
    // its own text of up to 25 bytes, stays under both.
    std::uint64_t limite_textos_compartidos = std::uint64_t{16} << 20;
    std::uint64_t limite_bytes_compartidos = std::uint64_t{256} << 20;
    // Reads worksheets with the sheet scanner (false: always with expat).
    bool lector_rapido = true;
    // For tests: when the sheet scanner would hand the sheet over to expat,
    // fail with ErrorEjecucion instead.
    bool solo_lector_rapido = false;
    // Bytes inflated per read; small values only serve to test how tokens
    // split across reads are handled.
    std::size_t bloque = std::size_t{1} << 18;
};

// Names of the worksheets in workbook order.
std::vector<std::string> hojas(const std::filesystem::path& ruta, const Opciones& opciones = {});

// Reads one worksheet by name: its first row as the column labels and, when
// `filas` is given, at most that many data rows after it.
TablaCeldas leer_hoja(const std::filesystem::path& ruta, const std::string& hoja,
                      std::optional<std::size_t> filas = std::nullopt, const Opciones& opciones = {});

// Whether an Excel number format code shows a date or a time.
bool es_formato_fecha(int num_fmt_id, const std::string& codigo);

// A date serial on the 1900 (false) or 1904 (true) base as a date-time;
// nothing for serials outside 0..2958465.
std::optional<FechaHora> fecha_desde_serial(double serial, bool base_1904);

}  // namespace core::plataforma::xlsx
