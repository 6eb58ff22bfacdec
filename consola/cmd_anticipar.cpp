// dorva-consola anticipar <clientes|clientes-senal|productos|productos-senal|consolidado> [empresa_id]:
// console reports of the ANTICIPAR engine for one company.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/motores/anticipar/anticipar_cliente.hpp"
#include "core/motores/anticipar/anticipar_cliente_senal.hpp"
#include "core/motores/anticipar/anticipar_consolidado.hpp"
#include "core/motores/anticipar/anticipar_sku.hpp"
#include "core/motores/anticipar/anticipar_sku_senal.hpp"
#include "core/plataforma/formato.hpp"

namespace {

using consola::Informe;

// Maps each report name on the command line to a function that runs one engine for the given
// company id and prints what it returns. The list is built on first use and kept, so the reference
// handed out stays valid.
const consola::TablaInformes& informes() {
    namespace m = core::motores;
    static const consola::TablaInformes lista{
        {"clientes",
         [](std::int64_t e) {
             // The result is a temporary that lives until the end of the full statement, so the
             // printer can read it by reference but must not keep it. The other entries follow the
             // same pattern.
             m::anticipar_cliente::mostrar_resultados(*m::anticipar_cliente::ejecutar_anticipar_cliente(e));
         }},
        {"clientes-senal",
         [](std::int64_t e) {
             namespace s = m::anticipar_cliente_senal;
             s::mostrar_resultados(*s::ejecutar_anticipar_cliente_senal(e));
         }},
        {"productos",
         [](std::int64_t e) { m::anticipar_sku::mostrar_resultados(*m::anticipar_sku::ejecutar_anticipar_sku(e)); }},
        {"productos-senal",
         [](std::int64_t e) {
             namespace s = m::anticipar_sku_senal;
             s::mostrar_resultados(*s::ejecutar_anticipar_sku_senal(e));
         }},
        {"consolidado",
         [](std::int64_t e) {
             namespace c = m::anticipar_consolidado;
             c::mostrar_resultados(*c::ejecutar_anticipar_consolidado(e));
         }},
    };
    return lista;
}

// Argument handling and the exit code are left to the shared report runner; this command
// contributes only its name and its table.
int ejecutar(const consola::Argumentos& args) { return consola::ejecutar_informe("anticipar", informes(), args); }

// The usage text repeats the report names by hand, so an entry added to or renamed in the table
// has to be changed here as well.
const consola::RegistroSubcomando registro{
    "anticipar", "anticipar <clientes|clientes-senal|productos|productos-senal|consolidado> [empresa_id]",
    "Ejecuta el motor ANTICIPAR de una empresa (por defecto la 1) y muestra su informe.", ejecutar};

}  // namespace
