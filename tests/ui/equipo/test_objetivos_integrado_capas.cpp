// The OBJETIVOS and DIRECCIÓN links of MI EQUIPO and the first direction panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabBar>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/equipo/direccion_v2.hpp"
#include "ui/equipo/direccion_v3.hpp"
#include "ui/equipo/capas/objetivos_integrado_capas.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/soporte_pantallas.hpp"

namespace pv = prueba_vista;

namespace {

namespace oi = ui::equipo::objetivos_integrado_v1;
using oi::PanoramaV6;
namespace me = ui::equipo::mi_equipo;
namespace eq = core::servicios::equipo_consulta;
namespace eg = core::servicios::equipo_gerencial;
namespace ed = core::servicios::equipo_direccion_v2;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::pantallas::esperar;

// Only ANA has a figures row here, while BETO appears just in nombres_vendedores. The seller-list
// test relies on that gap: a BETO in the combo can only have come from the team data's names.
eq::DatosEquipo datos_equipo() {
    eq::DatosEquipo d;
    auto& m = d.modelo;
    m.con_ventas = true;
    m.inicio = "2025-03-01";
    m.fin = "2025-05-29";
    m.nombres_vendedores = {"ANA", "BETO"};
    eg::FilaVendedor a;
    a.vendedor = "ANA";
    a.ventas = 100;
    m.vendedores = {a};
    return d;
}

// Answers with the seller it was asked for, so a test reads datos->foco.vendedor to learn what the
// panel requested. ZOE exists only here and not in datos_equipo(), which lets the merge test tell
// the two sources apart. No month list is set; ElMesLlegaConLaLectura adds its own.
oi::Consulta mes(const std::string& v) {
    oi::Consulta c;
    c.mes = "2025-06";
    c.foco.vendedor = v;
    oi::Ficha z;
    z.vendedor = "ZOE";
    z.venta = 5;
    oi::Ficha a;
    a.vendedor = "ANA";
    c.vendedores = {a, z};
    return c;
}

// The final screen over test sources, with a stand-in for the V3 panel.
struct Pantalla : oi::PantallaMiEquipo {
    using oi::PantallaMiEquipo::PantallaMiEquipo;
    int paneles_v3 = 0, cargas_v3 = 0;
    bool v3_real = false;
    // The factory runs inside instalar(), so v3_real has to be set before that, through Banco's
    // antes hook. Setting it later changes nothing.
    PanelDireccion _nuevo_panel_dir_v3() override {
        ++paneles_v3;
        if (v3_real) return oi::PantallaMiEquipo::_nuevo_panel_dir_v3();
        return {new QLabel(QStringLiteral("V3")), [this] { ++cargas_v3; }};
    }
};

// Holds the screen together with counters and notices that its source lambdas write through
// `this`. The counters are atomic because reads run off the test's thread:
// LaLecturaDeObjetivosRetieneElCierre blocks inside a source while the test goes on. p is declared
// last so it is destroyed first, while what its lambdas point to still exists.
struct Banco {
    std::atomic<int> lecturas{0}, objetivos{0};
    std::vector<std::pair<QString, QString>> avisos;
    std::unique_ptr<Pantalla> p;
    // antes runs after the default sources are in place and before instalar(), so a test can
    // replace a source, rename a tab or set v3_real and have the installation see it.
    explicit Banco(const std::function<void(Pantalla&)>& antes = {}) {
        me::ServiciosEquipo s;
        s.consultar = [this](const eq::Consulta&) {
            ++lecturas;
            return datos_equipo();
        };
        // A fixed clock keeps every month expectation stable: 2026-01 is the month the screen
        // derives from it.
        s.hoy = [] { return Fecha(2026, 1, 15); };
        p = std::make_unique<Pantalla>(1, s, nullptr, nullptr, [](std::int64_t, int, const std::string&) {
            return core::servicios::panorama_integrado_v1::DatosPanorama{};
        });
        // Set before instalar() because a refused link reports during installation. It also keeps
        // a message box from opening and waiting for a user.
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon, const QString& t, const QString& x) {
            avisos.push_back({t, x});
        };
        p->servicios_obj.consultar = [this](std::int64_t, const std::string&, const std::string& v) {
            ++objetivos;
            return mes(v);
        };
        if (antes) antes(*p);
        p->instalar();
    }
    // Waits until the team read, the panorama read and the OBJETIVOS read are all idle. The null
    // check matters: when the OBJETIVOS link is refused there is no _panel_obj at all.
    bool quieto() {
        return esperar([&] {
            return !p->lector_activo() && !p->_panel_panorama->activo() &&
                   (!p->_panel_obj || !p->_panel_obj->lector_activo());
        });
    }
    // Qt signals a tab change only when the current page really changes, so going to the page
    // already shown triggers no load. Tests that count reloads leave the tab first and then come
    // back.
    void ir(QWidget* pagina) { p->_tabs_equipo_v2->setCurrentWidget(pagina); }
};

