// Run persistence: the value converters, the opportunity key, the history
// link and the client and opportunity rows of a run.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::persistir_ejecucion_orbel {

namespace pl = core::plataforma;

// ---------------------------------------------------------------- converters

namespace {

// std::visit calls the overload for the alternative the cell holds. Each overload returns
// ValorSql, because std::visit needs one common return type, and an empty `{}` is std::monostate,
// which stands for NULL.
struct AValorSql {
    ValorSql operator()(std::monostate) const { return {}; }
    // ValorSql has no bool alternative, so the flag becomes an explicit 64-bit integer here.
    ValorSql operator()(bool b) const { return std::int64_t{b ? 1 : 0}; }
    ValorSql operator()(std::int64_t v) const { return v; }
    ValorSql operator()(double v) const {
        // NaN is folded into NULL at this point, so callers further on see one form of missing
        // value. Infinities pass through, and entero_o_none refuses them later.
        if (std::isnan(v)) return {};
        return v;
    }
    ValorSql operator()(const std::string& v) const { return v; }
    ValorSql operator()(Fecha f) const { return pl::texto_iso(f); }
    ValorSql operator()(FechaHora f) const {
        // "YYYY-MM-DD[ HH:MM:SS[.ffffff]]" → date and time joined by "T".
        std::string t = f.texto();
        // Ten characters mean the text is a date alone, so midnight is added: "2024-03-05" becomes
        // "2024-03-05T00:00:00".
        if (t.size() == 10) return t + "T00:00:00";
        // Index 10 is the separator right after the ten-character date, so "2024-03-05 08:30:00"
        // becomes "2024-03-05T08:30:00" and any fraction of a second stays as it was.
        t[10] = 'T';
        return t;
    }
};

// Works on the converted value, not on the cell: a bool arrives as 1 or 0, and a date arrives as
// ISO text and so goes through the text parse. NULL gives none.
std::optional<double> real_de(const ValorSql& v) {
    if (const auto* e = std::get_if<std::int64_t>(&v)) return static_cast<double>(*e);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return pl::real_desde_texto(*s);
    return std::nullopt;
}

// NULL comes back as an empty string, the same as an empty text. Callers that must tell the two
// apart test for std::monostate before calling.
std::string texto_de(const ValorSql& v) {
    if (const auto* e = std::get_if<std::int64_t>(&v)) return std::to_string(*e);
    if (const auto* d = std::get_if<double>(&v)) return pl::texto_real(*d);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace

// The single conversion the other readers build on, so a value is judged missing by the same rule
// whether it is stored, parsed as a number or used in a key.
ValorSql sqlite_valor(const ValorCelda& valor) { return std::visit(AValorSql{}, valor); }

std::optional<double> numero_o_none(const ValorCelda& valor) {
    const auto r = real_de(sqlite_valor(valor));
    // sqlite_valor has already turned a NaN cell into NULL, so this NaN test covers a value that
    // came out of the text parse.
    if (!r || std::isnan(*r)) return std::nullopt;
    return r;
}

std::optional<std::int64_t> entero_o_none(const ValorCelda& valor) {
    const auto r = numero_o_none(valor);
    // Casting a double outside the 64-bit range is undefined behaviour, so the size is tested
    // before the cast. The limit sits a little under 2^63 (about 9.223e18), which means values
    // between the two are refused as well.
    if (!r || !std::isfinite(*r) || std::fabs(*r) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*r));
}

std::optional<std::string> texto_o_none(const ValorCelda& valor) {
    const ValorSql v = sqlite_valor(valor);
    // Tested on the variant because texto_de would give "" for NULL. Numbers and flags do have a
    // text form: the integer 5 gives "5" and true gives "1".
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    std::string t = pl::recortar(texto_de(v));
    if (t.empty()) return std::nullopt;
    return t;
}

ValorCelda celda(const Tabla& tabla, const std::string& columna, std::size_t fila) {
    const auto& c = tabla.columna(columna);
    // Validity is checked before the data, so whatever is stored under a missing cell is never
    // used. The column's type is lost in the empty result, and a caller that needs it must ask the
    // table.
    if (!c.valido(fila)) return {};
    switch (c.tipo()) {
        case pl::TipoColumna::entero: return c.datos<std::int64_t>()[fila];
        case pl::TipoColumna::real: return c.datos<double>()[fila];
        case pl::TipoColumna::texto: return c.textos()[fila];
        case pl::TipoColumna::fecha: return c.datos<Fecha>()[fila];
        // Booleans are stored as bytes. The comparison makes the result the bool alternative
        // instead of an integer, which cero_si_vacio and IndiceMotor tell apart.
        case pl::TipoColumna::booleano: return c.datos<std::uint8_t>()[fila] != 0;
    }
    return {};
}

// ---------------------------------------------------------------- key

namespace detalle {

// Text and numbers follow different rules: the real 12.9 is truncated to 12, while the text "12.9"
// is refused because it must spell an integer. A date reaches entero_o_none as ISO text, which is
// no decimal number, and ends in the error.
std::int64_t entero_cliente(const ValorCelda& valor) {
    std::optional<std::int64_t> r;
    if (const auto* s = std::get_if<std::string>(&valor)) {
        r = pl::entero_desde_texto(*s);
    } else if (!std::holds_alternative<std::monostate>(valor)) {
        r = entero_o_none(valor);
    }
    // Missing cells, unreadable texts and out-of-range numbers all end here. NaN was converted to
    // NULL, so the message shows it as None, like a missing cell.
    if (!r) {
        const ValorSql v = sqlite_valor(valor);
        throw pl::ErrorValor("cliente_id_orbel no es un entero válido: '" +
                             (std::holds_alternative<std::monostate>(v) ? std::string("None") : texto_de(v)) + "'");
    }
    return *r;
}

}  // namespace detalle

namespace {

// A missing engine does not raise: it is read as the text "None" and becomes "NONE". Otherwise "
// crecer " becomes "CRECER".
std::string familia_de(const ValorCelda& motor) {
    const ValorSql v = sqlite_valor(motor);
    return pl::mayusculas(pl::recortar(std::holds_alternative<std::monostate>(v) ? std::string("None") : texto_de(v)));
}

}  // namespace

// The real 12.0 and the engine " crecer " give "12::CRECER". Runs are linked by exact comparison
// of this text, so a change of format would cut new rows off from the stored history.
// construir_registros_oportunidades builds the same form by hand and must change with it.
std::string construir_clave_oportunidad(const ValorCelda& cliente_id_orbel, const ValorCelda& motor) {
    return std::to_string(detalle::entero_cliente(cliente_id_orbel)) + "::" + familia_de(motor);
}

// ---------------------------------------------------------------- history

std::map<std::string, std::int64_t> obtener_historia_oportunidades(SQLite::Database& conexion,
                                                                   std::int64_t empresa_id) {
    // Each key's occurrence in the newest run that holds it, and within that
    // run the highest id. The key's history index holds (key, run, id) in
    // that order: read alone, in its order, each key's rows come together
    // and its last one is the newest, so the map is built in order, with no
    // lookup, and no row of the table is read.
    SQLite::Statement s(conexion,
                        "SELECT clave_oportunidad, ejecucion_id, oportunidad_id FROM oportunidades "
                        "WHERE clave_oportunidad IS NOT NULL AND +ejecucion_id IN (SELECT ejecucion_id FROM "
                        "ejecuciones_orbel WHERE empresa_id = ?) ORDER BY clave_oportunidad, ejecucion_id, "
                        "oportunidad_id");
    s.bind(1, static_cast<int64_t>(empresa_id));
    std::map<std::string, std::int64_t> historia;
    std::string clave;
    std::int64_t id = 0;
    // Tells "no row read yet" apart from a stored key that is an empty text, which comparing with
    // the initial empty `clave` could not do.
    bool con_clave = false;
    while (s.executeStep()) {
        const SQLite::Column columna = s.getColumn(0);
        // The view points into memory that SQLite owns and is good only until the next step, so
        // the key is copied into `clave` when it has to outlive the row.
        const std::string_view esta(columna.getText(), static_cast<std::size_t>(columna.getBytes()));
        // A change of key closes the previous group. With rows (A, run 1, id 5), (A, run 3, id 9)
        // and (B, run 2, id 7), reaching B stores A with 9, and B with 7 is stored after the loop.
        if (!con_clave || esta != clave) {
            if (con_clave) historia.emplace_hint(historia.end(), clave, id);
            clave.assign(esta);
            con_clave = true;
        }
        // Overwritten on each row of a group, so the value left at the end belongs to the highest
        // run and, within it, the highest id. This depends on the ORDER BY of the query.
        id = s.getColumn(2).getInt64();
    }
    // The last group has no following key to close it, so it is stored here. With no rows the flag
    // is still false and the map stays empty.
    if (con_clave) historia.emplace_hint(historia.end(), std::move(clave), id);
    return historia;
}

// ---------------------------------------------------------------- row lookups

namespace {

// First row of each (integral client id, engine) of an engine table.
class IndiceMotor {
public:
    // If either key column is absent the index stays empty and each search returns none, with no
    // error raised.
    explicit IndiceMotor(const Tabla& base) {
        if (!base.tiene_columna("cliente_id_orbel") || !base.tiene_columna("motor")) return;
        for (std::size_t i = 0; i < base.filas(); ++i) {
            const ValorCelda id = celda(base, "cliente_id_orbel", i);
            const ValorCelda motor = celda(base, "motor", i);
            const auto* m = std::get_if<std::string>(&motor);
            // Rows whose engine is missing or not text are left out, since the search compares
            // text.
            if (!m) continue;
            std::optional<std::int64_t> entero;
            if (const auto* e = std::get_if<std::int64_t>(&id)) entero = *e;
            else if (const auto* d = std::get_if<double>(&id); d && std::isfinite(*d) && std::trunc(*d) == *d)
                entero = static_cast<std::int64_t>(*d);
            else if (const auto* b = std::get_if<bool>(&id)) entero = *b ? 1 : 0;
            if (!entero) continue;  // a text or a fraction equals no integer id
            // try_emplace keeps the row already there, so if rows 2 and 5 share client and engine,
            // 2 is the answer. The digits of the id cannot contain the separator, so two different
            // pairs never form the same key.
            filas_.try_emplace(std::to_string(*entero) + '\x1f' + *m, i);
        }
    }
    // The engine is matched exactly as stored, without the trimming and upper-casing of
    // familia_de: "crecer" does not find "CRECER".
    std::optional<std::size_t> buscar(std::int64_t cliente, std::string_view motor) const {
        const auto it = filas_.find(std::to_string(cliente) + '\x1f' + std::string(motor));
        if (it == filas_.end()) return std::nullopt;
        return it->second;
    }

private:
    // Holds row positions, not data, so the index is valid only while the table keeps the rows and
    // order it was built from.
    std::unordered_map<std::string, std::size_t> filas_;
};

}  // namespace

// Builds the whole index for one search. Code that looks up many clients should keep one
// IndiceMotor, as construir_registros_resultado_cliente does.
std::optional<std::size_t> obtener_fila_motor(const Tabla& base, std::int64_t cliente_id_orbel,
                                              std::string_view motor) {
    return IndiceMotor(base).buscar(cliente_id_orbel, motor);
}

ValorCelda obtener_de_fila(const Tabla& tabla, std::optional<std::size_t> fila, const std::string& columna,
                           const ValorCelda& defecto) {
    // The default covers an absent row or column only. A cell that exists but is missing comes
    // back empty, not as `defecto`.
    if (!fila || !tabla.tiene_columna(columna)) return defecto;
    return celda(tabla, columna, *fila);
}

// ---------------------------------------------------------------- column lists

const std::vector<std::string>& COLUMNAS_RESULTADO_CLIENTE() {
    // Built once, on the first call. The first 22 names pair by position with the values listed in
    // construir_registros_resultado_cliente; the rest double as the names of the columns read from
    // the client table, so order and spelling both matter.
    static const std::vector<std::string> c{
        "ejecucion_id", "cliente_id_orbel", "score_orbel", "nivel_prioridad", "venta_90d", "venta_90d_impuestos",
        "venta_habitual", "variacion_venta_pct", "margen_actual", "margen_habitual", "ultima_compra", "ciclo_habitual",
        "dias_sin_compra", "dias_atraso", "regularidad", "estado_cliente", "sku_activos", "sku_abandonados",
        "sku_volumen_bajo", "oportunidades_cross_sell", "fecha_proxima_compra", "valor_compra_habitual",
        // taken from the client row under the same name
        "ranking_prioridad_comercial", "motor_prioridad", "clase_prioridad", "orden_prioridad", "puntos_impacto",
        "puntos_confianza", "puntos_urgencia", "puntos_accionabilidad", "motor_ganador_matematico",
        "score_ganador_matematico", "cambio_por_regla_negocio", "diferencia_score_vs_ganador_matematico",
        "confianza_prioridad", "urgencia_prioridad", "senal_prioridad", "accion_prioridad", "accion_prioridad_original",
        "accion_combinada_proteger_anticipar", "producto_principal_id", "producto_principal", "fecha_objetivo",
        "dias_objetivo", "referencia_economica_principal", "tipo_referencia_economica_principal",
        "referencia_economica_disponible", "es_alto_impacto", "numero_motores", "motores", "motores_secundarios",
        "senales_secundarias", "scores_por_motor", "motivo_prioridad", "score_es_probabilidad",
        "referencias_entre_motores_sumadas"};
    return c;
}

const std::vector<std::string>& COLUMNAS_OPORTUNIDADES() {
    // The first 19 names pair by position with the values listed in
    // construir_registros_oportunidades; the rest are also the engine table's column names.
    static const std::vector<std::string> c{
        "ejecucion_id", "cliente_id_orbel", "producto_id_orbel", "familia", "detector", "score", "nivel", "impacto",
        "confianza", "urgencia", "accionabilidad", "importe_referencia", "tipo_importe", "descripcion",
        "accion_recomendada", "estado", "clave_oportunidad", "oportunidad_anterior_id", "es_prioridad_principal",
        // taken from the engine row under the same name
        "clase_prioridad_negocio", "orden_prioridad_negocio", "grupo_impacto", "factor_impacto", "metodo_impacto",
        "es_alto_impacto", "factor_confianza", "confianza_fuente", "tipo_confianza_fuente", "metodo_confianza",
        "factor_urgencia", "urgencia_fuente", "metodo_urgencia", "nivel_accionabilidad", "factor_accionabilidad",
        "metodo_accionabilidad", "nivel_fuente", "fecha_objetivo", "dias_objetivo", "referencia_economica_disponible",
        "numero_oportunidades", "numero_senales", "detalle_fuente"};
    return c;
}

// ---------------------------------------------------------------- rows

namespace {

// Must equal the number of values listed by hand for a client row (indexes 0 to 21). Adding a name
// and value before this point without raising it would shift or repeat columns.
constexpr std::size_t PRIMERA_COLUMNA_CLIENTE = 22;      // index of ranking_prioridad_comercial
// The same rule for opportunity rows: 19 values are listed by hand, at indexes 0 to 18, and the
// copy by name starts at 19.
constexpr std::size_t PRIMERA_COLUMNA_OPORTUNIDAD = 19;  // index of clase_prioridad_negocio

// An absent row, an absent column, a missing cell and a text that is no number all give none, so
// the arithmetic on these figures needs a single test.
std::optional<double> numero_de_fila(const Tabla& base, std::optional<std::size_t> fila, const std::string& columna) {
    return numero_o_none(obtener_de_fila(base, fila, columna));
}

// Every value of a row through sqlite_valor, in order.
std::vector<ValorSql> a_sql(const std::vector<ValorCelda>& valores) {
    std::vector<ValorSql> fila;
    fila.reserve(valores.size());
    for (const ValorCelda& x : valores) fila.push_back(sqlite_valor(x));
    return fila;
}

ValorCelda de_opcional(const std::optional<double>& v) { return v ? ValorCelda(*v) : ValorCelda{}; }

// Counts that default to 0: an absent row or column, a missing text, zero,
// false or blank give 0; a missing number stays missing (NULL).
ValorCelda cero_si_vacio(const Tabla& base, std::optional<std::size_t> fila, const std::string& columna) {
    if (!fila || !base.tiene_columna(columna)) return std::int64_t{0};
    const ValorCelda v = celda(base, columna, *fila);
    if (std::holds_alternative<std::monostate>(v)) {
        // An empty cell no longer carries its type, so the column is asked: a missing integer or
        // real stays NULL, while a missing text, date or boolean counts as 0.
        const auto tipo = base.tipo(columna);
        if (tipo == pl::TipoColumna::entero || tipo == pl::TipoColumna::real) return v;
        return std::int64_t{0};
    }
    if (const auto* b = std::get_if<bool>(&v); b && !*b) return std::int64_t{0};
    if (const auto* e = std::get_if<std::int64_t>(&v); e && *e == 0) return std::int64_t{0};
    // Turns a real 0.0 into the integer 0, so zero counts are stored in one form. Other reals are
    // returned unchanged.
    if (const auto* d = std::get_if<double>(&v); d && *d == 0.0) return std::int64_t{0};
    if (const auto* s = std::get_if<std::string>(&v); s && s->empty()) return std::int64_t{0};
    return v;
}

}  // namespace

Registros construir_registros_resultado_cliente(std::int64_t ejecucion_id, const Tabla& clientes, const Tabla& base) {
    const auto& columnas = COLUMNAS_RESULTADO_CLIENTE();
    // Built once for the whole table, so each client costs four lookups instead of four scans of
    // the engine rows.
    const IndiceMotor indice(base);
    Registros registros;
    registros.reserve(clientes.filas());
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        // An id that cannot be read as an integer raises and ends the whole build, so no partial
        // set of rows is returned.
        const std::int64_t cliente_id = detalle::entero_cliente(celda(clientes, "cliente_id_orbel", i));
        // An engine with no row for this client is normal: its values become NULL and its counts
        // 0, and the client still gets a row.
        const auto recuperar = indice.buscar(cliente_id, "RECUPERAR");
        const auto crecer = indice.buscar(cliente_id, "CRECER");
        const auto vizazizo = indice.buscar(cliente_id, "VIZAZIZO");
        const auto anticipar = indice.buscar(cliente_id, "ANTICIPAR");

        // The recovery context and the client's figures travel on the
        // RECUPERAR row as recuperar_*.
        const auto dias_sin_compra = numero_de_fila(base, recuperar, "recuperar_dias_sin_compra");
        const auto ciclo = numero_de_fila(base, recuperar, "recuperar_ciclo");
        auto dias_atraso = numero_de_fila(base, recuperar, "dias_atraso");
        // Used only when the engine row carries no delay of its own. With 45 days since the last
        // purchase and a cycle of 30 the delay is 15; with 20 days the difference is -10 and is
        // held at 0. If either figure is missing, the delay stays NULL.
        if (!dias_atraso && dias_sin_compra && ciclo) dias_atraso = std::max(*dias_sin_compra - *ciclo, 0.0);
        // The engine gives the sale change as a fraction; the column holds it in percent.
        auto variacion = numero_de_fila(base, recuperar, "recuperar_variacion_venta_pct");
        // A change of -0.25 is stored as -25. A missing change is left missing.
        if (variacion) *variacion *= 100.0;

        // The values follow the first 22 names of COLUMNAS_RESULTADO_CLIENTE, and position is the
        // only link between them: swapping two entries here would store each under the other's
        // column.
        std::vector<ValorCelda> v{
            ejecucion_id,
            cliente_id,
            celda(clientes, "score_orbel", i),
            celda(clientes, "prioridad_orbel", i),
            obtener_de_fila(base, recuperar, "recuperar_venta_90d"),
            obtener_de_fila(base, recuperar, "venta_90d_impuestos"),
            obtener_de_fila(base, recuperar, "recuperar_venta_habitual_90d"),
            de_opcional(variacion),
            obtener_de_fila(base, vizazizo, "margen_actual"),
            obtener_de_fila(base, vizazizo, "margen_habitual"),
            obtener_de_fila(base, recuperar, "recuperar_ultima_compra"),
            de_opcional(ciclo),
            de_opcional(dias_sin_compra),
            de_opcional(dias_atraso),
            obtener_de_fila(base, recuperar, "recuperar_regularidad"),
            obtener_de_fila(base, recuperar, "recuperar_estado_cliente"),
            cero_si_vacio(base, recuperar, "sku_activos"),
            cero_si_vacio(base, recuperar, "recuperar_sku_abandonados"),
            cero_si_vacio(base, recuperar, "recuperar_sku_volumen_bajo"),
            cero_si_vacio(base, crecer, "numero_oportunidades"),
            obtener_de_fila(base, anticipar, "fecha_objetivo"),
            obtener_de_fila(base, anticipar, "referencia_economica"),
        };
        // Uses celda, which raises when a column is absent, so the client table must carry each of
        // these columns. Opportunity rows are more lenient.
        for (std::size_t c = PRIMERA_COLUMNA_CLIENTE; c < columnas.size(); ++c)
            v.push_back(celda(clientes, columnas[c], i));

        registros.push_back(a_sql(v));
    }
    return registros;
}

