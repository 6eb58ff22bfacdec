// Calendar model: value helpers, the opportunity metadata reader and the
// temporal states of an item.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/servicios/agenda_prueba.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_v6_modelo.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace v6 = core::servicios::agenda_v6_modelo;
namespace fs = std::filesystem;
using pruebas::agenda::AgendaAlmacen;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using v6::Fila;

// The literal becomes a std::string before it enters the cell, so the cell holds text and the
// model's text rules apply to it.
Valor s(const char* x) { return Valor{std::string(x)}; }
Valor n(std::int64_t v) { return Valor{v}; }
Valor r(double v) { return Valor{v}; }

// Each line fixes one input form and its exact result. Missing values come as an empty cell, as a
// real NaN or as text that spells one, and the helpers must treat them alike.
TEST(AgendaV6Valores, Formas) {
    // The blanks are trimmed before the comparison, so " NaT " counts as missing and gives empty
    // text, the same as NaN and the empty cell below.
    EXPECT_EQ(v6::texto(s(" NaT ")), "");
    EXPECT_EQ(v6::texto(r(NAN)), "");
    EXPECT_EQ(v6::texto(Valor{}), "");
    // A whole real keeps its ".0", so its text differs from that of the integer 12.
    EXPECT_EQ(v6::texto(r(12.0)), "12.0");
    // The second argument is the fallback for text that is not a number: "x" gives 99, while " 2.5
    // " parses once its blanks are ignored.
    EXPECT_EQ(v6::numero(s("x"), 99), 99.0);
    EXPECT_EQ(v6::numero(s(" 2.5 ")), 2.5);
    // Day-first text is rejected instead of being read by guesswork; the accepted forms below are
    // ISO ones, with or without separators, and a time after the date is dropped.
    EXPECT_EQ(v6::fecha(s("15/01/2024")), std::nullopt);
    EXPECT_EQ(v6::fecha(s("2024-03-05T10:20:00")), Fecha(2024, 3, 5));
    EXPECT_EQ(v6::fecha(s("20240305")), Fecha(2024, 3, 5));
    // ISO week date: 2024 starts on a Monday, so week 10 starts on 4 March and its day 2 is
    // Tuesday 5 March. The compact form below must give the same day.
    EXPECT_EQ(v6::fecha(s("2024-W10-2")), Fecha(2024, 3, 5));
    EXPECT_EQ(v6::fecha(s("2024W102")), Fecha(2024, 3, 5));
    // The ISO year and the calendar year part at the edges. 1 January 2021 is a Friday and still
    // belongs to week 53 of 2020, so week 1 of 2021 starts on 4 January.
    EXPECT_EQ(v6::fecha(s("2021-W01-1")), Fecha(2021, 1, 4));
    EXPECT_EQ(v6::fecha(s("2020-W53-5")), Fecha(2021, 1, 1));
    // 2021 has 52 ISO weeks, so week 53 is refused and does not roll over into 2022. The 30th of
    // February below is refused in the same way.
    EXPECT_EQ(v6::fecha(s("2021-W53-1")), std::nullopt);
    EXPECT_EQ(v6::fecha(s("2024-02-30")), std::nullopt);
    EXPECT_EQ(v6::fecha_legible(Valor{}), "sin fecha");
    EXPECT_EQ(v6::fecha_legible(s("2024-03-05 10:00")), "05/03/2024");
    EXPECT_EQ(v6::dinero(Valor{}), "N/D");
    EXPECT_EQ(v6::dinero(s("abc")), "N/D");
    // The unit follows the size of the amount: two decimals for millions, one for thousands, none
    // below that. A negative amount puts its sign before the currency symbol.
    EXPECT_EQ(v6::dinero(n(1234567)), "$1.23M");
    EXPECT_EQ(v6::dinero(n(-2500)), "-$2.5K");
    // The unit is chosen before rounding. 999,999 is under a million, so it stays in thousands and
    // 999.999 rounds up to 1,000.0K; likewise 999.6 stays in plain units and prints as $1,000.
    EXPECT_EQ(v6::dinero(n(999999)), "$1,000.0K");
    EXPECT_EQ(v6::dinero(r(999.6)), "$1,000");
    EXPECT_EQ(v6::dinero(n(12)), "$12");
    // Trims, folds runs of blanks into one, strips accents and raises case. The comparisons of
    // states, families and signals in the tests below rely on this tolerance.
    EXPECT_EQ(v6::normalizar(s(" Próxima  recompra ")), "PROXIMA RECOMPRA");
    EXPECT_EQ(v6::normalizar(Valor{}), "");
}

