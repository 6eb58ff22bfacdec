#pragma once
// zlib streams (with the zlib header and checksum) for stored payloads.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/plataforma/errores.hpp"

namespace core::plataforma {

// The data is not a zlib stream (bad header, corrupt data, wrong checksum).
class ErrorFlujoZlib : public ErrorValor {
public:
    using ErrorValor::ErrorValor;
};

// The stream could not be taken whole: it ends before its end mark, it
// expands beyond the allowed size, or (when refused) bytes follow its end.
class ErrorSalidaZlib : public ErrorValor {
public:
    using ErrorValor::ErrorValor;
};

// Compresses with the given level (0 to 9, or -1 for zlib's default).
// Throws ErrorValor for any other level.
std::string comprimir_zlib(std::string_view datos, int nivel = 6);

enum class RestoTrasFin { rechazar, ignorar };

// Decompresses one whole zlib stream into at most `limite_salida` bytes
// (a stream of exactly that size is accepted). Throws ErrorSalidaZlib when
// the output would exceed the limit, when the stream does not reach its end
// mark, and, unless `resto` is `ignorar`, when bytes follow that end; throws
// ErrorFlujoZlib for data that is not a valid zlib stream.
std::string descomprimir_zlib(std::string_view datos, std::size_t limite_salida,
                              RestoTrasFin resto = RestoTrasFin::rechazar);

}  // namespace core::plataforma
