/*
 * Checks the direction panel in two steps: first the free readers and formatters on single values,
 * then a whole panel fed by a fake host. The panel tests that load records fill the vector held by
 * the host, call cargar_desde_controlador and then read the tables, the reading pane and the lists
 * where the fakes note signals, notices, reloads and opened keys. A test that changes the records
 * makes that call again before it looks. Assignments and history go to the real service, so the
 * test that uses them needs a store in place first.
 */
#include <gtest/gtest.h>

#include "core/plataforma/formato.hpp"

#include <QApplication>
#include <QSignalSpy>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/seguimiento_prueba.hpp"
#include "core/servicios/equipo/equipo_diagnostico.hpp"
#include "ui/equipo/direccion_v3.hpp"
#include "ui/equipo/vista_prueba.hpp"

namespace {

using namespace ui::equipo::direccion_v3;
namespace eg = core::servicios::equipo_gerencial;
namespace pv = prueba_vista;
using core::plataforma::Fecha;
using core::plataforma::Registro;

// Goes through std::string so that the value holds text, not whatever a bare char pointer would
// convert to. The panel tests name their Panel t, which hides this helper there; they spell the
// conversion out instead.
Valor t(const char* s) { return Valor{std::string(s)}; }

TEST(DireccionV3Valores, LectoresYFormatos) {
    EXPECT_EQ(texto(Valor{}), "");
    EXPECT_EQ(texto(t("  Ana ")), "Ana");
    EXPECT_EQ(texto(Valor{std::int64_t{0}}), "0");
    struct CasoNumero {
        Valor v;
        double r;
    };
    // The number reader has an answer for every case here: absent, blank, wordy or comma-grouped
    // text, NaN and infinity give 0, blanks around a number are ignored and true counts as 1.
    // Since "1,234" gives 0, an amount already formatted must not be fed back into it.
    const CasoNumero numeros[] = {{Valor{}, 0},
                                  {t(""), 0},
                                  {Valor{0.0}, 0},
                                  {t("12.5"), 12.5},
                                  {t(" 7 "), 7},
                                  {t("1,234"), 0},
                                  {t("palabra"), 0},
                                  {Valor{true}, 1},
                                  {Valor{std::numeric_limits<double>::quiet_NaN()}, 0},
                                  {t("inf"), 0},
                                  {Valor{std::int64_t{3}}, 3}};
    for (const auto& c : numeros) EXPECT_EQ(numero(c.v), c.r) << texto(c.v).toStdString();
    // Amounts are shown in whole units with the sign before the currency mark. 1234567.8 goes up
    // to $1,234,568, while 2.5 goes down to $2, as rounding a half to the even neighbour does.
    EXPECT_EQ(dinero(1234567.8), "$1,234,568");
    EXPECT_EQ(dinero(2.5), "$2");
    EXPECT_EQ(dinero(-1500), "-$1,500");
    EXPECT_EQ(dinero(0), "$0");
    // A stamp with a time and the compact form both lead to the same ISO day.
    EXPECT_EQ(fecha(t("2024-03-05 10:11:12")), "2024-03-05");
    EXPECT_EQ(fecha(t("20240305")), "2024-03-05");
    // Day-first text, blank text, an absent value and a day the calendar lacks (30 February) show
    // the dash; no date is guessed from them.
    for (const Valor& v : {t("05/03/2024"), t(""), Valor{}, t("2024-02-30")})
        EXPECT_EQ(fecha(v), QString::fromUtf8("—"));

    // Sets just the fields it is given, so that a missing field can be tested apart from a blank
    // one.
    auto op = [](std::initializer_list<std::pair<const char*, Valor>> campos) {
        Fila f;
        for (const auto& [k, v] : campos) f.fila.poner(k, v);
        return f;
    };
    // The state is compared after trimming and in either case. A record without any state counts
    // as active, so it is not lost from the panel.
    EXPECT_FALSE(activa(op({{"estado", t(" hecho ")}})));
    EXPECT_FALSE(activa(op({{"estado", t("PERDIDO")}})));
    EXPECT_TRUE(activa(op({{"estado", t("EN_GESTION")}})));
    EXPECT_TRUE(activa(op({})));
    EXPECT_EQ(familia(op({})), "SIN FAMILIA");
    EXPECT_EQ(familia(op({{"familia", t("   ")}})), "SIN FAMILIA");
    EXPECT_EQ(familia(op({{"familia", t(" crecer ")}})), "CRECER");

    struct CasoSeveridad {
        std::vector<Valor> scores;
        const char* clase;
    };
    // The class follows the highest score, with both limits included: 75.0 is already MEDIO and
    // 90.0 already ALTO. 74.99 and 89.99 stay in the lower class, so nothing is rounded before the
    // comparison. An absent score does not pull the result down, "95" as text counts as a number,
    // and no records at all give BAJO.
    const CasoSeveridad severidades[] = {{{}, "BAJO"},
                                         {{Valor{74.9}, Valor{75.0}}, "MEDIO"},
                                         {{Valor{89.99}}, "MEDIO"},
                                         {{Valor{90.0}}, "ALTO"},
                                         {{Valor{}, t("95")}, "ALTO"},
                                         {{Valor{74.99}}, "BAJO"}};
    for (const auto& c : severidades) {
        std::vector<Fila> ops;
        for (const auto& s : c.scores) ops.push_back(op({{"score", s}}));
        EXPECT_EQ(severidad(ops), c.clase);
    }
    // A known family is matched in its exact upper-case spelling; the other texts here come back
    // with each run of letters capitalised. A digit ends a run, so "x-2ab" becomes "X-2Ab".
    EXPECT_EQ(motivo_familia("CRECER"), QString::fromUtf8("Oportunidad de expansión"));
    EXPECT_EQ(motivo_familia("SIN FAMILIA"), "Sin Familia");
    EXPECT_EQ(motivo_familia("crecer"), "Crecer");
    EXPECT_EQ(motivo_familia("protEGER x-2ab"), "Proteger X-2Ab");
    // The ampersand has to be escaped exactly once: handled after the others, it would turn &lt;
    // into &amp;lt;.
    EXPECT_EQ(escapar_html("<a href='x'>&\"</a>"), "&lt;a href=&#x27;x&#x27;&gt;&amp;&quot;&lt;/a&gt;");
}

// A host over records the test gives; it records what the actions asked for.
struct Anfitrion : AnfitrionDireccion {
    // The panel receives a raw pointer to this vector. Tests assign new contents into it and leave
    // the shared pointer itself alone, so the address handed out stays valid.
    std::shared_ptr<std::vector<Fila>> ops = std::make_shared<std::vector<Fila>>();
    // False makes oportunidades return null, which is a different state from a loaded but empty
    // list.
    bool con_datos = true;
    std::vector<std::string> nombres{"ANA", "BETO"};
    // A fixed today keeps the overdue checks stable: a next date of 2024-03-04 is overdue and one
    // of 2024-03-05 is not.
    Fecha dia{2024, 3, 5};
    // These three point at the lists and counter of the Panel that builds the host. They may be
    // null, so the methods below check before they write.
    std::vector<std::pair<QString, QString>>* senales = nullptr;
    int* recargas = nullptr;
    std::vector<std::string>* abiertas = nullptr;
    const std::vector<Fila>* oportunidades() const override { return con_datos ? ops.get() : nullptr; }
    std::vector<std::string> nombres_vendedores() const override { return nombres; }
    std::int64_t empresa() const override { return 1; }
    Fecha hoy() const override { return dia; }
    void explicar(const Fila&) override {}
    // Notes the request and reloads nothing. A test that wants the panel redrawn has to call
    // cargar_desde_controlador itself.
    void cargar() override {
        if (recargas) ++*recargas;
    }
    void abrir_oportunidad(const Fila& op) override {
        if (abiertas) abiertas->push_back(texto(op.fila["clave_oportunidad"]).toStdString());
    }
    void ver_senal(const QString& c, const QString& f) override {
        if (senales) senales->push_back({c, f});
    }
    // Uses the real service for company 1, the same one empresa returns, so that the refusal of
    // duplicates and the stored events are exercised and not imitated.
    void registrar_asignacion(std::int64_t id, const std::string& r, const std::string& n) override {
        eg::registrar_asignacion(1, id, r, n);
    }
    std::vector<eg::FilaHistorialAsignacion> historial(const std::string& clave) override {
        return eg::historial_asignaciones(1, clave);
    }
};

// Builds a PENDIENTE record whose key joins client and family, as in "2::CRECER". The family goes
// in exactly as given, blanks and lower case included, so that the panel's own clean-up is put to
// the test. With the defaults the record has no owner, no next date and a reference of 0.
Fila op(std::int64_t id, std::int64_t cliente, const char* nombre, const char* fam, double score,
        const char* responsable = "", const char* proxima = "", double referencia = 0) {
    Fila f;
    f.fila.poner("oportunidad_id", Valor{id});
    f.fila.poner("clave_oportunidad", Valor{std::to_string(cliente) + "::" + fam});
    f.fila.poner("cliente_id_orbel", Valor{cliente});
    f.fila.poner("cliente", Valor{std::string(nombre)});
    f.fila.poner("familia", Valor{std::string(fam)});
    f.fila.poner("score", Valor{score});
    f.fila.poner("responsable", Valor{std::string(responsable)});
    f.fila.poner("proxima_gestion", Valor{std::string(proxima)});
    f.fila.poner("importe_referencia", Valor{referencia});
    f.fila.poner("estado", Valor{std::string("PENDIENTE")});
    return f;
}

// Joins the panel with its fake host and dialogs. The lists the host writes to are declared before
// p, so they outlive the panel that owns the host. The dialog functions capture this, so an
// instance must stay where it was built.
struct Panel {
    std::vector<std::pair<QString, QString>> senales;
    std::vector<std::string> abiertas;
    std::vector<std::pair<QString, QString>> avisos;
    int recargas = 0;
    Anfitrion* host = nullptr;
    std::unique_ptr<PanelDireccionV3> p;
    // What the assign dialog answers, and the case it was shown.
    std::optional<std::pair<QString, QString>> eleccion =
        std::make_pair(QStringLiteral("ANA"), QStringLiteral("llamar"));
    std::vector<std::string> casos_mostrados;
    Panel() {
        auto h = std::make_unique<Anfitrion>();
        h->senales = &senales;
        h->recargas = &recargas;
        h->abiertas = &abiertas;
        // Taken before the move below: afterwards the panel holds the host, and this plain pointer
        // is how tests reach its records. It is valid only while p lives.
        host = h.get();
        p = std::make_unique<PanelDireccionV3>(std::move(h));
        // Replaces the message box, which would wait for a click, and keeps title and text in the
        // order they came.
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon, const QString& a, const QString& b) {
            avisos.push_back({a, b});
        };
        // Plays the assign dialog: it notes the client it was shown and answers with eleccion,
        // where an empty optional means that the user cancelled.
        p->dialogos.asignar = [this](QWidget*, const core::plataforma::Registro& caso,
                                     const std::vector<std::string>&) {
            casos_mostrados.push_back(core::plataforma::texto_valor(caso["cliente"]));
            return eleccion;
        };
    }
    // Keys of the visible signals in row order, so that one comparison checks contents, order and
    // limit together.
    QStringList claves() const {
        QStringList r;
        for (const auto& s : p->_senales_visibles) r << s.clave;
        return r;
    }
};