// Adds nothing to its base; it gives these tests their own suite name while they use the store and
// helpers they inherit.
struct MetadatosAgenda : AgendaAlmacen {};

// Metadata is looked up by a list of loosely typed ids and comes back keyed by integer id, limited
// to one company.
TEST_F(MetadatosAgenda, LeeLosDeLaEmpresaEnLotes) {
    a.producto(7, "Café molido", std::nullopt, std::string("SKU-7"));
    const auto con_producto = a.oportunidad({.ejecucion = run, .cliente = 1, .producto = 7, .familia = "ANTICIPAR"});
    const auto sin_producto = a.oportunidad({.ejecucion = run, .cliente = 1, .familia = "CRECER"});
    a.con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (2, 'OTRA')");
    // A run for the second company, so that an opportunity exists which the lookup must leave out
    // even though its id is asked for.
    SQLite::Statement e(a.con,
                        "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (2, '2025-03-09')");
    e.exec();
    // The run id is taken from the last insert on this connection, so no other insert may come
    // between the statement above and this call.
    const auto otra = a.oportunidad({.ejecucion = a.con.getLastInsertRowid(), .cliente = 1, .familia = "CRECER"});

    // Seven inputs, two results: the integer, real and text forms of one id fold into a single
    // key, the empty cell is skipped, and the other company's id and the unknown 999999 find
    // nothing.
    const auto m = v6::_metadatos_oportunidades({n(con_producto), r(static_cast<double>(con_producto)),
                                                 Valor{std::to_string(con_producto)}, Valor{}, n(sin_producto), n(otra),
                                                 n(999999)});
    // Stops the test here on a wrong count, since the at() calls below would throw for a missing
    // key.
    ASSERT_EQ(m.size(), 2u);
    const Registro& p = m.at(con_producto);
    EXPECT_EQ(p["producto_motor"], s("Café molido"));
    EXPECT_EQ(p["sku_motor"], s("SKU-7"));
    EXPECT_EQ(p["familia"], s("ANTICIPAR"));
    // Pins the width of the record, so a column added to or dropped from the query shows up here.
    EXPECT_EQ(p.size(), 25u);
    // An opportunity without a product still gets its record, with an empty product name; a
    // missing product must not drop the row.
    EXPECT_EQ(m.at(sin_producto)["producto_motor"], Valor{});

    // More than one batch.
    std::vector<Valor> muchos;
    // Each opportunity gets its own family and id, so the result must hold 401 entries; a batch
    // that replaced the results of the one before it would leave fewer.
    for (int i = 0; i < 401; ++i)
        muchos.push_back(n(a.oportunidad({.ejecucion = run, .cliente = 1, .familia = "F" + std::to_string(i)})));
    EXPECT_EQ(v6::_metadatos_oportunidades(muchos).size(), 401u);

    // Text with a fraction is no id. It raises an error and is not cut down to 12, which could
    // match an unrelated opportunity.
    EXPECT_THROW(v6::_metadatos_oportunidades({s("12.5")}), core::plataforma::ErrorValor);
}

