// Start-up bootstrap on an L-sized history: 1,000,000 sales lines, 5,000
// clients and 5,000 products over 4 years, written straight into the schema
// in a temporary application folder.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "principal_bench.hpp"
#include "app/ventana_principal.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/demo/demo_lifecycle.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int LINEAS = 1'000'000;
constexpr int CLIENTES = 5'000;
constexpr int PRODUCTOS = 5'000;
constexpr int DIAS = 4 * 365;

std::string fecha_de(int dia) {
    // Days from 2021-01-01, civil calendar.
    using namespace std::chrono;
    const year_month_day f{sys_days{year{2021} / January / 1} + days{dia}};
    char buf[11];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(f.year()), unsigned(f.month()), unsigned(f.day()));
    return buf;
}

std::string hex64(std::mt19937_64& rng) {
    static const char* h = "0123456789abcdef";
    std::string s(64, '0');
    for (int i = 0; i < 64; i += 16) {
        auto v = rng();
        for (int j = 0; j < 16; ++j, v >>= 4) s[i + j] = h[v & 0xF];
    }
    return s;
}

struct HistoriaL {
    fs::path carpeta;
    double segundos_carga = 0;

    bool conservar = false;

    HistoriaL() {
        std::FILE* nulo = std::fopen("/dev/null", "w");
        core::plataforma::redirigir_imprimir(nulo);
        // DORVA_BENCH_CARPETA keeps the generated history between runs (and reuses it).
        if (const char* fija = std::getenv("DORVA_BENCH_CARPETA"); fija && *fija) {
            conservar = true;
            carpeta = fija;
            fs::create_directories(carpeta);
            core::plataforma::fijar_carpeta_aplicacion(carpeta);
            if (fs::exists(core::database::DB_PATH())) return;
        } else {
            std::string plantilla = (fs::temp_directory_path() / "dorva-bench-XXXXXX").string();
            if (!mkdtemp(plantilla.data())) std::abort();
            carpeta = plantilla;
            core::plataforma::fijar_carpeta_aplicacion(carpeta);
        }
        core::bootstrap_bd::asegurar_base_actual();

        const auto inicio = std::chrono::steady_clock::now();
        auto con = core::database::conectar();
        core::sqlite_context::Transaccion t(con);
        std::mt19937_64 rng(20240501);
        con.exec("INSERT INTO empresas(nombre) VALUES ('Distribuidora Prueba')");
        for (int anio = 0; anio < 4; ++anio) {
            con.exec("INSERT INTO cargas(empresa_id, nombre_archivo, estado) VALUES (1, 'historia_" +
                     std::to_string(2021 + anio) + ".csv', 'COMPLETADA')");
        }
        {
            SQLite::Statement st(con,
                                 "INSERT INTO clientes(empresa_id, id_cliente_origen, razon_social, vendedor, "
                                 "canal, segmento, zona, estado, ciudad) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (int i = 1; i <= CLIENTES; ++i) {
                st.bind(1, "C" + std::to_string(i));
                st.bind(2, "Cliente número " + std::to_string(i) + " S.A. de C.V.");
                st.bind(3, "Vendedor " + std::to_string(i % 40));
                st.bind(4, i % 3 ? "MAYOREO" : "DETALLE");
                st.bind(5, "SEG" + std::to_string(i % 5));
                st.bind(6, "ZONA " + std::to_string(i % 12));
                st.bind(7, "Estado " + std::to_string(i % 32));
                st.bind(8, "Ciudad " + std::to_string(i % 200));
                st.exec();
                st.reset();
            }
        }
        {
            SQLite::Statement st(con,
                                 "INSERT INTO productos(empresa_id, sku_origen, producto, marca, categoria, familia) "
                                 "VALUES (1, ?, ?, ?, ?, ?)");
            for (int i = 1; i <= PRODUCTOS; ++i) {
                st.bind(1, "SKU-" + std::to_string(100000 + i));
                st.bind(2, "Producto de prueba " + std::to_string(i) + " 500 g");
                st.bind(3, "Marca " + std::to_string(i % 60));
                st.bind(4, "Categoría " + std::to_string(i % 25));
                st.bind(5, "Familia " + std::to_string(i % 120));
                st.exec();
                st.reset();
            }
        }
        SQLite::Statement st(
            con,
            "INSERT INTO ventas(empresa_id, carga_id, fecha, documento, linea_documento, tipo_documento, "
            "estado_documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, vendedor, canal, segmento, "
            "zona, estado, ciudad, almacen, sucursal, cantidad, venta_bruta, descuento, descuento_pct, venta_neta, "
            "impuestos, venta_con_impuestos, precio_unitario, costo_unitario, costo_total, moneda, tipo_cambio, "
            "fila_origen, huella_registro, ocurrencia_huella) "
            "VALUES (1, ?, ?, ?, ?, ?, 'VIGENTE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'MXN', 1.0, "
            "?, ?, 1)");
        std::uniform_int_distribution<int> cliente(1, CLIENTES), producto(1, PRODUCTOS), lineas_doc(1, 8);
        std::uniform_real_distribution<double> precio(5.0, 900.0), cantidad(1.0, 48.0), desc(0.0, 0.15);
        int documento = 0, linea = 0, lineas_en_doc = 0, cli = 1;
        for (int i = 0; i < LINEAS; ++i) {
            if (linea == lineas_en_doc) {
                ++documento;
                linea = 0;
                lineas_en_doc = lineas_doc(rng);
                cli = cliente(rng);
            }
            ++linea;
            const int dia = static_cast<int>(static_cast<long long>(i) * DIAS / LINEAS);
            const bool ajuste = (i % 97) == 0;
            const double q = ajuste ? -1.0 : std::floor(cantidad(rng));
            const double p = precio(rng);
            const double bruta = q * p, d = bruta * desc(rng), neta = bruta - d, imp = neta * 0.16;
            const double costo_u = p * 0.7;
            int k = 1;
            st.bind(k++, 1 + dia / 365 > 4 ? 4 : 1 + dia / 365);
            st.bind(k++, fecha_de(dia));
            st.bind(k++, "F-" + std::to_string(documento));
            st.bind(k++, std::to_string(linea));
            st.bind(k++, ajuste ? "NC" : "FAC");
            st.bind(k++, ajuste ? "AJUSTE" : "VENTA");
            st.bind(k++, cli);
            st.bind(k++, producto(rng));
            st.bind(k++, "Vendedor " + std::to_string(cli % 40));
            st.bind(k++, cli % 3 ? "MAYOREO" : "DETALLE");
            st.bind(k++, "SEG" + std::to_string(cli % 5));
            st.bind(k++, "ZONA " + std::to_string(cli % 12));
            st.bind(k++, "Estado " + std::to_string(cli % 32));
            st.bind(k++, "Ciudad " + std::to_string(cli % 200));
            st.bind(k++, "ALM" + std::to_string(cli % 4));
            st.bind(k++, "SUC" + std::to_string(cli % 6));
            st.bind(k++, q);
            st.bind(k++, bruta);
            st.bind(k++, d);
            st.bind(k++, bruta != 0 ? d / bruta * 100 : 0.0);
            st.bind(k++, neta);
            st.bind(k++, imp);
            st.bind(k++, neta + imp);
            st.bind(k++, p);
            st.bind(k++, costo_u);
            st.bind(k++, costo_u * q);
            st.bind(k++, i + 2);
            st.bind(k++, hex64(rng));
            st.exec();
            st.reset();
        }
        t.confirmar();
        segundos_carga = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    }

