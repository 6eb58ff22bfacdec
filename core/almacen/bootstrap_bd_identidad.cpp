#include "core/almacen/bootstrap_bd_identidad.hpp"

#include "core/almacen/bootstrap_bd_wal.hpp"

namespace core::bootstrap_bd::identidad {

Cual cual_es(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta) {
    if (!sello || sello->id == 0 || sello->n == 0 || !cuenta) return Cual::sin_comparar;
    if (!sello->de(cuenta->id)) return Cual::otra;
    return cuenta->n < sello->n ? Cual::con_menos : Cual::la_registrada;
}

std::optional<std::string> rechazo(const std::filesystem::path& bd, const std::optional<registro::Sello>& sello,
                                   const std::optional<registro::Cuenta>& cuenta) {
    switch (cual_es(sello, cuenta)) {
        case Cual::con_menos: return registro::mensaje_perdida(cuenta->n, wal::contenido_de(bd), *sello);
        case Cual::otra: return registro::mensaje_otra_base(*cuenta, wal::contenido_de(bd), *sello);
        case Cual::sin_comparar:
        case Cual::la_registrada: break;
    }
    return std::nullopt;
}

}  // namespace core::bootstrap_bd::identidad
