// ANTICIPAR consolidation: one row per client from the two signal families.
#include "core/motores/anticipar/anticipar_consolidado.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::anticipar_consolidado {

using core::plataforma::Columna;
using core::plataforma::TipoColumna;
namespace ac = core::motores::anticipar_cliente;
namespace acs = core::motores::anticipar_cliente_senal;

namespace {

// Merges client signals and client-product pair signals into one row per client. preparar_cliente
// and resumir_sku_por_cliente reduce each source to a single row per client with distinct column
// names, and construir_consolidado joins them with an outer join. The row rules then read a merged
// row as a FilaConsolidado to pick coverage, nearest date, reference value, seller and note. Dates
// and days are published just for ALTA or MEDIA confidence, and the values of the two sources are
// never added together. The coverage summary and statistics are computed after the merge.
const std::string CLIENTE_SKU = "CLIENTE + SKU";
const std::string SOLO_CLIENTE = "SOLO CLIENTE";
const std::string SOLO_SKU = "SOLO SKU";

// Client signal columns and their names in the client block, with the type
// the block has when the client signal table is empty.
struct ColumnaBloque {
    const char* origen;
    const char* destino;
    // For client columns the type matters just in the empty block. For principal-pair columns it
    // also types the substitute used when the source table lacks the column.
    TipoColumna tipo;
};
// The new names keep apart columns that both sources share, such as confianza or ciclo_dias, once
// the blocks are joined. fila_consolidado and calcular_estadisticas look columns up by these new
// names, so renaming one means changing those readers too.
constexpr ColumnaBloque COLUMNAS_CLIENTE[] = {
    {"vendedor_contexto", "vendedor_cliente", TipoColumna::texto},
    {"ultima_fecha_compra", "ultima_fecha_compra_cliente", TipoColumna::fecha},
    {"fecha_esperada_compra", "fecha_esperada_cliente", TipoColumna::fecha},
    {"dias_hasta_compra", "dias_hasta_cliente", TipoColumna::entero},
    {"confianza", "confianza_cliente", TipoColumna::texto},
    {"urgencia", "urgencia_cliente", TipoColumna::texto},
    {"ciclo_dias", "ciclo_cliente", TipoColumna::real},
    {"regularidad", "regularidad_cliente", TipoColumna::real},
    {"dias_compra_ventana", "historial_cliente", TipoColumna::entero},
    {"tipo_ventana", "ventana_cliente", TipoColumna::texto},
    {"valor_habitual_asociado", "valor_habitual_cliente", TipoColumna::real},
    {"accion_recomendada", "accion_cliente", TipoColumna::texto},
};

// Principal pair columns and their names in the product block.
constexpr ColumnaBloque COLUMNAS_PRINCIPAL[] = {
    {"fecha_esperada_recompra", "fecha_sku_mas_proxima", TipoColumna::fecha},
    {"dias_hasta_recompra", "dias_sku_mas_proximo", TipoColumna::entero},
    {"producto_id_orbel", "producto_sku_principal", TipoColumna::entero},
    {"confianza", "confianza_sku_principal", TipoColumna::texto},
    {"urgencia", "urgencia_sku_principal", TipoColumna::texto},
    {"ciclo_dias", "ciclo_sku_principal", TipoColumna::real},
    {"regularidad", "regularidad_sku_principal", TipoColumna::real},
    {"dias_compra_ventana", "historial_sku_principal", TipoColumna::entero},
    {"tipo_ventana", "ventana_sku_principal", TipoColumna::texto},
    {"cantidad_habitual_asociada", "cantidad_sku_principal", TipoColumna::real},
    {"valor_habitual_asociado_sku", "valor_sku_principal", TipoColumna::real},
    {"vendedor_contexto", "vendedor_sku", TipoColumna::texto},
    {"accion_recomendada", "accion_sku_principal", TipoColumna::texto},
};

// The position in this list is a contract: resumir_sku_por_cliente fills cuentas[0] to cuentas[5]
// in the same order and pairs them by index.
const char* const CUENTAS_SKU[] = {"skus_agenda", "skus_alta", "skus_media", "skus_baja", "skus_0_7", "skus_8_14"};

// Breaks ties between clients with the same nearest day: those backed by both signals come first,
// then client-only, then pair-only.
std::int64_t orden_cobertura(const std::string& tipo) {
    if (tipo == CLIENTE_SKU) return 1;
    if (tipo == SOLO_CLIENTE) return 2;
    if (tipo == SOLO_SKU) return 3;
    return 99;
}

// Order of pair signals by the principal-pair keys (days ascending, then the
// confidence rank, then the value descending; missing last), clients first
// (ascending, missing last) when `por_cliente`.
std::vector<std::size_t> orden_principal(const Tabla& senales, bool por_cliente) {
    // The keys are copied to a separate table, so the signals are neither reordered nor given
    // helper columns. What returns is a list of row positions to read them by.
    Tabla claves;
    std::vector<core::plataforma::ClaveOrden> orden;
    if (por_cliente) {
        claves.agregar_columna("cliente", senales.columna("cliente_id_orbel"));
        orden.push_back(core::plataforma::asc("cliente"));
    }
    claves.agregar_columna("dias", senales.columna("dias_hasta_recompra"));
    const auto conf = senales.textos("confianza");
    std::vector<std::int64_t> rango(senales.filas());
    // The rank is shared with the client signals, so ALTA beats MEDIA and MEDIA beats BAJA here as
    // well. Of two pairs due in 3 days, the ALTA one is taken even if the MEDIA one is worth more.
    for (std::size_t i = 0; i < senales.filas(); ++i) rango[i] = acs::detalle::orden_confianza(conf.opcional(i));
    claves.agregar_columna("_orden_confianza", Columna(std::move(rango)));
    claves.agregar_columna("valor", senales.columna("valor_habitual_asociado_sku"));
    orden.push_back(core::plataforma::asc("dias"));
    orden.push_back(core::plataforma::asc("_orden_confianza"));
    orden.push_back(core::plataforma::desc("valor"));
    return claves.orden(orden);
}

}  // namespace

