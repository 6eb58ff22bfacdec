/*
 * Builds two modal-style readers for the agenda: an HTML text viewer and a tabbed view of one
 * client's evidence. The evidence constructor copies the agenda record, reads from it which signal
 * raised the case, and adds at most one tab for that signal before the complete one. The page
 * builders share the copied record, the product in focus derived from it and the price-review
 * flag, so these must be in place before any page is built. Each builder turns the evidence lines
 * into finished table rows and labels during construction, and the dialog stores neither the
 * evidence nor a pointer to it.
 */
#include "ui/agenda/dialogos.hpp"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/paleta.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace ev = core::servicios::evidencia_agenda_v3;
namespace pf = core::plataforma;
using core::plataforma::Valor;

// ---- text dialog ------------------------------------------------------------------------

DialogoTexto::DialogoTexto(const QString& titulo, const QString& contenido, QWidget* parent) : QDialog(parent) {
    setWindowTitle(titulo);
    resize(760, 620);
    auto* capa = new QVBoxLayout(this);
    auto* visor = new QTextBrowser(this);
    // Both settings stop a click on a link from navigating: the viewer neither replaces its own
    // content nor hands the address to an external browser.
    visor->setOpenLinks(false);
    visor->setOpenExternalLinks(false);
    // The content is interpreted as markup, unlike the labels below, so a caller that passes plain
    // text has to escape characters such as < and & first.
    visor->setHtml(q(ag::_marca_visible(Valor{s(contenido)})));
    capa->addWidget(visor);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    capa->addWidget(cerrar);
}

// ---- evidence dialog ----------------------------------------------------------------------

namespace {

// Plain text is forced because the labels carry data from invoices and products: with Qt's
// automatic detection, a description that looks like markup would be rendered instead of shown as
// written. The label has no parent here and gets one when it joins a layout installed on a widget.
QLabel* etiqueta(const QString& texto, const QString& estilo = {}) {
    auto* l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!estilo.isEmpty()) l->setStyleSheet(estilo);
    return l;
}

// `estirada` is the zero-based column that absorbs the spare width, while the others fit their
// contents; a value outside the header range leaves no column stretched. `alto_fila` goes to
// `fijar` as it is, and the rows are moved in, so the caller's vector is spent afterwards.
TablaAgenda* tabla(const QStringList& cabeceras, std::vector<FilaAgenda> filas, int estirada, int alto_fila = 0) {
    auto* t = new TablaAgenda(cabeceras);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->setAlternatingRowColors(true);
    for (int c = 0; c < cabeceras.size(); ++c)
        t->horizontalHeader()->setSectionResizeMode(
            c, c == estirada ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    t->fijar(std::move(filas), alto_fila);
    return t;
}

CeldaAgenda texto(const std::string& t) { return {q(t)}; }
CeldaAgenda numero(const std::string& t) { return {q(t), Qt::AlignRight | Qt::AlignVCenter}; }

// Trimming comes first, so a SKU made of blanks counts as missing and gets the same substitute
// text as an empty one.
std::string sku_o(const std::string& sku) {
    const std::string t = pf::recortar(sku);
    return t.empty() ? "SIN SKU" : t;
}
std::string producto_o(const std::string& p) {
    const std::string t = pf::recortar(p);
    return t.empty() ? "Producto sin descripción" : t;
}
// Identifiers 0 and -1 end up under one key. Every line identifier has to pass through here before
// it is compared with the focus or counted, otherwise lines without a product would split into
// two: ids {0, -1, 7} give two keys, -1 and 7.
std::int64_t clave_producto(std::int64_t id) { return id == 0 ? -1 : id; }
// An absent number becomes an empty `Valor` and not 0, which keeps "unknown" apart from a real
// zero when the amount is formatted.
Valor opcional(const std::optional<double>& v) { return v ? Valor{*v} : Valor{}; }

}  // namespace

