#include "core/entrada/lectura_lineas.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace core::calidad_datos_v3 {

using core::plataforma::ColumnaCeldas;
using core::plataforma::TipoCelda;

namespace {

// The fields' bits, in DE_LINEA order.
constexpr std::uint8_t CANTIDAD = 0, PRECIO = 1, NETA = 2, UNITARIO = 3, TOTAL = 4;
constexpr std::uint8_t bit(std::uint8_t j) { return static_cast<std::uint8_t>(1u << j); }

// A line's amounts within a few times each other agree; a factor near a
// power of 1,000 (within this factor of it, either way; far beyond any
// discount, bonus or margin) refutes; anything between says nothing.
constexpr double FACTOR = 8;

enum class Cociente : std::uint8_t { nada, cerca, lejos };
Cociente cociente(double a, double b) {
    const double r = std::fabs(a / b);
    if (!std::isfinite(r) || r == 0) return Cociente::nada;
    const double l = std::log10(r), m = std::round(l / 3);
    if (std::fabs(l - 3 * m) > std::log10(FACTOR)) return Cociente::nada;
    return m == 0 ? Cociente::cerca : Cociente::lejos;
}

// The fields each tie holds on a line (the margin's cost is the total cost
// where the line has one, else unit cost × quantity).
constexpr std::uint8_t DE_PRECIO = bit(CANTIDAD) | bit(PRECIO) | bit(NETA);
constexpr std::uint8_t DE_COSTO = bit(UNITARIO) | bit(CANTIDAD) | bit(TOTAL);
constexpr std::uint8_t MARGEN_TOTAL = bit(TOTAL) | bit(NETA),
                       MARGEN_UNITARIO = bit(UNITARIO) | bit(CANTIDAD) | bit(NETA);

constexpr std::array<Lazo, 3> LAZOS = {Lazo::precio, Lazo::costo, Lazo::margen};
constexpr std::uint8_t de(Lazo l) { return static_cast<std::uint8_t>(l); }

// The combinations of a line's readings its ties admit, over the cells'
// values (`v[j][0]` the smaller reading, `v[j][1]` the larger; NaN where
// the cell has none): none of the ties that speak puts its two sides a
// factor near 1,000 apart, and one of them keeps them close.
struct Admitidas {
    std::uint8_t lazos = 0;
    std::uint32_t combinaciones = 0;
};
Admitidas admitidas(const std::array<std::array<double, 2>, CAMPOS_DE_LINEA>& v, std::uint8_t ambiguas) {
    const auto hay = [&](std::uint8_t j) { return std::isfinite(v[j][0]) && v[j][0] != 0 && v[j][1] != 0; };
    std::array<std::uint8_t, 3> campos{};
    Admitidas r;
    if (hay(CANTIDAD) && hay(PRECIO) && hay(NETA)) campos[0] = DE_PRECIO;
    if (hay(UNITARIO) && hay(CANTIDAD) && hay(TOTAL)) campos[1] = DE_COSTO;
    if (hay(TOTAL) && hay(NETA)) campos[2] = MARGEN_TOTAL;
    else if (hay(UNITARIO) && hay(CANTIDAD) && hay(NETA)) campos[2] = MARGEN_UNITARIO;
    // A tie whose cells read one way each says nothing of the combinations.
    for (std::size_t t = 0; t < 3; ++t)
        if (campos[t] & ambiguas) r.lazos |= de(LAZOS[t]);
        else campos[t] = 0;
    if (r.lazos == 0) return r;
    for (std::uint32_t c = 0; c < (1u << CAMPOS_DE_LINEA); ++c) {
        if (c & ~static_cast<std::uint32_t>(ambiguas)) continue;
        const auto x = [&](std::uint8_t j) { return v[j][(c >> j) & 1u]; };
        bool cerca = false, lejos = false;
        for (std::size_t t = 0; t < 3 && !lejos; ++t) {
            if (!campos[t]) continue;
            Cociente q = Cociente::nada;
            if (t == 0) q = cociente(x(CANTIDAD) * x(PRECIO), x(NETA));
            else if (t == 1) q = cociente(x(UNITARIO) * x(CANTIDAD), x(TOTAL));
            else q = cociente(campos[t] == MARGEN_TOTAL ? x(TOTAL) : x(UNITARIO) * x(CANTIDAD), x(NETA));
            cerca = cerca || q == Cociente::cerca;
            lejos = q == Cociente::lejos;
        }
        if (cerca && !lejos) r.combinaciones |= 1u << c;
    }
    return r;
}

// The fields of tie `t`'s sides on a line (the margin by the cost it holds).
std::uint8_t campos_de(Lazo t) {
    switch (t) {
        case Lazo::precio: return DE_PRECIO;
        case Lazo::costo: return DE_COSTO;
        case Lazo::margen: return MARGEN_TOTAL | MARGEN_UNITARIO;
    }
    return 0;
}

}  // namespace

