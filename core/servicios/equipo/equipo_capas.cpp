/*
 * Turns loosely typed stored values into the numbers and short display texts used by the
 * explanation layers. The lenient and strict number readers share one conversion and differ only
 * when it fails: one gives 0, the other throws.
 */
#include "core/servicios/equipo/equipo_capas.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::equipo_capas {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// `convertible` separates an empty value, which is a valid 0 even for the strict reader, from text
// that is no number.
std::optional<double> leer(const Valor& v, bool& convertible) {
    convertible = true;
    if (lr::texto_o_vacio(v).empty()) return 0.0;
    const auto r = pf::real_desde_valor(v);
    convertible = r.has_value();
    return r;
}

}  // namespace

double numero_o_cero(const Valor& v) {
    bool ok = false;
    return leer(v, ok).value_or(0.0);
}

double numero_estricto(const Valor& v) {
    bool ok = false;
    const auto r = leer(v, ok);
    if (!ok) throw pf::no_es_numero(pf::texto_valor(v));
    return *r;
}

std::string dinero_entero(double v) { return pf::dinero(v, 0); }

std::string texto_limpio(const Valor& v) { return pf::recortar(lr::texto_o_vacio(v)); }

// The sign is decided on the rounded text, so it agrees with the digits shown.
std::string con_signo(double porcentaje) {
    const std::string s = pf::fijo(porcentaje, 1);
    return s.starts_with('-') ? s : "+" + s;
}

std::string fecha_dmy(const Valor& v, const std::string& si_no) {
    if (pf::es_nulo(v)) return si_no;
    // Ten characters drop any time part: "2024-03-05 10:30:00" gives "05/03/2024".
    const auto f = pf::fecha_desde_iso(pf::texto_valor(v).substr(0, 10));
    return f ? pf::texto_dmy(*f) : si_no;
}

}  // namespace core::servicios::equipo_capas
