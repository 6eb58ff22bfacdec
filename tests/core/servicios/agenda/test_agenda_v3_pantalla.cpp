// The superseded agenda screen's texts, filter tests and its registration write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/agenda/agenda_v3_pantalla.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace ag = core::servicios::agenda;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using S = std::string;

Valor t(const char* s) { return Valor{S(s)}; }

// Builds a row from its two sources: campos holds the agenda's own columns and op the matching
// management record. Several tests fill just one of them to see which is consulted.
ag::RegistroAgenda reg(Registro campos, Registro op = {}) {
    ag::RegistroAgenda r;
    r.campos = std::move(campos);
    r.op = std::move(op);
    return r;
}

TEST(AgendaV3Numeros, GeneralYUnDecimal) {
    // The general format keeps six significant digits: 999999 is still written in full, while 1e6
    // needs a seventh and switches to an exponent.
    const std::vector<std::pair<double, S>> g{{1, "1"},       {99, "99"},     {99999, "99999"}, {999999, "999999"},
                                              {1e6, "1e+06"}, {12.5, "12.5"}, {0.1, "0.1"}};
    for (const auto& [v, e] : g) EXPECT_EQ(ag::numero_general(v), e) << v;
    EXPECT_EQ(ag::un_decimal(Valor{87.46}), "87.5");
    // Null and unreadable text both count as zero here and still show one decimal.
    EXPECT_EQ(ag::un_decimal(Valor{}), "0.0");
    EXPECT_EQ(ag::un_decimal(t("no")), "0.0");
}

TEST(AgendaV3Contexto, CabeceraTooltipYAntiguedadEnSuLimite) {
    const Fecha hoy(2025, 3, 12);
    ag::ResultadoCargaAgenda r;
    // The cut carries a time, which the age ignores: from 10 March to 12 March is 2 days. The
    // header shortens it to the date while the tooltip shows it whole.
    r.agenda.fecha_corte = "2025-03-10 08:00:00";
    r.agenda.fecha_gestion = "2025-03-12";
    r.agenda.resumen.total = 1234;
    r.auditoria_cartera_v3.recomendadas = 3;
    r.auditoria_cartera_v3.historicas = 2;
    r.auditoria_cartera_v3.sin_vinculo = 1;
    r.agenda.origen_cache = true;
    // The name inside this notice is replaced on its way to the screen, as the last line of the
    // expected tooltip shows.
    r.avisos_v3 = {"Valor económico no disponible: Orbel caído"};
    const auto c = ag::textos_contexto_v3(r, hoy);
    // Two days is the smallest age that brings the warning; the loop below shows that one day does
    // not.
    EXPECT_EQ(c.antiguedad, 2);
    EXPECT_EQ(c.cabecera,
              "Ventas hasta 2025-03-10  ·  Gestión 2025-03-12  ·  1234 acciones\n"
              "Cartera: 3 recomendadas  ·  2 históricas  ·  1 sin vínculo\n"
              "Datos con 2 días de antigüedad; revisa ventas recientes.");
    EXPECT_EQ(c.tooltip,
              "Corte de ventas: 2025-03-10 08:00:00  ·  Fecha operativa: 2025-03-12  ·  1234 acciones activas.\n"
              "Cartera: 3 recomendadas · 2 históricas · 1 sin vínculo verificable.\n"
              "Atención: el corte tiene 2 días de antigüedad; confirma ventas posteriores antes de contactar.\n"
              "La agenda base proviene de una copia local verificada.\n"
              "Valor económico no disponible: DORVA caído");

    r.agenda.resumen.total = 1;  // one action reads in the singular
    EXPECT_NE(ag::textos_contexto_v3(r, hoy).cabecera.find("  ·  1 acción\n"), S::npos);
    r.agenda.resumen.total = 1234;

    // Yesterday, today, tomorrow and an unreadable cut give no warning.
    for (const S corte : {"2025-03-11", "2025-03-12", "2025-03-20", "11/03/2025"}) {
        r.agenda.fecha_corte = corte;
        const auto sin = ag::textos_contexto_v3(r, hoy);
        // The header has two line breaks with the warning and one without it, so counting them
        // shows whether the third line is there.
        EXPECT_EQ(std::count(sin.cabecera.begin(), sin.cabecera.end(), '\n'), 1) << corte;
        EXPECT_EQ(sin.tooltip.find("Atención"), S::npos) << corte;
    }
    // Nothing known: "No disponible" whole and zero counts.
    const auto vacio = ag::textos_contexto_v3(ag::ResultadoCargaAgenda{}, hoy);
    EXPECT_EQ(vacio.cabecera,
              "Ventas hasta No disponible  ·  Gestión No disponible  ·  0 acciones\n"
              "Cartera: 0 recomendadas  ·  0 históricas  ·  0 sin vínculo");
    // The length is in bytes: the middle dot takes two in UTF-8, so these 65 characters fill 66.
    EXPECT_EQ(vacio.tooltip.substr(0, 66), "Corte de ventas: No disponible  ·  Fecha operativa: No disponible");
}

