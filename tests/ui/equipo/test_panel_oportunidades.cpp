// The unified opportunities panel on its own: paging, reselection, cards,
// saving and withdrawing through replaced services, the dialog's checks and
// focusing one case.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "ui/equipo/_oportunidades_integrado_v1_base_v18.hpp"

namespace {

namespace uo = ui::equipo::oportunidades;
namespace op = core::servicios::oportunidades_panel;
using core::plataforma::Registro;
using core::plataforma::Valor;
using ui::equipo::mi_equipo::RegistroEquipo;

Valor t(const std::string& s) { return Valor{s}; }

Registro caso(std::int64_t id, const std::string& cliente, double score, const std::string& responsable = "",
              const std::string& estado = "", const std::string& familia = "RECUPERAR") {
    return {{"oportunidad_id", Valor{id}},
            {"clave_oportunidad", t(std::to_string(id) + "::" + familia)},
            {"cliente", t(cliente)},
            {"familia", t(familia)},
            {"score", Valor{score}},
            {"responsable", t(responsable)},
            {"estado", t(estado)},
            {"detector", t("Caída de compra")}};
}

struct Mensaje {
    QMessageBox::Icon icono;
    QString titulo;
    QString texto;
};

struct Banco {
    std::shared_ptr<RegistroEquipo> datos = std::make_shared<RegistroEquipo>();
    std::uint64_t secuencia = 1;
    std::vector<Mensaje> mensajes;
    int guardados = 0, retiros = 0, resumenes = 0, avisos_gestion = 0, refrescos = 0;
    bool falla_condicion = false;
    bool resumen_falla = false;
    // What the fake dialog run does before it presses save; nothing: cancel.
    std::function<void(uo::DialogoAsignarOportunidad&)> en_dialogo;
    std::unique_ptr<uo::PanelOportunidadesUnificadas> panel;

    void poner(std::vector<Registro> oportunidades, std::vector<Registro> supervision = {}) {
        auto d = std::make_shared<RegistroEquipo>();
        for (auto& r : oportunidades) d->oportunidades.push_back({std::move(r), {}});
        for (auto& r : supervision) d->supervision.push_back({std::move(r), {}});
        d->modelo.nombres_vendedores = {"Ana", "Bruno"};
        datos = d;
        ++secuencia;
    }