// The key remark on a client with falling products is the client's own sale
// in the two 90-day windows, whatever its first product reads.
TEST(DireccionV3Intervenciones, ObservacionClaveDelPropioCliente) {
    Panel t;
    const struct {
        double anterior, actual;
        const char* observacion;
    } casos[] = {{550.0, 210.0, "MENOR FACTURACIÓN"},
                 {100.0, 115.0, "MAYOR FACTURACIÓN"},
                 {300.0, 0.0, "SIN COMPRA EN ÚLTIMOS 90 DÍAS"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.observacion);
        auto d = std::make_shared<core::servicios::equipo_capas::DiagnosticoProductos>();
        d->venta_anterior = c.anterior;
        d->venta_actual = c.actual;
        d->situacion_cliente = core::servicios::equipo_diagnostico_v32::detalle::_estado_producto(c.anterior, c.actual);
        core::servicios::equipo_capas::FilaSku baja;
        // The product reads as without purchase in all three cases. A remark taken from it would
        // be wrong for 550 to 210 and for 100 to 115, and that is how those two cases tell the two
        // sources apart.
        baja.situacion = "SIN COMPRA EN ÚLTIMOS 90 DÍAS";
        d->bajas = {baja};
        Fila op;
        op.fila = core::plataforma::Registro{{"familia", core::plataforma::Valor{std::string("RECUPERAR")}}};
        op.capa.diagnostico_productos_v32 = d;
        EXPECT_EQ(t.p->_observacion_clave(op), QString::fromUtf8(c.observacion));
    }
}