// Follows six items from the stored follow-ups through the agenda and its prepared records to the
// calendar, the undated list, the summary and the screen's selection.
TEST_F(MetadatosAgenda, CalendarioConReingresoYFechasDelMotor) {
    namespace v3 = core::servicios::agenda_v3_modelo;
    // No rows and no cut date still give a complete result with its version set, so callers need
    // no special case for an empty agenda.
    const auto vacio = v6::preparar_agenda_v6({}, {}, 1, Valor{}, s("2025-03-10"));
    EXPECT_EQ(vacio.version, "DORVA_AGENDA_V6_CALENDARIO_1");
    // None of these sizes can be negative, so a sum of zero proves that all four are zero.
    EXPECT_EQ(vacio.registros.filas() + vacio.calendario.size() + vacio.sin_fecha.size() + vacio.por_fecha.size(), 0u);
    EXPECT_EQ(vacio.resumen.universo_v6 + vacio.resumen.con_fecha, 0);

    // This item and the next differ in score, 50 against 90, and both end up dated today; that is
    // what tests the order within a day further down.
    const auto hoy_pos = prioridad(1, "ANTICIPAR", 1, {{"dias_objetivo", r(2)}, {"score_orbel", r(50)}});
    const auto estimada = prioridad(2, "ANTICIPAR", 2, {{"dias_objetivo", r(2)}, {"score_orbel", r(90)}});
    const auto sin_motor = prioridad(3, "CRECER", 3);
    const auto manana = prioridad(4, "CRECER", 4);
    // Marked HECHO below, so it leaves the open cases: six items are created and the universe
    // counts five.
    const auto hecho = prioridad(5, "CRECER", 5);
    // Left without a next date by a person: open, among the undated, though
    // DORVA's own estimate would date it.
    const auto sin_proxima = prioridad(6, "ANTICIPAR", 6, {{"dias_objetivo", r(2)}, {"score_orbel", r(40)}});
    seguimiento(hoy_pos, "POSPUESTO", "2025-03-10");
    // Written in lower case with blanks around it, to show that a stored state is normalised
    // before it is compared.
    seguimiento(manana, " pospuesto ", "2025-03-11");
    seguimiento(hecho, "HECHO");
    seguimiento(sin_proxima, "SIN_FECHA_PROXIMA");
    // Both items get today as the engine's date with high confidence. What sets them apart is the
    // follow-up: the first lands on the calendar, the second stays undated. The update has to come
    // before preparar_agenda_v6, whose metadata must show these values.
    a.con.exec(
        "UPDATE oportunidades SET fecha_objetivo = '2025-03-10', confianza_fuente = 'ALTA' WHERE oportunidad_id IN (" +
        std::to_string(estimada) + ", " + std::to_string(sin_proxima) + ")");
    const auto agenda = core::servicios::agenda_comercial_orbel::obtener_agenda_comercial(1);
    const auto activos = v3::preparar_registros(agenda.agenda, nullptr, nullptr, nullptr);
    const auto fuera = v3::preparar_registros(agenda.fuera_agenda, nullptr, nullptr, nullptr);
    // Takes the records inside and outside the agenda, the company, the data cut and the
    // management day. That day, 2025-03-10, is the one that splits today's items from future ones.
    const auto res = v6::preparar_agenda_v6(activos, fuera, 1, s(agenda.fecha_corte.c_str()), s("2025-03-10"));

    // The five open cases are divided in two ways. By attention: 3 now, 1 scheduled for later, 1
    // left without a next date. By date: 3 dated and 2 undated. An undated item can still need
    // attention, as sin_motor does.
    EXPECT_EQ(res.resumen.atencion_actual, 3);
    EXPECT_EQ(res.resumen.programadas_futuras, 1);
    EXPECT_EQ(res.resumen.sin_proxima_fecha, 1);
    EXPECT_EQ(res.resumen.universo_v6, 5);
    EXPECT_EQ(res.resumen.con_fecha, 3);
    EXPECT_EQ(res.resumen.sin_fecha, 2);
    // The result's lists hold row positions in registros, not opportunity ids; this turns a
    // position into its id so that the order can be compared with the items created above.
    auto id = [&](std::size_t i) { return std::get<std::int64_t>(res.registros.columna("oportunidad_id").valor(i)); };
    std::vector<std::int64_t> calendario;
    for (std::size_t i : res.calendario) calendario.push_back(id(i));
    // Same day: the higher score first; the postponed one comes back the next day.
    EXPECT_EQ(calendario, (std::vector<std::int64_t>{estimada, hoy_pos, manana}));
    // temporal, meta, narrativa and the flag lists run parallel to registros, so they are indexed
    // with the row position stored in calendario, not with the place in the calendar.
    EXPECT_EQ(res.temporal[res.calendario[0]].tipo, "ESTIMADA");
    // A follow-up date makes the entry PROGRAMADA even on the day itself; the future flag is kept
    // for dates after the management day.
    EXPECT_EQ(res.temporal[res.calendario[1]].tipo, "PROGRAMADA");
    EXPECT_EQ(res.temporal[res.calendario[2]].fecha, "2025-03-11");
    EXPECT_TRUE(res.es_programada_futura[res.calendario[2]]);
    EXPECT_FALSE(res.es_programada_futura[res.calendario[0]]);
    EXPECT_EQ(res.meta[res.calendario[0]]["confianza_fuente"], s("ALTA"));
    // Two distinct dates: today with two items and tomorrow with one.
    ASSERT_EQ(res.por_fecha.size(), 2u);
    EXPECT_EQ(res.por_fecha[0].second.size(), 2u);
    // The counts by type cover the calendar alone, so 1 + 2 matches the three dated items.
    EXPECT_EQ(res.resumen.tipos_calendario,
              (std::vector<std::pair<std::string, std::int64_t>>{{"ESTIMADA", 1}, {"PROGRAMADA", 2}}));
    // The engine's date adds a fourth step to the three that a narrative without metadata gives.
    EXPECT_EQ(res.narrativa[res.calendario[0]].que_hacer.size(), 4u);
    std::vector<std::int64_t> sin_fecha;
    for (std::size_t i : res.sin_fecha) sin_fecha.push_back(id(i));
    // In the list's priority order.
    EXPECT_EQ(sin_fecha, (std::vector<std::int64_t>{sin_proxima, sin_motor}));
    // The first undated row is sin_proxima, whose follow-up state outranks the engine's date and
    // high confidence; its confidence text says so instead of showing ALTA.
    const std::size_t i = res.sin_fecha[0];
    EXPECT_TRUE(res.es_sin_proxima_fecha[i]);
    EXPECT_FALSE(res.es_programada_futura[i]);
    EXPECT_EQ(res.temporal[i].confianza, "SIN PRÓXIMA FECHA");
    // The screen's selection: every open case in one of its three parts.
    const auto vista = core::servicios::agenda::vista_agenda_v6(res);
    // The selection must reach the same 3, 1 and 1 as the summary, and its total the same five, or
    // the screen would lose or repeat a case.
    const auto sel = core::servicios::agenda::filtrar_agenda(&vista, nullptr, {}, "2025-03-10");
    EXPECT_EQ(sel.requieren_atencion, 3);
    EXPECT_EQ(sel.programadas_futuras, 1);
    EXPECT_EQ(sel.sin_proxima_fecha, 1);
    EXPECT_EQ(sel.total(), 5);
}

