#pragma once
// Where the OPERACIÓN view draws: the rows of the incidence chart, the column
// pairs of the loads chart and the page slices of the PDF export. Pure
// functions of the data and the sizes, so the numbers can be checked without
// painting.
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/exportar_pdf.hpp"

namespace ui::resultados::resultados_operacion_v1 {

// ---- Incidence chart ---------------------------------------------------------------

inline constexpr const char* VACIO_INCIDENCIAS = "Todavía no hay gestiones para este filtro";
inline constexpr const char* LEYENDA_INCIDENCIAS = "Morado: gestionadas    Verde: con mejora observada";
inline constexpr int MAX_INCIDENCIAS = 6;

struct DatoIncidencia {
    std::string incidencia;
    std::int64_t gestionadas = 0;
    std::int64_t con_mejora = 0;
};

struct FilaGraficoIncidencia {
    QRectF etiqueta;               // the name, left-aligned, vertically centred
    QString texto_etiqueta;        // the first 31 characters of the name
    QRectF gestionadas;            // purple bar
    std::optional<QRectF> mejora;  // green bar over it, when there is an improvement
    QRectF conteo;                 // "3/12 mejora"
    QString texto_conteo;
};

struct GeometriaIncidencias {
    double rh = 0, labelw = 0, barleft = 0, barright = 0, bw = 0, scale = 0;
    std::vector<FilaGraficoIncidencia> filas;  // empty: the empty message
    QPointF leyenda;                           // baseline of the legend
};
GeometriaIncidencias geometria_incidencias(const std::vector<DatoIncidencia>& rows, double w, double h);

// ---- Loads chart -------------------------------------------------------------------------

inline constexpr const char* VACIO_CARGAS = "La evolución por carga aparecerá después de analizar nuevas cargas";
// The legend names each bar by its colour; the lavender bars are called grey.
inline constexpr const char* LEYENDA_CARGAS = "Verde: recuperaciones con gestión previa     Gris: sin gestión previa";
inline constexpr int MAX_CARGAS = 7;

struct DatoCarga {
    std::int64_t carga_id = 0;
    std::int64_t con_gestion = 0;
    std::int64_t sin_gestion = 0;
};

struct ParGraficoCarga {
    QRectF verde;    // recoveries with prior management
    QRectF lavanda;  // without
    QRectF pie;      // the caption band under the pair
    QString texto;   // "Carga 12"
    // Each bar's count, written in the band just above it.
    QRectF rotulo_verde, rotulo_lavanda;
    QString valor_verde, valor_lavanda;
};

struct GeometriaCargas {
    enum class Modo { vacio, una, columnas } modo = Modo::vacio;
    QString mensaje;  // the centred message of the first two modes
    double area = 0, slot = 0, bw = 0, mx = 1;
    std::vector<int> lineas_y;  // the four grid lines, whole pixels
    double x0 = 46, x1 = 0;     // grid line ends
    std::vector<ParGraficoCarga> pares;
    QPointF leyenda;
};
GeometriaCargas geometria_cargas(const std::vector<DatoCarga>& rows, double w, double h);

// ---- PDF slices ----------------------------------------------------------------------------

inline constexpr double MARGEN_PDF = 35.0;

// The capture goes across pages at the page's width (the kit's plan); the
// drawing rectangle is the paint rectangle less the margin.
using ui::kit::CortePdf;
using ui::kit::PlanPdf;
using ui::kit::plan_pdf;
// The paint rectangle shrunk by MARGEN_PDF on every side.
QRectF area_dibujo(const QRectF& paint_rect);

}  // namespace ui::resultados::resultados_operacion_v1
