// The last links of MI EQUIPO: the five final tabs and their bar, the header
// per tab, the load asked before any data, opening one case on request (from
// the agenda or from the embedded SEGUIMIENTO board), a save that queues the
// board's reload and never the team data, and installer errors.
#include <gtest/gtest.h>

#include <type_traits>

#include <QApplication>
#include <QSemaphore>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "ui/equipo/direccion_v3_instalacion.hpp"
#include "ui/equipo/oportunidades_integrado.hpp"
#include "ui/kit/avisos.hpp"
#include "ui/kit/lectura.hpp"
#include "soporte/entorno.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/soporte_pantallas.hpp"

namespace pv = prueba_vista;

namespace {

namespace uo = ui::equipo::oportunidades;
namespace me = ui::equipo::mi_equipo;
namespace eq = core::servicios::equipo_consulta;
namespace op = core::servicios::oportunidades_panel;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::pantallas::esperar;

Registro caso(std::int64_t id, const std::string& cliente, double score, const std::string& responsable = "") {
    return {{"oportunidad_id", Valor{id}},
            {"clave_oportunidad", Valor{std::to_string(id) + "::RECUPERAR"}},
            {"cliente", Valor{cliente}},
            {"familia", Valor{std::string("RECUPERAR")}},
            {"score", Valor{score}},
            {"responsable", Valor{responsable}},
            {"estado", Valor{std::string(responsable.empty() ? "" : "PENDIENTE")}},
            {"detector", Valor{std::string("Caída de compra")}}};
}

// The follow-up board as the screen sees it: what it was asked.
class TableroFalso : public ui::PantallaSeguimientoBase {
public:
    explicit TableroFalso(uo::PantallaMiEquipoSinResultadosDuplicadosBase::AbrirOportunidad abrir, QWidget* parent)
        : ui::PantallaSeguimientoBase(parent), abrir_oportunidad(std::move(abrir)) {}
    bool cargador_agenda_activo() const override { return false; }
    void mostrar_estado(const QString& estado) override { estados.push_back(estado); }
    void actualizar() override { ++lecturas; }
    bool cargado_alguna_vez() const override { return cargado; }
    uo::PantallaMiEquipoSinResultadosDuplicadosBase::AbrirOportunidad abrir_oportunidad;
    std::vector<QString> estados;
    int lecturas = 0;
    bool cargado = false;
};

// Any link of the chain from 10 on, over test sources (the direction panel is a stand-in).
template <class Enlace>
struct Pantalla : Enlace {
    using Enlace::Enlace;
    std::function<void()> tras_objetivos;   // runs after the OBJETIVOS installer
    std::function<void()> tras_resultados;  // runs after the RESULTADOS installer
    typename Enlace::PanelDireccion _nuevo_panel_dir_v3() override {
        return {new QLabel(QStringLiteral("V3")), [] {}};
    }
    void _instalar_obj() override {
        Enlace::_instalar_obj();
        if (tras_objetivos) tras_objetivos();
    }
    void _instalar_resultados_v1() override {
        Enlace::_instalar_resultados_v1();
        if (tras_resultados) tras_resultados();
    }
};

template <class Enlace = uo::PantallaMiEquipo>
struct Banco {
    std::vector<Registro> oportunidades{caso(7, "Abarrotes Luna", 80), caso(8, "Bodega Sur", 60, "Ana")};
    std::atomic<bool> retener{false};
    QSemaphore paso;
    QSemaphore leido;  // a held read has taken its copy of the data
    std::atomic<int> guardados{0};
    std::vector<std::pair<QString, QString>> avisos_vistos;
    ui::kit::AvisosDatos avisos;
    TableroFalso* tablero = nullptr;
    std::unique_ptr<Pantalla<Enlace>> p;

