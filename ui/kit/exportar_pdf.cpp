#include "ui/kit/exportar_pdf.hpp"

#include "core/plataforma/errores.hpp"

#include <QFileInfo>

namespace ui::kit {

namespace {

[[noreturn]] void fallar(const QString& ruta, const char* causa) {
    throw core::plataforma::ErrorEjecucion(std::string(causa) + ": " + ruta.toStdString());
}

}  // namespace

DocumentoPdf::DocumentoPdf(const QString& ruta, const QPageSize& pagina, QPageLayout::Orientation orientacion,
                           int resolucion, const QMarginsF& margenes_mm, const QString& titulo)
    : ruta_(ruta), escritor_(std::make_unique<QPdfWriter>(ruta)) {
    escritor_->setResolution(resolucion);
    escritor_->setPageLayout(QPageLayout(pagina, orientacion, margenes_mm, QPageLayout::Millimeter));
    if (!titulo.isEmpty()) escritor_->setTitle(titulo);
    escritor_->setCreator(QStringLiteral("DORVA"));
    if (!pintor_.begin(escritor_.get())) fallar(ruta_, "No se pudo abrir el archivo PDF para escribir");
}

DocumentoPdf::~DocumentoPdf() {
    if (!terminado_ && pintor_.isActive()) pintor_.end();
}

QRect DocumentoPdf::area() const { return escritor_->pageLayout().paintRectPixels(escritor_->resolution()); }

int DocumentoPdf::resolucion() const { return escritor_->resolution(); }

void DocumentoPdf::nueva_pagina() {
    if (!escritor_->newPage()) fallar(ruta_, "No se pudo agregar una página al PDF");
}

void DocumentoPdf::terminar() {
    terminado_ = true;
    if (!pintor_.end()) fallar(ruta_, "No se pudo terminar de escribir el PDF");
    if (!QFileInfo(ruta_).exists()) fallar(ruta_, "El archivo PDF no quedó escrito");
}

}  // namespace ui::kit
