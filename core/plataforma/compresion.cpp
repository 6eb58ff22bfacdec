/*
 * Compresses and decompresses whole in-memory buffers with zlib. Both loops hand over the input in
 * slices, grow the output string as it fills and trim it to the bytes written once zlib reports
 * the end of the stream. In each, `leido` counts input handed over, not yet necessarily consumed,
 * and `escrito` counts output produced.
 */
#include "core/plataforma/compresion.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace core::plataforma {

namespace {

// zlib counts the bytes available in a uInt, so larger buffers are passed in slices of at most 1
// GiB.
constexpr std::size_t TRAMO_ENTRADA = std::size_t{1} << 30;
constexpr std::size_t TRAMO_SALIDA = std::size_t{1} << 16;

std::string detalle(const z_stream& z, int codigo) {
    return z.msg != nullptr ? std::string(z.msg) : std::string(zError(codigo));
}

}  // namespace

std::string comprimir_zlib(std::string_view datos, int nivel) {
    if (nivel < -1 || nivel > 9)
        throw ErrorValor("Nivel de compresión no válido: " + std::to_string(nivel) + ". Debe estar entre -1 y 9.");
    z_stream z{};
    if (deflateInit(&z, nivel) != Z_OK) throw ErrorEjecucion("No se pudo iniciar la compresión zlib.");
    std::string salida;
    // This is only a first guess, bounded by one slice; longer output relies on the doubling
    // below, which the extra 64 bytes keep from starting at zero.
    salida.resize(std::min<std::size_t>(deflateBound(&z, static_cast<uLong>(std::min(datos.size(), TRAMO_ENTRADA))),
                                        TRAMO_ENTRADA) +
                  64);
    std::size_t leido = 0, escrito = 0;
    int codigo = Z_OK;
    while (codigo != Z_STREAM_END) {
        if (z.avail_in == 0 && leido < datos.size()) {
            const std::size_t n = std::min(datos.size() - leido, TRAMO_ENTRADA);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data() + leido));
            z.avail_in = static_cast<uInt>(n);
            leido += n;
        }
        if (escrito == salida.size()) salida.resize(salida.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(salida.data() + escrito);
        z.avail_out = static_cast<uInt>(std::min(salida.size() - escrito, TRAMO_ENTRADA));
        const uInt antes = z.avail_out;
        // Z_FINISH starts once the last slice is handed over and is repeated until Z_STREAM_END,
        // as zlib requires. Empty input finishes from the first round and still gives a valid
        // stream.
        codigo = deflate(&z, leido == datos.size() ? Z_FINISH : Z_NO_FLUSH);
        escrito += antes - z.avail_out;
        // Z_BUF_ERROR only means no progress with the present buffers; the next round supplies
        // more room.
        if (codigo != Z_OK && codigo != Z_STREAM_END && codigo != Z_BUF_ERROR) {
            const std::string mensaje = detalle(z, codigo);
            deflateEnd(&z);
            throw ErrorEjecucion("Falló la compresión zlib: " + mensaje);
        }
    }
    deflateEnd(&z);
    salida.resize(escrito);
    return salida;
}

std::string descomprimir_zlib(std::string_view datos, std::size_t limite_salida, RestoTrasFin resto) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw ErrorEjecucion("No se pudo iniciar la descompresión zlib.");
    // Releases the inflate state on every way out, the throws included.
    struct Cierre {
        z_stream* z;
        ~Cierre() { inflateEnd(z); }
    } cierre{&z};

    // One byte beyond the limit is enough to tell "exactly the limit" from "more".
    const std::size_t tope =
        limite_salida == std::numeric_limits<std::size_t>::max() ? limite_salida : limite_salida + 1;
    std::string salida;
    std::size_t leido = 0, escrito = 0;
    for (;;) {
        if (z.avail_in == 0 && leido < datos.size()) {
            const std::size_t n = std::min(datos.size() - leido, TRAMO_ENTRADA);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data() + leido));
            z.avail_in = static_cast<uInt>(n);
            leido += n;
        }
        if (escrito == salida.size()) {
            if (salida.size() >= tope) break;  // output beyond the limit
            // With a limit of 100000 the sizes run 65536, then 100001; filling that last byte
            // proves the excess.
            salida.resize(std::min(tope, std::max(salida.size() * 2, TRAMO_SALIDA)));
        }
        z.next_out = reinterpret_cast<Bytef*>(salida.data() + escrito);
        z.avail_out = static_cast<uInt>(std::min(salida.size() - escrito, TRAMO_ENTRADA));
        const uInt antes_salida = z.avail_out;
        const uInt antes_entrada = z.avail_in;
        const int codigo = inflate(&z, Z_NO_FLUSH);
        escrito += antes_salida - z.avail_out;
        if (codigo == Z_STREAM_END) {
            // The extra byte can be written by the same call that ends the stream, before the
            // check above sees a full buffer.
            if (escrito > limite_salida) break;
            // Counts what is left of the current slice plus the slices never handed over.
            const std::size_t sobrante = z.avail_in + (datos.size() - leido);
            if (sobrante > 0 && resto == RestoTrasFin::rechazar)
                throw ErrorSalidaZlib("Los datos comprimidos tienen " + std::to_string(sobrante) +
                                      " bytes después del final del flujo.");
            salida.resize(escrito);
            return salida;
        }
        if (codigo == Z_NEED_DICT || codigo == Z_DATA_ERROR || codigo == Z_STREAM_ERROR)
            throw ErrorFlujoZlib("Los datos comprimidos no son un flujo zlib válido: " + detalle(z, codigo) + ".");
        if (codigo == Z_MEM_ERROR) throw std::bad_alloc();
        // There is always output room here, so a call that moves nothing with all input used means
        // a truncated stream; empty input ends here too.
        const bool sin_avance = z.avail_in == antes_entrada && z.avail_out == antes_salida;
        if (sin_avance && z.avail_in == 0 && leido == datos.size())
            throw ErrorSalidaZlib("Los datos comprimidos están incompletos: el flujo zlib no llega a su final.");
    }
    throw ErrorSalidaZlib("Los datos descomprimidos superan el máximo permitido de " + std::to_string(limite_salida) +
                          " bytes.");
}

}  // namespace core::plataforma