std::optional<std::uint8_t> campo_de_linea(std::string_view campo) {
    for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j)
        if (DE_LINEA[j] == campo) return j;
    return std::nullopt;
}

const LineasDelArchivo::Linea* LineasDelArchivo::de(std::size_t fila, std::size_t* indice) const {
    const auto it =
        std::lower_bound(lineas.begin(), lineas.end(), fila, [](const Linea& l, std::size_t f) { return l.fila < f; });
    if (it == lineas.end() || it->fila != fila) return nullptr;
    if (indice) *indice = static_cast<std::size_t>(it - lineas.begin());
    return &*it;
}

std::shared_ptr<const LineasDelArchivo> leer_lineas_del_archivo(const TablaCeldas& origen,
                                                                const core::mapeador::Propuestas& propuestas,
                                                                const Convenciones& r) {
    auto lineas = std::make_shared<LineasDelArchivo>();
    std::array<const ColumnaCeldas*, CAMPOS_DE_LINEA> c{};
    std::array<bool, CAMPOS_DE_LINEA> moneda{};
    std::uint8_t mapeados = 0, con_ambiguas = 0;
    for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
        c[j] = core::mapeador::columna_de(origen, propuestas, DE_LINEA[j]);
        moneda[j] = MONETARIOS.count(DE_LINEA[j]) > 0;
        if (!c[j]) continue;
        mapeados |= bit(j);
        if (r.de(DE_LINEA[j]).ambiguas.n > 0) con_ambiguas |= bit(j);
    }
    // The fields a tie the file maps holds: only their cells can be read by
    // their line.
    std::uint8_t atados = 0;
    for (const std::uint8_t t : {DE_PRECIO, DE_COSTO, MARGEN_TOTAL, MARGEN_UNITARIO})
        if ((mapeados & t) == t) atados |= t;
    con_ambiguas &= atados;
    if (con_ambiguas == 0) return lineas;
    const std::size_t n = origen.filas();
    // The lines holding a cell of those fields that reads two ways.
    std::vector<std::uint8_t> ambiguas(n, 0);
    for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
        if (!(con_ambiguas & bit(j))) continue;
        for (std::size_t i = 0; i < n && i < c[j]->filas(); ++i)
            if (c[j]->tipo(i) == TipoCelda::texto &&
                probar_numero(c[j]->celda(i), moneda[j]).tipo == Prueba::Tipo::ambigua)
                ambiguas[i] |= bit(j);
    }
    const double NaN = std::nan("");
    for (std::size_t i = 0; i < n; ++i) {
        if (!ambiguas[i]) continue;
        std::array<std::array<double, 2>, CAMPOS_DE_LINEA> v{};
        for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
            v[j] = {NaN, NaN};
            if (!(atados & bit(j)) || i >= c[j]->filas()) continue;
            const LecturasDeCelda d = lecturas_de_celda(c[j]->celda(i), moneda[j]);
            std::optional<double> una;
            if (d.prueba.tipo == Prueba::Tipo::una) una = d.valor[indice(d.prueba.lectura)];
            cada_lectura(Clase::numero, [&](const FilaLectura& f) {
                const auto& x = d.valor[indice(f.lectura)];
                if (!x || !numero_plausible(*x)) return;
                if (ambiguas[i] & bit(j)) {
                    if (std::isnan(v[j][0])) v[j] = {*x, *x};
                    else if (std::fabs(*x) > std::fabs(v[j][1])) v[j][1] = *x;
                    else if (std::fabs(*x) < std::fabs(v[j][0])) v[j][0] = *x;
                } else if (!una && std::isnan(v[j][0])) {
                    v[j] = {*x, *x};
                }
            });
            if (una && numero_plausible(*una)) v[j] = {*una, *una};
        }
        const Admitidas a = admitidas(v, ambiguas[i]);
        if (a.combinaciones == 0) continue;
        lineas->lineas.push_back({static_cast<std::uint32_t>(i), ambiguas[i], a.lazos, a.combinaciones});
    }
    return lineas;
}

