// Removal plan, audit proof, fingerprint, backup and the removal procedure.
#include <gtest/gtest.h>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/demo/demo_lifecycle.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/imprimir.hpp"
#include "tests/core/demo/demo_soporte.hpp"

using namespace pruebas::demo;
namespace dl = core::demo_lifecycle;
using dl::DemoProtegida;

namespace {

// Opened read-only, so the query reports the mode stored in the file without being able to change
// it.
std::string modo_diario(const std::filesystem::path& ruta) {
    SQLite::Database con(ruta, SQLite::OPEN_READONLY, 5000);
    return con.execAndGet("PRAGMA journal_mode").getString();
}

// Taken through a connection of its own, so it sees what has been committed to the file. Tests
// call it before and after an operation to show that the content did not change.
std::string huella_archivo(const std::filesystem::path& ruta) {
    SQLite::Database con(ruta, SQLite::OPEN_READONLY, 5000);
    return dl::detalle::_fingerprint_db(con);
}

// Gives an empty list when no backup folder was ever made. The order of the entries is
// unspecified, so callers rely on the number of folders or on there being just one.
std::vector<std::filesystem::path> respaldos() {
    std::vector<std::filesystem::path> r;
    const auto carpeta = ruta_bd().parent_path() / "respaldos_demo";
    if (!std::filesystem::exists(carpeta)) return r;
    for (const auto& e : std::filesystem::directory_iterator(carpeta)) r.push_back(e.path());
    return r;
}

// The pointer goes into the plan passed in and is valid only while that plan lives. It is null for
// a table the plan does not contain.
const dl::EntradaPlan* entrada(const dl::PlanPrincipal& plan, const std::string& tabla) {
    for (const auto& e : plan.plan) {
        if (e.tabla == tabla) return &e;
    }
    return nullptr;
}

// Clears the injected failure when the scope ends, even if an ASSERT returns early. Left in place,
// the hook would run in later tests with references to dead locals.
struct SinFallo {
    ~SinFallo() { dl::detalle::punto_de_fallo = nullptr; }
};

}  // namespace

// ---- plan ---------------------------------------------------------------------

TEST(DemoPlan, ListaCadaBorradoConSuClausulaYSuCuenta) {
    DemoActiva demo;
    // Building the plan is shown to need no writes, since this connection could not make them.
    auto con = abrir_lectura();
    const auto plan = dl::detalle::_plan_principal(*con);
    ASSERT_TRUE(plan.empresa_id.has_value());
    EXPECT_EQ(*plan.empresa_id, 1);
    std::vector<std::string> tablas;
    for (const auto& e : plan.plan) tablas.push_back(e.tabla);
    // The comparison includes the order: nine tables alphabetically, then the two team tables. The
    // company and its mappings are absent because the removal keeps them.
    EXPECT_EQ(tablas, (std::vector<std::string>{"analisis_cargas", "cargas", "clientes", "ejecuciones_orbel",
                                                "oportunidades", "productos", "seguimiento", "seguimiento_detalles",
                                                "ventas", "equipo_metas_eventos", "equipo_objetivos_eventos"}));
    EXPECT_EQ(entrada(plan, "ventas")->clausula, "empresa_id=?");
    EXPECT_EQ(entrada(plan, "ventas")->n, 6);
    // Two placeholders although the company has three clients: the two opportunities belong to
    // clients 1 and 2, and client 3 has none.
    EXPECT_EQ(entrada(plan, "oportunidades")->clausula, "\"cliente_id_orbel\" IN (?,?)");
    EXPECT_EQ(entrada(plan, "seguimiento")->clausula, "\"oportunidad_id\" IN (?,?)");
    // A manual follow-up detail has no load: it is reached through its follow-up link.
    const auto* detalles = entrada(plan, "seguimiento_detalles");
    // The automatic detail has load 1 and is matched by the first half. The manual one has a NULL
    // load and is matched by follow-up 2, which gives one value for each list and two rows in
    // total.
    EXPECT_EQ(detalles->clausula, "\"carga_id\" IN (?) OR \"seguimiento_id\" IN (?)");
    EXPECT_EQ(detalles->args.size(), 2u);
    EXPECT_EQ(detalles->n, 2);
    // Only the Demo sellers' goals of the Demo company; objectives only with scope VENDEDOR.
    const auto* metas = entrada(plan, "equipo_metas_eventos");
    // The sellers are ANA and LUIS, and the sale with a NULL seller adds none. Of the three goals
    // only ANA's in company 1 fits, as one belongs to OTRO and the other to company 2.
    EXPECT_EQ(metas->clausula, "empresa_id=? AND vendedor IN (?,?)");
    EXPECT_EQ(metas->n, 1);
    const auto* objetivos = entrada(plan, "equipo_objetivos_eventos");
    // LUIS has two objectives in the same company. The one with scope EQUIPO is left out by the
    // last condition, so one row remains.
    EXPECT_EQ(objetivos->clausula, "empresa_id=? AND vendedor IN (?,?) AND alcance='VENDEDOR'");
    EXPECT_EQ(objetivos->n, 1);
}