    uo::PanelOportunidadesUnificadas& crear() {
        uo::AnfitrionPanel a;
        a.datos = [this] { return std::shared_ptr<const RegistroEquipo>(datos); };
        a.secuencia = [this] { return secuencia; };
        a.gestion_registrada = [this] { ++avisos_gestion; };
        a.refrescar_seguimiento = [this] { ++refrescos; };
        uo::ServiciosPanel s;
        s.archivados = [] { return std::set<std::int64_t>{}; };
        s.hoy = [] { return *core::plataforma::fecha_desde_iso("2024-06-15"); };
        s.observacion = [](const op::Fila& f) { return op::texto(f.fila["detector"]); };
        s.elegible_condicion = [](const Registro& r) { return op::texto(r["familia"]) == "CRECER"; };
        s.guardar = [this](std::int64_t, std::int64_t, const std::string& responsable, const std::string& estado,
                           const std::string&, const std::optional<std::string>& fecha) {
            ++guardados;
            core::servicios::oportunidades_unificadas::ResultadoAsignacion r;
            r.responsable = responsable;
            r.estado = estado;
            r.fecha_proxima_gestion = fecha;
            return r;
        };
        s.retirar = [this](std::int64_t, std::int64_t) { ++retiros; };
        s.guardar_condicion = [this](std::int64_t, const Registro&, const std::string&,
                                     const std::optional<std::string>&, const std::string&) {
            if (falla_condicion) throw core::plataforma::ErrorValor("Esta señal no admite una condición comercial persistente.");
        };
        s.historial = [](std::int64_t, const Registro&) { return std::string("Todavía no hay historial."); };
        s.resumen = [this](std::int64_t) {
            ++resumenes;
            op::ResumenSeguimiento r;
            r.leido = !resumen_falla;
            if (r.leido) r.situacion = "Llamada hecha";
            return r;
        };
        ui::equipo::mi_equipo::DialogosEquipo d;
        d.aviso = [this](QWidget*, QMessageBox::Icon i, const QString& titulo, const QString& texto) {
            mensajes.push_back({i, titulo, texto});
        };
        d.pregunta = [](QWidget*, const QString&, const QString&) { return true; };
        d.ejecutar = [this](QDialog* dialogo) {
            auto* da = dynamic_cast<uo::DialogoAsignarOportunidad*>(dialogo);
            if (!da || !en_dialogo) return false;
            en_dialogo(*da);
            da->_aceptar_validado();
            return da->result() == QDialog::Accepted;
        };
        panel = std::make_unique<uo::PanelOportunidadesUnificadas>(a, nullptr, s, d);
        return *panel;
    }
    QString celda(int fila, int col) { return panel->tabla->item(fila, col)->text(); }
};

TEST(PanelOportunidadesUi, VacioYPaginas) {
    Banco b;
    auto& p = b.crear();
    b.datos = nullptr;
    p.cargar_desde_controlador();
    EXPECT_EQ(p.tabla->rowCount(), 0);
    EXPECT_EQ(p.info_filas->text().toStdString(),
              "Mostrando 0 de 0. Usa búsqueda o filtros para localizar cualquier oportunidad.");
    EXPECT_FALSE(p.b_asignar->isEnabled());
    EXPECT_FALSE(p.b_retirar->isEnabled());
    ASSERT_EQ(p.layout_responsables->count(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(p.layout_responsables->itemAt(0)->widget())->text().toStdString(),
              "Todavía no hay oportunidades asignadas a responsables.");

    std::vector<Registro> muchos;
    for (int i = 1; i <= 400; ++i) muchos.push_back(caso(i, "Cliente " + std::to_string(i), 50.0));
    b.poner(muchos);
    p.cargar_desde_controlador();
    EXPECT_EQ(p.tabla->rowCount(), 150);
    EXPECT_FALSE(p.b_mas->isHidden());
    p.b_mas->click();
    EXPECT_EQ(p.tabla->rowCount(), 300);
    p.cargar_desde_controlador();  // same data: the page reached stays
    EXPECT_EQ(p.tabla->rowCount(), 300);
    p.b_mas->click();
    EXPECT_EQ(p.tabla->rowCount(), 400);
    EXPECT_TRUE(p.b_mas->isHidden());
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text().toStdString(), "400");
    b.poner(muchos);  // a new load with equal content goes back to one page
    p.cargar_desde_controlador();
    EXPECT_EQ(p.tabla->rowCount(), 150);
    EXPECT_TRUE(p.info_filas->text().startsWith(QStringLiteral("Mostrando 150 de 400.")));
}

TEST(PanelOportunidadesUi, CeldasTarjetasYFiltros) {
    Banco b;
    b.poner({caso(1, "Acme", 72.5, "Bruno", "PENDIENTE"), caso(2, "beta", 73.5, "Ana", "HECHO", "CRECER"),
             caso(3, "Gamma", 10, "", "", "VIZAZIZO"), caso(4, "Delta", 10, "Bruno", "EN_GESTION")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_EQ(p.tabla->rowCount(), 4);
    EXPECT_EQ(b.celda(0, 0), QStringLiteral("beta"));
    EXPECT_EQ(b.celda(0, 2), QStringLiteral("74"));
    EXPECT_EQ(b.celda(0, 4), QStringLiteral("HECHA"));
    EXPECT_EQ(b.celda(1, 2), QStringLiteral("72"));
    EXPECT_EQ(b.celda(1, 5), QStringLiteral("—"));
    EXPECT_EQ(b.celda(3, 3), QStringLiteral("Por asignar"));
    EXPECT_EQ(b.celda(3, 6), QStringLiteral("VER"));
    // The cells carry the row record itself.
    EXPECT_EQ(p.tabla->item(0, 5)->data(Qt::UserRole).value<uo::FilaPtr>(), p.filas[0]);
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text(), QStringLiteral("1"));
    EXPECT_EQ(p.kpis["EN_GESTION"]->text(), QStringLiteral("2"));
    EXPECT_EQ(p.kpis["CERRADAS"]->text(), QStringLiteral("1"));
    // Family chooser in code order with Proteger; responsible cards by count, then name.
    QStringList familias;
    for (int i = 0; i < p.familia->count(); ++i) familias << p.familia->itemText(i);
    EXPECT_EQ(familias, (QStringList{"Todas las familias", "Crecer", "Recuperar", "Proteger"}));
    auto* primera = qobject_cast<QFrame*>(p.layout_responsables->itemAt(0)->widget());
    ASSERT_NE(primera, nullptr);
    EXPECT_EQ(primera->findChildren<QLabel*>().front()->text(), QStringLiteral("BRUNO"));
    // A filter repaints at once and leaves the cards' counts alone.
    p.responsable_filtro->setCurrentIndex(p.responsable_filtro->findData(QStringLiteral("Ana")));
    EXPECT_EQ(p.tabla->rowCount(), 1);
    EXPECT_EQ(p.kpis["EN_GESTION"]->text(), QStringLiteral("2"));
}

TEST(PanelOportunidadesUi, LaBusquedaEsperaUnaPausaYReseleccionaLaLectura) {
    Banco b;
    b.poner({caso(1, "Acme", 90), caso(2, "Beta", 80)});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    ASSERT_TRUE(p.actual);
    EXPECT_EQ(op::texto(p.actual->fila["cliente"]), "Acme");
    QSignalSpy disparos(p._timer_busqueda, &QTimer::timeout);
    p.buscar->setText(QStringLiteral("b"));
    p.buscar->setText(QStringLiteral("be"));
    ASSERT_TRUE(disparos.wait(5000));
    EXPECT_EQ(disparos.count(), 1);
    // Beta now sits at the same position 0: the reading and actions follow it.
    ASSERT_EQ(p.tabla->rowCount(), 1);
    ASSERT_TRUE(p.actual);
    EXPECT_EQ(op::texto(p.actual->fila["cliente"]), "Beta");
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("Beta")));
}