    explicit Banco(const std::function<void(Pantalla<Enlace>&)>& antes = {}, bool instalar = true) {
        pruebas::nueva_carpeta_aplicacion("enlaces-equipo");
        me::ServiciosEquipo s;
        s.consultar = [this](const eq::Consulta&) {
            eq::DatosEquipo d;
            d.modelo.con_ventas = true;
            d.modelo.nombres_vendedores = {"Ana", "Bruno"};
            // The store as the read began: a change made while it is held is not in it.
            d.modelo.oportunidades = oportunidades;
            if (retener) {
                leido.release();
                paso.acquire();
            }
            return d;
        };
        s.hoy = [] { return Fecha(2026, 1, 15); };
        p = std::make_unique<Pantalla<Enlace>>(1, s, &avisos, nullptr, [](std::int64_t, int, const std::string&) {
            return core::servicios::panorama_integrado_v1::DatosPanorama{};
        });
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon, const QString& t, const QString& x) {
            avisos_vistos.push_back({t, x});
        };
        p->servicios_obj.consultar = [](std::int64_t, const std::string&, const std::string&) {
            return ui::equipo::objetivos_integrado_v1::Consulta{};
        };
        auto& so = p->servicios_opp;
        so.archivados = [] { return std::set<std::int64_t>{}; };
        so.hoy = [] { return Fecha(2026, 1, 15); };
        so.observacion = [](const op::Fila& f) { return op::texto(f.fila["detector"]); };
        so.elegible_condicion = [](const Registro&) { return false; };
        so.resumen = [](std::int64_t) { return op::ResumenSeguimiento{}; };
        so.guardar = [this](std::int64_t, std::int64_t, const std::string& responsable, const std::string& estado,
                            const std::string&, const std::optional<std::string>& fecha) {
            ++guardados;
            core::servicios::oportunidades_unificadas::ResultadoAsignacion r;
            r.responsable = responsable;
            r.estado = estado;
            r.fecha_proxima_gestion = fecha;
            return r;
        };
        p->servicios_res.analizar = [](std::int64_t, const std::vector<Registro>&, const std::optional<Fecha>&,
                                       const std::optional<Fecha>&) {
            return core::servicios::resultados_v1::ModeloResultadosGestion{};
        };
        p->servicios_res.hoy = [] { return Fecha(2026, 1, 15); };
        p->crear_tablero = [this](std::int64_t, auto abrir, QWidget* padre) {
            tablero = new TableroFalso(std::move(abrir), padre);
            return tablero;
        };
        if (antes) antes(*p);
        if (instalar) p->instalar();
    }
    QTabWidget* t() { return p->_tabs_equipo_v2; }
    QTabBar* nav() { return p->_nav_panorama; }
    bool quieto() {
        return esperar([&] { return !p->lector_activo() && !p->_panel_panorama->activo(); });
    }
    void cargado() {
        p->cargar();
        ASSERT_TRUE(quieto());
        ASSERT_TRUE(p->_datos);
    }
    std::int64_t actual() {
        auto* panel = p->_panel_opp_uni;
        return panel->actual ? op::id_o_cero(panel->actual->fila["oportunidad_id"]) : 0;
    }
};

std::vector<QString> textos(const QTabWidget* t) {
    std::vector<QString> v;
    for (int i = 0; i < t->count(); ++i) v.push_back(t->tabText(i));
    return v;
}
std::vector<QString> textos(const QTabBar* t) {
    std::vector<QString> v;
    for (int i = 0; i < t->count(); ++i) v.push_back(t->tabText(i));
    return v;
}

const std::vector<QString> CINCO = {"01 · PANORAMA", "02 · OBJETIVOS", "03 · DIRECCIÓN", "04 · OPORTUNIDADES",
                                    "05 · SEGUIMIENTO"};

// The assign dialog answered as a user would: Bruno, EN_GESTION, GUARDAR.
template <typename Panel>
void asignar_a_bruno_en_gestion(Panel& panel) {
    panel.dialogos.ejecutar = [](QDialog* d) {
        auto* da = dynamic_cast<uo::DialogoAsignarOportunidad*>(d);
        if (!da) return false;
        da->responsable->setEditText(QStringLiteral("Bruno"));
        for (auto& [codigo, boton] : da->botones)
            if (codigo == "EN_GESTION") boton->click();
        da->_aceptar_validado();
        return da->result() == QDialog::Accepted;
    };
}

