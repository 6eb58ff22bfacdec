/*
 * Gives the CRECER rows of the standard base an economic reference and rebuilds the base's
 * summaries on the merged table. The base and the CRECER value step run side by side; the value's
 * client summary is renamed to base column names, left-joined by client onto the CRECER rows, and
 * put back with the rows of the other engines. Summaries, overlaps, statistics and validation are
 * read from that merged table, so they must be computed after the merge. The result is kept in the
 * context's memo, and the display function only formats what it holds.
 */
#include "core/motores/priorizar/priorizar_base_valor.hpp"

#include <cmath>
#include <future>
#include <set>

#include "core/almacen/sqlite_context.hpp"
#include "core/motores/crecer/crecer_confianza.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::priorizar_base_valor {

using core::motores::priorizar_base::bool_seguro;
using core::motores::priorizar_base::celda;
using core::motores::priorizar_base::numero_seguro;
using core::plataforma::Columna;
using core::plataforma::TipoColumna;

std::string tipo_referencia_crecer(double percentil, std::int64_t ventana_dias) {
    return "P" + priorizar_crecer_valor::texto_percentil(percentil) + " VALOR " + std::to_string(ventana_dias) +
           "D COMPRADORES COMPARABLES MISMO SEGMENTO";
}

// The window goes in as a plain integer and the percentile through texto_percentil, as in the type
// label, so both labels show the percentile written the same way.
std::string metodo_referencia_crecer(double percentil, std::int64_t ventana_dias) {
    return "P" + priorizar_crecer_valor::texto_percentil(percentil) + " DEL VALOR DE LOS PRIMEROS " +
           std::to_string(ventana_dias) + " DIAS DE COMPRADORES MADUROS DEL MISMO SEGMENTO + PRODUCTO";
}

namespace {

struct Renombre {
    const char* origen;
    const char* destino;
    TipoColumna tipo;
};
// Order here is the column order of the prepared table. The client id keeps its name because the
// join in integrar_valores_crecer looks it up on both sides. The type is used only when there are
// no rows; otherwise the column comes over with the type it already has.
constexpr Renombre COLUMNAS_VALOR[] = {
    {"cliente_id_orbel", "cliente_id_orbel", TipoColumna::entero},
    {"producto_principal_id", "crecer_producto_principal_id_valor", TipoColumna::entero},
    {"confianza_principal", "crecer_confianza_valor", TipoColumna::texto},
    {"oportunidades_crecer", "crecer_oportunidades_valor", TipoColumna::entero},
    {"oportunidades_monetizadas", "crecer_oportunidades_monetizadas", TipoColumna::entero},
    {"valor_principal_disponible", "crecer_valor_principal_disponible", TipoColumna::booleano},
    {"valor_conservador_180d_principal", "crecer_valor_conservador_180d", TipoColumna::real},
    {"probabilidad_observada_180d_principal", "crecer_probabilidad_observada_180d", TipoColumna::real},
    {"probabilidad_conservadora_180d_principal", "crecer_probabilidad_conservadora_180d", TipoColumna::real},
    {"potencial_esperado_conservador_principal", "crecer_potencial_esperado_conservador_180d", TipoColumna::real},
    {"suma_valor_conservador_contexto", "crecer_suma_valor_contexto", TipoColumna::real},
    {"suma_potencial_esperado_contexto", "crecer_suma_potencial_contexto", TipoColumna::real},
};

// Reduces the flag to a plain true or false per row, so the column built from the result carries
// no nulls.
std::vector<bool> disponibles(const Tabla& t) {
    std::vector<bool> d(t.filas(), false);
    for (std::size_t i = 0; i < t.filas(); ++i) d[i] = bool_seguro(celda(t, "referencia_economica_disponible", i));
    return d;
}

}  // namespace

