// Group-by and the operations built on groups: aggregates, ranks, running and
// rolling sums, value counts, distinct values and pivots.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/tabla_detalle.hpp"

namespace core::plataforma {

using detalle::NULO;

namespace {

// Written into result slots that have no value, such as the mean of a group without present cells
// or a pivot cell without rows.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Numeric value of a present cell as double.
struct Numeros {
    // For a column of an accepted type and at least one row, just one of the three pointers is
    // set, and callers test e to tell integers from booleans. They point into the column's own
    // storage, so the column must outlive this object and keep its buffer.
    const std::int64_t* e = nullptr;
    const double* r = nullptr;
    const std::uint8_t* b = nullptr;
    // The type is settled once here so that per-row reads cost only a pointer test. The text in
    // que completes the error message for types that are not numeric.
    explicit Numeros(const Columna& c, const char* que) {
        switch (c.tipo()) {
            case TipoColumna::entero: e = c.datos<std::int64_t>().data(); break;
            case TipoColumna::real: r = c.datos<double>().data(); break;
            case TipoColumna::booleano: b = c.datos<std::uint8_t>().data(); break;
            default:
                throw ErrorTipo(std::string("No se puede calcular ") + que + " de una columna de tipo " +
                                nombre_tipo(c.tipo()));
        }
    }
    // Validity is not checked here, so callers test the cell first. Integers beyond 2^53 in
    // magnitude may round in the conversion to double, which is why the integer sums read e and b
    // directly.
    double operator[](std::size_t i) const { return r ? r[i] : (e ? static_cast<double>(e[i]) : double(b[i])); }
};

// Linear interpolation between a and b as the numeric reference does it
// (exact at t = 0 and t = 1, symmetric around 0.5).
double interpolar(double a, double b, double t) {
    const double d = b - a;
    return t >= 0.5 ? b - d * (1 - t) : a + d * t;
}

// Quantile (linear, position q·(n−1)) of v, which it reorders.
double cuantil_de(std::vector<double>& v, double q) {
    // v must not be empty, since n - 1 would wrap around. With v = {1, 2, 3, 4} and q = 0.25, pos
    // is 0.75, lo is 0, a is 1 and b is 2, so the result is 1.75.
    const std::size_t n = v.size();
    const double pos = q * static_cast<double>(n - 1);
    const std::size_t lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, n - 1);
    // A partial selection is enough: afterwards v[lo] holds its sorted value and everything behind
    // it is at least as large. The next sorted value is therefore the minimum of the tail, and no
    // full sort is needed.
    std::nth_element(v.begin(), v.begin() + static_cast<long>(lo), v.end());
    const double a = v[lo];
    // An exact position needs no neighbour; this also covers q = 1 and a single value, where lo is
    // already the last index.
    if (hi == lo || pos == static_cast<double>(lo)) return a;
    const double b = *std::min_element(v.begin() + static_cast<long>(lo) + 1, v.end());
    return interpolar(a, b, pos - static_cast<double>(lo));
}

// Shared by the public builders below. The output takes the name of its source column, except for
// the group size, which has no source column and so needs a fixed name.
Agregado agregado_de(Operacion op, const std::string& c) {
    Agregado a;
    a.op = op;
    a.columna = c;
    a.salida = op == Operacion::tamano ? "tamano" : c;
    return a;
}

// Groups of `t` by `claves`; all rows form one group when there are no keys.
Agrupacion grupos_de(const Tabla& t, const std::vector<std::string>& claves) { return t.agrupar(claves, true); }

// Gives the header text for a pivoted value. A value that matches none of the tested types yields
// an empty string.
std::string texto_de_valor(const Columna& c, std::size_t i) {
    const Valor v = c.valor(i);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<bool>(&v)) return *p ? "True" : "False";
    // Reals go through a one-cell column so that the header is formatted by the same conversion to
    // text that columns use.
    if (auto p = std::get_if<double>(&v))
        return Columna(std::vector<double>{*p}).convertida(TipoColumna::texto).texto(0);
    return "";
}

}  // namespace

