#pragma once
// The console import: reads, maps, normalises and classifies one sales file
// under the write lock, commits it as one load through the import commit
// (core/entrada/importador.hpp), checks it and runs the post-import
// analysis, printing numbered steps and a final report.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/entrada/calidad_datos_celdas.hpp"

namespace core::importador {

// The three outcomes of a console import, as its exit status.
inline constexpr int IMPORTACION_COMPLETA = 0;            // lines stored and analysed (or the file already loaded)
inline constexpr int IMPORTACION_SIN_GUARDAR = 1;         // nothing stored
inline constexpr int IMPORTACION_ANALISIS_PENDIENTE = 3;  // lines stored; the analysis is retried later

// Reads, maps, normalises, classifies and commits one sales file in one
// transaction, prints its steps and report, then runs the post-import
// analysis. A file already loaded is reported and is no failure. A failure
// before the commit is raised (nothing stored); once the lines are committed
// nothing is raised: a failure of the check or of the analysis after it ends
// the report with a Spanish line saying the lines are stored and the analysis
// is pending, and IMPORTACION_ANALISIS_PENDIENTE is returned.
// `elecciones` ({field: reading}) are the user's readings for the file's
// columns (see calidad_datos_v3::Antecedentes), kept for the company's next
// loads where a column needed them; one for a field the file does not map,
// or one most of its column's proofs contradict, is refused (ErrorValor,
// nothing stored). A column whose evidence is not one (split, thin, or
// nothing but its shape, the separator or the default speaking) and has no
// choice is said with both readings, and the import stores nothing: it
// raises ErrorValor naming every such column and its --leer values.
int importar_archivo(const std::filesystem::path& ruta_archivo, const std::string& nombre_empresa,
                     const calidad_datos_v3::LecturasCampo& elecciones = {});

// The readings --leer accepts, by the kind of field, as the readings'
// table names them: "punto_decimal o coma_decimal para un campo numérico
// (...) y dia_primero o mes_primero para fecha".
std::string lecturas_admitidas();

// A reading chosen on the command line, "campo=lectura" ("venta_neta=coma_decimal",
// "fecha=mes_primero", "costo_unitario=por_linea"), added to `elecciones`; or
// ErrorValor with a Spanish text naming what is accepted, or the two
// readings chosen for one field.
void leer_eleccion(const std::string& texto, calidad_datos_v3::LecturasCampo& elecciones);

// The last line of a console import that stored nothing.
std::string linea_sin_guardar(const std::exception& e);

namespace detalle {
// Called between a load's commit and its analysis, still in the turn of the
// store's loads: tests hold the import there (the console sets it from the
// environment, see consola/cmd_importar.cpp).
extern std::function<void()> tras_confirmar;
}  // namespace detalle

}  // namespace core::importador