Tabla preparar_valores_crecer(const Tabla& clientes) {
    Tabla r;
    if (clientes.filas() == 0) {
        // With no rows the source columns are not consulted: typed, zero-length columns are
        // created so that the join still finds its key and the crecer_* names still reach the
        // base.
        for (const auto& c : COLUMNAS_VALOR) r.agregar_columna(c.destino, Columna(c.tipo, 0));
        return r;
    }
    // A source column that is absent is skipped, not filled, so the result can be narrower than
    // the list. Later readers have to allow for that, as integrar_valores_crecer does for the
    // product id.
    for (const auto& c : COLUMNAS_VALOR)
        if (clientes.tiene_columna(c.origen)) r.agregar_columna(c.destino, clientes.columna(c.origen));
    return r;
}

// The result has the length of a, and rows past the end of b count as missing in b. So 159 against
// 159.0 gives true, 159 against a missing value gives false, and two missing values give true.
std::vector<bool> productos_equivalentes(const Columna& a, const Columna& b) {
    std::vector<bool> r(a.size(), false);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = numero_seguro(a.valor(i));
        const auto y = i < b.size() ? numero_seguro(b.valor(i)) : std::nullopt;
        if (x && y) r[i] = *x == *y;
        else if (!a.valido(i) && (i >= b.size() || !b.valido(i))) r[i] = true;
    }
    return r;
}

Tabla integrar_valores_crecer(const Tabla& base, const Tabla& valores, const std::string& tipo_referencia,
                              const std::string& metodo) {
    // An empty base comes back as it is, without the reference columns added below, so callers
    // must check for rows before asking for those columns.
    if (base.filas() == 0) return base.copia();
    const auto es_crecer = base.textos("motor").igual(std::string(priorizar_base::CRECER));
    const Tabla otras = base.filtrar(!es_crecer);
    // The left join keeps CRECER rows whose client has no value; they go on without a reference.
    // Row counts are taken from the joined table, since the columns added below must match its
    // length.
    Tabla crecer = core::plataforma::unir(base.filtrar(es_crecer), valores, {"cliente_id_orbel"},
                                          core::plataforma::Union::izquierda);
    const std::size_t n = crecer.filas();
    // Stands in for the product id when the value summary did not bring that column, with the
    // right length for the row-by-row comparison.
    const Columna vacia(TipoColumna::entero, n);
    const auto& valor_id = crecer.tiene_columna("crecer_producto_principal_id_valor")
                               ? crecer.columna("crecer_producto_principal_id_valor")
                               : vacia;
    std::vector<bool> disponible(n, false);
    std::vector<std::optional<double>> referencia(n);
    // The reference is filled only where the value is flagged as available; elsewhere it stays
    // null even if the joined row carries an amount. The flag follows the source column, not
    // whether the amount could be read.
    for (std::size_t i = 0; i < n; ++i) {
        disponible[i] = bool_seguro(celda(crecer, "crecer_valor_principal_disponible", i));
        if (disponible[i]) referencia[i] = numero_seguro(celda(crecer, "crecer_valor_conservador_180d", i));
    }
    // The comparison is finished before the column is added, which matters because valor_id may
    // refer to a column inside crecer. Don't read valor_id after this point.
    crecer.agregar_columna("crecer_producto_principal_coincide",
                           Columna(productos_equivalentes(crecer.columna("producto_principal_id"), valor_id)));
    crecer.agregar_columna("referencia_economica", Columna(referencia));
    crecer.agregar_columna("tipo_referencia_economica", Columna(std::vector<std::string>(n, tipo_referencia)));
    crecer.agregar_columna("referencia_economica_disponible", Columna(disponible));
    // Both flags are constant on CRECER rows: the reference is an observed amount, and the
    // expected potential travels along only as context.
    crecer.agregar_columna("referencia_economica_es_forecast", Columna(std::vector<bool>(n, false)));
    crecer.agregar_columna("usar_potencial_esperado_como_impacto", Columna(std::vector<bool>(n, false)));
    crecer.agregar_columna("metodo_referencia_crecer", Columna(std::vector<std::string>(n, metodo)));

    std::vector<Tabla> partes;
    partes.push_back(otras.copia());
    // crecer is given up here; anything still needed from it must be read before this line.
    partes.push_back(std::move(crecer));
    Tabla r = core::plataforma::concatenar(std::move(partes));
    // The flag is rewritten over the joined table so that rows from the other engines also hold a
    // definite true or false.
    r.agregar_columna("referencia_economica_disponible", Columna(disponibles(r)));
    // Concatenation leaves the CRECER rows after the others; sorting brings the rows of a client
    // together again, ordered by engine.
    r.ordenar({core::plataforma::asc("cliente_id_orbel"), core::plataforma::asc("motor")});
    return r;
}

