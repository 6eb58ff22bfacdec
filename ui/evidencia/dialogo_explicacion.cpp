/*
 * Shows the evidence of one opportunity in a dialog that opens at once with a wait label and fills
 * in when the answer arrives. The constructor hands the builder to a reading slot, whose document,
 * empty answer or error text all end in `mostrar`, which swaps the wait label for the result. Two
 * layouts share the work: `contenido_` stacks the heading, blocks and tables inside the scroll
 * area, while `raiz_` holds that area and the button row beneath it. The free functions build the
 * pieces, and each table is fixed to the height of its rows so that the page scrolls rather than
 * the table.
 */
#include "ui/evidencia/dialogo_explicacion.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "core/plataforma/errores.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/kit/modelo_tabla.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::evidencia {

namespace eo = core::servicios::evidencia_oportunidad_v18;
using core::plataforma::Registro;
using core::plataforma::Valor;

namespace {

using kit::q;

// Rich text of a block: every inserted text escaped, line breaks kept.
QString html(const QString& texto) { return texto.toHtmlEscaped().replace("\n", "<br>"); }

// Used by the headings of the detail and key evidence tables; the two history headings carry their
// own variants inline.
constexpr const char* ESTILO_SECCION = "font-weight:800;color:#4B3566;font-size:10px;padding-top:4px;";

// The plain text format is set before the text, so a customer or product name containing `<b>`
// appears literally instead of being read as markup.
QLabel* etiqueta(const QString& texto, const char* estilo, bool ajuste) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setText(texto);
    l->setStyleSheet(estilo);
    l->setWordWrap(ajuste);
    return l;
}

// A read-only table of `filas` records over the kit's model.
QTableView* tabla_registros(std::vector<Registro> filas, std::vector<kit::Columna<Registro>> columnas,
                            QWidget* parent) {
    // The model is made a child of the view because `setModel` does not take ownership; this way
    // both go away together.
    auto* t = new QTableView(parent);
    auto* modelo = new kit::ModeloTabla(t);
    modelo->fijar_filas<Registro>(std::move(filas), std::move(columnas));
    t->setModel(modelo);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->setAlternatingRowColors(true);
    return t;
}

}  // namespace

// An empty table keeps the room of one row. With the defaults, 0 rows give 31 + 27 + 8 = 66 pixels
// and 3 rows give 31 + 81 + 8 = 120. `row_h` has to match the row size set on the table, or the
// last rows are cut with no scroll bar to show it.
void _fit_height(QTableView* table, int filas, int header, int row_h) {
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFixedHeight(header + std::max(filas, 1) * row_h + 8);
}

QTableView* _table(const std::vector<Registro>& rows, QWidget* parent, bool unitarios) {
    std::vector<std::string> columnas = eo::COLUMNAS_EVIDENCIA();
    // The unit columns go after the base ones, so the column stretched by position further down is
    // the same with or without them.
    if (unitarios) columnas.insert(columnas.end(), eo::COLUMNAS_UNITARIAS().begin(), eo::COLUMNAS_UNITARIAS().end());
    std::vector<kit::Columna<Registro>> cols;
    for (const auto& nombre : columnas) {
        // `nombre` is captured by value because these functions stay in the model after the loop
        // and `columnas` are gone.
        const auto texto = [nombre](const Registro& r) { return q(eo::_cell(r[nombre], nombre)); };
        kit::Columna<Registro> c;
        c.titulo = q(nombre);
        c.valor = [nombre](const Registro& r) { return kit::variante(r[nombre]); };
        c.texto = texto;
        c.ayuda = [texto](const Registro& r) { return QVariant(texto(r)); };
        c.alineacion = eo::columna_derecha(nombre) ? kit::ALINEAR_NUMERO : kit::ALINEAR_TEXTO;
        // Evidence that formats to a dash keeps the normal font, so bold marks just the rows that
        // have a reference to show.
        if (nombre == "Evidencia") {
            c.fuente = [texto](const Registro& r) {
                if (texto(r) == QStringLiteral("—")) return QVariant();
                QFont f;
                f.setBold(true);
                return QVariant(f);
            };
        }
        cols.push_back(std::move(c));
    }
    auto* t = tabla_registros(rows, std::move(cols), parent);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // 27 is also the default `row_h` of `_fit_height`, which is called below without sizes; change
    // one and the other must follow.
    t->verticalHeader()->setDefaultSectionSize(27);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    _fit_height(t, static_cast<int>(rows.size()));
    return t;
}

