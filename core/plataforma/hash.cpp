/*
 * Computes SHA-256 through OpenSSL's EVP interface and writes it as hexadecimal. The constructor
 * starts the digest, `actualizar` feeds it any number of pieces in order, and `hex` closes it; the
 * two free functions run that sequence over a buffer or a file.
 */
#include "core/plataforma/hash.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/plataforma/errores.hpp"

namespace core::plataforma {

namespace {

constexpr std::size_t BLOQUE = 1048576;

}  // namespace

// The owning pointer frees the context even when the `Sha256` constructor throws.
struct Sha256::Estado {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : estado_(std::make_unique<Estado>()) {
    if (!estado_->ctx || EVP_DigestInit_ex(estado_->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw ErrorEjecucion("No se pudo iniciar el cálculo SHA-256.");
}

// Defined here, where `Estado` is complete, as unique_ptr needs to destroy it.
Sha256::~Sha256() = default;

void Sha256::actualizar(std::string_view datos) {
    if (!datos.empty() && EVP_DigestUpdate(estado_->ctx.get(), datos.data(), datos.size()) != 1)
        throw ErrorEjecucion("Falló el cálculo SHA-256.");
}

std::string Sha256::hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Finalizing ends the context, so no `actualizar` may follow.
    if (EVP_DigestFinal_ex(estado_->ctx.get(), md, &n) != 1) throw ErrorEjecucion("Falló el cálculo SHA-256.");
    static const char* const digitos = "0123456789abcdef";
    std::string r;
    r.reserve(2 * n);
    for (unsigned int i = 0; i < n; ++i) {
        r += digitos[md[i] >> 4];
        r += digitos[md[i] & 0xF];
    }
    return r;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.actualizar(bytes);
    return h.hex();
}

std::string sha256_archivo(const std::filesystem::path& ruta) {
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec))
        throw ErrorArchivoNoEncontrado("No se encontró el archivo: " + ruta.string());
    // Checked before opening because on some systems fopen accepts a directory and just the read
    // fails.
    if (std::filesystem::is_directory(ruta, ec)) throw ErrorSistema("La ruta no es un archivo: " + ruta.string());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(ruta.c_str(), "rb"), std::fclose);
    if (!f) throw ErrorSistema("No se pudo abrir el archivo " + ruta.string() + ": " + std::strerror(errno));
    Sha256 h;
    std::vector<unsigned char> bloque(BLOQUE);
    for (;;) {
        const std::size_t n = std::fread(bloque.data(), 1, bloque.size(), f.get());
        h.actualizar(std::string_view(reinterpret_cast<const char*>(bloque.data()), n));
        // A short block means end or error, and ferror tells which. A file of exactly one block
        // takes a second read of 0 bytes.
        if (n < bloque.size()) {
            if (std::ferror(f.get())) throw ErrorSistema("No se pudo leer el archivo: " + ruta.string());
            break;
        }
    }
    return h.hex();
}

}  // namespace core::plataforma
