/*
 * Reduces stored states and user names to one comparison form and answers yes or no questions
 * about them. States pass through `estado_normal` before any test, and which of them close a case
 * comes from the table in `estados_caso`. User tests look for fragments of the name, while
 * evolution codes are compared exactly as given, with no normalising.
 */
#include "core/servicios/reglas/vocabulario_casos.hpp"

#include <algorithm>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/estados_caso.hpp"

namespace core::servicios::vocabulario_casos {

namespace pf = core::plataforma;

namespace {

std::string forma(const Valor& v) { return pf::es_nulo(v) ? std::string() : pf::forma_comparacion(pf::texto_valor(v)); }

bool contiene(const std::string& texto, std::string_view parte) { return texto.find(parte) != std::string::npos; }

}  // namespace

// "en gestión" becomes "EN GESTION" and then "EN_GESTION"; the blanks must go before the result
// can match the table's spelling.
std::string estado_normal(const Valor& estado) {
    std::string e = forma(estado);
    std::replace(e.begin(), e.end(), ' ', '_');
    if (e == "HECHA") return "HECHO";
    if (e == "PERDIDA") return "PERDIDO";
    return e;
}

// A word the table doesn't hold, the empty string of a null state included, yields no entry and so
// closes nothing.
bool cierre_normalizado(std::string_view normal) {
    const auto* e = estados_caso::estado(normal);
    return e && e->cierra;
}

bool estado_de_cierre(const Valor& estado) { return cierre_normalizado(estado_normal(estado)); }

bool estado_hecho(const Valor& estado) { return estado_normal(estado) == "HECHO"; }

std::string como_vuelve_un_caso_cerrado() {
    return "Se abre de nuevo, y vuelve a la agenda, si una carga posterior lo detecta otra vez y lo lee peor, o si "
           "reaparece después de una carga que no lo detectó; mientras las cargas no lo detecten sigue cerrado. Un "
           "cierre automático se abre con la siguiente carga que lo detecte, o en cuanto una persona lo asigne, lo "
           "gestione o lo comente; un HECHO o PERDIDO de una persona justo después lo confirma y no lo abre.";
}

// ORBEL and TORVANE must match whole, so a longer name that merely contains one isn't taken for
// the program.
bool es_usuario_sistema(const Valor& usuario) {
    const std::string u = forma(usuario);
    return contiene(u, "AUTOM") || u == "ORBEL" || u == "TORVANE";
}

bool es_proceso_automatico(const Valor& usuario) {
    const std::string u = forma(usuario);
    return contiene(u, "AUTOMATIC") && (contiene(u, "ORBEL") || contiene(u, "TORVANE"));
}

// Accepts the shorter "AUTOM", so "Orbel autom." gets the visible name although
// `es_proceso_automatico` rejects it.
std::string usuario_visible(const Valor& usuario) {
    const std::string u = forma(usuario);
    if (contiene(u, "AUTOM") && (contiene(u, "ORBEL") || contiene(u, "TORVANE"))) return USUARIO_AUTOMATICO_VISIBLE;
    return pf::es_nulo(usuario) ? std::string() : pf::recortar(pf::texto_valor(usuario));
}

bool evolucion_recuperada(std::string_view codigo) { return codigo == "RECUPERADO" || codigo == "CUBIERTO_RESUELTO"; }

bool evolucion_parcial(std::string_view codigo) {
    return codigo == "RECUPERACION_PARCIAL" || codigo == "MEJORA_PARCIAL";
}

}  // namespace core::servicios::vocabulario_casos
