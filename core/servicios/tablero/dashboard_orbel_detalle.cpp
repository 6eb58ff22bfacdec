// The dashboard's client filter, the detail of one prioritised client and the
// console report.
#include <SQLiteCpp/Statement.h>

#include <cmath>

#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/tablero/dashboard_orbel.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::dashboard_orbel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

// The subquery finds the newest follow-up state for each opportunity. A follow-up counts when it
// hangs from this very row, or from a row with the same clave_oportunidad and client, so a state
// noted in an earlier run still shows in the current one. Two follow-ups with the same fecha are
// settled by the higher seguimiento_id, and an opportunity without follow-ups gets NULL. The LEFT
// JOIN keeps opportunities whose product is absent from productos.
constexpr const char* SQL_OPORTUNIDADES = R"SQL(
SELECT o.oportunidad_id, o.cliente_id_orbel, o.familia AS motor, o.es_prioridad_principal,
       o.clase_prioridad_negocio, o.orden_prioridad_negocio, o.score, o.impacto AS puntos_impacto,
       o.confianza AS puntos_confianza, o.urgencia AS puntos_urgencia, o.accionabilidad AS puntos_accionabilidad,
       o.factor_impacto, o.factor_confianza, o.factor_urgencia, o.factor_accionabilidad, o.confianza_fuente,
       o.urgencia_fuente, o.nivel_accionabilidad, o.detector AS senal, o.descripcion, o.accion_recomendada,
       o.producto_id_orbel, p.sku_origen, p.producto, p.marca, p.categoria, p.familia AS familia_producto,
       o.importe_referencia, o.tipo_importe, o.fecha_objetivo, o.dias_objetivo, o.numero_oportunidades,
       o.numero_senales, o.clave_oportunidad, o.oportunidad_anterior_id,
       (SELECT s.estado FROM seguimiento s JOIN oportunidades o2 ON o2.oportunidad_id = s.oportunidad_id
        WHERE o2.oportunidad_id = o.oportunidad_id
           OR (o2.clave_oportunidad = o.clave_oportunidad AND o2.cliente_id_orbel = o.cliente_id_orbel)
        ORDER BY s.fecha DESC, s.seguimiento_id DESC LIMIT 1) AS ultimo_estado_seguimiento
FROM oportunidades o
LEFT JOIN productos p ON p.producto_id_orbel = o.producto_id_orbel
WHERE o.ejecucion_id = ?1 AND o.cliente_id_orbel = ?2
ORDER BY o.es_prioridad_principal DESC, o.orden_prioridad_negocio ASC, o.score DESC
)SQL";

// The first placeholder is the company and the second the client, so callers must bind them in
// that order. No run is fixed here: the rows span the runs of the company in which the client has
// a result, highest run id first.
constexpr const char* SQL_HISTORIAL = R"SQL(
SELECT e.ejecucion_id, e.fecha_ejecucion, e.fecha_corte_datos, r.ranking_prioridad_comercial, r.nivel_prioridad,
       r.motor_prioridad, r.clase_prioridad, r.orden_prioridad, r.score_orbel, r.puntos_impacto,
       r.puntos_confianza, r.puntos_urgencia, r.puntos_accionabilidad, r.senal_prioridad, r.accion_prioridad,
       r.referencia_economica_principal, r.tipo_referencia_economica_principal
FROM resultado_cliente r
JOIN ejecuciones_orbel e ON e.ejecucion_id = r.ejecucion_id
WHERE e.empresa_id = ? AND r.cliente_id_orbel = ?
ORDER BY e.ejecucion_id DESC
)SQL";

// Numbered placeholders are needed because the run and the client each appear more than once. The
// company is taken from run ?1, which keeps follow-ups of other companies out. Besides the
// follow-ups of this run, the query takes those of other runs whose clave_oportunidad also appears
// among the client's opportunities in this run; a key that is no longer present drops its old
// follow-ups from the list.
constexpr const char* SQL_SEGUIMIENTO = R"SQL(
SELECT s.seguimiento_id, s.oportunidad_id, o.familia AS motor, o.clave_oportunidad, s.estado, s.fecha,
       s.comentario, s.importe_recuperado, s.usuario
FROM seguimiento s
JOIN oportunidades o ON o.oportunidad_id = s.oportunidad_id
JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id
WHERE o.cliente_id_orbel = ?2
  AND e.empresa_id = (SELECT empresa_id FROM ejecuciones_orbel WHERE ejecucion_id = ?1)
  AND (o.ejecucion_id = ?1 OR o.clave_oportunidad IN (SELECT clave_oportunidad FROM oportunidades
                                                      WHERE ejecucion_id = ?1 AND cliente_id_orbel = ?2))
