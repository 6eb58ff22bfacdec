// The unified panel's rules without a screen: states, the universe, the row
// filter, paging, the state counts and the panel's reads of the store.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

#include "core/servicios/agenda/observacion_oportunidad.hpp"
#include "core/servicios/equipo/oportunidades_panel.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "tests/soporte/entorno.hpp"

namespace {

namespace op = core::servicios::oportunidades_panel;
using core::plataforma::Registro;
using core::plataforma::Valor;

// Wraps the literal in a std::string so the cell holds text. A cell built this way from "" is an
// empty text, which is not the same as the null Valor{}; the tests below use both on purpose.
Valor t(const char* s) { return Valor{std::string(s)}; }
// The reference day is passed to the rules as an argument, so the expected states do not move with
// the clock. Against it 2024-06-14 is overdue and 2024-06-15 is not.
const std::string HOY = "2024-06-15";

// Checks two readings of the same row. estado_base settles the state from the owner and the stored
// text, whatever its case; estado_visible starts from that and shows VENCIDA instead when an open,
// owned case has a next date before today. Closed rows keep their state however old the date is.
TEST(PanelOportunidadesReglas, EstadosBaseYVisible) {
    struct Caso {
        Registro r;
        const char* base;
        const char* visible;
    };
    // An owner of blanks counts as no owner, and an owned row without a stored state reads as
    // PENDIENTE. Only the day of the next date matters: "2024-06-15 23:00:00" falls on HOY, so it
    // is not overdue, while a POSPUESTO row dated 2024-01-01 keeps its base state and shows
    // VENCIDA.
    const std::vector<Caso> casos{
        // A closed case without owner (the system's closures carry none) is closed, no case to assign.
        {{{"responsable", t("   ")}, {"estado", t("HECHO")}}, "HECHO", "HECHO"},
        {{{"responsable", t("")}, {"estado", t("perdido")}}, "PERDIDO", "PERDIDO"},
        {{{"responsable", t("")}, {"estado", t("EN_GESTION")}}, "POR_ASIGNAR", "POR_ASIGNAR"},
        {{{"responsable", t("Ana")}}, "PENDIENTE", "PENDIENTE"},
        {{{"responsable", t("Ana")}, {"estado", t("en_gestion")}}, "EN_GESTION", "EN_GESTION"},
        {{{"responsable", t("Ana")}, {"estado", t("PENDIENTE")}, {"proxima_gestion", t("2024-06-14")}},
         "PENDIENTE",
         "VENCIDA"},
        {{{"responsable", t("Ana")}, {"estado", t("PENDIENTE")}, {"proxima_gestion", t("2024-06-15 23:00:00")}},
         "PENDIENTE",
         "PENDIENTE"},
        {{{"responsable", t("Ana")}, {"estado", t("HECHO")}, {"proxima_gestion", t("2024-01-01")}}, "HECHO", "HECHO"},
        {{{"responsable", t("Ana")}, {"estado", t("PERDIDO")}, {"proxima_gestion", t("2024-01-01")}},
         "PERDIDO",
         "PERDIDO"},
        {{{"responsable", t("Ana")}, {"estado", t("POSPUESTO")}, {"proxima_gestion", t("2024-01-01")}},
         "POSPUESTO",
         "VENCIDA"},
    };
    // The cases have no name, so the index is streamed into the message to tell which one failed.
    for (std::size_t i = 0; i < casos.size(); ++i) {
        EXPECT_EQ(op::estado_base(casos[i].r), casos[i].base) << i;
        EXPECT_EQ(op::estado_visible(casos[i].r, HOY), casos[i].visible) << i;
    }
}

TEST(PanelOportunidadesReglas, NumerosFechasYTextos) {
    // numero gives 0.0 for null, empty or unreadable text instead of failing. The whole text must
    // be a number once the outer blanks are gone: "87,5" with a decimal comma gives 0, not 87 or
    // 87.5.
    EXPECT_EQ(op::numero(Valor{}), 0.0);
    EXPECT_EQ(op::numero(t("")), 0.0);
    EXPECT_EQ(op::numero(t("abc")), 0.0);
    EXPECT_EQ(op::numero(t("87,5")), 0.0);
    EXPECT_EQ(op::numero(t(" 87.5 ")), 87.5);
    EXPECT_EQ(op::numero(Valor{std::int64_t{90}}), 90.0);
    EXPECT_EQ(op::fecha_visible(t("2024-03-07")), "07/03/2024");
    EXPECT_EQ(op::fecha_visible(t("2024-03-07T15:20:00")), "07/03/2024");
    // An ISO week date is accepted too. Week 10 of 2024 starts on Monday 4 March, so its day 3 is
    // Wednesday the 6th.
    EXPECT_EQ(op::fecha_visible(t("2024-W10-3")), "06/03/2024");
    // Text already in the display format is not parsed again; like an impossible day or a null, it
    // gives the dash. 2024 is a leap year, yet February still ends on the 29th, so the 30th is
    // refused.
    EXPECT_EQ(op::fecha_visible(t("07/03/2024")), "—");
    EXPECT_EQ(op::fecha_visible(t("2024-02-30")), "—");
    EXPECT_EQ(op::fecha_visible(Valor{}), "—");
    EXPECT_EQ(op::texto_seguro(Valor{}), "esta oportunidad");
    EXPECT_EQ(op::texto_seguro(t("  Acme  ")), "Acme");
    // A real number keeps its decimal part as text, so an id stored as 12.0 would not read "12"
    // through texto. Ids go through id_de, which takes a whole real such as 123.0 and refuses
    // "12.5" rather than cutting it.
    EXPECT_EQ(op::texto(Valor{12.0}), "12.0");
    EXPECT_EQ(op::id_de(Valor{123.0}), 123);
    EXPECT_EQ(op::id_de(t("12.5")), std::nullopt);
    // id_o_cero folds "no id" into 0, so 0 cannot stand for a real opportunity wherever it is
    // used.
    EXPECT_EQ(op::id_o_cero(t("")), 0);
}

// Builds a minimal row for the universe tests. The score is a Valor so that a case can pass a
// number, a text or a null.
Registro fila(std::int64_t id, const char* clave, Valor score, const char* cliente, const char* responsable = "") {
    Registro r{
        {"clave_oportunidad", t(clave)}, {"score", score}, {"cliente", t(cliente)}, {"responsable", t(responsable)}};
    // An id of 0 leaves the column out altogether, which is how a test asks for a row without id.
    if (id != 0) r.poner("oportunidad_id", Valor{id});
    return r;
}

// Reduces the universe to its client names in order, so a single comparison checks which rows
// survived, which version of a repeated row won and where it was placed.
std::vector<std::string> clientes(const std::vector<op::Fila>& u) {
    std::vector<std::string> v;
    for (const auto& f : u) v.push_back(op::texto(f.fila["cliente"]));
    return v;
}

// Merges the current rows with the supervision rows. A supervision row is dropped when its id or
// its key is already in the current cut, and archived ids leave both lists. Of nine rows four
// remain: ids 2 and 1 from the current cut, 10 and 8 from supervision.
TEST(PanelOportunidadesUniverso, ElUltimoCorteGanaYLosArchivadosSalen) {
    const std::vector<Registro> actuales{
        fila(1, "1::CRECER", Valor{50.0}, "Uno"), fila(2, "2::CRECER", Valor{50.0}, "Dos"),
        fila(3, "3::CRECER", Valor{50.0}, "Archivada"),
        fila(1, "1::CRECER", Valor{50.0}, "Uno bis"),  // same id: replaces, keeps the place
    };
    // Takes the row by value, so the mark goes on a copy. es_actual set to false is what
    // fuera_del_analisis looks for; a row without that column counts as part of the latest
    // analysis.
    const auto antigua = [](Registro r) {
        r.poner("es_actual", Valor{false});
        return r;
    };
    const std::vector<Registro> supervision{
        fila(1, "1::CRECER", Valor{99.0}, "Uno antigua", "Ana"),  // same id as the current cut
        fila(7, "2::CRECER", Valor{99.0}, "Dos antigua", "Ana"),  // same key as the current cut
        // Kept, after the latest analysis' rows whatever their old score.
        antigua(fila(8, "8::CRECER", Valor{60.0}, "Ocho antigua", "Ana")),
        antigua(fila(10, "10::CRECER", Valor{70.0}, "Diez antigua", "Ana")),
        fila(9, "9::CRECER", Valor{99.0}, "Nueve archivada", "Ana"),
    };
    // The last argument holds the archived ids: 3 removes a current row and 9 a supervision row.
    // Dos comes before Uno bis because their scores tie at 50 and the client name decides; the old
    // rows follow with 70 before 60, although both scores are above 50.
    const auto u = op::universo_unificado(actuales, {}, supervision, {}, {3, 9});
    EXPECT_EQ(clientes(u), (std::vector<std::string>{"Dos", "Uno bis", "Diez antigua", "Ocho antigua"}));
    // The current row wins whole: the owner Ana on the older row with the same id is not carried
    // over to it.
    EXPECT_EQ(op::texto(u[1].fila["responsable"]), "");
    EXPECT_FALSE(op::fuera_del_analisis(u[1].fila));
    EXPECT_TRUE(op::fuera_del_analisis(u[2].fila));
    EXPECT_TRUE(op::universo_unificado({}, {}, {}, {}, {}).empty());
}

// A case the panel's rows lack, named by another screen's row: its row, out
// of the latest analysis, with no owner but one the row names.
TEST(PanelOportunidadesUniverso, FilaDeUnCasoQueElPanelNoTiene) {
    // The row uses another screen's column names. It has a usuario but no responsable, and its
    // next date is under fecha_proxima_gestion, which the reference row must expose as
    // proxima_gestion because the state rules read that name.
    Registro tarjeta{{"oportunidad_id", Valor{std::int64_t{41}}},
                     {"clave_oportunidad", t("41::RECUPERAR")},
                     {"cliente", t("Acme")},
                     {"familia", t("RECUPERAR")},
                     {"estado", t("HECHO")},
                     {"usuario", t("DORVA (AUTOMÁTICO)")},
                     {"fecha_proxima_gestion", t("2026-03-01")}};
    const auto f = op::fila_de_referencia(tarjeta);
    ASSERT_TRUE(f);
    EXPECT_TRUE(op::fuera_del_analisis(f->fila));
    EXPECT_EQ(op::estado_base(f->fila), "HECHO");
    // The usuario is not taken as the owner; only a responsable on the source row is, as the
    // second call with Ana shows.
    EXPECT_EQ(op::texto(f->fila["responsable"]), "");
    EXPECT_EQ(op::texto(f->fila["proxima_gestion"]), "2026-03-01");
    tarjeta.poner("responsable", t("Ana"));
    EXPECT_EQ(op::texto(op::fila_de_referencia(tarjeta)->fila["responsable"]), "Ana");
    // Both the id and the key are needed to identify a case, so a null in either gives no row. The
    // copy is made inside the loop so that one pass removes only one of them.
    for (const char* falta : {"oportunidad_id", "clave_oportunidad"}) {
        Registro sin = tarjeta;
        sin.poner(falta, Valor{});
        EXPECT_FALSE(op::fila_de_referencia(sin)) << falta;
    }
}

// Sorts by score from high to low, then by client without regard to case, then by id from high to
// low. The five rows at 80 give Alfa, beta and the three Gamma as 40, 14 and 0, the row without id
// last among its equals. The text "75.5" ranks as a number and the null score as 0. A plain byte
// comparison would put "beta" after "Gamma".
TEST(PanelOportunidadesUniverso, OrdenPorScoreClientePlegadoEId) {
    const std::vector<Registro> actuales{
        fila(1, "a", Valor{}, "Cero"),       fila(2, "b", t("75.5"), "Medio"),   fila(12, "c", Valor{80.0}, "beta"),
        fila(13, "d", Valor{80.0}, "Alfa"),  fila(0, "e", Valor{80.0}, "Gamma"), fila(40, "f", Valor{80.0}, "Gamma"),
        fila(14, "g", Valor{80.0}, "Gamma"),
    };
    const auto u = op::universo_unificado(actuales, {}, {}, {}, {});
    std::vector<std::int64_t> ids;
    for (const auto& f : u) ids.push_back(op::id_o_cero(f.fila["oportunidad_id"]));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{13, 12, 40, 14, 0, 2, 1}));
}

