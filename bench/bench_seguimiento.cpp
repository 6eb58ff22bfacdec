// The SEGUIMIENTO board on an L-sized history (DORVA_BENCH_TAMANO=S for a
// quick run): one engine run with a main opportunity per client and a
// follow-up log of some 20,000 movements written through the registry's
// writer; then the board's reader (the view model, the current-data snapshot
// and the merge) and one filter pass that builds the grid for 1,000 and
// 5,000 cases. The reference of the same run: one GROUP BY client, product,
// month pass over the sales.
#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QComboBox>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "medidas_bench.hpp"
#include "principal_bench.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "tools/historial_bench.hpp"
#include "ui/seguimiento/seguimiento_vista_base.hpp"

namespace {

namespace sv = core::servicios::seguimiento_vista_base_v1;
namespace sp = core::servicios::seguimiento_panel;
namespace sdv = core::servicios::seguimiento_datos_vigentes_v18;
namespace sb = ui::seguimiento::seguimiento_vista_base_v1;
using core::plataforma::Valor;

tools::historial_bench::CarpetaBench g_bench;
using tools::historial_bench::FAMILIAS;
using tools::historial_bench::USUARIOS;
const auto& ESTADOS = tools::historial_bench::ESTADOS_GESTION;

// One run over every client and about 20,000 movements, unless written already.
void escribir_seguimiento() {
    namespace hb = tools::historial_bench;
    hb::escribir_gestiones(hb::escribir_ejecucion(hb::ejecucion_tablero()), 20000);
}

void preparar() {
    static const bool listo = [] {
        g_bench = tools::historial_bench::preparar("DORVA_BENCH_SEGUIMIENTO_DIR", "dorva-bench-seguimiento",
                                                   tools::historial_bench::tamano("DORVA_BENCH_TAMANO"));
        escribir_seguimiento();
        return true;
    }();
    (void)listo;
}

void BM_Referencia(benchmark::State& s) {
    preparar();
    bench::medir_referencia(s, bench::abrir_solo_lectura);
}

// The board's whole read as its worker makes it: view model, snapshot, merge.
void BM_LecturaTablero(benchmark::State& s) {
    preparar();
    const auto leer = sb::FuentesSeguimiento::predeterminadas().leer;
    std::size_t casos = 0;
    for (auto _ : s) casos = leer(1).fusion.casos.size();
    s.counters["casos"] = static_cast<double>(casos);
}

void BM_ConsultarSeguimientos(benchmark::State& s) {
    preparar();
    sp::VistaSeguimiento d;
    for (auto _ : s) d = sp::consultar_seguimientos(1);
    s.counters["historial"] = static_cast<double>(d.historial.size());
    s.counters["actuales"] = static_cast<double>(d.actuales.size());
}

void BM_VigentesSnapshot(benchmark::State& s) {
    preparar();
    std::size_t n = 0;
    for (auto _ : s) n = sdv::Vigentes().by_key.size();
    s.counters["claves"] = static_cast<double>(n);
}

void BM_FusionCasos(benchmark::State& s) {
    preparar();
    const auto d = sp::consultar_seguimientos(1);
    const sdv::Vigentes v;
    sv::Fusion f;
    for (auto _ : s) f = sv::fusionar(d, &v, core::plataforma::hoy_local());
    s.counters["casos"] = static_cast<double>(f.casos.size());
}

// A synthetic read of `n` cases, each with two movements.
sb::LecturaSeguimiento lectura_sintetica(int n) {
    sb::LecturaSeguimiento r;
    r.hoy = core::plataforma::hoy_local();
    for (int i = 0; i < n; ++i) {
        const std::string clave = std::to_string(i) + "::" + FAMILIAS[i % 4];
        core::plataforma::Registro f{{"clave_seguimiento", Valor{clave}},
                                     {"cliente", Valor{"Cliente " + std::to_string(i)}},
                                     {"estado", Valor{std::string(ESTADOS[i % 5])}},
                                     {"usuario", Valor{std::string(USUARIOS[i % 4])}},
                                     {"familia", Valor{std::string(FAMILIAS[i % 4])}},
                                     {"detector", Valor{std::string("3 SKU ABANDONADOS · RIESGO ALTO")}},
                                     {"fecha", Valor{core::plataforma::texto_iso(r.hoy - i % 40)}},
                                     {"comentario", Valor{std::string("Llamada de seguimiento")}}};
        r.datos.actuales.push_back(f);
        for (int k = 0; k < 2; ++k)
            r.datos.historial.push_back({{"clave_seguimiento", Valor{clave}},
                                         {"fecha", Valor{core::plataforma::texto_iso(r.hoy - k - i % 20)}},
                                         {"estado", Valor{std::string("POSPUESTO")}},
                                         {"usuario", Valor{std::string("ANA")}}});
    }
    r.fusion = sv::fusionar(r.datos, nullptr, r.hoy);
    return r;
}

// One filter pass: the rules over every case and one card per kept case.
void BM_PasadaFiltroTablero(benchmark::State& s) {
    const auto lectura = std::make_shared<sb::LecturaSeguimiento>(lectura_sintetica(static_cast<int>(s.range(0))));
    sb::PantallaSeguimiento p(1, nullptr, {}, {[lectura](std::int64_t) { return *lectura; }});
    p.resize(1366, 900);
    p.actualizar();
    while (!p.cargado_alguna_vez()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (auto _ : s) {
        p.mostrar_estado("TODOS");
        s.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s.ResumeTiming();
    }
    s.counters["tarjetas"] = static_cast<double>(p._tarjetas.size());
}

BENCHMARK(BM_Referencia)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LecturaTablero)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConsultarSeguimientos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VigentesSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FusionCasos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PasadaFiltroTablero)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return bench::ejecutar(argc, argv, [] { g_bench.retirar(); });
}