TEST(DemoPlan, RechazosConSuTextoExacto) {
    // Each case is a piece of SQL that spoils an otherwise valid Demo in a single way, together
    // with the exact message expected for it.
    const struct {
        const char* nombre;
        const char* cambio;
        const char* texto;
    } casos[] = {
        {"tabla ajena con filas", "CREATE TABLE ajena (x); INSERT INTO ajena VALUES (1)",
         "Hay tablas no reconocidas con información. No se eliminó nada."},
        {"empresa nula",
         "CREATE TABLE motor_clientes_operativos (empresa_id INTEGER, cliente_id_orbel INTEGER); "
         "INSERT INTO motor_clientes_operativos VALUES (NULL, 1)",
         "Se detectó información de otra procedencia. No se eliminó nada."},
        {"otra empresa",
         "INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'B'); "
         "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (2, '2025-01-01')",
         "Se detectó información de otra procedencia. No se eliminó nada."},
        {"seguimiento sin oportunidad",
         "PRAGMA foreign_keys=OFF; INSERT INTO seguimiento (oportunidad_id, estado) "
         "VALUES (99, 'PENDIENTE')",
         "Existe información sin vínculo demostrable con la Demo. No se eliminó nada."},
        {"fila sin empresa ni referencias",
         "CREATE TABLE reactivaciones_clientes (cliente_id_orbel INTEGER, etapa TEXT); "
         "INSERT INTO reactivaciones_clientes VALUES (NULL, 'X')",
         "No se puede demostrar el origen de un registro. No se eliminó nada."},
    };
    for (const auto& c : casos) {
        // A new Demo for each case, so that the damage done by one does not decide the message of
        // the next.
        DemoActiva demo;
        auto con = abrir();
        con->exec(c.cambio);
        EXPECT_EQ(mensaje_de([&] { dl::detalle::_plan_principal(*con); }), c.texto) << c.nombre;
    }
    // A derived table that references a root table the database lacks.
    DemoActiva demo;
    auto con = abrir();
    con->exec("PRAGMA foreign_keys=OFF; DROP TABLE seguimiento_detalles; DROP TABLE seguimiento");
    // The row has a NULL load, and its follow-up number refers to a table that is gone, so neither
    // column can tie it to the Demo.
    con->exec(
        "CREATE TABLE seguimiento_detalles (seguimiento_id INTEGER PRIMARY KEY, carga_id INTEGER); "
        "INSERT INTO seguimiento_detalles VALUES (1, NULL)");
    EXPECT_EQ(mensaje_de([&] { dl::detalle::_plan_principal(*con); }),
              "Existe información sin vínculo demostrable con la Demo. No se eliminó nada.");
}

TEST(DemoPlan, ListasGrandesSeBorranEnTramosAcotados) {
    DemoActiva demo;
    auto con = abrir();
    // More follow-up rows than SQLite accepts parameters in one statement.
    const int extra = 33000;
    {
        // A single transaction for all 66,000 inserts. Without it each would be committed on its
        // own, which is far slower.
        SQLite::Transaction t(*con);
        SQLite::Statement op(*con,
                             "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector) "
                             "VALUES (1, 1, 'RECUPERAR', 'x')");
        SQLite::Statement seg(*con, "INSERT INTO seguimiento (oportunidad_id, estado) VALUES (?, 'PENDIENTE')");
        for (int i = 0; i < extra; ++i) {
            op.exec();
            op.reset();
            // The id is that of the opportunity just inserted. It has to be read before the
            // follow-up is inserted, because that insert replaces the connection's last row id.
            seg.bind(1, con->getLastInsertRowid());
            seg.exec();
            // A finished statement must be reset before it can be bound and run again.
            seg.reset();
        }
        // Without this call the destructor of the transaction would roll back the rows.
        t.commit();
    }
    const auto plan = dl::detalle::_plan_principal(*con);
    const auto* seg = entrada(plan, "seguimiento");
    ASSERT_NE(seg, nullptr);
    // The two follow-ups of the standard data come on top of the 33,000 inserted here, so 33,002
    // are expected.
    EXPECT_EQ(seg->n, extra + 2);
    EXPECT_EQ(seg->args.size(), static_cast<std::size_t>(extra + 2));
    EXPECT_GT(seg->tramos.size(), 1u);
    // With at most 500 values each, 33,002 values need at least 67 pieces. The full list stays in
    // args, while the pieces are what keeps each statement within SQLite's parameter limit.
    for (const auto& t : seg->tramos) EXPECT_LE(t.args.size(), 500u);

    con.reset();  // the removal needs the files to itself
    const auto r = dl::eliminar_demo(true);
    EXPECT_EQ(r.estado, "COMPLETADO");
    con = abrir();
    for (const auto& [tabla, n] : r.eliminados) {
        if (tabla == "seguimiento") EXPECT_EQ(n, extra + 2);
    }
    EXPECT_EQ(contar(*con, "SELECT COUNT(*) FROM seguimiento"), 0);
}