ORDER BY s.fecha DESC, s.seguimiento_id DESC
)SQL";

// A cell as the filters read it: missing as "", every value in its text form.
std::string texto_filtro(const Columna& c, std::size_t i) {
    return c.valido(i) ? pf::texto_valor(c.valor(i)) : std::string();
}

// Copies one row, cell by cell, under the column names; the index must be below t.filas().
Registro fila_registro(const Tabla& t, std::size_t i) {
    Registro r;
    for (std::size_t j = 0; j < t.columnas(); ++j) r.poner(t.nombre(j), t.columna(j).valor(i));
    return r;
}

// A value that does not convert to a number falls back to its plain text instead of failing.
std::string dos_decimales(const Valor& v) {
    const auto x = pf::real_desde_valor(v);
    return x ? pf::fijo(*x, 2) : pf::texto_valor(v);
}

// NaN is written out by hand so that it never reaches the fixed-decimal formatter.
std::string texto_real(double v) { return std::isnan(v) ? "nan" : pf::fijo(v, 2); }

}  // namespace

// Each criterion can only switch rows off in one shared mask, so the criteria combine as AND and
// an absent one has no effect. The mask is applied once at the end, which leaves the input table
// as it was.
Tabla aplicar_filtros(const Tabla& clientes, const CriteriosFiltro& c) {
    pf::Mascara m(clientes.filas(), true);
    // Pairs each criterion with the column it is compared to, whose name may differ: motor reads
    // motor_prioridad and estado_cambio reads estado_cambio_cliente. The pointers refer into c, so
    // they hold only during this call.
    const std::pair<const std::optional<std::string>*, const char*> exactos[] = {
        {&c.vendedor, "vendedor"},
        {&c.canal, "canal"},
        {&c.segmento, "segmento"},
        {&c.zona, "zona"},
        {&c.estado, "estado"},
        {&c.ciudad, "ciudad"},
        {&c.motor, "motor_prioridad"},
        {&c.clase_prioridad, "clase_prioridad"},
        {&c.estado_cambio, "estado_cambio_cliente"},
    };
    for (const auto& [criterio, columna] : exactos) {
        // One dereference reaches the optional and two reach its text. A criterion that is present
        // but empty is still applied: it keeps the rows whose cell is missing, since texto_filtro
        // reads those as "".
        if (!*criterio) continue;
        const Columna& col = clientes.columna(columna);
        for (std::size_t i = 0; i < clientes.filas(); ++i)
            if (m[i] && texto_filtro(col, i) != **criterio) m.fijar(i, false);
    }
    if (c.orden_prioridad) {
        // The criterion arrives in another form than the cells, so it is converted once, before
        // the rows are walked.
        const std::int64_t orden = lr::entero_o_error(*c.orden_prioridad);
        const Columna& col = clientes.columna("orden_prioridad");
        for (std::size_t i = 0; i < clientes.filas(); ++i) {
            const auto x = pf::real_desde_valor(col.valor(i));
            // The comparison is numeric, so a cell holding 2.0 matches order 2 while 2.5 does not.
            // Missing, non-numeric and NaN cells never match and are dropped once this criterion
            // is set.
            if (m[i] && !(x && !std::isnan(*x) && *x == static_cast<double>(orden))) m.fijar(i, false);
        }
    }
    if (c.busqueda) {
        // A search made only of blanks is trimmed to nothing and leaves the mask untouched, as if
        // no search had been given.
        const std::string buscado = pf::recortar(*c.busqueda);
        if (!buscado.empty()) {
            // Literal and case-insensitive (full case folding); accents still count.
            const std::string aguja = pf::plegar(buscado);
            // A row passes when the text occurs in one of these three columns; the hit need not be
            // in the client's name.
            const Columna* cols[] = {&clientes.columna("cliente"), &clientes.columna("id_cliente_origen"),
                                     &clientes.columna("senal_prioridad")};
            for (std::size_t i = 0; i < clientes.filas(); ++i) {
                // This skip is needed for correctness as well as speed: the assignment at the end
                // of the loop body writes true or false, and would bring back a row that an
                // earlier criterion had removed.
                if (!m[i]) continue;
                bool hallado = false;
                // Once one column matches, the || stops the remaining ones from being folded and
                // searched.
                for (const Columna* col : cols)
                    hallado = hallado || pf::plegar(texto_filtro(*col, i)).find(aguja) != std::string::npos;
                m.fijar(i, hallado);
            }
        }
    }
    Tabla r = clientes.filtrar(m);
    // Sorting comes after filtering, so only the kept rows are ordered. Their rank values are not
    // renumbered: a filtered list may read 3, 8, 21.
    r.ordenar({pf::asc("ranking_prioridad_comercial")});
    return r;
}

