/*
 * Builds the whole validation screen in one pass when it is constructed, from a summary, movement
 * rows and a duplicates notice that stay constant from then on. construir_interfaz stacks the
 * blocks returned by the crear_ methods, decides whether the import button can be pressed and
 * applies the style sheet at the end. The functions in detalle turn figures into Spanish text, and
 * an empty text from a note function means there is nothing to show. Object names tie the widgets
 * to the style sheet. Button clicks change nothing here: they emit signals, so a different reading
 * of the file needs a new screen with a new summary.
 */
#include "ui/importacion/validacion.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>

#include "ui/kit/modelo_tabla.hpp"
#include <QVBoxLayout>

#include <algorithm>

#include "core/plataforma/formato.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::importacion::validacion {

namespace pf = core::plataforma;

namespace {

using ui::kit::q;

// The label starts without a parent; the layout it is added to gives it one, and that parent
// deletes it. `nombre` is what the style sheet selects on, so null leaves the plain QLabel look.
// `ajuste` turns on word wrap, which long sentences need: an unwrapped label asks for the full
// width of its text.
QLabel* etiqueta(const QString& texto, const char* nombre = nullptr, bool ajuste = false) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    l->setWordWrap(ajuste);
    return l;
}

// A notice's frame: its title over a secondary line, the layout to fill.
QFrame* marco_aviso(QVBoxLayout*& layout, const char* nombre, const char* titulo, const char* texto) {
    auto* marco = new QFrame;
    marco->setObjectName(QString::fromLatin1(nombre));
    // Created on the frame itself, so whatever the caller later adds through the reference becomes
    // a child of the frame and is deleted with it.
    layout = new QVBoxLayout(marco);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(6);
    layout->addWidget(etiqueta(q(titulo), "estadoTitulo"));
    layout->addWidget(etiqueta(q(texto), "textoSecundario", true));
    return marco;
}

// The white card behind the quality, movement and capability sections. `layout` is an output: the
// pointer passed in is overwritten with the card's new layout, through which the caller adds its
// rows, `espacio` pixels apart.
QFrame* seccion(QVBoxLayout*& layout, int espacio) {
    auto* f = new QFrame;
    f->setObjectName("seccion");
    layout = new QVBoxLayout(f);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(espacio);
    return f;
}

