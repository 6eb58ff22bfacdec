// VIZAZIZO price peer references: for each client of a product (and segment)
// the median, count, distinct clients and distinct dates of the OTHER clients'
// prices, and the reference chosen for each line.
//
// Each group is sorted once; a client's median is the k-th smallest value of
// the group's prices minus the client's own, found by a binary search over
// the sorted group (O(log² n) per client), never by a pass over the group per
// client: a product bought by thousands of clients stays fast.
#include <algorithm>
#include <cmath>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/proteger/proteger_precio.hpp"
#include "core/plataforma/errores.hpp"

namespace core::motores::proteger {

using core::plataforma::ErrorValor;
using core::plataforma::TipoColumna;
using detalle::NA;

namespace {

// Second grouping key of the segment level. Lines with an unusable segment are still grouped by
// it; construir_referencias_precio rejects their result later through "_segmento_valido".
const std::string SEGMENTO = "_segmento_precio";

// The k-th smallest (0-based) value of the multiset `todos` minus `propios`
// (both sorted, `propios` a sub-multiset of `todos`, k below the size of the
// difference): the smallest value v of `todos` with at least k+1 values of
// the difference at or below it.
double k_esimo_sin(const std::vector<double>& todos, const std::vector<double>& propios, std::size_t k) {
    std::size_t lo = 0, hi = todos.size() - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const double v = todos[mid];
        // upper_bound counts every copy of a repeated price on both sides, so the client's own
        // copies cancel exactly. The difference never falls as v grows, which is what makes the
        // binary search valid.
        const auto hasta = static_cast<std::size_t>(std::upper_bound(todos.begin(), todos.end(), v) - todos.begin());
        const auto propios_hasta =
            static_cast<std::size_t>(std::upper_bound(propios.begin(), propios.end(), v) - propios.begin());
        if (hasta - propios_hasta >= k + 1) hi = mid;
        else lo = mid + 1;
    }
    return todos[lo];
}

// Median of `todos` minus `propios`, NaN when nothing is left.
double mediana_sin(const std::vector<double>& todos, const std::vector<double>& propios) {
    const std::size_t m = todos.size() - propios.size();
    if (m == 0) return NA;
    if (m % 2 == 1) return k_esimo_sin(todos, propios, m / 2);
    // Even count: the mean of the two middle values. With {2, 4, 7, 9} left, m = 4 takes k = 1 and
    // k = 2, giving (4 + 7) / 2 = 5.5.
    return (k_esimo_sin(todos, propios, m / 2 - 1) + k_esimo_sin(todos, propios, m / 2)) / 2;
}

// One peer level: the values of every line and the rows of the peer table.
struct Nivel {
    // These four vectors are indexed by line of the input table. Lines without a client keep the
    // starting values, NaN and zeros.
    std::vector<double> precio;
    std::vector<std::int64_t> observaciones, clientes, dias;
    // Peer table: one representative line per (group, client) and its values.
    std::vector<std::size_t> fila;
    // Parallel to `fila`: entry j of each t_ vector belongs to the client whose representative
    // line is fila[j], so all five must grow together.
    std::vector<double> t_precio;
    std::vector<std::int64_t> t_observaciones, t_clientes, t_dias;
};

// Groups the lines twice, by `grupo` and by `grupo` plus client. Within each coarse group it
// collects the sorted prices and dates once, then walks the clients one by one and removes each
// one's own lines from those totals.
Nivel calcular_nivel(const Tabla& datos, const std::vector<std::string>& grupo, const ColumnasInternas& columnas) {
    // Callers pass "" as the product name when it is absent, so this check must come before any
    // grouping. When both columns are missing, the product message wins.
    if (!columnas.cliente || !columnas.producto)
        throw ErrorValor(!columnas.producto ? "VIZAZIZO PRECIO necesita producto_id_orbel."
                                            : "VIZAZIZO PRECIO necesita cliente_id_orbel.");
    const std::string& cliente = *columnas.cliente;
    std::vector<std::string> fino = grupo;
    fino.push_back(cliente);
    const auto gruesa = datos.agrupar(grupo, true);
    const auto fina = datos.agrupar(fino, true);
    const auto& de_fina = fina.grupo_de_fila();
    const auto precios = datos.reales("precio_efectivo");
    const auto fechas = datos.fechas(columnas.fecha);
    const Columna& clientes = datos.columna(cliente);

    const std::size_t n = datos.filas();
    Nivel r;
    r.precio.assign(n, NA);
    r.observaciones.assign(n, 0);
    r.clientes.assign(n, 0);
    r.dias.assign(n, 0);

    // Working buffers shared by all groups to reuse their memory; each one must be cleared before
    // it is filled again.
    std::vector<double> todos, propios;
    std::vector<core::plataforma::Fecha> dias_grupo, dias_propios;
    std::vector<std::pair<core::plataforma::Fecha, std::size_t>> conteo_dias;  // distinct date, lines
    std::vector<std::pair<std::int32_t, std::size_t>> por_cliente;             // fine group, line
    for (std::size_t g = 0; g < gruesa.grupos(); ++g) {
        const auto filas = gruesa.filas(g);
        todos.clear();
        dias_grupo.clear();
        por_cliente.clear();
        // Price and date are tested separately: a line with a date but no price adds to the days
        // and not to the observations. Lines without a client also enter here, so their prices
        // count as peer prices for the clients of the group.
        for (const std::size_t i : filas) {
            if (precios.valido(i)) todos.push_back(precios[i]);
            if (fechas.valido(i)) dias_grupo.push_back(fechas[i]);
            por_cliente.emplace_back(de_fina[i], i);
        }
        std::sort(todos.begin(), todos.end());
        std::sort(dias_grupo.begin(), dias_grupo.end());
        // Run-length count of the sorted dates: D1, D1, D2 becomes (D1, 2), (D2, 1). It relies on
        // the sort above, because only neighbours are compared.
        conteo_dias.clear();
        for (const auto d : dias_grupo) {
            if (conteo_dias.empty() || conteo_dias.back().first != d) conteo_dias.emplace_back(d, 0);
            ++conteo_dias.back().second;
        }
        // Brings each client's lines together as one run. Stability keeps their order within the
        // group, so the representative line is the client's first one in it.
        std::stable_sort(por_cliente.begin(), por_cliente.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::int64_t clientes_grupo = 0;
        // Counts the runs whose client is present. Lines without a client contribute prices but no
        // client, so a group can have peer observations and still zero other clients.
        for (std::size_t k = 0; k < por_cliente.size(); ++k)
            if ((k == 0 || por_cliente[k].first != por_cliente[k - 1].first) && clientes.valido(por_cliente[k].second))
                ++clientes_grupo;

        for (std::size_t a = 0; a < por_cliente.size();) {
            std::size_t b = a;
            while (b < por_cliente.size() && por_cliente[b].first == por_cliente[a].first) ++b;
            // All lines of a run share the same client value, so testing the first one decides for
            // the whole run.
            const std::size_t primera = por_cliente[a].second;
            if (clientes.valido(primera)) {  // lines without a client get no reference
                propios.clear();
                dias_propios.clear();
                for (std::size_t k = a; k < b; ++k) {
                    const std::size_t i = por_cliente[k].second;
                    if (precios.valido(i)) propios.push_back(precios[i]);
                    if (fechas.valido(i)) dias_propios.push_back(fechas[i]);
                }
                // mediana_sin needs both inputs sorted; the date runs below need sorted dates too.
                std::sort(propios.begin(), propios.end());
                std::sort(dias_propios.begin(), dias_propios.end());
                // A date drops out when every line of the group on it is the client's own.
                std::int64_t solo_propios = 0;
                // If the group has D1 on 3 lines and D2 on 2, and this client owns one line of D1
                // and both of D2, only D2 drops out: dias = 2 - 1 = 1.
                for (std::size_t k = 0; k < dias_propios.size();) {
                    std::size_t e = k;
                    while (e < dias_propios.size() && dias_propios[e] == dias_propios[k]) ++e;
                    // Stored counts are at least 1, so searching for (date, 0) lands on that
                    // date's entry. The entry exists because the client's dates are part of the
                    // group's.
                    const auto it = std::lower_bound(conteo_dias.begin(), conteo_dias.end(),
                                                     std::make_pair(dias_propios[k], std::size_t{0}));
                    if (it->second == e - k) ++solo_propios;
                    k = e;
                }
                const double mediana = mediana_sin(todos, propios);
                const auto obs = static_cast<std::int64_t>(todos.size() - propios.size());
                // This client was counted in clientes_grupo, since its key is present, so the
                // result is never negative.
                const std::int64_t otros = clientes_grupo - 1;
                const std::int64_t dias = static_cast<std::int64_t>(conteo_dias.size()) - solo_propios;
                for (std::size_t k = a; k < b; ++k) {
                    const std::size_t i = por_cliente[k].second;
                    r.precio[i] = mediana;
                    r.observaciones[i] = obs;
                    r.clientes[i] = otros;
                    r.dias[i] = dias;
                }
                // One peer table row per client and group; tabla_peer reads the key columns from
                // this line.
                r.fila.push_back(primera);
                r.t_precio.push_back(mediana);
                r.t_observaciones.push_back(obs);
                r.t_clientes.push_back(otros);
                r.t_dias.push_back(dias);
            }
            a = b;
        }
    }
    return r;
}

// Builds the table from the representative lines, keeping only the key columns, and uses `sufijo`
// to name the four value columns. Taking `nivel` by value lets its vectors be moved out.
Tabla tabla_peer(const Tabla& datos, Nivel nivel, std::vector<std::string> claves, const char* sufijo) {
    Tabla t = datos.tomar(nivel.fila, claves);
    const std::string s = sufijo;
    t.agregar_columna("precio_ref_" + s, detalle::reales(std::move(nivel.t_precio)));
    t.agregar_columna("observaciones_ref_" + s, Columna(std::move(nivel.t_observaciones)));
    t.agregar_columna("clientes_ref_" + s, Columna(std::move(nivel.t_clientes)));
    t.agregar_columna("dias_ref_" + s, Columna(std::move(nivel.t_dias)));
    return t;
}

}  // namespace

// One row per product, segment and client. The dereferences are reached only after calcular_nivel
// has checked both names.
Tabla construir_peer_segmento(const Tabla& datos, const ColumnasInternas& columnas) {
    Nivel nivel = calcular_nivel(datos, {columnas.producto.value_or(""), SEGMENTO}, columnas);
    if (nivel.fila.empty()) return Tabla();
    return tabla_peer(datos, std::move(nivel), {*columnas.producto, SEGMENTO, *columnas.cliente}, "segmento");
}

// Same as the segment table, but peers are all other clients of the product whatever their
// segment, so a client has one row per product.
Tabla construir_peer_producto(const Tabla& datos, const ColumnasInternas& columnas) {
    Nivel nivel = calcular_nivel(datos, {columnas.producto.value_or("")}, columnas);
    if (nivel.fila.empty()) return Tabla();
    return tabla_peer(datos, std::move(nivel), {*columnas.producto, *columnas.cliente}, "producto");
}

// Computes both levels for every line, then chooses the narrower one that has enough evidence. The
// first call throws if the product is missing, which is why the second can dereference it.
Tabla construir_referencias_precio(const Tabla& datos, const ColumnasInternas& columnas, const ConfigProteger& config) {
    const std::int64_t minimo = config.min_observaciones_precio;
    Nivel seg = calcular_nivel(datos, {columnas.producto.value_or(""), SEGMENTO}, columnas);
    Nivel prod = calcular_nivel(datos, {*columnas.producto}, columnas);
    const auto valido = datos.booleanos("_segmento_valido");

    const std::size_t n = datos.filas();
    std::vector<double> precio(n, NA);
    std::vector<std::string> fuente(n);
    std::vector<std::int64_t> obs(n, 0), cli(n, 0), dias(n, 0);
    std::vector<bool> disponible(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The minimum applies to the peers' prices only. The test on clients is separate because
        // prices from lines without a client can reach the minimum with no other client behind
        // them.
        if (valido[i] && seg.observaciones[i] >= minimo && seg.clientes[i] >= 1) {
            precio[i] = seg.precio[i];
            fuente[i] = "PRODUCTO+SEGMENTO";
            obs[i] = seg.observaciones[i];
            cli[i] = seg.clientes[i];
            dias[i] = seg.dias[i];
        } else if (prod.observaciones[i] >= minimo && prod.clientes[i] >= 1) {
            precio[i] = prod.precio[i];
            fuente[i] = "PRODUCTO";
            obs[i] = prod.observaciones[i];
            cli[i] = prod.clientes[i];
            dias[i] = prod.dias[i];
        } else {
            // Price stays NaN and the counts stay 0, as initialised above.
            fuente[i] = "SIN REFERENCIA";
        }
        // Stricter than having a source: a median of zero or below keeps its source and counts but
        // is marked as not available.
        disponible[i] = precio[i] > 0;  // NaN compares false
    }

    // The references go on a copy, so the caller's table keeps its columns. Both levels are added
    // next to the chosen reference.
    Tabla t = datos.copia();
    t.agregar_columna("precio_ref_segmento", detalle::reales(std::move(seg.precio)));
    t.agregar_columna("observaciones_ref_segmento", Columna(std::move(seg.observaciones)));
    t.agregar_columna("clientes_ref_segmento", Columna(std::move(seg.clientes)));
    t.agregar_columna("dias_ref_segmento", Columna(std::move(seg.dias)));
    t.agregar_columna("precio_ref_producto", detalle::reales(std::move(prod.precio)));
    t.agregar_columna("observaciones_ref_producto", Columna(std::move(prod.observaciones)));
    t.agregar_columna("clientes_ref_producto", Columna(std::move(prod.clientes)));
    t.agregar_columna("dias_ref_producto", Columna(std::move(prod.dias)));
    t.agregar_columna("precio_referencia", detalle::reales(std::move(precio)));
    t.agregar_columna("fuente_referencia", Columna(std::move(fuente)));
    // Copied rather than moved, like the next two: `cli` and `dias` are needed again for the
    // otros_ columns, which hold the same values.
    t.agregar_columna("observaciones_referencia", Columna(obs));
    t.agregar_columna("clientes_referencia", Columna(cli));
    t.agregar_columna("dias_referencia", Columna(dias));
    t.agregar_columna("otros_clientes_referencia", Columna(std::move(cli)));
    t.agregar_columna("otros_dias_referencia", Columna(std::move(dias)));
    t.agregar_columna("referencia_disponible", Columna(disponible));
    return t;
}

}  // namespace core::motores::proteger
