// dorva-consola objetivos: the month's sales and new clients per seller
// against the goals in force, and defining, withdrawing and listing a
// seller's monthly goals.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

namespace {

namespace pf = core::plataforma;
namespace obj = core::servicios::objetivos_ritmo_v1;

// Adjacent literals join into one text. Each line carries its own newline because fputs adds none.
constexpr const char* USO =
    "Uso: dorva-consola objetivos consultar [empresa_id] [mes|AUTO] [vendedor]\n"
    "     dorva-consola objetivos registrar <mes> <vendedor> <VENTAS|CLIENTES_NUEVOS> <valor> [empresa_id]\n"
    "     dorva-consola objetivos retirar <mes> <vendedor> <VENTAS|CLIENTES_NUEVOS> [empresa_id]\n"
    "     dorva-consola objetivos historial <mes> <vendedor> [empresa_id]\n";

// Returns the status as well as printing, so a bad call can be ended with a single return.
int uso() {
    std::fputs(USO, stderr);
    return 2;
}

// A new-client goal is a count: whole values read without decimals.
std::string conteo(const std::optional<double>& v) {
    if (!v) return "—";
    // The bound keeps the cast within the 64-bit range and inside the doubles that hold whole
    // numbers exactly. 12.0 takes this path; 12.5, or a whole value of 1e15 or more, is formatted
    // as a decimal below.
    if (std::floor(*v) == *v && std::abs(*v) < 1e15) return pf::miles_entero(static_cast<std::int64_t>(*v));
    return pf::numero(*v, 2, true);
}

// The metric decides the unit, since both kinds of goal share one numeric field: sales print as
// money, the other as a count.
std::string valor_meta(const std::string& metrica, double v) {
    return metrica == obj::VENTAS ? pf::dinero(v) : conteo(v);
}

// Prints one line for whatever the record covers: consultar uses it for the focus, each seller and
// the company. Segments that do not apply are replaced by a dash or an empty string.
void imprimir_ficha(const obj::Ficha& f) {
    const auto& r = f.ritmo;
    const obj::Cumplimiento c = obj::cumplimiento(f);
    // Amounts as money, like the rest of the console; the new-client goal is
    // a count. While only some sellers hold a goal, the team's goal is set
    // against their sale, its projection and gap are theirs, and the line says
    // so. A month with no sale loaded has no sale, nor progress: "—".
    const auto venta = [&c](double v) { return c.mes_sin_ventas ? std::string("—") : pf::dinero(v); };
    // The days segment tests only dias_operativos before reading both counts, so the two must be
    // set together. The reason at the end appears only when there is one.
    pf::imprimir("  " + f.vendedor + " | venta " + venta(f.venta) +
                 (c.parcial ? " | venta con meta " + venta(c.venta) : std::string()) + " | meta " + pf::dinero(f.meta) +
                 " | avance " + pf::porcentaje(c.avance_pct) + " | nuevos " + std::to_string(f.nuevos) +
                 " | meta nuevos " + conteo(f.meta_altas) + (c.parcial ? " | proyección con meta " : " | proyección ") +
                 pf::dinero(r.proyeccion) + " | brecha " + pf::dinero(r.brecha) + " | ritmo " +
                 pf::dinero(r.ritmo_necesario) + " | días " +
                 (r.dias_operativos ? std::to_string(*r.dias_transcurridos) + "/" + std::to_string(*r.dias_operativos)
                                    : std::string("—")) +
                 (r.motivo ? " | " + *r.motivo : std::string()));
}

// Arguments go by position after the action word, so naming a seller means giving company and
// month as well, as in "consultar 1 AUTO <vendedor>". Left out, they default to company 1, AUTO
// and all sellers.
int consultar(const consola::Argumentos& args) {
    if (args.size() > 4) return uso();
    std::int64_t empresa = 1;
    if (args.size() > 1) {
        const auto e = consola::leer_empresa_id(args[1]);
        if (!e) return 2;
        empresa = *e;
    }
    const std::string mes = args.size() > 2 ? args[2] : "AUTO";
    const std::string vendedor = args.size() > 3 ? args[3] : obj::TODOS;
    const auto c = obj::consultar(core::database::DB_PATH(), empresa, mes, vendedor);
    // Leaves before the dates and records are used, with status 0, as having no sales is a valid
    // answer.
    if (c.sin_ventas) {
        pf::imprimir("Sin ventas registradas.");
        return 0;
    }
    // The cut the month's sales reach, not the day a month over is read to.
    pf::imprimir("Mes " + c.mes + " (" + c.inicio + " a " + c.fin + "), corte " + c.corte.value_or("—") +
                 ", última venta " + c.ultima.value_or("—") + ". " + c.operativos);
    pf::imprimir("Foco:");
    imprimir_ficha(c.foco);
    pf::imprimir("Vendedores:");
    for (const auto& f : c.vendedores) imprimir_ficha(f);
    pf::imprimir("Empresa:");
    imprimir_ficha(c.empresa);
    pf::imprimir(c.aviso_altas);
    return 0;
}

// Keeps an absent company apart from an unreadable one: absent gives 1, while a rejected text
// gives an empty optional, on which callers return 2.
std::optional<std::int64_t> empresa_en(const consola::Argumentos& args, std::size_t posicion) {
    if (args.size() <= posicion) return 1;
    return consola::leer_empresa_id(args[posicion]);
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return uso();
    const std::string& accion = args[0];
    const auto path = core::database::DB_PATH();
    if (accion == "consultar") return consultar(args);
    if (accion == "registrar") {
        // Sizes count the action word: month, seller, metric and value make 5, and the optional
        // company is the sixth, at index 5.
        if (args.size() < 5 || args.size() > 6) return uso();
        const auto empresa = empresa_en(args, 5);
        if (!empresa) return 2;
        // Runs only once the argument count and company have been accepted, so a bad call ends
        // before any write preparation.
        consola::preparar_escritura();
        // The value is handed over as the text typed; nothing here converts it to a number or
        // checks it.
        obj::registrar(path, *empresa, args[1], obj::VENDEDOR, args[2], args[3], pf::Valor{args[4]});
        pf::imprimir("Meta registrada.");
        return 0;
    }
    if (accion == "retirar") {
        if (args.size() < 4 || args.size() > 5) return uso();
        // There is no value argument in this action, so the company sits one place earlier than in
        // registrar.
        const auto empresa = empresa_en(args, 4);
        if (!empresa) return 2;
        consola::preparar_escritura();
        // Withdrawal goes through the same function as registration, with no value and the last
        // flag set to true.
        obj::registrar(path, *empresa, args[1], obj::VENDEDOR, args[2], args[3], std::nullopt, true);
        pf::imprimir("Meta retirada.");
        return 0;
    }
    if (accion == "historial") {
        if (args.size() < 3 || args.size() > 4) return uso();
        const auto empresa = empresa_en(args, 3);
        if (!empresa) return 2;
        // Listing needs no write preparation. It covers both metrics of the seller's month, so
        // each event prints its own.
        const auto h = obj::historial(path, *empresa, args[1], obj::VENDEDOR, args[2]);
        pf::imprimir(pf::cantidad(static_cast<std::int64_t>(h.size()), "evento", "eventos"));
        // An event without a value is shown as "retirada"; otherwise its metric chooses between
        // money and count.
        for (const auto& e : h)
            pf::imprimir("  " + e.fecha + " | " + e.metrica + " | " + e.accion + " | " +
                         (e.valor ? valor_meta(e.metrica, *e.valor) : std::string("retirada")));
        return 0;
    }
    return uso();
}

const consola::RegistroSubcomando registro{
    "objetivos", "objetivos <consultar|registrar|retirar|historial> ...",
    "Objetivos mensuales por vendedor: avance, ritmo del mes en curso y registro de metas.", ejecutar};

}  // namespace