// Unlike `_table`, the column list comes from the document, so nothing here may depend on a given
// name or position beyond the first. Its rows are 28 pixels high, which is why the height call
// passes its own sizes.
QTableView* _analytic_table(const std::vector<std::string>& columns, const std::vector<Registro>& rows,
                            QWidget* parent) {
    std::vector<kit::Columna<Registro>> cols;
    for (const auto& nombre : columns) {
        const auto texto = [nombre](const Registro& r) { return q(eo::celda_detalle(r[nombre])); };
        kit::Columna<Registro> c;
        c.titulo = q(nombre);
        c.valor = [nombre](const Registro& r) { return kit::variante(r[nombre]); };
        c.texto = texto;
        c.ayuda = [texto](const Registro& r) { return QVariant(texto(r)); };
        // Numbers to the right, cell by cell: a column may mix numbers and texts.
        c.alineacion = kit::ALINEAR_TEXTO;
        c.alinear = [nombre](const Registro& r) {
            const Valor& v = r[nombre];
            // The stored type decides, not the look of the text: an integer 12 goes right, while
            // the string "12" or a null returns an empty variant.
            const bool numero = std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
            return numero ? QVariant::fromValue(kit::ALINEAR_NUMERO) : QVariant();
        };
        cols.push_back(std::move(c));
    }
    auto* t = tabla_registros(rows, std::move(cols), parent);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setDefaultSectionSize(28);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With no columns the header has no section 0 to stretch, hence the check.
    if (!columns.empty()) t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _fit_height(t, static_cast<int>(rows.size()), 31, 28);
    return t;
}

// Rich text is needed just for the breaks between and within title and body; both pass through
// `html`, so their own characters cannot act as tags. An empty body becomes a dash, and an empty
// title leaves out its line.
QLabel* _bloque(const QString& titulo, const QString& texto, const QString& estilo) {
    const QString cuerpo = texto.isEmpty() ? QStringLiteral("—") : texto;
    auto* l = new QLabel;
    l->setTextFormat(Qt::RichText);
    l->setText(titulo.isEmpty() ? html(cuerpo) : html(titulo) + "<br>" + html(cuerpo));
    l->setWordWrap(true);
    static const std::pair<const char*, const char*> estilos[] = {
        {"principal",
         "background:#FFFFFF;border:1px solid #E3DDEB;border-radius:9px;padding:11px;color:#302B36;font-size:10px;"},
        {"objeto",
         "background:#F4EFFB;border:1px solid #DED2F0;border-radius:8px;padding:9px 11px;font-weight:700;color:#543A72;font-size:10px;"},
        {"alerta",
         "background:#FFF0F1;border:1px solid #E7B9BE;border-radius:8px;padding:10px;color:#9C3340;font-weight:700;font-size:10px;"},
        {"impacto",
         "background:#F3F8F5;border:1px solid #D6E8DD;border-radius:8px;padding:10px;color:#315E44;font-size:10px;"},
        {"historia",
         "background:#F8F5FC;border:1px solid #DCCFEC;border-radius:10px;padding:12px;color:#352944;font-size:11px;font-weight:600;"},
    };
    // The neutral look, kept when `estilo` matches none of the names above, as with the default
    // "normal".
    QString hoja =
        "background:#FAF8FC;border:1px solid #E8E1EF;border-radius:8px;padding:9px;color:#514A59;font-size:9px;";
    for (const auto& [clase, css] : estilos)
        if (estilo == QLatin1String(clase)) hoja = css;
    l->setStyleSheet(hoja);
    return l;
}

// ---- Dialog ----------------------------------------------------------------------------

