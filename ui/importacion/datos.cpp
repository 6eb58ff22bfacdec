/*
 * Shows the state of a company's sales history and the entry points for loading a file or deleting
 * the demo data. The constructor wires a background reading, builds the widgets and requests the
 * first read; each later refresh goes through `actualizar_datos`. A read ends in `mostrar_estado`,
 * which fills the indicators, the table and the status line, or in `mostrar_error`. Picking a file
 * or asking for the deletion is only passed on to the callbacks given by the owner, behind a guard
 * that turns exceptions into status text. `numero` and `fecha_corta` give the stored values, which
 * may be null or of mixed types, one displayed form.
 */
#include "ui/importacion/datos.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/estilo.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::importacion::datos {

namespace pf = core::plataforma;

namespace {

using kit::q;

// Text of a value as the screen shows a plain field.
std::string texto(const Valor& v) {
    // Null becomes empty text, which lets `o_raya` treat a missing value and an empty string
    // alike.
    if (pf::es_nulo(v)) return "";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return pf::texto_valor(v);
}

// The text of a value, "—" when empty or missing.
QString o_raya(const Valor& v) {
    const std::string t = texto(v);
    return t.empty() ? q("—") : q(t);
}

// The object name is what ties the label to its rule in `ESTILO`; a misspelt one fails silently
// and leaves the label without that style.
QLabel* etiqueta(const QString& texto, const char* nombre, bool ajuste = false) {
    auto* l = new QLabel(texto);
    l->setObjectName(QString::fromLatin1(nombre));
    l->setWordWrap(ajuste);
    return l;
}

// Hands back two things: the frame as the result and its new layout through the reference, which
// the caller then fills. `abajo` sets the bottom margin alone; the other three are the same for
// each panel.
QFrame* panel(QVBoxLayout*& layout, int abajo, int espacio) {
    auto* p = new QFrame;
    p->setObjectName("datosPanel");
    layout = new QVBoxLayout(p);
    layout->setContentsMargins(19, 15, 19, abajo);
    layout->setSpacing(espacio);
    return p;
}

// `%1` is replaced by the font family in `construir`, so any other `%` followed by a digit in this
// text would disturb that call. The names after `#` have to match those passed to `setObjectName`.
const char* const ESTILO = R"(
QWidget#paginaDatos { background:#FCFBFD; color:#241E30; font-family:'Segoe UI', %1; }
QLabel#datosMicro { color:#7943BD; font-size:11px; font-weight:750; letter-spacing:1px; }
QLabel#datosTitulo { color:#241E30; font-size:29px; font-weight:780; }
QLabel#datosSubtitulo { color:#241E30; font-size:18px; font-weight:730; }
QLabel#datosAyuda { color:#70695F; font-size:11px; }
QFrame#indicadorDato { background:#FFFFFF; border:1px solid #E7E0ED; border-top:3px solid #7943BD; }
QLabel#datoEtiqueta { color:#845AB2; font-size:10px; font-weight:750; padding-top:2px; }
QLabel#datoValor { color:#241E30; font-size:22px; font-weight:750; }
QLabel#datoDetalle { color:#746D62; font-size:11px; }
QFrame#datosPanel { background:#FFFFFF; border:1px solid #E7E0ED; }
QLabel#datosArchivo { background:#F0ECE3; border:1px solid #E1DACD; color:#4B453F; padding:10px; font-size:12px; }
QLabel#datosPasoNum { color:#7943BD; font-size:15px; font-weight:750; }
QLabel#datosPaso { color:#241E30; font-size:12px; font-weight:700; }
QPushButton#datosPrincipal { background:#241E30; color:white; padding:11px 15px; border:none; font-size:11px; font-weight:750; text-align:left; }
QPushButton#datosPrincipal:hover { background:#7943BD; }
QPushButton#datosSecundario { background:#FFFFFF; color:#241E30; padding:9px 12px; border:1px solid #CEC6BA; font-size:11px; font-weight:700; }
QPushButton#datosSecundario:hover { background:#EEE9DF; }
QTableView { background:#FFFFFF; alternate-background-color:#F2EFE8; color:#272622; border:none; font-size:11px; }
QHeaderView::section { background:#F4EFF9; color:#4E483F; border:none; padding:7px; font-weight:700; }
QTableView::item { padding:4px 6px; }
)";

// The history table asks the page for no more than its minimum height and
// grows into the room the page has left (up to its maximum). The scrolled page
// is laid out at its preferred height, so a taller wish would push the bottom
// of the history card under the window's status bar on a short window.
class TablaHistorial : public QTableView {
public:
    using QTableView::QTableView;
    // With the limits set in `construir` this asks for 156 pixels, and the layout may stretch the
    // table up to 245. The width keeps the usual hint.
    QSize sizeHint() const override { return {QTableView::sizeHint().width(), minimumHeight()}; }
};

// The columns of the history: the texts of the stored values, each its own tooltip.
std::vector<kit::Columna<CargaHistorial>> columnas_historial() {
    using F = const CargaHistorial&;
    // Value, text and tooltip all come from the same function, so they cannot disagree. It is
    // captured by value because the column outlives this call.
    const auto columna = [](const char* titulo, std::function<QString(F)> texto, bool numero) {
        kit::Columna<CargaHistorial> c;
        c.titulo = q(titulo);
        c.valor = [texto](F f) { return QVariant(texto(f)); };
        c.texto = texto;
        c.ayuda = [texto](F f) { return QVariant(texto(f)); };
        c.alineacion = numero ? kit::ALINEAR_NUMERO : kit::ALINEAR_TEXTO;
        return c;
    };
    // `construir` sets the header's resize modes by position in this list, with the file name at
    // 1, so inserting or moving a column means revising those indexes.
    return {
        columna(
            "Fecha de carga", [](F c) { return q(fecha_corta(c.fecha_carga)); }, false),
        columna(
            "Archivo", [](F c) { return o_raya(c.nombre_archivo); }, false),
        columna(
            "Líneas",
            [](F c) {
                // Null is caught here because `numero` would turn it into 0, and an unknown line
                // count must not read as an empty file.
                return std::holds_alternative<std::monostate>(c.filas_archivo) ? q("—") : q(numero(c.filas_archivo));
            },
            true),
        columna(
            "Guardados", [](F c) { return q(numero(c.filas_importadas)); }, true),
        columna(
            "Excluidos", [](F c) { return q(numero(c.filas_excluidas)); }, true),
        columna(
            "Duplicados", [](F c) { return q(numero(c.filas_duplicadas)); }, true),
        // Lines read but not stored: they carry no readable date.
        columna(
            "Sin fecha",
            [](F c) {
                // The same distinction as for the lines: a dash says the count was not recorded, a
                // 0 that no line lacked a date.
                return std::holds_alternative<std::monostate>(c.filas_sin_fecha) ? q("—")
                                                                                 : q(numero(c.filas_sin_fecha));
            },
            true),
        columna(
            "Estado", [](F c) { return o_raya(c.estado); }, false),
    };
}

const char* const TEXTO_SIN_ARCHIVO = "Aún no has elegido un archivo";
// Written each time a read starts; `mostrar_estado` or `mostrar_error` then replaces it.
const char* const TEXTO_CONSULTANDO = "Consultando el histórico local…";

}  // namespace

// ============================================================ formats

std::string numero(const Valor& valor) {
    // The result for whatever cannot be read as a number: null, text without a number, infinity or
    // NaN all show as 0. Callers that need to tell "unknown" from zero check for null first.
    std::int64_t n = 0;
    if (const auto* b = std::get_if<bool>(&valor)) {
        n = *b ? 1 : 0;
    } else if (const auto* i = std::get_if<std::int64_t>(&valor)) {
        n = *i;
    } else if (const auto* d = std::get_if<double>(&valor)) {
        // Outside the integer range nothing sensible can be shown: 0.
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) n = pf::truncar_a_entero(*d);
    } else if (const auto* s = std::get_if<std::string>(&valor)) {
        // The integer reading goes first because a double holds whole numbers exactly only up to
        // 2^53, so a long count would lose its last digits. Text such as "12.7" falls to the
        // second reading and loses its decimals.
        if (auto e = pf::entero_desde_texto(*s)) {
            // No range check is needed on this path, while the real one below is limited to
            // 9.2e18, just under the largest 64-bit integer (about 9.223e18), so its conversion
            // cannot overflow.
            n = *e;
        } else if (auto r = pf::real_desde_texto(*s); r && std::isfinite(*r) && std::fabs(*r) < 9.2e18) {
            n = pf::truncar_a_entero(*r);
        }
    }
    return pf::miles_entero(n);
}

// Turns "2024-03-05T14:30:00" into "05/03/2024 14:30" and "2024-03-05" into "05/03/2024". Null and
// blank text both give "Sin registro".
std::string fecha_corta(const Valor& valor) {
    if (pf::es_nulo(valor)) return "Sin registro";
    const std::string recortado = pf::recortar(texto(valor));
    if (recortado.empty()) return "Sin registro";
    // Working on code points makes the positions and cuts below count characters, so a cut cannot
    // split an accented letter into broken UTF-8.
    const std::u32string t = pf::a_codigos(recortado);
    // Only the length and the two dashes are tested; the digits are not validated.
    if (t.size() >= 10 && t[4] == U'-' && t[7] == U'-') {
        std::u32string corta = t.substr(8, 2) + U"/" + t.substr(5, 2) + U"/" + t.substr(0, 4);
        // 16 characters is the length of "2024-03-05 14:30", the shortest text with a full hour
        // and minute. Seconds and anything after them are dropped.
        if (t.size() >= 16 && (t[10] == U' ' || t[10] == U'T')) corta += U" " + t.substr(11, 5);
        return pf::desde_codigos(corta);
    }
    // Text in another shape is shown as it came, limited to 19 characters, the length of a full
    // date and time with seconds. Shorter text passes whole.
    return pf::desde_codigos(t.substr(0, 19));
}

// ============================================================ screen

IndicadorDato::IndicadorDato(const QString& titulo, const QString& descripcion) {
    setObjectName("indicadorDato");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 16, 15);
    layout->setSpacing(6);
    layout->addWidget(etiqueta(q(pf::mayusculas(titulo.toStdString())), "datoEtiqueta"));
    // The only label kept as a member, since the title and description do not change. It shows a
    // dash until the first read answers.
    valor = etiqueta(q("—"), "datoValor");
    layout->addWidget(valor);
    layout->addWidget(etiqueta(descripcion, "datoDetalle", true));
}

// The order in the body matters: the reading's handlers use `boton_actualizar`, `estado` and the
// indicators, which exist only after `construir`, so the first request has to be the last step.
PantallaDatos::PantallaDatos(CallbackArchivo callback_archivo_, std::int64_t empresa_id_, QWidget* parent,
                             CallbackEliminarDemo callback_eliminar_demo_)
    : PantallaDatosBase(parent),
      callback_archivo(std::move(callback_archivo_)),
      callback_eliminar_demo(std::move(callback_eliminar_demo_)),
      empresa_id(empresa_id_) {
    // Kept as a replaceable function, so the file choice can be supplied without opening the
    // system dialog. An empty string means that the user cancelled.
    dialogo_archivo = [](QWidget* padre) {
        return QFileDialog::getOpenFileName(
            padre, q("Seleccionar archivo de ventas"), QString(),
            q("Archivos de ventas (*.xlsx *.xlsm *.csv);;Excel (*.xlsx *.xlsm);;CSV (*.csv)"));
    };
    _lector = new kit::RanuraLectura(this);
    _lector->configurar<EstadoDatos>(
        [this] {
            // The id is copied before the job is made, so the job carries its own value and does
            // not reach into the screen.
            const std::int64_t empresa = empresa_id;
            return std::function<EstadoDatos()>([empresa] { return leer_estado_datos(empresa); });
        },
        [this](EstadoDatos&& r) { mostrar_estado(r); }, [this](const QString& m) { mostrar_error(m); });
    connect(_lector, &kit::RanuraLectura::iniciada, this, [this] {
        boton_actualizar->setEnabled(false);
        estado->setText(q(TEXTO_CONSULTANDO));
    });
    connect(_lector, &kit::RanuraLectura::terminada, this, [this] {
        // Asks the slot instead of simply enabling, so the button stays off if another read is
        // already active when this one ends.
        boton_actualizar->setEnabled(!_lector->activa());
        emit lectura_atendida();
    });
    construir();
    actualizar_datos();
}

void PantallaDatos::construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    raiz->addWidget(scroll);

    auto* pagina = new QWidget;
    pagina->setObjectName("paginaDatos");
    auto* layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(28, 22, 28, 25);
    layout->setSpacing(14);

    // 1. Header.
    auto* cabecera = new QHBoxLayout;
    auto* textos = new QVBoxLayout;
    textos->setSpacing(5);
    textos->addWidget(etiqueta(q("DORVA  /  DATOS COMERCIALES"), "datosMicro"));
    textos->addWidget(etiqueta(q("Tus ventas, bajo control"), "datosTitulo"));
    textos->addWidget(etiqueta(q("Consulta tus ventas, incorpora archivos y revisa el resultado de cada carga."),
                               "datosAyuda", true));
    cabecera->addLayout(textos, 1);
    boton_actualizar = new QPushButton(q("ACTUALIZAR DATOS"));
    boton_actualizar->setObjectName("datosSecundario");
    cabecera->addWidget(boton_actualizar, 0, Qt::AlignTop);
    layout->addLayout(cabecera);

    // 2. Indicators.
    auto* rejilla = new QGridLayout;
    rejilla->setSpacing(11);
    // The keys are those `mostrar_estado` and `mostrar_error` look up, and they use the card found
    // without checking it, so a key changed here has to change there too.
    const struct {
        const char* clave;
        const char* titulo;
        const char* descripcion;
    } tarjetas[] = {
        {"corte", "Última fecha con ventas", "Venta más reciente registrada"},
        {"movimientos", "Movimientos guardados", "Ventas y ajustes en el histórico"},
        {"ultima_carga", "Última carga", "Fecha del último archivo incorporado"},
    };
    int columna = 0;
    for (const auto& t : tarjetas) {
        auto* tarjeta = new IndicadorDato(q(t.titulo), q(t.descripcion));
        indicadores.insert(QString::fromLatin1(t.clave), tarjeta);
        rejilla->addWidget(tarjeta, 0, columna++);
    }
    layout->addLayout(rejilla);

    // 3. Panels 01 and 02.
    auto* paneles = new QHBoxLayout;
    paneles->setSpacing(11);
    // `panel` assigns this pointer; the null is only its starting value.
    QVBoxLayout* l1 = nullptr;
    QFrame* p1 = panel(l1, 17, 9);
    l1->addWidget(etiqueta(q("01  /  INCORPORAR VENTAS"), "datosMicro"));
    l1->addWidget(etiqueta(q("Añadir ventas al historial"), "datosSubtitulo"));
    l1->addWidget(etiqueta(q("Usa el Excel o CSV que genera tu empresa. Podrás revisar las columnas y los movimientos "
                             "antes de guardar."),
                           "datosAyuda", true));
    archivo_ = etiqueta(q(TEXTO_SIN_ARCHIVO), "datosArchivo", true);
    archivo_->setMinimumHeight(43);
    l1->addWidget(archivo_);
    boton_archivo_ = new QPushButton(q("SELECCIONAR ARCHIVO DE VENTAS   →"));
    boton_archivo_->setObjectName("datosPrincipal");
    l1->addWidget(boton_archivo_);
    boton_eliminar_demo = new QPushButton(q("ELIMINAR DATOS DEMO"));
    boton_eliminar_demo->setObjectName("datosSecundario");
    // Starts hidden and disabled because nothing is known of the demo data yet; `mostrar_estado`
    // alone makes it available.
    boton_eliminar_demo->hide();
    boton_eliminar_demo->setEnabled(false);
    l1->addWidget(boton_eliminar_demo);
    l1->addWidget(etiqueta(q("No necesitas una plantilla exacta. Admite XLSX, XLSM y CSV. Elegir el archivo no "
                             "modifica el histórico."),
                           "datosAyuda", true));
    // The stretch factors 5 here and 3 for the second panel divide the row's width in that
    // proportion.
    paneles->addWidget(p1, 5);

    QVBoxLayout* l2 = nullptr;
    QFrame* p2 = panel(l2, 17, 8);
    l2->addWidget(etiqueta(q("02  /  REVISIÓN PREVIA"), "datosMicro"));
    l2->addWidget(etiqueta(q("Antes de guardar"), "datosSubtitulo"));
    const struct {
        const char* numero;
        const char* nombre;
        const char* descripcion;
    } pasos[] = {
        {"01", "Elegir archivo", "Usa el Excel o CSV de tu empresa"},
        {"02", "Revisar información", "Confirma columnas y movimientos"},
        {"03", "Confirmar la carga", "Solo después se guardan los registros"},
    };
    for (const auto& p : pasos) {
        auto* fila = new QHBoxLayout;
        auto* num = etiqueta(q(p.numero), "datosPasoNum");
        num->setFixedWidth(30);
        fila->addWidget(num, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->setSpacing(1);
        col->addWidget(etiqueta(q(p.nombre), "datosPaso"));
        col->addWidget(etiqueta(q(p.descripcion), "datosAyuda", true));
        fila->addLayout(col, 1);
        l2->addLayout(fila);
    }
    // Keeps the three steps together at the top when the neighbouring panel is taller.
    l2->addStretch(1);
    paneles->addWidget(p2, 3);
    layout->addLayout(paneles);

    // 4. History.
    QVBoxLayout* l3 = nullptr;
    QFrame* p3 = panel(l3, 16, 9);
    l3->addWidget(etiqueta(q("03  /  HISTORIAL"), "datosMicro"));
    l3->addWidget(etiqueta(q("Últimas importaciones"), "datosSubtitulo"));
    tabla = new TablaHistorial;
    modelo = new kit::ModeloTabla(tabla);
    // An empty list still brings the columns, so the headers show before the first read. It also
    // has to come before the resize modes below, since the header has no sections until the model
    // supplies them.
    modelo->fijar_filas<CargaHistorial>({}, columnas_historial());
    tabla->setModel(modelo);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionMode(QAbstractItemView::NoSelection);
    tabla->verticalHeader()->setVisible(false);
    tabla->setShowGrid(false);
    tabla->setAlternatingRowColors(true);
    // Also the height that `TablaHistorial` reports as its preferred one, so raising it makes the
    // whole page ask for more room.
    tabla->setMinimumHeight(156);
    tabla->setMaximumHeight(245);
    QHeaderView* h = tabla->horizontalHeader();
    // Dates and counts take the width of their contents, which leaves the remaining space to the
    // file name.
    for (int c : {0, 2, 3, 4, 5}) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(1, QHeaderView::Stretch);
    l3->addWidget(tabla);
    estado = etiqueta(q("Consultando el historial de cargas…"), "datosAyuda", true);
    l3->addWidget(estado);
    layout->addWidget(p3);

    scroll->setWidget(pagina);

    // Each click goes through `en_guardia` because Qt does not support exceptions leaving a slot.
    connect(boton_actualizar, &QPushButton::clicked, this, [this] { en_guardia([this] { actualizar_datos(); }); });
    connect(boton_archivo_, &QPushButton::clicked, this, [this] { en_guardia([this] { seleccionar_archivo(); }); });
    connect(boton_eliminar_demo, &QPushButton::clicked, this,
            [this] { en_guardia([this] { _solicitar_eliminacion_demo(); }); });

    // Set on the screen itself, so the rules reach each child by its object name.
    setStyleSheet(q(ESTILO).arg(QString::fromLatin1(ui::FAMILIA_FUENTE)));
}