// The filters add up: a row must pass the ones that are set, and an empty filter lets it through.
// The state filter compares with the visible state, not the stored one.
TEST(PanelOportunidadesFiltro, CasosDeAcepta) {
    const op::Fila pendiente_vencida{{{"oportunidad_id", Valor{std::int64_t{1}}},
                                      {"cliente", t("Acme Ltda")},
                                      {"familia", t("recuperar")},
                                      {"responsable", t("Ana")},
                                      {"estado", t("PENDIENTE")},
                                      {"proxima_gestion", t("2024-06-01")},
                                      {"detector", t("Caída de gestión")},
                                      {"score", Valor{90.0}}},
                                     {}};
    // The owner is only blanks, so the assignment filter must treat this row as having none even
    // though the cell is not empty.
    const op::Fila sin_responsable{{{"cliente", t("Beta")}, {"responsable", t("  ")}, {"estado", t("HECHO")}}, {}};
    const op::Fila minuscula{{{"cliente", t("Gamma")}, {"responsable", t("ana")}}, {}};
    // The observation reaches acepta as a function given by the caller, so the filter can be
    // tested with a plain column in its place.
    auto obs = [](const op::Fila& f) { return op::texto(f.fila["detector"]); };
    struct Caso {
        const op::Fila* fila;
        op::FiltrosOportunidades filtros;
        bool acepta;
    };
    // The family is compared without regard to case, while the owner must match exactly: "ana" is
    // not "Ana". The search text is trimmed and lowered, then looked for as one piece in the
    // joined fields, so "ltda recup" matches across the blank between "Acme Ltda" and "recuperar".
    const std::vector<Caso> casos{
        {&pendiente_vencida, {}, true},
        {&pendiente_vencida, {.familia = "RECUPERAR"}, true},
        {&pendiente_vencida, {.familia = "CRECER"}, false},
        {&pendiente_vencida, {.estado = "PENDIENTE"}, false},  // overdue: under VENCIDA only, as on the board
        {&pendiente_vencida, {.estado = "VENCIDA"}, true},
        {&pendiente_vencida, {.estado = "POR_ASIGNAR"}, false},
        // A closed case without owner (as the system closes them) is closed, no case to assign.
        {&sin_responsable, {.estado = "HECHO"}, true},
        {&sin_responsable, {.estado = "POR_ASIGNAR"}, false},
        {&sin_responsable, {.asignacion = "SIN_RESPONSABLE"}, true},
        {&sin_responsable, {.asignacion = "CON_RESPONSABLE"}, false},
        {&minuscula, {.responsable = "Ana"}, false},
        {&pendiente_vencida, {.responsable = "Ana"}, true},
        {&pendiente_vencida, {.busqueda = "  ACME "}, true},
        {&pendiente_vencida, {.busqueda = "ltda recup"}, true},  // spans client and family
        {&pendiente_vencida, {.busqueda = "caída"}, true},       // key observation
        {&pendiente_vencida, {.busqueda = "caida"}, false},      // accents are not folded
        {&pendiente_vencida, {.busqueda = "ana"}, true},         // responsible
        {&pendiente_vencida, {.busqueda = "90"}, false},         // not the score
        {&pendiente_vencida, {.busqueda = "pendiente"}, false},  // nor the state
    };
    for (std::size_t i = 0; i < casos.size(); ++i)
        EXPECT_EQ(op::acepta(*casos[i].fila, casos[i].filtros, HOY, obs), casos[i].acepta) << i;

    // The observation is only computed once the other tests passed and a search is typed.
    int llamadas = 0;
    // Counts its own calls and returns "x", so that a search for "x" can only match through the
    // observation.
    auto contar = [&](const op::Fila&) {
        ++llamadas;
        return std::string("x");
    };
    // The family already rejects the row here, and the next call has no search text, so neither
    // may ask for the observation. The designators follow the order in which the fields are
    // declared, as C++ requires.
    op::acepta(pendiente_vencida, {.busqueda = "", .familia = "CRECER"}, HOY, contar);
    op::acepta(pendiente_vencida, {.busqueda = ""}, HOY, contar);
    EXPECT_EQ(llamadas, 0);
    // One accepted search computes the observation once, not once per searched field.
    op::acepta(pendiente_vencida, {.busqueda = "x"}, HOY, contar);
    EXPECT_EQ(llamadas, 1);
}