// A null `datos` is accepted and shown as empty evidence. `datos` is held by value for the whole
// constructor, so the references and row pointers the page builders take from it stay valid until
// the last page is finished.
DialogoEvidencia::DialogoEvidencia(const QString& cliente, EvidenciaPtr datos, QWidget* parent,
                                   const ag::RegistroAgenda* contexto)
    : QDialog(parent) {
    static const ev::EvidenciaCliente vacia{};
    const ev::EvidenciaCliente& d = datos ? *datos : vacia;
    setWindowTitle(QStringLiteral("Evidencia comercial — ") + cliente);
    resize(1180, 720);
    // The record is copied, so the dialog keeps working if the agenda reloads and drops its
    // records while the dialog is open. Without a record, `contexto_` stays default-constructed
    // and the lookups below work on that.
    if (contexto) contexto_ = *contexto;
    auto* capa = new QVBoxLayout(this);
    auto o_nd = [](const std::string& t) { return t.empty() ? std::string("N/D") : t; };
    // The reason in brackets appears when evidence was received but its cost is missing. With a
    // null `datos` it is left out, since there is no summary that could explain anything.
    const std::string cabecera = "Periodo disponible: " + o_nd(d.inicio) + " a " + o_nd(d.fin) +
                                 "  ·  Venta pagada: " + ag::_importe_breve(Valor{d.resumen.venta_pagada}) +
                                 "  ·  Costo observado: " + ag::_importe_breve(opcional(d.resumen.costo_observado)) +
                                 (d.resumen.costo_observado || !datos ? "" : " (" + d.resumen.razon_costo() + ")");
    capa->addWidget(etiqueta(q(cabecera)));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabsEvidencia"));
    capa->addWidget(tabs_, 1);

    std::string detector;
    // The first non-empty source wins, in the order metadata, operation, signal origin; the later
    // ones are not merged in. Upper-casing lets the searches below match whatever case the source
    // used.
    for (const Valor* v : {&contexto_.meta["detector"], &contexto_.op["detector"], &contexto_["senal_origen"]}) {
        if (!ag::texto(*v).empty()) {
            detector = pf::mayusculas(ag::texto(*v));
            break;
        }
    }
    const bool margen_negativo = detector.find("MARGEN NEGATIVO") != std::string::npos;
    // This has to be set before `_crear_evidencia_general` runs, because that builder reads it to
    // decide whether the unit price, unit cost and unit margin columns exist.
    _es_revision_precio = detector.find("BRECHA DE PRECIO") != std::string::npos ||
                          detector.find("PRECIO POR REVISAR") != std::string::npos;
    const auto foco = _producto_foco_contexto();
    bool especifica = false;
    // Loss takes precedence over the product in focus. A record with both gets the invoice page
    // alone, which highlights the focus product itself, so no separate product tab is added.
    if (margen_negativo) {
        tabs_->addTab(_crear_margen_negativo(d), QStringLiteral("Facturas con pérdida"));
        especifica = true;
    } else if (foco) {
        tabs_->addTab(_crear_producto_senalado(d), QStringLiteral("Producto señalado"));
        especifica = true;
    }
    tabs_->addTab(_crear_evidencia_general(d), QStringLiteral("Evidencia completa"));
    // The index is stated so that the signal's tab opens first; with no specific tab, the complete
    // evidence is at index 0 already.
    if (especifica) tabs_->setCurrentIndex(0);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    capa->addWidget(cerrar);
}

// Passes two candidates for the product, the record's own field and the one in its metadata, and
// leaves the choice to `producto_foco`. An empty result means that no line can be matched, and the
// builders must handle it.
std::optional<std::int64_t> DialogoEvidencia::_producto_foco_contexto() const {
    return ag::producto_foco(contexto_["producto_id_orbel"], contexto_.meta["producto_id_orbel"]);
}