TEST(ObjetivosCapas, InstalaV1LuegoV3NuncaV2) {
    Banco b;
    auto& p = *b.p;
    // The streamed part is evaluated only when the assertion fails, and then avisos is not empty,
    // so front() is valid there.
    ASSERT_TRUE(b.avisos.empty()) << b.avisos.front().second.toStdString();
    ASSERT_EQ(p._tabs_equipo_v2->count(), 6);
    EXPECT_EQ(p._nav_panorama->count(), 6);
    EXPECT_EQ(p._tabs_equipo_v2->widget(1), p._panel_obj);
    EXPECT_EQ(p._tabs_equipo_v2->tabText(1), QStringLiteral("02 · OBJETIVOS"));
    EXPECT_EQ(p._nav_panorama->tabText(1), QStringLiteral("02 · OBJETIVOS"));
    EXPECT_EQ(p._nav_panorama->tabText(2), QStringLiteral("03 · DIRECCIÓN"));
    // V1 was built and put aside; V3 stands in its place under both names.
    ASSERT_TRUE(p._panel_dir);
    // V1's panel stays a hidden child of the screen instead of being deleted, so _panel_dir
    // remains a valid pointer and is released along with the screen.
    EXPECT_EQ(p._panel_dir->parentWidget(), &p);
    EXPECT_TRUE(p._panel_dir->isHidden());
    EXPECT_EQ(p.paneles_v3, 1);
    EXPECT_EQ(p.paneles_v2_construidos, 0);
    EXPECT_EQ(p._tabs_equipo_v2->widget(2), p._panel_dir_v2);
    // Both names hold one pointer, so code that works through _panel_dir_v2 acts on the V3 panel
    // without knowing it.
    EXPECT_EQ(p._panel_dir_v2, p._panel_dir_v3);
    // Both header blocks sit at position 1 of the header row and start hidden.
    auto* fila = oi::fila_encabezado(p.layout());
    // Inserting at position 1 pushes whatever was there to position 2. DIRECCIÓN's block at 1 and
    // OBJETIVOS's at 2 therefore reflect the order of installation, and swapping the two links
    // would swap these indexes.
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->itemAt(1)->widget(), p._filtro_dir_v2);
    EXPECT_EQ(fila->itemAt(2)->widget(), p._filtro_obj);
    EXPECT_EQ(p._filtro_obj->width(), 631);
    EXPECT_EQ(p._filtro_dir_v2->width(), 510);
    // isHidden() reads the widget's own state. isVisible() would also need every ancestor to be
    // shown, and this test never shows the window.
    EXPECT_TRUE(p._filtro_obj->isHidden());
    EXPECT_TRUE(p._filtro_dir_v2->isHidden());
    // Before the first read the month list follows the screen's clock, and the
    // read asks for the store's opening month.
    EXPECT_EQ(p._mes_obj->count(), 21);
    // With consecutive months, 21 entries starting at 2024-07 end at 2026-03: 18 months before the
    // clock's 2026-01, that month itself and two after it.
    EXPECT_EQ(p._mes_obj->currentText(), "2026-01");
    EXPECT_EQ(p._mes_obj->itemText(0), "2024-07");
    // The empty month means that nobody has picked one, even though the combo already displays
    // 2026-01. The source then decides which month to answer with.
    EXPECT_EQ(p._filtros_obj(), oi::Filtros("", "TODOS"));
    EXPECT_TRUE(b.quieto());
}

// Uses the real factory to check the panel's type. Searching the whole screen for children also
// catches a V2 panel that was built and merely hidden, which looking at the current tab would
// miss.
TEST(ObjetivosCapas, ElPanelFinalEsElV3) {
    Banco b([](Pantalla& p) { p.v3_real = true; });
    ASSERT_TRUE(b.avisos.empty());
    EXPECT_TRUE(qobject_cast<ui::equipo::direccion_v3::PanelDireccionV3*>(b.p->_panel_dir_v3));
    EXPECT_TRUE(b.p->findChildren<ui::equipo::direccion_v3::PanelDireccionV3*>().size() == 1);
    EXPECT_TRUE(b.p->findChildren<ui::equipo::direccion_v2::PanelDireccionV2*>().empty());
    EXPECT_TRUE(b.quieto());
}

// Builds the V2 link's class directly, without Pantalla or Banco, so no V3 override takes part and
// the V2 factory's own panel must end up in the tab.
TEST(ObjetivosCapas, ElEslabonV2SoloMuestraElPanelV2) {
    me::ServiciosEquipo s;
    s.consultar = [](const eq::Consulta&) { return datos_equipo(); };
    s.hoy = [] { return Fecha(2026, 1, 15); };
    oi::PantallaMiEquipoDireccionV2Base p(1, s, nullptr, nullptr, [](std::int64_t, int, const std::string&) {
        return core::servicios::panorama_integrado_v1::DatosPanorama{};
    });
    std::vector<QString> avisos;
    p.dialogos.aviso = [&](QWidget*, QMessageBox::Icon, const QString& t, const QString&) { avisos.push_back(t); };
    p.servicios_obj.consultar = [](std::int64_t, const std::string&, const std::string& v) { return mes(v); };
    p.instalar();
    EXPECT_TRUE(avisos.empty());
    EXPECT_TRUE(qobject_cast<ui::equipo::direccion_v2::PanelDireccionV2*>(p._tabs_equipo_v2->widget(2)));
    EXPECT_EQ(p.paneles_v2_construidos, 1);
    // Lets the reads started by instalar() finish before the locals go out of scope.
    EXPECT_TRUE(esperar([&] { return !p._panel_panorama->activo() && !p.lector_activo(); }));
}