// Follows the fallbacks in order: the executive title, then the row's description, both trimmed,
// and a fixed text when there is neither. The result is therefore not empty even for a row with no
// columns.
TEST(PanelOportunidadesFiltro, ObservacionClaveSinJerarquiaUsaLosTextosDeLaFila) {
    namespace oo = core::servicios::observacion_oportunidad;
    op::Fila con_titulo{{{"descripcion", t("Descripción")}}, {}};
    // The summary must hold a value before its title can be written through the arrow.
    con_titulo.capa.ejecutivo_v33 = core::servicios::equipo_capas::ResumenEjecutivo{};
    con_titulo.capa.ejecutivo_v33->titulo = "  Título ejecutivo ";
    EXPECT_EQ(oo::observacion_clave(con_titulo), "Título ejecutivo");
    EXPECT_EQ(oo::observacion_clave(op::Fila{{{"descripcion", t(" Descripción ")}}, {}}), "Descripción");
    EXPECT_EQ(oo::observacion_clave(op::Fila{{}, {}}), "SEÑAL COMERCIAL");
}

// The first argument is the total and the second the limit. A total equal to the limit is a full
// page with nothing left; one row more turns hay_mas on while the shown count stays at 150.
TEST(PanelOportunidadesPaginas, LimiteDePaginaYConteos) {
    const auto justa = op::paginar(150, 150);
    EXPECT_EQ(justa.mostradas, 150u);
    EXPECT_FALSE(justa.hay_mas);
    const auto una_mas = op::paginar(151, 150);
    EXPECT_EQ(una_mas.mostradas, 150u);
    EXPECT_TRUE(una_mas.hay_mas);
    // The total is written with a comma between thousands, and the shown count is the smaller of
    // total and limit, so an empty list says 0 of 0 and not 150 of 0.
    EXPECT_EQ(op::paginar(1234, 300).info,
              "Mostrando 300 de 1,234. Usa búsqueda o filtros para localizar cualquier oportunidad.");
    EXPECT_EQ(op::paginar(0, 150).info,
              "Mostrando 0 de 0. Usa búsqueda o filtros para localizar cualquier oportunidad.");
}

