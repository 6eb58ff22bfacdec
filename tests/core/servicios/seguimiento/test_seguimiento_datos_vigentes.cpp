// The current-data snapshot of follow-up cases, the patching of card rows and the card context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace sdv = core::servicios::seguimiento_datos_vigentes_v18;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using S = std::string;

Valor t(const char* s) { return Valor{S(s)}; }
// The integer counterpart of t. Ids and counts are compared through it, so a number that came back
// as text would not match.
Valor i(std::int64_t v) { return Valor{v}; }

// The fixture shares its name with the snapshot class under test, which is why the tests write
// sdv::Vigentes in full. GoogleTest builds a new fixture for each test, so stored rows do not
// carry over.
struct Vigentes : ::testing::Test {
    Almacen a;
    std::int64_t run1 = 0, run2 = 0;
    // run1 has the earlier cut and run2 the later one; the tests use them as the older and the
    // newer run of the same keys.
    void SetUp() override {
        run1 = a.ejecucion("2024-05-31");
        run2 = a.ejecucion("2024-06-30");
    }
    // Stores a movement tied to the opportunity id alone, without a key, so finding it from
    // another run's row is up to the snapshot. The state is fixed to PENDIENTE; a test that needs
    // another one updates the table afterwards.
    void movimiento(std::int64_t oid, const char* fecha, const char* usuario, const char* comentario) {
        SQLite::Statement s(a.con,
                            "INSERT INTO seguimiento (oportunidad_id, estado, fecha, usuario, comentario) "
                            "VALUES (?, 'PENDIENTE', ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(oid));
        s.bind(2, fecha);
        s.bind(3, usuario);
        s.bind(4, comentario);
        s.exec();
    }
    // Copies the key from the opportunity row, so an assignment is recorded under both key and id.
    // An id that does not exist selects no row, and the statement then inserts nothing without
    // raising an error.
    void asignar(std::int64_t oid, const char* responsable, const char* fecha) {
        SQLite::Statement s(
            a.con,
            "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, "
            "accion, fecha_registro) SELECT 1, clave_oportunidad, oportunidad_id, ?, 'ASIGNAR', ? "
            "FROM oportunidades WHERE oportunidad_id = ?");
        s.bind(1, responsable);
        s.bind(2, fecha);
        s.bind(3, static_cast<int64_t>(oid));
        s.exec();
    }
};

// Covers how one row is chosen among several with the same key, and which rows stay out of the
// snapshot while their ids can still be translated to a key.
TEST_F(Vigentes, UltimaFilaPorClaveYClavesQueNoEntran) {
    a.cliente(2, "CLIENTE DOS");
    const auto vieja = a.oportunidad({.ejecucion = run1, .cliente = 1, .fecha_deteccion = "2024-05-31 10:00:00"});
    const auto run3 = a.ejecucion("2024-06-30");
    // Two rows of client 1 fall in the same second. This one has the extra 0.900 and belongs to
    // the run created last, yet it must lose: fractions are ignored and the row stored second wins
    // the tie.
    const auto mismo_segundo_baja =
        a.oportunidad({.ejecucion = run3, .cliente = 1, .fecha_deteccion = "2024-06-30 10:00:00.900"});
    const auto mismo_segundo_alta =
        a.oportunidad({.ejecucion = run2, .cliente = 1, .fecha_deteccion = "2024-06-30 10:00:00"});
    // An older run's row with a date competes with a newer run's row whose date is empty. The
    // dated one must win.
    const auto fechada =
        a.oportunidad({.ejecucion = run1, .cliente = 2, .familia = "CRECER", .fecha_deteccion = "2024-05-01"});
    a.oportunidad({.ejecucion = run2, .cliente = 2, .familia = "CRECER", .fecha_deteccion = ""});
    // A key made of blanks cannot identify a case, so the row gets no entry, but its id still maps
    // to the three spaces exactly as stored.
    const auto blanca = a.oportunidad({.ejecucion = run2, .cliente = 2, .clave = S("   ")});
    // Foreign keys are switched off because the next row points at client 77, which does not exist
    // and would otherwise be rejected.
    a.con.exec("PRAGMA foreign_keys=OFF");
    const auto sin_cliente = a.oportunidad({.ejecucion = run2, .cliente = 77, .familia = "ANTICIPAR"});
    // Clears the state of the row that will be chosen, to check that a missing state is read as
    // PENDIENTE.
    a.con.exec("UPDATE oportunidades SET estado = NULL WHERE oportunidad_id = " + std::to_string(fechada));

    // The snapshot is read when the object is built, so it has to come after the inserts and
    // updates above.
    const sdv::Vigentes v;
    // Six opportunities and one orphan lead to two entries, one for client 1 and one for client 2.
    ASSERT_EQ(v.by_key.size(), 2u);
    EXPECT_EQ(v.by_key.at("1::RECUPERAR")->campos["oportunidad_id"], i(mismo_segundo_alta));
    const auto& crecer = *v.by_key.at("2::CRECER");
    EXPECT_EQ(crecer["oportunidad_id"], i(fechada));
    EXPECT_EQ(crecer["estado_original"], t("PENDIENTE"));
    EXPECT_EQ(crecer["estado"], t("PENDIENTE"));
    EXPECT_EQ(crecer["cliente"], t("CLIENTE DOS"));
    EXPECT_EQ(crecer["empresa_id"], i(1));
    EXPECT_EQ(v.old_id_to_key.at(vieja), "1::RECUPERAR");
    EXPECT_EQ(v.old_id_to_key.at(blanca), "   ");
    EXPECT_EQ(v.old_id_to_key.at(sin_cliente), "77::ANTICIPAR");
    // Client 2 has three rows but one entry: two share the CRECER key and the blank key is left
    // out.
    EXPECT_EQ(v.by_client.at(2).size(), 1u);
    EXPECT_EQ(v.by_client.count(77), 0u);
    (void)mismo_segundo_baja;

    // A database file that is not there gives an empty snapshot instead of an exception.
    EXPECT_TRUE(sdv::Vigentes(pruebas::carpeta_prueba() / "no_existe.db").by_key.empty());
}

// A key managed on one run's row keeps its responsible, state and last comment
// on the row a later run stores for it (a new id, stored PENDIENTE).
TEST_F(Vigentes, ElSeguimientoDeUnaClaveSigueEnLaEjecucionPosterior) {
    const auto antes = a.oportunidad({.ejecucion = run1, .cliente = 1, .fecha_deteccion = "2024-05-31 10:00:00"});
    asignar(antes, "ANA", "2024-06-02 08:00:00");
    movimiento(antes, "2024-06-03 09:00:00", "ANA", "Visita agendada");
    // The helper stores PENDIENTE, so the state is changed here. No WHERE is needed, because this
    // is the only movement in the table.
    a.con.exec("UPDATE seguimiento SET estado='EN_GESTION'");
    const auto despues = a.oportunidad({.ejecucion = run2, .cliente = 1, .fecha_deteccion = "2024-06-30 10:00:00"});
    const sdv::Vigentes v;
    const auto& e = *v.by_key.at("1::RECUPERAR");
    EXPECT_EQ(e["oportunidad_id"], i(despues));
    EXPECT_EQ(e["estado"], t("EN_GESTION"));
    EXPECT_EQ(e["responsable_vigente"], t("ANA"));
    EXPECT_EQ(e["ultimo_comentario"], t("Visita agendada"));
    EXPECT_EQ(e["movimientos_vigentes"], i(1));
    // The board's card of the later row shows them.
    const auto [copia, entrada] = v.patch_row(Registro{
        {"oportunidad_id", i(despues)}, {"estado", t("PENDIENTE")}, {"responsable", t("")}, {"situacion", t("")}});
    // The second part of the result is the matched entry; it is empty when the row belongs to no
    // known case, so it is checked before the patched values.
    ASSERT_TRUE(entrada);
    EXPECT_EQ(copia["estado"], t("EN_GESTION"));
    EXPECT_EQ(copia["responsable"], t("ANA"));
    EXPECT_EQ(copia["situacion"], t("Visita agendada"));
}

// Three movements separate the notions of last activity: one by a person with a comment, one with
// neither user nor comment, and one automatic. Each field below takes a different subset of them.
TEST_F(Vigentes, MovimientosAutomaticosResponsableYFechaDeActividad) {
    const auto oid = a.oportunidad({.ejecucion = run1, .cliente = 1, .fecha_deteccion = "2024-03-01 12:00:00"});
    movimiento(oid, "2024-03-05 09:00:00", "ANA", "Llamó el cliente");
    movimiento(oid, "2024-03-08 09:00:00", "", "");
    movimiento(oid, "2024-03-09 09:00:00", "TORVANE (AUTOMÁTICO)", "Cierre automático por venta");
    const sdv::Vigentes v;
    const auto& e = *v.by_key.at("1::RECUPERAR");
    // The newest comment belongs to the automatic closure and the one before is empty, so comment,
    // user and date come together from the 5 March movement.
    EXPECT_EQ(e["ultimo_comentario"], t("Llamó el cliente"));
    EXPECT_EQ(e["ultimo_usuario"], t("ANA"));
    EXPECT_EQ(e["ultima_gestion"], t("2024-03-05 09:00:00"));
    EXPECT_EQ(e["ultima_actividad_humana"], t("2024-03-08 09:00:00"));  // an empty user is a person
    // All three movements are counted here, while the next check leaves out the automatic one and
    // gets two.
    EXPECT_EQ(e["movimientos_vigentes"], i(3));
    EXPECT_EQ(e["gestiones_reales_vigentes"], i(2));
    // A person's movement makes nobody the owner: without an assignment the case has none.
    EXPECT_EQ(e["responsable_vigente"], t(""));
    // The activity date is 8 March, not 9 March: an automatic closure does not move a case up the
    // board.
    EXPECT_EQ(e["fecha_actividad"], t("2024-03-08 09:00:00"));

    // The card: stale texts replaced, current state and owner, the nine overlay keys.
    const Registro fila{{"oportunidad_id", i(oid)}, {"Estado", t("HECHO")},
                        {"status", t("X")},         {"vendedor", t("VIEJO")},
                        {"situacion", t("x")},      {"nota", t("Cierre automatico confirmado")}};
    const auto [copia, entrada] = v.patch_row(fila);
    ASSERT_TRUE(entrada);
    // The state is written under the names the row already uses, "Estado" and "status"; a new
    // lowercase "estado" must not appear beside them.
    EXPECT_EQ(copia["Estado"], t("PENDIENTE"));
    EXPECT_EQ(copia["status"], t("PENDIENTE"));
    EXPECT_FALSE(copia.contiene("estado"));
    // The old seller name is replaced by a placeholder, because the case has no assignment to take
    // an owner from.
    EXPECT_EQ(copia["vendedor"], t("POR ASIGNAR"));
    // The note held an automatic closure text, so it gives way to the last real comment.
    EXPECT_EQ(copia["nota"], t("Llamó el cliente"));
    EXPECT_EQ(copia["__torvane_clave_vigente"], t("1::RECUPERAR"));
    EXPECT_EQ(copia["__torvane_fecha_actividad"], t("2024-03-08 09:00:00"));
    // The patch works on a copy; the caller's row must keep its old state.
    EXPECT_EQ(fila["Estado"], t("HECHO"));
    int overlay = 0;
    // Adds 1 for each key that starts with the overlay prefix, since the comparison yields a bool.
    for (const auto& [k, val] : copia) overlay += k.rfind("__torvane_", 0) == 0;
    EXPECT_EQ(overlay, 9);
}

// Movements, assignments and restarts are read for all entries at once: each
// entry gets exactly its key's rows (whichever run's row they were recorded
// on) in date order, and its client's restart from the table, or from the
// sales without one.
TEST_F(Vigentes, MovimientosAsignacionesYReinicioDeCadaEntrada) {
    a.cliente(2, "CLIENTE DOS");
    const auto vieja = a.oportunidad({.ejecucion = run1, .cliente = 1, .fecha_deteccion = "2024-05-01 10:00:00"});
    const auto uno = a.oportunidad({.ejecucion = run2, .cliente = 1, .fecha_deteccion = "2024-06-30 10:00:00"});
    const auto dos = a.oportunidad({.ejecucion = run2, .cliente = 2, .fecha_deteccion = "2024-06-30 10:00:00"});
    movimiento(uno, "2024-07-02 09:00:00", "ANA", "Primera");
    movimiento(dos, "2024-07-03 09:00:00", "LUIS", "De dos");
    // It still counts among the client's three movements, but it must not be taken as the newest
    // one.
    movimiento(uno, "sin fecha", "MARTA", "Ilegible");                    // an unreadable date goes last
    movimiento(vieja, "2024-07-09 09:00:00", "PEDRO", "De la anterior");  // on an older run's row of the key
    asignar(uno, "PEDRO", "2024-07-04 08:00:00");
    // SARA's assignment carries the earlier date but is stored second, so she is the owner.
    // Swapping these two calls would change the expected result.
    asignar(uno, "SARA", "2024-07-01 08:00:00");  // the latest assignment is the last written
    a.con.exec(
        "INSERT INTO reactivaciones_clientes (empresa_id, cliente_id_orbel, fecha_reactivacion, dias_inactivo) "
        "VALUES (1, 1, '2024-02-01', 400)");
    // Two sales some seventeen months apart, so that a restart on 2023-06-01 can be worked out
    // from them once the table is gone.
    a.linea({.cliente = 2, .fecha = "2022-01-01"});
    a.linea({.cliente = 2, .fecha = "2023-06-01"});

    {
        // This snapshot is taken while the restart table exists. The block ends its life, so the
        // same name can be used for the one built after the drop.
        const sdv::Vigentes v;
        const auto& e1 = *v.by_key.at("1::RECUPERAR");
        EXPECT_EQ(e1["oportunidad_id"], i(uno));
        // Two movements were recorded on the current row and one on the older run's row; all
        // belong to the key.
        EXPECT_EQ(e1["movimientos_vigentes"], i(3));
        EXPECT_EQ(e1["ultimo_usuario"], t("PEDRO"));
        EXPECT_EQ(e1["ultimo_comentario"], t("De la anterior"));
        EXPECT_EQ(e1["responsable_vigente"], t("SARA"));
        EXPECT_EQ(e1["ultima_asignacion"], t("2024-07-01 08:00:00"));
        EXPECT_EQ(e1["fecha_actividad"], t("2024-07-09 09:00:00"));
        EXPECT_EQ(e1["fecha_reactivacion"], t("2024-02-01"));
        EXPECT_EQ(e1["dias_inactivo_reactivacion"], i(400));
        const auto& e2 = *v.by_key.at("2::RECUPERAR");
        EXPECT_EQ(e2["movimientos_vigentes"], i(1));
        EXPECT_EQ(e2["responsable_vigente"], t(""));  // LUIS moved it; nobody assigned it
        EXPECT_EQ(e2["ultima_asignacion"], t(""));
        // While the table exists it has the last word: client 2's sales show a long gap, but they
        // are not consulted.
        EXPECT_EQ(e2["fecha_reactivacion"], t(""));  // the table holds none for this client
        EXPECT_EQ(e2["dias_inactivo_reactivacion"], Valor{});
    }
    a.con.exec("DROP TABLE reactivaciones_clientes");
    // A new snapshot is needed, since the first one was filled before the table was dropped.
    const sdv::Vigentes v;
    EXPECT_EQ((*v.by_key.at("2::RECUPERAR"))["fecha_reactivacion"], t("2023-06-01"));
    // Client 1's restart was known from the table alone; with no sales stored for that client
    // here, nothing can be worked out.
    EXPECT_EQ((*v.by_key.at("1::RECUPERAR"))["fecha_reactivacion"], t(""));
}

// Follows the ways a row can be tied to a case, from the surest to the weakest: a known key, an id
// from any run, and last a score over client, detector and family.
TEST_F(Vigentes, ResolucionPorClaveIdAntiguoYPuntuacion) {
    const auto vieja = a.oportunidad({.ejecucion = run1, .cliente = 1, .detector = "PRODUCTO SIN RECOMPRA"});
    a.oportunidad({.ejecucion = run2, .cliente = 1, .familia = "RECUPERAR", .detector = "SKU ABANDONADOS"});
    a.oportunidad({.ejecucion = run2, .cliente = 1, .familia = "VIZAZIZO", .detector = "MARGEN NEGATIVO"});
    a.oportunidad({.ejecucion = run2, .cliente = 1, .familia = "CRECER", .detector = "MARGEN NEGATIVO"});
    const sdv::Vigentes v;
    using R = Registro;
    // The key and the id point to different cases; a key that is known wins.
    EXPECT_EQ(v.resolve_key(R{{"clave_oportunidad", t("1::CRECER")}, {"oportunidad_id", i(vieja)}}), "1::CRECER");
    // An unknown key does not end the search. The id is tried next, accepted as text, and may come
    // from an older run.
    EXPECT_EQ(v.resolve_key(R{{"clave_oportunidad", t("otra")}, {"oportunidad_id", t(std::to_string(vieja).c_str())}}),
              "1::RECUPERAR");
    // A detector shared by two candidates is decided by the family (100 against 80).
    EXPECT_EQ(v.resolve_key(R{{"oportunidad_id", t("12.5")},
                              {"cliente_id_orbel", i(1)},
                              {"detector", t("margen negativo")},
                              {"familia", t("VIZAZIZO")}}),
              "1::VIZAZIZO");
    // Without the family both cases with this detector score the same, and a tie gives no key
    // rather than an arbitrary one.
    EXPECT_FALSE(v.resolve_key(R{{"cliente_id_orbel", i(1)}, {"detector", t("MARGEN NEGATIVO")}}));  // tie
    // The client id may arrive as text and the detector under "señal", in any letter case.
    EXPECT_EQ(v.resolve_key(R{{"cliente_id_orbel", t("1")}, {"señal", t("Producto sin recompra")}}), "1::RECUPERAR");
    // The client alone is not enough here, because it has three cases to choose from.
    EXPECT_FALSE(v.resolve_key(R{{"cliente_id_orbel", i(1)}}));
    const auto [igual, nada] = v.patch_row(R{{"cliente_id_orbel", i(1)}});
    EXPECT_FALSE(nada);
    // A row that matches nothing comes back unchanged, without overlay keys.
    EXPECT_EQ(igual, (R{{"cliente_id_orbel", i(1)}}));
}

sdv::Dato val(Valor v) { return sdv::Dato{sdv::Dato::Tipo::valor, std::move(v), {}, {}}; }
// Fields are held as an ordered list of pairs, which is why the checks further down can reach them
// by position.
sdv::Dato mapa(std::vector<std::pair<std::string, sdv::Dato>> campos) {
    return sdv::Dato{sdv::Dato::Tipo::mapa, {}, std::move(campos), {}};
}
// The tuple flag matters: a list of cards may be reordered, while a tuple has to keep its order.
sdv::Dato lista(std::vector<sdv::Dato> e, bool tupla = false) {
    return sdv::Dato{tupla ? sdv::Dato::Tipo::tupla : sdv::Dato::Tipo::lista, {}, {}, std::move(e)};
}

TEST_F(Vigentes, DatosCompletosParcheadosYListasDeTarjetasPorActividad) {
    a.cliente(2, "CLIENTE DOS");
    const auto uno = a.oportunidad({.ejecucion = run1, .cliente = 1, .fecha_deteccion = "2024-05-02 10:00:00"});
    const auto dos = a.oportunidad({.ejecucion = run1, .cliente = 2, .fecha_deteccion = "2024-05-10 10:00:00"});
    const auto desconocida = mapa({{"oportunidad_id", val(i(999))}, {"estado", val(t("X"))}});
    // The tree mixes what a screen may hold: a plain title, a list with cards, an unknown card and
    // a loose text, and a tuple of cards. Client 2's card in the list has neither id nor key, yet
    // it must still be found through its client id.
    const auto datos = mapa(
        {{"titulo", val(t("tablero"))},
         {"actuales",
          lista({mapa({{"oportunidad_id", val(i(uno))}, {"estado", val(t("X"))}}), desconocida, val(t("texto")),
                 mapa({{"Cliente", val(t("CLIENTE DOS"))}, {"Señal", val(t("x"))}, {"cliente_id_orbel", val(i(2))}})})},
         {"par", lista({mapa({{"oportunidad_id", val(i(uno))}}), mapa({{"oportunidad_id", val(i(dos))}})}, true)}});
    // Kept to show that normalising returns a new tree and leaves its input as it was.
    const auto copia = datos;
    const auto [r, c] = sdv::normalizar_datos_antes_render(datos, core::database::DB_PATH());
    EXPECT_EQ(datos, copia);
    // The six maps are the root, three in the list and two in the tuple. Four are patched, and the
    // final 1 fits the single list that is reordered.
    EXPECT_EQ(c, (sdv::Contadores{6, 4, 1}));  // the root and the unknown card are offered but not patched
    const auto& actuales = r.campos[1].second.elementos;
    ASSERT_EQ(actuales.size(), 4u);
    // Client 2's card came last in the input and moves to the front, ahead of the one active on 2
    // May.
    EXPECT_EQ(actuales[0].campos[0].second.valor, t("CLIENTE DOS"));  // 2024-05-10 first
    EXPECT_EQ(actuales[1].campos[0].second.valor, i(uno));
    EXPECT_EQ(actuales[2], desconocida);  // without activity, in their order
    EXPECT_EQ(actuales[3].valor, t("texto"));
    EXPECT_EQ(actuales[1].campos[1].second.valor, t("PENDIENTE"));
    const auto& par = r.campos[2].second;
    // Sorting by activity would put the 10 May case first here as well; the tuple must stay as
    // given.
    EXPECT_EQ(par.elementos[0].campos[0].second.valor, i(uno));  // tuples keep their order

    EXPECT_FALSE(sdv::_looks_like_card_list({}));
    // One card in four elements is too few to treat the list as cards, while one in three, as in
    // the next check, is enough.
    EXPECT_FALSE(sdv::_looks_like_card_list({mapa({{"oportunidad_id", val(i(1))}}), val(i(1)), val(i(2)), val(i(3))}));
    EXPECT_TRUE(sdv::_looks_like_card_list({mapa({{"oportunidad_id", val(i(1))}}), val(i(1)), val(i(2))}));
}

TEST(VigentesValores, FechasNormaYPrimerValor) {
    // The cases fix what the parser does and does not do. A day-first date is reordered when day
    // and month have two digits, so "5/3/2024" stays as it is. The calendar is not checked, so 31
    // February passes through reordered. Null and 0 give an empty text.
    for (const auto& [entrada, esperado] : std::vector<std::pair<Valor, S>>{{t("05/03/2024 10:15"), "2024-03-05 10:15"},
                                                                            {t("5/3/2024"), "5/3/2024"},
                                                                            {t(" 2024-03-05 "), "2024-03-05"},
                                                                            {t("31/02/2024"), "2024-02-31"},
                                                                            {Valor{}, ""},
                                                                            {i(0), ""}})
        EXPECT_EQ(sdv::_parse_dt(entrada), esperado);
    // Accents are removed, letters raised to capitals and repeated blanks reduced to one, so names
    // typed differently compare equal.
    EXPECT_EQ(sdv::_norm(t("  José   Pérez ")), "JOSE PEREZ");
    EXPECT_EQ(sdv::_norm(i(0)), "");
    // An empty text is skipped but 0 is accepted as a value, unlike in _norm, where 0 counts as
    // empty.
    EXPECT_EQ(sdv::_first_existing(Registro{{"a", t("")}, {"b", i(0)}, {"c", t("x")}}, {"a", "b", "c"}), i(0));
    EXPECT_EQ(sdv::_first_existing(Registro{{"a", Valor{}}}, {"a", "z"}), Valor{});
}

TEST_F(Vigentes, ContextoDeTarjetaSeRehaceTrasUnCommitEnWal) {
    a.cliente(3, "FERRETERIA SOL");
    a.oportunidad({.ejecucion = run2, .cliente = 3, .familia = "VIZAZIZO", .detector = "MARGEN NEGATIVO"});
    // In WAL mode a commit goes to a separate log file and may leave the main database file
    // untouched until a checkpoint, so a cached context has to notice changes made there too.
    a.con.exec("PRAGMA journal_mode=WAL");
    const auto db = core::database::DB_PATH();
    // The build counter is read first and compared by difference, because other tests in the same
    // process may already have raised it.
    const auto antes = sdv::detalle::construcciones_contexto();
    // The card text is written with an accent and in mixed case, unlike the stored name and
    // detector, and must still lead to client 3's case.
    const auto r = sdv::contexto_tarjeta(t("Ferretería Sol · margen negativo"), db);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["clave_oportunidad"], t("3::VIZAZIZO"));
    EXPECT_FALSE(sdv::contexto_tarjeta(t("Nadie conocido"), db));
    // Two lookups, one found and one not, share a single build of the context.
    EXPECT_EQ(sdv::detalle::construcciones_contexto(), antes + 1);
    a.con.exec("UPDATE clientes SET razon_social = 'FERRETERIA LUNA' WHERE cliente_id_orbel = 3");
    // After the rename the old name must stop matching. A context kept from before the commit
    // would still find it.
    EXPECT_FALSE(sdv::contexto_tarjeta(t("Ferretería Sol"), db));
    EXPECT_EQ(sdv::detalle::construcciones_contexto(), antes + 2);
}

}  // namespace
