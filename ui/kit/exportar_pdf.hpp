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

#include <memory>
#include <optional>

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

}  // namespace ui::kit