TEST(EnlacesMiEquipo, CincoPestanasFinalesYLoQueQuedaFuera) {
    Banco<> b;
    auto& p = *b.p;
    ASSERT_TRUE(b.avisos_vistos.empty()) << b.avisos_vistos.front().second.toStdString();
    EXPECT_EQ(textos(b.t()), CINCO);
    EXPECT_EQ(textos(b.nav()), CINCO);
    EXPECT_EQ(b.t()->currentIndex(), 0);
    EXPECT_EQ(b.nav()->currentIndex(), 0);
    EXPECT_EQ(b.t()->widget(3), p._panel_opp_uni);
    EXPECT_EQ(b.t()->widget(4), b.tablero);
    EXPECT_EQ(p.panel_seguimiento_integrado(), b.tablero);
    EXPECT_TRUE(p.ofrece_seguimiento_integrado());
    EXPECT_TRUE(p.ofrece_abrir_oportunidad());
    // The results panel was built, then put aside as a hidden child.
    EXPECT_EQ(p._panel_resultados_v1, nullptr);
    const auto resultados = p.template findChildren<ui::equipo::PanelResultadosV1*>();
    ASSERT_EQ(resultados.size(), 1);
    EXPECT_EQ(resultados.front()->parentWidget(), &p);
    EXPECT_TRUE(resultados.front()->isHidden());
    // Earlier code reaches the opportunities page through the panel.
    EXPECT_EQ(p.pagina_oportunidades, p._panel_opp_uni);
    // The table's name follows the panel's view once the screen's own table
    // is a view; until then it keeps the replaced, hidden page's table.
    if constexpr (std::is_assignable_v<decltype(p.tabla_oportunidades)&, QTableView*>)
        EXPECT_EQ(p.tabla_oportunidades, p._panel_opp_uni->tabla);
    else EXPECT_FALSE(p.tabla_oportunidades->isVisibleTo(&p));
    EXPECT_EQ(p.familia, p._panel_opp_uni->familia);
    EXPECT_EQ(p.buscar_oportunidad, p._panel_opp_uni->buscar);
    // The inherited header: the three title labels and ACTUALIZAR, none from the board.
    EXPECT_EQ(p._seg_encabezado_heredado.size(), 4u);
    // Building loads nothing.
    EXPECT_FALSE(p._datos);
    EXPECT_EQ(b.tablero->lecturas, 0);
}

TEST(EnlacesMiEquipo, BarraEnPasoYEncabezadoPorPestana) {
    Banco<> b;
    auto& p = *b.p;
    p.resize(1366, 700);
    p.show();
    b.cargado();
    QWidget* titulo = p._seg_encabezado_heredado.front();
    const auto estado_filtros = [&] {
        return std::vector<bool>{p.periodo->isHidden(), p.vendedor->isHidden(), p.corte->isHidden()};
    };
    b.t()->setCurrentIndex(2);
    const auto en_direccion = estado_filtros();
    // Each change, from either bar, reaches the other.
    struct Paso {
        bool por_barra;
        int indice;
    };
    for (const Paso paso :
         {Paso{true, 3}, Paso{false, 4}, Paso{true, 2}, Paso{false, 3}, Paso{true, 0}, Paso{false, 4}}) {
        if (paso.por_barra) b.nav()->setCurrentIndex(paso.indice);
        else b.t()->setCurrentIndex(paso.indice);
        SCOPED_TRACE(paso.indice);
        EXPECT_EQ(b.t()->currentIndex(), paso.indice);
        EXPECT_EQ(b.nav()->currentIndex(), paso.indice);
        EXPECT_EQ(titulo->isHidden(), paso.indice == 4);
        if (paso.indice == 3 || paso.indice == 4) {
            EXPECT_EQ(estado_filtros(), std::vector<bool>({true, true, true}));
            for (auto* tarjeta : p.tarjetas) EXPECT_TRUE(tarjeta->isHidden());
            EXPECT_TRUE(p.lectura_gerencial->isHidden());
            EXPECT_TRUE(p.aviso->isHidden());
        }
        if (paso.indice == 2) EXPECT_EQ(estado_filtros(), en_direccion);
    }
    // Once on the board: the tab change asked its first read, once per change.
    QCoreApplication::processEvents();
    EXPECT_EQ(b.tablero->lecturas, 2);
}

