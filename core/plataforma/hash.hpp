#pragma once
// SHA-256 digests as 64 lowercase hexadecimal characters.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace core::plataforma {

// Incremental SHA-256 for data that arrives in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void actualizar(std::string_view datos);
    // Lowercase hex digest; call once, at the end.
    std::string hex();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// Digest of the given bytes.
std::string sha256_hex(std::string_view bytes);

// Digest of a file's bytes, read in blocks of 1 MiB (the whole file is never
// held in memory). Throws ErrorArchivoNoEncontrado when the file does not
// exist and ErrorSistema when it cannot be read.
std::string sha256_archivo(const std::filesystem::path& ruta);

}  // namespace core::plataforma
