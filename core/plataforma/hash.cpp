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

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw ErrorEjecucion("No se pudo iniciar el cálculo SHA-256.");
    }
    void agregar(const void* datos, std::size_t n) {
        if (n > 0 && EVP_DigestUpdate(ctx_.get(), datos, n) != 1)
            throw ErrorEjecucion("Falló el cálculo SHA-256.");
    }
    std::string hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), md, &n) != 1) throw ErrorEjecucion("Falló el cálculo SHA-256.");
        static const char* const digitos = "0123456789abcdef";
        std::string r;
        r.reserve(2 * n);
        for (unsigned int i = 0; i < n; ++i) {
            r += digitos[md[i] >> 4];
            r += digitos[md[i] & 0xF];
        }
        return r;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.agregar(bytes.data(), bytes.size());
    return h.hex();
}

std::string sha256_archivo(const std::filesystem::path& ruta) {
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec))
        throw ErrorArchivoNoEncontrado("No se encontró el archivo: " + ruta.string());
    if (std::filesystem::is_directory(ruta, ec))
        throw ErrorSistema("La ruta no es un archivo: " + ruta.string());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(ruta.c_str(), "rb"), std::fclose);
    if (!f) throw ErrorSistema("No se pudo abrir el archivo " + ruta.string() + ": " + std::strerror(errno));
    Sha256 h;
    std::vector<unsigned char> bloque(BLOQUE);
    for (;;) {
        const std::size_t n = std::fread(bloque.data(), 1, bloque.size(), f.get());
        h.agregar(bloque.data(), n);
        if (n < bloque.size()) {
            if (std::ferror(f.get())) throw ErrorSistema("No se pudo leer el archivo: " + ruta.string());
            break;
        }
    }
    return h.hex();
}

}  // namespace core::plataforma