// ---------------------------------------------------------------- row rules

FilaConsolidado fila_consolidado(const Tabla& t, std::size_t i) {
    using namespace ac::detalle;
    FilaConsolidado f;
    // An absent column, a column of another type and a missing cell all read as false, so the row
    // rules can rely on plain bools.
    const auto booleano = [&](const std::string& c) {
        return t.tiene_columna(c) && t.tipo(c) == TipoColumna::booleano && t.booleanos(c).valido(i) &&
               t.booleanos(c)[i];
    };
    f.tiene_senal_cliente = booleano("tiene_senal_cliente");
    f.tiene_senal_sku = booleano("tiene_senal_sku");
    f.skus_agenda = entero_en(t, "skus_agenda", i);
    f.fecha_esperada_cliente = fecha_en(t, "fecha_esperada_cliente", i);
    // Days are read as reals, although the source blocks hold integers, because dias_mas_proximo
    // is published as a real column.
    f.dias_hasta_cliente = real_en(t, "dias_hasta_cliente", i);
    f.confianza_cliente = texto_en(t, "confianza_cliente", i);
    f.valor_habitual_cliente = real_en(t, "valor_habitual_cliente", i);
    f.vendedor_cliente = texto_en(t, "vendedor_cliente", i);
    f.fecha_sku_mas_proxima = fecha_en(t, "fecha_sku_mas_proxima", i);
    f.dias_sku_mas_proximo = real_en(t, "dias_sku_mas_proximo", i);
    f.confianza_sku_principal = texto_en(t, "confianza_sku_principal", i);
    f.valor_sku_principal = real_en(t, "valor_sku_principal", i);
    f.vendedor_sku = texto_en(t, "vendedor_sku", i);
    return f;
}

bool confianza_permite_fecha(const std::optional<std::string>& valor) {
    if (!valor) return false;
    // Case and surrounding spaces are ignored, so " media " passes. BAJA, unknown texts and
    // missing values do not allow a date to be shown.
    const std::string t = core::plataforma::mayusculas(core::plataforma::recortar_vista(*valor));
    return t == "ALTA" || t == "MEDIA";
}

std::string clasificar_cobertura(const FilaConsolidado& fila) {
    if (fila.tiene_senal_cliente && fila.tiene_senal_sku) return CLIENTE_SKU;
    if (fila.tiene_senal_cliente) return SOLO_CLIENTE;
    // The last case is a fallback and does not test the flag. It is correct for rows of the outer
    // join, which come from at least one of the two blocks; a row with neither flag would also
    // land here.
    return SOLO_SKU;
}