TEST(PanelOportunidadesUi, ResumenFallidoNoSeGuardaYLosDatosNuevosLoRenuevan) {
    Banco b;
    b.poner({caso(1, "Acme", 90)});
    auto& p = b.crear();
    b.resumen_falla = true;
    p.cargar_desde_controlador();
    EXPECT_EQ(b.resumenes, 1);
    b.resumen_falla = false;
    p.detalle();
    EXPECT_EQ(b.resumenes, 2);  // the failure was not kept
    p.detalle();
    EXPECT_EQ(b.resumenes, 2);  // the good summary is
    EXPECT_TRUE(p.det->toPlainText().contains(QStringLiteral("Llamada hecha")));
    b.poner({caso(1, "Acme", 90)});
    p.cargar_desde_controlador();
    EXPECT_EQ(b.resumenes, 3);  // new data reads again
}

TEST(PanelOportunidadesUi, GuardarRefrescaLaFilaYLosConteos) {
    Banco b;
    b.poner({caso(1, "Acme", 90), caso(2, "Beta", 80, "", "", "CRECER")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    p.asignacion_filtro->setCurrentIndex(p.asignacion_filtro->findData(QStringLiteral("SIN_RESPONSABLE")));
    ASSERT_EQ(p.tabla->rowCount(), 2);
    b.en_dialogo = [](uo::DialogoAsignarOportunidad& d) { d.responsable->setEditText(QStringLiteral("Ana")); };
    p.asignar();
    EXPECT_EQ(b.guardados, 1);
    EXPECT_EQ(op::texto(p.filas[0]->fila["responsable"]), "Ana");
    // The row leaves the filtered table and the footer follows.
    EXPECT_EQ(p.tabla->rowCount(), 1);
    EXPECT_TRUE(p.info_filas->text().startsWith(QStringLiteral("Mostrando 1 de 1.")));
    EXPECT_EQ(p.responsable_filtro->findData(QStringLiteral("Ana")), 1);
    EXPECT_EQ(p.kpis["POR_ASIGNAR"]->text(), QStringLiteral("1"));
    EXPECT_EQ(b.avisos_gestion, 1);
    ASSERT_FALSE(b.mensajes.empty());
    EXPECT_EQ(b.mensajes.back().titulo, QStringLiteral("Oportunidad actualizada"));
    EXPECT_EQ(b.mensajes.back().texto, QStringLiteral("Ana · PENDIENTE"));
    QCoreApplication::processEvents();
    EXPECT_EQ(b.refrescos, 1);

    // A refused condition warns and keeps the saved management.
    b.falla_condicion = true;
    b.en_dialogo = [](uo::DialogoAsignarOportunidad& d) {
        d.responsable->setEditText(QStringLiteral("Bruno"));
        d.botones[3].second->setChecked(true);  // HECHO
        d.guardar_condicion->setChecked(true);
        d.motivo_condicion->setPlainText(QStringLiteral("Precio pactado"));
    };
    p.asignar();
    EXPECT_EQ(op::texto(p.filas[1]->fila["estado"]), "HECHO");
    ASSERT_GE(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[b.mensajes.size() - 2].titulo, QStringLiteral("Gestión guardada · condición no guardada"));

    // Withdraw puts it back among the unassigned.
    p.asignacion_filtro->setCurrentIndex(0);
    p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{2}}}});
    ASSERT_TRUE(p.b_retirar->isEnabled());
    p.retirar();
    EXPECT_EQ(b.retiros, 1);
    EXPECT_EQ(op::texto(p.filas[1]->fila["responsable"]), "");
    EXPECT_FALSE(p.b_retirar->isEnabled());
}