TEST(AgendaV3Filtros, DireccionCarteraFamiliaYBusqueda) {
    const S hoy = "2025-03-12";
    // Gives the row an owner, because the overdue and missing-date filters pass over rows without
    // one. That leaves the date to decide.
    const auto asignado = [](const char* proxima) {
        return reg({{"responsable_gestion", t("Ana")}, {"fecha_proxima_gestion", t(proxima)}});
    };
    struct Caso {
        ag::RegistroAgenda r;
        S direccion;
        bool pasa;
    };
    // A date equal to today is not overdue, and a time after the date does not change the result.
    // The literal "Sin responsable" counts as an owner, unlike an empty text. A date found in the
    // management record is enough to leave the missing-date filter, and an unknown filter name
    // lets the row through.
    const std::vector<Caso> casos{
        {asignado("2025-03-11"), "GESTIÓN VENCIDA", true},
        {asignado("2025-03-12"), "GESTIÓN VENCIDA", false},
        {asignado("2025-03-11T09:00:00"), "GESTIÓN VENCIDA", true},
        {reg({{"fecha_proxima_gestion", t("2025-01-01")}}), "GESTIÓN VENCIDA", false},
        {reg({}, {{"responsable", t("Sin responsable")}}), "SIN RESPONSABLE", false},
        {reg({{"responsable", t("")}}), "SIN RESPONSABLE", true},
        {asignado(""), "SIN PRÓXIMA FECHA", true},
        {reg({{"responsable", t("Ana")}}, {{"proxima_gestion", t("2025-04-01")}}), "SIN PRÓXIMA FECHA", false},
        {reg({}), "SIN PRÓXIMA FECHA", false},
        {reg({}), "OTRA COSA", true},
    };
    for (const auto& c : casos) {
        ag::FiltrosV3 f;
        // The portfolio filter is opened wide so that the direction alone decides the result.
        f.cartera = "TODAS";
        f.direccion = c.direccion;
        EXPECT_EQ(ag::cumple_base_v3(c.r, f, "", hoy), c.pasa)
            << c.direccion << " " << ag::texto(c.r["fecha_proxima_gestion"]);
    }

    // The family is in lower case and the product summary sits in the management record, so the
    // checks below cover both case folding and the second source.
    const auto historica =
        reg({{"es_historica_v3", Valor{true}}, {"motor_origen", t("crecer")}, {"cliente", t("Straße Núñez")}},
            {{"resumen_productos_v3", t("Tornillos")}});
    ag::FiltrosV3 f;
    f.cartera = "RECOMENDADA";
    EXPECT_FALSE(ag::cumple_base_v3(historica, f, "", hoy));
    f.activa = false;  // out of the active agenda the portfolio choice is ignored
    EXPECT_TRUE(ag::cumple_base_v3(historica, f, "", hoy));
    f.familia = "CRECER";
    EXPECT_TRUE(ag::cumple_base_v3(historica, f, "", hoy));
    f.familia = "RECUPERAR";
    EXPECT_FALSE(ag::cumple_base_v3(historica, f, "", hoy));
    // The family filter has to be cleared, otherwise RECUPERAR would reject the row before the
    // search text mattered.
    f.familia.clear();
    // Full folding (ß → ss), accents kept, the product summary of the management record searched.
    const std::vector<std::pair<S, bool>> busquedas{{"STRASSE", true},       {"  núñez ", true}, {"nunez", false},
                                                    {"tornillos", true},     {"crecer", true},   {"   ", true},
                                                    {"straße  núñez", false}};
    // The search text is folded before the call, as cumple_base_v3 receives it ready for
    // comparison. Outer spaces are dropped, so "   " becomes empty and matches, but the double
    // space inside "straße  núñez" is kept and finds nothing.
    for (const auto& [b, pasa] : busquedas)
        EXPECT_EQ(ag::cumple_base_v3(historica, f, ag::busqueda_plegada(b), hoy), pasa) << b;
}