namespace {
// A source counts for the date when its confidence allows it and the date exists. The date and its
// origin both use this pair of tests, which keeps the two columns in agreement.
bool publica_cliente(const FilaConsolidado& f) {
    return confianza_permite_fecha(f.confianza_cliente) && f.fecha_esperada_cliente.has_value();
}
bool publica_sku(const FilaConsolidado& f) {
    return confianza_permite_fecha(f.confianza_sku_principal) && f.fecha_sku_mas_proxima.has_value();
}
}  // namespace

std::optional<Fecha> obtener_fecha_mas_proxima(const FilaConsolidado& fila) {
    std::optional<Fecha> r;
    if (publica_cliente(fila)) r = fila.fecha_esperada_cliente;
    // The first test leaves r empty when the client has no publishable date, so the pair's date is
    // then taken without a comparison. The confidence of the pair is that of the principal pair,
    // the one its date comes from.
    if (publica_sku(fila) && (!r || *fila.fecha_sku_mas_proxima < *r)) r = fila.fecha_sku_mas_proxima;
    return r;
}

// Follows the same choice as the date but tests the presence of the day counts themselves. Client
// ALTA at 5 days and pair MEDIA at 3 gives 3; if the pair were BAJA it gives 5; if both were BAJA
// the result is missing.
std::optional<double> obtener_dias_mas_proximo(const FilaConsolidado& fila) {
    std::optional<double> r;
    if (confianza_permite_fecha(fila.confianza_cliente) && fila.dias_hasta_cliente) r = fila.dias_hasta_cliente;
    if (confianza_permite_fecha(fila.confianza_sku_principal) && fila.dias_sku_mas_proximo &&
        (!r || *fila.dias_sku_mas_proximo < *r))
        r = fila.dias_sku_mas_proximo;
    return r;
}

std::string obtener_origen_fecha(const FilaConsolidado& fila) {
    const bool c = publica_cliente(fila), s = publica_sku(fila);
    if (c && s) {
        // Here the text means that both sources give the same date. It reads like the coverage
        // class CLIENTE_SKU, but a client with that coverage can have CLIENTE, SKU or an empty
        // origin.
        if (*fila.fecha_esperada_cliente == *fila.fecha_sku_mas_proxima) return "CLIENTE + SKU";
        return *fila.fecha_esperada_cliente < *fila.fecha_sku_mas_proxima ? "CLIENTE" : "SKU";
    }
    if (c) return "CLIENTE";
    if (s) return "SKU";
    return "";
}

std::optional<double> obtener_valor_principal(const FilaConsolidado& fila) {
    // One source is chosen and the two are not added. The test is for presence, so a client value
    // of 0.0 still wins over the pair's value. Confidence plays no part, so a BAJA row without a
    // date can still show a value.
    if (fila.valor_habitual_cliente) return fila.valor_habitual_cliente;
    return fila.valor_sku_principal;
}

std::string obtener_tipo_valor_principal(const FilaConsolidado& fila) {
    // The tests must keep the order of obtener_valor_principal, or the label would name a
    // different source from the one the amount came from.
    if (fila.valor_habitual_cliente) return "VALOR HABITUAL ASOCIADO CLIENTE";
    if (fila.valor_sku_principal) return "VALOR HABITUAL ASOCIADO SKU PRINCIPAL";
    return "";
}

std::optional<std::string> obtener_vendedor(const FilaConsolidado& fila) {
    // A blank client seller counts as missing and gives way to the pair's seller, which is
    // returned as it stands, even if missing.
    if (fila.vendedor_cliente && !core::plataforma::es_blanco(*fila.vendedor_cliente)) return fila.vendedor_cliente;
    return fila.vendedor_sku;
}

std::string construir_observacion(const FilaConsolidado& fila) {
    // The count is of distinct products, not of pair rows. construir_consolidado fills missing
    // counts with 0 before this is called, so value_or matters for rows built elsewhere.
    const std::int64_t n = fila.skus_agenda.value_or(0);
    const std::string tipo = clasificar_cobertura(fila);
    if (tipo == CLIENTE_SKU)
        return "El cliente tiene señal de próxima compra y " + std::to_string(n) +
               " SKU(s) con recompra estimada. No sumar las referencias económicas de ambas fuentes.";
    if (tipo == SOLO_CLIENTE)
        return "Existe patrón de próxima compra del cliente, pero ningún SKU elegible cae en la agenda actual.";
    // The count in plain digits before the text's own "SKU(s)", whatever the count.
    return "No existe señal general de próxima compra, pero " + std::to_string(n) +
           " SKU(s) muestran un patrón específico de recompra.";
}