// Works in three passes: compute each line's result, sort, then total by focus. The headline
// depends on whether the focus product was really found among the lines, and not merely on whether
// the record names one.
QWidget* DialogoEvidencia::_crear_margen_negativo(const ev::EvidenciaCliente& datos) {
    auto* pagina = new QWidget;
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(8, 8, 8, 8);
    const auto& bloque = datos.margen_negativo_90d;
    const auto foco = _producto_foco_contexto();
    // Pairs a line with its computed result without copying it. The pointer refers to `datos`,
    // which outlives this function, so the rows can be sorted freely without touching the
    // evidence.
    struct Fila {
        const ev::LineaPerdida* l;
        bool foco;
        double resultado;
    };
    std::vector<Fila> filas;
    for (const auto& l : bloque.filas) {
        // A missing amount or cost counts as 0, because a NaN would break the ordering the sort
        // below relies on. An amount of 80 with a cost of 100 gives -20; a missing amount with
        // that cost gives -100.
        const double imp = std::isnan(l.importe) ? 0.0 : l.importe;
        const double cos = std::isnan(l.costo) ? 0.0 : l.costo;
        filas.push_back({&l, foco && clave_producto(l.producto_id_orbel) == *foco, imp - cos});
    }
    // Focus lines come first, then the largest loss. Results of -5 (focus), -50 and -20 (focus)
    // come out as -20, -5, -50. The stable sort keeps lines with equal results in the order the
    // evidence gave them.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        const int fa = a.foco ? 0 : 1, fb = b.foco ? 0 : 1;
        return fa != fb ? fa < fb : a.resultado < b.resultado;
    });
    double perdida = 0, perdida_foco = 0;
    std::set<std::string> facturas_foco;
    std::set<std::int64_t> otros;
    bool hay_foco = false;
    for (const auto& f : filas) {
        // The general total takes negative results alone, while the focus total adds every line of
        // that product, whatever its sign.
        if (f.resultado < 0) perdida += f.resultado;
        if (f.foco) {
            hay_foco = true;
            perdida_foco += f.resultado;
            // A set, because one invoice may hold several lines of the product and must count once
            // in the headline.
            facturas_foco.insert(f.l->documento);
        }
        // Collects distinct products apart from the focus. Without a focus every product lands
        // here, but the set is read just in the branch where the focus was found.
        if (!foco || clave_producto(f.l->producto_id_orbel) != *foco)
            otros.insert(clave_producto(f.l->producto_id_orbel));
    }
    std::string resumen;
    // With the focus present, its figures come from the lines totalled above. Otherwise the
    // invoice and product counts come ready-made from the evidence block, and the loss from the
    // total over all lines.
    if (hay_foco) {
        resumen = "Pérdida del producto señalado en los últimos 90 días: " + ag::_importe_breve(Valor{perdida_foco}) +
                  "  ·  Facturas afectadas: " + pf::miles_entero(static_cast<std::int64_t>(facturas_foco.size()));
        if (!otros.empty())
            resumen += "  ·  Otros productos con pérdida en la cuenta: " +
                       pf::miles_entero(static_cast<std::int64_t>(otros.size()));
    } else {
        resumen = "Pérdida observada en los últimos 90 días: " + ag::_importe_breve(Valor{perdida}) +
                  "  ·  Facturas afectadas: " + pf::miles_entero(bloque.facturas_afectadas) +
                  "  ·  Productos afectados: " + pf::miles_entero(bloque.productos_afectados);
    }
    capa->addWidget(
        etiqueta(q(resumen), "font-weight:800;color:" + QString(paleta::ROJO_PERDIDA) + ";padding:5px 2px;"));
    capa->addWidget(etiqueta(QStringLiteral("Se muestran únicamente ventas pagadas donde el costo supera al importe "
                                            "vendido. Las bonificaciones identificadas se excluyen de esta evidencia."),
                             "color:" + QString(paleta::TEXTO_NOTA) + ";padding-bottom:5px;"));
    std::vector<FilaAgenda> celdas;
    // `i` numbers the row in the sorted `filas`, so the index stored in each table row refers to
    // the displayed order and not to the position in the evidence block.
    for (int i = 0; i < static_cast<int>(filas.size()); ++i) {
        const auto& f = filas[i];
        const auto& l = *f.l;
        FilaAgenda fila{{texto(l.fecha), texto(l.documento), texto(sku_o(l.sku)), texto(producto_o(l.producto)),
                         numero(pf::miles(std::isnan(l.cantidad) ? 0.0 : l.cantidad, 2)),
                         numero(ag::_importe_breve(Valor{l.importe})), numero(ag::_importe_breve(Valor{l.costo})),
                         numero(ag::_importe_breve(Valor{f.resultado})),
                         numero(l.margen_pct ? ag::_porcentaje(Valor{*l.margen_pct}) : "N/D")},
                        i};
        // Cells 7 and 8 are the loss and the margin, counting from 0; adding or moving a column
        // means changing these two numbers as well.
        for (int c : {7, 8}) fila.celdas[static_cast<std::size_t>(c)].color = QBrush(QColor("#B42318"));
        if (f.foco)
            for (auto& c : fila.celdas) c.fondo = QBrush(QColor("#F3EEFF"));
        celdas.push_back(std::move(fila));
    }
    auto* t = tabla({"Fecha", "Factura", "SKU", "Producto", "Unidades", "Venta", "Costo", "Pérdida", "Margen %"},
                    std::move(celdas), 3, 29);
    capa->addWidget(t, 1);
    // The two notices exclude each other: the first is for no lines at all, the second for lines
    // that exist while none belongs to the focus product. Without a focus and with lines, neither
    // is shown.
    if (filas.empty()) {
        capa->addWidget(etiqueta(QStringLiteral("No se encontraron operaciones con pérdida bajo los criterios actuales "
                                                "de VIZAZIZO. Si la alerta continúa visible, conviene auditar el caso "
                                                "antes de tomar una decisión."),
                                 "color:" + QString(paleta::ROJO_PERDIDA) + ";font-weight:700;padding:7px;"));
    } else if (foco && !hay_foco) {
        capa->addWidget(
            etiqueta(QStringLiteral("La cuenta tiene operaciones con pérdida, pero ninguna corresponde al "
                                    "producto vinculado a la oportunidad seleccionada. La tabla conserva la "
                                    "evidencia disponible para revisión."),
                     "color:" + QString(paleta::OCRE_AVISO) + ";padding:7px;"));
    }
    return pagina;
}