TEST(AgendaV3Tablas, CeldasColoresYBandejas) {
    const auto r = reg({{"cliente", t("Orbel SA")},
                        {"grupo_agenda", t("PROXIMA GESTION")},
                        {"score_orbel", Valor{87.46}},
                        {"venta_pagada_12m", Valor{12500.0}},
                        {"motor_origen", t("CRECER")},
                        {"familia_v3", t("")}});
    const auto c = ag::celdas_agenda_v3(r, 999);
    // The second argument is a zero-based index: 999 shows as place 1,000, with a thousands
    // separator.
    EXPECT_EQ(c.textos[0], "1,000");
    EXPECT_EQ(c.textos[1], "DORVA SA");
    EXPECT_EQ(c.textos[2], "REVISAR OPORTUNIDAD");
    EXPECT_EQ(c.textos[3], "PRÓXIMA GESTIÓN");
    EXPECT_EQ(c.textos[4], "87.5");
    EXPECT_EQ(c.textos[5], "$12.5K");
    // A missing owner reads "Sin asignar", whereas the blank text in the next record is shown as
    // it stands.
    EXPECT_EQ(c.textos[6], "Sin asignar");
    // familia_v3 is empty here, so the colour follows motor_origen; the unknown family OTRA below
    // gets a different, neutral one.
    EXPECT_EQ(c.color, "#25775F");

    const auto vacio = ag::celdas_agenda_v3(reg({{"responsable_gestion", t("  ")}, {"familia_v3", t("OTRA")}}), 0);
    EXPECT_EQ(vacio.textos[4], "0.0");
    EXPECT_EQ(vacio.textos[5], "N/D");
    EXPECT_EQ(vacio.textos[6], "  ");
    EXPECT_EQ(vacio.color, "#5E6874");

    const auto p = ag::celdas_prioridad_v3(reg({{"cliente", t("A")}}), 2, "Puesto 3");
    // This table pads the place to two digits: index 2 becomes "03".
    EXPECT_EQ(p[0], "03");
    // The separator stays even though the part before it is missing.
    EXPECT_EQ(p[2], " · REVISAR OPORTUNIDAD");

    std::vector<ag::RegistroAgenda> lista{
        reg({{"grupo_agenda", t("ACTUAR HOY")}}), reg({{"grupo_agenda", t(" ACTUAR HOY ")}}),
        reg({{"grupo_agenda", t("OTRA")}}), reg({{"grupo_agenda", t("PROXIMA GESTION")}})};
    ag::Vista v;
    // The view stores addresses of the elements, so x must be a reference and lista must not grow
    // while v is in use.
    for (const auto& x : lista) v.push_back(&x);
    // The five counters follow a fixed tray order. Names are trimmed first, which gives 2 for
    // ACTUAR HOY, and OTRA adds to no counter.
    EXPECT_EQ(ag::contar_bandejas(v), (std::array<std::int64_t, 5>{2, 0, 0, 0, 1}));
    EXPECT_EQ(ag::texto_boton_bandeja(1, 1234), "1,234\nPREPARAR");
    EXPECT_EQ(ag::texto_contador_v3("CRECER", 1500, 2, 3),
              "DIRECCIÓN: CRECER  ·  1,500 acciones visibles  ·  2 históricas  ·  3 en la situación seleccionada");
}

