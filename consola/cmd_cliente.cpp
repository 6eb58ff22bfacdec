// dorva-consola cliente <evidencia|contexto> <cliente_id> [empresa_id]: the
// sales evidence of one client and its twelve-month economic context, at the
// latest sales day of the company.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/agenda/evidencia_agenda.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"

namespace {

namespace pf = core::plataforma;
namespace ev = core::servicios::evidencia_agenda_v3;
namespace vc = core::servicios::valor_cliente_agenda_v3;

// Prints one of two views of a client, both measured up to the same cut day. ejecutar checks the
// words, gets the company's latest sales day and passes it as text to mostrar_evidencia or
// mostrar_contexto, which ask their own service and only lay out the result. The cut belongs to
// the company and not to the client, so a client who stopped buying is still measured against the
// company's last day. Figures that may be absent print as a dash, which keeps them apart from a
// real zero.
std::string dinero(double v) { return pf::dinero(v); }
// Two decimals and no currency format, unlike dinero above; used for the profit of a line, which
// may be unknown.
std::string opcional(const std::optional<double>& v) { return v ? pf::fijo(*v, 2) : "—"; }

void mostrar_evidencia(std::int64_t empresa, std::int64_t cliente, const std::string& corte) {
    const auto e = ev::cargar_evidencia_cliente(pf::Valor{empresa}, pf::Valor{cliente}, pf::Valor{corte});
    pf::imprimir("Evidencia del cliente " + std::to_string(cliente) + " (" + e.inicio + " a " + e.fin + ")");
    // The date and the number of days are separate optionals, so each falls back to its own dash.
    pf::imprimir("Última compra pagada: " + e.recencia.ultima_compra_pagada.value_or("—") + " (" +
                 (e.recencia.dias_desde_ultima_compra ? std::to_string(*e.recencia.dias_desde_ultima_compra) : "—") +
                 " días)");
    const auto& c = e.comparacion_90d;
    pf::imprimir("90 días: " + c.periodo_anterior + " " + dinero(c.venta_anterior) + " → " + c.periodo_reciente + " " +
                 dinero(c.venta_reciente) + " (" + (c.cambio_pct ? pf::porcentaje(*c.cambio_pct) : "—") + ")");
    const auto& costo = e.resumen.costo_observado;
    // When the observed cost is absent, the dash is followed by the reason the summary gives, so
    // the reader does not take it for a cost of zero. The note on the limit appears only if the
    // service marked the evidence as cut short.
    pf::imprimir("12 meses: venta pagada " + dinero(e.resumen.venta_pagada) + ", costo observado " +
                 (costo ? dinero(*costo) : "— (" + e.resumen.razon_costo() + ")") + ", " +
                 std::to_string(e.resumen.registros) + " grupo(s)" +
                 (e.truncado ? " (limitado a " + std::to_string(e.limite) + ")" : ""));
    for (const auto& f : e.filas)
        pf::imprimir("  " + f.fecha + " " + f.documento + " " + f.sku + " " + f.producto + " " + f.movimiento + " " +
                     pf::fijo(f.cantidad, 2) + " " + dinero(f.importe) + " utilidad " + opcional(f.utilidad) +
                     (f.clasificacion_comercial.empty() ? "" : " [" + f.clasificacion_comercial + "]"));
    const auto& m = e.margen_negativo_90d;
    // With no rows the profit prints as a dash, because a sum of 0 would look like a measured
    // result.
    pf::imprimir("Margen negativo " + m.inicio + " a " + m.fin + ": " + std::to_string(m.facturas_afectadas) +
                 " factura(s), " + std::to_string(m.productos_afectados) + " producto(s), utilidad " +
                 (m.filas.empty() ? std::string("—") : dinero(m.utilidad)));
    for (const auto& f : m.filas)
        pf::imprimir("  " + f.fecha + " " + f.documento + " " + f.sku + " " + dinero(f.importe) + " costo " +
                     dinero(f.costo) + " margen " + (f.margen_pct ? pf::porcentaje(*f.margen_pct) : "—"));
    pf::imprimir(e.advertencia);
}

void mostrar_contexto(std::int64_t empresa, std::int64_t cliente, const std::string& corte) {
    // The context is worked out for the whole company, and the client is then picked out of it;
    // the notices below therefore belong to the company's calculation and print even if the client
    // is not found.
    const auto ctx = vc::calcular_contexto_economico(pf::Valor{empresa}, pf::Valor{corte});
    pf::imprimir("Contexto económico " + ctx.periodo_12m.value_or("—") + ", venta pagada de la empresa " +
                 dinero(ctx.total_empresa_12m));
    for (const auto& a : ctx.advertencias) pf::imprimir("Aviso: " + a);
    // find leaves the map as it is and tells a client without lines apart from one with zero
    // figures. The test against end() must come before it->second is read.
    const auto it = ctx.clientes.find(cliente);
    if (it == ctx.clientes.end()) {
        pf::imprimir("El cliente " + std::to_string(cliente) + " no tiene líneas en la ventana.");
        return;
    }
    const auto& c = it->second;
    pf::imprimir("Venta pagada " + dinero(c.venta_pagada_12m) + ", ajustada " + dinero(c.venta_ajustada_12m) +
                 ", utilidad ajustada " + pf::dinero(c.utilidad_ajustada_12m) + ", participación " +
                 pf::porcentaje(c.participacion_12m_pct) + ", meses con compra " + std::to_string(c.meses_compra_12m));
    for (const auto& [id, p] : c.productos)
        pf::imprimir("  producto " + std::to_string(id) + " " + p.producto + ": " + dinero(p.venta) + " (" +
                     pf::porcentaje(p.participacion_pct) + " del producto)");
    for (const auto& [nombre, k] : c.categorias)
        pf::imprimir("  categoría " + nombre + ": " + dinero(k.venta) + " (" + pf::porcentaje(k.participacion_pct) +
                     " de la categoría)");
    // The closing text is optional and prints only if the service returns one. The pointer &c
    // refers to an entry inside ctx, which lives until this function ends.
    if (const auto texto = vc::presentar_valor_cliente(&c, pf::Valor{corte})) pf::imprimir(*texto);
}

int ejecutar(const consola::Argumentos& args) {
    // The size is tested first so that args[0] is not read from an empty list.
    if (args.size() < 2 || args.size() > 3 || (args[0] != "evidencia" && args[0] != "contexto")) {
        std::fprintf(stderr, "Uso: dorva-consola cliente <evidencia|contexto> <cliente_id> [empresa_id]\n");
        return 2;
    }
    const auto cliente = pf::entero_desde_texto(args[1]);
    // The default 1 is wrapped in an optional so that both branches have the same type, and the
    // single test below covers a missing value from either argument.
    const auto empresa = args.size() == 3 ? pf::entero_desde_texto(args[2]) : std::optional<std::int64_t>(1);
    if (!cliente || !empresa) {
        std::fprintf(stderr, "cliente_id y empresa_id deben ser números enteros.\n");
        return 2;
    }
    // An empty result means the company has no sales day to use as cut. That ends with 0, as an
    // answer, while wrong arguments end with 2.
    const auto corte = vc::ultimo_dia_venta(pf::Valor{*empresa});
    if (!corte) {
        pf::imprimir("La empresa no tiene ventas registradas.");
        return 0;
    }
    if (args[0] == "evidencia") mostrar_evidencia(*empresa, *cliente, *corte);
    else mostrar_contexto(*empresa, *cliente, *corte);
    return 0;
}

const consola::RegistroSubcomando registro{
    "cliente", "cliente <evidencia|contexto> <cliente_id> [empresa_id]",
    "Muestra la evidencia de ventas o el contexto económico de 12 meses de un cliente al último día de venta.",
    ejecutar};

}  // namespace