// The seller filters shown above the pages: PANORAMA, OBJETIVOS and DIRECCIÓN
// each show one band; OPORTUNIDADES and SEGUIMIENTO none.
TEST(EnlacesMiEquipo, UnaSolaBandaDeFiltrosEnCualquierOrdenDeVisitas) {
    Banco<> b;
    auto& p = *b.p;
    p.resize(1366, 700);
    p.show();
    b.cargado();
    const auto bandas = [&] {
        int n = 0;
        for (auto* l : p.template findChildren<QLabel*>())
            if (l->text() == QStringLiteral("VENDEDOR") && l->isVisible() && !b.t()->isAncestorOf(l)) ++n;
        return n;
    };
    const std::vector<std::vector<int>> recorridos = {
        {3, 0}, {4, 0}, {3, 1}, {4, 1}, {3, 2}, {4, 2}, {1, 3, 4, 0}, {2, 4, 3, 1}, {0, 4, 2, 3, 0, 1, 4, 2}};
    for (const auto& recorrido : recorridos) {
        for (const int i : recorrido) {
            b.nav()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            SCOPED_TRACE(::testing::Message() << "recorrido de " << recorrido.size() << " pasos, pestaña " << i);
            EXPECT_EQ(bandas(), i <= 2 ? 1 : 0);
        }
    }
}