TEST(ObjetivosCapas, PestanasMuestranYOcultanYTemporizadorSoloEnObjetivos) {
    Banco b;
    auto& p = *b.p;
    ASSERT_TRUE(b.quieto());
    b.ir(p._panel_obj);
    EXPECT_FALSE(p._filtro_obj->isHidden());
    EXPECT_TRUE(p._filtro_dir_v2->isHidden());
    EXPECT_TRUE(p._temporizador_diagnostico_obj->isActive());
    EXPECT_TRUE(p._barra_panorama_header->isHidden());
    for (auto* t : p.tarjetas) EXPECT_TRUE(t->isHidden());
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(b.objetivos.load(), 1);
    EXPECT_EQ(p._panel_obj->datos->foco.vendedor, "TODOS");

    // Taken before DIRECCIÓN shrinks the cards to 76, so the later check proves that leaving the
    // tab restores the earlier limit and not some other constant.
    const int altura = p.tarjetas.front()->maximumHeight();
    b.ir(p._panel_dir_v2);
    EXPECT_FALSE(p._temporizador_diagnostico_obj->isActive());
    EXPECT_TRUE(p._filtro_obj->isHidden());
    EXPECT_FALSE(p._filtro_dir_v2->isHidden());
    EXPECT_EQ(p.tarjetas.front()->maximumHeight(), 76);
    // Only a lower bound, because the team read that this entry requests is still open.
    // DireccionCargaSolaUnaVez pins the exact count per entry once data is held.
    EXPECT_GE(p.cargas_v3, 1);
    ASSERT_TRUE(esperar([&] { return b.lecturas.load() >= 1; }));  // DIRECCIÓN's own first load
    ASSERT_TRUE(b.quieto());
    b.ir(p._tabs_equipo_v2->widget(3));
    EXPECT_TRUE(p._filtro_dir_v2->isHidden());
    EXPECT_EQ(p.tarjetas.front()->maximumHeight(), altura);
    EXPECT_FALSE(p.lectura_gerencial->isHidden());
    // Each return to OBJETIVOS reloads the panel once.
    b.ir(p._panel_obj);
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(b.objetivos.load(), 2);
}

// The month list and the opening month come from the read: a past export
// opens on its cut's month; a picked month is asked for and kept.
TEST(ObjetivosCapas, ElMesLlegaConLaLectura) {
    std::mutex m;
    std::vector<std::string> pedidos;
    // m and pedidos are declared before b, so they outlive the screen whose source writes to them.
    // The mutex is needed because that source runs on the reading thread while the test thread
    // reads the vector at the end.
    Banco b([&](Pantalla& p) {
        p.servicios_obj.consultar = [&](std::int64_t, const std::string& pedido, const std::string& v) {
            {
                const std::lock_guard<std::mutex> g(m);
                pedidos.push_back(pedido);
            }
            oi::Consulta c = mes(v);
            // Mimics a store that chooses the month when none is asked for: "" gives 2005-02,
            // while "2005-01" comes back unchanged.
            c.mes = pedido.empty() ? "2005-02" : pedido;
            c.meses = {"2005-01", "2005-02", "2025-07", "2026-01"};
            return c;
        };
    });
    auto& p = *b.p;
    b.ir(p._panel_obj);
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(p._mes_obj->count(), 4);
    EXPECT_EQ(p._mes_obj->currentText(), "2005-02");
    EXPECT_EQ(p._panel_obj->datos->mes, "2005-02");
    // The combo now shows 2005-02, yet the filter's month is still empty. A month placed by a read
    // does not count as a choice, so the next read again leaves the month to the source.
    EXPECT_EQ(p._filtros_obj(), oi::Filtros("", "TODOS"));

    // Changing the index stands for the user's pick and starts a read on its own. From here the
    // filter carries 2005-01.
    p._mes_obj->setCurrentIndex(p._mes_obj->findData(QStringLiteral("2005-01")));
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(p._panel_obj->datos->mes, "2005-01");
    EXPECT_EQ(p._mes_obj->currentText(), "2005-01");
    EXPECT_EQ(p._filtros_obj(), oi::Filtros("2005-01", "TODOS"));
    const std::lock_guard<std::mutex> g(m);
    // Exactly two requests also proves that filling the combo from a reply starts no read. If it
    // did, 2005-02 would show up between these two.
    EXPECT_EQ(pedidos, (std::vector<std::string>{"", "2005-01"}));
}

TEST(ObjetivosCapas, LaLecturaDeObjetivosRetieneElCierre) {
    // Starts with no permits, so the read stays blocked until the test releases one. That gives a
    // stable moment to look at the screen in mid-read. Declared before b so it outlives the
    // blocked reader.
    QSemaphore paso(0);
    Banco b([&](Pantalla& p) {
        p.servicios_obj.consultar = [&](std::int64_t, const std::string&, const std::string& v) {
            paso.acquire();
            return mes(v);
        };
    });
    // The qualified call skips virtual dispatch and asks only the PanoramaV6 layer. With that
    // layer and the panorama idle, a true lector_activo() further down can only come from the
    // OBJETIVOS read.
    ASSERT_TRUE(esperar([&] { return !b.p->PanoramaV6::lector_activo() && !b.p->_panel_panorama->activo(); }));
    // Created before the tab change so that the end of the read cannot be missed.
    QSignalSpy fin(b.p->_panel_obj->ranura(), &ui::kit::RanuraLectura::terminada);
    b.ir(b.p->_panel_obj);
    EXPECT_TRUE(b.p->lector_activo());  // the window's close rule waits for it
    paso.release();
    // Waits for the signal and not for lector_activo(), so the next check shows that the screen
    // already counts as idle by the time terminada has been delivered.
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    EXPECT_FALSE(b.p->lector_activo());
}