void PantallaDatos::en_guardia(const std::function<void()>& cuerpo) {
    // The window's callbacks report their own failures; whatever still
    // escapes is shown in the status line instead of leaving the slot.
    try {
        cuerpo();
    } catch (const std::exception& e) {
        estado->setText(q(pf::describir(e)));
    } catch (...) {
        // Something thrown that is not a `std::exception` carries no message to describe, hence
        // the fixed text.
        estado->setText(q(pf::ERROR_DESCONOCIDO));
    }
}

// A cancelled dialog returns early and leaves the previous choice as it was. Otherwise the path
// and the label are updated before the callback runs, so the callback already finds the new file
// in `ruta_archivo`.
void PantallaDatos::seleccionar_archivo() {
    const QString elegido = dialogo_archivo ? dialogo_archivo(this) : QString();
    if (elegido.isEmpty()) return;
    // Going through UTF-16 here and for the label keeps accented names whole, whatever narrow
    // encoding the system uses.
    const std::filesystem::path ruta(elegido.toStdU16String());
    ruta_archivo = ruta;
    archivo_->setText(QString::fromStdU16String(ruta.filename().u16string()));
    archivo_->setToolTip(elegido);
    if (callback_archivo) callback_archivo(elegido);
}

// Just forwards the request: nothing is deleted or read again here, and without a callback the
// click has no effect.
void PantallaDatos::_solicitar_eliminacion_demo() {
    if (callback_eliminar_demo) callback_eliminar_demo();
}

