#pragma once
// Movement classification of normalised sales lines: VENTA, AJUSTE, EXCLUIR or
// REVISAR, from the document type and state, with sale lines that carry no
// positive quantity or no positive amount turned into adjustments.
#include <string>
#include <string_view>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::movimientos {

using core::plataforma::Celda;
using core::plataforma::TablaCeldas;

struct Clasificacion {
    std::string tratamiento;
    int afecta_venta = 0;
    int genera_evento_compra = 0;
    std::string motivo;
};

// Trimmed, upper-cased, accents dropped (NFKD without combining marks);
// missing gives "".
std::string normalizar_valor(const Celda& valor);
inline std::string normalizar_valor(std::string_view texto) { return normalizar_valor(Celda::de_texto(texto)); }

Clasificacion clasificar_movimiento(const Celda& tipo_documento, const Celda& estado_documento);
inline Clasificacion clasificar_movimiento(std::string_view tipo, std::string_view estado) {
    return clasificar_movimiento(Celda::de_texto(tipo), Celda::de_texto(estado));
}

// A copy of the table (attributes kept) with `tratamiento_movimiento`,
// `afecta_venta`, `genera_evento_compra` and `motivo_clasificacion`. A
// missing `tipo_documento`, `estado_documento`, `cantidad` or `venta_neta`
// column raises ErrorClave naming it.
TablaCeldas clasificar_dataframe(const TablaCeldas& dataframe);
// The same, reusing the given table's storage.
TablaCeldas clasificar_dataframe(TablaCeldas&& dataframe);

// Console report of a classified table.
void mostrar_resumen(const TablaCeldas& dataframe);

}  // namespace core::movimientos