// Narrows the complete evidence to one product. It copies the matching lines because the
// mixed-composition helper takes a whole vector of lines, and the table must then be built from
// the same subset.
QWidget* DialogoEvidencia::_crear_producto_senalado(const ev::EvidenciaCliente& datos) {
    auto* pagina = new QWidget;
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(8, 8, 8, 8);
    const auto foco = _producto_foco_contexto();
    std::vector<ev::LineaAgrupada> lineas;
    // Without a focus `lineas` stays empty, and the page falls through to its placeholder heading
    // and its closing notice.
    if (foco)
        for (const auto& l : datos.filas)
            if (clave_producto(l.producto_id_orbel) == *foco) lineas.push_back(l);
    // The heading takes name and SKU from the first matching line. If that line's description is
    // blank the generic name stays, even when later lines have one.
    std::string nombre = "Producto señalado", sku = "SIN SKU";
    if (!lineas.empty()) {
        if (!pf::recortar(lineas[0].producto).empty()) nombre = pf::recortar(lineas[0].producto);
        sku = sku_o(lineas[0].sku);
    }
    // Lines without a document are not counted, and repeated ones count once: lines with F1, F1
    // and a blank document give one visible invoice.
    std::set<std::string> facturas;
    for (const auto& l : lineas)
        if (!l.documento.empty()) facturas.insert(l.documento);
    capa->addWidget(etiqueta(q("Producto de la oportunidad: " + nombre + "  ·  " + sku + "  ·  Facturas visibles: " +
                               pf::miles_entero(static_cast<std::int64_t>(facturas.size()))),
                             "font-weight:800;color:#543A72;padding:5px 2px;"));
    capa->addWidget(etiqueta(QStringLiteral("Esta página muestra únicamente las líneas del producto vinculado a la "
                                            "oportunidad. La pestaña Evidencia completa conserva todas las operaciones "
                                            "de la cuenta."),
                             "color:" + QString(paleta::TEXTO_NOTA) + ";padding-bottom:5px;"));
    const auto mixtas = ag::_composiciones_mixtas_producto(lineas);
    if (!mixtas.empty()) {
        // At most five compositions are shown; the `min` also keeps the end iterator inside the
        // container when there are fewer.
        std::vector<std::string> primeras(mixtas.begin(), mixtas.begin() + std::min<std::size_t>(5, mixtas.size()));
        capa->addWidget(etiqueta(q("COMPOSICIÓN DE OPERACIÓN MIXTA\n" + pf::unir(primeras, "\n")),
                                 "background:#FFF7E8;color:#745214;border:1px solid #EFD8A5;border-radius:7px;"
                                 "padding:7px;font-size:9px;font-weight:700;"));
    }
    std::vector<FilaAgenda> celdas;
    for (int i = 0; i < static_cast<int>(lineas.size()); ++i) {
        const auto& l = lineas[i];
        const double venta = std::isnan(l.importe) ? 0.0 : l.importe;
        // A group whose lines lack their cost has no cost, profit nor margin.
        const bool con_margen = venta != 0 && l.utilidad && !std::isnan(*l.utilidad);
        // The zero check in `con_margen` guards this division. A profit of 25 on a sale of 200
        // gives 12.5; with a sale of 0 the margin stays 0 and the cell shows N/D instead.
        const double margen = con_margen ? 100.0 * *l.utilidad / venta : 0.0;
        celdas.push_back(
            {{texto(l.fecha), texto(l.documento), texto(sku_o(l.sku)), texto(producto_o(l.producto)),
              numero(pf::miles(std::isnan(l.cantidad) ? 0.0 : l.cantidad, 2)), numero(ag::_importe_breve(Valor{venta})),
              numero(ag::_importe_breve(opcional(l.costo))), numero(ag::_importe_breve(opcional(l.utilidad))),
              numero(con_margen ? ag::_porcentaje(Valor{margen}) : "N/D"),
              texto(ag::_clasificacion_comercial_visible(l))},
             i});
    }
    auto* t = tabla(
        {"Fecha", "Folio", "SKU", "Producto", "Cantidad", "Importe", "Costo", "Utilidad", "Margen %", "Clasificación"},
        std::move(celdas), 3, 29);
    capa->addWidget(t, 1);
    if (lineas.empty())
        capa->addWidget(etiqueta(QStringLiteral("No hay líneas del producto señalado dentro del periodo disponible de "
                                                "esta evidencia. DORVA conserva la pestaña Evidencia completa para "
                                                "auditar la cuenta sin inventar registros."),
                                 "color:" + QString(paleta::OCRE_AVISO) + ";font-weight:700;padding:7px;"));
    return pagina;
}