// ---------------------------------------------------------------- blocks

Tabla preparar_cliente(const Tabla& senales_cliente) {
    Tabla t;
    // Without client signals the source table has no columns at all. A block of zero rows with the
    // full set of typed columns lets the join and the row rules find the same names as in a normal
    // run.
    if (senales_cliente.filas() == 0 || !senales_cliente.tiene_columna("cliente_id_orbel")) {
        t.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
        t.agregar_columna("tiene_senal_cliente", Columna(TipoColumna::booleano, 0));
        for (const auto& c : COLUMNAS_CLIENTE) t.agregar_columna(c.destino, Columna(c.tipo, 0));
        return t;
    }
    std::vector<std::string> columnas{"cliente_id_orbel"};
    std::vector<std::pair<std::string, std::string>> nombres;
    for (const auto& c : COLUMNAS_CLIENTE)
        if (senales_cliente.tiene_columna(c.origen)) {
            columnas.emplace_back(c.origen);
            nombres.emplace_back(c.origen, c.destino);
        }
    // The client must appear once before the join, since a repeated key would multiply rows and
    // count the client more than once. Deduplication looks at the id alone.
    t = senales_cliente.sin_duplicados({"cliente_id_orbel"}).seleccionar(columnas);
    t.renombrar(nombres);
    // The flag is true on the rows present here; after the outer join it is missing for clients
    // known just through pairs, and construir_consolidado turns that into false.
    t.agregar_columna("tiene_senal_cliente", Columna(std::vector<bool>(t.filas(), true)));
    return t;
}

std::size_t seleccionar_sku_principal(const Tabla& grupo) {
    const auto orden = orden_principal(grupo, false);
    // An empty group returns 0, the same as a group whose first row wins, so the caller has to
    // check for rows before using the position.
    return orden.empty() ? 0 : orden.front();
}