TEST(AgendaV3Detalle, PosicionTextosYClaveConValoresPorDefecto) {
    // The better score is placed second on purpose: the position must come from the priority order
    // and not from the order of the view.
    std::vector<ag::RegistroAgenda> base{
        reg({{"oportunidad_id", Valor{std::int64_t{2}}}, {"score_orbel", Valor{50.0}}, {"cliente", t("B")}}),
        reg({{"oportunidad_id", Valor{std::int64_t{1}}}, {"score_orbel", Valor{90.0}}, {"cliente", t("A")}})};
    ag::Vista v{&base[0], &base[1]};
    // Returns the place, counted from 1, together with the record just ahead. Score 50 comes after
    // 90, so base[0] is in place 2 and A precedes it.
    const auto [pos, anterior] = ag::posicion_prioridad_v3(v, base[0]);
    ASSERT_TRUE(pos);
    EXPECT_EQ(*pos, 2);
    ASSERT_TRUE(anterior);
    EXPECT_EQ(ag::texto((*anterior)["cliente"]), "A");
    EXPECT_EQ(ag::posicion_prioridad_v3(v, base[1]).first, 1);
    // The record is looked for by its id, and one that is not in the view has no place at all,
    // rather than a last one.
    EXPECT_FALSE(ag::posicion_prioridad_v3(v, reg({{"oportunidad_id", Valor{std::int64_t{9}}}})).first);

    // A record with nothing: every fallback, the order note after the fixed sentence.
    const auto d = ag::textos_detalle_v3(reg({{"oportunidad_id", Valor{std::int64_t{9}}}}), std::nullopt, v,
                                         "VENTA_12M", "Clientes que más han comprado");
    EXPECT_EQ(d.titulo, "Cuenta sin nombre");
    // Separators are kept around empty parts, so the line begins and ends with one when family and
    // classification are missing.
    EXPECT_EQ(d.meta, " · corte N/D · Sin asignar · ");
    EXPECT_EQ(d.que_pasa, "Revise la información del cliente para decidir la siguiente gestión.");
    // The label of the order is set inside a sentence, so its initial capital is lowered:
    // "Clientes que" becomes "clientes que".
    EXPECT_EQ(d.por_que_aqui,
              "Esta oportunidad no forma parte del conjunto activo mostrado por los filtros actuales. La tabla está "
              "ordenada temporalmente por clientes que más han comprado; esto no modifica su prioridad recomendada.");
    EXPECT_EQ(d.por_que_importa, "");
    EXPECT_EQ(d.que_hacer, "Revisar el caso con el cliente.");

    const auto d2 = ag::textos_detalle_v3(reg({{"oportunidad_id", Valor{std::int64_t{1}}},
                                               {"cliente", t("Recompra próxima")},
                                               {"motor_origen", t("crecer")},
                                               {"responsable_gestion", t("Ana")},
                                               {"cartera_clasificacion", t("SIN_VINCULO")},
                                               {"motivo", t("Orbel baja")},
                                               {"accion_recomendada", t("Llamar")}}),
                                          S("2025-03-10"), v, "PRIORIDAD", "Prioridad comercial");
    // This stored name is reworded for the title; "A" and "B" style names do not exercise that
    // step.
    EXPECT_EQ(d2.titulo, "Próxima recompra");
    // The family is shown as stored, while the classification gets a capital at the start of each
    // word, with the underscore dividing words: SIN_VINCULO becomes Sin_Vinculo.
    EXPECT_EQ(d2.meta, "crecer · corte 2025-03-10 · Ana · Sin_Vinculo");
    EXPECT_EQ(d2.por_que_aqui.rfind("Puesto 1: ", 0), 0u);
    // Under the PRIORIDAD order the note about a temporary order is left out.
    EXPECT_EQ(d2.por_que_aqui.find("temporalmente"), S::npos);
    EXPECT_EQ(d2.que_hacer, "Llamar");

    EXPECT_EQ(ag::clave_completa_v3(reg({})),
              "Bandeja=99; score=0.0; urgencia=99999; ranking=999999; referencia absoluta=$0; ID=.");
    // The ranking uses the general number format, so 1e6 prints as 1e+06. The amount loses its
    // sign and is shortened: -12500 gives $12.5K.
    EXPECT_EQ(ag::clave_completa_v3(reg({{"orden_grupo", Valor{std::int64_t{1}}},
                                         {"ranking_orbel", Valor{1e6}},
                                         {"monto", Valor{-12500.0}},
                                         {"oportunidad_id", Valor{std::int64_t{7}}}})),
              "Bandeja=1; score=0.0; urgencia=99999; ranking=1e+06; referencia absoluta=$12.5K; ID=7.");
    // Outside the base the sentence takes place 0; the key line is escaped.
    const S doc = ag::documento_orden_v3(reg({{"cliente", t("<b>")}}), v, std::nullopt);
    EXPECT_EQ(doc.rfind("<h2>Orden verificable</h2><p><b>Puesto 0: ", 0), 0u);
    EXPECT_NE(doc.find("Clave completa: Bandeja=99;"), S::npos);
}

