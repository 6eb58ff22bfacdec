#pragma once
// A load's counts of its evaluated cases, written once: the evaluation that
// writes the load's header, the month summary and the changes panel all count
// through `ConteoCarga`, so that they give the same numbers for the same rows.
//
// Every case of the run before the load is evaluated; a case the load touched
// (its sales reached it, or its state changed) counts by its evolution, by its
// prior management and as a sale without management. A case the load left
// untouched counts only among the evaluated ones.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace core::servicios::conteo_carga {

using core::plataforma::Registro;
using core::plataforma::Valor;

// One evaluated case, as its `evolucion_oportunidades` row stores it.
struct Caso {
    std::string evolucion;  // `evolucion_comercial`: RECUPERADO, RECUPERACION_PARCIAL, EMPEORO, ...
    bool tocado = false;    // `impactado_carga` 1
    // `gestion_previa`: 1 with prior management, 0 without; any other value
    // counts as neither.
    std::int64_t gestion_previa = 0;
    double venta_carga = 0.0;  // `venta_cliente_carga`: the client's sales in the load
    std::int64_t cliente_id_orbel = 0;
};

// The case of a stored row: `impactado_carga` read as an integer equal to 1
// is touched (null or 0 is not); `gestion_previa` read as an integer (null:
// 0); `venta_cliente_carga` read as a finite number (otherwise 0);
// `cliente_id_orbel` as an integer (otherwise 0).
Caso caso_de_fila(const Registro& fila);
Caso caso_de_valores(const Valor& evolucion, const Valor& impactado, const Valor& gestion_previa,
                     const Valor& venta_carga, const Valor& cliente_id_orbel);

// A sale without prior management: a touched case, without prior management
// (`gestion_previa` 0), whose client bought in the load (sales above 0).
bool venta_sin_gestion(const Caso& caso);

// Whether the case counts under the evolution `codigo`: a touched case whose
// evolution is exactly that code.
bool cuenta_como(const Caso& caso, std::string_view codigo);

struct ConteoCarga {
    std::int64_t evaluados = 0;  // every case
    std::int64_t tocados = 0;    // the cases the load touched
    std::int64_t recuperados = 0;
    std::int64_t recuperaciones_parciales = 0;
    std::int64_t empeoraron = 0;
    std::int64_t siguen_pendientes = 0;
    std::int64_t sin_cambio = 0;
    std::int64_t con_venta_carga = 0;  // touched cases whose client bought in the load
    std::int64_t con_gestion_previa = 0;
    std::int64_t recuperados_con_gestion = 0;
    std::int64_t recuperados_sin_gestion = 0;
    std::int64_t parciales_con_gestion = 0;
    std::int64_t parciales_sin_gestion = 0;
    std::int64_t ventas_sin_gestion = 0;
    // The distinct clients (ids above 0) of the sales without management.
    std::set<std::int64_t> clientes_venta_sin_gestion;

    void sumar(const Caso& caso);
    // RECUPERADO + RECUPERACION_PARCIAL + EMPEORO.
    std::int64_t con_cambio_comercial() const { return recuperados + recuperaciones_parciales + empeoraron; }
    // "Sin cambio" is the touched cases whose evolution is SIN_CAMBIO
    // (`sin_cambio`, the load's stored counter); the cases the load left
    // untouched are counted apart, "no tocados por la carga".
    std::int64_t no_tocados() const { return evaluados - tocados; }
};

// The counts a load's header and a month's summary both show, under the
// names they share.
template <class Resultado>
void copiar_evoluciones(Resultado& r, const ConteoCarga& c) {
    r.recuperados = c.recuperados;
    r.recuperaciones_parciales = c.recuperaciones_parciales;
    r.empeoraron = c.empeoraron;
    r.siguen_pendientes = c.siguen_pendientes;
    r.sin_cambio = c.sin_cambio;
    r.recuperados_con_gestion = c.recuperados_con_gestion;
    r.recuperados_sin_gestion = c.recuperados_sin_gestion;
    r.casos_venta_sin_gestion = c.ventas_sin_gestion;
    r.clientes_venta_sin_gestion = static_cast<std::int64_t>(c.clientes_venta_sin_gestion.size());
    r.casos_con_cambio_comercial = c.con_cambio_comercial();
}

}  // namespace core::servicios::conteo_carga