// ---- audit proof ------------------------------------------------------------

TEST(DemoAuditoria, UnaHistoriaDeLaDemoPasaYDevuelveLasTablas) {
    DemoActiva demo;
    // Must follow the construction of the Demo, since the snapshot is read from its sales.
    poblar_auditoria(ruta_auditoria());
    auto con = abrir_lectura();
    // The name given here is the schema under which the audit tables are reached, and the check
    // below has to receive the same one.
    core::sqlite_context::adjuntar(*con, ruta_auditoria(), "forecast", true);
    // The result is the full list of tables, including closure_stores, which holds no rows in this
    // audit.
    EXPECT_EQ(dl::detalle::_comprobar_auditoria(*con, "forecast", 1), dl::TABLAS_AUDITORIA);
}

TEST(DemoAuditoria, RechazosConSuTextoExacto) {
    struct Caso {
        const char* nombre;
        // The audit connection comes first and the commercial one second. The second is there so
        // that a case can build a snapshot from the real sales.
        std::function<void(SQLite::Database& aud, SQLite::Database& com)> cambio;
        const char* texto;
    };
    // Makes a case from up to two edits. The first changes the rows before hashing, so the hash
    // still fits and only the comparison with the Demo can fail. The second acts on the finished
    // snapshot, where it breaks the agreement between its parts, such as a row count of 6 for 5
    // rows.
    auto snapshot_con = [](std::function<void(nlohmann::json&)> tocar, std::int64_t empresa = 1,
                           std::function<void(Snapshot&)> despues = nullptr) {
        // Captures by value because the returned function runs long after the arguments of this
        // call are gone.
        return [=](SQLite::Database& aud, SQLite::Database& com) {
            auto filas = filas_snapshot(com);
            tocar(filas);
            auto s = armar_snapshot(filas, "2099-12-30", empresa);
            if (despues) despues(s);
            guardar_snapshot(aud, s, empresa);
        };
    };
    const std::vector<Caso> casos = {
        {"tabla ajena",
         [](SQLite::Database& a, SQLite::Database&) { a.exec("CREATE TABLE x (y); INSERT INTO x VALUES (1)"); },
         "La auditoría contiene tablas no reconocidas. No se eliminó nada."},
        {"snapshot de otra empresa", snapshot_con([](nlohmann::json&) {}, 2),
         "La auditoría contiene otra procedencia."},
        {"fila alterada", snapshot_con([](nlohmann::json& f) { f[0]["venta_neta"] = 1.25; }),
         "El snapshot contiene información que no coincide con la Demo."},
        {"fila de una venta que no es VENTA", snapshot_con([](nlohmann::json& f) {
             f.push_back(f[0]);
             // Sale 4 exists in the Demo but is the AJUSTE, so a valid sale number alone is not
             // enough for a row to be accepted.
             f.back()["venta_id"] = 4;
         }),
         "El snapshot contiene información que no coincide con la Demo."},
        {"clave de mas", snapshot_con([](nlohmann::json& f) { f[0]["extra"] = 1; }),
         "El snapshot contiene información que no coincide con la Demo."},
        {"cuenta distinta", snapshot_con([](nlohmann::json&) {}, 1, [](Snapshot& s) { s.row_count += 1; }),
         "El snapshot contiene información que no coincide con la Demo."},
        {"corte alterado",
         snapshot_con([](nlohmann::json&) {}, 1,
                      [](Snapshot& s) {
                          s.objeto["cutoff"] = "2000-01-01";
                          // The text has to be rebuilt, or the stored payload would keep the old
                          // cutoff. Afterwards the column and the payload agree with each other,
                          // and only the hash still belongs to the earlier date.
                          s.payload_texto = dl::detalle::_json(s.objeto);
                      }),
         "La identidad del snapshot no coincide."},
        {"cierre de otra empresa",
         [](SQLite::Database& a, SQLite::Database& com) {
             const auto s = armar_snapshot(filas_snapshot(com));
             // The snapshot itself is genuine and belongs to company 1, so the closure of company
             // 2 is the only thing left to reject.
             guardar_snapshot(a, s);
             SQLite::Statement c(a, "INSERT INTO period_closures VALUES ('c9', 2, ?)");
             c.bind(1, s.hash);
             c.exec();
         },
         "La auditoría contiene datos de otra empresa."},
        {"prediccion sin corrida",
         [](SQLite::Database& a, SQLite::Database&) {
             // The run 'nada' does not exist. The insert goes through because foreign keys were
             // not switched on for this audit connection, unlike in poblar_auditoria.
             a.exec("INSERT INTO forecast_predictions VALUES ('p', 'nada', 1)");
         },
         "La auditoría tiene relaciones inconsistentes."},
    };
    for (const auto& c : casos) {
        DemoActiva demo;
        // Only the empty tables and their guards are created, so the records found by the check
        // are those the case added.
        crear_auditoria(ruta_auditoria());
        {
            SQLite::Database aud(ruta_auditoria(), SQLite::OPEN_READWRITE, 5000);
            auto com = abrir();
            // Both writing connections close at the end of this block, before the read-only one
            // below looks at the files.
            c.cambio(aud, *com);
        }
        auto con = abrir_lectura();
        core::sqlite_context::adjuntar(*con, ruta_auditoria(), "forecast", true);
        EXPECT_EQ(mensaje_de([&] { dl::detalle::_comprobar_auditoria(*con, "forecast", 1); }), c.texto) << c.nombre;
    }
}