TEST(PanelOportunidadesPaginas, ConteoDeEstadosSobreTodasLasFilas) {
    // Whatever the open state, an owner's open row is in EN GESTIÓN: postponed
    // to today or later, left without a date, overdue (VENCIDA, a part of it).
    std::vector<op::Fila> filas{
        {{{"responsable", t("")}}, {}},
        {{{"responsable", t("")}, {"estado", t("HECHO")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("PENDIENTE")}, {"proxima_gestion", t("2024-06-14")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("EN_GESTION")}, {"proxima_gestion", t("2024-06-15")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("POSPUESTO")}, {"proxima_gestion", t("2024-06-15 09:00")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("POSPUESTO")}, {"proxima_gestion", t("2024-07-01")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("SIN_FECHA_PROXIMA")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("HECHO")}, {"proxima_gestion", t("2024-01-01")}}, {}},
        {{{"responsable", t("Ana")}, {"estado", t("perdido")}}, {}},
    };
    // Expected split of the nine rows: one open without owner, five open with Ana and three
    // closed. The overdue one, dated 2024-06-14, is also among Ana's five.
    const auto c = op::contar_estados(filas, HOY);
    EXPECT_EQ(c.por_asignar, 1);
    EXPECT_EQ(c.con_responsable, 5);
    EXPECT_EQ(c.vencidas, 1);
    EXPECT_EQ(c.cerradas, 3);  // the closed row without owner among them
    // The overdue count stays out of the sum because those rows are already in con_responsable: 1
    // + 5 + 3 gives the nine rows. Adding it would count a row twice.
    EXPECT_EQ(c.por_asignar + c.con_responsable + c.cerradas, static_cast<std::int64_t>(filas.size()));
    // The unassigned and the overdue cards are the rows their state filters list.
    const std::pair<std::int64_t, const char*> tarjetas[] = {{c.por_asignar, "POR_ASIGNAR"}, {c.vencidas, "VENCIDA"}};
    // The observation function is left empty, which works because these filters carry no search
    // text and so it is not called.
    for (const auto& [n, estado] : tarjetas) {
        op::FiltrosOportunidades f;
        f.estado = estado;
        EXPECT_EQ(
            std::count_if(filas.begin(), filas.end(), [&](const op::Fila& x) { return op::acepta(x, f, HOY, {}); }), n)
            << estado;
    }
}

