// The SEGUIMIENTO board on fake sources: the load cycle counted by signals,
// a failed read keeping the cards, the first-opening rule, filters and
// selection, card texts (escaped responsible, a long name cut before the
// badge), the case actions and the stable screen's scroll area (the only
// vertical one) and changes panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "ui/soporte_pantallas.hpp"
#include "ui/agenda/cargadores.hpp"
#include "ui/kit/etiqueta_recortada.hpp"
#include "ui/seguimiento/seguimiento_evidencia_agenda.hpp"
#include "ui/seguimiento/seguimiento_vista.hpp"

namespace {

namespace sb = ui::seguimiento::seguimiento_vista_base_v1;
namespace sv = core::servicios::seguimiento_vista_base_v1;
namespace sp = core::servicios::seguimiento_panel;
namespace es = core::servicios::evolucion_seguimiento_v1;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::pantallas::esperar;
using S = std::string;

Valor t(const S& s) { return Valor{s}; }
S dias(int n) { return core::plataforma::texto_iso(core::plataforma::hoy_local() + n); }

Registro fila(const S& clave, const S& cliente, const S& estado, const S& usuario, const S& actividad,
              const S& prox = "") {
    return {{"clave_seguimiento", t(clave)}, {"cliente", t(cliente)},  {"estado", t(estado)},
            {"usuario", t(usuario)},         {"fecha", t(actividad)},  {"fecha_proxima_gestion", t(prox)},
            {"familia", t("RECUPERAR")},     {"detector", t("CAIDA")}, {"comentario", t("Llamada hecha")}};
}

sp::VistaSeguimiento vista_base() {
    sp::VistaSeguimiento d;
    d.actuales = {fila("K1", "ACME", "EN_GESTION", "Ana", dias(-1)),
                  fila("K2", "BETA", "POSPUESTO", "<b>Luis</b>", dias(-2), dias(-1)),
                  fila("K3", "GAMA", "HECHO", "Ana", dias(-3))};
    for (const char* k : {"K1", "K2", "K3"})
        d.historial.push_back({{"clave_seguimiento", t(k)},
                               {"fecha", t(dias(-1) + " 10:00:00")},
                               {"estado", t("EN_GESTION")},
                               {"usuario", t("Ana")},
                               {"comentario", t(S("nota ") + k)}});
    return d;
}

// Sources that hand out the given view model, wait for a release when asked
// to, and fail when told to.
struct Fuente {
    std::shared_ptr<QSemaphore> paso = std::make_shared<QSemaphore>(0);
    std::shared_ptr<std::atomic<bool>> bloquear = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> fallar = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> lecturas = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<sp::VistaSeguimiento> datos = std::make_shared<sp::VistaSeguimiento>(vista_base());
    sb::FuentesSeguimiento fuentes() const {
        auto paso_ = paso;
        auto bloquear_ = bloquear;
        auto fallar_ = fallar;
        auto lecturas_ = lecturas;
        auto datos_ = datos;
        return {[=](std::int64_t) {
            ++*lecturas_;
            if (*bloquear_) paso_->acquire();
            if (*fallar_) throw core::plataforma::ErrorEjecucion("base bloqueada");
            sb::LecturaSeguimiento r;
            r.datos = *datos_;
            r.hoy = core::plataforma::hoy_local();
            r.fusion = sv::fusionar(r.datos, nullptr, r.hoy);
            return r;
        }};
    }
};

ui::seguimiento::FuentesPanel panel_vacio(std::shared_ptr<std::atomic<int>> lecturas = {}) {
    return {[lecturas](const std::filesystem::path&, std::optional<std::int64_t>) {
        if (lecturas) ++*lecturas;
        return es::DetalleUltimaCarga{};
    }};
}

struct TableroSeguimiento : ::testing::Test {
    Fuente fuente;
    std::vector<std::pair<QString, QString>> cajas;
    std::unique_ptr<sb::PantallaSeguimiento> crear(sb::PantallaSeguimiento::AbrirOportunidad cb = {}) {
        auto p = std::make_unique<sb::PantallaSeguimiento>(1, nullptr, cb, fuente.fuentes());
        p->avisar = [this](int, const QString& titulo, const QString& texto) { cajas.emplace_back(titulo, texto); };
        p->resize(1366, 900);
        return p;
    }
    // 130 cases in progress, "Cliente 1000" to "Cliente 1129".
    void lista_larga() {
        fuente.datos->actuales.clear();
        fuente.datos->historial.clear();
        for (int i = 0; i < 130; ++i) {
            const S k = "K" + std::to_string(i);
            fuente.datos->actuales.push_back(
                fila(k, "Cliente " + std::to_string(1000 + i), "EN_GESTION", "Ana", dias(-1)));
            fuente.datos->historial.push_back({{"clave_seguimiento", t(k)}, {"fecha", t(dias(-1))}});
        }
    }
    void cargar(sb::PantallaSeguimiento& p) {
        QSignalSpy fin(p.lector, &ui::kit::RanuraLectura::terminada);
        p.actualizar();
        ASSERT_TRUE(esperar([&] { return fin.count() >= 1 && !p.lector->activa(); }));
    }
};

TEST_F(TableroSeguimiento, TresPeticionesDuranteUnaLecturaDanUnaRecarga) {
    auto p = crear();
    EXPECT_EQ(*fuente.lecturas, 0);  // building reads nothing and runs no filter pass
    EXPECT_EQ(p->pasadas_filtro, 0);
    *fuente.bloquear = true;
    QSignalSpy inicio(p->lector, &ui::kit::RanuraLectura::iniciada);
    QSignalSpy fin(p->lector, &ui::kit::RanuraLectura::terminada);
    p->actualizar();
    EXPECT_TRUE(p->cargador_agenda_activo());
    EXPECT_EQ(p->actualizar_btn->text(), "ACTUALIZANDO…");
    EXPECT_FALSE(p->actualizar_btn->isEnabled());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    for (int i = 0; i < 3; ++i) p->actualizar();
    p->show();  // showing during a read starts nothing more
    fuente.paso->release(2);
    ASSERT_TRUE(esperar([&] { return fin.count() == 2 && !p->lector->activa(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(inicio.count(), 2);
    EXPECT_EQ(*fuente.lecturas, 2);
    EXPECT_FALSE(p->cargador_agenda_activo());
    EXPECT_EQ(p->actualizar_btn->text(), "ACTUALIZAR");
    EXPECT_TRUE(p->actualizar_btn->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(p->cargado_alguna_vez());
    EXPECT_EQ(p->estado->text(), "La gestión se actualiza desde OPORTUNIDADES.");
    // Shown again after a result: no read.
    p->hide();
    p->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(*fuente.lecturas, 2);
}

TEST_F(TableroSeguimiento, LecturaFallidaConservaTarjetasYPrimeraFallidaReintentaAlMostrar) {
    *fuente.fallar = true;
    auto p = crear();
    QSignalSpy fin(p->lector, &ui::kit::RanuraLectura::terminada);
    p->show();  // the first showing starts the first read
    ASSERT_TRUE(esperar([&] { return fin.count() == 1; }));
    EXPECT_EQ(p->estado->text(), "No se pudo leer seguimiento: Error de ejecución: base bloqueada");
    EXPECT_FALSE(p->cargado_alguna_vez());
    *fuente.fallar = false;
    p->hide();
    p->show();
    ASSERT_TRUE(esperar([&] { return fin.count() == 2 && !p->lector->activa(); }));
    ASSERT_TRUE(p->cargado_alguna_vez());
    EXPECT_EQ(p->_tarjetas.size(), 3u);
    EXPECT_EQ(p->kpis[0].second->valor->text(), "1");  // EN_GESTION

    *fuente.fallar = true;
    cargar(*p);
    EXPECT_TRUE(p->estado->text().startsWith("No se pudo leer seguimiento: "));
    EXPECT_EQ(p->_tarjetas.size(), 3u);
    EXPECT_EQ(p->_casos.size(), 3u);
    EXPECT_EQ(p->kpis[0].second->valor->text(), "1");
    EXPECT_EQ(p->resumen->text(), "3 oportunidades (2 abiertas, 1 cerrada) · 3 clientes · 2 asesores");
    EXPECT_TRUE(p->actualizar_btn->isEnabled());
}

TEST_F(TableroSeguimiento, PrimeraAperturaYPasadasDeFiltro) {
    struct Paso {
        QString pedido;
        QString elegido;
    };
    const std::vector<std::vector<Paso>> secuencias = {
        {{"POSPUESTO", "POSPUESTO"}, {"TODOS", "TODOS"}},
        {{"VENCIDA", "VENCIDA"}, {"POSPUESTO", "POSPUESTO"}},
        {{"vencida", "TODOS"}, {"", "TODOS"}, {"OTRO", "TODOS"}},
    };
    for (const auto& pasos : secuencias) {
        auto p = crear();
        for (const auto& paso : pasos) {
            p->mostrar_estado(paso.pedido);
            EXPECT_EQ(p->estado_filtro->currentData().toString(), paso.elegido) << paso.pedido.toStdString();
        }
    }
    auto p = crear();
    cargar(*p);
    p->buscar->setText("a");
    const int antes = p->pasadas_filtro;
    p->mostrar_estado("TODOS");  // already selected: one pass
    EXPECT_EQ(p->pasadas_filtro, antes + 1);
    p->mostrar_estado("HECHO");  // another state: the combo's pass and one more
    EXPECT_EQ(p->pasadas_filtro, antes + 3);
    EXPECT_EQ(p->buscar->text(), "a");
    EXPECT_EQ(p->_tarjetas.size(), 1u);

    // The attention buttons select their priority; the same again runs no pass; an unknown code changes nothing.
    p->mostrar_estado("TODOS");
    p->at_pospuestas->click();
    EXPECT_EQ(p->prioridad_filtro->currentData().toString(), "POSPUESTA_REITERADA");
    const int tras = p->pasadas_filtro;
    p->at_pospuestas->click();
    p->_seleccionar_prioridad("NO_EXISTE");
    EXPECT_EQ(p->pasadas_filtro, tras);
    EXPECT_EQ(p->prioridad_filtro->currentData().toString(), "POSPUESTA_REITERADA");
    // No case postponed three times: only the empty-result label.
    EXPECT_TRUE(p->_tarjetas.empty());
    EXPECT_NE(p->contenedor->findChild<QLabel*>(), nullptr);
}

TEST_F(TableroSeguimiento, FiltrosSeleccionPorContenidoYAsesorQueDesaparece) {
    auto p = crear();
    cargar(*p);
    ASSERT_EQ(p->_tarjetas.size(), 3u);
    EXPECT_EQ(p->asesor->count(), 3);  // TODOS, "<b>Luis</b>", Ana (folded order: '<' before 'a')
    EXPECT_EQ(p->familia_filtro->itemText(1), "Recuperar");
    p->estado_filtro->setCurrentIndex(p->estado_filtro->findData("VENCIDA"));
    ASSERT_EQ(p->_tarjetas.size(), 1u);
    EXPECT_EQ(p->_tarjetas[0]->fila.fila["cliente"], t("BETA"));
    p->estado_filtro->setCurrentIndex(0);
    // The selected case stays selected after filter changes that keep it and after an equal reload.
    p->_tarjetas[2]->clicked(p->_tarjetas[2]->fila);
    const auto elegido = p->_tarjetas[2]->fila;
    EXPECT_TRUE(p->_tarjetas[2]->seleccionada());
    p->buscar->setText("a");
    cargar(*p);
    ASSERT_TRUE(p->_seleccion);
    EXPECT_EQ(*p->_seleccion, elegido);
    EXPECT_EQ(p->lectura->nombre->text(), "GAMA");
    // A reload that changed the case keeps it chosen, read as the reload left it.
    fuente.datos->actuales[2].poner("comentario", t("otra nota"));
    p->asesor->setCurrentIndex(p->asesor->findData("Ana"));
    cargar(*p);
    EXPECT_EQ(p->lectura->nombre->text(), "GAMA");
    EXPECT_EQ(p->lectura->situacion->text(), "otra nota");
    // A load closed the case being worked: its reading says so at once.
    for (auto* tarjeta : p->_tarjetas)
        if (tarjeta->fila.fila["cliente"] == t("ACME")) tarjeta->clicked(tarjeta->fila);
    EXPECT_EQ(p->lectura->estado->text(), "EN GESTIÓN");
    fuente.datos->actuales[0].poner("estado", t("HECHO"));
    cargar(*p);
    EXPECT_EQ(p->lectura->nombre->text(), "ACME");
    EXPECT_EQ(p->lectura->estado->text(), "HECHA");
    // A filter that lists nothing leaves no case's reading behind.
    p->estado_filtro->setCurrentIndex(p->estado_filtro->findData("EN_GESTION"));
    EXPECT_EQ(p->lectura->nombre->text(), "Selecciona una oportunidad");
    EXPECT_FALSE(p->lectura->abrir->isEnabled());
    p->estado_filtro->setCurrentIndex(0);
    // The adviser has no cases any more: back to all, without a pass of its own.
    for (auto& f : fuente.datos->actuales) f.poner("usuario", t("Otro"));
    const int antes = p->pasadas_filtro;
    cargar(*p);
    EXPECT_EQ(p->asesor->currentData().toString(), "TODOS");
    EXPECT_EQ(p->pasadas_filtro, antes + 1);
}

TEST_F(TableroSeguimiento, TextosDeTarjetaEscapadosYAccionesDelCaso) {
    std::vector<ui::ReferenciaOportunidad> abiertas;
    auto p = crear([&](const ui::ReferenciaOportunidad& r) { abiertas.push_back(r); });
    cargar(*p);
    sb::TarjetaCaso* beta = nullptr;
    for (auto* c : p->_tarjetas)
        if (c->fila.fila["cliente"] == t("BETA")) beta = c;
    ASSERT_NE(beta, nullptr);
    bool responsable = false, datos_planos = true;
    for (auto* l : beta->findChildren<QLabel*>()) {
        if (l->text().startsWith("♙")) {
            responsable = true;
            EXPECT_EQ(l->textFormat(), Qt::RichText);
            EXPECT_TRUE(l->text().contains("<b>&lt;b&gt;Luis&lt;/b&gt;</b>")) << l->text().toStdString();
        } else {
            datos_planos = datos_planos && l->textFormat() == Qt::PlainText;
        }
    }
    EXPECT_TRUE(responsable);
    EXPECT_TRUE(datos_planos);
    for (auto* l : p->lectura->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);

    beta->ver_historial->click();
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].first, "Historial · BETA");
    EXPECT_TRUE(cajas[0].second.startsWith("ESTADO ACTUAL · VENCIDA\n\n"));
    EXPECT_TRUE(cajas[0].second.contains("GESTIÓN · EN GESTIÓN · Ana\nnota K2"));
    beta->abrir_oportunidad->click();
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0].value("clave_seguimiento").toString(), "K2");
    EXPECT_EQ(abiertas[0].value("_seg_principal").toString(), "CAIDA");

    // Without the callback every press warns, from a card or the panel.
    auto sin = crear();
    cargar(*sin);
    cajas.clear();
    sin->_tarjetas[0]->abrir_oportunidad->click();
    sin->lectura->abrir->click();
    ASSERT_EQ(cajas.size(), 2u);
    EXPECT_EQ(cajas[1].second, "No está disponible el enlace con OPORTUNIDADES en esta versión.");
    // A case without client: the evidence bridge warns and starts no reader.
    cajas.clear();
    ui::seguimiento::controller(sin.get())->avisar = [this](int, const QString& a, const QString& b) {
        cajas.emplace_back(a, b);
    };
    sin->_ver_evidencia(sin->_tarjetas[0]->fila, nullptr);
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].second, "La oportunidad no tiene cliente vinculado.");
    EXPECT_FALSE(sin->cargador_agenda_activo());
}