// The rules match on object name, so renaming a widget on one side alone drops its look without
// any error. The first rule paints a grey background on every descendant; labels are made
// transparent so that they show the colour of the frame they sit on. The three calidad names are
// picked at run time by nivel_calidad.
const char* const ESTILO = R"(
QWidget { background-color: #F5F7FA; color: #344054; }
QLabel { background-color: transparent; }
QLabel#tituloValidacion { font-size: 26px; font-weight: 700; color: #172033; }
QLabel#descripcionValidacion { font-size: 14px; color: #667085; }
QFrame#estadoCorrecto { background-color: #ECFDF3; border: 1px solid #ABEFC6; border-radius: 9px; }
QFrame#estadoRevision, QFrame#avisoGuardadas, QFrame#avisoLectura { background-color: #FFFAEB; border: 1px solid #FEDF89; border-radius: 9px; }
QFrame#lecturasPorElegir { background-color: #FEF3F2; border: 1px solid #FECDCA; border-radius: 9px; }
QLabel#columnaPorElegir { color: #172033; font-size: 13px; font-weight: 700; }
QLabel#estadoTitulo { font-size: 15px; font-weight: 700; color: #172033; }
QFrame#tarjetaResumen { background-color: white; border: 1px solid #EAECF0; border-radius: 9px; }
QLabel#tituloTarjetaResumen { color: #667085; font-size: 12px; }
QLabel#valorTarjetaResumen { color: #172033; font-size: 18px; font-weight: 700; }
QLabel#notaTarjetaResumen { color: #B54708; font-size: 12px; }
QFrame#seccion { background-color: white; border: 1px solid #EAECF0; border-radius: 10px; }
QLabel#tituloSeccion { color: #172033; font-size: 17px; font-weight: 700; }
QLabel#textoSecundario { color: #667085; font-size: 13px; }
QLabel#textoAvisoLectura { color: #344054; font-size: 13px; }
QLabel#detalleLectura { color: #667085; font-size: 12px; margin-left: 4px; }
QLabel#calidadAlta { color: #027A48; font-weight: 700; }
QLabel#calidadMedia { color: #B54708; font-weight: 700; }
QLabel#calidadBaja { color: #B42318; font-weight: 700; }
QFrame#indicadorMovimiento { background-color: #F8FAFC; border: 1px solid #EAECF0; border-radius: 7px; }
QLabel#nombreMovimiento { color: #667085; font-size: 11px; font-weight: 600; }
QLabel#cantidadMovimiento { color: #172033; font-size: 17px; font-weight: 700; }
QLabel#capacidadDisponible { color: #027A48; font-weight: 600; }
QLabel#capacidadLimitada { color: #B54708; font-weight: 600; }
QLabel#avisoCapacidades { color: #B54708; font-size: 13px; }
QTableView { background-color: white; alternate-background-color: #F9FAFB; border: 1px solid #EAECF0; border-radius: 7px; gridline-color: #EAECF0; }
QHeaderView::section { background-color: #F2F4F7; color: #344054; border: none; border-bottom: 1px solid #D0D5DD; padding: 8px; font-weight: 600; }
QPushButton#botonPrincipal { background-color: #172033; color: white; border: none; border-radius: 7px; padding: 10px 24px; font-weight: 600; }
QPushButton#botonPrincipal:hover { background-color: #28364F; }
QPushButton#botonPrincipal:disabled { background-color: #D0D5DD; color: #98A2B3; }
QPushButton#botonSecundario { background-color: white; color: #344054; border: 1px solid #D0D5DD; border-radius: 7px; padding: 10px 24px; font-weight: 600; }
QPushButton#botonSecundario:hover { background-color: #F9FAFB; }
QPushButton#botonSecundario:disabled { background-color: #F9FAFB; color: #98A2B3; border: 1px solid #EAECF0; }
)";

}  // namespace

namespace detalle {

std::string cantidad(std::int64_t v) { return pf::miles_entero(v); }

std::string dinero(const std::optional<double>& v) {
    // A file without the amount's column has none: said as the mapping says it.
    return v ? pf::dinero(*v, 2) : std::string("No disponible");
}

std::string porcentaje(double v) { return pf::porcentaje(v, 1); }

std::string nota_sin_fecha(std::int64_t lineas, double importe) {
    // The empty result is what makes crear_tarjeta leave the note out. With 1 line and 200 the
    // text is "No incluye $200.00 de 1 línea sin fecha, que no se guardará."; any other positive
    // count takes the plural.
    if (lineas <= 0) return {};
    return "No incluye " + dinero(importe) + " de " + cantidad(lineas) +
           (lineas == 1 ? " línea sin fecha, que no se guardará." : " líneas sin fecha, que no se guardarán.");
}

// The first entry for `campo` that still has pending cells supplies the note.
// crear_tarjetas_resumen also uses the result as a test: a non-empty text for "fecha" means the
// dates are waiting.
std::string nota_por_elegir(const std::vector<core::normalizador::LecturaOfrecida>& por_elegir,
                            const std::string& campo) {
    for (const auto& c : por_elegir) {
        // An entry with nothing pending is passed over without ending the search, so a later entry
        // for the same field can still give the note.
        if (c.campo != campo || c.pendientes <= 0) continue;
        const bool una = c.pendientes == 1;
        // Dates get their own wording because their card shows a period, not a sum from which
        // values are missing.
        if (campo == "fecha")
            return "Sin " + std::string(una ? "la " : "las ") + cantidad(c.pendientes) +
                   (una ? " fecha que admite los dos órdenes" : " fechas que admiten los dos órdenes") +
                   ": el periodo espera el orden que elijas.";
        // For 3 pending cells in a column called Neto: "No incluye los 3 valores de la columna
        // 'Neto' que admiten las dos lecturas: esperan la que elijas."
        return "No incluye " + std::string(una ? "el " : "los ") + cantidad(c.pendientes) +
               (una ? " valor de la columna '" : " valores de la columna '") + c.columna + "' que " +
               (una ? "admite" : "admiten") + " las dos lecturas: " + (una ? "espera" : "esperan") + " la que elijas.";
    }
    return {};
}

const char* nivel_calidad(double valor) {
    if (valor >= 99) return "calidadAlta";
    if (valor >= 95) return "calidadMedia";
    return "calidadBaja";
}

// 34 pixels a row plus 45, held between 180 and 420. Three rows would give 147 and get 180; five
// give 215; twelve would give 453 and get 420, after which the table scrolls its rows.
int altura_tabla(int filas) { return std::min(420, std::max(180, 34 * filas + 45)); }

}  // namespace detalle

// The trailing underscores keep the parameters apart from the members, so that the body and
// everything it calls read the members and not the moved-from arguments. The interface can only be
// built once all three members are initialised.
PantallaValidacion::PantallaValidacion(core::validador::ResumenValidacion resumen_,
                                       std::vector<core::validador::FilaMovimientos> movimientos_,
                                       std::string aviso_guardadas_)
    : PantallaValidacionBase(nullptr),
      resumen(std::move(resumen_)),
      movimientos(std::move(movimientos_)),
      aviso_guardadas(std::move(aviso_guardadas_)) {
    construir_interfaz();
}

// Meant to run once per object: a QWidget accepts a single layout, and a second run would append
// to the button and label vectors again.
void PantallaValidacion::construir_interfaz() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(16);
    layout->addWidget(etiqueta(q("Validación de datos"), "tituloValidacion"));
    layout->addWidget(
        etiqueta(q("Orbel revisó la estructura y calidad del archivo antes de incorporarlo al histórico."),
                 "descripcionValidacion", true));
    // A file whose columns wait for the choice has one box, with the
    // choices, at the head of the page below; any other its state here.
    if (resumen.lecturas_por_elegir.empty()) layout->addWidget(crear_estado_general());
    if (!aviso_guardadas.empty()) layout->addWidget(crear_aviso_guardadas());

    // Only what goes into this area scrolls. The title, the state, the duplicates notice and the
    // button row stay in view however many reading notices there are.
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the area, so that the wrapping labels break their lines
    // to fit the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* contenido = new QWidget;
    auto* lc = new QVBoxLayout(contenido);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(18);
    if (!resumen.lecturas_por_elegir.empty()) lc->addWidget(crear_lecturas_por_elegir());
    if (!resumen.avisos_lectura.empty()) lc->addWidget(crear_aviso_lectura());
    lc->addWidget(crear_tarjetas_resumen());
    lc->addWidget(crear_seccion_calidad());
    lc->addWidget(crear_seccion_movimientos());
    lc->addWidget(crear_seccion_capacidades());
    // Takes up the spare height, so that on a tall window the blocks keep their size at the top
    // instead of being spread out.
    lc->addStretch();
    scroll->setWidget(contenido);
    layout->addWidget(scroll);

    auto* botones = new QHBoxLayout;
    boton_volver = new QPushButton(q("Volver al mapeo"));
    boton_volver->setObjectName("botonSecundario");
    boton_importar = new QPushButton(q("Importar al histórico"));
    boton_importar->setObjectName("botonPrincipal");
    botones->addWidget(boton_volver);
    botones->addStretch();
    botones->addWidget(boton_importar);
    layout->addLayout(botones);
    // The lambdas drop the checked flag that clicked carries and pass the request on as the
    // screen's own signal. Going back and storing are left to whoever is connected.
    connect(boton_volver, &QPushButton::clicked, this, [this] { emit volver_solicitado(); });
    connect(boton_importar, &QPushButton::clicked, this, [this] { emit continuar_solicitado(); });

    // Confirm rule: no import while a column's reading waits for the user's
    // choice, the commit would store nothing, or lines remain to review.
    if (!resumen.lecturas_por_elegir.empty()) {
        // The order of the branches decides which reason the tooltip gives when several hold: a
        // file with a waiting column and 12 lines to review asks for the reading first. Nothing in
        // this class enables the button later; choosing a reading only emits a signal.
        boton_importar->setEnabled(false);
        boton_importar->setToolTip(q("Primero elige cómo leer las columnas señaladas."));
    } else if (!resumen.rechazo.empty()) {
        boton_importar->setEnabled(false);
        boton_importar->setToolTip(q("El archivo no se puede importar: " + resumen.rechazo));
    } else if (resumen.lineas_revisar > 0) {
        boton_importar->setEnabled(false);
        boton_importar->setToolTip(q("Primero deben clasificarse los movimientos pendientes."));
    } else {
        boton_importar->setEnabled(true);
        boton_importar->setToolTip(QString());
    }

    // Comes last, when the widgets already have their object names: Qt does not restyle a widget
    // by itself if its name changes after the sheet was applied.
    aplicar_estilos();
}