TEST(PanelOportunidadesUi, ChequeosDelDialogoLoDejanAbierto) {
    Banco b;
    b.poner({caso(1, "Acme", 90, "", "", "CRECER")});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    struct Caso {
        std::function<void(uo::DialogoAsignarOportunidad&)> preparar;
        const char* titulo;
    };
    const std::vector<Caso> casos{
        {[](auto& d) { d.responsable->setEditText(QStringLiteral("   ")); }, "Responsable requerido"},
        {[](auto& d) { d.responsable->setEditText(QString(91, QChar('a'))); }, "No se pudo guardar"},
        {[](auto& d) { d.responsable->setEditText(QStringLiteral("Sin Vendedor Identificado")); }, "No se pudo guardar"},
        {[](auto& d) { d.comentario->setPlainText(QString(501, QChar('x'))); }, "No se pudo guardar"},
        {[](auto& d) {
             d.botones[3].second->setChecked(true);
             d.guardar_condicion->setChecked(true);
             d.motivo_condicion->setPlainText(QStringLiteral("  "));
         },
         "Motivo requerido"},
    };
    for (const auto& c : casos) {
        b.mensajes.clear();
        uo::DialogoAsignarOportunidad d(*p.filas[0], {"Ana"}, nullptr, QStringLiteral("Asignar oportunidad"), true,
                                        QStringLiteral("señal"), p.dialogos);
        c.preparar(d);
        const QString escrito = d.comentario->toPlainText();
        d._aceptar_validado();
        EXPECT_NE(d.result(), QDialog::Accepted) << c.titulo;
        ASSERT_EQ(b.mensajes.size(), 1u) << c.titulo;
        EXPECT_EQ(b.mensajes[0].titulo.toStdString(), c.titulo);
        EXPECT_EQ(d.comentario->toPlainText(), escrito);  // the entries stay
    }
    // Leaving HECHO unchecks the condition; the summary follows the state.
    uo::DialogoAsignarOportunidad d(*p.filas[0], {" R1 ", "R1", "", "r2", "Á3"}, nullptr,
                                    QStringLiteral("Asignar oportunidad"), true, QString(), p.dialogos);
    EXPECT_EQ(d.responsable->count(), 3);
    EXPECT_EQ(d.responsable->currentText(), QStringLiteral("R1"));
    d.botones[3].second->setChecked(true);
    d.guardar_condicion->setChecked(true);
    EXPECT_FALSE(d.motivo_condicion->isHidden());
    d.botones[1].second->setChecked(true);
    EXPECT_FALSE(d.guardar_condicion->isChecked());
    EXPECT_TRUE(d.motivo_condicion->isHidden());
    EXPECT_EQ(d.resumen_guardar->text(),
              QStringLiteral("RESUMEN · Responsable: R1  ·  Estado: EN GESTIÓN  ·  Próxima gestión: No aplica"));
    EXPECT_EQ(d.condicion_datos(), std::nullopt);
}