DecisionLinea decidir_linea(const LineasDelArchivo::Linea& l, std::uint8_t definidas, std::uint8_t altas,
                            std::uint8_t dudosas) {
    DecisionLinea r;
    const std::uint8_t A = l.ambiguas, D = A & definidas, U = A & ~definidas;
    // The cells a set of combinations reads alike, by the larger reading or
    // by the smaller.
    struct Acuerdo {
        std::uint8_t alta, baja;
        bool alguna = false;
    };
    const auto acuerdo = [&](auto&& de_las) {
        Acuerdo a{A, A};
        for (std::uint32_t c = 0; c < (1u << CAMPOS_DE_LINEA); ++c) {
            if (!((l.admitidas >> c) & 1u) || !de_las(c)) continue;
            a.alguna = true;
            a.alta &= static_cast<std::uint8_t>(c);
            a.baja &= static_cast<std::uint8_t>(~c);
        }
        return a;
    };
    const Acuerdo todas = acuerdo([](std::uint32_t) { return true; });
    r.unicas = todas.alta | todas.baja;
    // The admitted combinations that read the road's cells as it proposes,
    // or, where none does, those nearest to that proposal.
    const auto distancia = [&](std::uint32_t c) { return std::popcount(static_cast<unsigned>((c ^ altas) & D)); };
    int menor = CAMPOS_DE_LINEA + 1;
    for (std::uint32_t c = 0; c < (1u << CAMPOS_DE_LINEA); ++c)
        if ((l.admitidas >> c) & 1u) menor = std::min(menor, distancia(c));
    const Acuerdo cerca = acuerdo([&](std::uint32_t c) { return distancia(c) == menor; });
    const auto valor = [&](const Acuerdo& a, std::uint8_t j) {
        return (a.alta & bit(j)) ? DeSuLinea::alta : (a.baja & bit(j)) ? DeSuLinea::baja : DeSuLinea::indecisa;
    };
    // Decided where it differs from the proposal.
    const auto frente = [&](std::uint8_t j, DeSuLinea v) {
        if (v != DeSuLinea::alta && v != DeSuLinea::baja) return v;
        return (v == DeSuLinea::alta) == ((altas & bit(j)) != 0) ? DeSuLinea::propuesta : v;
    };
    // A cell without a reading of its own: by what its line reads of it
    // alone; by its smaller reading where the line reads it so with the
    // road's cells too, only where the road reads none of them as thousands.
    // A form no proof shares is never read as thousands through cells that
    // read either way, nor as decimals through one the road reads as
    // thousands: "1.351" is no 1.351 because "26.000" beside it was proposed
    // as 26000, where 26 × 1,351 makes the net sale as well.
    const bool miles_propuestos = (altas & D) != 0;
    std::uint8_t sin_leer = 0;
    for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
        if (!(U & bit(j))) continue;
        DeSuLinea v = valor(todas, j);
        if (v == DeSuLinea::indecisa && !((dudosas & bit(j)) && miles_propuestos)) {
            v = valor(cerca, j);
            if (v == DeSuLinea::alta && (dudosas & bit(j))) v = DeSuLinea::indecisa;
        }
        r.campo[j] = v;
        if (v == DeSuLinea::indecisa && (dudosas & bit(j))) sin_leer |= bit(j);
    }
    // Beside such a cell left unread, the road's proposal stands only where
    // it needs no thousands of that cell and reads none of its own; else the
    // line confirms only what it reads alone, and a proposal it admits with
    // the smaller reading of that cell is a doubt, no refutation.
    if (sin_leer) {
        bool sin_sus_miles = false;
        for (std::uint32_t c = 0; c < (1u << CAMPOS_DE_LINEA) && !sin_sus_miles; ++c)
            sin_sus_miles = ((l.admitidas >> c) & 1u) && !(c & sin_leer) && distancia(c) == 0;
        for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
            if (!(D & bit(j))) continue;
            if (sin_sus_miles && !miles_propuestos) {
                r.campo[j] = DeSuLinea::propuesta;
                continue;
            }
            r.campo[j] = frente(j, valor(todas, j));
            if (r.campo[j] == DeSuLinea::indecisa && sin_sus_miles) r.dudas |= bit(j);
        }
        return r;
    }
    for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
        if (!(D & bit(j))) continue;
        if (menor == 0) r.campo[j] = DeSuLinea::propuesta;
        else {
            // The proposal is refuted: the nearest combinations read the
            // cells they agree on, the line cannot tell the rest.
            const DeSuLinea v = frente(j, valor(cerca, j));
            r.campo[j] = v == DeSuLinea::indecisa ? DeSuLinea::sin_leer : v;
        }
    }
    return r;
}