// A row that says which set its case is in reads by it, whatever its stored
// state: a closed case HECHO or PERDIDO, an open one by its owner (a stale
// closing state left on the row is no closure), and one of neither set (a
// secondary detection nobody holds) SECUNDARIA, a state of its own that the
// cards leave out and the state filter lists; the line above the cards names
// the sets and what the table holds besides them.
TEST(PanelOportunidadesPaginas, LasFilasCuentanPorElConjuntoDeSuCaso) {
    // Builds a row with the two set marks. Both false means the case belongs to neither set. An
    // empty next date becomes a null cell, not an empty text.
    const auto fila = [](const char* responsable, const char* estado, bool abierto, bool cerrado,
                         const char* proxima = "") {
        return op::Fila{{{"responsable", t(responsable)},
                         {"estado", t(estado)},
                         {"proxima_gestion", *proxima ? t(proxima) : Valor{}},
                         {"caso_abierto", Valor{abierto}},
                         {"caso_cerrado", Valor{cerrado}}},
                        {}};
    };
    struct Caso {
        op::Fila fila;
        const char* base;
        const char* visible;
    };
    // The marks win over the stored state: an open case stored as HECHO goes back to POR_ASIGNAR
    // or PENDIENTE depending on its owner. The last row has a past date and still reads
    // SECUNDARIA, since only an open, owned case can become overdue.
    const std::vector<Caso> casos{
        {fila("", "PENDIENTE", true, false), "POR_ASIGNAR", "POR_ASIGNAR"},
        {fila("", "HECHO", true, false), "POR_ASIGNAR", "POR_ASIGNAR"},  // reopened: the stored state is stale
        {fila("Ana", "HECHO", true, false), "PENDIENTE", "PENDIENTE"},
        {fila("Ana", "POSPUESTO", true, false, "2024-06-01"), "POSPUESTO", "VENCIDA"},
        {fila("", "HECHO", false, true), "HECHO", "HECHO"},  // DORVA's closure, nobody's
        {fila("Ana", "PERDIDO", false, true), "PERDIDO", "PERDIDO"},
        {fila("", "PENDIENTE", false, false), "SECUNDARIA", "SECUNDARIA"},
        {fila("", "POSPUESTO", false, false, "2024-06-01"), "SECUNDARIA", "SECUNDARIA"},
    };
    std::vector<op::Fila> filas;
    for (const auto& c : casos) {
        EXPECT_EQ(op::estado_base(c.fila.fila), c.base) << c.base;
        EXPECT_EQ(op::estado_visible(c.fila.fila, HOY), c.visible) << c.base;
        filas.push_back(c.fila);
    }
    // Two rows fall in each of the four groups, eight in total. The one overdue row is Ana's
    // postponed case of 2024-06-01, counted again inside con_responsable.
    const auto c = op::contar_estados(filas, HOY);
    EXPECT_EQ(c.por_asignar, 2);
    EXPECT_EQ(c.con_responsable, 2);
    EXPECT_EQ(c.vencidas, 1);
    EXPECT_EQ(c.cerradas, 2);
    EXPECT_EQ(c.secundarias, 2);
    op::FiltrosOportunidades f;
    f.estado = "SECUNDARIA";
    EXPECT_EQ(std::count_if(filas.begin(), filas.end(), [&](const op::Fila& x) { return op::acepta(x, f, HOY, {}); }),
              c.secundarias);
    // The open figure is the sum of the two groups in brackets, 2 + 2 = 4, so the overdue count
    // must not be added to it.
    EXPECT_EQ(op::texto_conjuntos(c),
              "Casos: 4 abiertos (2 por asignar, 2 con responsable) y 2 cerrados; la tabla suma 2 detecciones "
              "secundarias de la última corrida.");
    // A count of one takes the singular, and the clause about secondary detections disappears when
    // there are none.
    EXPECT_EQ(op::texto_conjuntos({1, 0, 0, 1, 0}), "Casos: 1 abierto (1 por asignar, 0 con responsable) y 1 cerrado.");
}