Tabla cargar_oportunidades_cliente(SQLite::Database& conexion, std::int64_t ejecucion_id,
                                   std::int64_t cliente_id_orbel) {
    // The run binds to ?1 and the client to ?2. The state column is NULL for opportunities without
    // follow-ups, possibly for all rows, so its type is stated here as text.
    return pf::leer_consulta(conexion, SQL_OPORTUNIDADES, {Valor{ejecucion_id}, Valor{cliente_id_orbel}},
                             {{"ultimo_estado_seguimiento", pf::TipoColumna::texto}});
}

// Takes the company rather than a run, because the history crosses runs.
Tabla cargar_historial_cliente(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t cliente_id_orbel) {
    return pf::leer_consulta(conexion, SQL_HISTORIAL, {Valor{empresa_id}, Valor{cliente_id_orbel}});
}

Tabla cargar_seguimiento_cliente(SQLite::Database& conexion, std::int64_t ejecucion_id, std::int64_t cliente_id_orbel) {
    return pf::leer_consulta(conexion, SQL_SEGUIMIENTO, {Valor{ejecucion_id}, Valor{cliente_id_orbel}});
}

// Resolves the run first, then finds the client among that run's prioritised clients, and only
// then loads opportunities, history and follow-ups. The required id is checked before the store is
// opened.
DetalleCliente obtener_detalle_cliente(std::int64_t empresa_id, const std::optional<Valor>& cliente_id_orbel,
                                       std::optional<std::int64_t> ejecucion_id) {
    if (!cliente_id_orbel || pf::es_nulo(*cliente_id_orbel)) throw pf::ErrorValor("cliente_id_orbel es obligatorio.");
    // All the reads of the detail share this one connection.
    return core::sqlite_context::conexion_cerrada(conectar(), [&](SQLite::Database& con) {
        DetalleCliente d;
        d.ejecucion = obtener_ejecucion(con, empresa_id, ejecucion_id);
        // The run id is read back from the resolved record, not from the argument, which may be
        // absent. The later queries therefore use the same run that is returned in d.ejecucion.
        const std::int64_t ejecucion = pf::entero_desde_valor(d.ejecucion["ejecucion_id"]).value_or(0);
        // The whole prioritised list is loaded to pick one row, so d.cliente carries the same
        // columns as the dashboard's client table.
        const Tabla clientes = cargar_clientes_priorizados(con, ejecucion);
        const std::int64_t cliente = lr::entero_o_error(*cliente_id_orbel);
        const auto fila = clientes.enteros("cliente_id_orbel").igual(cliente);
        std::size_t i = 0;
        while (i < clientes.filas() && !fila[i]) ++i;
        // Reaching the end means that no row matched, which includes an empty list. The throw
        // comes before the row is copied, as i would be out of range there.
        if (i == clientes.filas())
            throw pf::ErrorEjecucion("El cliente solicitado no tiene prioridad en esta ejecución.");
        d.cliente = fila_registro(clientes, i);
        d.oportunidades = cargar_oportunidades_cliente(con, ejecucion, cliente);
        d.historial = cargar_historial_cliente(con, empresa_id, cliente);
        d.seguimiento = cargar_seguimiento_cliente(con, ejecucion, cliente);
        return d;
    });
}