// The window's close asks the board whether a loader still runs: an evidence
// reader started from a card counts, from its start until its result was handled.
TEST_F(TableroSeguimiento, LectorDeEvidenciaCuentaComoCargaActiva) {
    fuente.datos->actuales[0].poner("cliente_id_orbel", Valor{std::int64_t{7}});
    fuente.datos->corte = t("2026-11-30");
    auto p = crear();
    cargar(*p);
    ASSERT_FALSE(p->cargador_agenda_activo());

    auto paso = std::make_shared<QSemaphore>(0);
    auto lecturas = std::make_shared<std::atomic<int>>(0);
    auto* puente = ui::seguimiento::controller(p.get());
    puente->servicio = [paso, lecturas](std::int64_t, std::int64_t cliente, const std::optional<S>& corte) {
        ++*lecturas;
        paso->acquire();
        EXPECT_EQ(cliente, 7);
        EXPECT_EQ(corte, "2026-11-30");
        return core::servicios::evidencia_agenda_v3::EvidenciaCliente{};
    };
    // On any exit: no reader stays blocked.
    const std::shared_ptr<void> restaurar(nullptr, [paso](void*) { paso->release(8); });
    int dialogos = 0;
    puente->mostrar_dialogo = [&](QDialog*) { ++dialogos; };
    QSignalSpy atendidas(puente, &ui::seguimiento::EvidenciaAgendaController::atendida);
    sb::TarjetaCaso* acme = nullptr;
    for (auto* c : p->_tarjetas)
        if (c->fila.fila["cliente"] == t("ACME")) acme = c;
    ASSERT_NE(acme, nullptr);
    p->_ver_evidencia(acme->fila, nullptr);
    EXPECT_FALSE(p->lector->activa());
    EXPECT_TRUE(p->cargador_agenda_activo());  // only the bridge's reader runs
    paso->release();
    ASSERT_TRUE(esperar([&] { return atendidas.count() == 1; }));
    EXPECT_FALSE(p->cargador_agenda_activo());
    EXPECT_EQ(*lecturas, 1);
    EXPECT_EQ(dialogos, 1);
    EXPECT_TRUE(cajas.empty());
}