// Reads the archived ids in three stages of the store: no file, a file without the table, and the
// table with rows. The first two mean that nothing is archived, not an error.
TEST(PanelOportunidadesLecturas, IdsArchivados) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("archivados");
    const auto ruta = carpeta / "comercial.db";
    EXPECT_TRUE(op::ids_archivados_reactivacion(ruta).empty());
    EXPECT_FALSE(std::filesystem::exists(ruta));  // nothing created
    {
        // The inner block closes this connection before the read that follows opens the file on
        // its own.
        SQLite::Database con(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        con.exec("CREATE TABLE otra (x INTEGER)");
    }
    EXPECT_TRUE(op::ids_archivados_reactivacion(ruta).empty());
    {
        SQLite::Database con(ruta.string(), SQLite::OPEN_READWRITE);
        con.exec("CREATE TABLE oportunidades_archivadas_reactivacion (empresa_id INTEGER, oportunidad_id INTEGER)");
        con.exec("INSERT INTO oportunidades_archivadas_reactivacion VALUES (1, 5), (2, 9)");
    }
    // The two rows belong to different companies and both ids come back: this read does not filter
    // by company.
    EXPECT_EQ(op::ids_archivados_reactivacion(ruta), (std::set<std::int64_t>{5, 9}));
}

// Gives each test a store with one opportunity, created under a run dated 2024-05-31. GoogleTest
// builds a new fixture object per test, so the movements saved in one do not show up in another.
struct HistorialPanel : ::testing::Test {
    pruebas::seguimiento::Almacen a;
    std::int64_t id = 0;
    void SetUp() override { id = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31")}); }
    // Only the two columns the history needs: the key leads to the owner events and the id to the
    // follow-up movements.
    Registro fila_de(std::int64_t oid) {
        return {{"oportunidad_id", Valor{oid}}, {"clave_oportunidad", t("1::RECUPERAR")}};
    }
};

// Saves more owner events than the history shows, then checks the limit and that each section
// counts its own kind of record.
TEST_F(HistorialPanel, SeccionesLimiteYVacio) {
    EXPECT_EQ(op::texto_historial(1, fila_de(id)), "Todavía no hay historial.");
    // 45 assignment events: 23 names, each followed by a withdrawal (one last name left).
    for (int i = 0; i < 23; ++i) {
        core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, id, "Persona " + std::to_string(i),
                                                                               "en_gestion", "");
        // The last name is not withdrawn, which gives 23 assignments and 22 withdrawals, 45 events
        // in all. Withdrawals add no follow-up movement, so the other section ends with 23 lines.
        if (i < 22) core::servicios::oportunidades_unificadas::retirar_responsable(1, id);
    }
    const std::string texto = op::texto_historial(1, fila_de(id));
    // The sections are separated by a blank line. Skipping its two line breaks makes the second
    // part start at its own title, just as the first one does.
    const auto partes = texto.find("\n\nGESTIONES\n");
    ASSERT_NE(partes, std::string::npos) << texto;
    const std::string responsables = texto.substr(0, partes);
    const std::string gestiones = texto.substr(partes + 2);
    // Counts line breaks, not lines. The last line has none, so a title plus 30 events gives
    // exactly 30.
    auto lineas = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(responsables.rfind("RESPONSABLES\n", 0), 0u);
    EXPECT_EQ(lineas(responsables), 30);  // title + 30 events
    // Persona 22 is the last of the 45 events, so finding it shows that the limit of 30 drops the
    // oldest ones and not the newest.
    EXPECT_NE(responsables.find(" · Responsable asignado · Persona 22"), std::string::npos);
    EXPECT_NE(responsables.find(" · Responsable retirado · Sin responsable"), std::string::npos);
    EXPECT_EQ(lineas(gestiones), 23);  // title + 23 movements
    EXPECT_NE(gestiones.find(" · EN GESTIÓN · "), std::string::npos);