// Reorders v and needs at least one value. For {4, 1, 3, 2}, m is 2 and the selection puts 3 at
// v[2]; the largest value before it is 2, so the result is 2.5.
double mediana_de(std::vector<double>& v) {
    const std::size_t n = v.size();
    const std::size_t m = n / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(m), v.end());
    const double b = v[m];
    if (n % 2 == 1) return b;
    const double a = *std::max_element(v.begin(), v.begin() + static_cast<long>(m));
    return (a + b) / 2;
}

// Since the output name defaults to the source column, two aggregates of the same column in one
// agregar call collide unless the caller changes salida in one of them.
Agregado suma(const std::string& c) { return agregado_de(Operacion::suma, c); }
Agregado contar(const std::string& c) { return agregado_de(Operacion::contar, c); }
Agregado tamano() { return agregado_de(Operacion::tamano, ""); }
Agregado media(const std::string& c) { return agregado_de(Operacion::media, c); }
Agregado minimo(const std::string& c) { return agregado_de(Operacion::minimo, c); }
Agregado maximo(const std::string& c) { return agregado_de(Operacion::maximo, c); }
Agregado primero(const std::string& c) { return agregado_de(Operacion::primero, c); }
Agregado ultimo(const std::string& c) { return agregado_de(Operacion::ultimo, c); }
Agregado contar_distintos(const std::string& c) { return agregado_de(Operacion::contar_distintos, c); }
Agregado mediana(const std::string& c) { return agregado_de(Operacion::mediana, c); }
Agregado desviacion(const std::string& c) { return agregado_de(Operacion::desviacion, c); }
Agregado cuantil(const std::string& c, double q) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(q >= 0 && q <= 1)) throw ErrorValor("El cuantil debe estar entre 0 y 1");
    Agregado a = agregado_de(Operacion::cuantil, c);
    a.q = q;
    return a;
}

