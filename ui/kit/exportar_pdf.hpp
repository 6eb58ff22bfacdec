#pragma once
// A PDF document written through QPdfWriter and QPainter, where every failure
// is a failure: a file that cannot be opened, a page that cannot be added and
// a painter that cannot finish all throw `core::plataforma::ErrorEjecucion`
// with the cause, so a screen never reports a file it did not write.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <memory>

namespace ui::kit {

class DocumentoPdf {
public:
    // Opens the file and the painter (throws when either fails).
    DocumentoPdf(const QString& ruta, const QPageSize& pagina = QPageSize(QPageSize::A4),
                 QPageLayout::Orientation orientacion = QPageLayout::Portrait, int resolucion = 120,
                 const QMarginsF& margenes_mm = QMarginsF(10, 10, 10, 10), const QString& titulo = QString());
    ~DocumentoPdf();
    DocumentoPdf(const DocumentoPdf&) = delete;
    DocumentoPdf& operator=(const DocumentoPdf&) = delete;

    QPainter& pintor() { return pintor_; }
    QPdfWriter& escritor() { return *escritor_; }
    // The paintable page in device pixels.
    QRect area() const;
    int resolucion() const;

    void nueva_pagina();  // throws when the page cannot be added
    void terminar();      // throws when the painter cannot finish the file

private:
    QString ruta_;
    std::unique_ptr<QPdfWriter> escritor_;
    QPainter pintor_;
    bool terminado_ = false;
};

}  // namespace ui::kit