Tabla resumir_sku_por_cliente(const Tabla& senales_sku) {
    Tabla t;
    // As in preparar_cliente, the empty block keeps the complete set of names and types, so the
    // merge needs no special case when one source has nothing.
    if (senales_sku.filas() == 0 || !senales_sku.tiene_columna("cliente_id_orbel")) {
        t.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
        t.agregar_columna("tiene_senal_sku", Columna(TipoColumna::booleano, 0));
        for (const char* c : CUENTAS_SKU) t.agregar_columna(c, Columna(TipoColumna::entero, 0));
        for (const auto& c : COLUMNAS_PRINCIPAL) t.agregar_columna(c.destino, Columna(c.tipo, 0));
        t.agregar_columna("valor_skus_contexto_total", Columna(TipoColumna::real, 0));
        return t;
    }
    // One sort: clients ascending (missing last), then the principal-pair keys;
    // the first row of each client's run is its principal pair.
    const auto orden = orden_principal(senales_sku, true);
    const auto conf = senales_sku.textos("confianza");
    const auto cliente = senales_sku.enteros("cliente_id_orbel");
    const auto producto = senales_sku.enteros("producto_id_orbel");
    const auto agenda = senales_sku.textos("estado_agenda");
    const auto valor = senales_sku.reales("valor_habitual_asociado_sku");
    std::vector<std::optional<std::int64_t>> id;
    // One vector per entry of CUENTAS_SKU, in this order: distinct products, ALTA, MEDIA, BAJA,
    // main agenda, extended agenda.
    std::vector<std::int64_t> cuentas[6];
    std::vector<double> contexto;
    std::vector<std::size_t> principal;
    std::set<std::int64_t> productos;
    // The step happens at the end of the body, where k jumps to the start of the next client. With
    // clients 7, 7, 9 in sorted order the first pass covers positions 0 and 1, the second covers
    // 2, and two rows result.
    for (std::size_t k = 0; k < orden.size();) {
        const std::size_t i0 = orden[k];
        const auto c0 = cliente.opcional(i0);
        productos.clear();
        std::int64_t alta = 0, media = 0, baja = 0, a7 = 0, a14 = 0;
        core::plataforma::SumaCompensada suma;
        std::size_t j = k;
        // Two missing ids compare equal, so pairs without a client form a single group. The first
        // element always matches itself, so j moves past k and the outer loop advances.
        for (; j < orden.size() && cliente.opcional(orden[j]) == c0; ++j) {
            const std::size_t i = orden[j];
            // The set removes repeated products of a client, so skus_agenda can be lower than the
            // sum of the ALTA, MEDIA and BAJA counts, which count signal rows.
            if (producto.valido(i)) productos.insert(producto[i]);
            const auto c = conf.opcional(i);
            // Each comparison adds 1 or 0; a missing confidence or agenda equals none of the
            // labels and adds nothing.
            alta += c == "ALTA";
            media += c == "MEDIA";
            baja += c == "BAJA";
            a7 += agenda.opcional(i) == "AGENDA PRINCIPAL";
            a14 += agenda.opcional(i) == "AGENDA AMPLIADA";
            if (valor.valido(i)) suma.sumar(valor[i]);
        }
        id.push_back(c0);
        cuentas[0].push_back(static_cast<std::int64_t>(productos.size()));
        cuentas[1].push_back(alta);
        cuentas[2].push_back(media);
        cuentas[3].push_back(baja);
        cuentas[4].push_back(a7);
        cuentas[5].push_back(a14);
        contexto.push_back(suma.total());
        // i0 was the first row of the run, so it is the pair with the fewest days and, on ties,
        // the best confidence and then the highest value.
        principal.push_back(i0);
        k = j;
    }
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("tiene_senal_sku", Columna(std::vector<bool>(id.size(), true)));
    for (std::size_t c = 0; c < 6; ++c) t.agregar_columna(CUENTAS_SKU[c], Columna(std::move(cuentas[c])));
    // The details of the principal pair come from a single source row per client, so its date,
    // confidence and value belong to the same product. tomar follows principal, which has the same
    // order and length as id.
    for (const auto& c : COLUMNAS_PRINCIPAL)
        t.agregar_columna(c.destino, senales_sku.tiene_columna(c.origen)
                                         ? senales_sku.columna(c.origen).tomar(principal)
                                         : Columna(c.tipo, principal.size()));
    // This total covers the client's pairs and is separate from valor_sku_principal, the value of
    // one pair, which is the one obtener_valor_principal can choose.
    t.agregar_columna("valor_skus_contexto_total", Columna(std::move(contexto)));
    return t;
}

// ---------------------------------------------------------------- merge