TEST(AgendaV3Documentos, AuditoriaHistorialYCandidatos) {
    core::servicios::cartera_agenda_torvane_v3::ResumenCartera a;
    a.recomendadas = 1234;
    a.bandas = {{"0-6 meses", 0}, {">24 meses", 2}};
    // The first family name holds characters that HTML reserves, and the second has a count under
    // a classification for which the table has no column.
    a.familias = {{"A&B<", {{"RECOMENDADA", 1}, {"SIN_VINCULO", 3}}}, {"Z", {{"SIN_CLASIFICAR", 4}}}};
    const S d = ag::documento_auditoria_cartera(a, 5);
    EXPECT_NE(d.find("<p><b>V3:</b> 1,234 recomendadas · 0 históricas · 0 sin vínculo.</p>"), S::npos);
    // The V2 figure comes from the second argument and is independent of the counts in the
    // summary.
    EXPECT_NE(d.find("<p><b>Referencia V2:</b> 5 históricas."), S::npos);
    EXPECT_NE(
        d.find(
            "<tr><td>0-6 meses</td><td align='right'>0</td></tr><tr><td>&gt;24 meses</td><td align='right'>2</td></tr>"),
        S::npos);
    // The name is escaped, and the classification absent from the map shows 0.
    EXPECT_NE(d.find("<tr><td>A&amp;B&lt;</td><td>Recomendadas 1</td><td>Históricas 0</td><td>Sin vínculo 3</td></tr>"),
              S::npos);
    // The 4 under SIN_CLASIFICAR appears in none of the three columns, so the family is still
    // listed but with zeros.
    EXPECT_NE(d.find("<tr><td>Z</td><td>Recomendadas 0</td><td>Históricas 0</td><td>Sin vínculo 0</td></tr>"), S::npos);
    const S vacio = ag::documento_auditoria_cartera({}, 0);
    // Without data the tables are still written, with no rows between their tags.
    EXPECT_NE(vacio.find("cellpadding='5'></table><h3>Por familia</h3><table width='100%' cellpadding='5'></table>"),
              S::npos);

    EXPECT_EQ(ag::texto_historial_v3({}), "Esta oportunidad todavía no tiene gestiones.");
    const std::vector<Registro> filas{
        {{"fecha", t("2025-03-02 10:00:00")},
         {"estado", t("POSPUESTO")},
         {"usuario", t("Ana")},
         {"fecha_proxima_gestion", t("2025-03-09")},
         {"resultado_gestion", t("pidió")},
         {"comentario", t("x")}},
        {{"fecha", t("2025-03-01 10:00:00")}, {"estado", t("HECHO")}, {"usuario", Valor{}}}};
    // States are shown in the feminine, POSPUESTO as POSPUESTA and HECHO as HECHA. A null user and
    // absent fields keep their label with nothing after it, and a blank line divides the entries
    // without one after the last.
    EXPECT_EQ(
        ag::texto_historial_v3(filas),
        "2025-03-02 10:00:00 — POSPUESTA\nResponsable: Ana\nPróxima fecha: 2025-03-09\nResultado: pidió\nComentario: x\n\n"
        "2025-03-01 10:00:00 — HECHA\nResponsable: \nPróxima fecha: \nResultado: \nComentario: ");

    // Exact duplicates, the empty name and SIN VENDEDOR are dropped, while "alfa" and "Alfa"
    // remain distinct. Sorting is by byte: capitals, then lower case, then É, whose first UTF-8
    // byte is higher than those of ASCII letters.
    EXPECT_EQ(ag::candidatos_responsable({"Beta", "alfa", "Alfa", "Alfa", "", "SIN VENDEDOR", "Émile"}),
              (std::vector<S>{"Alfa", "Beta", "alfa", "Émile"}));
}

