/*
 * Two routes lead to test input. A LibroManual is filled field by field, then guardar turns it
 * into named XML strings and hands them to crear_zip, which writes the archive in one go. tabla_de
 * and mapeo skip files altogether and give the in-memory table and field mapping directly. Nothing
 * is shared between calls, and guardar is const, so one workbook can be saved under several paths.
 */
#pragma once
// Builders of small sales files for the intake tests: hand-made workbooks
// (any XML, through libzip) and CSV text.
#include <zip.h>

#include "core/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pruebas {

// Each pair is an entry name and its bytes. Any libzip failure throws, so a test stops here
// instead of reading a half-made file.
inline void crear_zip(const std::filesystem::path& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
    int error = 0;
    // ZIP_TRUNCATE discards the entries of an archive already at this path, so nothing is left
    // over from an earlier save.
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [nombre, datos] : partes) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it. The
        // bytes are read only at zip_close, so `partes` must stay alive and unchanged until then,
        // which is why the loop binds by reference.
        zip_source_t* s = zip_source_buffer(z, datos.data(), datos.size(), 0);
        // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry, so the last one wins.
        if (!s || zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
    }
    // The file is really written here, so write errors show up at this call and not in the loop.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

// A workbook of hand-written parts: `hojas` are (name, sheetData inner XML).
struct LibroManual {
    // Order matters: the first entry becomes sheet1.xml with rId1, the second sheet2.xml with
    // rId2. Names and cell XML are pasted unescaped, so an ampersand must already be written as an
    // entity.
    std::vector<std::pair<std::string, std::string>> hojas;
    // A cell of type s refers to these texts by zero-based position, so reordering them changes
    // what the sheets say.
    std::vector<std::string> compartidos;
    std::string estilos;  // whole styles.xml, or empty
    bool base_1904 = false;

    void guardar(const std::filesystem::path& ruta) const {
        std::string libro = "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
        if (base_1904) libro += "<workbookPr date1904=\"1\"/>";
        libro += "<sheets>";
        std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        std::vector<std::pair<std::string, std::string>> partes;
        for (std::size_t i = 0; i < hojas.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            libro += "<sheet name=\"" + hojas[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet" + n + ".xml\"/>";
            partes.emplace_back("xl/worksheets/sheet" + n + ".xml",
                                "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                                    hojas[i].second + "</sheetData></worksheet>");
        }
        libro += "</sheets></workbook>";
        if (!compartidos.empty()) {
            std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
            // The preserve attribute keeps leading and trailing spaces, which a test may want to
            // see arrive.
            for (const auto& s : compartidos) sst += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
            sst += "</sst>";
            partes.emplace_back("xl/sharedStrings.xml", sst);
            // The ids rIdS and rIdE cannot clash with the sheets' ids, which end in a number.
            rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        }
        if (!estilos.empty()) {
            partes.emplace_back("xl/styles.xml", estilos);
            rels += "<Relationship Id=\"rIdE\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
        }
        rels += "</Relationships>";
        // The workbook and its relationships go in last because both strings grow while the other
        // parts are made.
        partes.emplace_back("xl/workbook.xml", libro);
        partes.emplace_back("xl/_rels/workbook.xml.rels", rels);
        crear_zip(ruta, partes);
    }
};

// A source table from rows of texts; "" is a missing cell.
inline core::plataforma::TablaCeldas tabla_de(const std::vector<std::string>& columnas,
                                              const std::vector<std::vector<std::string>>& filas) {
    core::plataforma::TablaCeldas t;
    t.fijar_filas(filas.size());
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        core::plataforma::ColumnaCeldas c(columnas[j]);
        // Each row needs at least as many texts as there are columns, since f[j] is not checked;
        // extra texts are ignored. Columns {A, B} with rows {1, ""} and {2, x} give A = 1, 2 and B
        // = null, x.
        for (const auto& f : filas) {
            if (f[j].empty()) c.agregar_nulo();
            else c.agregar_texto(f[j]);
        }
        t.agregar_columna(std::move(c));
    }
    return t;
}

// A proposal that maps each given field to the given column.
inline core::mapeador::Propuestas mapeo(const std::vector<std::pair<std::string, std::string>>& campos) {
    // Starts from the proposal made for no columns at all, so the only source columns set here are
    // the given ones. Every `campo` must be one that buscar finds, because its result is
    // dereferenced directly; a repeated one keeps its last column.
    auto p = core::mapeador::proponer_mapeo({}, nullptr);
    for (const auto& [campo, columna] : campos) core::mapeador::buscar(p, campo)->campo_origen = columna;
    return p;
}

}  // namespace pruebas