TEST(DireccionV3Senales, SieteFilasOrdenUmbralesYHuecos) {
    Panel t;
    auto& ops = *t.host->ops;
    // Eight active records give five family signals and three gaps. PRIORIZAR and SIN RESPONSABLE
    // tie at 90 with one case, both from record 5, so the family goes first. RECUPERAR and GESTIÓN
    // VENCIDA both reach 60, but two cases go before one. Record 5 lacks a next date as well, yet
    // it counts under SIN RESPONSABLE and not under the missing date.
    ops = {op(1, 1, "A", "VIZAZIZO", 50, "ANA", "2024-03-10"),
           op(2, 2, "B", "RECUPERAR", 50, "ANA", "2024-03-10"),
           op(3, 3, "C", "CRECER", 75, "ANA", "2024-03-05"),
           op(4, 4, "D", "ANTICIPAR", 74.99, "ANA", "2024-03-10"),
           op(5, 5, "E", "PRIORIZAR", 90, "", "", 1234567.8),
           op(6, 6, "F", " anticipar ", 10, "ANA", "  "),
           op(7, 7, "G", "RECUPERAR", 60, "BETO", "2024-03-04 09:00"),
           op(8, 8, "H", "CRECER", 99, "ANA", "2024-03-10")};
    ops.push_back(op(9, 1, "A", "CRECER", 20, "ANA", "2024-03-10"));
    ops.back().fila.poner("estado", Valor{std::string(" Hecho ")});  // closed: nowhere
    t.p->cargar_desde_controlador();
    // Highest score first, then cases; equal keys keep families, then gaps, in order. Eight exist, seven show.
    EXPECT_EQ(t.claves(), (QStringList{"CRECER", "PRIORIZAR", "SIN RESPONSABLE", "ANTICIPAR", "RECUPERAR",
                                       "GESTIÓN VENCIDA", "VIZAZIZO"}));
    EXPECT_EQ(pv::filas(t.p->tabla_alertas), 7);
    auto celda = [&](int f, int c, int rol = Qt::DisplayRole) { return pv::dato(t.p->tabla_alertas, f, c, rol); };
    EXPECT_EQ(celda(0, 1).toString(), "2");  // CRECER: clients 3 and 8
    EXPECT_EQ(celda(1, 2).toString(), "ALTO");
    EXPECT_EQ(celda(1, 2, Qt::ForegroundRole).value<QColor>(), QColor("#B53F52"));
    // PRIORIZAR holds record 5 alone, so its aggregate is that record's 1234567.8 as dinero shows
    // it.
    EXPECT_EQ(celda(1, 2, Qt::ToolTipRole).toString(),
              QString::fromUtf8("Referencia económica agregada del motor: $1,234,568"));
    EXPECT_EQ(celda(3, 2).toString(), "BAJO");  // ANTICIPAR 74.99
    EXPECT_EQ(celda(0, 2).toString(), "ALTO");  // 99 of client 8
    EXPECT_EQ(celda(3, 2, Qt::ForegroundRole).value<QColor>(), QColor("#4D6A79"));
    EXPECT_EQ(celda(0, 0).toString(), QString::fromUtf8("↗  CRECER\nOportunidad de expansión"));
    EXPECT_EQ(celda(0, 3).toString(), QString::fromUtf8("VER →"));
    // SIN PRÓXIMA FECHA (one record, score 10) is the one left out; a next date of today is not overdue.
    EXPECT_EQ(t.p->_senales_visibles[5].ops.size(), 1u);
    EXPECT_EQ(texto(t.p->_senales_visibles[5].ops[0].fila["oportunidad_id"]), "7");

    // "VER →" only; the panel's family goes along as context.
    t.p->_click_senal(2, 0);
    // The right column but a row past the last one: it must be ignored, not read out of range.
    t.p->_click_senal(9, 3);
    EXPECT_TRUE(t.senales.empty());
    t.p->_click_senal(2, 3);
    // The entry is looked up by its key, not its visible text. The filter redraws the table
    // without another load, so row 0 now stands for CRECER.
    t.p->filtro_alerta->setCurrentIndex(t.p->filtro_alerta->findData("CRECER"));
    EXPECT_EQ(t.claves(), (QStringList{"CRECER"}));
    t.p->_click_senal(0, 3);
    ASSERT_EQ(t.senales.size(), 2u);
    EXPECT_EQ(t.senales[0], (std::pair<QString, QString>{"SIN RESPONSABLE", ""}));
    EXPECT_EQ(t.senales[1], (std::pair<QString, QString>{"CRECER", "CRECER"}));
}

