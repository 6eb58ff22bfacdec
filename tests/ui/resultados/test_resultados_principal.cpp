// The RESULTADOS page: only the visible view loads, invalidations reach both
// views, a reader in either view keeps the window open.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ui/kit/avisos.hpp"
#include "ui/resultados/resultados_operacion.hpp"
#include "ui/resultados/resultados_panorama.hpp"
#include "ui/resultados/resultados_principal.hpp"

namespace {

using ui::resultados::PantallaResultadosPrincipal;
using ui::resultados::VistaResultados;

// A view that loads by the views' rule: when it has no model, has been
// invalidated or is forced.
class VistaFalsa : public VistaResultados {
public:
    using VistaResultados::VistaResultados;
    std::vector<bool> pedidos;
    int cargas = 0;
    int invalidaciones = 0;
    bool cargada = false, invalidada = false, leyendo = false, fallar_invalidar = false;
    void cargar(bool force) override {
        pedidos.push_back(force);
        if (cargada && !invalidada && !force) return;
        ++cargas;
        cargada = true;
        invalidada = false;
    }
    void invalidar() override {
        ++invalidaciones;
        if (fallar_invalidar) throw std::runtime_error("falla");
        invalidada = true;
    }
    bool lector_activo() const override { return leyendo; }
};

struct Pagina {
    VistaFalsa* pan = nullptr;
    VistaFalsa* op = nullptr;
    std::unique_ptr<PantallaResultadosPrincipal> p;
    Pagina() {
        p = std::make_unique<PantallaResultadosPrincipal>(
            1, [this](QWidget* t) { return op = new VistaFalsa(t); }, nullptr,
            [this](QWidget* t) { return pan = new VistaFalsa(t); });
    }
};

TEST(PaginaResultados, SoloCargaLaVistaVisible) {
    Pagina g;
    ASSERT_EQ(g.p->tabs->count(), 2);
    EXPECT_EQ(g.p->tabs->tabText(0), "PANORAMA");
    EXPECT_EQ(g.p->tabs->tabText(1), "OPERACIÓN");
    EXPECT_EQ(g.p->tabs->widget(0), g.pan);
    EXPECT_EQ(g.p->tabs->currentIndex(), 0);
    EXPECT_TRUE(g.pan->pedidos.empty());
    EXPECT_TRUE(g.op->pedidos.empty());

    g.p->cargar(false);
    EXPECT_EQ(g.pan->cargas, 1);
    EXPECT_TRUE(g.op->pedidos.empty());

    g.p->tabs->setCurrentIndex(1);
    EXPECT_EQ(g.op->pedidos, std::vector<bool>{false});
    EXPECT_EQ(g.op->cargas, 1);
    g.p->cargar(true);
    EXPECT_EQ(g.op->pedidos, (std::vector<bool>{false, true}));
    EXPECT_EQ(g.pan->pedidos.size(), 1u);

    // Back to PANORAMA: asked without force, it starts nothing.
    g.p->tabs->setCurrentIndex(0);
    EXPECT_EQ(g.pan->pedidos, (std::vector<bool>{false, false}));
    EXPECT_EQ(g.pan->cargas, 1);
}

TEST(PaginaResultados, InvalidarRecargaCadaVistaUnaVez) {
    Pagina g;
    g.p->invalidar();  // never loaded: usable, nothing starts
    EXPECT_EQ(g.pan->cargas + g.op->cargas, 0);
    g.p->cargar(false);
    g.p->tabs->setCurrentIndex(1);
    g.p->tabs->setCurrentIndex(0);
    ASSERT_EQ(g.pan->cargas, 1);
    ASSERT_EQ(g.op->cargas, 1);

    g.p->invalidar();
    EXPECT_EQ(g.pan->cargas, 1);
    EXPECT_EQ(g.op->cargas, 1);
    g.p->tabs->setCurrentIndex(1);
    EXPECT_EQ(g.op->cargas, 2);
    g.p->tabs->setCurrentIndex(0);
    EXPECT_EQ(g.pan->cargas, 2);
    g.p->tabs->setCurrentIndex(1);
    g.p->tabs->setCurrentIndex(0);
    EXPECT_EQ(g.pan->cargas, 2);
    EXPECT_EQ(g.op->cargas, 2);

    // A failing step does not keep the other from running.
    g.pan->fallar_invalidar = true;
    EXPECT_NO_THROW(g.p->invalidar());
    EXPECT_EQ(g.op->invalidaciones, 3);
    EXPECT_TRUE(g.op->invalidada);
}

// The window's own saves reach both views as the store's data changes do:
// OPERACIÓN reads again when shown after a management saved elsewhere.
TEST(PaginaResultados, LasEscriturasDeLaVentanaVencenAmbasVistas) {
    Pagina g;
    ui::kit::AvisosDatos avisos;
    g.p->conectar_avisos(&avisos);
    g.p->tabs->setCurrentIndex(1);
    ASSERT_EQ(g.op->cargas, 1);
    int invalidaciones = 0;
    for (auto senal : {&ui::kit::AvisosDatos::gestion_registrada, &ui::kit::AvisosDatos::asignacion_cambiada,
                       &ui::kit::AvisosDatos::objetivo_guardado}) {
        (avisos.*senal)();
        ++invalidaciones;
        EXPECT_EQ(g.op->invalidaciones, invalidaciones);
        EXPECT_EQ(g.pan->invalidaciones, invalidaciones);
        g.p->cargar(false);
        EXPECT_EQ(g.op->cargas, 1 + invalidaciones);
    }
    // Signals of no save leave both alone.
    emit avisos.identidad_guardada();
    EXPECT_EQ(g.op->invalidaciones, invalidaciones);
}

TEST(PaginaResultados, LectorActivoDeCualquierVista) {
    Pagina g;
    EXPECT_FALSE(g.p->lector_activo());
    g.op->leyendo = true;
    EXPECT_TRUE(g.p->lector_activo());
    g.op->leyendo = false;
    g.pan->leyendo = true;
    EXPECT_TRUE(g.p->lector_activo());
}

TEST(PaginaResultados, PaginaRealNoCargaAlConstruirse) {
    // The page as the window builds it: the PANORAMA view with no reader.
    PantallaResultadosPrincipal p(1, [](QWidget* t) { return new ui::resultados::PantallaResultadosOperacion(1, t); });
    EXPECT_FALSE(p.lector_activo());
    EXPECT_NE(dynamic_cast<ui::resultados::PantallaResultadosPanorama*>(p.panorama), nullptr);
}

}  // namespace
