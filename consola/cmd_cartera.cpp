// dorva-consola cartera [empresa_id]: the portfolio state of every client of
// one company at the date of its latest real sale (nothing is stored).
// dorva-consola reactivaciones [empresa_id]: the operating-stage restarts the
// real sales show (nothing is stored).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/evolucion/reactivacion_operativa.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace {

using core::plataforma::imprimir;

// Two read-only reports on one company share this argument reading: at most one word, the company,
// with 1 when it is missing. Here args does not hold the command's name, so args[0] is already the
// company. Each command then opens its own connection, asks its service for the result and prints
// it as rows split by bars. An empty optional from here makes the command return 2, with the usage
// line printed if there were too many words.
std::optional<std::int64_t> empresa_de(const consola::Argumentos& args, const char* uso) {
    if (args.size() > 1) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", uso);
        return std::nullopt;
    }
    if (args.empty()) return 1;
    return consola::leer_empresa_id(args[0]);
}

// Shared by both reports for a cycle that may not exist: a dash keeps "no cycle known" apart from
// a cycle of 0.0 days.
std::string real_o_guion(const std::optional<double>& v) {
    return v ? core::plataforma::fijo(*v, 1) : std::string("—");
}

int cartera(const consola::Argumentos& args) {
    const auto empresa_id = empresa_de(args, "cartera [empresa_id]");
    if (!empresa_id) return 2;
    namespace ec = core::servicios::estado_cartera_v1;
    auto con = core::sqlite_context::abrir_analisis(core::database::DB_PATH());
    const ec::ResultadoCartera r = ec::clasificar_cartera(con, *empresa_id);
    imprimir("ESTADO DE CARTERA · " + r.version);
    // Without a real sale there is no cut date. This is a valid answer and not an error, hence the
    // 0, and the return also protects the *r.corte below, which needs a value.
    if (!r.corte) {
        imprimir("La empresa no tiene ventas reales: no hay corte que clasificar.");
        return 0;
    }
    imprimir("Corte: " + *r.corte + " · clientes: " + std::to_string(r.clientes));
    imprimir();
    // The count per state comes ready from the service; the rows further down are not added up
    // here.
    for (const auto& [estado, n] : r.distribucion) imprimir({"  ", estado + ":", std::to_string(n)});
    imprimir();
    imprimir("cliente | estado | días sin compra | ciclo | confianza | ventana | motivo");
    for (const ec::EstadoCartera& f : r.filas) {
        imprimir({std::to_string(f.cliente_id_orbel), "|", f.estado_cartera, "|",
                  f.dias_sin_compra ? std::to_string(*f.dias_sin_compra) : "—", "|", real_o_guion(f.ciclo_habitual),
                  "|", f.confianza_ciclo, "|", f.ventana_ciclo, "|", f.motivo_estado});
    }
    return 0;
}

int reactivaciones(const consola::Argumentos& args) {
    const auto empresa_id = empresa_de(args, "reactivaciones [empresa_id]");
    if (!empresa_id) return 2;
    namespace ro = core::servicios::reactivacion_operativa_v1;
    // Opened through a different helper than in cartera, one that is also given the opening words
    // of the message about a base that is not found.
    auto con = core::sqlite_context::abrir_lector_existente(core::database::DB_PATH(), "No se encontró la base: ");
    const auto lista = ro::detectar_reactivaciones_empresa(con, *empresa_id);
    // The size of the list goes in the title, so a company with no restarts still prints a 0 and
    // the column heading, then ends with 0.
    imprimir("REACTIVACIONES · " + std::string(ro::VERSION) + " · " + std::to_string(lista.size()));
    imprimir("cliente | reactivación | compra anterior | días inactivo | umbral | regla | ciclo previo");
    for (const ro::ReactivacionCliente& x : lista) {
        imprimir({std::to_string(x.cliente_id_orbel), "|", x.fecha_reactivacion, "|", x.fecha_ultima_compra_anterior,
                  "|", std::to_string(x.dias_inactivo), "|", core::plataforma::fijo(x.umbral_historica_dias, 1), "|",
                  x.regla_umbral, "|", real_o_guion(x.ciclo_previo)});
    }
    return 0;
}

const consola::RegistroSubcomando registro_cartera{
    "cartera", "cartera [empresa_id]",
    "Clasifica la cartera de una empresa (por defecto la 1) al corte de su última venta real.", cartera};

const consola::RegistroSubcomando registro_reactivaciones{
    "reactivaciones", "reactivaciones [empresa_id]",
    "Muestra los reinicios de etapa operativa que muestran las ventas reales de una empresa.", reactivaciones};

}  // namespace