// Used only when no column waits for a reading. The cases run from the most to the least specific:
// a rejection hides everything else, and the unreadable-values case must come before the clean
// one, whose condition it also meets. With nothing to review, no critical errors and 3 unreadable
// values the box is amber and gives the 3; with 2 lines to review as well, the general review text
// is shown and the 3 are not mentioned.
QWidget* PantallaValidacion::crear_estado_general() {
    const std::int64_t revisar = resumen.lineas_revisar;
    const std::int64_t errores = resumen.errores_criticos;
    auto* marco = new QFrame;
    auto* l = new QVBoxLayout(marco);
    l->setContentsMargins(18, 14, 18, 14);
    if (!resumen.rechazo.empty()) {
        // Nothing would be stored: said before the import is asked for.
        marco->setObjectName("estadoRevision");
        l->addWidget(etiqueta(q("\u26A0 El archivo no se puede importar"), "estadoTitulo"));
        // The reason is joined to the advice by a space alone, so `rechazo` has to end as a
        // finished sentence.
        l->addWidget(etiqueta(q(resumen.rechazo + " Corrige el archivo o el mapeo antes de importar."), nullptr, true));
    } else if (revisar == 0 && errores == 0 && resumen.valores_ilegibles > 0) {
        // Ready, but not without a word: some values cannot be read.
        marco->setObjectName("estadoRevision");
        l->addWidget(etiqueta(q("\u26A0 Archivo listo, con valores que no se pueden leer"), "estadoTitulo"));
        l->addWidget(etiqueta(q(pf::miles_entero(resumen.valores_ilegibles) +
                                (resumen.valores_ilegibles == 1 ? " valor escrito en el archivo no se puede leer"
                                                                : " valores escritos en el archivo no se pueden leer") +
                                ": los avisos de abajo dicen cuáles y qué se guardará en su lugar."),
                              nullptr, true));
    } else if (revisar == 0 && errores == 0) {
        marco->setObjectName("estadoCorrecto");
        l->addWidget(etiqueta(q("✓ Archivo listo para continuar"), "estadoTitulo"));
        l->addWidget(etiqueta(q("Los campos principales fueron identificados y no existen movimientos pendientes."),
                              nullptr, true));
    } else {
        marco->setObjectName("estadoRevision");
        l->addWidget(etiqueta(q("\u26A0 El archivo requiere revisión"), "estadoTitulo"));
        l->addWidget(etiqueta(q("Existen datos o movimientos que deben revisarse antes de continuar."), nullptr, true));
    }
    return marco;
}

