// dorva-consola recuperar <clientes|productos|consolidado> [empresa_id]:
// console reports of the RECUPERAR engine for one company.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/recuperar/recuperar.hpp"
#include "core/motores/recuperar/recuperar_consolidado.hpp"
#include "core/motores/recuperar/recuperar_sku.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using consola::Informe;

// The table is a function-local static, built on the first call and kept until the program ends,
// so the returned reference stays valid for ejecutar. Each entry passes the company id to one
// engine's run function and hands the result straight to the print function of that same
// namespace, which keeps an engine and its printer from being mixed.
const consola::TablaInformes& informes() {
    namespace m = core::motores;
    static const consola::TablaInformes lista{
        {"clientes", [](std::int64_t e) { m::recuperar::mostrar_resultados(m::recuperar::ejecutar_recuperar(e)); }},
        {"productos",
         [](std::int64_t e) { m::recuperar_sku::mostrar_resultados(m::recuperar_sku::ejecutar_recuperar_sku(e)); }},
        {"consolidado",
         [](std::int64_t e) {
             namespace c = m::recuperar_consolidado;
             c::mostrar_resultados(c::ejecutar_recuperar_consolidado(e));
         }},
    };
    return lista;
}

// "recuperar" is the same word the registration below uses, so the two must change together.
int ejecutar(const consola::Argumentos& args) { return consola::ejecutar_informe("recuperar", informes(), args); }

// Built during static initialisation, where it just takes the address of ejecutar; no engine runs
// until that function is called.
const consola::RegistroSubcomando registro{
    "recuperar", "recuperar <clientes|productos|consolidado> [empresa_id]",
    "Ejecuta el motor RECUPERAR de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace
