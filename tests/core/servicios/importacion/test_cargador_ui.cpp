// The interface's import commit: one transaction, duplicates, count checks,
// and a base left exactly as it was by any failure before the commit.
#include <gtest/gtest.h>

#include <fstream>

#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/entrada/importador_soporte.hpp"

using namespace pruebas::importacion;
using core::cargador_ui::importar_desde_interfaz;
namespace detalle = core::importador::detalle;

namespace {

// The expected counts in the tests come from these five lines: the two F-1 lines and NC-1 are
// stored, F-2 is excluded and F-3 cannot be stored without a date. Changing a line here shifts
// totals, row numbers and messages in several tests.
const std::vector<std::string> ENERO = {
    "2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116",
    "2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116",  // the same line twice
    "2024-01-09,F-2,Factura,Cancelada,C2,Beto,Luis,A2,Té,1,50,58",   // EXCLUIR
    "2024-01-12,NC-1,Nota de crédito,Vigente,C2,Beto,Luis,A2,Té,-1,-50,-58",
    ",F-3,Factura,Vigente,C3,Caro,Luis,A1,Café,1,40,46.4",  // no date
};

// Returns a marker instead of failing when nothing is thrown, so the caller's EXPECT_EQ shows the
// missing exception as a plain text difference. Only std::exception is caught; any other type
// escapes and fails the test.
std::string mensaje_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<sin excepción>";
}

// Replaces one text cell of a table.
void fijar_texto(core::plataforma::TablaCeldas& t, const std::string& columna, std::size_t fila,
                 const std::optional<std::string>& valor) {
    // The column is rebuilt cell by cell, because c still refers to the table while the copy is
    // filled; the table is touched only at the end. An empty valor writes a null cell, and a fila
    // past the last row leaves the content as it was.
    const auto& c = t.columna(columna);
    core::plataforma::ColumnaCeldas nueva(columna);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        if (i != fila) nueva.agregar(c.celda(i));
        else if (valor) nueva.agregar_texto(*valor);
        else nueva.agregar_nulo();
    }
    t.agregar_columna(std::move(nueva));
}

// The failure hook is global and the tests store lambdas that capture their locals by reference.
// Clearing it in a destructor also covers a test that ends early, so no later test calls a lambda
// whose locals are gone.
struct SinPuntoDeFallo {
    ~SinPuntoDeFallo() { detalle::punto_de_fallo = nullptr; }
};

}  // namespace