QWidget* PantallaValidacion::crear_aviso_guardadas() {
    auto* marco = new QFrame;
    marco->setObjectName("avisoGuardadas");
    auto* l = new QVBoxLayout(marco);
    l->setContentsMargins(18, 14, 18, 14);
    l->addWidget(etiqueta(q("\u26A0 Posibles ventas duplicadas"), "estadoTitulo"));
    etiqueta_aviso_guardadas = etiqueta(q(aviso_guardadas), nullptr, true);
    l->addWidget(etiqueta_aviso_guardadas);
    return marco;
}

QWidget* PantallaValidacion::crear_aviso_lectura() {
    QVBoxLayout* l = nullptr;
    // Before the commit: what will be read and stored, or what would be
    // where nothing will.
    const bool se_guardara = resumen.lecturas_por_elegir.empty() && resumen.rechazo.empty();
    QFrame* marco = marco_aviso(
        l, "avisoLectura", se_guardara ? "\u26A0 Cómo se leerá el archivo" : "\u26A0 Cómo se leería el archivo",
        se_guardara ? "Revisa estas lecturas antes de importar: indican qué se guardará y qué no."
                    : "Nada se guardará así: estas lecturas indican qué se guardaría y qué no.");
    for (const auto& aviso : resumen.avisos_lectura) {
        auto* e = etiqueta(q("• " + aviso), "textoAvisoLectura", true);
        // Lets the user select a notice with the mouse and copy it, for instance to look up a
        // value in the sales file.
        e->setTextInteractionFlags(Qt::TextSelectableByMouse);
        etiquetas_aviso_lectura.push_back(e);
        l->addWidget(e);
    }
    // Where something other than its own cells decided a column, its other
    // readings are the user's to choose: the file is read again with one.
    for (const auto& elegible : resumen.lecturas_elegibles)
        for (const auto& opcion : elegible.opciones)
            if (opcion.admitida)
                botones_lectura.push_back(agregar_boton_lectura(l, core::normalizador::texto_boton(elegible, opcion),
                                                                core::normalizador::detalle_boton(elegible, opcion),
                                                                elegible.campo, opcion));
    return marco;
}