// ---------------------------------------------------------------- agrupar
Agrupacion Tabla::agrupar(const std::vector<std::string>& claves, bool incluir_nulos) const& {
    Agrupacion g;
    // The result keeps a pointer to this table, not a copy, so the table must outlive the grouping
    // and stay where it is.
    g.tabla_ = this;
    g.claves_ = claves;
    const std::size_t n = filas_;
    // Without keys there is one group even when the table has no rows, so a total over an empty
    // table still gives one result. Its first row is then NINGUNA, as there is no row to point at.
    if (claves.empty()) {
        g.grupos_ = 1;
        g.grupo_.assign(n, 0);
        g.primera_ = {n == 0 ? Columna::NINGUNA : 0};
        return g;
    }
    const auto cols = detalle::columnas_de(*this, claves);
    const auto cod = detalle::codificar(cols, {}, incluir_nulos);
    // First row of each code, then codes ordered by key values (missing last).
    std::vector<std::size_t> rep(cod.n, Columna::NINGUNA);
    for (std::size_t i = 0; i < n; ++i)
        if (cod.a[i] != NULO && rep[cod.a[i]] == Columna::NINGUNA) rep[cod.a[i]] = i;
    // The codes are put in key order through this permutation while cod.a stays as it is; rows are
    // translated to the new numbers at the end.
    std::vector<std::uint32_t> codigos(cod.n);
    std::iota(codigos.begin(), codigos.end(), 0u);
    // Both branches put the codes in key order. The first pays for a comparison sort, the second
    // for a ranking and a linear pass per key, which suits many groups.
    if (cod.n <= 4096) {
        // Few groups: compare their first rows.
        std::vector<detalle::Comparador> cmp;
        for (const Columna* c : cols) cmp.emplace_back(*c);
        // Keys are compared left to right and the first difference decides. Different codes differ
        // in some key, so stability does not matter here.
        std::sort(codigos.begin(), codigos.end(), [&](std::uint32_t x, std::uint32_t y) {
            const std::size_t i = rep[x], j = rep[y];
            for (std::size_t k = 0; k < cols.size(); ++k) {
                const auto& v = cols[k]->validez();
                const bool vi = v[i] != 0, vj = v[j] != 0;
                if (vi != vj) return vi;  // missing last
                // Both cells are missing at this point, so they tie on this key and the next one
                // decides.
                if (!vi) continue;
                const int r = cmp[k](i, j);
                if (r != 0) return r < 0;
            }
            return false;
        });
    } else {
        // Many groups: stable counting passes over the dense rank of each key's
        // value in the groups' first rows, last key first.
        std::vector<std::uint32_t> tmp(cod.n);
        std::vector<std::size_t> cuenta;
        // Each pass is stable, so rows that tie on an earlier key keep the order set by the later
        // keys. Going from last to first makes the first key the dominant one.
        for (auto it = cols.rbegin(); it != cols.rend(); ++it) {
            const auto r = detalle::rangos_orden((*it)->tomar(rep), false);  // by code
            std::uint32_t maximo = 0;
            for (auto x : r) maximo = std::max(maximo, x);
            cuenta.assign(static_cast<std::size_t>(maximo) + 2, 0);
            // Counting one slot ahead makes cuenta[v], after the running sum, the first position
            // for rank v. With ranks {1, 0, 1} the counts {0, 1, 2} become {0, 1, 3}, and codes 0,
            // 1, 2 land at positions 1, 0, 2.
            for (auto c : codigos) ++cuenta[r[c] + 1];
            for (std::size_t k = 1; k < cuenta.size(); ++k) cuenta[k] += cuenta[k - 1];
            for (auto c : codigos) tmp[cuenta[r[c]]++] = c;
            codigos.swap(tmp);
        }
    }
    // Inverts the permutation: codigos maps position to code, posicion maps code to position,
    // which is the final group number.
    std::vector<std::uint32_t> posicion(cod.n);
    for (std::uint32_t p = 0; p < cod.n; ++p) posicion[codigos[p]] = p;
    // Group numbers are stored per row as signed 32-bit integers, with -1 kept for rows outside
    // every group, so the count has to fit that type.
    if (cod.n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        throw ErrorValor("Demasiados grupos");
    g.grupos_ = cod.n;
    g.grupo_.resize(n);
    // Rows whose key was left out by the encoding get -1, and the loops over groups skip them.
    for (std::size_t i = 0; i < n; ++i)
        g.grupo_[i] = cod.a[i] == NULO ? -1 : static_cast<std::int32_t>(posicion[cod.a[i]]);
    g.primera_.resize(cod.n);
    for (std::uint32_t c = 0; c < cod.n; ++c) g.primera_[posicion[c]] = rep[c];
    return g;
}

// Builds the row lists of all groups in two flat arrays: group g owns filas_ from inicio_[g] up to
// inicio_[g + 1]. For grupo_ = {1, 0, -1, 1} and two groups, inicio_ is {0, 1, 3} and filas_ is
// {1, 0, 3}.
void Agrupacion::indexar() const {
    const std::size_t n = grupo_.size();
    inicio_.assign(grupos_ + 1, 0);
    for (auto g : grupo_)
        if (g >= 0) ++inicio_[static_cast<std::size_t>(g) + 1];
    for (std::size_t k = 1; k < inicio_.size(); ++k) inicio_[k] += inicio_[k - 1];
    filas_.resize(inicio_.back());
    std::vector<std::size_t> cursor(inicio_.begin(), inicio_.end() - 1);
    // Walking the rows upwards leaves each group's rows in table order, which the running sums,
    // windows and row numbers rely on.
    for (std::size_t i = 0; i < n; ++i)
        if (grupo_[i] >= 0) filas_[cursor[static_cast<std::size_t>(grupo_[i])]++] = i;
    indexado_ = true;
}

Tabla Agrupacion::claves() const {
    const auto& rep = primera_;
    // With no keys there are no key cells to copy, so the row list holds only NINGUNA and serves
    // for its length, one entry per group.
    if (claves_.empty()) {
        return tabla_->tomar(std::vector<std::size_t>(grupos(), Columna::NINGUNA), {});
    }
    return tabla_->tomar(rep, claves_);
}

Tabla Agrupacion::agregar(const std::vector<Agregado>& agregados) const {
    Tabla t = claves();
    for (const auto& a : agregados) {
        // t already holds the keys and the earlier outputs, so this one test catches a clash with
        // either.
        if (t.tiene_columna(a.salida)) throw ErrorValor("La columna de salida '" + a.salida + "' está repetida");
        t.agregar_columna(a.salida, calcular(a));
    }
    return t;
}

// Computes one value per group and then spreads it back over the rows, so the result has one cell
// per row of the table. Rows outside every group ask for NINGUNA.
Columna Agrupacion::transformar(const Agregado& agregado) const {
    const Columna por_grupo = calcular(agregado);
    std::vector<std::size_t> idx(grupo_.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
        idx[i] = grupo_[i] < 0 ? Columna::NINGUNA : static_cast<std::size_t>(grupo_[i]);
    return por_grupo.tomar(idx);
}

Columna Agrupacion::calcular(const Agregado& a) const {
    const std::size_t G = grupos();
    const std::size_t n = grupo_.size();
    // Handled before the column lookup because the group size counts rows, missing cells included,
    // and names no column.
    if (a.op == Operacion::tamano) {
        std::vector<std::int64_t> r(G, 0);
        for (auto g : grupo_)
            if (g >= 0) ++r[static_cast<std::size_t>(g)];
        return Columna(std::move(r));
    }
    // The reducer gets the rows of group g and writes its own result into out at position g. It
    // also runs before the lookup, so it needs no column name.
    if (a.op == Operacion::personalizado) {
        Columna out(a.tipo_salida, G);
        for (std::size_t g = 0; g < G; ++g) a.reductor(filas(g), out, g);
        return out;
    }
    const Columna& c = tabla_->columna(a.columna);
    const auto& val = c.validez();
    switch (a.op) {
        case Operacion::contar: {
            std::vector<std::int64_t> r(G, 0);
            for (std::size_t i = 0; i < n; ++i)
                if (grupo_[i] >= 0 && val[i]) ++r[static_cast<std::size_t>(grupo_[i])];
            return Columna(std::move(r));
        }
        case Operacion::suma: {
            std::vector<std::size_t> cuenta(G, 0);
            std::vector<bool> presente(G, true);
            if (c.tipo() == TipoColumna::real) {
                const double* d = c.datos<double>().data();
                std::vector<SumaCompensada> s(G);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::int32_t g = grupo_[i];
                    if (g < 0 || !val[i]) continue;
                    s[static_cast<std::size_t>(g)].sumar(d[i]);
                    ++cuenta[static_cast<std::size_t>(g)];
                }
                std::vector<double> r(G);
                for (std::size_t g = 0; g < G; ++g) {
                    r[g] = s[g].total();
                    // minimo_validos decides what a group with too few present values gives: with
                    // 0, a group of only missing cells yields a present 0; with 1, it yields a
                    // missing cell.
                    presente[g] = cuenta[g] >= a.minimo_validos;
                }
                return Columna(std::move(r), presente);
            }
            // Tested before Numeros is built so that the message can name the column. From here on
            // the type is integer or boolean.
            if (c.tipo() != TipoColumna::entero && c.tipo() != TipoColumna::booleano)
                throw ErrorTipo("No se puede sumar la columna '" + a.columna + "' de tipo " + nombre_tipo(c.tipo()));
            Numeros x(c, "la suma");
            std::vector<std::int64_t> r(G, 0);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t g = grupo_[i];
                if (g < 0 || !val[i]) continue;
                // Accumulates in 64-bit integers instead of doubles, so large values keep all
                // their digits. Summing booleans counts the true ones.
                r[static_cast<std::size_t>(g)] += x.e ? x.e[i] : x.b[i];
                ++cuenta[static_cast<std::size_t>(g)];
            }
            for (std::size_t g = 0; g < G; ++g) presente[g] = cuenta[g] >= a.minimo_validos;
            return Columna(std::move(r), presente);
        }
        case Operacion::media: {
            Numeros x(c, "la media");
            std::vector<SumaCompensada> s(G);
            std::vector<std::size_t> cuenta(G, 0);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t g = grupo_[i];
                if (g < 0 || !val[i]) continue;
                s[static_cast<std::size_t>(g)].sumar(x[i]);
                ++cuenta[static_cast<std::size_t>(g)];
            }
            std::vector<double> r(G);
            // The divisor is the number of present cells, not the group size: a group holding 2,
            // missing and 4 has mean 3.
            for (std::size_t g = 0; g < G; ++g) r[g] = cuenta[g] ? s[g].total() / static_cast<double>(cuenta[g]) : NaN;
            return Columna(std::move(r));
        }
        case Operacion::minimo:
        case Operacion::maximo:
        case Operacion::primero:
        case Operacion::ultimo: {
            // These four operations choose a row per group rather than a value, so the result is
            // taken from the column itself and works for any type the comparator handles.
            std::vector<std::size_t> elegido(G, Columna::NINGUNA);
            const detalle::Comparador cmp(c);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int32_t g = grupo_[i];
                if (g < 0 || !val[i]) continue;
                auto& e = elegido[static_cast<std::size_t>(g)];
                if (e == Columna::NINGUNA) {
                    e = i;
                    continue;
                }
                // The strict comparisons keep the earliest row on ties. For primero the default
                // branch leaves the first present row in place, as rows are visited in table
                // order.
                switch (a.op) {
                    case Operacion::minimo:
                        if (cmp(i, e) < 0) e = i;
                        break;
                    case Operacion::maximo:
                        if (cmp(i, e) > 0) e = i;
                        break;
                    case Operacion::ultimo: e = i; break;
                    default: break;
                }
            }
            return c.tomar(elegido);
        }
        case Operacion::contar_distintos: {
            const auto cod = detalle::codificar({&c}, {}, false);
            // Groups are visited one after another, so remembering the last group that saw a code
            // is enough and nothing is cleared between groups. The + 1 leaves 0 free to mean not
            // seen yet.
            std::vector<std::size_t> visto(cod.n, 0);  // last group + 1 that saw the code
            std::vector<std::int64_t> r(G, 0);
            for (std::size_t g = 0; g < G; ++g)
                for (auto i : filas(g)) {
                    const std::uint32_t k = cod.a[i];
                    if (k == NULO || visto[k] == g + 1) continue;
                    visto[k] = g + 1;
                    ++r[g];
                }
            return Columna(std::move(r));
        }
        case Operacion::mediana:
        case Operacion::cuantil:
        case Operacion::desviacion: {
            Numeros x(c, a.op == Operacion::desviacion ? "la desviación" : "la mediana");
            std::vector<double> r(G, NaN);
            std::vector<double> buf;
            for (std::size_t g = 0; g < G; ++g) {
                // The buffer is refilled for each group, so the median and quantile helpers are
                // free to reorder it.
                buf.clear();
                for (auto i : filas(g))
                    if (val[i]) buf.push_back(x[i]);
                if (buf.empty()) continue;
                if (a.op == Operacion::mediana) r[g] = mediana_de(buf);
                else if (a.op == Operacion::cuantil) r[g] = cuantil_de(buf, a.q);
                else if (buf.size() >= 2) {
                    SumaCompensada s;
                    for (double v : buf) s.sumar(v);
                    const double m = s.total() / static_cast<double>(buf.size());
                    SumaCompensada q;
                    for (double v : buf) q.sumar((v - m) * (v - m));
                    r[g] = std::sqrt(q.total() / static_cast<double>(buf.size() - 1));
                }
            }
            return Columna(std::move(r));
        }
        default: break;
    }
    throw ErrorValor("Agregación no admitida");
}