// Changes the stored path alone; the label and its tooltip keep their text and the file callback
// is not called. An empty optional clears the path.
void PantallaDatos::fijar_ruta_archivo(const std::optional<QString>& ruta) {
    if (ruta) {
        ruta_archivo = std::filesystem::path(ruta->toStdU16String());
    } else {
        ruta_archivo.reset();
    }
}

// The deletion offer rests on the previous read, so it is withdrawn before asking again and comes
// back only if the new state allows it.
void PantallaDatos::actualizar_datos() {
    boton_eliminar_demo->hide();
    boton_eliminar_demo->setEnabled(false);
    _lector->solicitar();
}

void PantallaDatos::mostrar_estado(const EstadoDatos& r) {
    try {
        // Both conditions are needed: data that can be deleted and an owner that supplied the way
        // to do it. Without the callback the button would do nothing.
        const bool ofrecer = r.demo.puede_eliminar && static_cast<bool>(callback_eliminar_demo);
        boton_eliminar_demo->setVisible(ofrecer);
        boton_eliminar_demo->setEnabled(ofrecer);

        indicadores.value("corte")->valor->setText(q(fecha_corta(r.corte)));
        // Null is shown as a dash here because `numero` would present it as 0 movements.
        indicadores.value("movimientos")
            ->valor->setText(pf::es_nulo(r.movimientos) ? q("—") : q(numero(r.movimientos)));
        indicadores.value("ultima_carga")->valor->setText(q(fecha_corta(r.ultima_carga)));

        // Replaces all the rows, so loads that are no longer in the answer disappear.
        modelo->fijar_filas<CargaHistorial>(r.cargas, columnas_historial());

        // The reader's notice comes first, even over an empty list, so "no imports yet" is said
        // only when there is nothing else to report.
        if (!r.aviso.empty()) {
            estado->setText(q(r.aviso));
        } else if (r.cargas.empty()) {
            estado->setText(q("Todavía no hay importaciones registradas para esta empresa."));
        } else {
            const auto n = static_cast<std::int64_t>(r.cargas.size());
            estado->setText(QString::number(n) + " " +
                            q(pf::segun_cantidad(n, "última carga registrada", "últimas cargas registradas") +
                              ". Los totales provienen de SQLite; el archivo solo se incorpora después de "
                              "confirmarlo."));
        }
    } catch (const std::exception& e) {
        // Indicators written before the failure keep their new values, while the demo button is
        // hidden again and the status line gives the cause.
        mostrar_error(q(pf::describir(e)));
    }
}

// After an ordinary failure the figures of the last good read stay, with the error in the status
// line. The deletion button is withdrawn in either case, since its offer can no longer be relied
// on.
void PantallaDatos::mostrar_error(const QString& mensaje) {
    boton_eliminar_demo->hide();
    boton_eliminar_demo->setEnabled(false);
    // A store refused as not the one shown (another copied in, commits
    // missing): nothing of what the last read showed stays on the screen.
    if (kit::es_rechazo_de_la_base(mensaje)) {
        for (const char* clave : {"corte", "movimientos", "ultima_carga"})
            indicadores.value(clave)->valor->setText(q("—"));
        // An empty list with the same columns clears the rows and keeps the headers.
        modelo->fijar_filas<CargaHistorial>(std::vector<CargaHistorial>{}, columnas_historial());
    }
    estado->setText(q("No fue posible consultar el histórico: ") + mensaje);
}

}  // namespace ui::importacion::datos