// Serves both the optional readings and the compulsory ones. It adds the row to `layout` but
// records the button nowhere: each caller stores the returned pointer in its own vector and
// decides whether the button is enabled.
QPushButton* PantallaValidacion::agregar_boton_lectura(QVBoxLayout* layout, const std::string& texto,
                                                       const std::string& detalle, const std::string& campo,
                                                       const core::calidad_datos_v3::OpcionLectura& opcion) {
    auto* fila = new QHBoxLayout;
    auto* boton = new QPushButton(q(texto));
    boton->setObjectName("botonSecundario");
    // The field and the reading are captured by value, since the click comes long after this call
    // and must not depend on references received as parameters.
    const QString c = q(campo);
    // A line-by-line reading has no single reading to send, so its signal carries the field alone;
    // the other sends the field with the reading chosen.
    if (opcion.por_linea) connect(boton, &QPushButton::clicked, this, [this, c] { emit lectura_por_linea_elegida(c); });
    else
        connect(boton, &QPushButton::clicked, this,
                [this, c, lectura = opcion.lectura] { emit lectura_elegida(c, lectura); });
    // The stretch after it keeps the button at the width of its text, at the left of the row.
    fila->addWidget(boton);
    fila->addStretch();
    layout->addLayout(fila);
    // The cells the reading reads by another, beneath its button: a button's
    // text does not wrap.
    if (!detalle.empty()) layout->addWidget(etiqueta(q(detalle), "detalleLectura", true));
    return boton;
}

// The buttons of all the columns go into one flat vector, column after column: with two columns of
// two readings each, entries 0 and 1 belong to the first and 2 and 3 to the second.
QWidget* PantallaValidacion::crear_lecturas_por_elegir() {
    QVBoxLayout* l = nullptr;
    QFrame* marco = marco_aviso(
        l, "lecturasPorElegir", "\u26A0 Elige cómo leer algunas columnas",
        "Algunas columnas admiten dos lecturas y la evidencia del archivo no decide cuál: elige una para cada "
        "columna antes de importar. Cada botón dice cómo se leería la columna entera (su suma o el periodo de sus "
        "fechas); donde la evidencia se inclina por una, esa va primero, marcada como sugerida. Los avisos de abajo "
        "dicen qué prueba cada lectura; nada se guarda hasta que elijas.");
    for (const auto& columna : resumen.lecturas_por_elegir) {
        l->addWidget(etiqueta(q(columna.titulo), "columnaPorElegir", true));
        // One most of the column's proofs contradict is shown with the cells
        // against it, and cannot be chosen.
        for (const auto& opcion : columna.opciones) {
            QPushButton* boton =
                agregar_boton_lectura(l, core::normalizador::texto_boton(columna, opcion),
                                      core::normalizador::detalle_boton(columna, opcion), columna.campo, opcion);
            // Readings that are not admitted stay visible but disabled, and so keep their place in
            // the vector. crear_aviso_lectura leaves them out instead, so positions in
            // botones_lectura count admitted readings only.
            boton->setEnabled(opcion.admitida);
            botones_por_elegir.push_back(boton);
        }
        // Neither order keeps the dates in the months their proofs show:
        // leaving the file unloaded is offered beside the two misdatings.
        if (const std::string nota = core::normalizador::ninguna_lectura_fiel(columna); !nota.empty()) {
            l->addWidget(etiqueta(q(nota), "detalleLectura", true));
            auto* no_cargar = new QPushButton(q("No cargar este archivo"));
            no_cargar->setObjectName("botonSecundario");
            // Giving up on the file is the same request as "Volver al mapeo" and emits the same
            // signal. This button is not kept in botones_por_elegir, which holds readings only.
            connect(no_cargar, &QPushButton::clicked, this, [this] { emit volver_solicitado(); });
            l->addWidget(no_cargar, 0, Qt::AlignLeft);
        }
    }
    return marco;
}