// ---------------------------------------------------------------- ranks and windows
Columna rango(const Tabla& t, const std::string& columna, const OpcionesRango& o) {
    const Columna& c = t.columna(columna);
    const std::size_t n = t.filas();
    // Equal values share a rank, which is how ties are found below. The direction is settled here,
    // so the rest of the function does not depend on it.
    const auto r = detalle::rangos_orden(c, !o.ascendente);
    // Rows ordered by value (stable), then bucketed by group keeping that order.
    std::vector<std::size_t> por_valor(n);
    {
        const std::uint32_t maximo = r.empty() ? 0 : *std::max_element(r.begin(), r.end());
        std::vector<std::size_t> cuenta(static_cast<std::size_t>(maximo) + 2, 0);
        // Counting sort by rank, with counts placed one slot ahead so that the running sum gives
        // each rank's first position. Tied rows stay in table order.
        for (auto x : r) ++cuenta[x + 1];
        for (std::size_t k = 1; k < cuenta.size(); ++k) cuenta[k] += cuenta[k - 1];
        for (std::size_t i = 0; i < n; ++i) por_valor[cuenta[r[i]]++] = i;
    }
    // Missing keys are included, so every row has a group number of zero or more and the casts
    // below cannot meet -1.
    const Agrupacion g = grupos_de(t, o.grupos);
    const auto& grupo = g.grupo_de_fila();
    std::vector<std::size_t> inicio(g.grupos() + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++inicio[static_cast<std::size_t>(grupo[i]) + 1];
    for (std::size_t k = 1; k < inicio.size(); ++k) inicio[k] += inicio[k - 1];
    std::vector<std::size_t> orden(n);
    {
        std::vector<std::size_t> cursor(inicio.begin(), inicio.end() - 1);
        // Dealing the rows out in value order leaves every group's slice of orden sorted by value,
        // without a sort per group.
        for (auto i : por_valor) orden[cursor[static_cast<std::size_t>(grupo[i])]++] = i;
    }
    std::vector<double> out(n, NaN);
    for (std::size_t gi = 0; gi + 1 < inicio.size(); ++gi) {
        // Present values of the group, in rank order.
        std::size_t a = inicio[gi], fin = inicio[gi];
        while (fin < inicio[gi + 1] && c.valido(orden[fin])) ++fin;
        const double total = static_cast<double>(fin - a);
        double denso = 0;
        // Each turn handles one run of tied values, k to m. For 10, 20, 20, 30 the ranks are 1,
        // 2.5, 2.5, 4 with promedio; 1, 2, 2, 4 with minimo; 1, 3, 3, 4 with maximo; 1, 2, 3, 4
        // with primero; and 1, 2, 2, 3 with denso.
        for (std::size_t k = a; k < fin;) {
            std::size_t m = k;
            while (m + 1 < fin && r[orden[m + 1]] == r[orden[k]]) ++m;
            denso += 1;
            const double primero = static_cast<double>(k - a + 1), ultimo = static_cast<double>(m - a + 1);
            for (std::size_t p = k; p <= m; ++p) {
                double v = 0;
                switch (o.metodo) {
                    case MetodoRango::promedio: v = (primero + ultimo) / 2; break;
                    case MetodoRango::minimo: v = primero; break;
                    case MetodoRango::maximo: v = ultimo; break;
                    case MetodoRango::primero: v = static_cast<double>(p - a + 1); break;
                    case MetodoRango::denso: v = denso; break;
                }
                out[orden[p]] = v;
            }
            k = m + 1;
        }
        if (o.pct) {
            // The dense method divides by the number of different values, so its top rank is 1;
            // the others divide by the number of present values.
            const double div = o.metodo == MetodoRango::denso ? denso : total;
            for (std::size_t k = a; k < fin; ++k) out[orden[k]] /= div;
        }
    }
    return Columna(std::move(out));
}

Columna numero_en_grupo(const Tabla& t, const std::vector<std::string>& grupos) {
    const Agrupacion g = grupos_de(t, grupos);
    std::vector<std::int64_t> r(t.filas(), 0);
    // Numbers start at 0 in each group and follow table order, since the group's rows are listed
    // that way.
    for (std::size_t k = 0; k < g.grupos(); ++k) {
        std::int64_t i = 0;
        for (auto f : g.filas(k)) r[f] = i++;
    }
    return Columna(std::move(r));
}

Columna ventana_movil(const Tabla& t, const std::string& columna, std::size_t n, OperacionVentana op,
                      const std::vector<std::string>& grupos, std::size_t min_periodos) {
    if (n == 0) throw ErrorValor("La ventana debe tener al menos una fila");
    // Zero stands for requiring a full window, so by default the first n - 1 rows of each group
    // stay NaN.
    if (min_periodos == 0) min_periodos = n;
    const Columna& c = t.columna(columna);
    Numeros x(c, "una ventana móvil");
    const Agrupacion g = grupos_de(t, grupos);
    std::vector<double> out(t.filas(), NaN);
    for (std::size_t k = 0; k < g.grupos(); ++k) {
        const auto filas = g.filas(k);
        for (std::size_t p = 0; p < filas.size(); ++p) {
            // Recomputed per row: exact, and windows are short.
            SumaCompensada s;
            std::size_t presentes = 0;
            // The window ends at the current row and is cut at the start of the group. With n = 3,
            // position 4 covers 2 to 4, and position 1 covers 0 to 1. The test comes first because
            // the subtraction is unsigned.
            const std::size_t desde = p + 1 >= n ? p + 1 - n : 0;
            for (std::size_t q = desde; q <= p; ++q)
                if (c.valido(filas[q])) {
                    s.sumar(x[filas[q]]);
                    ++presentes;
                }
            // Missing cells take up a place in the window but do not count towards the minimum,
            // nor in the divisor of the mean.
            if (presentes < min_periodos || presentes == 0) continue;
            out[filas[p]] = op == OperacionVentana::suma ? s.total() : s.total() / static_cast<double>(presentes);
        }
    }
    return Columna(std::move(out));
}

Columna suma_acumulada(const Tabla& t, const std::string& columna, const std::vector<std::string>& grupos) {
    const Columna& c = t.columna(columna);
    const Agrupacion g = grupos_de(t, grupos);
    if (c.tipo() == TipoColumna::real) {
        const auto& d = c.datos<double>();
        std::vector<double> out(t.filas(), NaN);
        for (std::size_t k = 0; k < g.grupos(); ++k) {
            SumaCompensada s;
            // A missing cell is skipped without resetting the sum: 1, missing, 2 gives 1, NaN, 3.
            for (auto f : g.filas(k))
                if (c.valido(f)) {
                    s.sumar(d[f]);
                    out[f] = s.total();
                }
        }
        return Columna(std::move(out));
    }
    Numeros x(c, "una suma acumulada");
    if (c.tipo() == TipoColumna::booleano) (void)x;
    std::vector<std::int64_t> out(t.filas(), 0);
    // Integers have no NaN to mark a gap, so rows with a missing input are flagged here instead;
    // the sum carries on past them.
    std::vector<bool> validos(t.filas(), false);
    for (std::size_t k = 0; k < g.grupos(); ++k) {
        std::int64_t s = 0;
        for (auto f : g.filas(k))
            if (c.valido(f)) {
                s += x.e ? x.e[f] : x.b[f];
                out[f] = s;
                validos[f] = true;
            }
    }
    return Columna(std::move(out), validos);
}

Tabla contar_valores(const Tabla& t, const std::vector<std::string>& claves, bool incluir_nulos) {
    const auto cols = detalle::columnas_de(t, claves);
    const auto cod = detalle::codificar(cols, {}, incluir_nulos);
    std::vector<std::size_t> rep(cod.n, Columna::NINGUNA);
    std::vector<std::int64_t> cuenta(cod.n, 0);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const std::uint32_t k = cod.a[i];
        if (k == NULO) continue;
        // Keeps the first row of each key combination, from which the key cells of the result are
        // copied later.
        if (rep[k] == Columna::NINGUNA) rep[k] = i;
        ++cuenta[k];
    }
    // Codes are numbered by first appearance: a stable sort by count keeps that order on ties.
    std::vector<std::uint32_t> codigos(cod.n);
    std::iota(codigos.begin(), codigos.end(), 0u);
    std::stable_sort(codigos.begin(), codigos.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return cuenta[a] > cuenta[b]; });
    std::vector<std::size_t> filas(cod.n);
    std::vector<std::int64_t> conteo(cod.n);
    for (std::size_t p = 0; p < codigos.size(); ++p) {
        // Rows and counts are filled by the same permutation, so the count column lines up with
        // the keys taken from the table.
        filas[p] = rep[codigos[p]];
        conteo[p] = cuenta[codigos[p]];
    }
    Tabla r = t.tomar(filas, claves);
    r.agregar_columna("conteo", Columna(std::move(conteo)));
    return r;
}