Tabla construir_consolidado(const Tabla& senales_cliente, const Tabla& senales_sku) {
    // With nothing on either side the table gets a short set of typed columns and no rows. It
    // lacks, among others, the origin and count columns, so readers must check filas() before
    // asking for those.
    if (senales_cliente.filas() == 0 && senales_sku.filas() == 0) {
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
        t.agregar_columna("motor", Columna(TipoColumna::texto, 0));
        t.agregar_columna("tipo_cobertura", Columna(TipoColumna::texto, 0));
        t.agregar_columna("fecha_mas_proxima", Columna(TipoColumna::fecha, 0));
        t.agregar_columna("dias_mas_proximo", Columna(TipoColumna::real, 0));
        t.agregar_columna("valor_referencia_principal", Columna(TipoColumna::real, 0));
        t.agregar_columna("vendedor_contexto", Columna(TipoColumna::texto, 0));
        t.agregar_columna("observacion", Columna(TipoColumna::texto, 0));
        return t;
    }
    // The outer join keeps clients present in just one source; an inner join would lose the SOLO
    // CLIENTE and SOLO SKU cases. Columns of the absent side are missing on those rows.
    Tabla t = core::plataforma::unir(preparar_cliente(senales_cliente), resumir_sku_por_cliente(senales_sku),
                                     {"cliente_id_orbel"}, core::plataforma::Union::externa);
    // The join leaves gaps in the flag of the side that did not match. They are closed before the
    // row loop so that the published flags are plain true or false.
    t.rellenar_nulos("tiene_senal_cliente", core::plataforma::Valor{false});
    t.rellenar_nulos("tiene_senal_sku", core::plataforma::Valor{false});
    // A client without pairs has 0 products in the agenda, which is a known figure and not a
    // missing one.
    for (const char* c : CUENTAS_SKU)
        if (t.tiene_columna(c)) t.rellenar_nulos(c, core::plataforma::Valor{std::int64_t{0}});

    const std::size_t n = t.filas();
    std::vector<std::string> cobertura(n), origen(n), tipo_valor(n), observacion(n);
    std::vector<std::optional<Fecha>> fecha(n);
    std::vector<std::optional<double>> dias(n), valor(n);
    std::vector<std::optional<std::string>> vendedor(n);
    std::vector<std::int64_t> orden(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The results go to vectors and the columns are added after the loop, so each row is
        // judged on the joined data alone. The order of the loop is that of t, which is not sorted
        // until the end.
        const FilaConsolidado f = fila_consolidado(t, i);
        cobertura[i] = clasificar_cobertura(f);
        fecha[i] = obtener_fecha_mas_proxima(f);
        dias[i] = obtener_dias_mas_proximo(f);
        origen[i] = obtener_origen_fecha(f);
        valor[i] = obtener_valor_principal(f);
        tipo_valor[i] = obtener_tipo_valor_principal(f);
        vendedor[i] = obtener_vendedor(f);
        observacion[i] = construir_observacion(f);
        // The rank is taken from cobertura[i] here because the vector is moved into its column
        // below.
        orden[i] = orden_cobertura(cobertura[i]);
    }
    t.agregar_columna("motor", Columna(std::vector<std::string>(n, "ANTICIPAR")));
    t.agregar_columna("tipo_cobertura", Columna(std::move(cobertura)));
    t.agregar_columna("fecha_mas_proxima", Columna(fecha));
    t.agregar_columna("dias_mas_proximo", Columna(dias));
    t.agregar_columna("origen_fecha_mas_proxima", Columna(std::move(origen)));
    t.agregar_columna("valor_referencia_principal", Columna(valor));
    t.agregar_columna("tipo_valor_principal", Columna(std::move(tipo_valor)));
    t.agregar_columna("vendedor_contexto", Columna(vendedor));
    t.agregar_columna("observacion", Columna(std::move(observacion)));
    t.agregar_columna("es_forecast", Columna(std::vector<bool>(n, false)));
    // Tells consumers of the table that client and pair values are alternative views of a client's
    // purchases, in line with the warning written by construir_observacion.
    t.agregar_columna("permitir_suma_cliente_sku", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("_orden_cobertura", Columna(std::move(orden)));
    // Nearest day first, then coverage with both signals ahead, then the larger reference value.
    // For two clients at 3 days, CLIENTE + SKU precedes SOLO CLIENTE whatever the amounts.
    t.ordenar({core::plataforma::asc("dias_mas_proximo"), core::plataforma::asc("_orden_cobertura"),
               core::plataforma::desc("valor_referencia_principal")});
    t.eliminar_columnas({"_orden_cobertura"});
    return t;
}

Tabla construir_resumen_cobertura(const Tabla& consolidado) {
    if (consolidado.filas() == 0) return {};
    std::vector<std::string> tipo;
    std::vector<std::int64_t> clientes;
    std::vector<double> valor;
    std::vector<std::optional<double>> mediana;
    // The list fixes the row order of the summary, and a coverage type without clients is left out
    // instead of showing zeros.
    for (const std::string& c : {CLIENTE_SKU, SOLO_CLIENTE, SOLO_SKU}) {
        const Tabla g = consolidado.filtrar(consolidado.textos("tipo_cobertura").igual(c));
        if (g.filas() == 0) continue;
        tipo.push_back(c);
        clientes.push_back(static_cast<std::int64_t>(g.filas()));
        valor.push_back(acs::detalle::suma_columna(g, "valor_referencia_principal"));
        // Clients without a publishable day are skipped by the median, though they count in
        // clientes; if none of the group has one, the cell is missing.
        mediana.push_back(acs::detalle::mediana_columna(g, "dias_mas_proximo"));
    }
    Tabla t;
    t.agregar_columna("tipo_cobertura", Columna(std::move(tipo)));
    t.agregar_columna("clientes", Columna(std::move(clientes)));
    t.agregar_columna("valor_referencia_principal", Columna(std::move(valor)));
    t.agregar_columna("dias_mediana", Columna(mediana));
    return t;
}

std::optional<EstadisticasConsolidado> calcular_estadisticas(const Tabla& consolidado, const Tabla& senales_cliente,
                                                             const Tabla& senales_sku) {
    if (consolidado.filas() == 0) return std::nullopt;
    EstadisticasConsolidado e;
    auto clientes_de = [](const Tabla& t) -> std::int64_t {
        // A signal table without rows may have no columns, so the id column is checked before it
        // is read.
        if (t.filas() == 0 || !t.tiene_columna("cliente_id_orbel")) return 0;
        const auto v = t.enteros("cliente_id_orbel");
        // Clients are counted by distinct id, because the pair table has several rows for a client
        // with several products.
        std::set<std::int64_t> s;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v.valido(i)) s.insert(v[i]);
        return static_cast<std::int64_t>(s.size());
    };
    auto suma_de = [](const Tabla& t, const std::string& c) {
        // The same guard as for the clients: an empty source contributes 0.0.
        return t.filas() == 0 || !t.tiene_columna(c) ? 0.0 : acs::detalle::suma_columna(t, c);
    };
    e.clientes_consolidados = static_cast<std::int64_t>(consolidado.filas());
    e.clientes_senal_cliente = clientes_de(senales_cliente);
    e.clientes_senal_sku = clientes_de(senales_sku);
    const auto tipo = consolidado.textos("tipo_cobertura");
    const auto dias = consolidado.reales("dias_mas_proximo");
    for (std::size_t i = 0; i < consolidado.filas(); ++i) {
        const auto t = tipo.opcional(i);
        if (t == CLIENTE_SKU) {
            ++e.ambos;
            const auto a = ac::detalle::fecha_en(consolidado, "fecha_esperada_cliente", i);
            const auto b = ac::detalle::fecha_en(consolidado, "fecha_sku_mas_proxima", i);
            // The dates are compared without regard to confidence, unlike obtener_origen_fecha. A
            // client whose two BAJA signals fall on the same day is counted here although no date
            // is published for it.
            if (a && b && *a == *b) ++e.ambos_fecha_igual;
        }
        if (t == SOLO_CLIENTE) ++e.solo_cliente;
        if (t == SOLO_SKU) ++e.solo_sku;
        // A day of exactly 7 falls in the first band. Clients whose sources are both BAJA have no
        // day and enter neither band, so the two counts can add up to less than
        // clientes_consolidados.
        if (dias.valido(i) && dias[i] <= 7) ++e.clientes_0_7;
        if (dias.valido(i) && dias[i] > 7) ++e.clientes_8_14;
    }
    // The two context totals come from the original signal tables and are reported side by side.
    // The third total, taken from the merged table, uses one value per client and is the one free
    // of double counting.
    e.valor_cliente_contexto = suma_de(senales_cliente, "valor_habitual_asociado");
    e.valor_sku_contexto = suma_de(senales_sku, "valor_habitual_asociado_sku");
    e.valor_referencia_principal = suma_de(consolidado, "valor_referencia_principal");
    return e;
}