// One pass over the merged table. Rows with and without value add up to filas_totales; within
// CRECER, both the value pair and the product pair add up to filas_crecer. With 10 rows, 4 of them
// CRECER and 3 of those with value, crecer_con_valor is 3 and crecer_sin_valor is 1.
ValidacionBaseValor construir_validacion(const Tabla& base) {
    ValidacionBaseValor v;
    v.filas_totales = static_cast<std::int64_t>(base.filas());
    std::set<std::string> ids;
    core::plataforma::SumaCompensada valor, potencial;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        const auto id = celda(base, "cliente_id_orbel", i);
        // Ids are compared by their text, and a null id is left out, so clientes_unicos counts
        // known clients only.
        if (!core::plataforma::es_nulo(id)) ids.insert(core::plataforma::texto_valor(id));
        const bool disp = bool_seguro(celda(base, "referencia_economica_disponible", i));
        (disp ? v.filas_con_valor : v.filas_sin_valor) += 1;
        // The totals above cover the rows of all engines; from here on only CRECER rows count.
        if (core::plataforma::texto_valor(celda(base, "motor", i)) != priorizar_base::CRECER) continue;
        ++v.filas_crecer;
        (disp ? v.crecer_con_valor : v.crecer_sin_valor) += 1;
        (bool_seguro(celda(base, "crecer_producto_principal_coincide", i)) ? v.crecer_producto_principal_coincide
                                                                           : v.crecer_producto_principal_no_coincide) +=
            1;
        // A missing amount adds 0, so a row without reference still counts in the tallies but
        // leaves the total as it was. The potential is summed whether or not the row has a
        // reference. Compensated sums limit the rounding error over many rows.
        valor.sumar(numero_seguro(celda(base, "referencia_economica", i)).value_or(0.0));
        potencial.sumar(numero_seguro(celda(base, "crecer_potencial_esperado_conservador_180d", i)).value_or(0.0));
    }
    v.clientes_unicos = static_cast<std::int64_t>(ids.size());
    v.valor_total_crecer = valor.total();
    v.potencial_esperado_crecer_contexto = potencial.total();
    return v;
}

namespace {

ResultadoBaseValor calcular(const ContextoAnalisis& ctx) {
    namespace pb = core::motores::priorizar_base;
    // CRECER's value needs only CRECER's own steps: it is worked out on a
    // thread of its own beside the base (which runs CRECER first: the thread
    // waits for that step in the memo) and taken, or its failure raised,
    // after the base as before.
    auto hilo_valor = std::async(std::launch::async, [&ctx, espera = core::sqlite_context::espera_minima()] {
        // The wait was read on the calling thread, when the lambda was created, and this object
        // must live until the step returns.
        const core::sqlite_context::EsperaMinima como_la_ejecucion(espera);  // the run's wait for a busy store
        return priorizar_crecer_valor::ejecutar_priorizar_crecer_valor(ctx);
    });
    // If the base throws, hilo_valor is destroyed while unwinding, and the destructor of a
    // std::async future waits for its thread. The captured ctx therefore stays valid for the
    // thread, and the caller sees the base's error.
    const auto base = pb::ejecutar_priorizar_base(ctx);
    ResultadoBaseValor r;
    r.empresa_id = ctx.empresa_id();
    r.fecha_corte = base->fecha_corte;
    r.crecer_valor = hilo_valor.get();
    // The base and the value step were CRECER's last readers in the run.
    ctx.soltar(core::motores::crecer_confianza::PASOS_CRECER);
    // Refers into the result held by r.crecer_valor, so that pointer must not be reset while cv is
    // in use.
    const auto& cv = *r.crecer_valor;
    r.base = integrar_valores_crecer(base->base, preparar_valores_crecer(cv.clientes),
                                     tipo_referencia_crecer(cv.percentil_valor, cv.horizonte_valor_dias),
                                     metodo_referencia_crecer(cv.percentil_valor, cv.horizonte_valor_dias));
    // These read r.base and not base->base: only the merged table has the CRECER references, so
    // the merge has to come first.
    r.resumen_motores = pb::construir_resumen_motores(r.base);
    r.solapamientos = pb::construir_solapamientos(r.base);
    r.multimotor = pb::construir_clientes_multimotor(r.base);
    r.estadisticas = pb::calcular_estadisticas(r.base);
    r.validacion = construir_validacion(r.base);
    return r;
}

}  // namespace

