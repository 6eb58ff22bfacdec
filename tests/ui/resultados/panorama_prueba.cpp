/*
 * Builds one populated panorama model entirely from literals, block by block: period, confidence,
 * headline, sales against goal, change drivers, retention, concentration, profit effects,
 * dimensions and decisions. No database, file or clock is read, so two calls return equal but
 * independent objects, and a test may alter its copy freely. Ordinary figures are mixed with edge
 * ones, such as empty names, absent amounts and tiny changes, so one model exercises many display
 * paths.
 */
#include "ui/resultados/panorama_prueba.hpp"

namespace pruebas::resultados {

srv::ModeloPanorama modelo_ejemplo() {
    srv::ModeloPanorama m;
    m.periodo.inicio = "2026-10-01";
    m.periodo.fin = "2026-10-31";
    m.periodo.anterior_inicio = "2026-09-01";
    m.periodo.anterior_fin = "2026-09-30";
    m.confianza.estado = "CONFIABLE";
    m.confianza.ultimo_dato = "2026-10-31";
    m.confianza.mensaje = "92.0% de la venta puede analizarse por cliente identificado.";
    // The angle brackets are part of the fixture: a label that took this text as rich text would
    // swallow the word between them as a tag.
    m.titular = {"Octubre cayó.", "Por clientes que dejaron de comprar.", "Atender <tres> cuentas."};
    m.historias.ingreso = "Ingreso.";
    m.historias.movimiento = "Movimiento.";
    m.historias.decisiones = "Dos decisiones.";
    m.situacion.agregado.venta = 1234567.89;
    m.situacion.agregado.utilidad = 300000.0;
    m.situacion.agregado.margen = 0.243;
    m.situacion.agregado.costos_completos = true;
    m.situacion.cambio_venta_pct = -12.36;
    m.situacion.cambio_margen_pp = 1.25;
    core::servicios::resultados_periodos::AgregadoPeriodo anterior;
    anterior.venta = 1400000.0;
    m.situacion.anterior = anterior;
    // The goal figures agree with the sale above: 1234567.89 / 1500000 is 82.3%, and against the
    // proportional goal of 1300000 it is 95.0%.
    m.meta.disponible = true;
    m.meta.meta_total = 1500000.0;
    m.meta.avance_total_pct = 82.3;
    m.meta.meta_proporcional = 1300000.0;
    m.meta.avance_proporcional_pct = 95.0;
    m.drivers.disponible = true;
    // The amounts include 0.005 and values just past it in both signs, beside changes of
    // thousands, and they are not sorted by size.
    const std::pair<const char*, double> cats[] = {{"DEJARON_COMPRAR", -100000},
                                                   {"COMPRARON_MENOS", -80000},
                                                   {"COMPRARON_MAS", 0.005},
                                                   {"CLIENTES_NUEVOS", 0.0051},
                                                   {"VOLVIERON", 20000},
                                                   {"NO_ATRIBUIBLE", -0.0051},
                                                   {"OTROS", -3000}};
    // The code also fills the second field, so a text that shows the raw code instead of wording
    // of its own is easy to spot.
    for (const auto& [c, v] : cats) m.drivers.categorias.push_back({c, c, 1, v});
    m.retencion.disponible = true;
    m.retencion.estado = "PARCIAL";
    m.retencion.grr_pct = 85.25;
    m.retencion.nrr_pct = 96.35;
    m.retencion.clientes_base = 1234;
    m.retencion.inicio_base = "2026-05-01";
    m.retencion.fin_base = "2026-07-31";
    m.retencion.inicio_actual = "2026-08-01";
    m.retencion.fin_actual = "2026-10-31";
    m.retencion.nota = "Cohorte base.";
    m.retencion_mensual.disponible = true;
    m.retencion_mensual.grr_pct = 80.0;
    m.retencion_mensual.nrr_pct = 90.04;
    m.concentracion.disponible = true;
    m.concentracion.clientes_50 = 3;
    m.concentracion.importe_50 = 150000.0;
    for (int i = 0; i < 8; ++i) {
        core::servicios::resultados_periodos::DetalleCambioCliente d;
        d.cliente = "Cliente " + std::to_string(i);
        // Runs from -8000 for Cliente 0 to -1000 for Cliente 7, so the list already stands with
        // the largest drop first.
        d.cambio = -1000.0 * (8 - i);
        m.concentracion.top.push_back(d);
    }
    const std::pair<const char*, double> efectos[] = {
        {"VOLUMEN", -5000}, {"MEZCLA", 1200}, {"PRECIO", 0}, {"COSTO", -800}, {"PORTAFOLIO", 300}};
    m.utilidad.disponible = true;
    for (const auto& [c, v] : efectos) m.utilidad.efectos.push_back({c, c, v});
    m.utilidad.nota = "Nota del puente.";
    // The second product has an empty name, which a view has to show somehow.
    m.dimensiones.productos.bajas = {{"Tornillo", 10, 4, -6}, {"", 5, 0, -5}};
    m.dimensiones.vendedores.altas = {{"Ana", 1, 4, 3}, {"Beto", 1, 3, 2}, {"Ciro", 1, 2, 0}};
    srv::Decision clientes;
    clientes.tipo = "CLIENTES";
    clientes.decision = "Recuperar tres cuentas.";
    clientes.evidencia = "Explican $150.0 mil.";
    clientes.boton = "VER 3 CUENTAS";
    // The second account has neither a name nor amounts, only its change.
    clientes.detalle = {{"Cliente 0", 9000.0, 1000.0, -8000}, {"", std::nullopt, std::nullopt, -7000}};
    srv::Decision meta;
    meta.tipo = "META";
    meta.decision = "Cerrar la brecha.";
    meta.evidencia = "Faltan $200.0 mil.";
    // The second decision leaves its button text and detail at their defaults, unlike the first.
    m.decisiones = {clientes, meta};
    m.catalogos.vendedores = {"Ana", "Beto"};
    return m;
}

}  // namespace pruebas::resultados