namespace {

// The proposal of a cell as a line's bits: read by its road (`definidas`),
// by the larger of its readings (`altas`), or left unread for its form by a
// column that has a reading (`dudosas`).
void como_bits(const PropuestaCelda& p, std::uint8_t j, bool con_lectura, std::uint8_t& definidas, std::uint8_t& altas,
               std::uint8_t& dudosas) {
    if (!p.x || p.lado == LadoCelda::otra_forma || p.lado == LadoCelda::rechazada) {
        if (con_lectura) dudosas |= bit(j);
        return;
    }
    definidas |= bit(j);
    if (std::fabs(*p.x) >= std::fabs(p.alta) && p.alta != p.baja) altas |= bit(j);
}

Lazo primer_lazo(std::uint8_t lazos, std::uint8_t j) {
    for (const Lazo t : LAZOS)
        if ((lazos & de(t)) && (campos_de(t) & bit(j))) return t;
    return Lazo::precio;
}

}  // namespace

std::vector<LineasDeColumna> leer_lineas(Convenciones& r, const TablaCeldas& origen,
                                         const core::mapeador::Propuestas& propuestas) {
    std::vector<LineasDeColumna> cuentas(r.numeros.size());
    std::array<ConvencionColumna*, CAMPOS_DE_LINEA> k{};
    std::array<const ColumnaCeldas*, CAMPOS_DE_LINEA> c{};
    std::array<std::size_t, CAMPOS_DE_LINEA> posicion{};
    for (std::size_t n = 0; n < r.numeros.size(); ++n) {
        auto& [campo, x] = r.numeros[n];
        x.lineas_leidas.reset();
        if (const auto j = campo_de_linea(campo)) {
            k[*j] = &x;
            posicion[*j] = n;
            c[*j] = core::mapeador::columna_de(origen, propuestas, campo);
            x.campo_linea = *j;
        }
    }
    if (!r.lineas_del_archivo || r.lineas_del_archivo->lineas.empty()) return cuentas;
    const auto& lineas = r.lineas_del_archivo->lineas;
    auto leidas = std::make_shared<LecturaDeLineas>();
    leidas->lineas = r.lineas_del_archivo;
    leidas->definidas.assign(lineas.size(), 0);
    leidas->altas.assign(lineas.size(), 0);
    leidas->dudosas.assign(lineas.size(), 0);
    std::array<std::optional<PropuestaCelda>, CAMPOS_DE_LINEA> p;
    for (std::size_t e = 0; e < lineas.size(); ++e) {
        const LineasDelArchivo::Linea& l = lineas[e];
        for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
            p[j].reset();
            if (!(l.ambiguas & bit(j))) continue;
            p[j] = proponer_ambigua(c[j]->celda(l.fila), MONETARIOS.count(DE_LINEA[j]) > 0, *k[j],
                                    r.de_otra_linea(l.fila));
            if (p[j])
                como_bits(*p[j], j, k[j]->lectura.has_value(), leidas->definidas[e], leidas->altas[e],
                          leidas->dudosas[e]);
        }
        const DecisionLinea d = decidir_linea(l, leidas->definidas[e], leidas->altas[e], leidas->dudosas[e]);
        for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
            if (!p[j] || !k[j]->lectura || !p[j]->leido) continue;
            const PropuestaCelda& q = *p[j];
            LineasDeColumna& cuenta = cuentas[posicion[j]];
            const bool como_miles = std::fabs(*q.leido) >= std::fabs(q.alta) && q.alta != q.baja;
            const DeSuLinea v = d.campo[j];
            if (como_miles && (d.unicas & bit(j))) ++cuenta.miles_por_su_linea;
            if (q.lado == LadoCelda::otra_forma && (v == DeSuLinea::alta || v == DeSuLinea::baja))
                ++cuenta.ajenas_por_su_linea;
            const bool definida = (leidas->definidas[e] & bit(j)) != 0;
            const bool refutada = definida
                                      ? v != DeSuLinea::propuesta && !(d.dudas & bit(j))
                                      : (v == DeSuLinea::alta && !como_miles) || (v == DeSuLinea::baja && como_miles);
            if (!refutada) continue;
            if (cuenta.refutadas.n++ == 0) {
                cuenta.refutadas.ejemplo = ejemplo_de_numero(c[j]->celda(l.fila), MONETARIOS.count(DE_LINEA[j]) > 0);
                cuenta.lectura_refutada = q.por.value_or(*k[j]->lectura);
                cuenta.lazo_refutado = primer_lazo(l.lazos, j);
            }
            if (cuenta.filas_refutadas.size() < FILAS_AVISO)
                cuenta.filas_refutadas.push_back(TablaCeldas::fila_origen(l.fila));
        }
    }
    for (ConvencionColumna* x : k)
        if (x) x->lineas_leidas = leidas;
    return cuentas;
}

