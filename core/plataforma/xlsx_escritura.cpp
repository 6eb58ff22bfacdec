#include "core/plataforma/xlsx_escritura.hpp"

#include "core/plataforma/errores.hpp"

#include <xlsxwriter.h>

#include <unistd.h>

#include <cmath>
#include <memory>

namespace core::plataforma::xlsx_escritura {

namespace {

void comprobar(lxw_error e, const char* que) {
    if (e != LXW_NO_ERROR) throw ErrorEjecucion(std::string(que) + ": " + lxw_strerror(e));
}

// Removes the half-written file when the workbook does not reach its place.
struct Temporal {
    std::filesystem::path ruta;
    bool movido = false;
    ~Temporal() {
        if (movido) return;
        std::error_code ec;
        std::filesystem::remove(ruta, ec);
    }
};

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
        if (caracteres == MAXIMO_CARACTERES_CELDA - 1) corte = i;
        if (++caracteres > MAXIMO_CARACTERES_CELDA) return texto.substr(0, corte) + "…";
    }
    return texto;
}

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
    for (const auto& h : hojas) {
        if (h.nombre.empty() || h.nombre.size() > 31 || h.nombre.find_first_of("[]:*?/\\") != std::string::npos)
            throw ErrorValor("Nombre de hoja no válido: " + h.nombre);
    }
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_FALSE;
    opciones.tmpdir = nullptr;
    opciones.use_zip64 = LXW_TRUE;
    Temporal temporal{ruta.parent_path() / ("." + ruta.filename().string() + ".tmp-" + std::to_string(::getpid()))};
    lxw_workbook* libro = workbook_new_opt(temporal.ruta.string().c_str(), &opciones);
    if (!libro) throw ErrorEjecucion("No se pudo crear el libro: " + ruta.string());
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
                const auto fila = static_cast<lxw_row_t>(i + (h.encabezados.empty() ? 0 : 1));
                for (size_t j = 0; j < h.filas[i].size(); ++j) {
                    const auto col = static_cast<lxw_col_t>(j);
                    const Valor& v = h.filas[i][j];
                    lxw_error e = LXW_NO_ERROR;
                    if (std::holds_alternative<std::string>(v)) {
                        e = worksheet_write_string(hoja, fila, col, texto_de_celda(std::get<std::string>(v)).c_str(),
                                                   nullptr);
                    } else if (std::holds_alternative<std::int64_t>(v)) {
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
            if (h.congelar_encabezado && !h.encabezados.empty()) worksheet_freeze_panes(hoja, 1, 0);
        }
    } catch (...) {
        workbook_close(libro);  // frees the workbook; the half-written file goes with `temporal`
        throw;
    }
    const lxw_error e = workbook_close(libro);
    if (e != LXW_NO_ERROR)
        throw ErrorEjecucion(std::string("No se pudo escribir el libro ") + ruta.string() + ": " + lxw_strerror(e));
    std::error_code ec;
    std::filesystem::rename(temporal.ruta, ruta, ec);
    if (ec) throw ErrorEjecucion("No se pudo guardar el libro " + ruta.string() + ": " + ec.message());
    temporal.movido = true;
}

}  // namespace core::plataforma::xlsx_escritura