// Registration through the screen's write on a small store.
struct RegistroAgendaV3 : ::testing::Test {
    pruebas::seguimiento::Almacen a;
    std::int64_t op = 0;
    // GoogleTest creates a new fixture object for each test, so each starts with its own
    // opportunity. The execution is created first because the opportunity needs its id.
    void SetUp() override { op = a.oportunidad({.ejecucion = a.ejecucion("2025-03-10")}); }
    // The details table may not exist yet, so the tests ask this before counting its rows; a count
    // on a table that is not there would fail in SQL.
    bool con_detalles() { return lr::tabla_existe(a.con, "seguimiento_detalles"); }
};

TEST_F(RegistroAgendaV3, GuardaEstadoFechaYContactoEnUnaTransaccion) {
    ag::ValoresGestion v{.estado = "POSPUESTO",
                         .fecha_proxima_gestion = S("2030-01-05"),
                         .resultado_gestion = " pidió ",
                         .comentario = "",
                         .usuario = "",
                         .tipo_contacto = S("LLAMADA"),
                         .siguiente_paso = "enviar"};
    // The id arrives as text with a space in front and must still be read as a number.
    const auto id = ag::registrar_gestion_agenda(Valor{S(" ") + std::to_string(op)}, v);
    EXPECT_GT(id, 0);
    // In SQL, || yields NULL when one operand is NULL, so this match also proves that the three
    // columns were filled. The result was given as " pidió " and is stored trimmed.
    EXPECT_EQ(ag::texto(a.valor(
                  "SELECT estado || '|' || fecha_proxima_gestion || '|' || resultado_gestion FROM seguimiento")),
              "POSPUESTO|2030-01-05|pidió");
    // An empty user is stored as NULL, not as an empty text.
    EXPECT_TRUE(core::plataforma::es_nulo(a.valor("SELECT usuario FROM seguimiento")));
    EXPECT_EQ(ag::texto(a.valor("SELECT tipo_contacto || '|' || siguiente_paso FROM seguimiento_detalles")),
              "LLAMADA|enviar");
    // The same registration also moves the state of the opportunity itself, not just the history.
    EXPECT_EQ(ag::texto(a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id = " + std::to_string(op))),
              "POSPUESTO");
}

TEST_F(RegistroAgendaV3, SinContactoNoHayDetalleYUnRechazoNoGuardaNada) {
    ag::registrar_gestion_agenda(Valor{op}, {.estado = "HECHO"});
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento"), 1);
    EXPECT_TRUE(!con_detalles() || a.contar("SELECT COUNT(*) FROM seguimiento_detalles") == 0);

    // An opportunity without its key, whose registration must be refused even though the state and
    // the contact are acceptable.
    const auto sin_clave =
        a.oportunidad({.ejecucion = a.ejecucion("2025-03-11"), .familia = "CRECER", .sin_clave = true});
    const auto error = [](auto f) { return pruebas::seguimiento::error_de(f); };
    EXPECT_EQ(error([&] {
                  ag::registrar_gestion_agenda(Valor{sin_clave}, {.estado = "HECHO", .tipo_contacto = S("VISITA")});
              }),
              "La oportunidad no tiene clave_oportunidad. No se puede garantizar su continuidad.");
    // The user name reserved for automatic entries is refused here; just the start of the message
    // is compared, so its remaining wording can change.
    EXPECT_EQ(error([&] {
                  ag::registrar_gestion_agenda(
                      Valor{op},
                      {.estado = "HECHO", .usuario = core::servicios::seguimiento_orbel::USUARIO_AUTOMATICO});
              }).rfind("El usuario ", 0),
              0u);
    EXPECT_EQ(error([&] { ag::registrar_gestion_agenda(t("abc"), {.estado = "HECHO"}); }),
              "La oportunidad no tiene un identificador válido.");
    // Still the one row written at the start of the test: the three refusals left nothing in the
    // history, and the next check says the same of the details.
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento"), 1);
    EXPECT_TRUE(!con_detalles() || a.contar("SELECT COUNT(*) FROM seguimiento_detalles") == 0);
    // The store is not left inside a transaction: a later write goes through.
    ag::registrar_gestion_agenda(Valor{op}, {.estado = "PERDIDO"});
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento"), 2);
}

}  // namespace