TEST(CargadorUi, CargaCompletaConLineasSinFechaContadasAparte) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = archivo("enero.csv", ENERO);
    const Validado v = validar(ruta);
    // Validation and import are called separately here so that v can be compared with the result
    // and checked for changes afterwards.
    const auto r = importar_desde_interfaz(ruta, "EMPRESA PRUEBA", v.propuestas, v.clasificado, v.lecturas, v.hash);
    EXPECT_FALSE(v.clasificado.tiene("fila_origen"));  // the caller's table is not changed

    EXPECT_EQ(r.estado, "COMPLETADA");
    EXPECT_EQ(r.tipo_carga, "INICIAL");
    EXPECT_EQ(r.filas_archivo, 5);
    EXPECT_EQ(r.filas_excluidas, 1);
    // Prepared means every line that is not excluded, 5 - 1 = 4. It then splits into 3 inserted
    // and 1 undated.
    EXPECT_EQ(r.filas_preparadas, 4);
    EXPECT_EQ(r.filas_insertadas, 3);
    EXPECT_EQ(r.filas_duplicadas, 0);  // the undated line is no duplicate
    EXPECT_EQ(r.filas_sin_fecha, 1);
    EXPECT_EQ(r.advertencias, std::vector<std::string>{"1 línea importable no se guardó porque no tiene fecha."});
    EXPECT_EQ(r.lineas_venta, 2);
    EXPECT_EQ(r.lineas_ajuste, 1);
    // C1 and C2 only: C3 appears just on the undated line, which is not stored.
    EXPECT_EQ(r.clientes, 2);
    EXPECT_EQ(r.fecha_minima, "2024-01-05");  // stored lines only
    EXPECT_EQ(r.fecha_maxima, "2024-01-12");
    // 100 + 100 - 50 = 150: the repeated line counts twice and the credit note subtracts, while
    // the cancelled 50 and the undated 40 stay out.
    EXPECT_DOUBLE_EQ(r.venta_neta, 150.0);
    EXPECT_EQ(r.analisis_evolucion.estado, "PENDIENTE");
    EXPECT_EQ(r.analisis_evolucion.movimientos_nuevos, 3);
    EXPECT_EQ(r.analisis_evolucion.clientes_con_actividad, 2);
    EXPECT_FALSE(r.analisis_evolucion.ejecucion_antes_id.has_value());

    const auto j = core::cargador_ui::a_json(r);
    // A missing previous run has to appear as an explicit null, not as an absent key.
    EXPECT_EQ(j["analisis_evolucion"]["ejecucion_antes_id"], nullptr);
    // The object keeps insertion order; sorted by name, analisis_evolucion would come before
    // estado.
    EXPECT_EQ(j.begin().key(), "estado");

    const std::string id = std::to_string(r.carga_id);
    // the load row covers every line of the file, excluded ones included
    EXPECT_EQ(
        texto("SELECT estado||'|'||tipo_carga||'|'||fecha_minima||'|'||fecha_maxima||'|'||filas_archivo||'|'||"
              "filas_importadas||'|'||filas_excluidas||'|'||filas_duplicadas||'|'||nombre_archivo||'|'||hash_archivo "
              "FROM cargas WHERE carga_id=" +
              id),
        "COMPLETADA|INICIAL|2024-01-05|2024-01-12|5|3|1|0|enero.csv|" + v.hash);
    // Each pair is occurrence@file row. The header is row 1, so the twin F-1 lines are rows 2 and
    // 3 with occurrences 1 and 2, which keeps the second from being taken for a duplicate. Row 4
    // is excluded and row 6 has no date.
    EXPECT_EQ(texto("SELECT group_concat(ocurrencia_huella||'@'||fila_origen) FROM ventas"), "1@2,2@3,1@5");
    EXPECT_EQ(texto("SELECT estado_analisis||'|'||origen_analisis||'|'||movimientos_nuevos FROM analisis_cargas"),
              "PENDIENTE|AUTOMATICO_CARGA|3");
    EXPECT_NE(texto("SELECT detalle_json FROM analisis_cargas").find("\"calidad_datos\""), std::string::npos);
    EXPECT_EQ(texto("SELECT campo_origen FROM mapeos WHERE campo_orbel='vendedor'"), "Vendedor");
    // The rule is stored under kind and status joined by ' | ', so a cancelled invoice can be
    // treated differently from a valid one.
    EXPECT_EQ(texto("SELECT tratamiento FROM config_movimientos WHERE valor_origen='Factura | Cancelada'"), "EXCLUIR");
    EXPECT_EQ(texto("SELECT estado FROM dorva_demo_estado"), "REALES");
    EXPECT_NE(texto("SELECT fecha_ultima_carga FROM empresas"), "<null>");
}

TEST(CargadorUi, ImportesIlegiblesSeAvisanEnElCierre) {
    pruebas::nueva_carpeta_aplicacion();
    const auto r = importar(archivo("medias.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,100,116",
                                                   "2024-01-06,F-2,Factura,Vigente,C1,Ana,Luis,A1,Café,1,50 pesos,58",
                                                   "2024-01-07,F-3,Factura,Cancelada,C1,Ana,Luis,A1,Café,1,n/d,58"}));
    EXPECT_EQ(r.filas_insertadas, 2);
    // The line with '50 pesos' is stored but adds nothing to the sum, so only the 100 of F-1
    // remains.
    EXPECT_DOUBLE_EQ(r.venta_neta, 100.0);
    // the cancelled line is not imported and not counted
    EXPECT_EQ(r.advertencias, std::vector<std::string>{"1 línea importable tiene una venta neta que no se puede leer "
                                                       "en la columna 'Venta Neta' (por ejemplo '50 pesos'); se guardó "
                                                       "sin venta neta."});
}