TEST_F(TableroSeguimiento, ListaLargaConstruyeTarjetasAlDesplazar) {
    lista_larga();
    auto p = crear();
    p->show();
    ASSERT_TRUE(esperar([&] { return p->cargado_alguna_vez(); }));
    EXPECT_EQ(p->_filtrados.size(), 130u);
    EXPECT_EQ(p->_tarjetas.size(), sb::PantallaSeguimiento::LOTE_TARJETAS);
    EXPECT_EQ(p->kpis[0].second->valor->text(), "130");  // the counts cover every case
    auto* barra = p->scroll->verticalScrollBar();
    ASSERT_TRUE(esperar([&] { return barra->maximum() > 0; }));
    barra->setValue(barra->maximum());
    EXPECT_EQ(p->_tarjetas.size(), 2 * sb::PantallaSeguimiento::LOTE_TARJETAS);
    for (int i = 0; i < 5; ++i) p->_agregar_lote();
    EXPECT_EQ(p->_tarjetas.size(), 130u);
    // Cards keep the pass's order, and the selection mark reaches the late ones too.
    EXPECT_EQ(p->_tarjetas[129]->fila.fila["cliente"], t("Cliente 1129"));
    p->_seleccionar_caso(p->_tarjetas[129]->fila);
    p->buscar->setText("Cliente 11");
    EXPECT_EQ(p->_filtrados.size(), 30u);
    EXPECT_TRUE(p->_tarjetas[29]->seleccionada());
    EXPECT_EQ(p->lectura->nombre->text(), "Cliente 1129");
}

