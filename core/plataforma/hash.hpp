#pragma once
// SHA-256 digests as 64 lowercase hexadecimal characters.
#include <filesystem>
#include <string>
#include <string_view>

namespace core::plataforma {

// Digest of the given bytes.
std::string sha256_hex(std::string_view bytes);

// Digest of a file's bytes, read in blocks of 1 MiB (the whole file is never
// held in memory). Throws ErrorArchivoNoEncontrado when the file does not
// exist and ErrorSistema when it cannot be read.
std::string sha256_archivo(const std::filesystem::path& ruta);

}  // namespace core::plataforma