TEST(EnlacesMiEquipo, UnaCargaAntesDeLosDatosYElCasoPendienteSeEnfocaAlLlegar) {
    Banco<> b;
    auto& p = *b.p;
    b.retener = true;
    QSignalSpy inicios(p._lector, &me::ConsultaEquipo::iniciada);
    QSignalSpy fines(p._lector, &me::ConsultaEquipo::terminada);
    b.t()->setCurrentIndex(3);
    for (auto* tarjeta : p.tarjetas) EXPECT_TRUE(tarjeta->isHidden());
    ASSERT_TRUE(esperar([&] { return inicios.count() == 1; }));
    // Choosing the tab again and an open request while the read runs ask nothing more.
    b.t()->setCurrentIndex(0);
    b.t()->setCurrentIndex(3);
    EXPECT_TRUE(p.abrir_oportunidad(QVariantMap{{"oportunidad_id", 8}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(inicios.count(), 1);
    EXPECT_FALSE(p._lector->pendiente());
    b.paso.release();
    ASSERT_TRUE(esperar([&] { return fines.count() == 1; }));
    // The pending request is focused once the data arrived.
    ASSERT_TRUE(esperar([&] { return !p._abrir_opp_pendiente; }));
    EXPECT_EQ(b.actual(), 8);
    EXPECT_EQ(pv::fila_actual(p._panel_opp_uni->tabla), 0);
    EXPECT_EQ(p._panel_opp_uni->buscar->text(), "Bodega Sur");
    EXPECT_EQ(inicios.count(), 1);
    EXPECT_TRUE(b.avisos_vistos.empty());
}

TEST(EnlacesMiEquipo, AlmacenVacioTablaVaciaConSuConteo) {
    Banco<> b;
    b.oportunidades.clear();
    b.t()->setCurrentIndex(3);
    ASSERT_TRUE(esperar([&] { return b.p->_datos != nullptr; }));
    ASSERT_TRUE(b.quieto());
    QCoreApplication::processEvents();
    auto* panel = b.p->_panel_opp_uni;
    EXPECT_EQ(pv::filas(panel->tabla), 0);
    EXPECT_EQ(panel->info_filas->text().toStdString(), op::paginar(0, 0).info);
    EXPECT_FALSE(panel->b_mas->isVisibleTo(panel));
    const auto notas = panel->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(notas.begin(), notas.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Todavía no hay oportunidades asignadas a responsables.");
    }));
    // A request on an empty store: tab chosen, nothing focused, the reason told.
    EXPECT_FALSE(b.p->abrir_oportunidad(QVariantMap{{"oportunidad_id", 5}}));
    ASSERT_EQ(b.avisos_vistos.size(), 1u);
    EXPECT_EQ(b.avisos_vistos[0].first, "Abrir oportunidad");
}

TEST(EnlacesMiEquipo, SeguimientoYCasosLleganALaPestanaYAlCaso) {
    Banco<> b;
    auto& p = *b.p;
    b.cargado();
    // The window's state request: the board tab, the state, one read while never loaded.
    p.mostrar_seguimiento_integrado(QStringLiteral("POSPUESTO"));
    EXPECT_EQ(b.t()->currentWidget(), b.tablero);
    EXPECT_EQ(b.nav()->currentIndex(), 4);
    EXPECT_EQ(b.tablero->estados, std::vector<QString>({"POSPUESTO"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(b.tablero->lecturas, 2);  // the tab change's and the request's
    // A board that has read once is only shown.
    b.tablero->cargado = true;
    b.t()->setCurrentIndex(0);
    p.mostrar_seguimiento_integrado(QStringLiteral("HECHO"));
    QCoreApplication::processEvents();
    EXPECT_EQ(b.tablero->lecturas, 2);
    EXPECT_EQ(b.tablero->estados.back(), "HECHO");
    // ABRIR OPORTUNIDAD on the board focuses the case in OPORTUNIDADES.
    b.tablero->abrir_oportunidad(QVariantMap{{"clave_oportunidad", "7::RECUPERAR"}, {"cliente", "Abarrotes Luna"}});
    EXPECT_EQ(b.t()->currentWidget(), p._panel_opp_uni);
    EXPECT_EQ(b.nav()->currentIndex(), 3);
    EXPECT_EQ(b.actual(), 7);
    EXPECT_FALSE(p._abrir_opp_pendiente);
    // The agenda's route goes the same way; an unknown case stays pending and is told.
    p.abrir_oportunidad_desde_seguimiento(QVariantMap{{"oportunidad_id", 99}});
    ASSERT_TRUE(p._abrir_opp_pendiente);
    ASSERT_EQ(b.avisos_vistos.size(), 1u);
    EXPECT_EQ(b.avisos_vistos[0].first, "Abrir oportunidad");
}

TEST(EnlacesMiEquipo, SaltoDeDireccionEnfocaElCasoTambienTrasRecargarTodos) {
    Banco<> b;
    auto& p = *b.p;
    b.cargado();
    ui::equipo::direccion_v3::AnfitrionMiEquipo direccion(p);
    direccion.abrir_oportunidad({caso(8, "Bodega Sur", 60, "Ana"), {}});
    EXPECT_EQ(b.t()->currentWidget(), p._panel_opp_uni);
    EXPECT_EQ(b.actual(), 8);
    // With one seller chosen the case waits for the data of all sellers.
    b.t()->setCurrentIndex(0);
    p.vendedor->setCurrentIndex(p.vendedor->findData(QStringLiteral("Ana")));
    ASSERT_TRUE(b.quieto());
    QSignalSpy fines(p._lector, &me::ConsultaEquipo::terminada);
    direccion.abrir_oportunidad({caso(7, "Abarrotes Luna", 80), {}});
    EXPECT_EQ(p.vendedor->currentData().toString(), "TODOS");
    EXPECT_EQ(b.t()->currentWidget(), p._panel_opp_uni);
    ASSERT_TRUE(esperar([&] { return fines.count() == 1 && !p._abrir_opp_pendiente; }));
    EXPECT_EQ(b.actual(), 7);
    EXPECT_TRUE(b.avisos_vistos.empty());
}

TEST(EnlacesMiEquipo, GuardarRecargaElTableroYNoLosDatosDelEquipo) {
    Banco<> b;
    auto& p = *b.p;
    b.cargado();
    b.t()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    const auto secuencia = p._secuencia;
    const int lecturas_tablero = b.tablero->lecturas;
    QSignalSpy inicios(p._lector, &me::ConsultaEquipo::iniciada);
    QSignalSpy gestiones(&b.avisos, &ui::kit::AvisosDatos::gestion_registrada);
    ASSERT_TRUE(p.abrir_oportunidad(QVariantMap{{"oportunidad_id", 7}}));
    auto* panel = p._panel_opp_uni;
    asignar_a_bruno_en_gestion(*panel);
    panel->asignar();
    EXPECT_EQ(b.guardados, 1);
    // The other screens hear of it; the board's reload is queued.
    EXPECT_EQ(gestiones.count(), 1);
    EXPECT_EQ(b.tablero->lecturas, lecturas_tablero);
    QCoreApplication::processEvents();
    EXPECT_EQ(b.tablero->lecturas, lecturas_tablero + 1);
    // The screen's record carries the change in place, with the same load number.
    EXPECT_EQ(p._secuencia, secuencia);
    const auto& fila = p._datos->oportunidades.front().fila;
    EXPECT_EQ(op::texto(fila["responsable"]), "Bruno");
    EXPECT_EQ(op::texto(fila["estado"]), "EN_GESTION");
    // The team data were not read again for the screen's own notice.
    EXPECT_EQ(inicios.count(), 0);
    EXPECT_FALSE(p._lector->ranura()->vencida());
    // Another screen's notice still makes the data stale.
    emit b.avisos.gestion_registrada();
    EXPECT_TRUE(p._lector->ranura()->vencida());
    // DIRECCIÓN draws its counts and cards from all the cases: shown after
    // the save, it reads the team data once, and no more on a later visit.
    QSignalSpy fines(p._lector, &me::ConsultaEquipo::terminada);
    b.t()->setCurrentIndex(2);
    ASSERT_TRUE(esperar([&] { return fines.count() == 1; }));
    EXPECT_EQ(inicios.count(), 1);
    b.t()->setCurrentIndex(3);
    b.t()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(inicios.count(), 1);
}

// A save made while a read of the team data runs (the load's commit made the
// screen stale during its analysis): that read began before the save, so one
// more follows it, and the analysis' end reads again.
TEST(EnlacesMiEquipo, GuardarDuranteUnaLecturaLeeOtraVezAlTerminar) {
    Banco<> b;
    auto& p = *b.p;
    p.show();
    b.cargado();
    b.t()->setCurrentIndex(3);
    ASSERT_TRUE(b.quieto());
    ASSERT_TRUE(p.abrir_oportunidad(QVariantMap{{"oportunidad_id", 7}}));
    auto* panel = p._panel_opp_uni;
    asignar_a_bruno_en_gestion(*panel);
    QSignalSpy inicios(p._lector, &me::ConsultaEquipo::iniciada);
    QSignalSpy fines(p._lector, &me::ConsultaEquipo::terminada);
    b.retener = true;
    emit b.avisos.carga_confirmada(2);
    ASSERT_EQ(inicios.count(), 1);
    b.leido.acquire();
    panel->asignar();
    ASSERT_EQ(b.guardados, 1);
    b.oportunidades.front() = caso(7, "Abarrotes Luna", 80, "Bruno");  // the store holds the save
    b.retener = false;
    b.paso.release();
    const auto responsable = [&] { return op::texto(p._datos->oportunidades.front().fila["responsable"]); };
    ASSERT_TRUE(esperar([&] { return fines.count() == 2 && !p.lector_activo(); }));
    EXPECT_EQ(inicios.count(), 2);
    EXPECT_EQ(responsable(), "Bruno");
    // The analysis ends: the screen reads the store again, the save still in it.
    emit b.avisos.analisis_terminado();
    ASSERT_TRUE(esperar([&] { return fines.count() == 3 && !p.lector_activo(); }));
    EXPECT_EQ(inicios.count(), 3);
    EXPECT_EQ(responsable(), "Bruno");
}

TEST(EnlacesMiEquipo, ErrorDeInstaladorImpideLaPantalla) {
    struct Caso {
        const char* nombre;
        std::function<void(Pantalla<uo::PantallaMiEquipo>&)> preparar;
        const char* mensaje;
    };
    const auto renombrar = [](QTabWidget* t, const QString& palabra, const QString& nuevo) {
        t->setTabText(uo::pestana_con(t, palabra), nuevo);
    };
    const Caso casos[] = {
        {"sin OPORTUNIDADES",
         [&](auto& p) {
             p.tras_objetivos = [&p, renombrar] {
                 renombrar(p._tabs_equipo_v2, QStringLiteral("OPORTUNIDADES"), QStringLiteral("04 · CASOS"));
             };
         },
         "No existe pestaña OPORTUNIDADES"},
        {"sin RESULTADOS al hospedar",
         [&](auto& p) {
             p.tras_objetivos = [&p, renombrar] {
                 renombrar(p._tabs_equipo_v2, QStringLiteral("RESULTADOS"), QStringLiteral("06 · CIERRES"));
             };
         },
         "No existe pestaña RESULTADOS"},
        {"sin RESULTADOS al integrar SEGUIMIENTO",
         [&](auto& p) {
             p.tras_resultados = [&p, renombrar] {
                 renombrar(p._tabs_equipo_v2, QStringLiteral("RESULTADOS"), QStringLiteral("05 · CIERRES"));
             };
         },
         "No se localizaron OPORTUNIDADES/RESULTADOS para integrar SEGUIMIENTO."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Banco<> b(c.preparar, false);
        try {
            b.p->instalar();
            ADD_FAILURE() << "installed";
        } catch (const core::plataforma::ErrorEjecucion& e) {
            EXPECT_STREQ(e.what(), c.mensaje);
        }
    }
}

TEST(EnlacesMiEquipo, ResultadosHospedadosOcultanElEncabezadoHastaSalir) {
    // Link 10 alone still holds the results tab (link 11 takes it out).
    Banco<uo::PantallaMiEquipoSinResultadosDuplicadosBase> b;
    auto& p = *b.p;
    p.show();
    b.cargado();
    EXPECT_EQ(textos(b.t()), std::vector<QString>({"01 · PANORAMA", "02 · OBJETIVOS", "03 · DIRECCIÓN",
                                                   "04 · OPORTUNIDADES", "05 · SEGUIMIENTO", "06 · RESULTADOS"}));
    EXPECT_EQ(textos(b.nav()), textos(b.t()));
    ASSERT_TRUE(p._panel_resultados_v1);
    EXPECT_EQ(b.t()->widget(5), p._panel_resultados_v1);
    b.t()->setCurrentIndex(5);
    const auto snapshot = p._res_estado_superior;
    ASSERT_EQ(snapshot.size(), p.tarjetas.size() + 2);
    for (auto& w : p._res_encabezado_heredado) EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(p.aviso->isHidden());
    EXPECT_TRUE(p.periodo->isHidden());
    // Straight to OPORTUNIDADES: the snapshot stays and the cards stay hidden.
    b.t()->setCurrentIndex(3);
    EXPECT_FALSE(p._res_estado_superior.empty());
    EXPECT_TRUE(p.aviso->isHidden());
    b.t()->setCurrentIndex(1);
    EXPECT_TRUE(p._res_estado_superior.empty());
    for (auto& [w, visible] : snapshot) EXPECT_EQ(w->isHidden(), !visible);
    for (auto& w : p._res_encabezado_heredado) EXPECT_FALSE(w->isHidden());
}

}  // namespace