QWidget* PantallaValidacion::crear_tarjetas_resumen() {
    auto* w = new QWidget;
    auto* rejilla = new QGridLayout(w);
    rejilla->setContentsMargins(0, 0, 0, 0);
    rejilla->setSpacing(12);
    // The amounts are those of the lines that will be stored; the lines left
    // out for want of a date are told under them.
    // While a column waits for the choice, each card its cells feed says
    // what it leaves out: the date's lines, undated until the choice, are
    // left out of the amounts too.
    const auto& por_elegir = resumen.lecturas_por_elegir;
    // The note's text serves as the test here, so this flag and the note on the period card cannot
    // disagree.
    const bool fecha_espera = !detalle::nota_por_elegir(por_elegir, "fecha").empty();
    // Words the undated lines according to their cause. While the dates wait, 5 lines worth 1000
    // give "No incluye $1,000.00 de 5 líneas sin fecha leída: sus fechas esperan el orden que
    // elijas."; otherwise nota_sin_fecha says they will not be stored. With no such lines both
    // ways end in an empty text.
    const auto sin_fecha = [&](double importe) {
        if (!fecha_espera || resumen.lineas_sin_fecha <= 0)
            return detalle::nota_sin_fecha(resumen.lineas_sin_fecha, importe);
        return "No incluye " + detalle::dinero(importe) + " de " + detalle::cantidad(resumen.lineas_sin_fecha) +
               (resumen.lineas_sin_fecha == 1 ? " línea sin fecha leída" : " líneas sin fecha leída") +
               ": sus fechas esperan el orden que elijas.";
    };
    // Joins two notes with one space and returns the other when one is empty, so a card never gets
    // a stray space or a label with nothing in it.
    const auto juntas = [](std::string a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " " + b; };
    const std::string sin_fecha_neta =
        juntas(sin_fecha(resumen.venta_neta_sin_fecha), detalle::nota_por_elegir(por_elegir, "venta_neta"));
    // Without an amount with taxes the card already reads "No disponible", so it carries no note
    // about what that amount leaves out.
    const std::string sin_fecha_total = resumen.venta_con_impuestos
                                            ? juntas(sin_fecha(resumen.venta_con_impuestos_sin_fecha),
                                                     detalle::nota_por_elegir(por_elegir, "venta_con_impuestos"))
                                            : std::string();
    const struct {
        const char* titulo;
        std::string valor, nota;
    } tarjetas[] = {
        {"Filas del archivo", detalle::cantidad(resumen.filas_archivo), {}},
        {"Clientes identificados", detalle::cantidad(resumen.clientes), {}},
        {"Productos identificados", detalle::cantidad(resumen.productos), {}},
        {"Periodo", resumen.fecha_minima + "\na " + resumen.fecha_maxima,
         detalle::nota_por_elegir(por_elegir, "fecha")},
        {"Venta sin impuestos", detalle::dinero(resumen.venta_neta), sin_fecha_neta},
        {"Venta con impuestos", detalle::dinero(resumen.venta_con_impuestos), sin_fecha_total},
    };
    int posicion = 0;
    for (const auto& t : tarjetas) {
        // Fills the grid three to a row in the order of the array: position 4, the sale without
        // taxes, lands in row 1, column 1. Adding or moving a card only needs a change in the
        // array.
        rejilla->addWidget(crear_tarjeta(q(t.titulo), q(t.valor), q(t.nota)), posicion / 3, posicion % 3);
        ++posicion;
    }
    return w;
}