TEST(ObjetivosCapas, VendedoresSeUnenSinCargar) {
    Banco b;
    auto& p = *b.p;
    b.ir(p._panel_obj);
    ASSERT_TRUE(b.quieto());
    // Baseline for the exact counts below; the entry into the tab has already made its own read.
    const int leidas = b.objetivos.load();
    ASSERT_EQ(p._vend_obj->count(), 3);  // Todos, then ANA and ZOE from the record
    EXPECT_EQ(p._vend_obj->itemText(0), "Todos los vendedores");
    EXPECT_EQ(p._vend_obj->itemData(1).toString(), "ANA");
    EXPECT_EQ(p._vend_obj->itemData(2).toString(), "ZOE");
    // Team data add BETO; ANA is listed once; the choice stays.
    p._vend_obj->setCurrentIndex(2);
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(b.objetivos.load(), leidas + 1);
    EXPECT_EQ(p._panel_obj->datos->foco.vendedor, "ZOE");
    // Leaves OBJETIVOS before loading team data, so the merge is done while its panel is not the
    // current page.
    b.ir(p._tabs_equipo_v2->widget(3));
    p.cargar();
    ASSERT_TRUE(b.quieto());
    const int antes = b.objetivos.load();
    QStringList nombres;
    for (int i = 0; i < p._vend_obj->count(); ++i) nombres << p._vend_obj->itemData(i).toString();
    EXPECT_EQ(nombres, (QStringList{"TODOS", "ANA", "BETO", "ZOE"}));
    EXPECT_EQ(p._vend_obj->currentData().toString(), "ZOE");
    // Merging again with the same names must not look like a user's choice. The counter alone
    // could miss a read that has only just started, so the panel's reader is checked as well.
    p._sincronizar_vendedores_obj();
    EXPECT_EQ(b.objetivos.load(), antes);
    EXPECT_FALSE(p._panel_obj->lector_activo());
}

TEST(ObjetivosCapas, DireccionCargaSolaUnaVez) {
    Banco b;
    auto& p = *b.p;
    ASSERT_TRUE(b.quieto());
    ASSERT_EQ(b.lecturas.load(), 0);
    // The three changes run without waiting, so the second entry into DIRECCIÓN finds the first
    // one's load still pending. It must join that load, which is why the count ends at 1 and not
    // 2.
    b.ir(p._panel_dir_v2);
    b.ir(p._panel_obj);
    b.ir(p._panel_dir_v2);
    ASSERT_TRUE(esperar([&] { return b.lecturas.load() >= 1 && !p.lector_activo(); }));
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(b.lecturas.load(), 1);
    // The pending mark has to be cleared once the read ends; left set, it would still claim that a
    // load is under way.
    EXPECT_FALSE(p._dir_v3_carga_solicitada);
    // With data held, entering DIRECCIÓN only repaints.
    const int cargas = p.cargas_v3;
    b.ir(p._panel_obj);
    b.ir(p._panel_dir_v2);
    ASSERT_TRUE(b.quieto());
    EXPECT_EQ(b.lecturas.load(), 1);
    EXPECT_EQ(p.cargas_v3, cargas + 1);
}

TEST(ObjetivosCapas, RechazosAvisanYLaConstruccionSigue) {
    // Tabs are located by their text, so renaming one before instalar() is enough to make its link
    // refuse.
    Banco b([](Pantalla& p) { p.tabs->setTabText(1, QStringLiteral("02 · METAS")); });
    auto& p = *b.p;
    ASSERT_FALSE(b.avisos.empty());
    EXPECT_EQ(b.avisos.front().first, QStringLiteral("OBJETIVOS no integrado"));
    EXPECT_EQ(b.avisos.front().second, QStringLiteral("No existe pestaña OBJETIVOS\nSe conserva la vista anterior."));
    EXPECT_FALSE(p._panel_obj);
    // Without the OBJETIVOS panel there is no combo to read, so the filter falls back to the
    // clock's month. This contrasts with the empty month of an installed panel.
    EXPECT_EQ(p._filtros_obj(), oi::Filtros("2026-01", "TODOS"));
    EXPECT_EQ(p.paneles_v3, 1);  // DIRECCIÓN went on
    EXPECT_EQ(b.avisos.size(), 1u);

    // The missing accent is enough for a mismatch. V1 and V2 each give their own notice, and the
    // V3 factory is never called because there is no tab to put its panel in.
    Banco sin_direccion([](Pantalla& p) { p.tabs->setTabText(2, QStringLiteral("03 · DIRECCION")); });
    ASSERT_EQ(sin_direccion.avisos.size(), 2u);
    EXPECT_EQ(sin_direccion.avisos[0].first, QStringLiteral("DIRECCIÓN no integrada"));
    EXPECT_EQ(sin_direccion.avisos[1].first, QStringLiteral("DIRECCIÓN V2 no integrada"));
    EXPECT_EQ(sin_direccion.avisos[1].second, QStringLiteral("No existe pestaña DIRECCIÓN\nSe conserva DIRECCIÓN V1."));
    EXPECT_EQ(sin_direccion.p->paneles_v3, 0);
    EXPECT_TRUE(sin_direccion.quieto());
}