TEST(DireccionV3Intervenciones, OrdenUnaPorClienteYLimite) {
    Panel t;
    auto& ops = *t.host->ops;
    // Twelve ordinary records with scores 10 to 21, more than the ten rows can show. Id 111, with
    // 21, must come first among them.
    for (int i = 0; i < 12; ++i) ops.push_back(op(100 + i, 100 + i, "X", "RECUPERAR", 10 + i, "ANA", "2024-03-10"));
    // The kind of problem goes before the score: overdue records with 5 come ahead of the unowned
    // one with 1, and that one ahead of the 21 of id 111. Client 1 is represented by this overdue
    // record, not by its unowned record with 99.
    ops.push_back(op(1, 1, "VENCIDA", "CRECER", 5, "ANA", "2024-03-04"));
    ops.push_back(op(2, 2, "SIN DUEÑO", "CRECER", 1, "", "2024-01-01"));
    ops.push_back(op(3, 1, "VENCIDA", "RECUPERAR", 99, "", ""));  // same client: listed once
    ops.push_back(op(4, 3, "EMPATE", "CRECER", 5, "ANA", "2024-03-01", 10));
    t.p->cargar_desde_controlador();
    ASSERT_EQ(t.p->intervenciones.size(), 10u);
    auto id = [&](int i) { return texto(t.p->intervenciones[i].fila["oportunidad_id"]); };
    EXPECT_EQ(id(0), "4");  // overdue, same score, larger reference
    EXPECT_EQ(id(1), "1");
    EXPECT_EQ(id(2), "2");  // no owner: after the overdue ones, even with a past date
    EXPECT_EQ(id(3), "111");
    std::set<QString> clientes;
    for (const auto& o : t.p->intervenciones) clientes.insert(texto(o.fila["cliente_id_orbel"]));
    EXPECT_EQ(clientes.size(), 10u);
    // Score bands on the exact score.
    ops = {op(1, 1, "A", "CRECER", 89.6), op(2, 2, "B", "CRECER", 90.0), op(3, 3, "C", "CRECER", 79.99)};
    t.p->cargar_desde_controlador();
    auto score = [&](int f, int rol) { return pv::dato(t.p->tabla_intervenciones, f, 5, rol); };
    // The background is the only thing that separates 90.0 from 89.6, since both print as 90.
    auto fondo = [&](int f) { return score(f, Qt::BackgroundRole).value<QColor>(); };
    EXPECT_EQ(score(0, Qt::DisplayRole).toString(), "90");
    EXPECT_EQ(fondo(0), QColor("#F9D9DE"));  // 90.0 sorts first
    EXPECT_EQ(fondo(1), QColor("#FBE9B7"));
    EXPECT_EQ(score(1, Qt::DisplayRole).toString(), "90");  // 89.6 shows 90
    EXPECT_EQ(fondo(2), QColor("#E8E0F8"));
    // The reading follows the row the user selects.
    t.p->tabla_intervenciones->selectRow(2);
    ASSERT_TRUE(t.p->_actual);
    EXPECT_EQ(texto(t.p->_actual->fila["oportunidad_id"]), "3");
    // No record has this family, so the table empties. The current case must go too, or the
    // actions would work on a row that is no longer shown.
    t.p->filtro_alerta->setCurrentIndex(t.p->filtro_alerta->findData("ANTICIPAR"));
    EXPECT_EQ(pv::filas(t.p->tabla_intervenciones), 0);
    EXPECT_TRUE(t.p->subtitulo_intervenciones->text().startsWith("Top 10 casos ANTICIPAR"));
    EXPECT_TRUE(t.p->lectura->toPlainText().contains("No hay intervenciones activas"));
    EXPECT_FALSE(t.p->_actual);
}

