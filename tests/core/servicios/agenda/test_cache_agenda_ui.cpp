// The agenda screen's verified copy: round trip, what invalidates it, damaged
// files, and the split-layout table text it stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "soporte/reloj.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/tabla_json.hpp"
#include "core/servicios/agenda_prueba.hpp"
#include "core/servicios/agenda/cache_agenda_ui.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "soporte/entorno.hpp"

namespace {

using namespace pruebas::agenda;
namespace cau = core::servicios::cache_agenda_ui;
namespace cc = core::servicios::condiciones_comerciales;
namespace so = core::servicios::seguimiento_orbel;
namespace fs = std::filesystem;
namespace pf = core::plataforma;

// Store with one item in each of four families and a small stand-alone file that plays the part of
// the program, so that every input of the cached copy can be changed by a test.
struct CacheAgenda : AgendaAlmacen {
    // Id of the VIZAZIZO item, kept because later tests attach a follow-up and a commercial
    // condition to it.
    std::int64_t op_precio = 0;
    fs::path programa;

    void SetUp() override {
        // The base prepares the store first; the items below are written into it.
        AgendaAlmacen::SetUp();
        recuperar = {{1, 25, 20, true, -100}};
        prioridad(1, "RECUPERAR", 1, {{"score_orbel", Valor{90.5}}});
        prioridad(2, "ANTICIPAR", 2, {{"dias_objetivo", Valor{2.0}}, {"referencia_economica_principal", Valor{500.0}}});
        op_precio = prioridad(3, "VIZAZIZO", 3, {}, "PRECIO POR REVISAR");
        // Accents, an ampersand and angle brackets in the name check that the cached text keeps
        // them unchanged.
        cliente(4, "Ñandú & Cía <b>");
        prioridad(4, "CRECER", 4, {{"producto_principal", Valor{std::string("Té verde")}}});
        programa = pruebas::carpeta_prueba() / "programa.bin";
        pruebas::escribir_archivo(programa, "v1");
        // Narrows the program files that the identity looks at to one that the test can rewrite.
        cau::detalle::fijar_archivos_codigo({programa});
    }
    void TearDown() override {
        // The list outlives the fixture object, so it is emptied here; otherwise later tests would
        // look at a file of this one.
        cau::detalle::fijar_archivos_codigo({});
        AgendaAlmacen::TearDown();
    }
};

// Compares everything except origen_cache, the one field meant to differ between a built result
// and a served one. Tables are compared as split text, which covers column names, order and values
// at once.
void iguales(const aco::ResultadoAgenda& a, const aco::ResultadoAgenda& b) {
    EXPECT_EQ(pf::tabla_a_json_split(a.agenda), pf::tabla_a_json_split(b.agenda));
    EXPECT_EQ(pf::tabla_a_json_split(a.fuera_agenda), pf::tabla_a_json_split(b.fuera_agenda));
    EXPECT_EQ(a.resumen, b.resumen);
    EXPECT_EQ(a.ejecucion_id, b.ejecucion_id);
    EXPECT_EQ(a.fecha_corte, b.fecha_corte);
    EXPECT_EQ(a.fecha_gestion, b.fecha_gestion);
}

// First call builds and saves, second call serves the copy, and a forced call builds again
// whatever the copy's state.
TEST_F(CacheAgenda, IdaYVueltaYForzar) {
    EXPECT_FALSE(fs::exists(cau::RUTA_CACHE()));
    const auto nueva = cau::obtener_agenda_rapida(1);
    EXPECT_EQ(nueva.origen_cache, false);
    ASSERT_TRUE(fs::is_regular_file(cau::RUTA_CACHE()));
    EXPECT_EQ(motor, 1);

    const auto copia = cau::obtener_agenda_rapida(1);
    EXPECT_EQ(copia.origen_cache, true);
    iguales(nueva, copia);
    // The type is checked apart from the text comparison, since a flag read back as a number or
    // text would break callers that expect a boolean.
    EXPECT_EQ(copia.agenda.tipo("visible_en_agenda"), pf::TipoColumna::booleano);
    EXPECT_EQ(textos(copia.agenda, "cliente"), textos(nueva.agenda, "cliente"));

    // The file: identity first, tables as split-layout text, non-ASCII kept.
    const std::string archivo = pruebas::leer_archivo(cau::RUTA_CACHE());
    // Key order is part of the format: the identity opens the file, with the version and the
    // company first.
    EXPECT_EQ(archivo.rfind("{\"identidad\":{\"version\":\"AGENDA_UI_CACHE_V1\",\"empresa_id\":1,", 0), 0u);
    EXPECT_NE(archivo.find("Ñandú & Cía <b>"), std::string::npos);
    // The table is JSON text stored as a string inside the outer JSON, hence the escaped quotes
    // within it.
    EXPECT_NE(archivo.find("\"agenda\":\"{\\\"columns\\\":[\\\"cliente_id_orbel\\\""), std::string::npos);
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(cau::RUTA_CACHE().parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind(".agenda-ui-", 0), std::string::npos);

    // The copy is valid at this point, so a fresh result can come from the flag alone; the call
    // after it shows that the forced build was saved too.
    EXPECT_EQ(cau::obtener_agenda_rapida(1, true).origen_cache, false);
    EXPECT_EQ(cau::obtener_agenda_rapida(1).origen_cache, true);
}

// Each change of what the agenda depends on makes the next call build again,
// and the rebuilt copy is served afterwards.
TEST_F(CacheAgenda, SeInvalidaConCadaCambio) {
    // A name for the failure message and the change to apply between two calls.
    struct Caso {
        const char* nombre;
        std::function<void()> cambio;
    };
    // The changes pile up, each on top of those before it, so the order of the cases matters.
    const std::vector<Caso> casos{
        {"nuevo seguimiento", [&] { seguimiento(op_precio, "EN_GESTION"); }},
        {"nueva venta", [&] { a.linea({.fecha = "2025-03-09"}); }},
        {"venta reescrita por otro programa",
         [&] {
             // Goes through a second connection, so the change has to be found in the database
             // itself and not in what the first connection knows.
             SQLite::Database otro(core::database::DB_PATH(), SQLite::OPEN_READWRITE);
             // Rewrites the sale with the lowest id and raises its amount by 1. A check that
             // looked just for newly added sales would miss it.
             otro.exec(
                 "CREATE TEMP TABLE t AS SELECT * FROM ventas WHERE venta_id = (SELECT MIN(venta_id) FROM ventas); "
                 "UPDATE t SET venta_neta = venta_neta + 1; INSERT OR REPLACE INTO ventas SELECT * FROM t");
         }},
        {"cliente renombrado por otro programa",
         [&] {
             SQLite::Database otro(core::database::DB_PATH(), SQLite::OPEN_READWRITE);
             otro.exec("UPDATE clientes SET razon_social = razon_social || ' SA'");
         }},
        {"nueva condición",
         [&] {
             // The connection lives inside the lambda, so it is closed before the agenda is asked
             // for again.
             SQLite::Database con = so::conectar(true);
             cc::guardar_condicion(Valor{std::int64_t{1}}, so::obtener_oportunidad(con, op_precio),
                                   Valor{std::string("Precio pactado")});
         }},
        {"condición renovada", [&] { a.con.exec("UPDATE condiciones_comerciales SET fecha_fin = '2025-03-09'"); }},
        {"otro día", [&] { pruebas::fijar_hoy(Fecha(2025, 3, 11)); }},
        {"programa cambiado", [&] { pruebas::escribir_archivo(programa, "v22"); }},
        {"otra empresa",
         [&] {
             a.con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
             a.con.exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (2, '2025-03-09')");
             // The other company's build takes the place of the saved copy, so company 1 has to be
             // built again afterwards although none of its data changed.
             EXPECT_EQ(cau::obtener_agenda_rapida(2).origen_cache, false);
         }},
    };
    cau::obtener_agenda_rapida(1);
    for (const auto& c : casos) {
        // Confirms that the previous rebuild was saved and is being served, so that the miss after
        // the change can be blamed on this change alone.
        ASSERT_EQ(cau::obtener_agenda_rapida(1).origen_cache, true) << c.nombre;
        c.cambio();
        const auto r = cau::obtener_agenda_rapida(1);
        EXPECT_EQ(r.origen_cache, false) << c.nombre;
    }
    // The condition hides the VIZAZIZO action in the fresh build.
    EXPECT_EQ(cau::obtener_agenda_rapida(1).resumen.fuera_agenda, 1);
}

// A copy that cannot be used is treated as absent: no error reaches the caller, the agenda is
// built again and the file is replaced.
TEST_F(CacheAgenda, ArchivoDanadoSeIgnoraYSeReemplaza) {
    const auto nueva = cau::obtener_agenda_rapida(1);
    const std::string bueno = pruebas::leer_archivo(cau::RUTA_CACHE());
    const std::string total = "\\\"total\\\"";
    std::string una_fila_menos = bueno;
    // The fixture has four items. Raising the stored total to 5 leaves valid JSON whose summary no
    // longer agrees with its tables, and that alone must be enough to reject it.
    const auto pos = una_fila_menos.find("\"total\":4");
    ASSERT_NE(pos, std::string::npos);
    una_fila_menos.replace(pos, 9, "\"total\":5");
    std::string sin_resumen = bueno;
    sin_resumen.replace(sin_resumen.find("\"resumen\""), 9, "\"resumenX\"");
    // In order: a root that is no object, an empty object, a file cut in half, a missing key, a
    // total that disagrees, bytes that are not UTF-8, and an identity of the wrong type.
    const std::vector<std::string> danados{"[]",           "{}",       bueno.substr(0, bueno.size() / 2),   sin_resumen,
                                           una_fila_menos, "\xff\xfe", "{\"identidad\":1,\"resultado\":{}}"};
    for (std::size_t i = 0; i < danados.size(); ++i) {
        pruebas::escribir_archivo(cau::RUTA_CACHE(), danados[i]);
        const auto r = cau::obtener_agenda_rapida(1);
        EXPECT_EQ(r.origen_cache, false) << i;
        iguales(nueva, r);
        // The rebuilt file must match the first one byte for byte, so nothing that varies from one
        // build to the next may be stored in it.
        EXPECT_EQ(pruebas::leer_archivo(cau::RUTA_CACHE()), bueno) << i;
    }
}

// Without the database there is no identity to compare or save: it comes back null, the build's
// error reaches the caller and no cache file appears.
TEST_F(CacheAgenda, SinBaseNoSeLeeNiSeEscribe) {
    fs::remove(core::servicios::seguimiento_orbel::obtener_ruta_bd());
    EXPECT_TRUE(cau::detalle::_identidad(1).is_null());
    EXPECT_THROW(cau::obtener_agenda_rapida(1), std::exception);
    EXPECT_FALSE(fs::exists(cau::RUTA_CACHE()));
}

// Writes one column of each type, with nulls, reads the text back and writes it again.
TEST(TablaJsonSplit, IdaYVueltaConTiposYErrores) {
    Tabla t;
    // The null sits in an integer column on purpose: it must come back as entero and not widen to
    // real.
    t.agregar_columna("id", Columna(std::vector<std::optional<std::int64_t>>{1, std::nullopt}));
    t.agregar_columna("monto", Columna(std::vector<std::optional<double>>{1500.0, 0.1}));
    t.agregar_columna("texto", Columna(std::vector<std::optional<std::string>>{"Ñu \"x\"", std::nullopt}));
    t.agregar_columna("fecha", Columna(std::vector<std::optional<Fecha>>{Fecha(2024, 3, 5), std::nullopt}));
    t.agregar_columna("ok", Columna(std::vector<bool>{true, false}));
    const std::string s = pf::tabla_a_json_split(t);
    // 1500.0 keeps its decimal point, which is how the reader tells a real column from an integer
    // one; the date is written as text with milliseconds.
    EXPECT_EQ(s,
              "{\"columns\":[\"id\",\"monto\",\"texto\",\"fecha\",\"ok\"],\"index\":[0,1],\"data\":[[1,1500.0,\"Ñu "
              "\\\"x\\\"\",\"2024-03-05T00:00:00.000\",true],[null,0.1,null,null,false]]}");
    const Tabla r = pf::tabla_desde_json_split(s);
    EXPECT_EQ(r.tipo("id"), pf::TipoColumna::entero);
    EXPECT_EQ(r.tipo("monto"), pf::TipoColumna::real);
    EXPECT_EQ(r.tipo("fecha"), pf::TipoColumna::texto);  // dates come back as text
    EXPECT_EQ(r.tipo("ok"), pf::TipoColumna::booleano);
    // The date column is text by now, yet the second writing gives the same characters, so
    // repeated round trips do not drift.
    EXPECT_EQ(pf::tabla_a_json_split(r),
              "{\"columns\":[\"id\",\"monto\",\"texto\",\"fecha\",\"ok\"],\"index\":[0,1],\"data\":[[1,1500.0,\"Ñu "
              "\\\"x\\\"\",\"2024-03-05T00:00:00.000\",true],[null,0.1,null,null,false]]}");
    // An all-null column takes the type it is given.
    const Tabla vacia = pf::tabla_desde_json_split("{\"columns\":[\"m\"],\"index\":[0],\"data\":[[null]]}",
                                                   {{"m", pf::TipoColumna::texto}});
    // With no values to infer from, the type comes from the caller's map.
    EXPECT_EQ(vacia.tipo("m"), pf::TipoColumna::texto);
    // Four shapes are refused: a root array, a row with two cells for one column, an index shorter
    // than the data, and a cell that is itself an array.
    for (const char* malo :
         {"[]", "{\"columns\":[\"a\"],\"index\":[0],\"data\":[[1,2]]}",
          "{\"columns\":[\"a\"],\"index\":[],\"data\":[[1]]}", "{\"columns\":[\"a\"],\"index\":[0],\"data\":[[[1]]]}"})
        EXPECT_THROW(pf::tabla_desde_json_split(malo), pf::ErrorValor) << malo;
    // JSON has no form for infinity, so writing fails and does not quietly turn the value into
    // null.
    Tabla inf;
    inf.agregar_columna("x", Columna(std::vector<double>{INFINITY}));
    EXPECT_THROW(pf::tabla_a_json_split(inf), pf::ErrorValor);
}

}  // namespace