std::shared_ptr<const ResultadoBaseValor> ejecutar_priorizar_base_valor(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoBaseValor>("priorizar_base_valor", [&] { return calcular(ctx); });
}

std::shared_ptr<const ResultadoBaseValor> ejecutar_priorizar_base_valor(std::int64_t empresa_id,
                                                                        std::optional<Fecha> fecha_corte) {
    // The context lives only for this call; the returned pointer shares ownership of the result,
    // which stays usable after the context is gone.
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_base_valor(*ctx);
}

// Builds the whole report as one string and prints it with a single call at the end.
void mostrar_resultados(const ResultadoBaseValor& r) {
    namespace d = core::motores::recuperar::detalle;
    const auto& v = r.validacion;
    std::string s = "PRIORIZAR - BASE CON VALOR CRECER\nVersión: " + r.version +
                    "\nEmpresa: " + std::to_string(r.empresa_id) +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n\n";
    s += "Filas: " + std::to_string(v.filas_totales) + " · clientes: " + std::to_string(v.clientes_unicos) +
         " · con valor: " + std::to_string(v.filas_con_valor) + " · sin valor: " + std::to_string(v.filas_sin_valor) +
         "\n";
    s += "CRECER: " + std::to_string(v.filas_crecer) + " filas · con valor: " + std::to_string(v.crecer_con_valor) +
         " · sin valor: " + std::to_string(v.crecer_sin_valor) +
         " · producto principal coincide: " + std::to_string(v.crecer_producto_principal_coincide) +
         " / no coincide: " + std::to_string(v.crecer_producto_principal_no_coincide) + "\n";
    s += "Valor total CRECER: " + core::plataforma::dinero(v.valor_total_crecer) + "\n";
    s += "Potencial esperado CRECER (contexto): " + core::plataforma::dinero(v.potencial_esperado_crecer_contexto) +
         "\n";
    s += "El potencial esperado NO será usado como Impacto del Score.\n";
    if (r.resumen_motores.columnas() > 0)
        s += "\nResumen por motor:\n" +
             d::texto_tabla(r.resumen_motores, r.resumen_motores.nombres(), r.resumen_motores.filas());
    // The check for rows comes first because an empty base never received the reference columns
    // that the filter reads.
    if (r.base.filas() > 0) {
        // Selects the CRECER rows whose availability flag is false, the same ones counted in
        // crecer_sin_valor.
        const auto sin_valor = r.base.textos("motor").igual(std::string(priorizar_base::CRECER)) &&
                               r.base.booleanos("referencia_economica_disponible").igual(0);
        const Tabla t = r.base.filtrar(sin_valor);
        if (t.filas() > 0)
            s += "\nFilas CRECER sin referencia económica:\n" +
                 d::texto_tabla(t,
                                {"cliente_id_orbel", "cliente", "producto_principal_id", "confianza_fuente",
                                 "crecer_oportunidades_monetizadas"},
                                t.filas());
    }
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_base_valor
