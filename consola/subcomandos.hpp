#pragma once
// Subcommands of dorva-consola. Each one lives in its own consola/cmd_*.cpp
// and registers itself with a static RegistroSubcomando.
#include <functional>
#include <string>
#include <vector>

namespace consola {

using Argumentos = std::vector<std::string>;
using Accion = std::function<int(const Argumentos&)>;

struct Subcomando {
    std::string nombre;
    std::string uso;    // e.g. "importar <archivo> <empresa>"
    std::string ayuda;  // one line
    Accion accion;
};

std::vector<Subcomando>& subcomandos();

struct RegistroSubcomando {
    RegistroSubcomando(std::string nombre, std::string uso, std::string ayuda, Accion accion) {
        subcomandos().push_back({std::move(nombre), std::move(uso), std::move(ayuda), std::move(accion)});
    }
};

}  // namespace consola

#include <cstdint>
#include <optional>
#include <utility>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"

namespace consola {

// Before a writer subcommand's first write, once its arguments are read:
// brings the store up to date and checks it, creating it when there is none
// (`bootstrap_bd::asegurar_base_actual`), once per process. The console
// prepares an existing store before any writer runs; a folder without one
// gets its store only here, so that a usage error or a missing file stores
// nothing, not even an empty store.
void preparar_escritura();

// A console report of one company.
using Informe = std::function<void(std::int64_t empresa_id)>;
using TablaInformes = std::vector<std::pair<std::string, Informe>>;

// The company id written in `texto`. A text that is not an integer prints
// "empresa_id debe ser un número entero: <texto>" on the error output and
// gives nothing.
std::optional<std::int64_t> leer_empresa_id(const std::string& texto);

// A day written "AAAA-MM-DD" in an argument or an option; a text of another
// form, or a day not on the calendar ("2005-02-31"), raises
// `plataforma::no_es_fecha`, which the console prints with status 1, as
// every other date it is given.
core::plataforma::Fecha leer_fecha(const std::string& texto);
// A month written "AAAA-MM"; anything else raises `plataforma::no_es_mes`.
std::string leer_mes(const std::string& texto);

// The option --periodo, in the one form every command takes:
// "--periodo=CODIGO", or "--periodo CODIGO" (the code is then the next
// argument, and `i` moves onto it). Nothing when `args[i]` is not that option.
// A code the results' periods do not know, or a missing one, prints
// "Periodo desconocido: …" on the error output and gives "" (status 2 for
// the caller).
std::optional<std::string> opcion_periodo(const Argumentos& args, std::size_t& i);
// A period code given as a bare word, checked as above: "" when unknown.
std::string codigo_periodo(const std::string& codigo);

// A record's fields in their stored order, "campo=valor | campo=valor", each
// value as a person reads it: amounts rounded to two decimals, whole numbers
// as digits, dates and texts as stored, "—" for nothing.
std::string campos_legibles(const core::plataforma::Registro& registro);

// The report names of a table joined by "|".
std::string nombres_informes(const TablaInformes& informes);

// "<comando> <informe> [empresa_id]": runs the named report of the table for
// the company (1 when absent). A wrong number of arguments, a company id that
// is not an integer or an unknown report prints the usage on the error output
// and gives status 2.
int ejecutar_informe(const std::string& comando, const TablaInformes& informes, const Argumentos& args);

}  // namespace consola