// Follows a jump from V1 while a seller filter is active. The jump resets the filter to everyone,
// stores the key, opens the opportunities page and looks the key up only when the new read has
// arrived.
TEST(ObjetivosCapas, SaltoDeV1ConVendedorRecargaParaTodos) {
    Banco b;
    auto& p = *b.p;
    p.cargar();
    ASSERT_TRUE(b.quieto());
    const int i = p.vendedor->findData(QStringLiteral("ANA"));
    // findData() gives -1 when nothing matches, and setting that index would clear the combo and
    // test something else.
    ASSERT_GE(i, 0);
    p.vendedor->setCurrentIndex(i);
    ASSERT_TRUE(b.quieto());
    const int antes = b.lecturas.load();
    oi::Fila op;
    op.fila.poner("clave_oportunidad", Valor{std::string("K1")});
    p._abrir_oportunidad_v1(op);
    // These three checks run before the read can be handled: the filter and page change at once,
    // while the key stays pending.
    EXPECT_EQ(p.vendedor->currentData().toString(), "TODOS");
    EXPECT_EQ(p._clave_pendiente, std::optional<std::string>("K1"));
    EXPECT_EQ(p.tabs->currentWidget(), p.pagina_oportunidades);
    ASSERT_TRUE(b.quieto());
    // One read and not two: resetting the combo and making the jump must not each start a load.
    // The fixture sets no opportunities, so K1 is not found; the key is cleared and the user is
    // told.
    EXPECT_EQ(b.lecturas.load(), antes + 1);  // fresh all-sellers data, not stale figures
    EXPECT_FALSE(p._clave_pendiente);
    ASSERT_FALSE(b.avisos.empty());
    EXPECT_EQ(b.avisos.back().first, QStringLiteral("No encontrada"));
}

// ---- Direction panel V1 ----------------------------------------------------------------

TEST(DireccionV1Lectores, ValoresTolerantes) {
    EXPECT_EQ(oi::_dir_texto(Valor{}), "");
    EXPECT_EQ(oi::_dir_texto(Valor{std::string("  ABC ")}), "ABC");
    EXPECT_EQ(oi::_dir_texto(Valor{std::int64_t{5}}), "5");
    // Text must be a number as a whole once trimmed: "1,5" gives 0 and not 1, since a comma is not
    // accepted as a decimal mark. The expected values are exact in binary, so plain equality is
    // enough.
    const std::pair<Valor, double> numeros[] = {{Valor{std::string(" 7.5 ")}, 7.5},
                                                {Valor{std::string("1,5")}, 0.0},
                                                {Valor{std::string("abc")}, 0.0},
                                                {Valor{}, 0.0},
                                                {Valor{true}, 1.0},
                                                {Valor{std::int64_t{3}}, 3.0}};
    for (const auto& [v, n] : numeros) EXPECT_EQ(oi::_dir_numero(v), n);
    // Numbers are cut toward zero, so 12.9 gives 12 and -3.9 gives -3. Text must already be a
    // whole number: "12.5" gives 0, unlike the number 12.5, which would be cut to 12.
    const std::pair<Valor, const char*> enteros[] = {{Valor{std::int64_t{1234}}, "1,234"},
                                                     {Valor{std::string("1234")}, "1,234"},
                                                     {Valor{12.9}, "12"},
                                                     {Valor{-3.9}, "-3"},
                                                     {Valor{-12500.0}, "-12,500"},
                                                     {Valor{std::string("12.5")}, "0"},
                                                     {Valor{}, "0"}};
    for (const auto& [v, t] : enteros) EXPECT_EQ(oi::_dir_entero(v), QString::fromUtf8(t)) << t;
    // ISO forms are accepted and the rest gives a dash. Week 18 of 2024 starts on Monday April 29,
    // so its day 5 is Friday May 3. February 30 has a valid shape but is no real day, so it is
    // refused too.
    const std::pair<const char*, const char*> fechas[] = {{"2024-05-03 10:15:00", "2024-05-03"},
                                                          {"20240503", "2024-05-03"},
                                                          {"2024-W18-5", "2024-05-03"},
                                                          {"03/05/2024", "—"},
                                                          {"2024-02-30", "—"},
                                                          {"", "—"}};
    for (const auto& [v, t] : fechas) EXPECT_EQ(oi::_dir_fecha(Valor{std::string(v)}), QString::fromUtf8(t)) << v;
    EXPECT_EQ(oi::_dir_fecha(Valor{}), QStringLiteral("—"));
}