TEST(DireccionV3Lectura, EscapaYSeRehaceTrasCadaPintado) {
    Panel t;
    // A null list must draw an empty panel with the placeholder reading.
    t.host->con_datos = false;
    t.p->cargar_desde_controlador();
    EXPECT_EQ(pv::filas(t.p->tabla_alertas), 0);
    EXPECT_TRUE(t.p->lectura->toPlainText().contains("No hay intervenciones activas para el filtro seleccionado."));
    t.host->con_datos = true;
    auto& ops = *t.host->ops;
    // The name mixes ß, an ampersand, tags and an apostrophe. The plain text gives it back
    // unchanged only if it was escaped before it went into the HTML.
    ops = {op(1, 1, "Straße & <b>O'Hara</b>", "SIN FAMILIA", 80, "ANA", "2024-03-10", -5)};
    ops[0].fila.poner("ultima_compra", Valor{std::string("20240301")});
    t.p->cargar_desde_controlador();
    ASSERT_TRUE(t.p->_actual);
    const QString html = t.p->lectura->toHtml();
    EXPECT_TRUE(t.p->lectura->toPlainText().contains("Straße & <b>O'Hara</b>"));  // shown literally
    EXPECT_TRUE(t.p->lectura->toPlainText().contains(
        QString::fromUtf8("Referencia económica: -$5 · Última compra: 2024-03-01")));
    EXPECT_TRUE(t.p->lectura->toPlainText().contains("Sin Familia · Score 80/100"));

    // Row 0 stays selected while its record changes: the reading and the current case follow.
    ops = {op(2, 2, "OTRO", "CRECER", 80, "ANA", "2024-03-10")};
    t.p->cargar_desde_controlador();
    ASSERT_TRUE(t.p->_actual);
    EXPECT_EQ(texto(t.p->_actual->fila["oportunidad_id"]), "2");
    EXPECT_TRUE(t.p->lectura->toPlainText().contains("OTRO"));
    // The key comes from the current record; one left from the earlier load would give "1::SIN
    // FAMILIA" here.
    t.p->abrir_oportunidad();
    EXPECT_EQ(t.abiertas, (std::vector<std::string>{"2::CRECER"}));
}

