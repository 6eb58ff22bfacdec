// Joins, key membership and vertical concatenation.
#include <algorithm>

#include "core/plataforma/tabla.hpp"
#include "core/plataforma/tabla_detalle.hpp"

namespace core::plataforma {

using detalle::NULO;

namespace {

// dst[k] = src[i] for columns of the same type.
void copiar_celda(Columna& dst, std::size_t k, const Columna& src, std::size_t i) {
    // The target cell must already exist, and validity is looked at first because the stored value
    // of a missing cell is only a filler.
    if (!src.valido(i)) {
        dst.fijar_nulo(k);
        return;
    }
    switch (dst.tipo()) {
        case TipoColumna::entero: dst.fijar<std::int64_t>(k, src.datos<std::int64_t>()[i]); break;
        case TipoColumna::real: dst.fijar<double>(k, src.datos<double>()[i]); break;
        case TipoColumna::texto: dst.fijar<std::string>(k, src.texto(i)); break;
        case TipoColumna::fecha: dst.fijar<Fecha>(k, src.datos<Fecha>()[i]); break;
        case TipoColumna::booleano: dst.fijar<bool>(k, src.datos<std::uint8_t>()[i] != 0); break;
    }
}

bool es_clave(const std::vector<std::string>& claves, const std::string& n) {
    return std::find(claves.begin(), claves.end(), n) != claves.end();
}

}  // namespace

// Turns the keys of both tables into small shared codes, groups the right rows by code, and builds
// two row lists of equal length, li and ri, that say which left and right row make up each output
// row. The columns are then gathered from those lists.
Tabla unir(const Tabla& izq, const Tabla& der, const std::vector<std::string>& claves, Union tipo,
           const OpcionesUnion& o) {
    if (claves.empty()) throw ErrorValor("La unión necesita al menos una columna clave");
    const auto ci = detalle::columnas_de(izq, claves);
    const auto cd = detalle::columnas_de(der, claves);
    // cod.a and cod.b hold one code per left and right row, below cod.n; equal codes mean equal
    // keys. NULO marks a row whose key takes part in no match.
    const auto cod = detalle::codificar(ci, cd, o.nulos_coinciden);

    // Right rows per code, in right order.
    std::vector<std::size_t> inicio(static_cast<std::size_t>(cod.n) + 1, 0);
    // Counts go one place further on, so that the running sum below turns them into start
    // positions. With cod.b = {1, 0, 1} and two codes, inicio goes from {0, 1, 2} to {0, 1, 3}.
    for (auto k : cod.b)
        if (k != NULO) ++inicio[k + 1];
    for (std::size_t k = 1; k < inicio.size(); ++k) inicio[k] += inicio[k - 1];
    std::vector<std::size_t> filas_der(inicio.back());
    {
        // Fills from a copy because inicio is still needed as the bounds of each group. In the
        // example filas_der becomes {1, 0, 2}: row 1 for code 0, rows 0 and 2 for code 1.
        std::vector<std::size_t> cursor(inicio.begin(), inicio.end() - 1);
        for (std::size_t i = 0; i < cod.b.size(); ++i)
            if (cod.b[i] != NULO) filas_der[cursor[cod.b[i]]++] = i;
    }
    // Muchos_a_uno needs unique keys on the right, uno_a_muchos on the left, and uno_a_uno on
    // both. Rows coded NULO are not counted as repeats.
    const bool der_unica = o.validar == Validacion::uno_a_uno || o.validar == Validacion::muchos_a_uno;
    const bool izq_unica = o.validar == Validacion::uno_a_uno || o.validar == Validacion::uno_a_muchos;
    if (der_unica)
        for (std::size_t k = 0; k < cod.n; ++k)
            if (inicio[k + 1] - inicio[k] > 1)
                throw ErrorValor(
                    "Las claves de la tabla derecha se repiten: la unión no es de uno a uno ni de muchos a uno");
    if (izq_unica) {
        std::vector<std::uint8_t> visto(cod.n, 0);
        for (auto k : cod.a) {
            if (k == NULO) continue;
            if (visto[k])
                throw ErrorValor(
                    "Las claves de la tabla izquierda se repiten: la unión no es de uno a uno ni de uno a muchos");
            visto[k] = 1;
        }
    }

    // Position f of both lists describes output row f; NINGUNA means that side has no row and its
    // cells will be missing.
    std::vector<std::size_t> li, ri;
    li.reserve(izq.filas());
    ri.reserve(izq.filas());
    std::vector<std::uint8_t> usado(cod.n, 0);
    for (std::size_t i = 0; i < cod.a.size(); ++i) {
        const std::uint32_t k = cod.a[i];
        if (k != NULO && inicio[k + 1] > inicio[k]) {
            usado[k] = 1;
            // A left row with two matches appears twice, so the output can be longer than either
            // table. Left order is kept, and right order within each left row.
            for (std::size_t p = inicio[k]; p < inicio[k + 1]; ++p) {
                li.push_back(i);
                ri.push_back(filas_der[p]);
            }
        } else if (tipo != Union::interna) {
            li.push_back(i);
            ri.push_back(Columna::NINGUNA);
        }
    }
    // Right rows that found no partner go at the end, those coded NULO among them.
    if (tipo == Union::externa)
        for (std::size_t j = 0; j < cod.b.size(); ++j)
            if (cod.b[j] == NULO || !usado[cod.b[j]]) {
                li.push_back(Columna::NINGUNA);
                ri.push_back(j);
            }

    // Left columns in their places (keys filled from the right for right-only rows),
    // then the right table's non-key columns.
    const auto nombres_izq = izq.nombres();
    const auto nombres_der = der.nombres();
    // Only a name present in both tables and not a key takes a suffix.
    auto choca = [&](const std::string& n, const std::vector<std::string>& otros) {
        return !es_clave(claves, n) && std::find(otros.begin(), otros.end(), n) != otros.end();
    };
    Tabla r;
    auto poner = [&](const std::string& salida, Columna c) {
        // A suffix can itself produce a name that is already there, so each output name is
        // checked.
        if (r.tiene_columna(salida)) throw ErrorValor("La columna '" + salida + "' quedaría repetida en la unión");
        r.agregar_columna(salida, std::move(c));
    };
    for (const auto& n : nombres_izq) {
        if (es_clave(claves, n)) {
            const std::size_t k = static_cast<std::size_t>(std::find(claves.begin(), claves.end(), n) - claves.begin());
            Columna c = ci[k]->tomar(li);
            // For a right-only row the gathered left key is missing. The right key columns are not
            // output, so without this copy the key would be lost.
            if (tipo == Union::externa)
                for (std::size_t f = 0; f < li.size(); ++f)
                    if (li[f] == Columna::NINGUNA) copiar_celda(c, f, *cd[k], ri[f]);
            poner(n, std::move(c));
        } else {
            poner(choca(n, nombres_der) ? n + o.sufijo_izquierdo : n, izq.columna(n).tomar(li));
        }
    }
    for (const auto& n : nombres_der)
        if (!es_clave(claves, n)) poner(choca(n, nombres_izq) ? n + o.sufijo_derecho : n, der.columna(n).tomar(ri));
    // Right-only rows were appended after the left ones; sorting by the keys puts them in their
    // place. The other joins keep the left order.
    if (tipo == Union::externa) {
        std::vector<ClaveOrden> por_clave;
        for (const auto& k : claves) por_clave.push_back(asc(k));
        r.ordenar(por_clave);
    }
    return r;
}

Mascara existe_en(const Tabla& tabla, const Tabla& otra, const std::vector<std::string>& claves) {
    // Nulls match here, so a missing key is found if the other table has one too. It also means no
    // row is coded NULO, which is why the codes index en_otra without a check.
    const auto cod = detalle::codificar(detalle::columnas_de(tabla, claves), detalle::columnas_de(otra, claves), true);
    std::vector<std::uint8_t> en_otra(cod.n, 0);
    for (auto k : cod.b) en_otra[k] = 1;
    std::vector<std::uint8_t> m(tabla.filas());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = en_otra[cod.a[i]];
    return Mascara(std::move(m));
}

// Columns come out in order of first appearance. All types are settled before any cell is copied,
// because a later table can still widen a column.
Tabla concatenar(std::vector<Tabla> tablas) {
    std::vector<std::string> nombres;
    std::vector<TipoColumna> tipos;
    for (const auto& t : tablas)
        for (const auto& n : t.nombres()) {
            const TipoColumna tt = t.tipo(n);
            auto it = std::find(nombres.begin(), nombres.end(), n);
            if (it == nombres.end()) {
                nombres.push_back(n);
                tipos.push_back(tt);
                continue;
            }
            TipoColumna& actual = tipos[static_cast<std::size_t>(it - nombres.begin())];
            if (actual == tt) continue;
            const bool numericos = (actual == TipoColumna::entero || actual == TipoColumna::real) &&
                                   (tt == TipoColumna::entero || tt == TipoColumna::real);
            if (!numericos)
                throw ErrorTipo("La columna '" + n + "' es de tipo " + nombre_tipo(actual) + " en una tabla y " +
                                nombre_tipo(tt) + " en otra");
            // Entero and real mix as real, and the column stays real whatever follows. Other mixed
            // types are an error.
            actual = TipoColumna::real;
        }
    Tabla r;
    std::size_t total = 0;
    for (const auto& t : tablas) total += t.filas();
    for (std::size_t j = 0; j < nombres.size(); ++j) {
        Columna c(tipos[j], 0);
        for (const auto& t : tablas) {
            if (!t.tiene_columna(nombres[j])) {
                // A table without this column contributes one missing cell for each of its rows,
                // so the columns stay aligned.
                c.anexar(Columna(tipos[j], t.filas()));
                continue;
            }
            const Columna& o = t.columna(nombres[j]);
            if (o.tipo() == tipos[j]) c.anexar(o);
            else c.anexar(o.convertida(tipos[j]));
        }
        r.agregar_columna(nombres[j], std::move(c));
    }
    // Without columns there is nothing to carry the row count, so it is rebuilt from an empty
    // table: tables of 2 and 3 rows give one of 5 rows.
    if (nombres.empty()) r = Tabla().tomar(std::vector<std::size_t>(total, Columna::NINGUNA));
    return r;
}

}  // namespace core::plataforma