// ---------------------------------------------------------------- runs

std::shared_ptr<const ResultadoAnticiparConsolidado> ejecutar_anticipar_consolidado(
    const ContextoAnalisis& ctx, const core::config_anticipar::ConfigAnticipar& config) {
    // The lambda runs to build the result for this key; name and config both go into the key,
    // since another config can yield different signals from the same context.
    return ctx.memo<ResultadoAnticiparConsolidado>(ac::detalle::clave("anticipar_consolidado", config), [&] {
        ResultadoAnticiparConsolidado r;
        r.empresa_id = ctx.empresa_id();
        // Both signal runs receive the same context and config, so they describe the same cut and
        // it is enough to take the date from the client result. They must be assigned before the
        // tables are read through r below.
        r.cliente = acs::ejecutar_anticipar_cliente_senal(ctx, config);
        r.sku = core::motores::anticipar_sku_senal::ejecutar_anticipar_sku_senal(ctx, config);
        r.fecha_corte = r.cliente->fecha_corte;
        r.consolidado = construir_consolidado(r.senales_cliente(), r.senales_sku());
        r.resumen_cobertura = construir_resumen_cobertura(r.consolidado);
        // The statistics need the original signals as well as the merged table, because the join
        // has already reduced the pairs to one row per client.
        r.estadisticas = calcular_estadisticas(r.consolidado, r.senales_cliente(), r.senales_sku());
        return r;
    });
}

std::shared_ptr<const ResultadoAnticiparConsolidado> ejecutar_anticipar_consolidado(const ContextoAnalisis& ctx) {
    const auto& config = ac::detalle::config_de(ctx);
    return ejecutar_anticipar_consolidado(ctx, config);
}