Columna valores_unicos(const Tabla& t, const std::string& columna, bool incluir_nulos) {
    const Columna& c = t.columna(columna);
    const auto cod = detalle::codificar({&c}, {}, incluir_nulos);
    // Used here only to tell whether a code has been met. Rows are pushed as they first appear, so
    // the result keeps that order and is not sorted.
    std::vector<std::size_t> rep(cod.n, Columna::NINGUNA);
    std::vector<std::size_t> filas;
    filas.reserve(cod.n);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const std::uint32_t k = cod.a[i];
        if (k == NULO || rep[k] != Columna::NINGUNA) continue;
        rep[k] = i;
        filas.push_back(i);
    }
    return c.tomar(filas);
}

Tabla pivotar(const Tabla& t, const std::string& indice, const std::string& columnas, const std::string& valores,
              Operacion op, std::optional<double> relleno) {
    // There is no parameter through which a custom reducer could be passed, so this operation has
    // nothing to call.
    if (op == Operacion::personalizado) throw ErrorValor("pivotar no admite reductores propios");
    if (indice == columnas) throw ErrorValor("El índice y las columnas de la tabla dinámica deben ser distintos");
    // Three groupings of the same table: the first two give the row and column positions of the
    // result, the third the cells where a value is computed.
    const Agrupacion por_fila = t.agrupar({indice});
    const Agrupacion por_columna = t.agrupar({columnas});
    const Agrupacion celdas = t.agrupar({indice, columnas});
    Agregado a = agregado_de(op, valores);
    Columna valores_celda = celdas.calcular(a);
    // The matrix holds doubles, so counts and integer sums are converted, and the typed read below
    // relies on it.
    if (valores_celda.tipo() != TipoColumna::real) valores_celda = valores_celda.convertida(TipoColumna::real);
    const auto& grupo_fila = por_fila.grupo_de_fila();
    const auto& grupo_col = por_columna.grupo_de_fila();
    const std::size_t R = por_fila.grupos(), C = por_columna.grupos();
    // Stored column by column so that each inner vector can be moved into its output column.
    // Combinations with no rows, or whose result is missing, keep the initial fill.
    std::vector<std::vector<double>> matriz(C, std::vector<double>(R, relleno ? *relleno : NaN));
    for (std::size_t k = 0; k < celdas.grupos(); ++k) {
        // Any row of the cell would do: all of them share both keys, so its row group and column
        // group give the position in the matrix.
        const std::size_t f = celdas.filas(k)[0];
        if (!valores_celda.valido(k)) continue;
        matriz[static_cast<std::size_t>(grupo_col[f])][static_cast<std::size_t>(grupo_fila[f])] =
            valores_celda.datos<double>()[k];
    }
    Tabla r = por_fila.claves();
    const Columna& cc = t.columna(columnas);
    for (std::size_t j = 0; j < C; ++j) {
        const std::string nombre = texto_de_valor(cc, por_columna.filas(j)[0]);
        // Besides a clash with the index name, this catches two different values whose text is the
        // same, since earlier pivot columns are already in r.
        if (r.tiene_columna(nombre))
            throw ErrorValor("La columna '" + nombre + "' de la tabla dinámica choca con el índice");
        r.agregar_columna(nombre, Columna(std::move(matriz[j])));
    }
    return r;
}

}  // namespace core::plataforma