TEST(DireccionV1Lectores, NombresEImpactoDeAlertas) {
    // Matching ignores case and depends on order: "RIESGO MARGEN" contains both words and must
    // take the risk name, so RIESGO has to be tested before MARGEN.
    const std::pair<const char*, const char*> nombres[] = {{"riesgo comercial", "CLIENTES ESTRATÉGICOS EN RIESGO"},
                                                           {"RIESGO MARGEN", "CLIENTES ESTRATÉGICOS EN RIESGO"},
                                                           {"MARGEN NEGATIVO", "MARGEN DETERIORADO"},
                                                           {"RECOMPRA", "RECOMPRA VENCIDA EN CUENTAS CLAVE"},
                                                           {"SIN RESPONSABLE", "SIN RESPONSABLE"},
                                                           {"VENCIDA", "GESTIÓN VENCIDA"},
                                                           {"SIN PRÓXIMA FECHA", "SIN PRÓXIMA FECHA"},
                                                           {"", "SEÑAL DETECTADA"}};
    for (const auto& [t, n] : nombres) EXPECT_EQ(oi::_nombre_alerta(Valor{std::string(t)}), QString::fromUtf8(n)) << t;
    // The margin text is built from the count. For "SIN PRÓXIMA FECHA" the alert's own last text
    // is used. With that text empty, a blank type and "SIN RESPONSABLE" get different fallback
    // sentences.
    EXPECT_EQ(oi::_impacto_alerta({"MARGEN NEGATIVO", 4, "", ""}), QStringLiteral("4 casos con utilidad a revisar."));
    EXPECT_EQ(oi::_impacto_alerta({"SIN PRÓXIMA FECHA", 3, "", "Revisar el seguimiento; puede ser intencional."}),
              QStringLiteral("Revisar el seguimiento; puede ser intencional."));
    EXPECT_EQ(oi::_impacto_alerta({"", 1, "", ""}), QStringLiteral("Revisar detalle comercial y responsable."));
    EXPECT_EQ(oi::_impacto_alerta({"SIN RESPONSABLE", 1, "", ""}), QStringLiteral("Requiere decisión gerencial."));
}