TEST_F(TableroSeguimiento, NombreLargoSeRecortaAntesDeLaEtiquetaDeEstado) {
    const S largo = "DISTRIBUIDORA DOMÍNGUEZ HERMANOS Y ASOCIADOS DEL NORTE S.A. DE C.V.";
    fuente.datos->actuales = {fila("K1", largo, "EN_GESTION", "Ana", dias(-1)),
                              fila("K2", "BETA", "EN_GESTION", "Ana", dias(-1))};
    auto p = crear();
    p->resize(1120, 900);
    p->show();
    cargar(*p);
    QCoreApplication::processEvents();
    for (auto* tarjeta : p->_tarjetas) {
        auto* cab = tarjeta->layout()->itemAt(0)->layout();
        ASSERT_NE(cab, nullptr);
        auto* nombre = qobject_cast<ui::kit::EtiquetaRecortada*>(cab->itemAt(0)->widget());
        QWidget* estado = cab->itemAt(1)->widget();
        ASSERT_NE(nombre, nullptr);
        EXPECT_LE(nombre->geometry().right(), estado->geometry().left());
        EXPECT_EQ(nombre->toolTip(), nombre->text());
        if (nombre->text() == QString::fromStdString(largo)) {
            EXPECT_TRUE(nombre->texto_visible().endsWith(QChar(0x2026)));
            EXPECT_LE(nombre->fontMetrics().horizontalAdvance(nombre->texto_visible()), nombre->width());
        } else {
            EXPECT_EQ(nombre->texto_visible(), "BETA");
        }
    }
}