DialogoExplicacion::DialogoExplicacion(std::int64_t oid, QWidget* parent, ConstruirEvidencia construir)
    : QDialog(parent), oid_(oid) {
    setWindowTitle(QStringLiteral("DORVA · Evidencia de oportunidad — Cliente"));
    QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen();
    if (pantalla) {
        const QRect a = pantalla->availableGeometry();
        // With 1366 x 728 available, the width is min(1280, 1326) = 1280 and the height min(820,
        // 638) = 638, with growth capped at 688. On a small screen the floors of 860 and 520 win
        // over the space available.
        resize(std::min(1280, std::max(860, a.width() - 40)), std::min(820, std::max(520, a.height() - 90)));
        setMaximumHeight(std::max(520, a.height() - 40));
    } else {
        resize(1280, 740);
    }
    raiz_ = new QVBoxLayout(this);
    raiz_->setContentsMargins(8, 8, 8, 8);
    raiz_->setSpacing(6);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setMinimumHeight(0);
    raiz_->addWidget(scroll, 1);
    lienzo_ = new QWidget;
    lienzo_->setObjectName("contenido_evidencia");
    contenido_ = new QVBoxLayout(lienzo_);
    contenido_->setContentsMargins(14, 12, 14, 14);
    contenido_->setSpacing(8);
    scroll->setWidget(lienzo_);
    espera_ =
        etiqueta(QStringLiteral("Construyendo la evidencia de la oportunidad…"), "color:#74687C;padding:8px;", true);
    espera_->setObjectName("espera_evidencia");
    contenido_->addWidget(espera_);

    // Filled in before the reading is configured, because the job below copies `construir` and
    // calls it without checking.
    if (!construir) construir = [](std::int64_t id) { return eo::construir(id); };
    lector_ = new kit::RanuraLectura(this);
    // The job captures copies of the builder and the id rather than the dialog, so the worker
    // touches no member. The two handlers that follow do use the dialog and both lead to
    // `mostrar`.
    lector_->configurar<std::optional<Explicacion>>(
        [construir, oid = oid_] {
            return std::function<std::optional<Explicacion>()>([construir, oid] { return construir(oid); });
        },
        [this](std::optional<Explicacion>&& x) { mostrar(std::move(x), QString()); },
        [this](const QString& error) { mostrar(std::nullopt, error); });
    // Requested last, once `espera_` and `contenido_`, which `mostrar` works on, exist.
    lector_->solicitar();
}

// Meant to run once per dialog: it deletes the wait label, and nothing clears `contenido_` for a
// second result. A non-empty `error` wins over `data`; no error and no data means that the
// opportunity has no document.
void DialogoExplicacion::mostrar(std::optional<Explicacion> data, const QString& error) {
    en_espera_ = false;
    contenido_->removeWidget(espera_);
    delete espera_;
    espera_ = nullptr;
    data_ = std::move(data);
    error_ = error;
    try {
        if (!error_.isEmpty()) {
            // Reported below.
        } else if (!data_) {
            // This branch adds a plain close button instead of the footer, so it must not reach
            // `pie_fijo` as well.
            contenido_->addWidget(
                etiqueta(QStringLiteral("No se pudo construir la evidencia de esta oportunidad."), "", false));
            auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
            connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
            raiz_->addWidget(cerrar);
        } else {
            mostrar_documento(*data_);
        }
    } catch (const std::exception& e) {
        // Pieces laid out before the exception stay, and the error block goes below them.
        // `pie_fijo` is the last step of `mostrar_documento`, so a failure in an earlier step does
        // not leave two footers.
        error_ = QString::fromStdString(core::plataforma::describir(e));
    }
    // Tested again, not joined to the first check, so that a failed read and a failed layout share
    // one error block.
    if (!error_.isEmpty()) {
        auto* l = _bloque(QStringLiteral("No se pudo abrir la evidencia"), error_, "alerta");
        l->setObjectName("error_evidencia");
        contenido_->addWidget(l);
        contenido_->addStretch(1);
        pie_fijo();
    }
    // Emitted after each of the three outcomes, so a listener has to look at `data()` to tell them
    // apart.
    emit evidenciaLista();
}