    // Without a usable id only the follow-up section fails.
    const std::string sin_id = op::texto_historial(1, {{"clave_oportunidad", t("1::RECUPERAR")}});
    EXPECT_EQ(sin_id.rfind("RESPONSABLES\n", 0), 0u);
    EXPECT_NE(sin_id.find("\n\nNo se pudo leer historial de gestiones: "), std::string::npos);
}

// leido tells a case that simply has no movements from a read that failed. The first is a valid
// summary with a count of zero and a fixed text for the situation; after one save the situation is
// the comment, trimmed.
TEST_F(HistorialPanel, ResumenDeSeguimiento) {
    auto r = op::resumen_seguimiento(id);
    EXPECT_TRUE(r.leido);
    EXPECT_EQ(r.movimientos, 0);
    EXPECT_EQ(r.situacion, "Sin comentario registrado");
    core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, id, "Ana", "EN_GESTION", " Llamó ");
    r = op::resumen_seguimiento(id);
    EXPECT_EQ(r.movimientos, 1);
    EXPECT_EQ(r.situacion, "Llamó");
    EXPECT_NE(r.fecha, "—");
    // An unknown opportunity fails: not a summary to keep.
    EXPECT_FALSE(op::resumen_seguimiento(999999).leido);
    // An id of 0 means there is no opportunity to look up, which counts as read, unlike an id that
    // is given but does not exist.
    EXPECT_TRUE(op::resumen_seguimiento(0).leido);
}

// With no database in the folder, the reads report the failure in their result instead of
// throwing. The history carries one message per section, the summary comes back as not read, and
// the archived ids are an empty set.
TEST(PanelOportunidadesLecturasSinBase, FallanAmbasSecciones) {
    pruebas::nueva_carpeta_aplicacion("sin_base");
    const std::string texto =
        op::texto_historial(1, {{"oportunidad_id", Valor{std::int64_t{4}}}, {"clave_oportunidad", t("1::CRECER")}});
    EXPECT_EQ(texto.rfind("No se pudo leer historial de responsables: ", 0), 0u) << texto;
    EXPECT_NE(texto.find("\n\nNo se pudo leer historial de gestiones: "), std::string::npos) << texto;
    EXPECT_FALSE(op::resumen_seguimiento(4).leido);
    EXPECT_TRUE(op::ids_archivados_reactivacion().empty());
}

}  // namespace

namespace {
// An empty optional means the entry is accepted; otherwise it holds the text to show. Both limits
// are inclusive: 90 characters pass and 91 do not, 500 pass and 501 do not.
TEST(PanelOportunidadesEntradas, RechazosConLosMensajesDelServicio) {
    namespace ou = core::servicios::oportunidades_unificadas;
    EXPECT_EQ(ou::rechazo_de_entradas(" Ana ", std::string(500, 'x')), std::nullopt);
    EXPECT_EQ(ou::rechazo_de_entradas(std::string(90, 'a'), ""), std::nullopt);
    EXPECT_EQ(ou::rechazo_de_entradas(std::string(91, 'a'), ""), "El responsable no puede superar 90 caracteres.");
    // The placeholder for "no seller" is recognised whatever its case, with outer blanks and with
    // the longer wording, so it cannot be saved as if it were a person.
    EXPECT_EQ(ou::rechazo_de_entradas(" sin vendedor identificado ", ""),
              "SIN VENDEDOR no puede asignarse como responsable.");
    EXPECT_EQ(ou::rechazo_de_entradas("Ana", std::string(501, 'x')), "El comentario no puede superar 500 caracteres.");
}
}  // namespace