QWidget* PantallaValidacion::crear_tarjeta(const QString& titulo, const QString& valor, const QString& nota) {
    auto* tarjeta = new QFrame;
    tarjeta->setObjectName("tarjetaResumen");
    auto* l = new QVBoxLayout(tarjeta);
    l->setContentsMargins(18, 16, 18, 16);
    l->addWidget(etiqueta(titulo, "tituloTarjetaResumen"));
    l->addWidget(etiqueta(valor, "valorTarjetaResumen", true));
    // An empty label would still take up a line and the layout's spacing, so a card without a note
    // gets none.
    if (!nota.isEmpty()) l->addWidget(etiqueta(nota, "notaTarjetaResumen", true));
    return tarjeta;
}

QWidget* PantallaValidacion::crear_seccion_calidad() {
    QVBoxLayout* l = nullptr;
    QFrame* f = seccion(l, 10);
    l->addWidget(etiqueta(q("Calidad de los datos"), "tituloSeccion"));
    struct Fila {
        const char* nombre;
        const char* campo;  // the field whose reading may wait for a choice
        // On a scale of 0 to 100, as nivel_calidad expects: a share given as 0.995 would be styled
        // "calidadBaja".
        double valor;
    };
    const Fila filas[] = {
        {"Fechas válidas", "fecha", resumen.fechas_validas_pct},
        {"Clientes identificados", "", resumen.clientes_validos_pct},
        {"Productos identificados", "", resumen.productos_validos_pct},
        {"Venta neta válida", "venta_neta", resumen.venta_valida_pct},
    };
    // `campo` is the key asked of espera_lectura. While that field waits, the row shows a grey
    // text in place of the percentage and its colour, which would judge cells not yet read.
    for (const auto& [nombre, campo, valor] : filas) {
        auto* fila = new QHBoxLayout;
        fila->addWidget(etiqueta(q(nombre)));
        fila->addStretch();
        // A column that waits for its reading has no share to show yet.
        if (resumen.espera_lectura(campo))
            fila->addWidget(etiqueta(q("Espera la lectura que elijas"), "textoSecundario"));
        else fila->addWidget(etiqueta(q(detalle::porcentaje(valor)), detalle::nivel_calidad(valor)));
        l->addLayout(fila);
    }
    return f;
}

// The indicators come from the counters of the summary and the table from the movement rows, two
// separate inputs of the constructor.
QWidget* PantallaValidacion::crear_seccion_movimientos() {
    QVBoxLayout* l = nullptr;
    QFrame* f = seccion(l, 12);
    l->addWidget(etiqueta(q("Movimientos detectados"), "tituloSeccion"));
    l->addWidget(etiqueta(q("VENTA genera actividad comercial. AJUSTE afecta el resultado económico sin generar una "
                            "nueva compra. EXCLUIR no se incorporará al histórico."),
                          "textoSecundario", true));
    auto* indicadores = new QHBoxLayout;
    // REVISAR shows the same counter that keeps the import button disabled while it is above zero,
    // so the user sees here how many lines hold the import back.
    const std::pair<const char*, std::int64_t> tipos[] = {{"VENTA", resumen.lineas_venta},
                                                          {"AJUSTE", resumen.lineas_ajuste},
                                                          {"EXCLUIR", resumen.lineas_excluir},
                                                          {"REVISAR", resumen.lineas_revisar}};
    for (const auto& [nombre, lineas] : tipos) {
        indicadores->addWidget(crear_indicador_movimiento(q(nombre), q(detalle::cantidad(lineas))));
    }
    l->addLayout(indicadores);

    using Fila = core::validador::FilaMovimientos;
    auto* tabla = new QTableView;
    // Setting a model on a view does not make the view its owner, so the model is given the table
    // when it is created.
    auto* modelo = new kit::ModeloTabla(tabla);
    // Makes a column out of a pointer to one of the row's string members. The pointer is captured
    // by value because both functions are kept in the column and called after this lambda has
    // returned.
    const auto texto = [](std::string Fila::*campo) {
        kit::Columna<Fila> c;
        c.valor = [campo](const Fila& f) { return QVariant(q(f.*campo)); };
        c.texto = [campo](const Fila& f) { return q(f.*campo); };
        return c;
    };
    // The fourth column starts empty because its field is a number, which `texto` cannot take; it
    // is filled in below. Titles, alignment and resize modes all go by index, so reordering this
    // list means changing them too.
    std::vector<kit::Columna<Fila>> columnas = {
        texto(&Fila::tipo_documento), texto(&Fila::estado_documento), texto(&Fila::tratamiento), {}};
    columnas[0].titulo = q("Tipo de documento");
    columnas[1].titulo = q("Estado");
    columnas[2].titulo = q("Tratamiento");
    columnas[3].titulo = q("Líneas");
    // The value stays a number while the text beside it carries the thousands separators: 1234
    // against "1,234". The cast settles which QVariant constructor is used.
    columnas[3].valor = [](const Fila& f) { return QVariant(static_cast<qlonglong>(f.lineas)); };
    columnas[3].texto = [](const Fila& f) { return q(detalle::cantidad(f.lineas)); };
    columnas[3].alineacion = kit::ALINEAR_NUMERO;
    modelo->fijar_filas<Fila>(movimientos, std::move(columnas));
    tabla->setModel(modelo);
    tabla->verticalHeader()->setVisible(true);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setAlternatingRowColors(true);
    QHeaderView* h = tabla->horizontalHeader();
    // Has to come after setModel, since the header has no sections to configure until the model
    // supplies the columns. The document type takes the leftover width and the other three fit
    // their content.
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c : {1, 2, 3}) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // The row count is read from the model, so the rows must already be in it. This is only a
    // minimum: the layout may give the table more height.
    tabla->setMinimumHeight(detalle::altura_tabla(modelo->rowCount()));
    l->addWidget(tabla);
    return f;
}

