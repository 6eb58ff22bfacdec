#pragma once
// Test support: every test process works in its own temporary application
// folder, never in a real data folder.
#include <filesystem>
#include <string>

namespace pruebas {

// The temporary application folder of this test process.
std::filesystem::path carpeta_prueba();

// A fresh, empty application folder under the process folder; it becomes the
// application folder (BASE_DIR) for the rest of the test.
std::filesystem::path nueva_carpeta_aplicacion(const std::string& nombre = "app");

// Reads a whole file as bytes.
std::string leer_archivo(const std::filesystem::path& ruta);

// Writes bytes to a file, creating folders.
void escribir_archivo(const std::filesystem::path& ruta, const std::string& contenido);

}  // namespace pruebas
