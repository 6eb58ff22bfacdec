/*
 * Turns a CSV or Excel file on disk into a TablaCeldas and gathers the facts for a console report
 * about it. The readers first pass the path through validar_archivo and then branch on the
 * extension: CSV bytes are mapped and go through _leer_csv, which tries several encodings, while
 * workbooks have their sheet settled by elegir_hoja before xlsx reads it. inspeccionar_archivo
 * combines these steps into one InformacionArchivo, which mostrar_inspeccion prints. No state is
 * kept between calls, so the file is opened again by successive steps.
 */
#include "core/entrada/lector.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/similitud.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/csv.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/xlsx.hpp"

namespace core::lector {

namespace fs = std::filesystem;
using namespace core::plataforma;

// Entries are lower case with the dot, because extension_de lowers what it is compared with:
// "VENTAS.XLSX" gives ".xlsx" and matches, and a name without an extension gives "" and is
// rejected.
const std::vector<std::string> EXTENSIONES_PERMITIDAS = {".xlsx", ".xlsm", ".csv"};

namespace {

std::string extension_de(const fs::path& ruta) { return core::plataforma::minusculas(ruta.extension().string()); }

// The bytes of a file, mapped into memory read-only (no copy, no zero-fill);
// an empty file is an empty view.
class ArchivoMapeado {
public:
    explicit ArchivoMapeado(const fs::path& ruta) {
        fd_ = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw ErrorValor("No se pudo abrir el archivo: " + ruta.string());
        struct stat st {};
        // A constructor that throws never gets its destructor run, so both failure paths below
        // close the descriptor themselves.
        if (::fstat(fd_, &st) != 0) {
            ::close(fd_);
            throw ErrorValor("No se pudo leer el archivo: " + ruta.string());
        }
        largo_ = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file leaves datos_ null; the descriptor is
        // still closed by the destructor.
        if (largo_ == 0) return;
        void* p = ::mmap(nullptr, largo_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
        if (p == MAP_FAILED) {
            ::close(fd_);
            throw ErrorValor("No se pudo leer el archivo: " + ruta.string());
        }
        ::madvise(p, largo_, MADV_SEQUENTIAL);
        datos_ = static_cast<const char*>(p);
    }
    ~ArchivoMapeado() {
        if (datos_) ::munmap(const_cast<char*>(datos_), largo_);
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would unmap the same region and close the same descriptor a second time.
    ArchivoMapeado(const ArchivoMapeado&) = delete;
    ArchivoMapeado& operator=(const ArchivoMapeado&) = delete;
    // The view points into the mapping, so it must not outlive this object.
    std::string_view bytes() const { return {datos_ ? datos_ : "", datos_ ? largo_ : 0}; }

private:
    int fd_ = -1;
    const char* datos_ = nullptr;
    std::size_t largo_ = 0;
};

// Without a requested name the first sheet is taken; a requested one must match exactly, case and
// blanks included. A CSV has an empty sheet list and would throw here, so callers handle that
// extension first.
std::string elegir_hoja(const fs::path& ruta, const std::optional<std::string>& hoja) {
    const auto hojas = obtener_hojas(ruta);
    if (hojas.empty()) throw ErrorValor("El archivo Excel no contiene hojas.");
    if (!hoja) return hojas.front();
    for (const auto& h : hojas)
        if (h == *hoja) return h;
    throw ErrorValor("La hoja '" + *hoja + "' no existe.");
}

}  // namespace

fs::path validar_archivo(const fs::path& ruta_archivo) {
    std::error_code ec;
    // With the error code overload, a path that cannot be examined yields false instead of a
    // filesystem exception, and is reported as not found.
    if (!fs::exists(ruta_archivo, ec))
        throw ErrorArchivoNoEncontrado("No se encontró el archivo:\n" + ruta_archivo.string());
    const std::string ext = extension_de(ruta_archivo);
    bool permitida = false;
    for (const auto& e : EXTENSIONES_PERMITIDAS) permitida = permitida || e == ext;
    if (!permitida) throw ErrorValor("Formato no compatible: " + ext + "\nOrbel admite .xlsx, .xlsm y .csv");
    // A folder can carry a permitted extension, such as "ventas.csv", and so get past the check
    // above.
    if (fs::is_directory(ruta_archivo, ec))
        throw ErrorValor("No se pudo leer el archivo: es una carpeta.\n" + ruta_archivo.string());
    return ruta_archivo;
}

std::vector<std::string> obtener_hojas(const fs::path& ruta_archivo) {
    const fs::path ruta = validar_archivo(ruta_archivo);
    if (extension_de(ruta) == ".csv") return {};
    return xlsx::hojas(ruta);
}

// Tries strict UTF-8, then repaired UTF-8, then the single-byte encodings, and returns the first
// table that parses. Only ErrorValor moves on to the next attempt; other exceptions leave at once.
// The path is not validated here.
TablaCeldas _leer_csv(const fs::path& ruta, std::optional<std::size_t> nrows) {
    const ArchivoMapeado archivo(ruta);
    const std::string_view bytes = archivo.bytes();
    // A file of nothing but a byte-order mark and blanks is empty in every
    // encoding (a single-byte encoding would otherwise read the mark as text).
    std::string_view resto(bytes);
    // Only this copy of the view loses the mark; the parser still receives the whole of bytes.
    if (resto.substr(0, 3) == "\xEF\xBB\xBF") resto.remove_prefix(3);
    if (resto.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
        throw ErrorValor(
            "No fue posible leer el archivo CSV.\nÚltimo error: El archivo está vacío: no tiene encabezados ni registros.");
    std::string ultimo_error;
    try {
        return csv::leer(bytes, csv::Codificacion::utf8_sig, nrows);
    } catch (const ErrorValor& e) {
        ultimo_error = e.what();
    }
    // UTF-8 but for a few bytes: read as UTF-8 with those bytes replaced, and
    // the lines holding them told, instead of garbling every accented letter
    // of the file with a single-byte encoding.
    std::size_t invalidos = 0;
    if (auto reparado = csv::reparar_utf8(bytes, &invalidos)) {
        try {
            TablaCeldas t = csv::leer(*reparado, csv::Codificacion::utf8, nrows);
            nlohmann::ordered_json filas = nlohmann::ordered_json::array();
            for (std::size_t i = 0; i < t.filas(); ++i) {
                for (const ColumnaCeldas& c : t.columnas()) {
                    // One matching cell is enough: the break lists a row once however many of its
                    // cells hold the replacement. Column names are not searched, and with nrows
                    // set only the rows read can appear.
                    if (c.tipo(i) == TipoCelda::texto && c.texto(i).find(csv::REEMPLAZO) != std::string_view::npos) {
                        filas.push_back(TablaCeldas::fila_origen(i));
                        break;
                    }
                }
            }
            t.atributos[ATRIBUTO_BYTES_INVALIDOS] = {{"bytes", invalidos}, {"filas", std::move(filas)}};
            return t;
        } catch (const ErrorValor& e) {
            ultimo_error = e.what();
        }
    }
    // Latin-1 gives a character to every byte value while cp1252 leaves a few undefined, so the
    // stricter one goes first.
    for (auto c : {csv::Codificacion::cp1252, csv::Codificacion::latin1}) {
        try {
            return csv::leer(bytes, c, nrows);
        } catch (const ErrorValor& e) {
            ultimo_error = e.what();
        }
    }
    throw ErrorValor("No fue posible leer el archivo CSV.\nÚltimo error: " + ultimo_error);
}

// The second value is the sheet actually read, which tells the caller what an omitted name
// resolved to; it is empty for CSV.
std::pair<TablaCeldas, std::optional<std::string>> leer_muestra(const fs::path& ruta_archivo,
                                                                const std::optional<std::string>& hoja,
                                                                std::size_t filas) {
    const fs::path ruta = validar_archivo(ruta_archivo);
    if (extension_de(ruta) == ".csv") return {_leer_csv(ruta, filas), std::nullopt};
    const std::string usada = elegir_hoja(ruta, hoja);
    return {xlsx::leer_hoja(ruta, usada, filas), usada};
}

std::pair<std::vector<std::string>, std::optional<std::string>> obtener_encabezados(
    const fs::path& ruta_archivo, const std::optional<std::string>& hoja) {
    // Zero rows are requested because only the column names are used.
    auto [tabla, usada] = leer_muestra(ruta_archivo, hoja, 0);
    std::vector<std::string> nombres;
    for (const auto& n : tabla.nombres()) nombres.emplace_back(recortar_vista(n));
    return {nombres, usada};
}

TablaCeldas leer_datos(const fs::path& ruta_archivo, const std::optional<std::string>& hoja,
                       std::optional<std::size_t> nrows) {
    const fs::path ruta = validar_archivo(ruta_archivo);
    if (extension_de(ruta) == ".csv") return _leer_csv(ruta, nrows);
    return xlsx::leer_hoja(ruta, elegir_hoja(ruta, hoja), nrows);
}

InformacionArchivo inspeccionar_archivo(const fs::path& ruta_archivo, const std::optional<std::string>& hoja) {
    const fs::path ruta = validar_archivo(ruta_archivo);
    InformacionArchivo info;
    info.hojas = obtener_hojas(ruta);
    auto [muestra, usada] = leer_muestra(ruta, hoja, 5);
    // These names are trimmed, but the table in info.muestra keeps them as read, so a name from
    // columnas may not find its column there.
    for (const auto& n : muestra.nombres()) info.columnas.emplace_back(recortar_vista(n));
    std::error_code ec;
    fs::path absoluta = fs::weakly_canonical(fs::absolute(ruta), ec);
    // If links cannot be resolved, the path is only made absolute and tidied as text, without
    // consulting the disk.
    if (ec) absoluta = fs::absolute(ruta).lexically_normal();
    info.ruta = absoluta.string();
    info.nombre_archivo = ruta.filename().string();
    info.extension = extension_de(ruta);
    // Units of 1048576 bytes to two decimals: 3000000 bytes give 2.86, and a file of 4000 bytes
    // shows as zero.
    info.tamano_mb = core::plataforma::redondear(static_cast<double>(fs::file_size(ruta)) / 1048576.0, 2);
    info.hoja_usada = usada;
    info.numero_columnas = info.columnas.size();
    info.muestra = std::move(muestra);
    return info;
}

// Two passes: the first renders each cell and finds each column's width, the second pads on the
// left. A column "sku" holding "A1" and a missing cell has width 3 and prints as "sku", " A1" and
// "NaN".
std::string tabla_como_texto(const TablaCeldas& tabla) {
    const std::size_t k = tabla.num_columnas();
    std::vector<std::vector<std::string>> celdas(k);
    std::vector<std::size_t> ancho(k, 0);
    for (std::size_t j = 0; j < k; ++j) {
        const auto& col = tabla.columna(j);
        ancho[j] = core::plataforma::longitud(col.nombre());
        for (std::size_t i = 0; i < tabla.filas(); ++i) {
            const Celda c = col.celda(i);
            std::string t = c.falta() ? "NaN" : texto_de(c);
            ancho[j] = std::max(ancho[j], core::plataforma::longitud(t));
            celdas[j].push_back(std::move(t));
        }
    }
    auto alinear = [](const std::string& s, std::size_t w) {
        const std::size_t n = core::plataforma::longitud(s);
        // The sizes are unsigned, so subtracting without the comparison would wrap to a huge count
        // when the text is wider than w.
        return std::string(w > n ? w - n : 0, ' ') + s;
    };
    std::ostringstream o;
    for (std::size_t j = 0; j < k; ++j) o << (j ? " " : "") << alinear(tabla.columna(j).nombre(), ancho[j]);
    for (std::size_t i = 0; i < tabla.filas(); ++i) {
        // The break goes before each row, so the result has no trailing newline.
        o << "\n";
        for (std::size_t j = 0; j < k; ++j) o << (j ? " " : "") << alinear(celdas[j][i], ancho[j]);
    }
    return o.str();
}

void mostrar_inspeccion(const InformacionArchivo& info) {
    const std::string igual(46, '='), guion(46, '-');
    imprimir("");
    imprimir(igual);
    imprimir(" ORBEL COMERCIAL - INSPECCIÓN DE ARCHIVO");
    imprimir(igual);
    imprimir("");
    imprimir("Archivo: " + info.nombre_archivo);
    imprimir("Formato: " + info.extension);
    imprimir("Tamaño: " + core::plataforma::texto_real(info.tamano_mb) + " MB");
    // The list is empty for CSV, which therefore shows no sheet section.
    if (!info.hojas.empty()) {
        imprimir("");
        imprimir("Hojas encontradas:");
        for (const auto& h : info.hojas) imprimir("  OK | " + h);
        imprimir("");
        imprimir("Hoja utilizada: " + info.hoja_usada.value_or(""));
    }
    imprimir("");
    imprimir("Columnas detectadas: " + std::to_string(info.numero_columnas));
    imprimir("");
    imprimir("ENCABEZADOS");
    imprimir(guion);
    for (std::size_t i = 0; i < info.columnas.size(); ++i) {
        char num[32];
        // Numbers are padded to three places to keep the names aligned: the first column prints as
        // "  1. " and the twelfth as " 12. ".
        std::snprintf(num, sizeof num, "%3zu. ", i + 1);
        imprimir(num + info.columnas[i]);
    }
    imprimir("");
    imprimir("MUESTRA DE 5 REGISTROS");
    imprimir(guion);
    if (info.muestra.filas() == 0) imprimir("El archivo no contiene registros.");
    else imprimir(tabla_como_texto(info.muestra));
    imprimir("");
    imprimir("Inspección terminada correctamente.");
    imprimir("");
}

}  // namespace core::lector
