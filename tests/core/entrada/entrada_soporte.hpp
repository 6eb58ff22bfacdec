/*
 * Writes the sales files and in-memory tables that the intake tests feed to the code under test. A
 * workbook starts as (name, content) parts that LibroManual assembles from sheet XML. Its guardar
 * hands them to crear_zip, and the same parts can go to crear_zip_con_relleno when one of them
 * must unpack to a huge size. Tests that need no file use tabla_de for the source table and mapeo
 * for the field-to-column choices over it. Contents are not checked or escaped on the way, so
 * malformed input can be built on purpose.
 */
#pragma once
// Builders of small sales files for the intake tests: hand-made workbooks
// (any XML, through libzip) and CSV text.
#include <zip.h>
#include <zlib.h>

#include "core/entrada/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pruebas {

// ZIP_TRUNCATE drops what an existing file at the path held, so a test can reuse a name. Failure
// of any libzip step ends in a runtime_error.
inline void crear_zip(const std::filesystem::path& ruta,
                      const std::vector<std::pair<std::string, std::string>>& partes) {
    int error = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [nombre, datos] : partes) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it, and
        // reads it only in zip_close. The strings in `partes` must therefore stay alive and
        // unchanged until then.
        zip_source_t* s = zip_source_buffer(z, datos.data(), datos.size(), 0);
        if (!s || zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip_file_add");
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

// A zip whose parts may hold a huge run of blanks without the test holding
// it: the part with the marker RELLENO gets `mebibytes` MiB of blanks in its
// place. The deflate stream is written by hand: after a full flush the
// compressor forgets its history, so the stream of one MiB of blanks is the
// same every time and is simply repeated (2 GiB of blanks take ~2 MB).
inline const std::string RELLENO = "@@RELLENO@@";

// Works in two passes: each part is first compressed into an Entrada with its CRC and sizes, then
// the archive is laid out in memory and written at once. Only the first RELLENO of a part is
// replaced; a second one would stay as literal text. Sizes and offsets are 32-bit fields, so a
// part must unpack to less than 4 GiB.
inline void crear_zip_con_relleno(const std::filesystem::path& ruta,
                                  const std::vector<std::pair<std::string, std::string>>& partes,
                                  std::uint32_t mebibytes) {
    struct Entrada {
        std::string nombre, datos;
        std::uint32_t crc = 0, tamano = 0, desplazamiento = 0;
    };
    // Feeds one piece of text to an already open stream and returns the bytes it yields. A full
    // output buffer means more may be pending, so deflate is called again with the same mode until
    // it leaves room. State stays in `z` between calls, which lets several pieces form one stream.
    auto desinflar = [](z_stream& z, const std::string& entrada, int modo) {
        std::string salida;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entrada.data()));
        z.avail_in = static_cast<uInt>(entrada.size());
        char buf[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, modo);
            salida.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
        return salida;
    };
    std::vector<Entrada> entradas;
    for (const auto& [nombre, contenido] : partes) {
        z_stream z{};
        // Negative window bits ask for raw deflate, without the zlib header and trailer, which is
        // the form a zip entry stores.
        if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        Entrada e;
        e.nombre = nombre;
        const auto marca = contenido.find(RELLENO);
        if (marca == std::string::npos) {
            e.datos = desinflar(z, contenido, Z_FINISH);
            e.crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(contenido.data()), static_cast<uInt>(contenido.size())));
            e.tamano = static_cast<std::uint32_t>(contenido.size());
        } else {
            const std::string antes = contenido.substr(0, marca), despues = contenido.substr(marca + RELLENO.size());
            const std::string mib(1 << 20, ' ');
            // The flush is needed even before the first blanks: it ends on a byte boundary and
            // clears the history, so what follows refers to nothing in `antes` and can be appended
            // as plain bytes.
            e.datos = desinflar(z, antes, Z_FULL_FLUSH);
            const std::string bloque = desinflar(z, mib, Z_FULL_FLUSH);
            for (std::uint32_t i = 0; i < mebibytes; ++i) e.datos += bloque;
            // Z_FINISH closes the stream. As `bloque` also ended in a full flush, this tail
            // decodes correctly after any number of repeats, zero included.
            e.datos += desinflar(z, despues, Z_FINISH);
            uLong crc = crc32(0, reinterpret_cast<const Bytef*>(antes.data()), static_cast<uInt>(antes.size()));
            const uLong crc_mib = crc32(0, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(mib.size()));
            // The CRC must cover the unpacked text, which is never built. crc32_combine joins the
            // running value with that of one MiB, once per repeat, and the tail is then added in
            // the usual way.
            for (std::uint32_t i = 0; i < mebibytes; ++i)
                crc = crc32_combine(crc, crc_mib, static_cast<z_off_t>(mib.size()));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(despues.data()), static_cast<uInt>(despues.size()));
            e.crc = static_cast<std::uint32_t>(crc);
            // The shift is done in 64 bits and narrowed afterwards; 2048 MiB gives 2,147,483,648,
            // which still fits the field.
            e.tamano = static_cast<std::uint32_t>(antes.size() + despues.size() + (std::uint64_t{mebibytes} << 20));
        }
        deflateEnd(&z);
        entradas.push_back(std::move(e));
    }
    std::string zip;
    // Zip numbers are little-endian, low byte first whatever the host: 0x04034b50 comes out as 50
    // 4B 03 04.
    auto u16 = [&](std::uint32_t v) {
        zip.push_back(char(v & 0xFF));
        zip.push_back(char((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Order and widths are fixed by the zip format: version, flags, method (8 is deflate), time,
    // date, CRC, packed size, unpacked size, name length and extra length.
    auto cabecera = [&](const Entrada& e) {  // the fields shared by the local and the central header
        u16(20);
        u16(0);
        u16(8);
        u16(0);
        u16(0x21);
        u32(e.crc);
        u32(static_cast<std::uint32_t>(e.datos.size()));
        u32(e.tamano);
        u16(static_cast<std::uint32_t>(e.nombre.size()));
        u16(0);
    };
    for (auto& e : entradas) {
        // Taken before the signature is written, because the central directory must point at the
        // start of the local header.
        e.desplazamiento = static_cast<std::uint32_t>(zip.size());
        u32(0x04034b50);
        cabecera(e);
        zip += e.nombre;
        zip += e.datos;
    }
    // The directory goes after all the entries, and its start and length are needed by the closing
    // record, so both are measured from the growing buffer.
    const std::uint32_t inicio_directorio = static_cast<std::uint32_t>(zip.size());
    for (const auto& e : entradas) {
        u32(0x02014b50);
        u16(20);
        cabecera(e);
        u16(0);
        u16(0);
        u16(0);
        u32(0);
        u32(e.desplazamiento);
        zip += e.nombre;
    }
    const std::uint32_t largo_directorio = static_cast<std::uint32_t>(zip.size()) - inicio_directorio;
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(static_cast<std::uint32_t>(entradas.size()));
    u16(static_cast<std::uint32_t>(entradas.size()));
    u32(largo_directorio);
    u32(inicio_directorio);
    u16(0);
    std::ofstream(ruta, std::ios::binary).write(zip.data(), static_cast<std::streamsize>(zip.size()));
}

// A workbook of hand-written parts: `hojas` are (name, sheetData inner XML).
struct LibroManual {
    std::vector<std::pair<std::string, std::string>> hojas;
    std::vector<std::string> compartidos;
    std::string estilos;  // whole styles.xml, or empty
    // Marks the workbook as counting date serials from 1904 instead of the usual 1900 base.
    bool base_1904 = false;

    void guardar(const std::filesystem::path& ruta) const { crear_zip(ruta, partes()); }

    // The parts of the workbook: (name in the zip, content).
    std::vector<std::pair<std::string, std::string>> partes() const {
        std::string libro =
            "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
        if (base_1904) libro += "<workbookPr date1904=\"1\"/>";
        libro += "<sheets>";
        std::string rels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        std::vector<std::pair<std::string, std::string>> partes;
        for (std::size_t i = 0; i < hojas.size(); ++i) {
            // One number ties the three places together: the first sheet is sheetId 1,
            // relationship rId1 and file sheet1.xml. The later ids rIdS and rIdE cannot clash with
            // these.
            const std::string n = std::to_string(i + 1);
            libro += "<sheet name=\"" + hojas[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet" +
                    n + ".xml\"/>";
            partes.emplace_back(
                "xl/worksheets/sheet" + n + ".xml",
                "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                    hojas[i].second + "</sheetData></worksheet>");
        }
        libro += "</sheets></workbook>";
        if (!compartidos.empty()) {
            std::string sst =
                "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
            for (const auto& s : compartidos) sst += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
            sst += "</sst>";
            partes.emplace_back("xl/sharedStrings.xml", sst);
            rels +=
                "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        }
        if (!estilos.empty()) {
            partes.emplace_back("xl/styles.xml", estilos);
            rels +=
                "<Relationship Id=\"rIdE\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
        }
        rels += "</Relationships>";
        partes.emplace_back("xl/workbook.xml", libro);
        partes.emplace_back("xl/_rels/workbook.xml.rels", rels);
        return partes;
    }
};

// A source table from rows of texts; "" is a missing cell.
inline core::plataforma::TablaCeldas tabla_de(const std::vector<std::string>& columnas,
                                              const std::vector<std::vector<std::string>>& filas) {
    core::plataforma::TablaCeldas t;
    t.fijar_filas(filas.size());
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        core::plataforma::ColumnaCeldas c(columnas[j]);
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
    auto p = core::mapeador::proponer_mapeo({}, nullptr);
    for (const auto& [campo, columna] : campos) core::mapeador::buscar(p, campo)->campo_origen = columna;
    return p;
}

}  // namespace pruebas