void DialogoExplicacion::mostrar_documento(const Explicacion& x) {
    setWindowTitle(QStringLiteral("DORVA · Evidencia de oportunidad — ") +
                   q(eo::detalle::o_bien(eo::detalle::texto(x.oportunidad["cliente"]), "Cliente")));
    auto* cabecera =
        etiqueta(q(eo::cabecera_documento(x)), "font-size:18px;font-weight:800;color:#2F2340;padding:2px 0;", true);
    cabecera->setObjectName("cabecera_evidencia");
    contenido_->addWidget(cabecera);
    auto* subtitulo = etiqueta(q(eo::subtitulo_documento(x)), "color:#74687C;font-size:9px;padding-bottom:2px;", false);
    subtitulo->setObjectName("subtitulo_evidencia");
    contenido_->addWidget(subtitulo);
    for (const auto& b : eo::bloques_documento(x)) {
        auto* l = _bloque(q(b.titulo), q(b.texto), q(b.estilo));
        l->setObjectName("bloque_evidencia");
        contenido_->addWidget(l);
    }
    // Applies to the key evidence and the history; the table before the reactivation is built
    // without unit columns whatever the type.
    const bool unitarios = eo::muestra_unitarios(x.tipo);
    if (!x.detalle_columnas.empty() && !x.detalle_filas.empty()) {
        contenido_->addWidget(
            etiqueta(q(eo::detalle::o_bien(x.detalle_titulo, eo::TITULO_DETALLE_DEFECTO)), ESTILO_SECCION, false));
        auto* t = _analytic_table(x.detalle_columnas, x.detalle_filas, this);
        t->setObjectName("tabla_detalle");
        contenido_->addWidget(t);
    }
    if (!x.principal.empty()) {
        contenido_->addWidget(etiqueta(q(eo::TITULO_EVIDENCIA_CLAVE), ESTILO_SECCION, false));
        auto* t = _table(x.principal, this, unitarios);
        t->setObjectName("tabla_principal");
        // The note about the missing invoice is left out when the document sets
        // `alerta_sin_evidencia`.
        contenido_->addWidget(t);
    } else if (!x.alerta_sin_evidencia) {
        contenido_->addWidget(
            etiqueta(q(eo::NOTA_SIN_FACTURA),
                     "background:#FFF7E8;border:1px solid #F0D7A8;border-radius:7px;padding:9px;color:#875B12;", true));
    }
    // An empty history is stated with a note, whereas an empty one before the reactivation further
    // down is simply omitted.
    if (!x.historico.empty()) {
        contenido_->addWidget(etiqueta(q(eo::titulo_historico(x.tipo)),
                                       "font-weight:800;color:#4B3566;font-size:10px;padding-top:5px;", false));
        auto* t = _table(x.historico, this, unitarios);
        t->setObjectName("tabla_historico");
        contenido_->addWidget(t);
    } else {
        contenido_->addWidget(etiqueta(q(eo::NOTA_SIN_HISTORICO), "color:#74687C;padding:8px;", false));
    }
    if (!x.historico_pre_reactivacion.empty()) {
        contenido_->addWidget(etiqueta(q(eo::TITULO_PRE_REACTIVACION),
                                       "font-weight:800;color:#766A82;font-size:9px;padding-top:5px;", false));
        auto* t = _table(x.historico_pre_reactivacion, this, false);
        t->setObjectName("tabla_pre_reactivacion");
        contenido_->addWidget(t);
    }
    // Takes up the spare height when the document is shorter than the window, so the blocks stay
    // together at the top.
    contenido_->addStretch(1);
    pie_fijo();
}

// The row is added to `raiz_`, outside the scroll area, so the close button stays in view however
// long the document is.
void DialogoExplicacion::pie_fijo() {
    auto* pie = new QWidget(this);
    pie->setObjectName("footer_acciones_fijo");
    pie->setFixedHeight(44);
    pie->setStyleSheet("border-top:1px solid #E1D9E9;background:#FFFFFF;");
    auto* fila = new QHBoxLayout(pie);
    fila->setContentsMargins(8, 4, 8, 4);
    fila->addStretch(1);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), pie);
    cerrar->setMinimumSize(120, 32);
    cerrar->setStyleSheet("QPushButton{font-weight:700;padding:6px 18px;} ");
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    fila->addWidget(cerrar);
    raiz_->addWidget(pie, 0);
}

}  // namespace ui::evidencia