// Covers when the database is opened and how: not at all without a usable id, and otherwise in a
// way that cannot create the file.
TEST_F(MetadatosAgenda, SinIdentificadoresNoAbreYSinBaseFallaSinCrearla) {
    const fs::path ausente = pruebas::carpeta_prueba() / "carpeta con tilde á" / "no existe.db";
    // The file does not exist, yet nothing is thrown: with just empty cells the function returns
    // before it tries to open anything.
    EXPECT_TRUE(v6::_metadatos_oportunidades({Valor{}, Valor{}}, 1, ausente).empty());
    // One real id forces the opening, which fails on the absent file. The next check matters
    // because a default read-write-create opening would leave an empty database behind.
    EXPECT_THROW(v6::_metadatos_oportunidades({n(1)}, 1, ausente), std::exception);
    EXPECT_FALSE(fs::exists(ausente));

    // A path with blanks and accents opens through its encoded URI.
    const fs::path copia = pruebas::carpeta_prueba() / "carpeta con tilde á" / "base comercial.db";
    // SQLite creates the target file of VACUUM INTO but not its folder, so the folder has to exist
    // first.
    fs::create_directories(copia.parent_path());
    a.con.exec("VACUUM INTO '" + copia.string() + "'");
    // Inserted after the copy was made, so an empty result proves that the lookup read the path it
    // was given and not the main database.
    const auto id = a.oportunidad({.ejecucion = run, .cliente = 1});
    EXPECT_TRUE(v6::_metadatos_oportunidades({n(id)}, 1, copia).empty());  // the copy predates it
    EXPECT_EQ(v6::_ruta_uri(copia).rfind("file:", 0), 0u);
    // The read-only mode travels in the URI's query part, so the path has to be encoded for its
    // blanks and accents not to break it.
    EXPECT_NE(v6::_ruta_uri(copia).find("?mode=ro"), std::string::npos);
}