TEST_F(TableroSeguimiento, PantallaEstableInstalaScrollYPanelUnaVez) {
    auto lecturas_panel = std::make_shared<std::atomic<int>>(0);
    ui::seguimiento::seguimiento_vista::PantallaSeguimiento p(1, nullptr, {}, fuente.fuentes(), nullptr,
                                                              panel_vacio(lecturas_panel));
    ASSERT_NE(p._torvane_scroll_general, nullptr);
    ASSERT_NE(p._torvane_panel_impacto_v1, nullptr);
    EXPECT_EQ(ui::seguimiento::habilitar_scroll_general(&p), p._torvane_scroll_general);
    EXPECT_EQ(ui::seguimiento::integrar_panel(&p, nullptr, panel_vacio()), p._torvane_panel_impacto_v1);
    auto* capa = p._torvane_scroll_general->widget()->layout();
    ASSERT_NE(capa, nullptr);
    EXPECT_EQ(capa->itemAt(0)->widget(), p._torvane_panel_impacto_v1);  // the panel above the header
    EXPECT_EQ(p.layout()->count(), 1);
    EXPECT_EQ(p.findChildren<ui::seguimiento::PanelImpactoUltimaCarga*>().size(), 1);
    ASSERT_TRUE(esperar([&] { return !p._torvane_panel_impacto_v1->lector->activa(); }));
    const int antes = *lecturas_panel;
    QSignalSpy mostrado(p._torvane_panel_impacto_v1, &ui::seguimiento::PanelImpactoUltimaCarga::datos_mostrados);
    QSignalSpy fin(p.lector, &ui::kit::RanuraLectura::terminada);
    p.actualizar();
    ASSERT_TRUE(esperar([&] { return fin.count() == 1 && mostrado.count() == 1; }));
    EXPECT_EQ(*lecturas_panel, antes + 1);  // the board's read refreshed the panel
    EXPECT_EQ(p._tarjetas.size(), 3u);
}

