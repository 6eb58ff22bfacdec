// PRIORIZAR standard base: the four engine normalisers.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_base {

using core::plataforma::Columna;
using core::plataforma::TipoColumna;

namespace {

// Builds a standard table column by column, checking the row count.
class Salida {
public:
    // The row count is fixed here because the fill columns need it: constant and missing columns
    // are built with exactly this many rows, to match the columns copied from the input.
    explicit Salida(std::size_t n) : n_(n) {}
    std::size_t n() const { return n_; }
    // Columns land in the table in the order of the calls, so a normaliser that returns this table
    // directly fixes its column order by the order of its calls.
    void poner(const std::string& nombre, Columna c) { t_.agregar_columna(nombre, std::move(c)); }
    void constante(const std::string& nombre, const std::string& texto) {
        poner(nombre, Columna(std::vector<std::string>(n_, texto)));
    }
    // The missing column still carries a type, so the same column keeps its type in engines that
    // have no value for it.
    void nula(const std::string& nombre, TipoColumna tipo) { poner(nombre, Columna(tipo, n_)); }
    // Moves the table out, so this is the last call on the object; columns have to be in place
    // before it.
    Tabla tomar() { return std::move(t_); }

private:
    std::size_t n_;
    Tabla t_;
};

// Callers test for an empty input first, so a table without rows or columns passes quietly and
// only a table with rows can fail here.
void exigir(const Tabla& t, const std::string& columna) {
    if (!t.tiene_columna(columna)) throw core::plataforma::ErrorClave("'" + columna + "'");
}

// The column as it stands, as `tipo`; missing when absent (or all missing in another type).
Columna copia_como(const Tabla& t, const std::string& nombre, TipoColumna tipo, std::size_t filas) {
    // An absent source column is no error: the result has the full length and the right type, with
    // missing cells.
    if (!t.tiene_columna(nombre)) return Columna(tipo, filas);
    const Columna& c = t.columna(nombre);
    if (c.tipo() == tipo) return c;
    // A column with nothing in it may arrive with an arbitrary type; there is nothing to convert,
    // so a fresh missing column of the wanted type replaces it.
    if (c.contar_validos() == 0) return Columna(tipo, filas);
    return c.convertida(tipo);
}

// Ids as integers (a real id is whole, a text id reads as an integer).
Columna ids(const Tabla& t, const std::string& nombre, std::size_t filas) {
    if (!t.tiene_columna(nombre)) return Columna(TipoColumna::entero, filas);
    const Columna& c = t.columna(nombre);
    // Integer columns are returned untouched, without the detour through double below.
    if (c.tipo() == TipoColumna::entero) return c;
    std::vector<std::optional<std::int64_t>> v(filas);
    for (std::size_t i = 0; i < filas; ++i) {
        const auto x = numero_seguro(c.valor(i));
        // Only finite whole values become ids: 12.0 gives 12, while 12.5 stays missing. The finite
        // test is needed because infinity equals its own floor and would otherwise reach the
        // integer cast, which is undefined for it.
        if (x && std::isfinite(*x) && std::floor(*x) == *x) v[i] = static_cast<std::int64_t>(*x);
    }
    return Columna(v);
}

// The result is real whatever the source type is. Cells that do not read as a number become
// missing instead of failing, unlike in conteos.
Columna numeros(const Tabla& t, const std::string& nombre, std::size_t filas) {
    std::vector<std::optional<double>> v(filas);
    if (t.tiene_columna(nombre))
        for (std::size_t i = 0; i < filas; ++i) v[i] = numero_seguro(t.columna(nombre).valor(i));
    return Columna(v);
}

// Flags have no missing state here: an absent column or a missing cell both read as false.
Columna banderas(const Tabla& t, const std::string& nombre, std::size_t filas) {
    std::vector<bool> v(filas, false);
    if (t.tiene_columna(nombre))
        for (std::size_t i = 0; i < filas; ++i) v[i] = bool_seguro(t.columna(nombre).valor(i));
    return Columna(v);
}

// Reads only the validity of the reference, not its amount, so a reference of 0 still counts as
// available. It has to run before the reference column is moved into the output.
Columna disponible(const Columna& referencia) {
    std::vector<bool> v(referencia.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = referencia.valido(i);
    return Columna(v);
}

// A whole count of a column that must hold one where present: a missing or
// unreadable value fails (ErrorValor); an absent column gives `ausente`.
std::vector<std::int64_t> conteos(const Tabla& t, const std::string& nombre, std::size_t filas, std::int64_t ausente) {
    // The default fills only the case of an absent column; it does not stand in for a missing
    // cell, which raises below.
    std::vector<std::int64_t> v(filas, ausente);
    if (!t.tiene_columna(nombre)) return v;
    for (std::size_t i = 0; i < filas; ++i) {
        const auto x = numero_seguro(t.columna(nombre).valor(i));
        // Missing cells stop the normaliser rather than counting as zero, so a count in the output
        // is backed by a number in the input.
        if (!x)
            throw core::plataforma::ErrorValor("No se puede convertir a entero un valor ausente de " + nombre + ".");
        v[i] = core::plataforma::truncar_a_entero(*x);
    }
    return v;
}

// Keeps missing apart from empty text, which texto_seguro merges into one. Columns that must stay
// missing when the source is missing use this one.
std::optional<std::string> texto_opcional(const Tabla& t, const std::string& nombre, std::size_t i) {
    const Valor v = celda(t, nombre, i);
    if (core::plataforma::es_nulo(v)) return std::nullopt;
    return core::plataforma::texto_valor(v);
}

}  // namespace

// ---------------------------------------------------------------- RECUPERAR

Tabla normalizar_recuperar(const Tabla& t) {
    // Tested before the required column, so an engine without results gives a table without
    // columns instead of an error.
    if (t.filas() == 0) return {};
    exigir(t, "cliente_id_orbel");
    const std::size_t n = t.filas();
    Salida s(n);
    // Number of alert flags set per client, from 0 to 4; an absent flag column adds nothing. A
    // client with only the cycle and volume alerts gets 2. The same figure fills both the
    // opportunities and the signals columns.
    std::vector<std::int64_t> alertas(n, 0);
    for (const char* a : {"alerta_ciclo", "alerta_facturacion", "alerta_sku_abandonado", "alerta_volumen"})
        for (std::size_t i = 0; i < n; ++i) alertas[i] += bool_seguro(celda(t, a, i)) ? 1 : 0;
    std::vector<std::optional<std::string>> detalle(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The portfolio state goes first and the client state replaces it when it is missing or
        // empty. Only truly empty text triggers the change, as blanks are not trimmed here; the
        // result can still be missing.
        detalle[i] = texto_opcional(t, "estado_cartera_motor", i);
        if (!detalle[i] || detalle[i]->empty()) detalle[i] = texto_opcional(t, "estado_cliente", i);
    }
    // Held in a variable because two output columns depend on it: the amount itself and the flag
    // that says whether there is one.
    Columna referencia = numeros(t, "brecha_principal", n);

    s.poner("cliente_id_orbel", ids(t, "cliente_id_orbel", n));
    s.constante("motor", RECUPERAR);
    for (const char* c : {"cliente", "vendedor", "segmento", "zona"})
        s.poner(c, copia_como(t, c, TipoColumna::texto, n));
    s.poner("nivel_fuente", copia_como(t, "nivel_recuperar", TipoColumna::texto, n));
    s.poner("confianza_fuente", copia_como(t, "confianza_ciclo", TipoColumna::texto, n));
    s.constante("tipo_confianza_fuente", "CONFIANZA CICLO");
    // Level and urgency come from the same source column for this engine, so they are equal on
    // each row.
    s.poner("urgencia_fuente", copia_como(t, "nivel_recuperar", TipoColumna::texto, n));
    s.poner("senal_principal", copia_como(t, "senales_finales", TipoColumna::texto, n));
    s.poner("accion_recomendada", copia_como(t, "accion_recomendada", TipoColumna::texto, n));
    s.poner("detalle_fuente", Columna(detalle));
    s.nula("producto_principal_id", TipoColumna::entero);
    s.nula("producto_principal", TipoColumna::texto);
    s.nula("fecha_objetivo", TipoColumna::fecha);
    // Filled from the days without purchase, whereas ANTICIPAR fills the same column from the days
    // to its nearest date. Compare this column across engines with care.
    s.poner("dias_objetivo", numeros(t, "dias_sin_compra", n));
    // The flag is computed before the next line moves the reference away; swapping the two lines
    // would read a moved-from column.
    s.poner("referencia_economica_disponible", disponible(referencia));
    s.poner("referencia_economica", std::move(referencia));
    s.constante("tipo_referencia_economica", "IMPACTO ECONOMICO DE REFERENCIA");
    s.poner("numero_oportunidades", Columna(alertas));
    s.poner("numero_senales", Columna(alertas));
    s.poner("recuperar_dias_sin_compra", numeros(t, "dias_sin_compra", n));
    s.poner("recuperar_ciclo", numeros(t, "ciclo_habitual", n));
    s.poner("recuperar_regularidad", numeros(t, "regularidad", n));
    s.poner("recuperar_factor_atraso", numeros(t, "factor_atraso", n));
    s.poner("recuperar_sku_abandonados", numeros(t, "sku_abandonados", n));
    s.poner("recuperar_sku_volumen_bajo", numeros(t, "sku_volumen_bajo", n));
    // The client's figures at the cut, which the run persistence stores.
    s.poner("recuperar_venta_90d", numeros(t, "venta_90d", n));
    s.poner("recuperar_venta_habitual_90d", numeros(t, "venta_habitual_90d", n));
    s.poner("recuperar_variacion_venta_pct", numeros(t, "variacion_venta_pct", n));
    s.poner("recuperar_ultima_compra", copia_como(t, "ultima_compra", TipoColumna::fecha, n));
    s.poner("recuperar_estado_cliente", copia_como(t, "estado_cliente", TipoColumna::texto, n));
    Tabla r = s.tomar();
    // The availability flag was added ahead of its amount above, so the final selection puts the
    // columns back in the standard order, followed by the context columns. A new context column
    // has to be added to this list as well as to the output.
    std::vector<std::string> orden = COLUMNAS_ESTANDAR();
    for (const char* c : {"recuperar_dias_sin_compra", "recuperar_ciclo", "recuperar_regularidad",
                          "recuperar_factor_atraso", "recuperar_sku_abandonados", "recuperar_sku_volumen_bajo",
                          "recuperar_venta_90d", "recuperar_venta_habitual_90d", "recuperar_variacion_venta_pct",
                          "recuperar_ultima_compra", "recuperar_estado_cliente"})
        orden.emplace_back(c);
    return r.seleccionar(orden);
}

// ---------------------------------------------------------------- CRECER

std::string nivel_expansion_crecer(std::int64_t cantidad) {
    // Upper bounds are tested in rising order, so the first match wins: 4 fails the test for 3,
    // passes the one for 5 and gives "ALTA". A client whose product ids are all missing has a
    // count of 0 and falls in "PUNTUAL".
    if (cantidad <= 1) return "PUNTUAL";
    if (cantidad <= 3) return "MODERADA";
    if (cantidad <= 5) return "ALTA";
    return "MUY ALTA";
}

// Works on a small table of sort keys rather than on the group itself, so the group stays
// unchanged. With ranks 2, 1, 1 and rankings 1, 5, 3 the result is index 2: the class decides
// first, then the lower ranking. `rango` needs one entry per row of the group.
std::size_t detalle::primero_por_rango(const Tabla& grupo, std::vector<std::int64_t> rango, bool con_fuerza) {
    // An empty group has no first row, and taking the front of an empty order would be undefined,
    // so it is refused here.
    if (grupo.filas() == 0) throw core::plataforma::ErrorValor("El grupo de candidatos está vacío.");
    Tabla t;
    t.agregar_columna("_orden_confianza", Columna(std::move(rango)));
    std::vector<core::plataforma::ClaveOrden> claves{core::plataforma::asc("_orden_confianza")};
    for (const char* c : {"ranking_confianza_crecer", "ranking_candidato"})
        if (grupo.tiene_columna(c)) {
            // Rankings are read as numbers, so a ranking stored as text still sorts 9 before 10.
            t.agregar_columna(c, numeros(grupo, c, grupo.filas()));
            claves.push_back(core::plataforma::asc(c));
        }
    // Support strength is the last key and the only descending one; it matters only between rows
    // equal on the keys before it.
    if (con_fuerza && grupo.tiene_columna("fuerza_soporte")) {
        t.agregar_columna("fuerza_soporte", numeros(grupo, "fuerza_soporte", grupo.filas()));
        claves.push_back(core::plataforma::desc("fuerza_soporte"));
    }
    // The index counts within the group, not within the table the group was taken from; the caller
    // has to translate it.
    return t.orden(claves).front();
}

// Turns each confidence text into its rank and leaves the ordering to primero_por_rango, with
// support strength as the last tie-break. An empty group raises there.
std::size_t seleccionar_crecer_principal(const Tabla& grupo) {
    std::vector<std::int64_t> rango(grupo.filas());
    for (std::size_t i = 0; i < grupo.filas(); ++i)
        rango[i] = ORDEN_CONFIANZA(texto_opcional(grupo, "confianza_crecer", i));
    return detalle::primero_por_rango(grupo, std::move(rango), true);
}

Tabla normalizar_crecer(const Tabla& candidatos) {
    if (candidatos.filas() == 0) return {};
    for (const char* c : {"cliente_id_orbel", "producto_id_orbel", "confianza_crecer"}) exigir(candidatos, c);
    // One group per client, and each group becomes one output row. The group holds row positions
    // in the candidates table, which the loop below relies on.
    const auto grupos = candidatos.agrupar({"cliente_id_orbel"}, true);
    const std::size_t g = grupos.grupos();
    // Ids and confidence are converted once for the whole table, so the loop and the final pick
    // index them with candidate row positions.
    const Columna ids_cliente = ids(candidatos, "cliente_id_orbel", candidatos.filas());
    const Columna ids_producto = ids(candidatos, "producto_id_orbel", candidatos.filas());
    const auto conf = copia_como(candidatos, "confianza_crecer", TipoColumna::texto, candidatos.filas());
    // The choice is made once for the table, not per row: when the Wilson column exists, its
    // missing cells stay missing and are not filled from the segment penetration. With neither
    // column, the output is missing.
    const char* penetracion =
        candidatos.tiene_columna("penetracion_wilson_95") ? "penetracion_wilson_95" : "penetracion_segmento";
    // Same rule for the reported ranking. Choosing the main candidate is different, as it uses
    // both rankings as successive keys when both are present.
    const char* ranking =
        candidatos.tiene_columna("ranking_confianza_crecer") ? "ranking_confianza_crecer" : "ranking_candidato";

    std::vector<std::size_t> principal(g);
    std::vector<std::int64_t> cantidad(g), alta(g), media(g), baja(g);
    std::vector<std::string> nivel(g), accion(g), detalle(g);
    for (std::size_t k = 0; k < g; ++k) {
        const auto filas = grupos.filas(k);
        const Tabla grupo = candidatos.tomar(filas);
        // Translates the position within the group to a row of the candidates table: for group
        // rows 3, 7, 9 and a selected index of 1, the main candidate is row 7.
        const std::size_t p = filas[seleccionar_crecer_principal(grupo)];
        principal[k] = p;
        // A set, so a product proposed in several rows counts once. The confidence counters below
        // count rows instead: one product in two "ALTA" rows gives 1 opportunity but 2 in the
        // "ALTA" counter.
        std::set<std::int64_t> productos;
        for (std::size_t i : filas) {
            // Comes before the confidence test, so a row without confidence still adds its product
            // to the count.
            if (ids_producto.valido(i)) productos.insert(ids_producto.datos<std::int64_t>()[i]);
            if (!conf.valido(i)) continue;
            const auto& c = conf.textos()[i];
            // Exact matches only: a row with another class, such as "PRELIMINAR", enters none of
            // the three counters, so they need not add up to the client's rows.
            alta[k] += c == "ALTA";
            media[k] += c == "MEDIA";
            baja[k] += c == "BAJA";
        }
        cantidad[k] = static_cast<std::int64_t>(productos.size());
        nivel[k] = nivel_expansion_crecer(cantidad[k]);
        // The product name is taken from the main candidate's row. A missing or blank name would
        // leave a hole in the sentence, so a general text is used instead.
        const std::string nombre = texto_seguro(celda(candidatos, "producto", p));
        accion[k] = nombre.empty() ? "Revisar la recomendación principal de cross-sell."
                                   : "Revisar oportunidad de cross-sell del producto " + nombre + ".";
        detalle[k] = texto_seguro(celda(candidatos, "motivo_confianza", p));
    }
    // Picks the main candidate's row of each group, in group order. That keeps copied columns
    // aligned with the per-group vectors filled in the loop; a source column added without it
    // would have one row per candidate.
    const auto tomar = [&](const Columna& c) { return c.tomar(principal); };
    Salida s(g);
    s.poner("cliente_id_orbel", tomar(ids_cliente));
    s.constante("motor", CRECER);
    s.poner("cliente", tomar(copia_como(candidatos, "cliente", TipoColumna::texto, candidatos.filas())));
    // This engine gives no seller and no zone; the missing cells can be completed later from the
    // client's rows in other engines.
    s.nula("vendedor", TipoColumna::texto);
    s.poner("segmento", tomar(copia_como(candidatos, "segmento_canonico", TipoColumna::texto, candidatos.filas())));
    s.nula("zona", TipoColumna::texto);
    s.poner("nivel_fuente", Columna(std::move(nivel)));
    s.poner("confianza_fuente", tomar(conf));
    s.constante("tipo_confianza_fuente", "CONFIANZA CRECER");
    s.constante("urgencia_fuente", "NO INMEDIATA");
    s.constante("senal_principal", "CROSS-SELL");
    s.poner("accion_recomendada", Columna(std::move(accion)));
    s.poner("detalle_fuente", Columna(std::move(detalle)));
    s.poner("producto_principal_id", tomar(ids_producto));
    s.poner("producto_principal", tomar(copia_como(candidatos, "producto", TipoColumna::texto, candidatos.filas())));
    s.nula("fecha_objetivo", TipoColumna::fecha);
    s.nula("dias_objetivo", TipoColumna::real);
    // No amount is given for this engine, so the reference is missing on each row, the
    // availability flag is false, and the type text says the valuation is pending.
    s.nula("referencia_economica", TipoColumna::real);
    s.constante("tipo_referencia_economica", "PENDIENTE MONETIZACION CONSERVADORA CRECER");
    s.poner("referencia_economica_disponible", Columna(std::vector<bool>(g, false)));
    // Copied, not moved, because the next column needs the same counts.
    s.poner("numero_oportunidades", Columna(cantidad));
    s.poner("numero_senales", Columna(cantidad));
    s.poner("crecer_oportunidades_alta", Columna(std::move(alta)));
    s.poner("crecer_oportunidades_media", Columna(std::move(media)));
    s.poner("crecer_oportunidades_baja", Columna(std::move(baja)));
    const std::size_t n = candidatos.filas();
    s.poner("crecer_fuerza_soporte_principal", tomar(numeros(candidatos, "fuerza_soporte", n)));
    s.poner("crecer_consenso_principal", tomar(numeros(candidatos, "consenso_ponderado", n)));
    s.poner("crecer_similitud_principal", tomar(numeros(candidatos, "similitud_media_soporte", n)));
    s.poner("crecer_penetracion_principal", tomar(numeros(candidatos, penetracion, n)));
    s.poner("crecer_ranking_principal", tomar(numeros(candidatos, ranking, n)));
    return s.tomar();
}

// ---------------------------------------------------------------- VIZAZIZO

Tabla normalizar_proteger(const Tabla& t) {
    if (t.filas() == 0) return {};
    exigir(t, "cliente_id_orbel");
    const std::size_t n = t.filas();
    // When the column is absent, a client listed by this engine counts as one signal. When it is
    // present, a missing cell raises ErrorValor.
    const auto senales = conteos(t, "numero_senales", n, 1);
    Columna referencia = numeros(t, "impacto_principal", n);
    Salida s(n);
    s.poner("cliente_id_orbel", ids(t, "cliente_id_orbel", n));
    s.constante("motor", VIZAZIZO);
    // Client details are left missing even if the input has such columns; completing them is the
    // job of the later client context step.
    for (const char* c : {"cliente", "vendedor", "segmento", "zona"}) s.nula(c, TipoColumna::texto);
    s.poner("nivel_fuente", copia_como(t, "nivel_proteger", TipoColumna::texto, n));
    s.poner("confianza_fuente", copia_como(t, "confianza_principal", TipoColumna::texto, n));
    s.constante("tipo_confianza_fuente", "CONFIANZA VIZAZIZO");
    s.poner("urgencia_fuente", copia_como(t, "nivel_proteger", TipoColumna::texto, n));
    s.poner("senal_principal", copia_como(t, "senal_principal", TipoColumna::texto, n));
    s.poner("accion_recomendada", copia_como(t, "accion_principal", TipoColumna::texto, n));
    s.poner("detalle_fuente", copia_como(t, "explicacion_principal", TipoColumna::texto, n));
    // Read as an id, so a value that is not a whole number becomes missing rather than text in an
    // integer column.
    s.poner("producto_principal_id", ids(t, "producto_contexto_principal", n));
    s.nula("producto_principal", TipoColumna::texto);
    s.nula("fecha_objetivo", TipoColumna::fecha);
    s.nula("dias_objetivo", TipoColumna::real);
    // Computed ahead of the move on the next line, which allows the amount to come first in the
    // output and its flag two columns later.
    Columna disp = disponible(referencia);
    s.poner("referencia_economica", std::move(referencia));
    s.poner("tipo_referencia_economica", copia_como(t, "tipo_impacto_principal", TipoColumna::texto, n));
    s.poner("referencia_economica_disponible", std::move(disp));
    s.poner("numero_oportunidades", Columna(senales));
    s.poner("numero_senales", Columna(senales));
    s.poner("proteger_familia_principal", copia_como(t, "familia_principal", TipoColumna::texto, n));
    s.poner("proteger_subtipo_principal", copia_como(t, "subtipo_principal", TipoColumna::texto, n));
    s.poner("proteger_familia_impacto", copia_como(t, "familia_impacto_principal", TipoColumna::texto, n));
    s.poner("proteger_numero_familias", numeros(t, "numero_familias", n));
    s.poner("proteger_tiene_precio", banderas(t, "tiene_precio", n));
    s.poner("proteger_tiene_margen", banderas(t, "tiene_margen", n));
    s.poner("proteger_tiene_erosion", banderas(t, "tiene_erosion", n));
    return s.tomar();
}

// ---------------------------------------------------------------- ANTICIPAR

std::optional<std::string> confianza_anticipar_principal(const Tabla& t, std::size_t i) {
    // The client signal alone decides the source: if it is set but the client confidence is
    // missing, the result is missing and the SKU confidence is not used in its place.
    return bool_seguro(celda(t, "tiene_senal_cliente", i)) ? texto_opcional(t, "confianza_cliente", i)
                                                           : texto_opcional(t, "confianza_sku_principal", i);
}

// Days may be negative or fractional: -2 gives "HOY", 0.5 gives "MUY PROXIMA" and 3.5 gives
// "PROXIMA". Missing days give empty text, not a missing cell.
std::string urgencia_anticipar(std::optional<double> dias) {
    if (!dias) return "";
    if (*dias <= 0) return "HOY";
    if (*dias <= 3) return "MUY PROXIMA";
    if (*dias <= 7) return "PROXIMA";
    return "PREPARAR";
}

std::optional<std::string> accion_anticipar(const Tabla& t, std::size_t i) {
    // Trimmed text serves only for the tests; the action returned is the stored one. For example,
    // an origin of "SKU" with a blank SKU action falls through to the client action.
    const std::string origen = texto_seguro(celda(t, "origen_fecha_mas_proxima", i));
    if (origen == "SKU" && !texto_seguro(celda(t, "accion_sku_principal", i)).empty())
        return texto_opcional(t, "accion_sku_principal", i);
    if (!texto_seguro(celda(t, "accion_cliente", i)).empty()) return texto_opcional(t, "accion_cliente", i);
    // Reached when the client action is blank, so the result may itself be missing or blank.
    return texto_opcional(t, "accion_sku_principal", i);
}

Tabla normalizar_anticipar(const Tabla& t) {
    if (t.filas() == 0) return {};
    exigir(t, "cliente_id_orbel");
    const std::size_t n = t.filas();
    // An absent agenda column means no SKUs for any client, unlike the default of 1 used for the
    // signals of VIZAZIZO.
    const auto agenda = conteos(t, "skus_agenda", n, 0);
    std::vector<std::int64_t> oportunidades(n);
    std::vector<std::string> cobertura(n), tipo_conf(n), urgencia(n), senal(n);
    std::vector<std::optional<std::string>> confianza(n), accion(n);
    // Read before the loop, which needs it for the urgency, and moved into the output only
    // afterwards.
    Columna dias = numeros(t, "dias_mas_proximo", n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool cliente = bool_seguro(celda(t, "tiene_senal_cliente", i));
        // The client signal counts as one more opportunity on top of the SKUs in the agenda: 3
        // SKUs and a client signal give 4.
        oportunidades[i] = agenda[i] + (cliente ? 1 : 0);
        cobertura[i] = texto_seguro(celda(t, "tipo_cobertura", i));
        // Coverage is compared exactly after trimming. The last text applies to any other
        // coverage, including an empty one.
        senal[i] = cobertura[i] == "CLIENTE + SKU"  ? "PROXIMA COMPRA CLIENTE + RECOMPRA SKU"
                   : cobertura[i] == "SOLO CLIENTE" ? "PROXIMA COMPRA CLIENTE"
                                                    : "PROXIMA RECOMPRA CLIENTE + SKU";
        // This label must follow the same test as confianza_anticipar_principal, or it would name
        // one source while the value comes from the other.
        tipo_conf[i] = cliente ? "CONFIANZA CLIENTE" : "CONFIANZA SKU";
        confianza[i] = confianza_anticipar_principal(t, i);
        accion[i] = accion_anticipar(t, i);
        // The validity test comes first because the raw data of a missing cell is not a usable
        // number; missing days are passed on as nullopt.
        urgencia[i] =
            urgencia_anticipar(dias.valido(i) ? std::optional<double>(dias.datos<double>()[i]) : std::nullopt);
    }
    Columna referencia = numeros(t, "valor_referencia_principal", n);
    Salida s(n);
    s.poner("cliente_id_orbel", ids(t, "cliente_id_orbel", n));
    s.constante("motor", ANTICIPAR);
    s.nula("cliente", TipoColumna::texto);
    s.poner("vendedor", copia_como(t, "vendedor_contexto", TipoColumna::texto, n));
    s.nula("segmento", TipoColumna::texto);
    s.nula("zona", TipoColumna::texto);
    // Copied here because the same vector is moved into the coverage context column further down;
    // moving it at this point would leave that column without its values.
    s.poner("nivel_fuente", Columna(cobertura));
    s.poner("confianza_fuente", Columna(confianza));
    s.poner("tipo_confianza_fuente", Columna(std::move(tipo_conf)));
    s.poner("urgencia_fuente", Columna(std::move(urgencia)));
    s.poner("senal_principal", Columna(std::move(senal)));
    s.poner("accion_recomendada", Columna(accion));
    s.poner("detalle_fuente", copia_como(t, "observacion", TipoColumna::texto, n));
    s.poner("producto_principal_id", ids(t, "producto_sku_principal", n));
    s.nula("producto_principal", TipoColumna::texto);
    // The target date and the days to it are taken from two separate input columns; neither is
    // computed from the other here.
    s.poner("fecha_objetivo", copia_como(t, "fecha_mas_proxima", TipoColumna::fecha, n));
    s.poner("dias_objetivo", std::move(dias));
    Columna disp = disponible(referencia);
    s.poner("referencia_economica", std::move(referencia));
    s.poner("tipo_referencia_economica", copia_como(t, "tipo_valor_principal", TipoColumna::texto, n));
    s.poner("referencia_economica_disponible", std::move(disp));
    // One count feeds both columns, so opportunities and signals are equal for this engine too.
    s.poner("numero_oportunidades", Columna(oportunidades));
    s.poner("numero_senales", Columna(oportunidades));
    s.poner("anticipar_tipo_cobertura", Columna(std::move(cobertura)));
    s.poner("anticipar_confianza_cliente", copia_como(t, "confianza_cliente", TipoColumna::texto, n));
    s.poner("anticipar_confianza_sku", copia_como(t, "confianza_sku_principal", TipoColumna::texto, n));
    s.poner("anticipar_skus_agenda", Columna(agenda));
    // These counts follow the strict rule as well: a missing cell in a present column raises
    // ErrorValor and no table is returned, while an absent column gives 0.
    s.poner("anticipar_skus_alta", Columna(conteos(t, "skus_alta", n, 0)));
    s.poner("anticipar_skus_media", Columna(conteos(t, "skus_media", n, 0)));
    s.poner("anticipar_skus_baja", Columna(conteos(t, "skus_baja", n, 0)));
    s.poner("anticipar_origen_fecha", copia_como(t, "origen_fecha_mas_proxima", TipoColumna::texto, n));
    return s.tomar();
}

}  // namespace core::motores::priorizar_base