QWidget* PantallaValidacion::crear_indicador_movimiento(const QString& nombre, const QString& cantidad) {
    auto* marco = new QFrame;
    marco->setObjectName("indicadorMovimiento");
    auto* l = new QVBoxLayout(marco);
    l->setContentsMargins(12, 10, 12, 10);
    l->addWidget(etiqueta(nombre, "nombreMovimiento"));
    l->addWidget(etiqueta(cantidad, "cantidadMovimiento"));
    return marco;
}

QWidget* PantallaValidacion::crear_seccion_capacidades() {
    QVBoxLayout* l = nullptr;
    QFrame* f = seccion(l, 10);
    l->addWidget(etiqueta(q("Capacidades disponibles"), "tituloSeccion"));
    l->addWidget(etiqueta(q("Orbel habilita sus análisis según la información real encontrada en el archivo."),
                          "textoSecundario", true));
    const auto& c = resumen.capacidades;
    const std::pair<bool, const char*> motores[] = {
        {c.recuperar, "\U0001F534 RECUPERAR"},
        {c.crecer, "\U0001F7E2 CRECER"},
        {c.proteger, "\U0001F7E0 VIZAZIZO"},
        {c.anticipar, "\U0001F535 ANTICIPAR"},
    };
    // An available capability never shows a limitation, even when the quantity is missing;
    // `sin_cantidad` only chooses between the two explanations for a limited one.
    for (const auto& [disponible, nombre] : motores) {
        auto* fila = new QHBoxLayout;
        fila->addWidget(etiqueta(q(nombre)));
        fila->addStretch();
        // The missing quantity is named on each capability it limits.
        fila->addWidget(disponible ? etiqueta(q("Disponible"), "capacidadDisponible")
                        : resumen.sin_cantidad
                            ? etiqueta(q("Limitado: las ventas no traen cantidad"), "capacidadLimitada")
                            : etiqueta(q("Limitado por datos disponibles"), "capacidadLimitada"));
        l->addLayout(fila);
    }
    // Said before the commit: which analyses the file cannot feed, and why.
    if (!resumen.aviso_analisis.empty()) l->addWidget(etiqueta(q(resumen.aviso_analisis), "avisoCapacidades", true));
    return f;
}

// A QWidget subclass does not paint the background from a style sheet unless this attribute is
// set. The sheet is set on the screen alone and reaches every widget inside it, including the
// content of the scroll area.
void PantallaValidacion::aplicar_estilos() {
    // The screen paints its own background, so its labels sit on one colour.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(q(ESTILO));
}

}  // namespace ui::importacion::validacion