// The invoices are classified over all lines first and the table is built afterwards, because
// whether a row is marked as mixed depends on the other lines of its invoice, which may come
// later.
QWidget* DialogoEvidencia::_crear_evidencia_general(const ev::EvidenciaCliente& datos) {
    auto* pagina = new QWidget;
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(8, 8, 8, 8);
    const auto& rec = datos.recencia;
    const auto& cmp = datos.comparacion_90d;
    // A date that is absent and one that is present but empty are treated alike.
    const std::string ultima =
        rec.ultima_compra_pagada && !rec.ultima_compra_pagada->empty() ? *rec.ultima_compra_pagada : "N/D";
    const std::string dias = rec.dias_desde_ultima_compra ? std::to_string(*rec.dias_desde_ultima_compra) : "N/D";
    auto* linea = etiqueta(q("Última compra pagada: " + ultima + " (" + pf::cantidad_escrita(dias, "día", "días") +
                             " al corte)  ·  90 días anteriores: " + ag::_importe_breve(Valor{cmp.venta_anterior}) +
                             "  ·  90 días recientes: " + ag::_importe_breve(Valor{cmp.venta_reciente}) +
                             "  ·  Cambio: " + ag::_importe_breve(Valor{cmp.cambio_absoluto}) + " (" +
                             (cmp.cambio_pct ? ag::_porcentaje(Valor{*cmp.cambio_pct}) : std::string("N/D")) + ")"));
    linea->setToolTip(q("Anterior: " + (cmp.periodo_anterior.empty() ? "N/D" : cmp.periodo_anterior) +
                        "\nReciente: " + (cmp.periodo_reciente.empty() ? "N/D" : cmp.periodo_reciente)));
    capa->addWidget(linea);
    auto* aviso = etiqueta(q(datos.advertencia));
    aviso->setObjectName(QStringLiteral("avisoEvidencia"));
    capa->addWidget(aviso);

    // Gathers the class of every line under its trimmed invoice number. Lines with a blank number
    // are skipped; grouped together they would look like one invoice that mixes classes.
    std::map<std::string, std::vector<std::string>> clases_por_folio;
    for (const auto& l : datos.filas) {
        const std::string folio = pf::recortar(l.documento);
        if (!folio.empty()) clases_por_folio[folio].push_back(ag::_clasificacion_comercial_visible(l));
    }
    // Keeps an invoice when its summary is not empty. Being in this map is what makes an invoice
    // mixed for the rest of the page, both in the count and in the row marks.
    std::map<std::string, std::string> mixtas;
    for (const auto& [folio, clases] : clases_por_folio)
        if (auto r = ag::_resumen_factura_mixta(clases); !r.empty()) mixtas[folio] = r;
    if (!mixtas.empty()) {
        std::string nota =
            pf::cantidad(static_cast<std::int64_t>(mixtas.size()), "factura combina", "facturas combinan") +
            " tipos de línea. La clasificación se conserva por línea/producto; una "
            "bonificación no convierte toda la factura en bonificación.";
        const auto comp = ag::_composiciones_mixtas_producto(datos.filas);
        if (!comp.empty())
            nota += "\n" + pf::unir(std::vector<std::string>(comp.begin(),
                                                             comp.begin() + std::min<std::size_t>(5, comp.size())),
                                    "\n");
        capa->addWidget(etiqueta(q(nota), "color:" + QString(paleta::TEXTO_NOTA) + ";padding:4px 0;"));
    }
    // The headings and the cells are assembled separately and have to agree: eight fixed columns,
    // three optional unit columns, then two more, which makes 10 or 13. `Producto` has to remain
    // at index 3, the one stretched below.
    QStringList cab{"Fecha", "Folio", "SKU", "Producto", "Movimiento", "Cantidad", "Importe", "Costo"};
    if (_es_revision_precio)
        cab << "P.U."
            << "C.U."
            << "Margen/U";
    cab << "Utilidad"
        << "Clasificación";
    std::vector<FilaAgenda> celdas;
    celdas.reserve(datos.filas.size());
    for (int i = 0; i < static_cast<int>(datos.filas.size()); ++i) {
        const auto& l = datos.filas[i];
        const std::string folio = pf::recortar(l.documento);
        FilaAgenda fila{{texto(l.fecha), texto(folio), texto(sku_o(l.sku)), texto(producto_o(l.producto)),
                         texto(l.movimiento), numero(pf::miles(std::isnan(l.cantidad) ? 0.0 : l.cantidad, 2)),
                         numero(ag::_importe_breve(Valor{l.importe})), numero(ag::_importe_breve(opcional(l.costo)))},
                        i};
        if (_es_revision_precio) {
            const auto pu = ag::_valor_unitario(l.importe, l.cantidad);
            const auto cu = ag::_valor_unitario(l.costo, l.cantidad);
            fila.celdas.push_back(numero(ag::_importe_breve(opcional(pu))));
            fila.celdas.push_back(numero(ag::_importe_breve(opcional(cu))));
            // The unit margin needs both unit values; if either is missing the cell gets an empty
            // value rather than a difference against zero. A unit price of 20 and a unit cost of
            // 15 give 5.
            fila.celdas.push_back(numero(ag::_importe_breve(pu && cu ? Valor{*pu - *cu} : Valor{})));
        }
        fila.celdas.push_back(numero(ag::_importe_breve(opcional(l.utilidad))));
        const std::string clase = ag::_clasificacion_comercial_visible(l);
        // The lookup uses the trimmed number, the same form as the map's keys; the raw document
        // text could miss its own invoice.
        const auto mixta = mixtas.find(folio);
        CeldaAgenda c = texto(clase + (mixta != mixtas.end() ? " · FACTURA MIXTA" : ""));
        // The cell is short, so the tooltip carries the invoice's whole composition below the
        // class of this line.
        if (mixta != mixtas.end()) c.ayuda = q(clase + "\n" + mixta->second);
        fila.celdas.push_back(std::move(c));
        celdas.push_back(std::move(fila));
    }
    auto* t = tabla(cab, std::move(celdas), 3);
    capa->addWidget(t, 1);
    // Tells the reader that the lines stop at the evidence's limit, so totals taken by eye from
    // this table may be incomplete.
    if (datos.truncado)
        capa->addWidget(etiqueta(q("Vista limitada a " + pf::miles_entero(datos.limite) +
                                   " grupos. Refina la revisión directamente por folio si es necesario.")));
    return pagina;
}

}  // namespace ui::agenda