std::shared_ptr<const ResultadoAnticiparConsolidado> ejecutar_anticipar_consolidado(std::int64_t empresa_id,
                                                                                    std::optional<Fecha> fecha_corte) {
    // en_empresa supplies the context and config for the company and cut, and the lambda passes
    // them on to the overload that does the work.
    return ac::detalle::en_empresa(empresa_id, fecha_corte, [](const ContextoAnalisis& ctx, const auto& config) {
        return ejecutar_anticipar_consolidado(ctx, config);
    });
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoAnticiparConsolidado& r) {
    const std::string linea(150, '=');
    std::string s;
    s += linea + "\nORBEL COMERCIAL - ANTICIPAR CONSOLIDADO\n" + linea + "\n";
    s += "Versión: " + r.version + "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n";
    s += "Principio: Próxima Compra Cliente y Recompra Cliente + SKU son vistas complementarias; sus valores no se "
         "suman.\n\n";
    // Without statistics there are no consolidated rows, so the tables used in the other branch,
    // which may lack columns, are not touched.
    if (!r.estadisticas) {
        s += "Sin señales ANTICIPAR.\n";
    } else {
        const auto& e = *r.estadisticas;
        s += "Clientes consolidados: " + std::to_string(e.clientes_consolidados) + "\n";
        s += "  Con señal cliente: " + std::to_string(e.clientes_senal_cliente) +
             " | con señal SKU: " + std::to_string(e.clientes_senal_sku) + "\n";
        s += "  CLIENTE + SKU: " + std::to_string(e.ambos) + " | SOLO CLIENTE: " + std::to_string(e.solo_cliente) +
             " | SOLO SKU: " + std::to_string(e.solo_sku) + " | misma fecha: " + std::to_string(e.ambos_fecha_igual) +
             "\n";
        s += "Horizonte: 0-7 días " + std::to_string(e.clientes_0_7) + " | más de 7 días " +
             std::to_string(e.clientes_8_14) + "\n\n";
        s += "Referencia valor cliente: " + core::plataforma::dinero(e.valor_cliente_contexto) + "\n";
        s += "Referencia valor SKU: " + core::plataforma::dinero(e.valor_sku_contexto) + "\n";
        s += "NO SUMAR LOS DOS VALORES ANTERIORES.\n";
        s += "Referencia principal total: " + core::plataforma::dinero(e.valor_referencia_principal) + "\n\n";
        const Tabla& rc = r.resumen_cobertura;
        for (std::size_t i = 0; i < rc.filas(); ++i)
            s += "  " + rc.textos("tipo_cobertura")[i] + ": " + std::to_string(rc.enteros("clientes")[i]) +
                 " clientes, " + core::plataforma::dinero(rc.reales("valor_referencia_principal")[i]) +
                 ", días mediana " + ac::detalle::formato_numero(rc.reales("dias_mediana").opcional(i)) + "\n";
        const Tabla& c = r.consolidado;
        auto lista = [&](const std::string& tipo, const std::string& titulo) {
            s += "\n" + titulo + ":\n";
            std::size_t n = 0;
            // n counts the rows printed, not the rows visited, so the limit of 30 applies to each
            // coverage type and rows of other types do not use it up.
            for (std::size_t i = 0; i < c.filas() && n < 30; ++i) {
                if (c.textos("tipo_cobertura")[i] != tipo) continue;
                ++n;
                s += "  " + std::to_string(c.enteros("cliente_id_orbel")[i]) + "  " +
                     ac::detalle::formato_numero(c.reales("dias_mas_proximo").opcional(i), 0) + " días  " +
                     c.textos("origen_fecha_mas_proxima")[i] + "  " +
                     core::plataforma::dinero(c.reales("valor_referencia_principal").opcional(i), "N/D") + "  " +
                     c.textos("vendedor_contexto").opcional(i).value_or("") + "\n";
            }
        };
        // Client-only cases get no list of their own; they appear in the counts and in the
        // coverage summary above.
        lista(CLIENTE_SKU, "Clientes con ambas señales");
        lista(SOLO_SKU, "Clientes encontrados solo por patrón SKU");
    }
    // The text is written whole with fputs, so any percent sign in the data is printed literally.
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::anticipar_consolidado