LeidaPorSuLinea leer_por_su_linea(const ConvencionColumna& k, std::size_t fila, LadoCelda como, std::optional<double> x,
                                  std::optional<double> leido, double baja, double alta) {
    // A choice reads no cell of a form none of the proofs standing for it
    // shares but where its line shows it read so.
    const LeidaPorSuLinea sin_linea =
        como == LadoCelda::otra_forma ? LeidaPorSuLinea{LadoCelda::rechazada, std::nullopt} : LeidaPorSuLinea{como, x};
    if (fila == SIN_FILA || !k.lineas_leidas || !k.lineas_leidas->lineas) return sin_linea;
    const LecturaDeLineas& a = *k.lineas_leidas;
    std::size_t e = 0;
    const LineasDelArchivo::Linea* l = a.lineas->de(fila, &e);
    const std::uint8_t j = k.campo_linea;
    if (!l || !(l->ambiguas & bit(j))) return sin_linea;
    // This cell as the road reads it now (an offer weighs the column by
    // another reading), beside its line's other cells as the weighing left
    // them.
    const auto sin_esta = static_cast<std::uint8_t>(~bit(j));
    std::uint8_t definidas = a.definidas[e] & sin_esta, altas = a.altas[e] & sin_esta,
                 dudosas = a.dudosas[e] & sin_esta;
    PropuestaCelda p;
    p.lado = como, p.x = x, p.leido = leido, p.baja = baja, p.alta = alta;
    como_bits(p, j, k.lectura.has_value(), definidas, altas, dudosas);
    const DecisionLinea d = decidir_linea(*l, definidas, altas, dudosas);
    const bool definida = (definidas & bit(j)) != 0;
    switch (d.campo[j]) {
        case DeSuLinea::propuesta: return definida ? LeidaPorSuLinea{como, x} : sin_linea;
        case DeSuLinea::sin_leer: return {LadoCelda::refutada, std::nullopt};
        case DeSuLinea::indecisa:
            return definida ? LeidaPorSuLinea{LadoCelda::indecisa, std::nullopt}
                            : LeidaPorSuLinea{LadoCelda::rechazada, std::nullopt};
        case DeSuLinea::alta:
        case DeSuLinea::baja: break;
    }
    const double v = d.campo[j] == DeSuLinea::alta ? alta : baja;
    // Read as its road's reading would read it: a form no proof shares that
    // its line shows read so is no doubt (a choice's is told as such).
    if (leido && v == *leido)
        return {como == LadoCelda::otra_forma ? LadoCelda::otra_forma : definida ? como : LadoCelda::ambigua, v};
    return {LadoCelda::aritmetica, v};
}

Lazo lazo_de(const ConvencionColumna& k, std::size_t fila) {
    if (!k.lineas_leidas || !k.lineas_leidas->lineas) return Lazo::precio;
    const LineasDelArchivo::Linea* l = k.lineas_leidas->lineas->de(fila);
    return l ? primer_lazo(l->lazos, k.campo_linea) : Lazo::precio;
}

Numero leer_numero(const Celda& valor, bool moneda, const ConvencionColumna& k, LadoCelda* lado, bool otra_linea,
                   std::size_t fila_tabla) {
    if (lado) *lado = LadoCelda::propia;
    if (valor.tipo != TipoCelda::texto) return interpretar_numero(valor, moneda, k.lectura);
    const LecturasDeCelda d = lecturas_de_celda(valor, moneda);
    if (d.estado != Estado::VALIDO) return {std::nullopt, d.estado};
    std::optional<double> x;
    if (const auto c = proponer_ambigua(valor.texto, d, k, otra_linea)) {
        // The line's reading: what its amounts say of the cell, with the
        // proposals of its other cells.
        const LeidaPorSuLinea l = k.lectura
                                      ? leer_por_su_linea(k, fila_tabla, c->lado, c->x, c->leido, c->baja, c->alta)
                                      : LeidaPorSuLinea{c->lado, c->x};
        if (lado) *lado = l.lado;
        x = l.x;
    } else {
        x = d.numero(std::nullopt);
        if (d.prueba.tipo == Prueba::Tipo::una && x && k.lectura && d.prueba.lectura != *k.lectura && lado)
            *lado = LadoCelda::contraria;
    }
    if (!x) return {std::nullopt, Estado::INVALIDO};
    return {*x, Estado::VALIDO};
}

bool derivado_admitido(double derivado, double baja, double alta) {
    return cociente(derivado, baja) == Cociente::cerca || cociente(derivado, alta) == Cociente::cerca;
}

}  // namespace core::calidad_datos_v3