// Prints a model that is already built, except for the last section, which goes back to the store
// for the detail of the first client.
void mostrar_resultado(const ModeloDashboard& r) {
    using pf::imprimir;
    namespace rd = core::motores::recuperar::detalle;
    const std::string separador(155, '=');
    auto seccion = [&](const std::string& titulo) {
        imprimir();
        imprimir(separador);
        imprimir(titulo);
        imprimir(separador);
    };
    const auto tabla = rd::imprimir_tabla;
    seccion(" ORBEL COMERCIAL - SERVICIO DASHBOARD");
    imprimir();
    imprimir(std::string("Versión: ") + VERSION_MODULO);
    imprimir("Ejecución: " + pf::texto_valor(r.ejecucion["ejecucion_id"]));
    imprimir("Ejecución anterior: " + pf::texto_legible(r.ejecucion["ejecucion_anterior_id"]));
    imprimir("Fecha corte: " + pf::texto_valor(r.ejecucion["fecha_corte_datos"]));

    const auto& v = r.validacion;
    seccion(" VALIDACIÓN");
    auto b = [](bool x) { return std::string(x ? "True" : "False"); };
    imprimir("esperados_clientes: " + std::to_string(v.esperados_clientes));
    imprimir("clientes_cargados: " + std::to_string(v.clientes_cargados));
    imprimir("duplicados_cliente: " + std::to_string(v.duplicados_cliente));
    imprimir("nombres_faltantes: " + std::to_string(v.nombres_faltantes));
    imprimir("score_nulos: " + std::to_string(v.score_nulos));
    imprimir("referencias_sumadas: " + std::to_string(v.referencias_sumadas));
    imprimir("score_marcado_probabilidad: " + std::to_string(v.score_marcado_probabilidad));
    imprimir("ranking_correcto: " + b(v.ranking_correcto));
    imprimir("servicio_correcto: " + b(v.servicio_correcto));

    const auto& g = r.resumen_general;
    seccion(" RESUMEN GENERAL");
    imprimir("Clientes priorizados: " + pf::miles_entero(g.clientes_priorizados));
    imprimir("Clientes multimotor: " + pf::miles_entero(g.clientes_multimotor));
    imprimir("Score promedio: " + texto_real(g.score_promedio));
    imprimir("Score mediana: " + texto_real(g.score_mediana));
    imprimir("Score máximo: " + texto_real(g.score_maximo));
    imprimir("Prioridad 1: " + pf::miles_entero(g.prioridad_1));
    imprimir("Prioridad 2: " + pf::miles_entero(g.prioridad_2));
    imprimir("Acciones combinadas: " + pf::miles_entero(g.acciones_combinadas));

    seccion(" CAMBIOS VS EJECUCIÓN ANTERIOR");
    // States with a count of zero are skipped, so this section may show only its heading.
    for (const auto& [estado, n] : r.resumen_cambios)
        if (n != 0) imprimir(estado + ": " + pf::miles_entero(n));

    seccion(" DISTRIBUCIÓN DE PRIORIDADES");
    // The row limit passed is the table's own size, so the distributions are printed whole, unlike
    // the client list below with its limit of 15.
    tabla(r.distribucion_prioridades, r.distribucion_prioridades.nombres(), r.distribucion_prioridades.filas());
    seccion(" DISTRIBUCIÓN DE MOTORES");
    tabla(r.distribucion_motores, r.distribucion_motores.nombres(), r.distribucion_motores.filas());

    const auto& f = r.filtros;
    seccion(" FILTROS DISPONIBLES");
    // Only the number of options of each filter is reported, not the options themselves.
    const std::pair<const char*, std::size_t> filtros[] = {
        {"vendedores", f.vendedores.size()}, {"canales", f.canales.size()},
        {"segmentos", f.segmentos.size()},   {"zonas", f.zonas.size()},
        {"estados", f.estados.size()},       {"ciudades", f.ciudades.size()},
        {"motores", f.motores.size()},       {"clases_prioridad", f.clases_prioridad.size()},
        {"cambios", f.cambios.size()},       {"ordenes_prioridad", f.ordenes_prioridad.size()},
    };
    for (const auto& [k, n] : filtros) imprimir(std::string(k) + ": " + pf::miles_entero(static_cast<std::int64_t>(n)));

    seccion(" TOP 15 PARA DASHBOARD");
    tabla(r.clientes,
          {"ranking_prioridad_comercial", "cliente_id_orbel", "cliente", "vendedor", "segmento", "zona",
           "motor_prioridad", "clase_prioridad", "score_orbel", "estado_cambio_cliente", "senal_prioridad",
           "producto_principal", "referencia_economica_principal"},
          15);

    // Guards the read of row 0 below. "Client #1" is simply the first row of r.clientes, so the
    // title holds only while the model keeps its clients in rank order.
    if (r.clientes.filas() > 0) {
        // This call opens its own connection. A company id that cannot be read falls back to 1,
        // while an unreadable run id is passed on as absent.
        const auto d = obtener_detalle_cliente(pf::entero_desde_valor(r.ejecucion["empresa_id"]).value_or(1),
                                               r.clientes.columna("cliente_id_orbel").valor(0),
                                               pf::entero_desde_valor(r.ejecucion["ejecucion_id"]));
        seccion(" DETALLE DEL CLIENTE #1");
        imprimir("Cliente: " + pf::texto_valor(d.cliente["cliente"]));
        imprimir("Score: " + dos_decimales(d.cliente["score_orbel"]));
        imprimir("Prioridad: " + pf::texto_valor(d.cliente["nivel_prioridad"]));
        imprimir("Motor: " + pf::texto_valor(d.cliente["motor_prioridad"]));
        imprimir("Oportunidades actuales: " + std::to_string(d.oportunidades.filas()));
        imprimir("Ejecuciones en historial: " + std::to_string(d.historial.filas()));
        imprimir("Seguimientos actuales: " + std::to_string(d.seguimiento.filas()));
    }
    imprimir();
    // Repeats the validation flag as the closing line; the report is printed in full even when it
    // is False.
    imprimir("SERVICIO DASHBOARD CORRECTO: " + b(v.servicio_correcto));
    imprimir();
}

}  // namespace core::servicios::dashboard_orbel