// Each case gives the item's record, its follow-up and the engine's metadata, and expects the full
// state for a fixed today.
TEST(AgendaV6Temporal, EstadosDelCalendario) {
    const Fecha hoy(2025, 3, 10);
    struct Caso {
        Registro registro, op, meta;
        // Filled by position in the table below, so the values must follow the field order of the
        // struct.
        v6::EstadoTemporal esperado;
    };
    // The date lies nine days before today on purpose: an estimated date in the past stays
    // ESTIMADA, while a follow-up date in the past turns VENCIDA. The blanks and lower case check
    // normalisation.
    const Registro anticipar_alta{
        {"fecha_objetivo", s("2025-03-01")}, {"confianza_fuente", s(" alta ")}, {"familia", s("anticipar")}};
    // The order of sources is what these cases fix. The record's follow-up date wins over the
    // engine's, and a blank one gives way to the follow-up's own. An engine date counts with high
    // or medium confidence, and is ESTIMADA or ALERTA by family, where the metadata's family beats
    // the record's. Low or absent confidence, or unreadable text such as "mañana", leaves the item
    // undated.
    const std::vector<Caso> casos{
        {{{"fecha_proxima_gestion", s("2025-03-10")}},
         {},
         anticipar_alta,
         {"CALENDARIO", "2025-03-10", "PROGRAMADA", "GESTION", "PENDIENTE", "PROGRAMADA"}},
        {{{"fecha_proxima_gestion", s("2025-03-09")}, {"estado_gestion", s("en gestión")}},
         {},
         {},
         {"CALENDARIO", "2025-03-09", "VENCIDA", "GESTION", "EN GESTION", "PROGRAMADA"}},
        {{{"fecha_proxima_gestion", s("")}},
         {{"proxima_gestion", s("2025-04-01 09:00")}, {"estado", s("Pospuesto")}},
         {},
         {"CALENDARIO", "2025-04-01", "PROGRAMADA", "GESTION", "POSPUESTO", "PROGRAMADA"}},
        {{}, {}, anticipar_alta, {"CALENDARIO", "2025-03-01", "ESTIMADA", "DORVA", "PENDIENTE", "ALTA"}},
        {{{"motor_origen", s("ANTICIPAR")}},
         {},
         {{"fecha_objetivo", s("2025-03-20")}, {"confianza_fuente", s("MEDIA")}, {"familia", s("VIZAZIZO")}},
         {"CALENDARIO", "2025-03-20", "ALERTA", "DORVA", "PENDIENTE", "MEDIA"}},
        {{{"familia_v3", s("ANTICIPAR")}},
         {},
         {{"fecha_objetivo", s("2025-03-20")}, {"confianza_fuente", s("MEDIA")}},
         {"CALENDARIO", "2025-03-20", "ESTIMADA", "DORVA", "PENDIENTE", "MEDIA"}},
        {{{"estado_operativo", s("sin fecha próxima")}},
         {},
         {{"fecha_objetivo", s("2025-03-20")}, {"confianza_fuente", s("BAJA")}},
         {"SIN_FECHA", std::nullopt, "SIN_FECHA", "DORVA", "SIN FECHA PROXIMA", "BAJA"}},
        {{{"fecha_proxima_gestion", s("mañana")}},
         {},
         {{"fecha_objetivo", s("2025-03-20")}},
         {"SIN_FECHA", std::nullopt, "SIN_FECHA", "DORVA", "PENDIENTE", "SIN FECHA SUFICIENTEMENTE PRECISA"}},
    };
    // The index is printed on failure because the cases carry no name.
    for (std::size_t i = 0; i < casos.size(); ++i)
        EXPECT_EQ(v6::_estado_temporal(Fila(casos[i].registro), casos[i].op, casos[i].meta, hoy), casos[i].esperado)
            << i;
}