struct AnfitrionFalso : oi::AnfitrionDireccionV1 {
    std::vector<ed::Alerta> al;
    std::vector<oi::Fila> top, ops;
    std::vector<std::string> nombres;
    bool con_datos = true;
    int cargas = 0;
    std::vector<std::string> abiertas;
    const std::vector<ed::Alerta>* alertas() const override { return con_datos ? &al : nullptr; }
    const std::vector<oi::Fila>* top5() const override { return con_datos ? &top : nullptr; }
    const std::vector<oi::Fila>* oportunidades() const override { return con_datos ? &ops : nullptr; }
    std::vector<std::string> nombres_vendedores() const override { return nombres; }
    std::int64_t empresa() const override { return 1; }
    // Fixed reference day for the overdue rule: a next action on 2024-05-02 is late, one on
    // 2024-05-03 is not.
    Fecha hoy() const override { return Fecha(2024, 5, 3); }
    bool explicar(const oi::Fila&) override { return false; }
    void cargar() override { ++cargas; }
    void abrir_oportunidad(const oi::Fila& op) override {
        abiertas.push_back(oi::_dir_texto(op.fila["clave_oportunidad"]).toStdString());
    }
    std::vector<std::string> asignaciones;
    std::vector<eg::FilaHistorialAsignacion> eventos;
    void registrar_asignacion(std::int64_t id, const std::string& r, const std::string& n) override {
        // Imitates the service's refusal for one chosen name, so a test can follow the panel's
        // error path. Nothing is recorded in that case.
        if (r == "LUIS")
            throw core::plataforma::ErrorValor("La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
        asignaciones.push_back(std::to_string(id) + "|" + r + "|" + n);
    }
    std::vector<eg::FilaHistorialAsignacion> historial(const std::string&) override { return eventos; }
};

// Builds a row with the fields the panel reads. The key is "K" plus the id, so op(10, ...) is
// later recognised as K10 when it is opened.
oi::Fila op(std::int64_t id, const std::string& cliente, std::int64_t cliente_id, const std::string& familia,
            const std::string& responsable, const std::string& prox, double score, double importe = 0) {
    oi::Fila f;
    f.fila = Registro{{"oportunidad_id", Valor{id}},
                      {"cliente", Valor{cliente}},
                      {"cliente_id_orbel", Valor{cliente_id}},
                      {"familia", Valor{familia}},
                      {"responsable", Valor{responsable}},
                      {"proxima_gestion", Valor{prox}},
                      {"score", Valor{score}},
                      {"importe_referencia", Valor{importe}},
                      {"clave_oportunidad", Valor{"K" + std::to_string(id)}}};
    return f;
}

TEST(DireccionV1Panel, ClasificacionUnaPorClienteYOrden) {
    auto h = std::make_unique<AnfitrionFalso>();
    auto* anf = h.get();
    anf->ops = {op(1, "A", 1, "recuperar ", "", "2024-05-02", 95),             // no responsible
                op(2, "B", 2, "RECUPERAR", "ANA", "2024-05-02 10:00:00", 10),  // overdue
                op(3, "C", 3, "RECUPERAR", "ANA", "2024-05-03", 99),           // today is not overdue
                op(4, "D", 4, "RECUPERAR", "ANA", "", 50, 10),
                op(5, "E", 5, "RECUPERAR", "ANA", "", 50, 20),
                op(6, "A", 1, "RECUPERAR", "", "", 99),  // same client as 1, better score: takes its place
                op(7, "F", 0, "RECUPERAR", "", "", 1),   // id 0: identified by name
                op(8, "F", 0, "RECUPERAR", "", "", 0),
                op(9, "G", 9, "CRECER", "", "", 80),
                op(10, "H", 10, "RECUPERAR", "", "", 5)};
    // Row 4 is marked lost, so it must vanish from the list. Row 5 has the same score and date and
    // stays, which leaves the state as the reason for the absence.
    anf->ops[3].fila.poner("estado", Valor{std::string("perdido")});
    oi::PanelDireccionV1 p(std::move(h));
    p.cargar_desde_controlador();
    EXPECT_EQ(pv::filas(p.tabla_intervenciones), 0);  // "Todas" reads the top five: none
    EXPECT_EQ(p.resumen_cliente->text(), QStringLiteral("No hay intervenciones con este filtro."));
    p.filtro_alerta->setCurrentIndex(p.filtro_alerta->findData("RECUPERAR"));
    std::vector<std::int64_t> ids;
    for (const auto& i : p.intervenciones)
        ids.push_back(*core::plataforma::entero_desde_valor(i.fila["oportunidad_id"]));
    // Class comes before score: overdue 2 leads with only 10 points, then those without a
    // responsible, 6 (99), 10 (5) and 7 (1), then those to review, 3 (99) and 5 (50). Row 1 yields
    // to 6 and row 8 to 7 as the same client, 9 belongs to another family and 4 is lost.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 6, 10, 7, 3, 5}));
    EXPECT_EQ(oi::_dir_texto(p.intervenciones[0].fila["decision_gerencial_v3"]), QStringLiteral("GESTIÓN VENCIDA"));
    EXPECT_EQ(oi::_dir_texto(p.intervenciones[1].fila["decision_gerencial_v3"]), QStringLiteral("ASIGNAR RESPONSABLE"));
    EXPECT_EQ(oi::_dir_texto(p.intervenciones[4].fila["decision_gerencial_v3"]), QStringLiteral("REVISAR AVANCE"));
    EXPECT_FALSE(anf->ops[1].fila.contiene("decision_gerencial_v3"));  // the screen's rows stay untouched
    EXPECT_EQ(pv::celda(p.tabla_intervenciones, 0, 0), "1");
    EXPECT_EQ(pv::celda(p.tabla_intervenciones, 0, 4), QStringLiteral("GESTIÓN VENCIDA"));
    // Detail of the first row, with its fallbacks.
    EXPECT_EQ(p.badge_familia->text(), "R");
    EXPECT_EQ(p.nombre_cliente->text(), "B");
    EXPECT_EQ(p.resumen_cliente->text(), QStringLiteral("RECUPERAR  |  Score 10"));
    EXPECT_EQ(p.badge_prioridad->text(), "Prioridad 1");
    EXPECT_EQ(p.det_importa->text(), QStringLiteral("Sin contexto adicional."));
    EXPECT_EQ(p.det_revisar->text(), QStringLiteral("Sin mezcla destacada para revisar."));
    EXPECT_EQ(p.det_evidencia->text(),
              QStringLiteral("Consulta la evidencia por SKU para ver detalle de artículos y variaciones."));
    // The third row is id 10, so the detail must show priority 3 and the opening below must pass
    // K10. This ties table position, detail and chosen case together.
    p.tabla_intervenciones->selectRow(2);
    EXPECT_EQ(p.badge_prioridad->text(), "Prioridad 3");
    p.abrir_oportunidad();
    EXPECT_EQ(anf->abiertas, (std::vector<std::string>{"K10"}));
}

TEST(DireccionV1Panel, AlertasSinDatosYAccionesSinSeleccion) {
    auto h = std::make_unique<AnfitrionFalso>();
    auto* anf = h.get();
    anf->al = {{"MARGEN NEGATIVO", 1234, "", ""}, {"VENCIDA", 2, "", ""}, {"X", 1, "", ""}};
    oi::PanelDireccionV1 p(std::move(h));
    std::vector<QString> avisos;
    p.dialogos.aviso = [&](QWidget*, QMessageBox::Icon, const QString& t, const QString&) { avisos.push_back(t); };
    p.cargar_desde_controlador();
    ASSERT_EQ(pv::filas(p.tabla_alertas), 3);
    EXPECT_EQ(pv::celda(p.tabla_alertas, 0, 1), "1,234");
    EXPECT_EQ(pv::celda(p.tabla_alertas, 0, 2), QStringLiteral("1,234 casos con utilidad a revisar."));
    // Fewer alerts on a second load must remove the old rows, not just overwrite the first one.
    anf->al.resize(1);
    p.cargar_desde_controlador();
    EXPECT_EQ(pv::filas(p.tabla_alertas), 1);
    anf->con_datos = false;
    p.cargar_desde_controlador();
    EXPECT_EQ(pv::filas(p.tabla_alertas), 0);
    // With no data there is no selection. Each of the four actions must stop at the same notice,
    // without opening a case or asking for a reload.
    p.abrir_evidencia();
    p.abrir_oportunidad();
    p.asignar();
    p.historial();
    EXPECT_EQ(avisos, std::vector<QString>(4, QStringLiteral("Selecciona una intervención")));
    EXPECT_TRUE(anf->abiertas.empty());
    EXPECT_EQ(anf->cargas, 0);
}

// In a 1120 x 730 window the team screen's header leaves the panel about 380 px: the
// reading cards keep their own heights (the column scrolls) and never lie
// over each other, and the name never widens the column past its card.
TEST(DireccionV1Panel, LecturaLegibleEnUnPanelBajo) {
    auto h = std::make_unique<AnfitrionFalso>();
    h->ops = {op(1, "DISTRIBUIDORA MORALES Y REYES S. DE R.L. DE C.V.", 1, "RECUPERAR", "", "", 95)};
    oi::PanelDireccionV1 p(std::move(h));
    // The default choice reads the top five, which is empty here, so the filter has to change
    // before the long client name reaches its label.
    p.filtro_alerta->setCurrentIndex(p.filtro_alerta->findData("RECUPERAR"));
    // Six copies of 36 characters make 216, enough text to press on the height of the other cards.
    p.det_que->setText(QString("Texto largo de la lectura del caso. ").repeated(6));
    p.resize(1060, 380);
    // Sizes are only settled once the widget is shown and its pending layout events have run;
    // measuring earlier would compare unsettled geometry.
    p.show();
    QApplication::processEvents();
    EXPECT_LE(p.minimumSizeHint().height(), 380);
    // Goes from label to card to column. geometry() is relative to the parent, so the cards can be
    // compared with each other only because they share this one.
    QWidget* columna = p.det_que->parentWidget()->parentWidget();  // the cards' common parent
    std::vector<QRect> tarjetas;
    for (QLabel* l : {p.nombre_cliente, p.det_que, p.det_importa, p.det_revisar, p.det_decidir, p.det_evidencia}) {
        QWidget* tarjeta = l->parentWidget();
        EXPECT_GE(tarjeta->height(), tarjeta->minimumSizeHint().height()) << l->text().toStdString();
        EXPECT_LE(tarjeta->geometry().right(), columna->width()) << l->text().toStdString();
        tarjetas.push_back(tarjeta->geometry());
    }
    // Starting j at i + 1 compares each pair once: 15 pairs for the six cards.
    for (std::size_t i = 0; i < tarjetas.size(); ++i)
        for (std::size_t j = i + 1; j < tarjetas.size(); ++j)
            EXPECT_FALSE(tarjetas[i].intersects(tarjetas[j])) << i << " " << j;
}

TEST(DireccionV1Panel, AsignarEHistorial) {
    auto h = std::make_unique<AnfitrionFalso>();
    auto* anf = h.get();
    anf->nombres = {"ANA", "LUIS"};
    // Placed in the top five because the panel's default filter reads that list, so the case is
    // selected without touching the filter.
    anf->top = {op(7, "A", 1, "CRECER", "LUIS", "", 80)};
    anf->eventos = {{2, "2024-05-03 09:00:00", "RETIRAR", std::nullopt, std::nullopt},
                    {1, "2024-05-01 08:00:00", "ASIGNAR", std::string("ANA"), std::string("llamar")}};
    oi::PanelDireccionV1 p(std::move(h));
    std::vector<std::pair<QString, QString>> avisos;
    p.dialogos.aviso = [&](QWidget*, QMessageBox::Icon, const QString& t, const QString& x) {
        avisos.push_back({t, x});
    };
    QString responsable_visto;
    QString eleccion = "ANA";
    // Replaces the dialog with an immediate answer. It reads eleccion by reference, so changing
    // that variable changes the next answer, and it pads the note with spaces to show that the
    // panel trims it.
    p.dialogos.asignar = [&](QWidget*, const core::plataforma::Registro& caso,
                             const std::vector<std::string>&) -> std::optional<std::pair<QString, QString>> {
        responsable_visto = QString::fromStdString(core::plataforma::texto_valor(caso["responsable"]));
        return std::make_pair(eleccion, QStringLiteral("  nota  "));
    };
    p.cargar_desde_controlador();
    EXPECT_EQ(p.badge_familia->text(), "C");
    p.asignar();
    EXPECT_EQ(responsable_visto, "LUIS");  // the dialog is shown the case itself
    EXPECT_EQ(anf->asignaciones, (std::vector<std::string>{"7|ANA|nota"}));
    EXPECT_EQ(avisos.back().second, QStringLiteral("Se asignó la oportunidad a ANA."));
    EXPECT_EQ(anf->cargas, 1);
    // LUIS makes the host throw. The panel must turn the exception into a notice and skip the
    // reload, leaving cargas at 1.
    eleccion = "LUIS";
    p.asignar();
    EXPECT_EQ(avisos.back().first, QStringLiteral("Error al asignar"));
    EXPECT_EQ(anf->cargas, 1);  // a refusal does not reload
    p.historial();
    EXPECT_EQ(avisos.back().first, QStringLiteral("Historial de seguimiento"));
    // Each event is a heading line, a line break and its note, and events are joined by a blank
    // line. The first has no note, so its own break plus the two of the separator give three in a
    // row. Events keep the host's order.
    EXPECT_EQ(avisos.back().second, QStringLiteral("2024-05-03 · Responsable retirado · Sin responsable\n\n\n"
                                                   "2024-05-01 · Responsable asignado · ANA\nllamar"));
    // The names are asked for again at each assignment, so emptying them now is enough to reach
    // the notice for having nobody to assign.
    anf->nombres.clear();
    p.asignar();
    EXPECT_EQ(avisos.back().second, QStringLiteral("No hay vendedores disponibles para asignar."));
}

}  // namespace
