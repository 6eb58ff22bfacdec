/*
 * Each constructor hands its parent to the base screen and sets a fixed object name, by which Qt
 * lookups and style sheets can find the page.
 */
#include "ui/pantallas_provisionales.hpp"

namespace ui {

namespace {
void nombrar(QWidget* w, const char* nombre) { w->setObjectName(QString::fromLatin1(nombre)); }
}  // namespace

VisionGeneralVacia::VisionGeneralVacia(QWidget* parent) : PantallaVisionGeneralBase(parent) {
    nombrar(this, "pulsoVacio");
}

// The base is built before `pulso_`, so `this` can already serve as Qt parent of the nested page
// and will delete it.
ResumenVacio::ResumenVacio(QWidget* parent) : PantallaResumenBase(parent), pulso_(new VisionGeneralVacia(this)) {
    nombrar(this, "resumenVacio");
}

DatosVacio::DatosVacio(QWidget* parent) : PantallaDatosBase(parent) { nombrar(this, "datosVacio"); }

PronosticoVacio::PronosticoVacio(QWidget* parent) : PantallaPronosticoBase(parent) { nombrar(this, "pronosticoVacio"); }

MiEquipoVacio::MiEquipoVacio(QWidget* parent) : PantallaMiEquipoBase(parent) { nombrar(this, "miEquipoVacio"); }

AgendaVacia::AgendaVacia(QWidget* parent) : PantallaAgendaBase(parent) { nombrar(this, "agendaVacia"); }

ResultadosVacio::ResultadosVacio(QWidget* parent) : PantallaResultadosBase(parent) { nombrar(this, "resultadosVacio"); }

}  // namespace ui
