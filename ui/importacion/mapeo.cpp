/*
 * Builds the screen on which a user checks which file column feeds each field, starting from
 * proposals computed elsewhere. The constructor stores the columns and proposals, then builds one
 * row per proposal: a combo box, a confidence label and, where several columns compete, a note.
 * From then on the combo boxes hold the state: a manual change updates only the label beside it,
 * and the proposals stay as they came. Pressing the continue button reads the combo boxes into a
 * selection and emits it; the back button emits a signal without data.
 */
#include "ui/importacion/mapeo.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVariant>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "ui/kit/rueda.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::importacion::mapeo {

namespace pf = core::plataforma;

namespace {

using ui::kit::q;

// The "#" selectors match the object names set in the code below, so a name changed on one side
// only loses its style without any error. An id rule outranks a type rule whatever their order,
// which is how a label such as confianzaAlta gets its own colour.
const char* const ESTILO = R"(
QWidget { background-color: #F5F7FA; }
QLabel { background-color: transparent; }
QLabel#tituloMapeo { font-size: 26px; font-weight: 700; color: #172033; }
QLabel#descripcionMapeo { color: #667085; font-size: 14px; }
QFrame#cabeceraMapeo { background-color: #EAECF0; border-radius: 7px; }
QFrame#cabeceraMapeo QLabel { font-weight: 600; color: #344054; }
QFrame#filaMapeo { background-color: white; border: 1px solid #EAECF0; border-radius: 7px; }
QLabel#avisoCompetenciaMapeo { background-color: #FFFAEB; border: 1px solid #FEDF89; border-radius: 7px; padding: 8px 12px; color: #B54708; font-size: 13px; }
QLabel#notaCompetenciaMapeo { color: #B54708; font-size: 12px; }
QComboBox { background-color: white; border: 1px solid #D0D5DD; border-radius: 6px; padding: 7px 10px; color: #344054; }
QComboBox:hover { border: 1px solid #98A2B3; }
QLabel#confianzaAlta { color: #027A48; font-weight: 600; }
QLabel#confianzaMedia { color: #B54708; font-weight: 600; }
QLabel#confianzaRevisar { color: #B42318; font-weight: 600; }
QLabel#confianzaNo { color: #98A2B3; }
QLabel#confianzaConfirmada { color: #175CD3; font-weight: 600; }
QPushButton#botonPrincipal { background-color: #172033; color: white; border: none; border-radius: 7px; padding: 10px 24px; font-weight: 600; }
QPushButton#botonPrincipal:hover { background-color: #28364F; }
QPushButton#botonSecundario { background-color: white; color: #344054; border: 1px solid #D0D5DD; border-radius: 7px; padding: 10px 24px; font-weight: 600; }
QPushButton#botonSecundario:hover { background-color: #F9FAFB; }
)";

}  // namespace

// Both members must be filled before the build, which reads them to create the rows. An exception
// from a row, such as the one for an unknown field, leaves through this constructor.
PantallaMapeo::PantallaMapeo(std::vector<std::string> columnas_archivo_, core::mapeador::Propuestas propuestas_)
    : PantallaMapeoBase(nullptr), columnas_archivo(std::move(columnas_archivo_)), propuestas(std::move(propuestas_)) {
    construir_interfaz();
}

void PantallaMapeo::construir_interfaz() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(15);

    auto* titulo = new QLabel(q("Mapeo de columnas"));
    titulo->setObjectName("tituloMapeo");
    layout->addWidget(titulo);
    auto* descripcion = new QLabel(
        q("Orbel propuso automáticamente las columnas. Revisa las asignaciones y corrige solo lo necesario."));
    descripcion->setObjectName("descripcionMapeo");
    descripcion->setWordWrap(true);
    layout->addWidget(descripcion);
    std::size_t en_competencia = 0;
    // Each comparison adds 0 or 1: competencia texts "", "x" and "y" give 2 and the plural
    // wording, while a single one gives "1 campo tiene". With a count of zero no notice is created
    // and aviso_competencia is not assigned here.
    for (const auto& propuesta : propuestas) en_competencia += !propuesta.competencia.empty();
    if (en_competencia > 0) {
        aviso_competencia = new QLabel(
            q("\u26A0 " + pf::miles_entero(static_cast<std::int64_t>(en_competencia)) +
              (en_competencia == 1 ? " campo tiene" : " campos tienen") +
              " más de una columna posible; la elegida y el motivo se indican bajo cada uno. Revísalos antes de "
              "continuar."));
        aviso_competencia->setObjectName("avisoCompetenciaMapeo");
        aviso_competencia->setWordWrap(true);
        layout->addWidget(aviso_competencia);
    }

    auto* cabecera = new QFrame;
    cabecera->setObjectName("cabeceraMapeo");
    auto* lc = new QHBoxLayout(cabecera);
    lc->setContentsMargins(15, 10, 15, 10);
    auto* c1 = new QLabel(q("Campo Orbel"));
    // The widths 270, 350 (minimum) and 130 are repeated in agregar_fila, as are the side margins
    // of 15. Change them in both places or the headings drift away from their columns.
    c1->setFixedWidth(270);
    auto* c2 = new QLabel(q("Columna del archivo"));
    c2->setMinimumWidth(350);
    auto* c3 = new QLabel(q("Confianza"));
    c3->setFixedWidth(130);
    lc->addWidget(c1);
    lc->addWidget(c2);
    lc->addWidget(c3);
    layout->addWidget(cabecera);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* contenido = new QWidget;
    layout_filas = new QVBoxLayout(contenido);
    layout_filas->setContentsMargins(0, 0, 0, 0);
    layout_filas->setSpacing(6);
    // Needs layout_filas, created just above. The order of the proposals becomes the order of the
    // rows and of the pairs in the emitted selection.
    for (const auto& propuesta : propuestas) agregar_fila(propuesta.campo_orbel, propuesta);
    // Takes up the spare height below the last row, so a short list stays packed at the top.
    layout_filas->addStretch();
    scroll->setWidget(contenido);
    layout->addWidget(scroll);

    auto* botones = new QHBoxLayout;
    auto* volver = new QPushButton(q("Volver"));
    volver->setObjectName("botonSecundario");
    auto* seguir = new QPushButton(q("Continuar"));
    seguir->setObjectName("botonPrincipal");
    botones->addWidget(volver);
    botones->addStretch();
    botones->addWidget(seguir);
    layout->addLayout(botones);

    connect(volver, &QPushButton::clicked, this, [this] { emit volver_solicitado(); });
    connect(seguir, &QPushButton::clicked, this, [this] {
        // Receivers report their own failures; whatever still escapes stays
        // out of the event loop.
        try {
            continuar();
        } catch (const std::exception& e) {
            qWarning("PantallaMapeo: %s", pf::describir(e).c_str());
        } catch (...) {
            qWarning("PantallaMapeo: error desconocido");
        }
    });

    // Runs once the widgets exist and carry their object names, so the first styling already sees
    // the right names and needs no repolish.
    aplicar_estilos();
}

void PantallaMapeo::agregar_fila(const std::string& campo_orbel, const core::mapeador::Propuesta& propuesta) {
    auto* fila = new QFrame;
    fila->setObjectName("filaMapeo");
    auto* lv = new QVBoxLayout(fila);
    lv->setContentsMargins(15, 8, 15, 8);
    lv->setSpacing(4);
    auto* lf = new QHBoxLayout;
    lf->setContentsMargins(0, 0, 0, 0);
    lv->addLayout(lf);

    const core::mapeador::CampoOrbel* campo = core::mapeador::campo_orbel(campo_orbel);
    // A proposal must name a field known to core::mapeador; the pointer is dereferenced on the
    // next line.
    if (!campo) throw pf::ErrorClave("Campo Orbel desconocido: " + campo_orbel);
    auto* nombre = new QLabel(q(campo->obligatorio ? campo->nombre + " *" : campo->nombre));
    nombre->setFixedWidth(270);

    auto* combo = new QComboBox;
    combo->setMinimumWidth(350);
    // Scrolling the list of fields never changes a choice.
    ui::rueda_solo_con_foco(combo);
    // The null data, not the text, marks "no column", so a file column titled "No disponible"
    // remains a valid choice. Being the first item, this entry is also the current one until
    // another is selected.
    combo->addItem(q("No disponible"), QVariant());
    for (const auto& columna : columnas_archivo) combo->addItem(q(columna), q(columna));
    if (propuesta.campo_origen && !propuesta.campo_origen->empty()) {
        // findData gives -1 when the proposed column is not among the file's columns, and the
        // combo box then stays on "No disponible". If a column name is repeated, the first match
        // is selected.
        const int indice = combo->findData(q(*propuesta.campo_origen));
        if (indice >= 0) combo->setCurrentIndex(indice);
    }

    auto* confianza = new QLabel;
    confianza->setFixedWidth(130);
    actualizar_confianza(confianza, propuesta.confianza, core::mapeador::nivel_confianza(propuesta.confianza));

    // Connected only now, so the preselection counts as no manual change.
    connect(combo, &QComboBox::currentIndexChanged, this,
            [this, combo, confianza](int) { cambio_manual(combo, confianza); });

    combos.emplace_back(campo_orbel, combo);
    lf->addWidget(nombre);
    lf->addWidget(combo);
    lf->addWidget(confianza);
    if (!propuesta.competencia.empty()) {
        auto* nota = new QLabel(q(propuesta.competencia));
        nota->setObjectName("notaCompetenciaMapeo");
        nota->setWordWrap(true);
        notas_competencia.emplace_back(campo_orbel, nota);
        lv->addWidget(nota);
    }
    layout_filas->addWidget(fila);
}

void PantallaMapeo::actualizar_confianza(QLabel* label, double confianza, const std::string& estado) {
    // The number is printed before "%" without scaling, so confidence is expected on a 0 to 100
    // scale: 87 with "ALTA" reads "Alta · 87%". A state other than the three tested drops the
    // figure. Only the name is set here; a call after the style sheet is applied would also need
    // the repolish done in cambio_manual.
    const std::string porcentaje = pf::fijo(confianza, 0) + "%";
    if (estado == "ALTA") {
        label->setText(q("Alta · " + porcentaje));
        label->setObjectName("confianzaAlta");
    } else if (estado == "MEDIA") {
        label->setText(q("Media · " + porcentaje));
        label->setObjectName("confianzaMedia");
    } else if (estado == "REVISAR") {
        label->setText(q("Revisar · " + porcentaje));
        label->setObjectName("confianzaRevisar");
    } else {
        label->setText(q("No disponible"));
        label->setObjectName("confianzaNo");
    }
}

// Runs on index changes after the row is built. Returning to the proposed column also shows
// "Confirmado"; the original percentage is not restored.
void PantallaMapeo::cambio_manual(QComboBox* combo, QLabel* label) {
    if (combo->currentData().isNull()) {
        label->setText(q("No disponible"));
        label->setObjectName("confianzaNo");
    } else {
        label->setText(q("Confirmado"));
        label->setObjectName("confianzaConfirmada");
    }
    // Qt does not re-evaluate id selectors when an object name changes, so without this pair the
    // label would keep its previous colour.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Gives one pair per row, including rows without a column: "A" set to "Fecha" and "B" unset yield
// {A, "Fecha"} and {B, nullopt}. Choices pass through unchecked, so a field marked " *" can arrive
// empty and one column can serve two fields.
Seleccion PantallaMapeo::seleccion() const {
    Seleccion r;
    r.reserve(combos.size());
    for (const auto& [campo, combo] : combos) {
        const QVariant dato = combo->currentData();
        if (dato.isNull()) {
            r.emplace_back(campo, std::nullopt);
        } else {
            r.emplace_back(campo, dato.toString().toStdString());
        }
    }
    return r;
}

// Directly connected receivers run inside this emit, so their exceptions come back through here.
// The button's handler catches them; other callers must do so themselves.
void PantallaMapeo::continuar() { emit continuar_solicitado(seleccion()); }

void PantallaMapeo::aplicar_estilos() {
    // The screen paints its own background, so its labels sit on one colour.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(q(ESTILO));
}

}  // namespace ui::importacion::mapeo