namespace {
// Checks the two guidance texts of a case. por_que_importa takes the first text that is not blank
// and builds a sentence from the score and the amount when it finds none; que_sigue picks its
// advice from the state, the owner and the next date.
TEST(PanelOportunidadesLectura, PorQueImportaYQueSigue) {
    namespace ec = core::servicios::equipo_capas;
    // The priority detail is filled in on purpose, so the case with both executive texts empty
    // shows where the fallback lands.
    auto con_ejecutivo = [](std::string alcance, std::string referencia) {
        op::Fila f{{{"detalle_prioridad_v3", t("Prioridad alta")}}, {}};
        f.capa.ejecutivo_v33 = ec::ResumenEjecutivo{};
        f.capa.ejecutivo_v33->alcance = std::move(alcance);
        f.capa.ejecutivo_v33->referencia = std::move(referencia);
        return f;
    };
    struct Caso {
        op::Fila fila;
        const char* esperado;
    };
    // Halves round to the even number: 86.5 gives 86 and -1500.5 gives -1,500, while 87.4 gives 87
    // and 1234567.8 gives 1,234,568. A row out of the latest analysis keeps its own reading, with
    // the warning placed before it.
    const std::vector<Caso> porque{
        {con_ejecutivo(" Cae 30% ", "Ref"), "Cae 30%"},
        {con_ejecutivo("  ", " Ref "), "Ref"},
        {con_ejecutivo("", ""), "Prioridad alta"},
        {{{{"lectura_gerencial_v32", t(" Lectura ")}}, {}}, "Lectura"},
        {{{{"score", Valor{87.4}}, {"importe_referencia", Valor{1234567.8}}}, {}},
         "Score 87/100 · referencia comercial 1,234,568."},
        {{{{"score", t("86.5")}, {"importe_referencia", Valor{-1500.5}}}, {}},
         "Score 86/100 · referencia comercial -1,500."},
        {{{}, {}}, "Score 0/100 · referencia comercial 0."},
        {{{{"lectura_gerencial_v32", t("Lectura")}, {"es_actual", Valor{false}}}, {}},
         "No está en el último análisis: la última carga ya no detecta esta alerta y su lectura es la de su propio "
         "corte. Lectura"},
    };
    for (std::size_t i = 0; i < porque.size(); ++i)
        EXPECT_EQ(op::por_que_importa(porque[i].fila), porque[i].esperado) << i;

    struct Paso {
        Registro r;
        const char* esperado;
    };
    // An overdue date is looked at before the open state, so an EN_GESTION case of 2024-06-14 gets
    // the overdue advice and one dated on HOY does not. An open row without owner is told to
    // assign one, but a HECHO row without owner gets the closed text. A postponed case without a
    // date shows the dash.
    const std::vector<Paso> pasos{
        {{{"estado", t("PENDIENTE")}}, "Asigna un responsable y define el estado inicial de la gestión."},
        {{{"estado", t("HECHO")}},
         "La gestión fue marcada como hecha. Consulta RESULTADOS cuando exista ventana suficiente."},
        {{{"responsable", t("Ana")}, {"estado", t("EN_GESTION")}, {"proxima_gestion", t("2024-06-14")}},
         "La fecha comprometida ya venció. Revisa el caso y registra qué ocurrió."},
        {{{"responsable", t("Ana")}}, "Ya tiene responsable, pero todavía está pendiente de atención."},
        {{{"responsable", t("Ana")}, {"estado", t("en_gestion")}, {"proxima_gestion", t("2024-06-15")}},
         "El responsable ya está trabajando la oportunidad. Registra el siguiente avance cuando corresponda."},
        {{{"responsable", t("Ana")}, {"estado", t("POSPUESTO")}}, "Retomar la oportunidad en la fecha acordada: —."},
        {{{"responsable", t("Ana")}, {"estado", t("POSPUESTO")}, {"proxima_gestion", t("2024-07-01")}},
         "Retomar la oportunidad en la fecha acordada: 01/07/2024."},
        {{{"responsable", t("Ana")}, {"estado", t("SIN_FECHA_PROXIMA")}},
         "La oportunidad sigue abierta sin una próxima fecha definida."},
        {{{"responsable", t("Ana")}, {"estado", t("HECHO")}, {"proxima_gestion", t("2024-01-01")}},
         "La gestión fue marcada como hecha. Consulta RESULTADOS cuando exista ventana suficiente."},
        {{{"responsable", t("Ana")}, {"estado", t("RARO")}},
         "La oportunidad fue cerrada como perdida; conserva su historial para referencia."},
    };
    for (std::size_t i = 0; i < pasos.size(); ++i) EXPECT_EQ(op::que_sigue(pasos[i].r, HOY), pasos[i].esperado) << i;
}
}  // namespace