// A store with one run and one opportunity, for the assignment actions.
struct Tienda : pruebas::seguimiento::Almacen {
    // Identifier of the stored opportunity. The records given to the panel must carry it, because
    // assignments are written against it.
    std::int64_t id = 0;
    Tienda() { id = oportunidad({.ejecucion = ejecucion("2024-03-01"), .cliente = 1}); }
};

TEST(DireccionV3Acciones, SinSeleccionAsignarDuplicadoEHistorial) {
    // Declared before the panel, so that the store is destroyed after it.
    Tienda tienda;
    Panel t;
    // With nothing loaded there is no current case: each action must raise exactly one notice and
    // stop there.
    for (auto accion : {&PanelDireccionV3::abrir_evidencia, &PanelDireccionV3::asignar, &PanelDireccionV3::historial,
                        &PanelDireccionV3::abrir_oportunidad})
        (t.p.get()->*accion)();
    ASSERT_EQ(t.avisos.size(), 4u);
    for (const auto& a : t.avisos) EXPECT_EQ(a.first, QString::fromUtf8("Selecciona una intervención"));
    EXPECT_TRUE(t.abiertas.empty());

    *t.host->ops = {op(tienda.id, 1, "CLIENTE UNO", "RECUPERAR", 80, "ANA", "2024-03-10")};
    t.p->cargar_desde_controlador();
    t.avisos.clear();
    t.eleccion.reset();  // the dialog cancelled: nothing written
    t.p->asignar();
    EXPECT_EQ(t.recargas, 0);
    t.eleccion = std::make_pair(QStringLiteral("ANA"), QString());
    t.p->asignar();  // empty note accepted
    EXPECT_EQ(t.recargas, 1);
    EXPECT_EQ(t.casos_mostrados, (std::vector<std::string>{"CLIENTE UNO", "CLIENTE UNO"}));
    // The dialog answers ANA once more. The refusal reaches the user as a notice and no reload is
    // asked for, so recargas stays at 1.
    t.p->asignar();  // same person again
    ASSERT_EQ(t.avisos.size(), 1u);
    EXPECT_EQ(t.avisos[0].first, "Error al asignar");
    EXPECT_EQ(t.avisos[0].second,
              QString::fromUtf8("La oportunidad ya tiene ese responsable; no se duplicó la asignación."));
    EXPECT_EQ(t.recargas, 1);

    const std::string larga(400, 'n');
    // Forty notes of 400 characters come to at least 16000, well past the cut at 12000. The names
    // alternate because a repeated person would be refused: i = 0 puts BETO after the ANA assigned
    // above, and i = 39 ends on ANA, which makes hers the newest event.
    for (int i = 0; i < 40; ++i) eg::registrar_asignacion(1, tienda.id, i % 2 ? "ANA" : "BETO", larga);
    t.avisos.clear();
    t.p->historial();
    ASSERT_EQ(t.avisos.size(), 1u);
    EXPECT_EQ(t.avisos[0].first, "Historial de seguimiento");
    EXPECT_EQ(t.avisos[0].second.size(), 12000);
    EXPECT_TRUE(t.avisos[0].second.contains(QString::fromUtf8(" · Responsable asignado · ANA\n")));  // newest first

    *t.host->ops = {op(tienda.id + 1, 2, "SIN EVENTOS", "RECUPERAR", 80)};
    // History is asked for by key, and "2::RECUPERAR" has no events in the store: the user gets a
    // sentence, not an empty box.
    t.p->cargar_desde_controlador();
    t.avisos.clear();
    t.p->historial();
    ASSERT_EQ(t.avisos.size(), 1u);
    EXPECT_EQ(t.avisos[0].second, QString::fromUtf8("Esta oportunidad todavía no tiene historial."));
}

}  // namespace
