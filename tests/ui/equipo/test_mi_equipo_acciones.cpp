// Goal and assignment actions of the team screen on a temporary store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo_prueba.hpp"
#include "ui/equipo/mi_equipo.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/soporte_pantallas.hpp"

namespace {

using namespace ui::equipo::mi_equipo;
using pruebas::pantallas::esperar;
namespace pv = prueba_vista;

// Holds what a message box would have shown, so a test can compare the text without opening a
// modal window.
struct Aviso {
    QMessageBox::Icon icono;
    QString titulo, texto;
};

struct Tienda : pruebas::equipo::Equipo {
    std::int64_t op = 0;
    Tienda() {
        ed::migrar_metas(con);
        venta("2024-05-10", "ANA", 100.0);
        op = oportunidad({.ejecucion = ejecucion("2024-05-31"), .cliente = 1});
    }
};

// Runs the real screen against the store, so a Tienda must be declared first in the test: the
// constructor already loads data. Locals die in reverse order, so the screen also goes before the
// store.
struct Pantalla {
    // Declared before p so that it outlives the screen, whose notice handler appends to it through
    // the captured this.
    std::vector<Aviso> avisos;
    std::unique_ptr<PantallaMiEquipo> p;
    Pantalla() {
        auto s = ServiciosEquipo::predeterminadas(1);
        // Fixes the date, so the screen does not depend on the clock; the sale and the goal under
        // test belong to May, the month before.
        s.hoy = [] { return Fecha(2024, 6, 10); };
        p = std::make_unique<PantallaMiEquipo>(1, s);
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon i, const QString& t, const QString& x) {
            avisos.push_back({i, t, x});
        };
        p->instalar();
        recargar();
    }
    // Starts a read only when none is running, so after a write it just waits for the reload which
    // that write began. The ASSERT leaves this method alone; the test that called it goes on after
    // a timeout.
    void recargar() {
        if (!p->lector_activo()) p->cargar();
        ASSERT_TRUE(esperar([&] { return !p->lector_activo(); }));
    }
};

TEST(MiEquipoAcciones, MetaDefinidaYDuplicadoRechazado) {
    Tienda a;
    Pantalla s;
    auto& p = *s.p;
    ASSERT_TRUE(s.avisos.empty());
    ASSERT_EQ(pv::filas(p.tabla_metas), 1);
    p.tabla_metas->selectRow(0);
    std::vector<double> iniciales;
    // Stands in for the amount dialog. It returns 1500 on both runs, so the first call saves a
    // goal and the second one offers the same goal again, which must be refused.
    p.dialogos.importe = [&](QWidget*, const QString& titulo, const QString& etiqueta, double inicial) {
        iniciales.push_back(inicial);
        EXPECT_EQ(titulo, "Meta comercial mensual");
        EXPECT_EQ(etiqueta, "Meta de ANA para 2024-05 (importe neto):");
        return std::optional<double>(1500.0);
    };
    p.editar_meta();
    EXPECT_TRUE(p.lector_activo());  // a write reloads
    s.recargar();
    EXPECT_EQ(pv::celda(p.tabla_metas, 0, 2), "$1,500");
    p.tabla_metas->selectRow(0);
    p.editar_meta();
    EXPECT_FALSE(p.lector_activo());  // a refusal does not
    ASSERT_EQ(s.avisos.size(), 1u);
    EXPECT_EQ(s.avisos[0].titulo, "No se guardó la meta");
    EXPECT_EQ(s.avisos[0].texto, "Ese vendedor ya tiene esa meta; no se guardó un duplicado.");
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_metas_eventos"), 1);
    // With no goal saved the dialog opens on 1000; once 1500 is stored it opens on that. Two
    // entries also show that the refusal came after the dialog had been answered.
    EXPECT_EQ(iniciales, (std::vector<double>{1000.0, 1500.0}));

    // History, then a refused cancel path: No in the question writes nothing.
    p.ver_historial_meta();
    ASSERT_EQ(s.avisos.size(), 2u);
    EXPECT_EQ(s.avisos[1].titulo, "Metas: ANA / 2024-05");
    EXPECT_TRUE(s.avisos[1].texto.contains(" · Meta definida · $1,500\n"));
    p.dialogos.pregunta = [](QWidget*, const QString&, const QString&) { return false; };
    p.quitar_meta();
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_metas_eventos"), 1);
    // Nothing selected: only the notice.
    p.tabla_metas->setCurrentIndex(QModelIndex());
    p.editar_meta();
    EXPECT_EQ(s.avisos.back().texto, "Selecciona una fila de OBJETIVOS.");
}

TEST(MiEquipoAcciones, AsignacionYDuplicadoRechazado) {
    Tienda a;
    Pantalla s;
    auto& p = *s.p;
    ASSERT_EQ(pv::filas(p.tabla_oportunidades), 1);
    p.tabla_oportunidades->selectRow(0);
    // The handler below holds this by reference, so a later assignment changes what it types
    // without installing a new one.
    QString nombre = "ANA";
    p.dialogos.ejecutar = [&](QDialog* d) {
        auto* dialogo = qobject_cast<DialogoAsignacion*>(d);
        EXPECT_NE(dialogo, nullptr);
        if (dialogo) dialogo->responsable->setEditText(nombre);
        return true;
    };
    p.asignar();
    s.recargar();
    EXPECT_EQ(pv::celda(p.tabla_oportunidades, 0, 4), "ANA");
    p.tabla_oportunidades->selectRow(0);
    p.asignar();
    EXPECT_FALSE(p.lector_activo());
    ASSERT_EQ(s.avisos.size(), 1u);
    EXPECT_EQ(s.avisos[0].titulo, "Error al asignar");
    EXPECT_EQ(s.avisos[0].texto, "La oportunidad ya tiene ese responsable; no se duplicó la asignación.");
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_asignaciones"), 1);
    nombre = "";
    // The row is still selected because the refusal before it did not reload. A blank name is
    // stopped with its own notice, and the count stays at 1.
    p.asignar();
    EXPECT_EQ(s.avisos.back().titulo, "Responsable requerido");
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_asignaciones"), 1);

    p.dialogos.pregunta = [](QWidget*, const QString&, const QString& texto) {
        EXPECT_EQ(texto, "¿Retirar la responsabilidad de ANA para CLIENTE UNO?\nNo se borra el historial.");
        return true;
    };
    p.retirar();
    s.recargar();
    EXPECT_EQ(pv::celda(p.tabla_oportunidades, 0, 4), "SIN ASIGNAR");
    p.tabla_oportunidades->selectRow(0);
    p.ver_historial();
    EXPECT_EQ(s.avisos.back().titulo, "Historial de responsables");
    EXPECT_TRUE(s.avisos.back().texto.contains(
        " · Responsable retirado · Sin responsable\nResponsabilidad retirada por gerencia\n\n"));
    // The earlier assignment is still listed beside the withdrawal, so withdrawing adds an event
    // and keeps the old one.
    EXPECT_TRUE(s.avisos.back().texto.contains(" · Responsable asignado · ANA\n"));
}

}  // namespace
