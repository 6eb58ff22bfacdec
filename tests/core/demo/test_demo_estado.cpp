// Provenance state, content fingerprint, catalogue helpers and the import gate.
#include <gtest/gtest.h>

#include "core/demo/demo_lifecycle.hpp"
#include "core/demo/demo_lifecycle_interno.hpp"
#include "tests/core/demo/demo_soporte.hpp"

using namespace pruebas::demo;
namespace dl = core::demo_lifecycle;
using dl::DemoProtegida;
using dl::detalle::_json;

namespace {

// Exercises how an SQLite base is judged to hold the Demo, real data, nothing or something
// unprovable, and which sales files may then be imported. Most tests start from a fresh
// application folder, fill it through the support helpers and then compare the returned state, the
// stored row or the exact refusal text. The state is derived from content once, stored in
// dorva_demo_estado and later checked again against the content fingerprint. The expected Demo
// identity lives outside the database, so it survives a change of folder, and tests that set it
// directly clear it at the end.
std::string estado_guardado(SQLite::Database& con) { return texto(con, "SELECT estado FROM dorva_demo_estado"); }

}  // namespace

// Quoting doubles an embedded double quote, so a"b becomes "a""b" and cannot end the identifier
// early. The JSON text has to be stable to the byte, because two spellings of one value would no
// longer compare equal.
TEST(DemoAyudas, CitaIdentificadoresYEscribeJsonCanonico) {
    EXPECT_EQ(dl::detalle::_q("ventas"), "\"ventas\"");
    EXPECT_EQ(dl::detalle::_q("a\"b"), "\"a\"\"b\"");

    // Numbers keep their type: the double 100.0 and the integer 100 give different text. Doubles
    // switch to exponent form at 1e16 and below 0.0001, with at least two exponent digits, so
    // 0.00001 becomes 1e-05. Control characters are escaped, while 0x7f and non-ASCII letters stay
    // as raw bytes, and object keys come out sorted.
    const struct {
        nlohmann::json valor;
        const char* texto;
    } casos[] = {
        {1e16, "1e+16"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {100.0, "100.0"},
        {100, "100"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {1.5e-07, "1.5e-07"},
        {123456789012345.6, "123456789012345.6"},
        {0.1, "0.1"},
        {"a\"b\\c\td\u00f1\x01\x7f", "\"a\\\"b\\\\c\\td\u00f1\\u0001\x7f\""},
        {nlohmann::json::object({{"b", 1}, {"a", nullptr}, {"\u00e9", true}}), "{\"a\":null,\"b\":1,\"\u00e9\":true}"},
        {nlohmann::json::array({1, "x", nullptr}), "[1,\"x\",null]"},
    };
    for (const auto& c : casos) EXPECT_EQ(_json(c.valor), c.texto) << c.texto;
    // JSON has no spelling for NaN or infinity, and nlohmann's own dump would quietly write null,
    // so both must raise an error instead of passing as a missing value.
    EXPECT_THROW(_json(std::nan("")), core::plataforma::ErrorValor);
    EXPECT_THROW(_json(std::numeric_limits<double>::infinity()), core::plataforma::ErrorValor);
}

// Reading in blocks can go wrong at the end of the file, so the cases are no bytes at all, several
// blocks with a short tail, and a file that is not there.
TEST(DemoAyudas, HashDeArchivoEnBloques) {
    pruebas::nueva_carpeta_aplicacion("hash");
    const auto vacio = core::plataforma::carpeta_aplicacion() / "vacio.bin";
    pruebas::escribir_archivo(vacio, "");
    EXPECT_EQ(dl::hash_archivo(vacio), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Larger than one 1 MiB block.
    const auto grande = core::plataforma::carpeta_aplicacion() / "grande.bin";
    // Three full blocks plus 17 bytes, 3145745 in all. A reader that dropped the partial last
    // block or hashed a full buffer for it would differ from the digest taken over the string in
    // one go.
    const std::string contenido(3 * 1048576 + 17, 'x');
    pruebas::escribir_archivo(grande, contenido);
    EXPECT_EQ(dl::hash_archivo(grande), core::demo_lifecycle::interno::sha256_hex(contenido));
    EXPECT_THROW(dl::hash_archivo(core::plataforma::carpeta_aplicacion() / "no.csv"),
                 core::plataforma::ErrorArchivoNoEncontrado);
}

TEST(DemoAyudas, CatalogoListaTablasColumnasYFilas) {
    pruebas::nueva_carpeta_aplicacion("catalogo");
    auto con = abrir();
    crear_esquema(*con);
    // The view is there to be left out of the listing, whereas SQLite's internal sqlite_sequence
    // table is expected in it. Callers that walk the tables therefore have to deal with that
    // internal one themselves.
    con->exec("CREATE VIEW v AS SELECT 1");
    const auto tablas = dl::detalle::_tables(*con);
    EXPECT_NE(std::find(tablas.begin(), tablas.end(), "sqlite_sequence"), tablas.end());
    EXPECT_EQ(std::find(tablas.begin(), tablas.end(), "v"), tablas.end());
    // The vector comparison also fixes the order of the columns, not just their names.
    EXPECT_EQ(
        dl::detalle::_cols(*con, "empresas"),
        (std::vector<std::string>{"empresa_id", "nombre", "moneda", "fecha_creacion", "fecha_ultima_carga", "activa"}));
    // An unknown table behaves differently in the two helpers: the column list is simply empty,
    // while counting rows throws. An empty list therefore cannot be read as proof that the table
    // exists.
    EXPECT_TRUE(dl::detalle::_cols(*con, "no_existe").empty());
    EXPECT_EQ(dl::detalle::_count(*con, "empresas"), 0);
    EXPECT_THROW(dl::detalle::_count(*con, "no_existe"), SQLite::Exception);
}

// ---- fingerprint ------------------------------------------------------------

TEST(DemoHuella, NoDependeDeIdsNiFechasDeImportacion) {
    pruebas::nueva_carpeta_aplicacion("huella1");
    std::string h1;
    {
        // The inner scope closes this connection before the next folder takes over as the
        // application folder; just the fingerprint is carried across.
        auto con = abrir();
        crear_esquema(*con);
        poblar_demo(*con, "x");
        h1 = dl::huella_contenido(*con);
    }
    pruebas::nueva_carpeta_aplicacion("huella2");
    auto con = abrir();
    crear_esquema(*con);
    // Other ids and import dates for the same content.
    con->exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('ventas', 500)");
    con->exec("INSERT INTO empresas (nombre) VALUES ('previa')");
    // Enforcement is switched off because the next steps pass through broken references: the
    // company is deleted under client 50, and later the sales point to client ids that do not
    // exist yet.
    con->exec("PRAGMA foreign_keys=OFF");
    con->exec("INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (50, 1, 'x')");
    con->exec("DELETE FROM empresas");
    // The load is recorded with "y" where the first base had "x", so equal fingerprints also show
    // that the recorded file digest is not part of them.
    poblar_demo(*con, "y");
    // Sales and clients shift by the same amount, so id 1 becomes 101 on both sides and each sale
    // keeps its client. The filler client 50 is kept out of the shift by the < 50 condition and
    // then removed, which leaves the same commercial content under other ids.
    con->exec(
        "UPDATE ventas SET cliente_id_orbel=cliente_id_orbel+100; UPDATE clientes SET "
        "cliente_id_orbel=cliente_id_orbel+100 WHERE cliente_id_orbel<50; DELETE FROM clientes WHERE "
        "cliente_id_orbel=50");
    con->exec("UPDATE ventas SET fecha_importacion='2030-01-01 00:00:00'");
    EXPECT_EQ(dl::huella_contenido(*con), h1);
    EXPECT_EQ(h1.size(), 64u);

    // Any commercial value, a client's name included, is part of it.
    con->exec("UPDATE clientes SET razon_social='Otra' WHERE id_cliente_origen='9'");
    // The counterpart of the equality above: leaving out ids and dates must not go so far that a
    // changed name goes unnoticed.
    EXPECT_NE(dl::huella_contenido(*con), h1);
}

TEST(DemoHuella, UnValorBlobSeRechazaComoErrorDeTipo) {
    pruebas::nueva_carpeta_aplicacion("huella_blob");
    auto con = abrir();
    crear_esquema(*con);
    poblar_demo(*con, "x");
    // SQLite stores a blob literal in a column of any declared type, so such a value can turn up
    // in a text field. It has no canonical JSON form, and the fingerprint stops with a type error
    // instead of inventing one.
    con->exec("UPDATE ventas SET promocion=x'00ff' WHERE documento='F1'");
    EXPECT_THROW(dl::huella_contenido(*con), core::plataforma::ErrorTipo);
}

// ---- state ----------------------------------------------------------------

TEST(DemoEstado, JuicioInicialSegunElContenido) {
    struct Caso {
        const char* nombre;
        // The digest is handed in so that a case can record the Demo's own digest on its load;
        // cases that must not look like the Demo ignore it.
        std::function<void(SQLite::Database&, const std::string& hash)> preparar;
        const char* esperado;
    };
    // Companies and mappings alone count as configuration and still give NUNCA. DEMO_ACTIVA needs
    // both the digest and the content to match, a load with another digest gives REALES, and
    // whatever fits none of these is AMBIGUO.
    const std::vector<Caso> casos = {
        {"sin tablas", [](SQLite::Database&, const std::string&) {}, "NUNCA"},
        {"esquema vacio", [](SQLite::Database& c, const std::string&) { crear_esquema(c); }, "NUNCA"},
        {"solo configuracion",
         [](SQLite::Database& c, const std::string&) {
             crear_esquema(c);
             c.exec(
                 "INSERT INTO empresas (nombre) VALUES ('E'); INSERT INTO mapeos (empresa_id, campo_orbel) "
                 "VALUES (1, 'fecha');");
         },
         "NUNCA"},
        {"dos empresas con la demo",
         [](SQLite::Database& c, const std::string& h) {
             crear_esquema(c);
             poblar_demo(c, h);
             // The Demo rows are untouched here; the second company alone is enough to withhold
             // the proof.
             c.exec("INSERT INTO empresas (nombre) VALUES ('OTRA')");
         },
         "AMBIGUO"},
        {"demo probada",
         [](SQLite::Database& c, const std::string& h) {
             crear_esquema(c);
             poblar_demo(c, h);
         },
         "DEMO_ACTIVA"},
        {"digest demo con otro tamano",
         [](SQLite::Database& c, const std::string& h) {
             crear_esquema(c);
             poblar_demo(c, h);
             // The load still carries the Demo digest but one sale is gone, so digest and content
             // disagree. The result is AMBIGUO and not REALES, as no load from another file is
             // present. The detail rows go first because they refer to the sale.
             c.exec("DELETE FROM seguimiento_detalles WHERE venta_id=1; DELETE FROM ventas WHERE documento='F1'");
         },
         "AMBIGUO"},
        {"una carga sin digest",
         [](SQLite::Database& c, const std::string& h) {
             crear_esquema(c);
             poblar_demo(c, h);
             // A load with a NULL digest counts as not being the Demo, so it tips the verdict to
             // REALES even though the complete Demo is stored beside it.
             c.exec(
                 "INSERT INTO cargas (empresa_id, nombre_archivo, hash_archivo, estado) VALUES (1, 'r.csv', NULL, "
                 "'COMPLETADA')");
         },
         "REALES"},
        {"clientes sin cargas",
         [](SQLite::Database& c, const std::string&) {
             crear_esquema(c);
             // Commercial rows exist but there is no load whose digest could tell where they came
             // from.
             c.exec(
                 "INSERT INTO empresas (nombre) VALUES ('E'); INSERT INTO clientes (empresa_id, razon_social) "
                 "VALUES (1, 'X');");
         },
         "AMBIGUO"},
    };
    for (const auto& caso : casos) {
        pruebas::nueva_carpeta_aplicacion("inicial");
        const std::string hash(64, 'a');
        {
            // The expected identity is that of the stand-in Demo.
            auto con = abrir();
            crear_esquema(*con);
            poblar_demo(*con, hash);
            fijar_identidad_actual(*con, hash);
        }
        // Removes the base that served to derive the identity, so that the case starts from an
        // empty one. The connection above is already closed by its scope, and the identity itself
        // stays set.
        std::filesystem::remove_all(ruta_bd().parent_path());
        auto con = abrir();
        caso.preparar(*con, hash);
        // The verdict is taken before the state table exists; asegurar_estado must then store that
        // same verdict, which is why both are compared with one expected value.
        EXPECT_EQ(dl::detalle::_inicial(*con), caso.esperado) << caso.nombre;
        dl::asegurar_estado(*con);
        EXPECT_EQ(estado_guardado(*con), caso.esperado) << caso.nombre;
        EXPECT_EQ(texto(*con, "SELECT version FROM dorva_demo_estado"), "DORVA_TRANSICION_DEMO_V1");
        if (std::string(caso.esperado) == "DEMO_ACTIVA") {
            // This evidence text marks a Demo recognised in a base that already held it. One that
            // arrives through registrar_importacion gets a text beginning with IMPORTACION
            // instead.
            EXPECT_EQ(texto(*con, "SELECT evidencia FROM dorva_demo_estado"), "MIGRACION_HASH_Y_CONTENIDO_VERIFICADOS");
            EXPECT_EQ(texto(*con, "SELECT carga_demo_id FROM dorva_demo_estado"), "1");
            EXPECT_EQ(texto(*con, "SELECT hash_demo FROM dorva_demo_estado"), hash);
            EXPECT_NE(texto(*con, "SELECT fecha_demo FROM dorva_demo_estado"), "<null>");
        } else {
            // All conditions sit in one query, so a count of 1 proves that the row exists and that
            // none of its provenance fields is filled in. Evidence is stored for a proven Demo and
            // for no other verdict.
            EXPECT_EQ(contar(*con,
                             "SELECT COUNT(*) FROM dorva_demo_estado WHERE hash_demo IS NULL AND huella_demo IS "
                             "NULL AND carga_demo_id IS NULL AND evidencia IS NULL AND fecha_demo IS NULL "
                             "AND demo_eliminada=0"),
                      1)
                << caso.nombre;
        }
        // The identity is shared by the whole process; left in place, it would reach the next case
        // and later tests.
        dl::detalle::fijar_identidad_demo(std::nullopt);
    }
}

TEST(DemoEstado, AsegurarEstadoNoCambiaUnaFilaExistente) {
    DemoActiva demo;
    auto con = abrir();
    EXPECT_EQ(estado_guardado(*con), "DEMO_ACTIVA");
    // Judged afresh, a load without a digest would give REALES, as the table of cases above shows.
    // The state staying at DEMO_ACTIVA therefore proves that asegurar_estado fills in a missing
    // row but does not judge an existing one again.
    con->exec("INSERT INTO cargas (empresa_id, nombre_archivo, estado) VALUES (1, 'otro.csv', 'COMPLETADA')");
    dl::asegurar_estado(*con);
    EXPECT_EQ(estado_guardado(*con), "DEMO_ACTIVA");
    EXPECT_EQ(contar(*con, "SELECT COUNT(*) FROM dorva_demo_estado"), 1);
    // The table's own constraints refuse a second row and an unknown state name, so these rules
    // hold even for SQL that bypasses the functions.
    EXPECT_THROW(con->exec("INSERT INTO dorva_demo_estado (id, estado, version) VALUES (2, 'NUNCA', 'x')"),
                 SQLite::Exception);
    EXPECT_THROW(con->exec("UPDATE dorva_demo_estado SET estado='OTRO'"), SQLite::Exception);
}

TEST(DemoEstado, EstadoReportadoReCompruebaSoloLaDemoActiva) {
    DemoActiva demo;
    {
        // A read-only connection is enough, so asking for the state cannot depend on writing to
        // the base.
        auto lectura = abrir_lectura();
        const auto e = dl::estado_demo(*lectura);
        EXPECT_EQ(e.estado, "DEMO_ACTIVA");
        EXPECT_TRUE(e.puede_eliminar);
        EXPECT_FALSE(e.demo_eliminada);
    }
    struct Caso {
        const char* nombre;
        const char* cambio;
        // SQL that takes the change back. The first case uses a harmless SELECT because its
        // change, the stored fingerprint, is restored for all cases by the bound UPDATE at the end
        // of the loop.
        const char* deshacer;
    };
    const Caso casos[] = {
        {"otra identidad guardada", "UPDATE dorva_demo_estado SET huella_demo='otra'", "SELECT 1"},
        {"una venta de mas",
         "INSERT INTO ventas (empresa_id, carga_id, fecha, cliente_id_orbel, producto_id_orbel, huella_registro) "
         "VALUES (1, 1, '2025-05-05', 1, 1, 'extra')",
         "DELETE FROM ventas WHERE huella_registro='extra'"},
        {"tabla no reconocida con filas", "CREATE TABLE ajena (x); INSERT INTO ajena VALUES (1)", "DROP TABLE ajena"},
        {"sin carga demo", "UPDATE dorva_demo_estado SET carga_demo_id=NULL",
         "UPDATE dorva_demo_estado SET carga_demo_id=1"},
    };
    for (const auto& caso : casos) {
        auto con = abrir();
        // Read before the change is applied, since the first case overwrites this very value.
        const auto huella = texto(*con, "SELECT huella_demo FROM dorva_demo_estado");
        con->exec(caso.cambio);
        // The stored row still says DEMO_ACTIVA, but the report drops to AMBIGUO and withdraws
        // permission to delete as soon as the content or the recorded identity no longer matches.
        const auto e = dl::estado_demo(*con);
        EXPECT_EQ(e.estado, "AMBIGUO") << caso.nombre;
        EXPECT_FALSE(e.puede_eliminar) << caso.nombre;
        EXPECT_FALSE(e.demo_eliminada) << caso.nombre;
        // Nothing is written back.
        EXPECT_EQ(estado_guardado(*con), "DEMO_ACTIVA");
        con->exec(caso.deshacer);
        SQLite::Statement s(*con, "UPDATE dorva_demo_estado SET huella_demo=?");
        s.bind(1, huella);
        s.exec();
        // Once the change is undone, removal is allowed again without any repair step, because the
        // doubt was computed for the report and not stored. It also shows that the next case
        // starts from a good base.
        EXPECT_TRUE(dl::estado_demo(*con).puede_eliminar) << caso.nombre;
    }
    // An empty unrecognised table does not stop the removal.
    auto con = abrir();
    con->exec("CREATE TABLE ajena_vacia (x)");
    EXPECT_TRUE(dl::estado_demo(*con).puede_eliminar);
}

TEST(DemoEstado, SinTablaDeEstadoJuzgaElContenidoSinEscribir) {
    pruebas::nueva_carpeta_aplicacion("sin_tabla");
    {
        auto con = abrir();
        crear_esquema(*con);
        // The digest 'abc' is not the Demo's, so the content is judged REALES even without a state
        // table.
        con->exec(
            "INSERT INTO empresas (nombre) VALUES ('E'); INSERT INTO cargas (empresa_id, nombre_archivo, "
            "hash_archivo) VALUES (1, 'r.csv', 'abc')");
    }
    auto lectura = abrir_lectura();
    const auto e = dl::estado_demo(*lectura);
    EXPECT_EQ(e.estado, "REALES");
    EXPECT_FALSE(e.puede_eliminar);
    EXPECT_FALSE(e.demo_eliminada);
    // The table must still be absent after the query: reporting judges the content on the fly and
    // leaves creation to asegurar_estado.
    const auto tablas = dl::detalle::_tables(*lectura);
    EXPECT_EQ(std::find(tablas.begin(), tablas.end(), "dorva_demo_estado"), tablas.end());

    auto con = abrir();
    // The content has not changed and would still be judged REALES. Getting AMBIGUO shows that a
    // state table without its row is treated as a loss of evidence, not as a base that has yet to
    // be judged.
    con->exec(
        "CREATE TABLE dorva_demo_estado (id INTEGER PRIMARY KEY, estado TEXT, demo_eliminada INTEGER, "
        "hash_demo TEXT, huella_demo TEXT, carga_demo_id INTEGER)");
    EXPECT_EQ(dl::estado_demo(*con).estado, "AMBIGUO");  // table without its row
}

// ---- import gate ----------------------------------------------------------

TEST(DemoCompuerta, ResultadoPorEstadoYArchivo) {
    // The gate has three outcomes: true for an accepted Demo file, false for another accepted
    // file, and an exception whose text tells the user why the import is refused.
    DemoActiva demo;
    const std::string real(64, 'b');
    {
        auto con = abrir();
        // DEMO_ACTIVA: the Demo file passes, another file is refused (rule 5).
        EXPECT_TRUE(dl::comprobar_importacion(*con, demo.hash));
        EXPECT_EQ(mensaje_de([&] { dl::comprobar_importacion(*con, real); }),
                  "Antes de cargar los datos de tu empresa debes eliminar los datos de demostración desde DATOS.");
    }
    const auto ruta_real = core::plataforma::carpeta_aplicacion() / "real.csv";
    // comprobar_archivo gets a path instead of a digest, so it has to hash the file itself. The
    // verdict follows the file's content and must match the one given for a digest.
    pruebas::escribir_archivo(ruta_real, "otro contenido");
    EXPECT_EQ(mensaje_de([&] { dl::comprobar_archivo(ruta_real); }),
              "Antes de cargar los datos de tu empresa debes eliminar los datos de demostración desde DATOS.");
    EXPECT_NO_THROW(dl::comprobar_archivo(core::plataforma::carpeta_aplicacion() / "demo.csv"));

    struct Caso {
        const char* estado;
        int eliminada;
        const char* demo;  // message for the Demo file, "" = passes
        const char* otro;  // message for another file
    };
    const char* r2 = "No se puede demostrar el origen de los datos. No se importó ni eliminó información.";
    const char* r3 = "La demostración ya fue eliminada de esta base. Ahora puedes cargar los datos de tu empresa.";
    const char* r4 =
        "No puedes cargar los datos de demostración porque DORVA ya contiene información de tu empresa. La Demo solo "
        "puede utilizarse en una instalación sin datos reales.";
    // The elimination flag decides which refusal the Demo file gets: with REALES and 0 it is r4,
    // with REALES and 1 it is r3. Another file passes in both, while AMBIGUO refuses everything
    // with one message.
    const Caso casos[] = {
        {"REALES", 0, r4, ""},
        {"REALES", 1, r3, ""},
        {"DEMO_ELIMINADA", 1, r3, ""},
        {"AMBIGUO", 0, r2, r2},
    };
    for (const auto& c : casos) {
        auto con = abrir();
        // Rewrites just the state row while the Demo content stays in the base, so for these
        // states the gate is shown to go by the stored row.
        SQLite::Statement s(*con, "UPDATE dorva_demo_estado SET estado=?, demo_eliminada=?");
        s.bind(1, c.estado);
        s.bind(2, c.eliminada);
        s.exec();
        auto probar = [&](const std::string& digest, const char* esperado) {
            const auto m = mensaje_de([&] { dl::comprobar_importacion(*con, digest); });
            // An empty expectation means no exception, which mensaje_de reports as "<sin error>";
            // testing the first character maps one to the other.
            EXPECT_EQ(m, *esperado ? esperado : "<sin error>") << c.estado << " " << c.eliminada;
        };
        probar(demo.hash, c.demo);
        probar(real, c.otro);
    }
}

TEST(DemoCompuerta, NuncaQueContradiceElContenidoYHistorialDePronosticos) {
    DemoActiva demo;
    auto con = abrir();
    // NUNCA claims an empty base while the Demo rows are still there. Both digests get the same
    // refusal, so the contradiction outweighs the question of which file is being imported.
    con->exec("UPDATE dorva_demo_estado SET estado='NUNCA'");
    const char* r1 = "El estado no coincide con el contenido de la base. No se importó ni eliminó información.";
    EXPECT_EQ(mensaje_de([&] { dl::comprobar_importacion(*con, demo.hash); }), r1);
    EXPECT_EQ(mensaje_de([&] { dl::comprobar_importacion(*con, std::string(64, 'c')); }), r1);

    // An empty installation: the Demo passes unless the forecast history holds rows.
    pruebas::nueva_carpeta_aplicacion("nunca");
    // The base is new but demo.hash is still the expected identity, because the fixture object
    // lives until the end of the test.
    auto vacia = abrir();
    crear_esquema(*vacia);
    dl::asegurar_estado(*vacia);
    EXPECT_TRUE(dl::comprobar_importacion(*vacia, demo.hash));
    // The history file is absent in the check before this and present but empty in the one after
    // it. Both must pass, so what blocks the Demo is a stored row and not the existence of the
    // file.
    crear_auditoria(ruta_auditoria());
    EXPECT_TRUE(dl::comprobar_importacion(*vacia, demo.hash));
    {
        // Opened without the create flag, so it fails if the history file is missing instead of
        // making a new one. The scope closes it before the gate looks at the history.
        SQLite::Database aud(ruta_auditoria(), SQLite::OPEN_READWRITE, 5000);
        aud.exec("INSERT INTO source_snapshots VALUES ('h', 1, '2025-01-01', 'x', x'00', 0)");
    }
    EXPECT_EQ(mensaje_de([&] { dl::comprobar_importacion(*vacia, demo.hash); }),
              "Existe información comercial previa en pronósticos. La Demo no se puede mezclar con ese historial.");
    // Earlier forecasts stop the Demo alone. Another file is accepted, and false tells the caller
    // that it is not the Demo.
    EXPECT_FALSE(dl::comprobar_importacion(*vacia, std::string(64, 'c')));
}

TEST(DemoCompuerta, ComprobarArchivoSinBaseNoAbreNiCalculaNada) {
    pruebas::nueva_carpeta_aplicacion("sin_base");
    // The sales file does not exist either: it is not even hashed.
    EXPECT_NO_THROW(dl::comprobar_archivo("/no/existe.csv", core::plataforma::carpeta_aplicacion() / "no.db"));
    // Hashing a missing file throws, as the hash test shows, so the lack of an exception proves
    // that the check for a base comes first. The default path is used here, and the last line
    // confirms that checking did not create a base there.
    EXPECT_NO_THROW(dl::comprobar_archivo("/no/existe.csv"));
    EXPECT_FALSE(std::filesystem::exists(ruta_bd()));
}

TEST(DemoCompuerta, RegistrarImportacionRecorreLasTransiciones) {
    // NUNCA -> DEMO_ACTIVA with the import evidence.
    pruebas::nueva_carpeta_aplicacion("registrar");
    const std::string hash = escribir_archivo_demo();
    {
        auto con = abrir();
        crear_esquema(*con);
        poblar_demo(*con, hash);
        fijar_identidad_actual(*con, hash);
        // The Demo was loaded just to derive its identity and is now emptied out, dependent rows
        // before the rows they refer to, so that asegurar_estado finds nothing commercial and
        // stores NUNCA.
        con->exec(
            "DELETE FROM seguimiento_detalles; DELETE FROM seguimiento; DELETE FROM oportunidades; "
            "DELETE FROM ejecuciones_orbel; DELETE FROM analisis_cargas; DELETE FROM ventas; "
            "DELETE FROM clientes; DELETE FROM productos; DELETE FROM cargas; DELETE FROM mapeos; "
            "DELETE FROM equipo_metas_eventos; DELETE FROM equipo_objetivos_eventos; DELETE FROM empresas");
        dl::asegurar_estado(*con);
        EXPECT_EQ(estado_guardado(*con), "NUNCA");
    }
    {
        // A Demo whose stored content differs (one value mapped elsewhere): rule R, and rolled back.
        auto con = abrir();
        // The transaction is never committed, so its destructor rolls back both the rows and any
        // state change. The next block relies on that when it expects NUNCA and loads the Demo
        // again.
        SQLite::Transaction t(*con);
        poblar_demo(*con, hash);
        // The file digest is still right, but one imported value differs, as it would with a wrong
        // column mapping. A matching digest alone must not register the Demo.
        con->exec("UPDATE ventas SET documento='OTRO' WHERE documento='F1'");
        EXPECT_EQ(mensaje_de([&] { dl::registrar_importacion(*con, hash, 1); }),
                  "El archivo es la Demo oficial, pero las columnas o registros importados no coinciden con su "
                  "contenido validado. Revisa el mapeo; no se guardó la carga.");
    }
    {
        auto con = abrir();
        EXPECT_EQ(estado_guardado(*con), "NUNCA");
        SQLite::Transaction t(*con);
        poblar_demo(*con, hash);
        // Called after the rows are inserted and before the commit, because it verifies the
        // content as stored, and a refusal has to take the whole load with it.
        dl::registrar_importacion(*con, hash, 1);
        t.commit();
        EXPECT_EQ(estado_guardado(*con), "DEMO_ACTIVA");
        EXPECT_EQ(texto(*con, "SELECT evidencia FROM dorva_demo_estado"), "IMPORTACION_HASH_Y_CONTENIDO_VERIFICADOS");
        EXPECT_EQ(texto(*con, "SELECT carga_demo_id FROM dorva_demo_estado"), "1");
        EXPECT_TRUE(dl::estado_demo(*con).puede_eliminar);
    }
    {
        // DEMO_ELIMINADA -> REALES keeps the flag; a later Demo file leaves the row alone.
        auto con = abrir();
        con->exec("UPDATE dorva_demo_estado SET estado='DEMO_ELIMINADA', demo_eliminada=1");
        dl::registrar_importacion(*con, std::string(64, 'd'), 2);
        EXPECT_EQ(estado_guardado(*con), "REALES");
        // The flag has to outlive the move to REALES: it is what later makes the gate answer that
        // the Demo was already removed instead of giving the general refusal for real data.
        EXPECT_EQ(texto(*con, "SELECT demo_eliminada FROM dorva_demo_estado"), "1");
        dl::registrar_importacion(*con, hash, 3);
        EXPECT_EQ(estado_guardado(*con), "REALES");
    }
    {
        // No state table yet: the registration creates it from the content that includes the new load.
        pruebas::nueva_carpeta_aplicacion("registrar_sin_tabla");
        auto con = abrir();
        crear_esquema(*con);
        con->exec(
            "INSERT INTO empresas (nombre) VALUES ('E'); INSERT INTO cargas (empresa_id, nombre_archivo, "
            "hash_archivo, estado) VALUES (1, 'r.csv', 'abc', 'COMPLETADA')");
        // The load is inserted first, as the import would do, so the first verdict already counts
        // it and gives REALES instead of NUNCA.
        dl::registrar_importacion(*con, "abc", 1);
        EXPECT_EQ(estado_guardado(*con), "REALES");
    }
    dl::detalle::fijar_identidad_demo(std::nullopt);
}

TEST(DemoCompuerta, SinIdentidadOficialNingunArchivoEsLaDemo) {
    pruebas::nueva_carpeta_aplicacion("sin_identidad");
    auto con = abrir();
    crear_esquema(*con);
    poblar_demo(*con, std::string(dl::DEMO_SHA256));
    EXPECT_NE(dl::detalle::_inicial(*con), "DEMO_ACTIVA");
    EXPECT_FALSE(dl::detalle::_demo_probada(*con));
}