TEST(PanelOportunidadesUi, EnfocarPorIdClaveYClienteConSusAvisos) {
    Banco b;
    std::vector<Registro> muchos;
    for (int i = 1; i <= 160; ++i) muchos.push_back(caso(i, "Mismo", 50.0 + i, "", "", i % 2 ? "CRECER" : "RECUPERAR"));
    muchos.push_back(caso(500, "Único", 1.0));
    b.poner(muchos);
    auto& p = b.crear();
    p.cargar_desde_controlador();
    p.estado_filtro->setCurrentIndex(2);

    EXPECT_TRUE(p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{500}}}}));
    EXPECT_EQ(op::texto(p.actual->fila["cliente"]), "Único");
    EXPECT_EQ(p.estado_filtro->currentIndex(), 0);
    EXPECT_EQ(p.buscar->text(), QStringLiteral("Único"));
    EXPECT_EQ(p.tabla->currentRow(), 0);

    EXPECT_TRUE(p.enfocar_oportunidad({{"clave_seguimiento", t("159::CRECER")}}));
    EXPECT_EQ(op::id_o_cero(p.actual->fila["oportunidad_id"]), 159);

    EXPECT_TRUE(p.enfocar_oportunidad({{"cliente", t("único")}, {"familia", t("recuperar")}}));
    EXPECT_EQ(op::id_o_cero(p.actual->fila["oportunidad_id"]), 500);
    EXPECT_TRUE(b.mensajes.empty());

    // Two candidates: no unique case.
    EXPECT_FALSE(p.enfocar_oportunidad({{"cliente", t("Mismo")}}));
    ASSERT_EQ(b.mensajes.size(), 1u);
    EXPECT_TRUE(b.mensajes[0].texto.startsWith(QStringLiteral("No fue posible identificar")));
    // Found but beyond the first page of its client's rows.
    EXPECT_FALSE(p.enfocar_oportunidad({{"oportunidad_id", Valor{std::int64_t{1}}}}));
    ASSERT_EQ(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[1].texto, QStringLiteral("La oportunidad existe, pero no pudo enfocarse en la tabla actual."));
}

TEST(PanelOportunidadesUi, HistorialYEvidenciaSinIdentificador) {
    Banco b;
    Registro sin_id = caso(0, "Sin id", 10);
    b.poner({sin_id});
    auto& p = b.crear();
    p.cargar_desde_controlador();
    p.historial();
    ASSERT_EQ(b.mensajes.size(), 1u);
    EXPECT_EQ(b.mensajes[0].titulo, QStringLiteral("Historial de la oportunidad"));
    p.filas[0]->fila.poner("oportunidad_id", t("x"));
    p.abrir_evidencia_oportunidad(p.filas[0]);
    ASSERT_EQ(b.mensajes.size(), 2u);
    EXPECT_EQ(b.mensajes[1].texto, QStringLiteral("La oportunidad seleccionada no tiene un identificador válido."));
}

}  // namespace
