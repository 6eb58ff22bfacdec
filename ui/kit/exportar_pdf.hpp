#pragma once
// A PDF document written through QPdfWriter and QPainter, where every failure
// is a failure: a file that cannot be opened, a page that cannot be added, a
// painter that cannot finish and a write that fails when the document is
// finished (a full disk) all throw `core::plataforma::ErrorEjecucion` with
// the cause, so a screen never reports a file it did not write.
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <QPixmap>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

namespace ui::kit {

class DocumentoPdf {
public:
    // Opens the file and the painter (throws when either fails). Without
    // margins the page keeps the writer's own; a title is the document's.
    DocumentoPdf(const QString& ruta, const QPageSize& pagina = QPageSize(QPageSize::A4),
                 QPageLayout::Orientation orientacion = QPageLayout::Portrait, int resolucion = 120,
                 const std::optional<QMarginsF>& margenes_mm = std::nullopt, const QString& titulo = QString());
    ~DocumentoPdf();
    DocumentoPdf(const DocumentoPdf&) = delete;
    DocumentoPdf& operator=(const DocumentoPdf&) = delete;

    QPainter& pintor() { return pintor_; }
    QPdfWriter& escritor() { return *escritor_; }
    // The paintable page in device pixels.
    QRect area() const;
    int resolucion() const;

    void nueva_pagina();  // throws when the page cannot be added
    void terminar();      // throws when the file is not whole on disk

private:
    QString ruta_;
    // The writer works on our own file, so that a write that fails when the
    // document is finished is seen: the painter's end does not report it.
    std::unique_ptr<QFile> archivo_;
    std::unique_ptr<QPdfWriter> escritor_;
    QPainter pintor_;
    bool terminado_ = false;
};

// A screen's capture laid across pages at the width of the page: each page
// holds the next band of rows, so the text keeps a readable size whatever
// the capture's height.
struct CortePdf {
    QRect src;      // rows of the capture
    QRectF target;  // where they go on the page
};
struct PlanPdf {
    double scale = 0;
    int source_page_h = 1;
    std::vector<CortePdf> cortes;  // one per page
};
// `page` is the drawing rectangle; `captura` the size of the capture, which
// must have an area.
PlanPdf plan_pdf(const QRectF& page, const QSize& captura);

// Paints `captura` into `pdf` by `plan_pdf` over `page`, adding the pages it needs.
void pintar_por_paginas(DocumentoPdf& pdf, const QPixmap& captura, const QRectF& page);

}  // namespace ui::kit
