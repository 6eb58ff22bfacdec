// dorva-consola crecer-backtest <adopcion|rolling|analisis|confianza|estabilidad> [empresa_id]
//     [--inicio AAAA-MM-DD] [--fin AAAA-MM-DD] [--corte AAAA-MM-DD] [--horizonte N] [--paso N]
//     [--permitir-diferencias]
// Console reports of the grow engine backtests for one company. Without
// --inicio the calendar starts at the first VENTA day; without --corte the
// single-cut backtest runs at the last cut whose horizon is complete.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/motores/crecer/crecer_backtest_estabilidad.hpp"
#include "core/motores/crecer/crecer_confianza_backtest.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/texto.hpp"

namespace {

namespace m = core::motores;

// Runs one of five backtests over a company's sales history, with dates and steps taken from
// options. ejecutar first reads all the words into o and corte, then loads the history once, fills
// in the missing start date, and passes the same history to the backtest chosen. Wrong words end
// with 2; an exception while loading or running is printed and ends with 1. The cut date serves
// only the "adopcion" report, while the other four take the whole set of options.
constexpr const char* USO =
    "crecer-backtest <adopcion|rolling|analisis|confianza|estabilidad> [empresa_id] [--inicio AAAA-MM-DD] "
    "[--fin AAAA-MM-DD] [--corte AAAA-MM-DD] [--horizonte N] [--paso N] [--permitir-diferencias]";

// Returns the exit code as well as printing, so that callers can leave with a single "return
// uso();".
int uso() {
    std::fprintf(stderr, "Uso: dorva-consola %s\n", USO);
    return 2;
}

// First VENTA day of the history (the default start of the calendar).
core::plataforma::Fecha primera_venta(const m::ContextoAnalisis& h) {
    const auto& l = h.lineas();
    std::optional<core::plataforma::Fecha> r;
    const auto f = l.fechas("fecha");
    const auto t = l.textos("tratamiento_movimiento");
    // The whole history is scanned and the smallest date kept, so the rows need no order. Validity
    // is tested before the values are read, and trimming and upper case make " venta " count as
    // "VENTA".
    for (std::size_t i = 0; i < l.filas(); ++i)
        if (f.valido(i) && t.valido(i) && core::plataforma::recortar(core::plataforma::mayusculas(t[i])) == "VENTA" &&
            (!r || f[i] < *r))
            r = f[i];
    // Stops the command when there is no sale to start from; ejecutar catches it, prints this
    // message and returns 1.
    if (!r) throw core::plataforma::ErrorValor("No existen movimientos VENTA.");
    return *r;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return uso();
    const std::string informe = args[0];
    std::int64_t empresa_id = 1;
    m::crecer_backtest_rolling::OpcionesBacktest o;
    m::crecer::FechaCorte corte;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the word after the option and moves i onto it, so that the loop does not read the
        // value again as an option. With "rolling --paso 3", i is 1 at "--paso", becomes 2 here,
        // and the loop goes on from 3. An option at the very end gives an empty result.
        const auto valor = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--permitir-diferencias") {
            o.permitir_diferencias_segmento = true;
        } else if (a == "--inicio" || a == "--fin" || a == "--corte") {
            const auto v = valor();
            if (!v) return uso();
            (a == "--inicio" ? o.fecha_inicio : a == "--fin" ? o.fecha_fin : corte) = *v;
        } else if (a == "--horizonte" || a == "--paso") {
            const auto v = valor();
            // A missing value and one that is not a whole number both leave n empty, so one test
            // covers them.
            const auto n = v ? core::plataforma::entero_desde_texto(*v) : std::nullopt;
            if (!n) return uso();
            (a == "--horizonte" ? o.horizonte_dias : o.paso_meses) = *n;
        } else if (i == 1) {
            // The company is accepted only as the word right after the report name. "rolling 2
            // --paso 3" reads company 2, but "rolling --paso 3 2" reaches the final else and
            // prints the usage.
            const auto n = consola::leer_empresa_id(a);
            if (!n) return 2;
            empresa_id = *n;
        } else {
            return uso();
        }
    }
    try {
        const auto historia = m::crecer::cargar_contexto_crecer(empresa_id);
        // Done only when no start was given, and before any report runs, as the reports that take
        // o need the date in it.
        if (!o.fecha_inicio) o.fecha_inicio = primera_venta(*historia);
        if (informe == "adopcion") {
            // The cut goes back from the latest sale by the horizon, so that all the days to be
            // checked already have data. With a latest sale on 2024-06-30 and a horizon of 90
            // days, the cut is 2024-04-01.
            if (!corte)
                corte = m::crecer_backtest_rolling::obtener_fecha_maxima_venta(historia->lineas()) -
                        static_cast<std::int32_t>(o.horizonte_dias);
            m::crecer_backtest::mostrar_resultados(
                m::crecer_backtest::ejecutar_crecer_backtest(*historia, corte, o.horizonte_dias));
        } else if (informe == "rolling") {
            m::crecer_backtest_rolling::mostrar_resultados(
                m::crecer_backtest_rolling::ejecutar_backtest_rolling(*historia, o));
        } else if (informe == "analisis") {
            m::crecer_backtest_analisis::mostrar_resultados(
                m::crecer_backtest_analisis::ejecutar_analisis_backtest(*historia, o));
        } else if (informe == "confianza") {
            m::crecer_confianza_backtest::mostrar_resultados(
                m::crecer_confianza_backtest::ejecutar_backtest_confianza(*historia, o));
        } else if (informe == "estabilidad") {
            m::crecer_backtest_estabilidad::mostrar_resultados(
                m::crecer_backtest_estabilidad::ejecutar_estabilidad_backtest(*historia, o));
        } else {
            // The report name is compared only after the history has been loaded, so a failure to
            // load is told before an unknown name.
            return uso();
        }
    } catch (const std::exception& e) {
        // The backtest's own messages as they are; a technical failure (a
        // damaged store) in Spanish, as every console command says it.
        core::plataforma::avisar_si_dano(e);  // damage met while reading: the record stops vouching
        const bool tecnico = core::plataforma::fallo_tecnico(e).has_value();
        std::fprintf(stderr, "%s\n", tecnico ? core::plataforma::describir(e).c_str() : e.what());
        return 1;
    }
    return 0;
}

const consola::RegistroSubcomando registro("crecer-backtest", USO,
                                           "Backtests de CRECER (adopción, rodante, análisis, confianza, estabilidad)",
                                           ejecutar);

}  // namespace