    ~HistoriaL() {
        std::error_code ec;
        if (!conservar) fs::remove_all(carpeta, ec);
    }
};

HistoriaL& historia() {
    static HistoriaL h;
    return h;
}

// The record beside the store that vouches for its checked state.
void olvidar_registro() { fs::remove(core::database::DB_PATH().string() + ".integridad"); }

// The full bootstrap of a store nobody vouches for (changed by another
// program): every iteration forgets the earlier answer and its record.
void BM_AsegurarBaseActual_L(benchmark::State& estado) {
    auto& h = historia();
    for (auto _ : estado) {
        core::bootstrap_bd::detalle::olvidar_verificaciones();
        olvidar_registro();
        auto r = core::bootstrap_bd::asegurar_base_actual();
        benchmark::DoNotOptimize(r);
        if (r.migracion_aplicada) estado.SkipWithError("migró en un arranque repetido");
    }
    if (h.segundos_carga > 0) estado.counters["carga_lineas_por_s"] = LINEAS / h.segundos_carga;
    estado.counters["mb_base"] = static_cast<double>(fs::file_size(core::database::DB_PATH())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AsegurarBaseActual_L)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bootstrap of the next import in a new process, on a store this
// program checked and has only written to since: the record answers; the
// page check (quick_check) runs before the first write when it is due, on
// the first process of a day (`dia_nuevo` 1), and not on a later one (0).
void BM_AsegurarBaseActualRegistrada_L(benchmark::State& estado) {
    namespace bd = core::bootstrap_bd;
    historia();
    (void)bd::asegurar_base_actual();  // checked, recorded
    const bool dia_nuevo = estado.range(0) != 0;
    for (auto _ : estado) {
        estado.PauseTiming();
        bd::detalle::olvidar_verificaciones();
        if (dia_nuevo && !bd::detalle::vencer_comprobacion_de_paginas())
            estado.SkipWithError("ningún registro avala la base");
        const int completas = bd::detalle::verificaciones_completas();
        const int rapidas = bd::detalle::verificaciones_rapidas();
        estado.ResumeTiming();
        auto r = bd::asegurar_base_actual();
        benchmark::DoNotOptimize(r);
        if (bd::detalle::verificaciones_completas() != completas)
            estado.SkipWithError("volvió a verificar una base registrada");
        if (bd::detalle::verificaciones_rapidas() - rapidas != (dia_nuevo ? 1 : 0))
            estado.SkipWithError("la comprobación de páginas no siguió su día");
    }
}
BENCHMARK(BM_AsegurarBaseActualRegistrada_L)
    ->ArgName("dia_nuevo")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What runs before the window now on a store the record vouches for: the
// schema steps; the page check, when due, and a full check still owed
// follow on a worker.
void BM_PrepararArranque_L(benchmark::State& estado) {
    historia();
    for (auto _ : estado) {
        core::bootstrap_bd::detalle::olvidar_verificaciones();
        auto r = core::bootstrap_bd::preparar_arranque();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PrepararArranque_L)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bootstrap of an import or an analysis once the full check of this
// process has answered "ok".
void BM_AsegurarBaseActualVerificada_L(benchmark::State& estado) {
    historia();
    core::bootstrap_bd::detalle::olvidar_verificaciones();
    (void)core::bootstrap_bd::verificar_integridad();
    for (auto _ : estado) {
        auto r = core::bootstrap_bd::asegurar_base_actual();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AsegurarBaseActualVerificada_L)->Unit(benchmark::kMillisecond)->Iterations(10);

// The engines' read of the history (the analysis context) without and with
// stored statistics; the label is SQLite's plan for the sales lines.
void BM_LecturaMotor_L(benchmark::State& estado) {
    historia();
    const bool con_estadisticas = estado.range(0) != 0;
    std::string plan;
    {
        auto con = core::database::conectar();
        if (con_estadisticas) {
            con.exec("ANALYZE ventas");  // as an import of a tenth or more of the table leaves it
        } else if (con.tableExists("sqlite_stat1")) {
            con.exec("DELETE FROM sqlite_stat1");
        }
        std::string sql = "EXPLAIN QUERY PLAN SELECT ";
        bool primera = true;
        for (const auto& c : core::motores::COLUMNAS_LINEAS()) {
            sql += primera ? "v." : ", v.";
            sql += c.nombre;
            primera = false;
        }
        sql += " FROM ventas_motor v WHERE v.empresa_id = 1";
        SQLite::Statement q(con, sql);
        while (q.executeStep()) {
            plan += (plan.empty() ? "" : " | ") + q.getColumn(3).getString();
        }
    }
    for (auto _ : estado) {
        auto ctx = core::motores::ContextoAnalisis::cargar(1);
        benchmark::DoNotOptimize(ctx);
    }
    estado.SetLabel(plan);
}
BENCHMARK(BM_LecturaMotor_L)->ArgName("estadisticas")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every bootstrap step but the integrity check, in the bootstrap's order.
void BM_BootstrapSinIntegridad_L(benchmark::State& estado) {
    historia();
    using core::sqlite_context::Transaccion;
    for (auto _ : estado) {
        core::database::crear_base_datos();
        {
            auto a = core::database::conectar();
            benchmark::DoNotOptimize(core::bootstrap_bd::detalle::_requiere_migracion_persistencia(a));
        }
        auto b = core::database::conectar();
        {
            Transaccion t(b, Transaccion::Modo::inmediata);
            core::migrar_evolucion_comercial_v1::asegurar_esquema(b);
            core::bootstrap_bd::detalle::_asegurar_equipo_asignaciones(b);
            core::demo_lifecycle::asegurar_estado(b);
            t.confirmar();
        }
        core::bootstrap_bd::detalle::_verificar_columnas(b);
    }
}
BENCHMARK(BM_BootstrapSinIntegridad_L)->Unit(benchmark::kMillisecond)->Iterations(20);

// The share of the integrity check alone, with SQLite's default page cache
// (2 MiB) and with the 64 MiB the bootstrap gives it.
void BM_IntegrityCheck_L(benchmark::State& estado) {
    historia();
    auto con = core::database::conectar();
    con.exec("PRAGMA cache_size = " + std::to_string(-estado.range(0) * 1024));
    for (auto _ : estado) {
        auto r = con.execAndGet("PRAGMA integrity_check").getString();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_IntegrityCheck_L)->ArgName("cache_mib")->Arg(2)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

// What `dorva-consola verificar` pays before its listing: the full check of
// every page and index of a store its record vouches for (checked today),
// which it runs whatever the record says.
void BM_Verificar_L(benchmark::State& estado) {
    namespace bd = core::bootstrap_bd;
    historia();
    (void)bd::asegurar_base_actual();  // checked, recorded
    for (auto _ : estado) {
        estado.PauseTiming();
        bd::detalle::olvidar_verificaciones();  // a new process
        const int completas = bd::detalle::verificaciones_completas();
        estado.ResumeTiming();
        auto r = bd::verificar_integridad_completa();
        benchmark::DoNotOptimize(r);
        if (bd::detalle::verificaciones_completas() != completas + 1)
            estado.SkipWithError("verificar no revisó toda la base");
    }
    estado.counters["mb_base"] = static_cast<double>(fs::file_size(core::database::DB_PATH())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Verificar_L)->Unit(benchmark::kMillisecond)->Iterations(3);

// Start-up to a painted window, as the program starts: the store's
// preparation before the window (the page check), then the main window built,
// shown and painted once. The full check that follows on a worker is not part
// of it. Arg 0: an empty store in a new folder; 1: the L history.
class VigiaPintura : public QObject {
public:
    bool pintada = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) pintada = true;
        return QObject::eventFilter(o, e);
    }
};

void BM_VentanaPintada(benchmark::State& estado) {
    const bool grande = estado.range(0) != 0;
    const fs::path anterior = core::plataforma::carpeta_aplicacion();
    fs::path vacia;
    if (grande) {
        historia();
    } else {
        std::string plantilla = (fs::temp_directory_path() / "dorva-bench-vacia-XXXXXX").string();
        if (!mkdtemp(plantilla.data())) std::abort();
        vacia = plantilla;
    }
    for (auto _ : estado) {
        estado.PauseTiming();
        core::bootstrap_bd::detalle::olvidar_verificaciones();
        if (!grande) {
            fs::remove_all(vacia / "data");
            core::plataforma::fijar_carpeta_aplicacion(vacia);
        }
        estado.ResumeTiming();
        const auto inicio = std::chrono::steady_clock::now();
        core::bootstrap_bd::preparar_arranque();
        auto ventana = std::make_unique<app::VentanaPrincipal>();
        VigiaPintura vigia;
        ventana->installEventFilter(&vigia);
        ventana->show();
        while (!vigia.pintada && std::chrono::steady_clock::now() - inicio < std::chrono::seconds(60)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        estado.SetIterationTime(s);
        estado.PauseTiming();
        if (!vigia.pintada) estado.SkipWithError("la ventana no se pintó");
        ventana->removeEventFilter(&vigia);
        ventana.reset();  // waits for the window's readers
        estado.ResumeTiming();
    }
    if (!grande) {
        std::error_code ec;
        fs::remove_all(vacia, ec);
        core::plataforma::fijar_carpeta_aplicacion(anterior);
    }
}
BENCHMARK(BM_VentanaPintada)
    ->ArgName("historia_L")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    QApplication::setApplicationName("DORVA");
    return bench::ejecutar(argc, argv, [] {});
}