// Checks the commercial wording: the narrative, the short label, the sales trend and the calendar
// captions, all built from partial records.
TEST(AgendaV6Narrativa, CasosEtiquetasYTendencia) {
    namespace ase = core::servicios::agenda_seguimiento_explicable;
    // Carries no follow-up details, so the texts below come from the record and the metadata
    // alone.
    const v6::GestionItem sin_gestion;
    // Reference: product and SKU.
    const Registro anticipar{{"familia_v3", s("ANTICIPAR")},
                             {"producto", s("Tornillo")},
                             {"sku", s("A-100")},
                             {"argumento_valor", s("Orbel midió ORBEL.")}};
    // Confidence in lower case, to show that it is normalised before it selects the wording.
    const Registro fechada{{"fecha_objetivo", s("2025-03-20")}, {"confianza_fuente", s("media")}};
    const auto a = v6::narrativa_comercial(Fila(anticipar), sin_gestion, fechada);
    EXPECT_EQ(a.que_pasa,
              "La cuenta mantiene actividad comercial en el historial disponible. Aun así, se aproxima una posible "
              "recompra y Tornillo (SKU A-100) forma parte del patrón observado.");
    EXPECT_EQ(a.por_que_aqui.rfind("El comportamiento de compra permite ubicar una posible recompra alrededor del "
                                   "20/03/2025.",
                                   0),
              0u);
    // The capitalised and upper-case spellings in the stored argument both come out as the same
    // word. The leading full stop shows that the argument is appended to an earlier sentence.
    EXPECT_NE(a.por_que_importa.find(". DORVA midió DORVA."), std::string::npos);
    ASSERT_EQ(a.que_hacer.size(), 4u);
    EXPECT_EQ(a.que_hacer[0], "Confirmar si el cliente necesitará nuevamente Tornillo (SKU A-100).");
    EXPECT_EQ(a.que_hacer[3], "Preparar la gestión antes de la fecha estimada.");
    // Same date with low confidence: the fourth step remains, but it asks for a next contact and
    // does not lean on the date.
    const Registro baja{{"fecha_objetivo", s("2025-03-20")}, {"confianza_fuente", s("BAJA")}};
    EXPECT_EQ(v6::narrativa_comercial(Fila(anticipar), sin_gestion, baja).que_hacer[3],
              "Definir una próxima gestión sin forzar una fecha de recompra.");
    // The product text already contains the SKU in another case, so the SKU is not repeated in
    // brackets.
    const Registro incluido{{"familia_v3", s("ANTICIPAR")}, {"producto", s("Tornillo a-100")}, {"sku", s("A-100")}};
    EXPECT_EQ(v6::narrativa_comercial(Fila(incluido), sin_gestion, {}).que_hacer[0],
              "Confirmar si el cliente necesitará nuevamente Tornillo a-100.");
    // A product that reads "nan" counts as missing, so the reference falls back to the SKU alone.
    const Registro solo_sku{{"familia_v3", s("ANTICIPAR")}, {"sku", s("A-100")}, {"producto", s("nan")}};
    EXPECT_EQ(v6::narrativa_comercial(Fila(solo_sku), sin_gestion, {}).que_hacer[0],
              "Confirmar si el cliente necesitará nuevamente SKU A-100.");

    // The opening is compared as a prefix, because the rest of the sentence varies; the label is
    // compared whole.
    struct Caso {
        Registro r;
        std::string que_pasa_inicio, etiqueta;
    };
    // For recovery items the days since the alert speak first and zero is a real count: 0 gives
    // "entró", 1 the singular "día", text "40" the plural. Without that count the days late are
    // used, cut to whole days (12.7 gives 12), and zero days late falls back to the plain
    // sentence.
    const std::vector<Caso> casos{
        {{{"familia_v3", s("VIZAZIZO")}, {"senal_origen", s("margen negativo")}},
         "La cuenta sigue comprando, pero en una o más",
         "Venta con pérdida"},
        {{{"familia_v3", s("VIZAZIZO")}, {"senal_origen", s("BRECHA DE PRECIO A REVISAR")}, {"producto", s("Té")}},
         "La cuenta está comprando, pero el precio aplicado a Té",
         "Precio por revisar · Té"},
        {{{"familia_v3", s("VIZAZIZO")}, {"senal_origen", s("Caída de facturación")}},
         "La facturación reciente",
         "Caída de facturación"},
        {{{"familia_v3", s("VIZAZIZO")}, {"senal_origen", s("EROSION POR AJUSTES")}},
         "La cuenta mantiene actividad",
         "Rentabilidad por revisar"},
        {{{"familia_v3", s("RECUPERAR")}, {"dias_desde_alerta", n(0)}, {"producto", s("Tornillo")}},
         "La cuenta rebasó su ritmo habitual de compra y entró en situación de recuperación al corte.",
         "Compra interrumpida · Tornillo"},
        {{{"familia_v3", s("RECUPERAR")}, {"dias_desde_alerta", n(1)}},
         "La cuenta rebasó su ritmo habitual de compra y lleva aproximadamente 1 día en situación de recuperación "
         "al corte.",
         "Compra interrumpida"},
        {{{"familia_v3", s("RECUPERAR")}, {"dias_atraso", r(12.7)}},
         "La cuenta acumula aproximadamente 12 días de atraso al corte",
         "Compra interrumpida"},
        {{{"familia_v3", s("RECUPERAR")}, {"dias_atraso", n(0)}}, "La cuenta dejó de comprar", "Compra interrumpida"},
        // A blank or NaN alert count is no count: the days past the cycle speak.
        {{{"familia_v3", s("RECUPERAR")}, {"dias_desde_alerta", s("")}, {"dias_atraso", r(154)}},
         "La cuenta acumula aproximadamente 154 días de atraso al corte",
         "Compra interrumpida"},
        {{{"familia_v3", s("RECUPERAR")}, {"dias_desde_alerta", r(std::nan(""))}, {"dias_atraso", s(" ")}},
         "La cuenta dejó de comprar",
         "Compra interrumpida"},
        {{{"familia_v3", s("RECUPERAR")}, {"dias_desde_alerta", s("40")}},
         "La cuenta rebasó su ritmo habitual de "
         "compra y lleva aproximadamente 40 días en situación de recuperación al corte.",
         "Compra interrumpida"},
        {{{"motor_origen", s("CRECER")}},
         "La cuenta mantiene compras activas, pero existe espacio para ampliar lo que compra.",
         "Oportunidad para ampliar la compra"},
        {{{"senal_origen", s("CAIDA DE FACTURACION")}, {"venta_pagada_12m", n(2500)}},
         "La cuenta mantiene actividad comercial en el historial disponible.",
         "Caída de facturación"},
    };
    // Narrative and label are built from the same row, so a signal recognised by one and not by
    // the other fails here.
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto n3 = v6::narrativa_comercial(Fila(casos[i].r), sin_gestion, {});
        EXPECT_EQ(n3.que_pasa.rfind(casos[i].que_pasa_inicio, 0), 0u) << i << ": " << n3.que_pasa;
        EXPECT_EQ(n3.que_hacer.size(), 3u) << i;
        EXPECT_EQ(v6::motivo_comercial(Fila(casos[i].r), sin_gestion, {}), casos[i].etiqueta) << i;
    }
    // The last case has paid sales of 2500, and its importance text uses the short money form,
    // $2.5K.
    EXPECT_EQ(v6::narrativa_comercial(Fila(casos.back().r), sin_gestion, {}).por_que_importa,
              "La cuenta registra $2.5K en ventas pagadas de 12 meses.");
    EXPECT_EQ(v6::_impacto_corto(Fila(Registro{})),
              "La oportunidad conserva evidencia comercial suficiente para mantenerse visible.");

    // Trend of the client's two 90-day windows.
    const std::vector<std::pair<std::pair<double, double>, std::string>> tendencias{
        {{0, 500}, "El volumen reciente del cliente es $500 y no tiene una base anterior comparable."},
        {{1000, 1150}, "El volumen de venta reciente viene creciendo: $1.0K → $1.1K (+15.0%)."},
        {{1000, 1149}, "El volumen de venta se mantiene relativamente estable: $1.0K → $1.1K (+14.9%)."},
        {{1000, 850}, "El volumen de venta reciente viene por debajo del periodo anterior: $1.0K → $850 (-15.0%)."},
    };
    // Both limits are inclusive: 1000 to 1150 is +15.0% and growing, 1149 is +14.9% and stable,
    // 850 is -15.0% and falling. A previous window of zero gets its own sentence, as no percentage
    // can be worked out from it.
    for (const auto& [ventas, esperado] : tendencias) {
        ase::DiagnosticoProductos d;
        d.venta_anterior = ventas.first;
        d.venta_actual = ventas.second;
        // The structure holds pointers, so the diagnosis has to stay alive during the call; it is
        // a local of this iteration.
        EXPECT_EQ(v6::_tendencia({nullptr, &d, nullptr}), esperado);
    }
    ase::Ejecutivo e;
    e.situacion = "Compró menos.";
    // An executive reading without a product diagnosis gives a fixed sentence; its own text,
    // "Compró menos.", is not repeated.
    EXPECT_EQ(v6::_tendencia({nullptr, nullptr, &e}), "La cuenta mantiene actividad comercial reciente.");
    EXPECT_EQ(v6::_tendencia({}), "La cuenta mantiene actividad comercial en el historial disponible.");

    // Calendar labels.
    v6::EstadoTemporal t{"CALENDARIO", "2025-03-10", "PROGRAMADA", "GESTION", "PENDIENTE", "PROGRAMADA"};
    // For a scheduled item the caption depends on whether its date equals the given day: the same
    // date reads as today, another day as scheduled.
    EXPECT_EQ(v6::accion_calendario(&t, s("2025-03-10")), "Seguimiento para hoy");
    EXPECT_EQ(v6::accion_calendario(&t, s("2025-03-09")), "Seguimiento programado");
    // The date still equals the given day, so this shows that the overdue type decides before the
    // date is compared.
    t.tipo = "VENCIDA";
    EXPECT_EQ(v6::accion_calendario(&t, s("2025-03-10")), "Seguimiento vencido");
    t.tipo = "SIN_FECHA";
    EXPECT_EQ(v6::accion_calendario(&t, s("2025-03-10")), "Seguimiento comercial");
    // A null state is accepted and gets the generic caption, the same as an undated one.
    EXPECT_EQ(v6::accion_calendario(nullptr, Valor{}), "Seguimiento comercial");
}

}  // namespace