TEST(DemoAuditoria, SnapshotTomadoAntesYLimiteDeOchoMegas) {
    DemoActiva demo;
    crear_auditoria(ruta_auditoria());
    auto com = abrir();
    auto filas = filas_snapshot(*com);
    // Keeps the first sale out of five. An audit snapshot may hold fewer rows than the Demo has
    // now, as long as those it holds match.
    filas.erase(filas.begin() + 1, filas.end());  // an earlier cut: fewer rows
    // A genuine payload of exactly 8 MiB passes; one byte more does not.
    const std::size_t limite = 8388608;
    // Builds a valid snapshot of an exact size. It measures the text with an empty cutoff and then
    // fills the cutoff with the missing bytes: a base of 400 would need 8,388,208 letters. Each x
    // adds one byte, as it needs no escaping, and the hash keeps its length.
    auto ajustar = [&](std::size_t objetivo) {
        auto s = armar_snapshot(filas, "");
        const auto base = s.payload_texto.size();
        s = armar_snapshot(filas, std::string(objetivo - base, 'x'));
        // Confirms that the padding worked, since a size that is off by one would make both
        // boundary checks meaningless.
        EXPECT_EQ(s.payload_texto.size(), objetivo);
        return s;
    };
    auto probar = [&](const Snapshot& s) {
        {
            SQLite::Database aud(ruta_auditoria(), SQLite::OPEN_READWRITE, 5000);
            // The guard must go before the rows can be deleted. On the second call the table still
            // holds the snapshot of the first, and both would otherwise be checked together.
            aud.exec("DROP TRIGGER IF EXISTS block_source_snapshots_delete; DELETE FROM source_snapshots");
            guardar_snapshot(aud, s);
        }
        auto con = abrir_lectura();
        core::sqlite_context::adjuntar(*con, ruta_auditoria(), "forecast", true);
        return mensaje_de([&] { dl::detalle::_comprobar_auditoria(*con, "forecast", 1); });
    };
    // The limit applies to the uncompressed text: the long run of equal letters shrinks to a small
    // fraction of 8 MiB when stored.
    EXPECT_EQ(probar(ajustar(limite)), "<sin error>");
    EXPECT_EQ(probar(ajustar(limite + 1)), "El snapshot de auditoría no se pudo verificar.");
}

// ---- fingerprint and backup -------------------------------------------------

