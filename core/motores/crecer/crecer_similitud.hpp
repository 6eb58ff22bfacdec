#pragma once
// CRECER, similarity: inside every canonical segment, the Jaccard similarity
// of the product portfolios of each pair of eligible clients, the two
// directional relations of each pair and each client's closest comparables.
//
// A segment of n eligible clients has n·(n−1)/2 pairs (12.5 million for 5,000
// clients), so pairs are held compactly: per segment its clients in list
// order and their portfolio sizes, and one shared-product count per pair in
// combination order. Relations are a view of the pairs (forward rows, then
// backward rows); their columns are computed when asked, and a_tabla() gives
// the full table when a caller wants one.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/motores/crecer/crecer.hpp"
#include "core/motores/crecer/crecer_segmentos.hpp"

namespace core::motores::crecer_similitud {

using crecer::ConfigCrecer;
using crecer::FechaCorte;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MODULO = "CRECER_SIMILITUD_FECHA_CORTE_V3";

// A portfolio: distinct product ids, ascending.
using Portafolio = std::vector<std::int64_t>;
using Portafolios = std::map<std::int64_t, Portafolio>;

struct ComparacionPortafolios {
    double afinidad = 0.0;
    std::int64_t sku_compartidos = 0;
    std::int64_t sku_cliente = 0;
    std::int64_t sku_comparable = 0;
    std::int64_t sku_union = 0;
};
ComparacionPortafolios calcular_similitud_portafolio(const Portafolio& portafolio_a, const Portafolio& portafolio_b);

// Jaccard of sizes a, b with c shared (0.0 for an empty union).
inline double jaccard(std::int64_t a, std::int64_t b, std::int64_t c) {
    const std::int64_t u = a + b - c;
    return u > 0 ? static_cast<double>(c) / static_cast<double>(u) : 0.0;
}

struct PortafoliosComparables {
    Tabla portafolio;                              // cliente_id_orbel, producto_id_orbel
    Portafolios portafolios;                       // eligible clients with products
    std::vector<std::int64_t> clientes_elegibles;  // ascending
};
PortafoliosComparables construir_portafolios_comparables(const crecer::BaseCrecer& base,
                                                         const Tabla& clientes_segmentados);

// The eligible clients of one canonical segment and their pairs.
struct SegmentoPares {
    std::string segmento_canonico;
    std::vector<std::int64_t> clientes;  // distinct ids, first appearance in the client table
    std::vector<std::int32_t> tamanos;   // portfolio size of each
    std::size_t inicio = 0;              // position of the segment's first pair
    std::size_t n() const { return clientes.size(); }
    std::size_t pares() const { return n() * (n() - (n() > 0 ? 1 : 0)) / 2; }
    // Position of the pair of list positions i < j in combination order.
    std::size_t indice(std::size_t i, std::size_t j) const { return inicio + i * n() - i * (i + 1) / 2 + (j - i - 1); }
};

class Pares {
public:
    std::size_t filas() const { return compartidos_.size(); }
    const std::vector<SegmentoPares>& segmentos() const { return segmentos_; }
    // Products shared by positions i and j (any order, i != j) of segment s.
    std::int64_t compartidos(const SegmentoPares& s, std::size_t i, std::size_t j) const {
        return i < j ? compartidos_[s.indice(i, j)] : compartidos_[s.indice(j, i)];
    }
    // The pair table (segmento_canonico, cliente_a, cliente_b, afinidad,
    // sku_compartidos, sku_cliente_a, sku_cliente_b, sku_union); no pair gives
    // a table without columns.
    Tabla a_tabla() const;

