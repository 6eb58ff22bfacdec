// dorva-consola seguimiento <historial|estado|prueba>: the follow-up log of an
// opportunity's key, its current state, and the registry's self-test.
#include <cstdint>
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace {

namespace pf = core::plataforma;
namespace so = core::servicios::seguimiento_orbel;

constexpr const char* USO = "Uso: dorva-consola seguimiento <historial|estado> <oportunidad_id> | seguimiento prueba\n";

std::string texto(const pf::Valor& v) { return pf::es_nulo(v) ? "—" : pf::texto_valor(v); }

int ejecutar(const consola::Argumentos& args) {
    if (args.size() == 1 && args[0] == "prueba") {
        so::ejecutar_prueba();
        pf::imprimir("Prueba del registro de seguimiento completada.");
        return 0;
    }
    if (args.size() != 2 || (args[0] != "historial" && args[0] != "estado")) {
        std::fputs(USO, stderr);
        return 2;
    }
    const auto id = pf::entero_desde_texto(args[1]);
    if (!id) {
        std::fprintf(stderr, "oportunidad_id debe ser un número entero: %s\n", args[1].c_str());
        return 2;
    }
    SQLite::Database con = so::conectar(true);
    if (args[0] == "historial") {
        const auto filas = so::consultar_historial(con, *id);
        pf::imprimir("Historial de la oportunidad " + std::to_string(*id) + ": " + std::to_string(filas.size()) +
                     " gestión(es)");
        for (const auto& f : filas) {
            std::string linea;
            for (const auto& [campo, valor] : f) linea += (linea.empty() ? "" : " | ") + campo + "=" + texto(valor);
            pf::imprimir(linea);
        }
        return 0;
    }
    const auto e = so::consultar_estado(con, *id);
    pf::imprimir("estado: " + texto(e.estado));
    pf::imprimir("fecha_proxima_gestion: " + texto(e.fecha_proxima_gestion));
    pf::imprimir("resultado_gestion: " + texto(e.resultado_gestion));
    pf::imprimir("fecha: " + texto(e.fecha));
    pf::imprimir("seguimiento_id: " + texto(e.seguimiento_id));
    pf::imprimir(std::string("en agenda hoy: ") + (so::debe_aparecer_en_agenda(con, *id) ? "sí" : "no"));
    return 0;
}

const consola::RegistroSubcomando registro{
    "seguimiento", "seguimiento <historial|estado> <oportunidad_id> | seguimiento prueba",
    "Muestra el historial o el estado de seguimiento de una oportunidad, o ejecuta la prueba del registro.", ejecutar};

}  // namespace