TEST_F(TableroSeguimiento, PantallaEstableDesplazaConUnaSolaBarra) {
    lista_larga();
    // The room the board gets inside MI EQUIPO on a 1120x730 screen.
    ui::seguimiento::seguimiento_vista::PantallaSeguimiento p(1, nullptr, {}, fuente.fuentes(), nullptr, panel_vacio());
    p.resize(1096, 560);
    p.show();
    QSignalSpy fin(p.lector, &ui::kit::RanuraLectura::terminada);
    p.actualizar();
    ASSERT_TRUE(esperar([&] { return fin.count() >= 1 && !p.lector->activa(); }));
    ASSERT_EQ(p._tarjetas.size(), sb::PantallaSeguimiento::LOTE_TARJETAS);
    auto* general = p._torvane_scroll_general->verticalScrollBar();
    ASSERT_TRUE(esperar([&] { return general->maximum() > 0; }));
    QCoreApplication::processEvents();
    // The card list shows every card built so far: it never scrolls on its own.
    EXPECT_FALSE(p.scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(p.scroll->verticalScrollBar()->maximum(), 0);
    const int filas = static_cast<int>((p._tarjetas.size() + p.columnas - 1) / p.columnas);
    EXPECT_GE(p.scroll->viewport()->height(), filas * p._tarjetas.front()->height());
    EXPECT_TRUE(general->isVisible());
    // The reading panel keeps its own height at the top of the card row.
    EXPECT_LT(p.lectura->height(), p.scroll->height());
    EXPECT_EQ(p.lectura->y(), p.scroll->y());
    // Scrolling the general area to its end builds the next batch, and the list grows with it.
    const int alto = p.scroll->height();
    general->setValue(general->maximum());
    EXPECT_EQ(p._tarjetas.size(), 2 * sb::PantallaSeguimiento::LOTE_TARJETAS);
    ASSERT_TRUE(esperar([&] { return p.scroll->height() > alto; }));
    EXPECT_EQ(p.scroll->verticalScrollBar()->maximum(), 0);
    // A search that keeps nothing leaves the list its minimum room for the message.
    p.buscar->setText("ninguno");
    ASSERT_TRUE(esperar([&] { return p.scroll->height() < alto; }));
    EXPECT_GE(p.scroll->height(), 300);
}

}  // namespace