TEST(CargadorUi, ArchivoRepetidoYCopiaGuardadaDeNuevo) {
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = archivo("enero.csv", ENERO);
    const auto primera = importar(ruta);
    const std::string antes = volcado();

    // Identical bytes are answered with a result, not an exception, and it points to the load that
    // already exists.
    const auto dup = importar(ruta);
    EXPECT_EQ(dup.estado, "DUPLICADO");
    EXPECT_EQ(dup.carga_id, primera.carga_id);
    EXPECT_EQ(dup.nombre_archivo, "enero.csv");
    EXPECT_TRUE(dup.fecha_carga.has_value());
    const auto j = core::cargador_ui::a_json(dup);
    // The duplicate answer is a short object of its own, without the counts of a completed load.
    EXPECT_EQ(j.size(), 4u);
    EXPECT_EQ(volcado(), antes);

    // the same lines saved again (other bytes) add no line: no load, nothing written
    std::string copia = pruebas::leer_archivo(ruta);
    // The extra line break gives the copy another hash, so the whole-file check no longer
    // recognises it and the rejection must come from comparing lines.
    copia += "\n";
    pruebas::escribir_archivo(ruta.parent_path() / "enero_copia.csv", copia);
    try {
        (void)importar(ruta.parent_path() / "enero_copia.csv");
        // Reached only if no exception came. A type other than ErrorValor is not caught below and
        // fails the test as well.
        ADD_FAILURE() << "una copia sin líneas nuevas no es una carga";
    } catch (const core::plataforma::ErrorValor& e) {
        // Of its five lines, one cancelled and one undated are never stored.
        EXPECT_NE(std::string(e.what()).find("Las 3 líneas que el archivo guardaría ya están guardadas en el "
                                             "histórico (el archivo ya se cargó, quizá guardado de nuevo con otro "
                                             "nombre); las otras 2 de sus 5 líneas no se guardarían (1 excluida y 1 "
                                             "sin fecha)."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(volcado(), antes);

    // a file with one more occurrence of a repeated line adds only that one
    auto tres = ENERO;
    // The file now holds the F-1 line three times. Occurrences 1 and 2 are already stored, as is
    // NC-1, so only occurrence 3 is new.
    tres.push_back(ENERO[0]);
    const auto r3 = importar(archivo("enero_tres.csv", tres));
    EXPECT_EQ(r3.filas_insertadas, 1);
    EXPECT_EQ(contar("SELECT MAX(ocurrencia_huella) FROM ventas"), 3);
}

TEST(CargadorUi, RechazosConSusMensajesSinTocarLaBase) {
    pruebas::nueva_carpeta_aplicacion();
    (void)importar(archivo("base.csv", {"2023-12-01,F-0,Factura,Vigente,C1,Ana,Luis,A1,Café,1,10,11.6"}));
    // A load is stored first so that the snapshot has real rows, and each rejection below is
    // compared with it.
    const std::string antes = volcado();

    // a line to review
    auto revisar = ENERO;
    // 'Remisión' has no treatment assigned, so this single line is enough to stop the whole file.
    revisar.push_back("2024-01-20,R-1,Remisión,Vigente,C1,Ana,Luis,A1,Café,1,10,11.6");
    EXPECT_EQ(mensaje_de([&] { (void)importar(archivo("revisar.csv", revisar)); }),
              "Existe 1 línea pendiente de clasificación.");
    EXPECT_EQ(volcado(), antes);

    // a line without movement kind
    const auto ruta = archivo("enero.csv", ENERO);
    Validado v = validar(ruta);
    // Only the classified table is altered, after validation counted 4 importable lines. Row 0
    // drops out of the preparation, leaving 3, and the import must refuse rather than store fewer
    // lines than were validated.
    fijar_texto(v.clasificado, "tratamiento_movimiento", 0, std::nullopt);
    EXPECT_EQ(
        mensaje_de([&] {
            (void)importar_desde_interfaz(ruta, "EMPRESA PRUEBA", v.propuestas, v.clasificado, v.lecturas, v.hash);
        }),
        "La cantidad de registros importables no coincide con la validación previa. Esperados: 4. Preparados: 3.");
    EXPECT_EQ(volcado(), antes);

    // the file changed after validation
    const Validado v2 = validar(ruta);
    // v2 keeps the hash of the earlier bytes, so the added line break is enough to make it stale.
    pruebas::escribir_archivo(ruta, pruebas::leer_archivo(ruta) + "\n");
    EXPECT_EQ(mensaje_de([&] {
                  (void)importar_desde_interfaz(ruta, "EMPRESA PRUEBA", v2.propuestas, v2.clasificado, v2.lecturas,
                                                v2.hash);
              }),
              "El archivo cambió después de validarlo. Selecciónalo nuevamente; no se guardó información.");
    EXPECT_EQ(volcado(), antes);

    // no line with a readable net sale
    EXPECT_EQ(mensaje_de([&] {
                  (void)importar(
                      archivo("coma.csv", {"2024-01-05,F-1,Factura,Vigente,C1,Ana,Luis,A1,Café,2,\"1.234,5,6\",116"}));
              }),
              "Ninguna línea importable tiene una venta neta legible: la columna 'Venta Neta' tiene valores que no se "
              "pueden leer, por ejemplo '1.234,5,6'. No se guardó información.");
    EXPECT_EQ(volcado(), antes);

    // a column whose reading waits for the user's choice: the commit waits too
    std::vector<std::string> pesos;
    // Builds 20 values '1.706', 19 '850' and one '12.5'. The dot in '1.706' can mark thousands or
    // decimals, '850' fits both, and '12.5' only makes sense as a decimal, so the column cannot be
    // settled without a choice.
    for (int i = 0; i < 40; ++i)
        pesos.push_back("2024-02-05,P-" + std::to_string(i) + ",Factura,Vigente,C1,Ana,Luis,A1,Café,1," +
                        (i < 20   ? "1.706"
                         : i < 39 ? "850"
                                  : "12.5") +
                        ",");
    const auto ruta_pesos = archivo("pesos.csv", pesos);
    const Validado v3 = validar(ruta_pesos);
    // ASSERT stops here because the refusal checked next means nothing unless the net sale really
    // is the field awaiting a choice.
    ASSERT_EQ(v3.lecturas.por_elegir, std::vector<std::string>{"venta_neta"});
    EXPECT_EQ(mensaje_de([&] {
                  (void)importar_desde_interfaz(ruta_pesos, "EMPRESA PRUEBA", v3.propuestas, v3.clasificado,
                                                v3.lecturas, v3.hash);
              }),
              "Antes de importar hay que elegir cómo leer el campo Venta Neta / Sin Impuestos; no se guardó "
              "información.");
    EXPECT_EQ(volcado(), antes);

    // two companies: refused, also for a file already loaded
    {
        // The inner block closes this connection before the snapshot and the next import use the
        // base.
        auto con = abrir();
        con.exec("INSERT INTO empresas (nombre) VALUES ('SEGUNDA')");
    }
    // A new snapshot is needed, since the second company makes the base differ from antes.
    const std::string con_dos = volcado();
    // base.csv is already loaded and would otherwise return DUPLICADO, so the company check has to
    // run before the duplicate check.
    EXPECT_EQ(mensaje_de([&] { (void)importar(ruta.parent_path() / "base.csv"); }),
              "DORVA utiliza una sola empresa. La base requiere revisión antes de importar.");
    EXPECT_EQ(volcado(), con_dos);
}

TEST(CargadorUi, UnFalloEnCualquierPasoDejaLaBaseComoEstaba) {
    pruebas::nueva_carpeta_aplicacion();
    SinPuntoDeFallo limpiar;
    (void)importar(archivo("base.csv", {"2023-12-01,F-0,Factura,Vigente,C1,Ana Previa,Luis,A1,Café,1,10,11.6"}));
    // The stored name of C1 is 'Ana Previa' while enero.csv says 'Ana', so a change to the client
    // that was not rolled back would show in the dump.
    const std::string antes = volcado();
    const auto ruta = archivo("enero.csv", ENERO);
    // The same file is imported in every round. This works only if each failure leaves no load
    // behind; otherwise the next round would return DUPLICADO and mensaje_de would give its
    // marker.
    for (const char* punto : {"empresa", "mapeos", "maestros", "carga", "ventas_filas", "ventas_indices", "ventas",
                              "calidad", "demo", "confirmar"}) {
        SCOPED_TRACE(punto);
        detalle::punto_de_fallo = [&](std::string_view p) {
            if (p == punto) throw core::plataforma::ErrorEjecucion(std::string("fallo en ") + punto);
        };
        EXPECT_EQ(mensaje_de([&] { (void)importar(ruta); }), std::string("fallo en ") + punto);
        EXPECT_EQ(volcado(), antes);
    }

    // the file changes while the transaction runs
    detalle::punto_de_fallo = [&](std::string_view p) {
        // This hook does not throw: it appends to the file once the sales step is reached, after
        // the opening hash check has passed. The import has to check the file again before
        // committing.
        if (p == "ventas") std::ofstream(ruta, std::ios::app) << "\n";
    };
    EXPECT_EQ(mensaje_de([&] { (void)importar(ruta); }),
              "El archivo cambió durante la carga. Selecciónalo nuevamente; no se guardó información.");
    EXPECT_EQ(volcado(), antes);

    // after the commit the load stays stored
    detalle::punto_de_fallo = [&](std::string_view p) {
        // This point is reached after the commit, so the caller gets an exception although the
        // data is stored.
        if (p == "validar") throw core::plataforma::ErrorEjecucion("fallo tras confirmar");
    };
    EXPECT_EQ(mensaje_de([&] { (void)importar(ruta); }), "fallo tras confirmar");
    // Two completed loads: base.csv and enero.csv, the latter kept despite the exception.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM cargas WHERE estado='COMPLETADA'"), 2);
    detalle::punto_de_fallo = nullptr;
    // Importing again after such an error is harmless: the stored load is recognised and no sales
    // are added twice.
    EXPECT_EQ(importar(ruta).estado, "DUPLICADO");
}

TEST(CargadorUi, MarcaPendienteConLaEjecucionAnteriorYConservaElDetalle) {
    pruebas::nueva_carpeta_aplicacion();
    const auto primera =
        importar(archivo("base.csv", {"2023-12-01,F-0,Factura,Vigente,C1,Ana,Luis,A1,Café,1,10,11.6"}));
    {
        auto con = abrir();
        con.exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (1, '2023-12-01 00:00:00')");
        // Puts the row in a failed state with a recognisable cubiertas value, to tell what marking
        // resets from what it keeps.
        con.exec("UPDATE analisis_cargas SET estado_analisis='ERROR', mensaje_error='x', cubiertas=3");
    }
    namespace orq = core::servicios::orquestador_evolucion_v1;
    const auto m = orq::marcar_analisis_pendiente(1, primera.carga_id);
    EXPECT_EQ(m.ejecucion_antes_id, 1);
    EXPECT_EQ(m.corte_antes, "2023-12-01 00:00:00");
    EXPECT_EQ(m.movimientos_nuevos, 1);
    // The state returns to PENDIENTE and the error is cleared, cubiertas keeps its 3, and the
    // previous run is now recorded as 1.
    EXPECT_EQ(
        texto("SELECT estado_analisis||'|'||ifnull(mensaje_error,'<null>')||'|'||cubiertas||'|'||ejecucion_antes_id "
              "FROM analisis_cargas"),
        "PENDIENTE|<null>|3|1");
    EXPECT_NE(texto("SELECT detalle_json FROM analisis_cargas").find("\"calidad_datos\""), std::string::npos);

    // the next import records the run that was current when its sales arrived
    const auto r = importar(archivo("enero.csv", ENERO));
    // Here the import itself finds the existing run, unlike a first load, where the field stays
    // empty.
    EXPECT_EQ(r.analisis_evolucion.ejecucion_antes_id, 1);
    EXPECT_EQ(core::cargador_ui::a_json(r)["analisis_evolucion"]["corte_antes"], "2023-12-01 00:00:00");
}
