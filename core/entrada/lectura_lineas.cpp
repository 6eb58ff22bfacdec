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
    std::uint8_t atados = 0;  // the fields the ties that speak hold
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
        if (campos[t] & ambiguas) r.lazos |= de(LAZOS[t]), r.atados |= campos[t];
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

namespace {

// What a line's cells stand for, by reading: the cells proving it and the
// tied cells its amounts read by it alone (at most two of each counted).
using Sostienen = std::array<std::uint8_t, CUANTAS_LECTURAS>;

void sostener(Sostienen& s, Lectura l) {
    if (s[indice(l)] < 2) ++s[indice(l)];
}

// The index of the one reading `s` stands for with none against it, and by
// how many cells; CUANTAS_LECTURAS for none.
std::size_t una_sola(const Sostienen& s, int& cuantas) {
    std::size_t r = CUANTAS_LECTURAS;
    int lecturas = 0;
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        if (s[indice(f.lectura)] > 0 && ++lecturas == 1) r = indice(f.lectura), cuantas = s[indice(f.lectura)];
    });
    return lecturas == 1 ? r : CUANTAS_LECTURAS;
}

// The readings a cell proves: by its only reading, or as a CSV reader's
// real literal (a decimal point written as such). `leida` is the cell's
// readings where its line already took them.
std::optional<Lectura> probada(const ColumnaCeldas& c, std::size_t i, bool moneda, bool literales,
                               const LecturasDeCelda* leida = nullptr) {
    if (c.tipo(i) == TipoCelda::real && literales) return Lectura::punto_decimal;
    if (c.tipo(i) != TipoCelda::texto) return std::nullopt;
    const Prueba p = leida ? leida->prueba : probar_numero(c.celda(i), moneda);
    if (p.tipo == Prueba::Tipo::una) return p.lectura;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const LineasDelArchivo> leer_lineas_del_archivo(const TablaCeldas& origen,
                                                                const core::mapeador::Propuestas& propuestas,
                                                                const Convenciones& r) {
    auto lineas = std::make_shared<LineasDelArchivo>();
    // Every mapped number column, and the fields a line's amounts tie.
    struct Columna {
        const ColumnaCeldas* c = nullptr;
        bool moneda = false, con_ambiguas = false, literales = false;
        std::uint8_t campo_linea = SIN_CAMPO_DE_LINEA;
        std::uint8_t atado = 0;  // its field's bit where a tie holds it and its cells read two ways
    };
    std::vector<Columna> columnas;
    bool alguna = false;
    for (const auto& [campo, k] : r.numeros) {
        Columna x;
        x.c = core::mapeador::columna_de(origen, propuestas, campo);
        x.campo_linea = campo_de_linea(campo).value_or(SIN_CAMPO_DE_LINEA);
        x.moneda = MONETARIOS.count(campo) > 0;
        x.con_ambiguas = x.c && k.ambiguas.n > 0;
        x.literales = x.c && x.c->puntos_literales().cuenta > 0;
        alguna = alguna || x.con_ambiguas;
        columnas.push_back(x);
    }
    if (!alguna) return lineas;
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
    // their line's amounts.
    std::uint8_t atados = 0;
    for (const std::uint8_t t : {DE_PRECIO, DE_COSTO, MARGEN_TOTAL, MARGEN_UNITARIO})
        if ((mapeados & t) == t) atados |= t;
    con_ambiguas &= atados;
    for (Columna& x : columnas)
        if (x.campo_linea != SIN_CAMPO_DE_LINEA && (con_ambiguas & bit(x.campo_linea))) x.atado = bit(x.campo_linea);
    const std::size_t n = origen.filas();
    // The lines holding a number cell that reads two ways, and those of
    // them among the tied fields: each cell tried once.
    std::vector<std::uint8_t> con(n, 0), ambiguas(n, 0);
    for (const Columna& x : columnas) {
        if (!x.con_ambiguas) continue;
        for (std::size_t i = 0; i < n && i < x.c->filas(); ++i)
            if (x.c->tipo(i) == TipoCelda::texto &&
                probar_numero(x.c->celda(i), x.moneda).tipo == Prueba::Tipo::ambigua)
                con[i] = 1, ambiguas[i] |= x.atado;
    }
    const double NaN = std::nan("");
    std::vector<Sostienen> sostienen;
    for (std::size_t i = 0; i < n; ++i) {
        if (!con[i]) continue;
        LineasDelArchivo::Linea linea{static_cast<std::uint32_t>(i), ambiguas[i], 0, 0};
        std::array<std::array<double, 2>, CAMPOS_DE_LINEA> v{};
        std::array<std::optional<LecturasDeCelda>, CAMPOS_DE_LINEA> leidas;
        if (ambiguas[i]) {
            for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
                v[j] = {NaN, NaN};
                if (!(atados & bit(j)) || i >= c[j]->filas()) continue;
                const LecturasDeCelda& d = leidas[j].emplace(lecturas_de_celda(c[j]->celda(i), moneda[j]));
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
            linea.lazos = a.lazos;
            linea.atados = a.atados;
            linea.admitidas = a.combinaciones;
        }
        // What its cells stand for: their proofs, and the tied cells its
        // amounts read one way only.
        Sostienen s{};
        for (const Columna& x : columnas) {
            if (!x.c || i >= x.c->filas()) continue;
            const LecturasDeCelda* leida =
                x.campo_linea != SIN_CAMPO_DE_LINEA && leidas[x.campo_linea] ? &*leidas[x.campo_linea] : nullptr;
            if (const auto l = probada(*x.c, i, x.moneda, x.literales, leida)) sostener(s, *l);
        }
        if (linea.admitidas) {
            std::uint8_t alta = linea.ambiguas, baja = linea.ambiguas;
            for (std::uint32_t k = 0; k < (1u << CAMPOS_DE_LINEA); ++k) {
                if (!((linea.admitidas >> k) & 1u)) continue;
                alta &= static_cast<std::uint8_t>(k);
                baja &= static_cast<std::uint8_t>(~k);
            }
            for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
                if (!((alta | baja) & bit(j)) || !leidas[j]) continue;
                const double y = (alta & bit(j)) ? v[j][1] : v[j][0];
                cada_lectura(Clase::numero, [&](const FilaLectura& f) {
                    if (leidas[j]->valor[indice(f.lectura)] == y) sostener(s, f.lectura);
                });
            }
        }
        lineas->lineas.push_back(linea);
        sostienen.push_back(s);
    }
    // A line proves another system than the one most of the file's proofs
    // prove by more than one of its cells and none against it; by one where
    // more than DESLICES lines of the file prove it so.
    std::size_t principal = CUANTAS_LECTURAS;
    {
        std::array<std::int64_t, CUANTAS_LECTURAS> pruebas{};
        for (const auto& [campo, k] : r.numeros)
            cada_lectura(Clase::numero,
                         [&](const FilaLectura& f) { pruebas[indice(f.lectura)] += k.pruebas_de(f.lectura); });
        std::int64_t mayor = 0;
        bool empate = false;
        cada_lectura(Clase::numero, [&](const FilaLectura& f) {
            const std::int64_t p = pruebas[indice(f.lectura)];
            if (p > 0 && p == mayor) empate = true;
            else if (p > mayor) mayor = p, principal = indice(f.lectura), empate = false;
        });
        if (empate) principal = CUANTAS_LECTURAS;
    }
    const auto otro_sistema = [&](const Sostienen& s, int& cuantas) {
        const std::size_t l = una_sola(s, cuantas);
        return l == principal ? CUANTAS_LECTURAS : l;
    };
    std::array<std::int64_t, CUANTAS_LECTURAS> del_archivo{};
    bool por_una = false;
    for (const Sostienen& s : sostienen) {
        int cuantas = 0;
        por_una = por_una || (otro_sistema(s, cuantas) != CUANTAS_LECTURAS && cuantas == 1);
    }
    if (por_una) {
        // The lines of the file without a cell read either way prove by
        // their proofs alone.
        std::size_t e = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Sostienen s{};
            if (e < lineas->lineas.size() && lineas->lineas[e].fila == i) {
                s = sostienen[e++];
            } else {
                for (const Columna& x : columnas)
                    if (x.c && i < x.c->filas())
                        if (const auto l = probada(*x.c, i, x.moneda, x.literales)) sostener(s, *l);
            }
            int cuantas = 0;
            if (const std::size_t l = otro_sistema(s, cuantas); l != CUANTAS_LECTURAS) ++del_archivo[l];
        }
    }
    for (std::size_t e = 0; e < lineas->lineas.size(); ++e) {
        int cuantas = 0;
        const std::size_t l = otro_sistema(sostienen[e], cuantas);
        if (l != CUANTAS_LECTURAS && (cuantas > 1 || del_archivo[l] > DESLICES))
            lineas->lineas[e].sistema = static_cast<std::uint8_t>(l);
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
    // Each cell as the line reads it with its other cells as their roads
    // propose them: by its larger reading where every admitted combination
    // nearest to those proposals does.
    for (std::uint8_t j = 0; j < CAMPOS_DE_LINEA; ++j) {
        if (!(A & bit(j))) continue;
        const std::uint8_t otras = D & static_cast<std::uint8_t>(~bit(j));
        const auto lejos = [&](std::uint32_t c) { return std::popcount(static_cast<unsigned>((c ^ altas) & otras)); };
        int minima = CAMPOS_DE_LINEA + 1;
        for (std::uint32_t c = 0; c < (1u << CAMPOS_DE_LINEA); ++c)
            if ((l.admitidas >> c) & 1u) minima = std::min(minima, lejos(c));
        if (acuerdo([&](std::uint32_t c) { return lejos(c) == minima; }).alta & bit(j)) r.altas_por_las_demas |= bit(j);
    }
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

namespace {

// How line `fila` reads an ambiguous cell of `k` whose road proposed `p`:
// the side and the value the cell is read with.
struct LeidaPorSuLinea {
    LadoCelda lado;
    std::optional<double> x;
};

// Whether the road reads the cell as the thousands group of its reading.
bool como_miles(const PropuestaCelda& p) {
    return p.leido && std::fabs(*p.leido) >= std::fabs(p.alta) && p.alta != p.baja;
}

// A cell no tie of its line speaks of: by the system its line proves where
// it is not its road's (as decimals, or as thousands its column admits);
// else, read by its road as the thousands group of a form no proof of its
// own column shares, unread whatever the file's other columns prove.
LeidaPorSuLinea sin_lazo(const ConvencionColumna& k, const LineasDelArchivo::Linea* l, const PropuestaCelda& p,
                         const LeidaPorSuLinea& sin_linea) {
    if (!p.por || p.alta == p.baja) return sin_linea;
    if (l && l->sistema != SIN_SISTEMA && static_cast<std::size_t>(l->sistema) != indice(*p.por)) {
        const Lectura suya = LECTURAS[l->sistema].lectura;
        // The other reading of its two: the one its road does not read it by.
        const double v = como_miles(p) ? p.baja : p.alta;
        if (v == p.baja || k.admite_por_linea(suya, true)) return {LadoCelda::linea, v};
    }
    if (como_miles(p) && p.lado == LadoCelda::ambigua && k.forma_ajena_sin_lazo(*p.por))
        return {LadoCelda::rechazada, std::nullopt};
    return sin_linea;
}

// The cell as its road proposed it, with no line to read it by: a choice
// reads no cell of a form none of the proofs standing for it shares but
// where its line shows it read so.
LeidaPorSuLinea sin_su_linea(const PropuestaCelda& p) {
    return p.lado == LadoCelda::otra_forma ? LeidaPorSuLinea{LadoCelda::rechazada, std::nullopt}
                                           : LeidaPorSuLinea{p.lado, p.x};
}

// The same cell read by its line `l` (none where the file keeps no entry of
// it), entry `e` of k.lineas_leidas.
LeidaPorSuLinea en_su_linea(const ConvencionColumna& k, const LineasDelArchivo::Linea* l, std::size_t e,
                            const PropuestaCelda& p) {
    const LeidaPorSuLinea sin_linea = sin_su_linea(p);
    const LecturaDeLineas& a = *k.lineas_leidas;
    const std::uint8_t j = k.campo_linea;
    if (j == SIN_CAMPO_DE_LINEA || !l || !(l->atados & bit(j))) return sin_lazo(k, l, p, sin_linea);
    if (!(l->ambiguas & bit(j)) || l->admitidas == 0) return sin_linea;
    // This cell as the road reads it now (an offer weighs the column by
    // another reading), beside its line's other cells as the weighing left
    // them.
    const auto sin_esta = static_cast<std::uint8_t>(~bit(j));
    std::uint8_t definidas = a.definidas[e] & sin_esta, altas = a.altas[e] & sin_esta,
                 dudosas = a.dudosas[e] & sin_esta;
    como_bits(p, j, k.lectura.has_value(), definidas, altas, dudosas);
    const DecisionLinea d = decidir_linea(*l, definidas, altas, dudosas);
    const bool definida = (definidas & bit(j)) != 0;
    switch (d.campo[j]) {
        case DeSuLinea::propuesta: return definida ? LeidaPorSuLinea{p.lado, p.x} : sin_linea;
        case DeSuLinea::sin_leer: return {LadoCelda::refutada, std::nullopt};
        case DeSuLinea::indecisa:
            return definida ? LeidaPorSuLinea{LadoCelda::indecisa, std::nullopt}
                            : LeidaPorSuLinea{LadoCelda::rechazada, std::nullopt};
        case DeSuLinea::alta:
        case DeSuLinea::baja: break;
    }
    const double v = d.campo[j] == DeSuLinea::alta ? p.alta : p.baja;
    // Read as its road's reading would read it: a form no proof shares that
    // its line shows read so is no doubt (a choice's is told as such).
    if (p.leido && v == *p.leido)
        return {p.lado == LadoCelda::otra_forma ? LadoCelda::otra_forma : definida ? p.lado : LadoCelda::ambigua, v};
    return {LadoCelda::aritmetica, v};
}

LeidaPorSuLinea leer_por_su_linea(const ConvencionColumna& k, std::size_t fila, const PropuestaCelda& p) {
    if (fila == SIN_FILA || !k.lineas_leidas || !k.lineas_leidas->lineas) return sin_su_linea(p);
    std::size_t e = 0;
    const LineasDelArchivo::Linea* l = k.lineas_leidas->lineas->de(fila, &e);
    return en_su_linea(k, l, e, p);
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
        x.miles_mostrados = {};
        x.pruebas_en_el_archivo = false;
        x.campo_linea = SIN_CAMPO_DE_LINEA;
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
    std::vector<std::array<std::int64_t, CUANTAS_LECTURAS>> mostrados(r.numeros.size());
    for (std::size_t e = 0; e < lineas.size(); ++e) {
        const LineasDelArchivo::Linea& l = lineas[e];
        if (l.admitidas == 0) continue;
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
            // A cell its line reads as a reading's thousands group, with
            // its other cells as their roads propose them, shows that form
            // in its column.
            if ((l.ambiguas & d.altas_por_las_demas & bit(j)) && c[j]->tipo(l.fila) == TipoCelda::texto) {
                const std::string_view texto = c[j]->texto(l.fila);
                cada_lectura(Clase::numero, [&](const FilaLectura& f) {
                    if (texto.find(f.miles) != std::string_view::npos) ++mostrados[posicion[j]][indice(f.lectura)];
                });
            }
            if (!p[j] || !k[j]->lectura || !p[j]->leido) continue;
            const PropuestaCelda& q = *p[j];
            LineasDeColumna& cuenta = cuentas[posicion[j]];
            const DeSuLinea v = d.campo[j];
            if (como_miles(q) && (d.unicas & bit(j))) ++cuenta.miles_por_su_linea;
            if (q.lado == LadoCelda::otra_forma && (v == DeSuLinea::alta || v == DeSuLinea::baja))
                ++cuenta.ajenas_por_su_linea;
            const bool definida = (leidas->definidas[e] & bit(j)) != 0;
            const bool refutada =
                definida ? v != DeSuLinea::propuesta && !(d.dudas & bit(j))
                         : (v == DeSuLinea::alta && !como_miles(q)) || (v == DeSuLinea::baja && como_miles(q));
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
    // Whether another column of the file proves some reading.
    std::size_t con_pruebas = 0;
    for (const auto& [campo, x] : r.numeros) con_pruebas += x.con_pruebas() > 0;
    for (std::size_t n = 0; n < r.numeros.size(); ++n) {
        ConvencionColumna& x = r.numeros[n].second;
        x.lineas_leidas = leidas;
        x.miles_mostrados = mostrados[n];
        x.pruebas_en_el_archivo = con_pruebas > (x.con_pruebas() > 0 ? 1u : 0u);
    }
    // The cells no tie of their line speaks of, as their column's reading
    // and their line read them.
    for (std::size_t n = 0; n < r.numeros.size(); ++n) {
        const auto& [campo, x] = r.numeros[n];
        const ColumnaCeldas* columna = core::mapeador::columna_de(origen, propuestas, campo);
        if (!x.lectura || !columna || x.ambiguas.n == 0) continue;
        const bool moneda = MONETARIOS.count(campo) > 0;
        LineasDeColumna& cuenta = cuentas[n];
        for (std::size_t e = 0; e < lineas.size(); ++e) {
            const LineasDelArchivo::Linea& l = lineas[e];
            if (x.campo_linea != SIN_CAMPO_DE_LINEA && (l.atados & bit(x.campo_linea))) continue;
            if (l.fila >= columna->filas()) continue;
            const Celda celda = columna->celda(l.fila);
            const auto q = proponer_ambigua(celda, moneda, x, r.de_otra_linea(l.fila));
            if (!q || !como_miles(*q)) continue;
            const LeidaPorSuLinea leida = en_su_linea(x, &l, e, *q);
            if (leida.lado == LadoCelda::linea && q->lado != LadoCelda::linea) {
                ++cuenta.sin_lazo.por_su_linea;
                if (q->lado == LadoCelda::otra_forma) ++cuenta.ajenas_por_su_linea;
            } else if (leida.lado == LadoCelda::rechazada && q->lado == LadoCelda::ambigua) {
                if (cuenta.sin_lazo.sin_leer.n++ == 0)
                    cuenta.sin_lazo.sin_leer.ejemplo = ejemplo_de_numero(celda, moneda);
                if (cuenta.sin_lazo.filas.size() < FILAS_AVISO)
                    cuenta.sin_lazo.filas.push_back(TablaCeldas::fila_origen(l.fila));
            }
        }
    }
    return cuentas;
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
        const LeidaPorSuLinea l = k.lectura ? leer_por_su_linea(k, fila_tabla, *c) : LeidaPorSuLinea{c->lado, c->x};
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