Registros construir_registros_oportunidades(std::int64_t ejecucion_id, const Tabla& base, const Tabla& clientes,
                                            const std::map<std::string, std::int64_t>& historia) {
    const auto& columnas = COLUMNAS_OPORTUNIDADES();
    // The engine chosen for each client; a later row of a client replaces an earlier one.
    std::unordered_map<std::int64_t, ValorCelda> elegido;
    // Read before the engine rows so each of them can be compared with its client's chosen engine.
    // An unreadable client id raises here too.
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        elegido[detalle::entero_cliente(celda(clientes, "cliente_id_orbel", i))] =
            celda(clientes, "motor_prioridad", i);

    Registros registros;
    registros.reserve(base.filas());
    for (std::size_t i = 0; i < base.filas(); ++i) {
        const std::int64_t cliente_id = detalle::entero_cliente(celda(base, "cliente_id_orbel", i));
        const std::string familia = familia_de(celda(base, "motor", i));
        // The same form construir_clave_oportunidad gives, put together from the id and engine
        // already worked out for this row.
        const std::string clave = std::to_string(cliente_id) + "::" + familia;
        const auto fila = std::optional<std::size_t>(i);
        const auto senal = texto_o_none(obtener_de_fila(base, fila, "senal_principal"));
        const auto detalle_texto = texto_o_none(obtener_de_fila(base, fila, "detalle_fuente"));
        // An unreadable product id becomes NULL and the row is kept, whereas an unreadable client
        // id raises.
        const auto producto = entero_o_none(obtener_de_fila(base, fila, "producto_principal_id"));
        // Whatever id the key maps to becomes the previous occurrence, so `historia` has to be
        // read before this run's own rows are inserted. A key not seen before stores NULL.
        const auto anterior = historia.find(clave);
        bool principal = false;
        if (const auto it = elegido.find(cliente_id); it != elegido.end()) {
            const auto* m = std::get_if<std::string>(&it->second);
            // `familia` is trimmed and upper-cased but the client's motor_prioridad is compared as
            // it stands, so it must already be in that form to match. A client absent from the
            // table, or with no engine chosen, gives false.
            principal = m && *m == familia;
        }
        const auto texto = [](const std::optional<std::string>& t) { return t ? ValorCelda(*t) : ValorCelda{}; };

        // Follows the first 19 names of COLUMNAS_OPORTUNIDADES by position. Two values have
        // fallbacks: the detector is the main signal or else the engine name, and the description
        // is the source detail, else the signal, else NULL.
        std::vector<ValorCelda> v{
            ejecucion_id,
            cliente_id,
            producto ? ValorCelda(*producto) : ValorCelda{},
            familia,
            senal ? *senal : familia,
            obtener_de_fila(base, fila, "score_orbel"),
            obtener_de_fila(base, fila, "nivel_fuente"),
            obtener_de_fila(base, fila, "puntos_impacto"),
            obtener_de_fila(base, fila, "puntos_confianza"),
            obtener_de_fila(base, fila, "puntos_urgencia"),
            obtener_de_fila(base, fila, "puntos_accionabilidad"),
            obtener_de_fila(base, fila, "referencia_economica"),
            obtener_de_fila(base, fila, "tipo_referencia_economica"),
            detalle_texto ? texto(detalle_texto) : texto(senal),
            obtener_de_fila(base, fila, "accion_recomendada"),
            std::string("PENDIENTE"),
            clave,
            anterior == historia.end() ? ValorCelda{} : ValorCelda(anterior->second),
            principal,
        };
        // Read through obtener_de_fila, so an engine table without one of these columns stores
        // NULL there instead of raising.
        for (std::size_t c = PRIMERA_COLUMNA_OPORTUNIDAD; c < columnas.size(); ++c)
            v.push_back(obtener_de_fila(base, fila, columnas[c]));

        // Conversion comes last, so the cells keep their own types until here, where `principal`
        // becomes 1 or 0 and dates become ISO text.
        registros.push_back(a_sql(v));
    }
    return registros;
}

}  // namespace core::persistir_ejecucion_orbel