    std::vector<SegmentoPares> segmentos_;
    std::vector<std::uint32_t> compartidos_;
};

Pares calcular_pares_similares(const Tabla& clientes, const Portafolios& portafolios);

// One directional relation: segment index, the client's and the comparable's
// positions in the segment, and the products they share.
struct Relacion {
    std::uint32_t segmento;
    std::uint32_t cliente;
    std::uint32_t comparable;
    std::uint32_t compartidos;
};

class Relaciones {
public:
    Relaciones() = default;
    explicit Relaciones(std::shared_ptr<const Pares> pares) : pares_(std::move(pares)) {}
    std::size_t filas() const { return pares_ ? 2 * pares_->filas() : 0; }
    const Pares& pares() const { return *pares_; }
    bool vacia() const { return filas() == 0; }
    // Every relation in table order: the forward relation of each pair, then
    // the backward relation of each pair.
    template <class F>
    void recorrer(F&& f) const {
        if (!pares_) return;
        for (int sentido = 0; sentido < 2; ++sentido)
            for (std::uint32_t s = 0; s < pares_->segmentos_.size(); ++s) {
                const auto& seg = pares_->segmentos_[s];
                std::size_t k = seg.inicio;
                for (std::uint32_t i = 0; i < seg.n(); ++i)
                    for (std::uint32_t j = i + 1; j < seg.n(); ++j, ++k) {
                        const auto c = pares_->compartidos_[k];
                        if (sentido == 0) f(Relacion{s, i, j, c});
                        else f(Relacion{s, j, i, c});
                    }
            }
    }
    // cliente_id_orbel, comparable_id_orbel, segmento_canonico, afinidad,
    // sku_compartidos, sku_cliente, sku_comparable, sku_union.
    Tabla a_tabla() const;

private:
    std::shared_ptr<const Pares> pares_;
};

Relaciones construir_relaciones_direccionales(std::shared_ptr<const Pares> pares);

// Each client's relations ordered by `antes` (a strict order on two
// relations of the same client; equal ones keep table order) and cut at
// `max_comparables`; clients ascending by id. The rank is the position + 1.
struct Seleccion {
    std::vector<Relacion> filas;
    std::vector<std::int64_t> ranking;
};
template <class Antes>
Seleccion seleccionar_por_cliente(const Relaciones& relaciones, std::int64_t max_comparables, Antes&& antes);

// The eight relation columns of selected relations followed by `nombre_ranking`.
Tabla tabla_seleccion(const Relaciones& relaciones, const Seleccion& seleccion, const std::string& nombre_ranking);

// The kept relations (ranking_comparable) by afinidad, shared products and the
// comparable's size, all descending.
Tabla seleccionar_top_comparables(const Relaciones& relaciones, std::int64_t max_comparables);
// The relations with `cliente` and `comparable` added (first name of each id;
// missing when absent); an empty table comes back unchanged.
Tabla agregar_nombres_clientes(Tabla relaciones, const Tabla& clientes);

struct EstadisticasSimilitud {
    std::int64_t clientes_elegibles = 0;
    std::int64_t pares_unicos = 0;
    std::int64_t relaciones_top = 0;
    std::int64_t clientes_con_top = 0;
    std::int64_t clientes_con_afinidad_referencia = 0;
    double afinidad_mediana_top1 = 0.0;
    double afinidad_promedio_top1 = 0.0;
    double afinidad_mediana_top = 0.0;
    std::int64_t relaciones_afinidad_referencia = 0;
    std::int64_t relaciones_un_sku_compartido = 0;
};
EstadisticasSimilitud calcular_estadisticas_similitud(const Pares& pares, const Tabla& top, const Tabla& clientes,
                                                      double referencia_similitud);

// (band label, clients) of the best comparable's afinidad, largest count first.
using Distribucion = std::vector<std::pair<std::string, std::int64_t>>;
Distribucion construir_distribucion_top1(const Tabla& top, double referencia_similitud);

struct RegistroSimilitud {
    std::int64_t empresa_id = 1;
    ConfigCrecer config;
    Fecha fecha_corte;
    Fecha fecha_maxima_disponible;
    std::shared_ptr<const Tabla> clientes;  // the segments stage's table, shared
    Portafolios portafolios;
    std::shared_ptr<const Pares> pares;
    Relaciones relaciones;
    Tabla top_comparables;
    EstadisticasSimilitud estadisticas;
    Distribucion distribucion_top1;
};

std::shared_ptr<const RegistroSimilitud> ejecutar_crecer_similitud(const ContextoAnalisis& ctx);
std::shared_ptr<const RegistroSimilitud> ejecutar_crecer_similitud(std::int64_t empresa_id = 1,
                                                                   const FechaCorte& fecha_corte = std::nullopt);

void mostrar_resultados(const RegistroSimilitud& resultado);

// ---------------------------------------------------------------- template

template <class Antes>
Seleccion seleccionar_por_cliente(const Relaciones& relaciones, std::int64_t max_comparables, Antes&& antes) {
    Seleccion r;
    if (relaciones.vacia() || max_comparables <= 0) return r;
    const Pares& p = relaciones.pares();
    struct Bloque {
        std::int64_t id;
        std::vector<Relacion> filas;
    };
    std::vector<Bloque> bloques;
    std::vector<Relacion> candidatas;
    for (std::uint32_t s = 0; s < p.segmentos_.size(); ++s) {
        const auto& seg = p.segmentos_[s];
        const std::size_t n = seg.n();
        if (n < 2) continue;
        for (std::uint32_t i = 0; i < n; ++i) {
            candidatas.clear();
            // Table order of one client's relations: forward (comparables after
            // it in the list) first, then backward, each in list order.
            for (std::uint32_t j = i + 1; j < n; ++j)
                candidatas.push_back({s, i, j, static_cast<std::uint32_t>(p.compartidos(seg, i, j))});
            for (std::uint32_t j = 0; j < i; ++j)
                candidatas.push_back({s, i, j, static_cast<std::uint32_t>(p.compartidos(seg, i, j))});
            const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(max_comparables), candidatas.size());
            // Stable: ties fall back to the position in `candidatas`.
            auto menor = [&](const Relacion& a, const Relacion& b) {
                if (antes(a, b)) return true;
                if (antes(b, a)) return false;
                const auto pos = [&](const Relacion& x) { return x.comparable > i ? x.comparable : x.comparable + n; };
                return pos(a) < pos(b);
            };
            std::partial_sort(candidatas.begin(), candidatas.begin() + static_cast<long>(k), candidatas.end(), menor);
            bloques.push_back({seg.clientes[i],
                               std::vector<Relacion>(candidatas.begin(), candidatas.begin() + static_cast<long>(k))});
        }
    }
    std::stable_sort(bloques.begin(), bloques.end(), [](const Bloque& a, const Bloque& b) { return a.id < b.id; });
    for (auto& b : bloques)
        for (std::size_t k = 0; k < b.filas.size(); ++k) {
            r.filas.push_back(b.filas[k]);
            r.ranking.push_back(static_cast<std::int64_t>(k + 1));
        }
    return r;
}

}  // namespace core::motores::crecer_similitud
