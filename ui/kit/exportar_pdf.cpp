/*
 * Writes a PDF through a painter, a PDF writer and a file stacked on one another, and spreads a
 * tall capture over as many pages as it needs. The document is opened in the constructor, drawn on
 * page by page and closed by `terminar`, which is where write errors surface. Each failure is
 * thrown as an execution error.
 */
#include "ui/kit/exportar_pdf.hpp"

#include <algorithm>
#include <cmath>

#include "core/plataforma/errores.hpp"

namespace ui::kit {

namespace {

[[noreturn]] void fallar(const std::string& causa) { throw core::plataforma::ErrorEjecucion(causa); }

}  // namespace

DocumentoPdf::DocumentoPdf(const QString& ruta, const QPageSize& pagina, QPageLayout::Orientation orientacion,
                           int resolucion, const std::optional<QMarginsF>& margenes_mm, const QString& titulo)
    : ruta_(ruta), archivo_(std::make_unique<QFile>(ruta)) {
    if (!archivo_->open(QIODevice::WriteOnly | QIODevice::Truncate)) fallar("No se pudo iniciar la generación del PDF");
    escritor_ = std::make_unique<QPdfWriter>(archivo_.get());
    escritor_->setResolution(resolucion);
    escritor_->setPageSize(pagina);
    // Page size, orientation and margins are set before the painter begins, so they already hold
    // for the first page.
    escritor_->setPageOrientation(orientacion);
    if (margenes_mm) escritor_->setPageMargins(*margenes_mm, QPageLayout::Millimeter);
    if (!titulo.isEmpty()) escritor_->setTitle(titulo);
    if (!pintor_.begin(escritor_.get())) fallar("No se pudo iniciar la generación del PDF");
}

// Covers a document dropped before `terminar`, for instance by an exception: the painter is ended,
// but no error is reported.
DocumentoPdf::~DocumentoPdf() {
    if (!terminado_ && pintor_.isActive()) pintor_.end();
}

QRect DocumentoPdf::area() const { return escritor_->pageLayout().paintRectPixels(escritor_->resolution()); }

int DocumentoPdf::resolucion() const { return escritor_->resolution(); }

void DocumentoPdf::nueva_pagina() {
    if (!escritor_->newPage()) fallar("No se pudo añadir una página al PDF");
}

void DocumentoPdf::terminar() {
    // Set before anything can throw, so the destructor does not end the painter a second time.
    terminado_ = true;
    const std::string ruta = ruta_.toStdString();
    // Ending the painter makes the writer put out the rest of the document, so it must come before
    // the flush and the close.
    if (!pintor_.end()) fallar("No se pudo escribir el archivo: " + ruta);
    const bool escrito = archivo_->flush() && archivo_->error() == QFileDevice::NoError;
    archivo_->close();
    // The error is read again because closing can fail as well.
    if (!escrito || archivo_->error() != QFileDevice::NoError)
        fallar("No se pudo escribir el archivo: " + ruta + " (" + archivo_->errorString().toStdString() + ")");
}

// The capture is scaled to the page width and cut into strips one page high. A page of 1000 x 1400
// and a capture of 2000 x 5000 give a scale of 0.5 and strips of 2800 and 2200 source pixels, the
// last drawn 1100 high. The capture's width must not be 0, as it divides.
PlanPdf plan_pdf(const QRectF& page, const QSize& captura) {
    PlanPdf plan;
    plan.scale = page.width() / static_cast<double>(captura.width());
    // At least one source row per page, or the loop below would not advance.
    plan.source_page_h = std::max(1, static_cast<int>(std::trunc(page.height() / plan.scale)));
    int y = 0;
    while (y < captura.height()) {
        const int h = std::min(plan.source_page_h, captura.height() - y);
        CortePdf c;
        c.src = QRect(0, y, captura.width(), h);
        c.target = QRectF(page.left(), page.top(), page.width(), h * plan.scale);
        plan.cortes.push_back(c);
        y += h;
    }
    return plan;
}

void pintar_por_paginas(DocumentoPdf& pdf, const QPixmap& captura, const QRectF& page) {
    const PlanPdf plan = plan_pdf(page, captura.size());
    for (std::size_t i = 0; i < plan.cortes.size(); ++i) {
        pdf.pintor().drawPixmap(plan.cortes[i].target, captura, QRectF(plan.cortes[i].src));
        // A new page only between strips, so the document does not end on a blank one.
        if (i + 1 < plan.cortes.size()) pdf.nueva_pagina();
    }
}

}  // namespace ui::kit