TEST(DemoRespaldo, HuellaIgnoraElOrdenFisicoYVeElEsquema) {
    pruebas::nueva_carpeta_aplicacion("huella_db");
    auto con = abrir();
    con->exec("CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 'x'); INSERT INTO t VALUES (2, 'y')");
    const auto h = dl::detalle::_fingerprint_db(*con);
    // The same two rows return in the opposite order and with swapped row ids, and the digest must
    // not notice.
    con->exec("DELETE FROM t; INSERT INTO t VALUES (2, 'y'); INSERT INTO t VALUES (1, 'x')");
    EXPECT_EQ(dl::detalle::_fingerprint_db(*con), h);
    // An index adds no data, so a difference here can come only from the schema.
    con->exec("CREATE INDEX i ON t (a)");
    const auto h_indice = dl::detalle::_fingerprint_db(*con);
    EXPECT_NE(h_indice, h);
    // The blob holds the two bytes 61 and 62, and the text below consists of the characters 6162.
    // The digest has to include the type of a value, or a blob written as hexadecimal could equal
    // that text.
    con->exec("UPDATE t SET b=x'6162' WHERE a=1");
    const auto h_blob = dl::detalle::_fingerprint_db(*con);
    con->exec("UPDATE t SET b='6162' WHERE a=1");
    EXPECT_NE(dl::detalle::_fingerprint_db(*con), h_blob);
    // The same database read as an attached schema.
    const auto otra = ruta_bd().parent_path() / "otra.db";
    {
        SQLite::Database o(otra, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Same table definition and same rows as at the start, inserted in reverse, in a separate
        // file.
        o.exec("CREATE TABLE t (a, b); INSERT INTO t VALUES (2, 'y'), (1, 'x')");
    }
    con->exec("DROP INDEX i; UPDATE t SET b='x' WHERE a=1");
    core::sqlite_context::adjuntar(*con, otra, "otra", true);
    // Equality with the first digest shows that the schema name used to reach the tables does not
    // enter into it.
    EXPECT_EQ(dl::detalle::_fingerprint_db(*con, "otra"), h);
}

TEST(DemoRespaldo, CopiaVerificadaYManifiesto) {
    DemoActiva demo;
    const auto carpeta = ruta_bd().parent_path() / "respaldos_demo" / "prueba";
    // The result pairs each file name with two digests: one of the bytes of the copy and one of
    // its logical content.
    const auto manifiesto = dl::detalle::_respaldar({ruta_bd()}, carpeta);
    ASSERT_EQ(manifiesto.size(), 1u);
    EXPECT_EQ(manifiesto[0].first, "orbel_comercial.db");
    const auto copia = carpeta / "orbel_comercial.db";
    EXPECT_EQ(manifiesto[0].second.sha256, dl::hash_archivo(copia));
    // The copy is compared with the source by content and not by bytes, as two SQLite files can
    // hold the same data in different page layouts.
    EXPECT_EQ(manifiesto[0].second.huella, huella_archivo(ruta_bd()));
    // The manifest is compared as exact text, which fixes the two-space indentation, the order of
    // the keys and the absence of a final line break.
    EXPECT_EQ(pruebas::leer_archivo(carpeta / "respaldo.json"),
              "{\n  \"orbel_comercial.db\": {\n    \"sha256\": \"" + manifiesto[0].second.sha256 +
                  "\",\n    \"huella\": \"" + manifiesto[0].second.huella + "\"\n  }\n}");
    // The folder must be new.
    EXPECT_ANY_THROW(dl::detalle::_respaldar({ruta_bd()}, carpeta));
    EXPECT_NO_THROW(dl::detalle::_verificar_archivos({ruta_bd()}));
}

// ---- removal ------------------------------------------------------------------

TEST(DemoEliminacion, SinConfirmacionNoHaceNada) {
    DemoActiva demo;
    // Called without an argument, the removal counts as not confirmed. It ends with a result and
    // not an exception, and before a backup folder is made.
    const auto r = dl::eliminar_demo();
    EXPECT_EQ(r.estado, "CANCELADO");
    EXPECT_TRUE(r.respaldo.empty());
    EXPECT_TRUE(respaldos().empty());
}

TEST(DemoEliminacion, EliminacionCompletaConAuditoria) {
    DemoActiva demo;
    poblar_auditoria(ruta_auditoria());
    const auto cache = ruta_bd().parent_path() / "agenda_ui_cache_v1.json";
    pruebas::escribir_archivo(cache, "{}");
    pruebas::escribir_archivo(ruta_bd().parent_path() / "identidad_orbel.json", "{}");
    // A precondition for the journal mode check after the removal: finding WAL there says
    // something only if it was in use before.
    ASSERT_EQ(modo_diario(ruta_bd()), "wal");

    // No connection to either database is open at this point, as the removal requires. The helpers
    // above closed theirs on return.
    const auto r = dl::eliminar_demo(true);
    EXPECT_EQ(r.estado, "COMPLETADO");
    EXPECT_EQ(r.integrity_check, "ok");
    // Tables and counts are compared in plan order. They follow from the standard data, for
    // example one goal out of three, because two belong to another seller or another company.
    const std::vector<std::pair<std::string, std::int64_t>> esperado = {{"analisis_cargas", 1},
                                                                        {"cargas", 1},
                                                                        {"clientes", 3},
                                                                        {"ejecuciones_orbel", 1},
                                                                        {"oportunidades", 2},
                                                                        {"productos", 2},
                                                                        {"seguimiento", 2},
                                                                        {"seguimiento_detalles", 2},
                                                                        {"ventas", 6},
                                                                        {"equipo_metas_eventos", 1},
                                                                        {"equipo_objetivos_eventos", 1}};
    EXPECT_EQ(r.eliminados, esperado);

    auto con = abrir();
    EXPECT_EQ(texto(*con, "SELECT estado FROM dorva_demo_estado"), "DEMO_ELIMINADA");
    EXPECT_EQ(texto(*con, "SELECT demo_eliminada FROM dorva_demo_estado"), "1");
    // The state row and the returned result must name the same folder, since the row is what
    // remains for finding the backup later.
    EXPECT_EQ(texto(*con, "SELECT respaldo FROM dorva_demo_estado"), r.respaldo);
    EXPECT_NE(texto(*con, "SELECT fecha_eliminacion FROM dorva_demo_estado"), "<null>");
    for (const char* t : {"ventas", "clientes", "productos", "cargas", "seguimiento", "seguimiento_detalles"}) {
        EXPECT_EQ(contar(*con, std::string("SELECT COUNT(*) FROM ") + t), 0) << t;
    }
    // What is kept: the company (without its last-load date), mappings, other sellers' goals.
    EXPECT_EQ(texto(*con, "SELECT fecha_ultima_carga FROM empresas WHERE empresa_id=1"), "<null>");
    EXPECT_EQ(contar(*con, "SELECT COUNT(*) FROM mapeos"), 1);
    // Three goals less the one of ANA in company 1 leaves two. Below, two objectives less the one
    // with scope VENDEDOR leaves one.
    EXPECT_EQ(contar(*con, "SELECT COUNT(*) FROM equipo_metas_eventos"), 2);
    EXPECT_EQ(contar(*con, "SELECT COUNT(*) FROM equipo_objetivos_eventos"), 1);
    EXPECT_EQ(modo_diario(ruta_bd()), "wal");

    // Backup folder: both copies, the manifest and the agenda cache.
    const std::filesystem::path respaldo = r.respaldo;
    EXPECT_EQ(respaldo.parent_path(), ruta_bd().parent_path() / "respaldos_demo");
    EXPECT_EQ(respaldo.filename().string().size(), 15u + 1u + 8u);
    EXPECT_TRUE(std::filesystem::exists(respaldo / "orbel_comercial.db"));
    EXPECT_TRUE(std::filesystem::exists(respaldo / "orbel_forecast_audit.db"));
    EXPECT_TRUE(std::filesystem::exists(respaldo / "respaldo.json"));
    EXPECT_TRUE(std::filesystem::exists(respaldo / "agenda_ui_cache_v1.json"));
    // The agenda cache is moved into the backup, not just copied, while the identity file next to
    // it stays where it was.
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(std::filesystem::exists(ruta_bd().parent_path() / "identidad_orbel.json"));

    // Audit tables empty, every guard back and working.
    SQLite::Database aud(ruta_auditoria(), SQLite::OPEN_READWRITE, 5000);
    for (const auto& t : dl::TABLAS_AUDITORIA) EXPECT_EQ(contar(aud, "SELECT COUNT(*) FROM " + t), 0) << t;
    // Counts all triggers in the audit database, so both a missing guard and an extra one would
    // show.
    EXPECT_EQ(contar(aud, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"),
              2 * static_cast<std::int64_t>(dl::TABLAS_AUDITORIA.size()));
    // A row is needed because the guards fire per row: a DELETE on an empty table would succeed
    // without touching them.
    aud.exec("INSERT INTO source_snapshots VALUES ('h', 1, 'c', 'x', x'00', 0)");
    try {
        aud.exec("DELETE FROM source_snapshots");
        // Reached only when the DELETE succeeded. The message alone marks the test as failed,
        // since no exception is raised in that case.
        ADD_FAILURE() << "la guardia de borrado no se re-creó";
    } catch (const SQLite::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("REGISTRO_FORECAST_INMUTABLE"), std::string::npos);
    }

    // The state is final: a second call is refused and makes no backup; the Demo file is refused for good.
    const auto n_respaldos = respaldos().size();
    EXPECT_EQ(mensaje_de([] { dl::eliminar_demo(true); }),
              "No hay una Demo oficial activa y verificable. No se eliminó nada.");
    // The refusal comes before the backup step, so the number of folders is unchanged.
    EXPECT_EQ(respaldos().size(), n_respaldos);
    // The file is recognised by its digest, so the refusal holds even though its load has been
    // deleted from the tables.
    EXPECT_EQ(mensaje_de([&] { dl::comprobar_importacion(*con, demo.hash); }),
              "La demostración ya fue eliminada de esta base. Ahora puedes cargar los datos de tu empresa.");
}

TEST(DemoEliminacion, UnaBaseAdicionalLaRechazaSinTocarNada) {
    DemoActiva demo;
    const auto antes = huella_archivo(ruta_bd());
    // One name is an empty file and the other a directory with an upper-case extension. Both must
    // be refused, so neither the letter case, the content nor the kind of entry lets one slip
    // through.
    for (const char* nombre : {"copia.sqlite", "x.DB"}) {
        const auto extra = ruta_bd().parent_path() / nombre;
        if (std::string(nombre) == "x.DB") std::filesystem::create_directories(extra);
        else pruebas::escribir_archivo(extra, "");
        EXPECT_EQ(mensaje_de([] { dl::eliminar_demo(true); }),
                  "Hay bases adicionales no auditadas. No se eliminó nada.");
        // Removes a file as well as a directory, so that the second round is refused because of
        // its own entry.
        std::filesystem::remove_all(extra);
    }
    // This check runs ahead of the backup, unlike the one for unknown audit triggers, which leaves
    // a folder behind.
    EXPECT_TRUE(respaldos().empty());
    EXPECT_EQ(huella_archivo(ruta_bd()), antes);
    EXPECT_EQ(modo_diario(ruta_bd()), "wal");
}

TEST(DemoEliminacion, UnFalloTrasBorrarRevierteTodo) {
    // The names are the points at which the lifecycle calls the hook. The same expectations are
    // checked for each, with a new Demo and audit per round.
    for (const char* punto : {"borrado", "auditoria", "validado"}) {
        DemoActiva demo;
        // Declared after the Demo and therefore destroyed before it, also when an ASSERT below
        // leaves the test.
        SinFallo limpiar;
        poblar_auditoria(ruta_auditoria());
        const auto cache = ruta_bd().parent_path() / "agenda_ui_cache_v1.json";
        pruebas::escribir_archivo(cache, "{\"agenda\": 1}");
        // Both digests are taken once all preparation is finished, so a later difference can come
        // only from the removal.
        const auto antes = huella_archivo(ruta_bd());
        const auto antes_aud = huella_archivo(ruta_auditoria());
        std::vector<std::string> registros;
        // The log function is global, so the previous one is kept and put back afterwards.
        auto registro_previo = dl::detalle::registro;
        dl::detalle::registro = [&](std::string_view nivel, std::string_view logger, const std::string& m) {
            registros.push_back(std::string(nivel) + "|" + std::string(logger) + "|" + m);
        };
        dl::detalle::punto_de_fallo = [&](std::string_view p) {
            // Compares the characters of the name, not the pointers, so the hook throws at the
            // chosen point and lets the others pass.
            if (p == punto) throw std::runtime_error("fallo inyectado");
        };
        // The injected exception must reach the caller with its own type after the rollback, and
        // not be replaced by a refusal.
        EXPECT_THROW(dl::eliminar_demo(true), std::runtime_error) << punto;
        // Must happen before registros goes out of scope, because the temporary function holds a
        // reference to it. EXPECT_THROW does not leave the test on failure, so this line is still
        // reached.
        dl::detalle::registro = registro_previo;

        EXPECT_EQ(huella_archivo(ruta_bd()), antes) << punto;
        EXPECT_EQ(huella_archivo(ruta_auditoria()), antes_aud) << punto;
        EXPECT_EQ(modo_diario(ruta_bd()), "wal") << punto;
        // The content is compared and not just the presence, so an empty replacement file would be
        // noticed.
        EXPECT_EQ(pruebas::leer_archivo(cache), "{\"agenda\": 1}") << punto;
        const auto carpetas = respaldos();
        // The backup is kept after a failure. An ASSERT is used because the lines below read the
        // first element.
        ASSERT_EQ(carpetas.size(), 1u) << punto;
        EXPECT_TRUE(std::filesystem::exists(carpetas[0] / "respaldo.json"));
        ASSERT_EQ(registros.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // The log entry may carry further detail after the folder.
        EXPECT_EQ(registros[0].rfind("ERROR|core.demo_lifecycle|No se pudo completar la eliminación Demo; respaldo "
                                     "conservado en " +
                                         carpetas[0].string(),
                                     0),
                  0u);
        auto con = abrir();
        const auto e = dl::estado_demo(*con);
        EXPECT_EQ(e.estado, "DEMO_ACTIVA") << punto;
        // A failed attempt must leave the Demo removable, so the user can simply try again.
        EXPECT_TRUE(e.puede_eliminar) << punto;
    }
}

TEST(DemoEliminacion, ControlesDeAuditoriaNoReconocidos) {
    DemoActiva demo;
    poblar_auditoria(ruta_auditoria());
    {
        SQLite::Database aud(ruta_auditoria(), SQLite::OPEN_READWRITE, 5000);
        // The trigger does nothing to the data. It is refused because it is not one of the known
        // guards, which the removal has to take away and put back.
        aud.exec("CREATE TRIGGER espia AFTER INSERT ON forecast_runs BEGIN SELECT 1; END");
    }
    const auto antes = huella_archivo(ruta_bd());
    EXPECT_EQ(mensaje_de([] { dl::eliminar_demo(true); }),
              "La auditoría tiene controles no reconocidos. No se eliminó nada.");
    EXPECT_EQ(huella_archivo(ruta_bd()), antes);
    // One folder exists because the backup is made before the audit triggers are examined. The
    // commercial data is nevertheless unchanged.
    EXPECT_EQ(respaldos().size(), 1u);
}

TEST(DemoEliminacion, ArranqueRegistraLaDemoYElPlanCubreElEsquemaReal) {
    pruebas::nueva_carpeta_aplicacion("arranque");
    const auto hash = escribir_archivo_demo();
    // Start-up messages are sent to the null device so that they do not mix with the test output.
    std::FILE* nulo = std::fopen("/dev/null", "w");
    core::plataforma::redirigir_imprimir(nulo);
    core::bootstrap_bd::asegurar_base_actual();
    {
        auto con = abrir();
        // The first start finds no Demo rows. The sales file lying in the application folder is
        // not enough to register one.
        EXPECT_EQ(texto(*con, "SELECT estado FROM dorva_demo_estado"), "NUNCA");
        // A database that got the Demo before the state table existed.
        con->exec("DROP TABLE dorva_demo_estado");
        // Tables made by the start-up code keep their real definition, so the rows below go into
        // that schema and their columns must exist there.
        crear_esquema(*con);
        poblar_demo(*con, hash);
        // Has to come before the second start, which compares the database with this identity to
        // decide whether it holds the Demo.
        fijar_identidad_actual(*con, hash);
    }
    // Creates the state table again and registers the Demo from the digest of the load and the
    // content, as the evidence text below records.
    core::bootstrap_bd::asegurar_base_actual();
    auto con = abrir();
    EXPECT_EQ(texto(*con, "SELECT estado FROM dorva_demo_estado"), "DEMO_ACTIVA");
    EXPECT_EQ(texto(*con, "SELECT evidencia FROM dorva_demo_estado"), "MIGRACION_HASH_Y_CONTENIDO_VERIFICADOS");
    EXPECT_TRUE(dl::estado_demo(*con).puede_eliminar);
    // Closes the connection first, as the removal needs the files to itself.
    con.reset();
    const auto r = dl::eliminar_demo(true);
    EXPECT_EQ(r.estado, "COMPLETADO");
    con = abrir();
    EXPECT_EQ(contar(*con, "SELECT COUNT(*) FROM ventas"), 0);
    // Without an audit database only the commercial database is copied.
    std::vector<std::string> archivos;
    for (const auto& e : std::filesystem::directory_iterator(r.respaldo)) archivos.push_back(e.path().filename());
    // Directory iteration has no defined order, so the names are sorted before comparing them with
    // a fixed list.
    std::sort(archivos.begin(), archivos.end());
    EXPECT_EQ(archivos, (std::vector<std::string>{"orbel_comercial.db", "respaldo.json"}));
    // Printing is directed away from the stream before it is closed, or later output would go to a
    // closed file.
    core::plataforma::redirigir_imprimir(nullptr);
    std::fclose(nulo);
    // There is no DemoActiva in this test to do it, so the identity set above is cleared by hand
    // for the tests that follow.
    dl::detalle::fijar_identidad_demo(std::nullopt);
}
