/*
 * Turns the money reference of each row into impact points by ranking it against comparable rows,
 * so that amounts of different engines are not compared directly. Rows are first given an economic
 * group and a flag for a positive reference; positive rows then take a percentile within their
 * group, or within their engine when the group is too small, and the others take fixed configured
 * factors. The factor times the configured weight gives the points. The summaries and the
 * validation read the columns added by that calculation, so they must run after it. The context
 * entry point runs the chain under a memo and takes its rows from the base value step.
 */
#include "core/motores/priorizar/priorizar_impacto.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/motores/priorizar/priorizar_base.hpp"
#include "core/motores/priorizar/priorizar_base_valor.hpp"
#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_confianza.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::priorizar_impacto {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::Columna;
using core::plataforma::Valor;
using Json = nlohmann::ordered_json;

// Trim and upper case only (the engine and kind texts of the grouping).
std::string mayusculas_recortado(const Valor& v) { return priorizar_confianza::normalizar_texto(v); }

// Takes the vector by value, so callers can move theirs in and get the clamped one back. A NaN
// passes through unchanged, because both comparisons with it are false; the caller must replace
// NaN before clamping.
std::vector<double> acotar(std::vector<double> v, double bajo, double alto) {
    for (double& x : v) x = std::min(std::max(x, bajo), alto);
    return v;
}

}  // namespace

std::string clasificar_grupo_impacto(const Tabla& base, std::size_t i) {
    // The group depends on normalised text, so differences of case or outer spaces in the engine
    // do not split a group. The engine ranking in calcular_impacto uses the stored text instead.
    const std::string motor = mayusculas_recortado(pc::celda(base, "motor", i));
    const std::string tipo = mayusculas_recortado(pc::celda(base, "tipo_referencia_economica", i));
    if (motor == "RECUPERAR") return "RECUPERAR_REFERENCIA";
    if (motor == "CRECER") return "CRECER_VALOR_180D";
    if (motor == "ANTICIPAR") return "ANTICIPAR_VALOR_HABITUAL";
    // This engine is split in two by its reference type: a type containing OBSERVAD, whatever its
    // ending, goes to the observed group and every other type, blank included, to the reference
    // group. The two are therefore ranked apart while their samples are large enough.
    if (motor == "VIZAZIZO")
        return tipo.find("OBSERVAD") != std::string::npos ? "PROTEGER_OBSERVADO" : "PROTEGER_REFERENCIA";
    // An engine without a rule of its own still gets a separate group, so "otro motor" becomes
    // "OTRO MOTOR_OTRO"; only a blank engine falls into SIN_MOTOR.
    if (!motor.empty()) return motor + "_OTRO";
    return "SIN_MOTOR";
}

// Works on a copy, leaving the caller's table as it was, and checks the required columns before
// doing any work.
Tabla preparar_base(const Tabla& base) {
    for (const char* c : {"cliente_id_orbel", "motor", "referencia_economica", "referencia_economica_disponible"})
        base.columna(c);  // required: ErrorClave names the absent column
    Tabla t = base.copia();
    const std::size_t n = t.filas();
    std::vector<std::optional<double>> ref(n);
    std::vector<std::string> grupo(n);
    std::vector<bool> positiva(n);
    const Columna& origen = t.columna("referencia_economica");
    const Columna& disponible = t.columna("referencia_economica_disponible");
    for (std::size_t i = 0; i < n; ++i) {
        // A reference that cannot be read as a number becomes missing here rather than zero, which
        // later decides between the no-reference factor and the zero-value factor.
        ref[i] = priorizar_base::numero_seguro(origen.valor(i));
        grupo[i] = clasificar_grupo_impacto(t, i);
        // All three conditions are needed: an amount of 500 flagged as unavailable is not
        // positive, and neither is an available amount of 0 or -20. Only rows that pass take part
        // in the percentiles.
        positiva[i] = priorizar_base::bool_seguro(disponible.valor(i)) && ref[i] && *ref[i] > 0.0;
    }
    // The parsed numbers are stored under the original name, so the ranking and the summaries work
    // on the same values that decided the positive flag.
    t.agregar_columna("referencia_economica", Columna(ref));
    t.agregar_columna("grupo_impacto", Columna(std::move(grupo)));
    t.agregar_columna("impacto_referencia_positiva", Columna(positiva));
    return t;
}

// Each row ends in one of three cases: no usable reference, a reference of zero or less, or a
// positive one. The first two are settled at once with configured factors; positive rows are
// collected and ranked together afterwards, since a percentile needs the whole sample.
Tabla calcular_impacto(const Tabla& base, const ConfigPriorizar& config) {
    Tabla t = preparar_base(base);
    const std::size_t n = t.filas();
    const double peso = config.peso_impacto;
    const std::int64_t minimo = config.impacto_min_muestra_grupo;

    std::vector<double> factor(n, 0.0);
    std::vector<std::string> metodo(n);
    // Stays 0 for rows with a fixed factor, as no sample stands behind them.
    std::vector<std::int64_t> muestra(n, 0);
    const auto ref = t.reales("referencia_economica");
    const auto positiva = t.booleanos("impacto_referencia_positiva");
    const Columna& disponible = t.columna("referencia_economica_disponible");
    std::vector<std::size_t> positivas;
    for (std::size_t i = 0; i < n; ++i) {
        // Both the flag and the number are required, so a row flagged as available but with a
        // missing number is also treated as having no reference.
        if (!priorizar_base::bool_seguro(disponible.valor(i)) || !ref.valido(i)) {
            factor[i] = config.impacto_sin_referencia;
            metodo[i] = METODO_SIN_REFERENCIA;
        } else if (!positiva[i]) {
            factor[i] = config.impacto_valor_cero;
            metodo[i] = METODO_VALOR_CERO;
        } else {
            positivas.push_back(i);
        }
    }

    // Ranking runs on a table holding only the positive rows, so zeros and missing references
    // neither lower the percentiles nor count towards the minimum sample. For references 100, 200,
    // 200 and 400 in one group the ranks are 1, 2.5, 2.5 and 4, which over 4 rows give 0.25,
    // 0.625, 0.625 and 1.
    if (!positivas.empty()) {
        // Percentile ranks (average rank of ties over the count) and sample
        // sizes among the positive rows, by group and by engine as stored.
        Tabla sub;
        sub.agregar_columna("ref", t.columna("referencia_economica").tomar(positivas));
        sub.agregar_columna("grupo", t.columna("grupo_impacto").tomar(positivas));
        sub.agregar_columna("motor", t.columna("motor").tomar(positivas));
        core::plataforma::OpcionesRango por_grupo{true, core::plataforma::MetodoRango::promedio, true, {"grupo"}};
        core::plataforma::OpcionesRango por_motor{true, core::plataforma::MetodoRango::promedio, true, {"motor"}};
        const Columna pct_grupo = core::plataforma::rango(sub, "ref", por_grupo);
        const Columna pct_motor = core::plataforma::rango(sub, "ref", por_motor);
        // The group size is repeated on every row of the group, which keeps it aligned with the
        // percentiles by position.
        const Columna n_grupo = sub.agrupar({"grupo"}, true).transformar(core::plataforma::tamano());
        const Columna n_motor = sub.agrupar({"motor"}, true).transformar(core::plataforma::tamano());
        const auto& pg = pct_grupo.datos<double>();
        const auto& pm = pct_motor.datos<double>();
        for (std::size_t k = 0; k < positivas.size(); ++k) {
            // Position k belongs to the reduced table; this maps it back to the row of the full
            // one.
            const std::size_t i = positivas[k];
            const auto cg = *core::plataforma::entero_desde_valor(n_grupo.valor(k));
            const auto cm = *core::plataforma::entero_desde_valor(n_motor.valor(k));
            // With a minimum of 5, a group of 6 uses its own percentile. A group of 3 in an engine
            // of 8 takes the engine percentile and the fallback method with sample 8. If the
            // engine has only 4, the percentile is still the engine's, but the method marks the
            // sample as small. A lone positive row thus gets factor 1, and the method column is
            // what shows how little supports it.
            if (cg >= minimo) {
                factor[i] = pg[k];
                metodo[i] = METODO_GRUPO;
                muestra[i] = cg;
            } else {
                factor[i] = pm[k];
                metodo[i] = cm >= minimo ? METODO_FALLBACK : METODO_MUESTRA_PEQUENA;
                muestra[i] = cm;
            }
        }
    }

    // A NaN differs from itself, which is what this test detects. It has to come before the clamp,
    // which would let NaN through into the points.
    for (double& f : factor)
        if (f != f) f = 0.0;
    // Percentiles already lie between 0 and 1; the clamp matters for the configured fixed factors,
    // which could lie outside.
    factor = acotar(std::move(factor), 0.0, 1.0);
    std::vector<double> puntos(n);
    for (std::size_t i = 0; i < n; ++i) puntos[i] = factor[i] * peso;
    // The limits are ordered with min and max so that the interval stays valid for a weight of
    // either sign: 30 gives 0 to 30, and -10 gives -10 to 0. With weight 30, a factor of 0.625
    // becomes 18.75 points.
    puntos = acotar(std::move(puntos), std::min(0.0, peso), std::max(0.0, peso));

    t.agregar_columna("factor_impacto", Columna(std::move(factor)));
    t.agregar_columna("puntos_impacto", Columna(std::move(puntos)));
    t.agregar_columna("metodo_impacto", Columna(std::move(metodo)));
    t.agregar_columna("muestra_impacto", Columna(std::move(muestra)));
    t.agregar_columna("peso_impacto", Columna(std::vector<double>(n, peso)));
    return t;
}

// Needs the output of calcular_impacto, since it reads the group, flag, method and points columns.
Tabla construir_resumen_grupos(const Tabla& base) {
    const auto grupo = base.textos("grupo_impacto");
    const auto positiva = base.booleanos("impacto_referencia_positiva");
    const auto metodo = base.textos("metodo_impacto");
    std::map<std::string, std::vector<std::size_t>> por_grupo;
    for (std::size_t i = 0; i < base.filas(); ++i) por_grupo[grupo[i]].push_back(i);

    // One impact group with its row indices; the engine is the text found in the group's first row
    // and serves as label and first sort key.
    struct Fila {
        std::string motor, grupo;
        std::vector<std::size_t> filas;
    };
    std::vector<Fila> orden;
    for (auto& [g, filas] : por_grupo)
        orden.push_back({pc::texto_de(pc::celda(base, "motor", filas.front())), g, filas});
    // The map delivers groups by name only; this reorders them by engine and then by group, so
    // groups of one engine appear together.
    std::stable_sort(orden.begin(), orden.end(), [](const Fila& a, const Fila& b) {
        return std::tie(a.motor, a.grupo) < std::tie(b.motor, b.grupo);
    });

    std::vector<std::string> motores, grupos, metodos;
    std::vector<std::int64_t> filas, con_valor;
    std::vector<std::optional<double>> ref_med, ref_p75, pts_med, pts_p75, pts_max;
    for (const Fila& f : orden) {
        std::vector<std::size_t> pos;
        // A set keeps each method once and in alphabetical order, so the joined text does not
        // depend on row order.
        std::set<std::string> m;
        for (std::size_t i : f.filas) {
            if (positiva[i]) pos.push_back(i);
            m.insert(metodo[i]);
        }
        std::string unidos;
        for (const auto& x : m) unidos += (unidos.empty() ? "" : " | ") + x;
        motores.push_back(f.motor);
        grupos.push_back(f.grupo);
        filas.push_back(static_cast<std::int64_t>(f.filas.size()));
        con_valor.push_back(static_cast<std::int64_t>(pos.size()));
        // Money quantiles use only the positive rows, while the points quantiles below use the
        // whole group, fixed-factor rows included. A group with many zeros can therefore show a
        // high median reference beside low median points.
        ref_med.push_back(pc::cuantil(base, "referencia_economica", pos, 0.5));
        ref_p75.push_back(pc::cuantil(base, "referencia_economica", pos, 0.75));
        pts_med.push_back(pc::cuantil(base, "puntos_impacto", f.filas, 0.5));
        pts_p75.push_back(pc::cuantil(base, "puntos_impacto", f.filas, 0.75));
        pts_max.push_back(pc::cifras(base, "puntos_impacto", f.filas).maximo);
        metodos.push_back(std::move(unidos));
    }
    Tabla r;
    r.agregar_columna("grupo_impacto", Columna(std::move(grupos)));
    r.agregar_columna("motor", Columna(std::move(motores)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    r.agregar_columna("con_valor_positivo", Columna(std::move(con_valor)));
    r.agregar_columna("referencia_mediana", Columna(ref_med));
    r.agregar_columna("referencia_p75", Columna(ref_p75));
    r.agregar_columna("puntos_impacto_mediana", Columna(pts_med));
    r.agregar_columna("puntos_impacto_p75", Columna(pts_p75));
    r.agregar_columna("puntos_impacto_max", Columna(pts_max));
    r.agregar_columna("metodos", Columna(std::move(metodos)));
    return r;
}

Tabla construir_resumen_motores(const Tabla& base) {
    std::vector<std::string> motor;
    std::vector<std::int64_t> filas, con_ref, con_valor;
    std::vector<std::optional<double>> factor_med, pts_med, pts_p75, pts_max;
    const auto positiva = base.booleanos("impacto_referencia_positiva");
    const Columna& disponible = base.columna("referencia_economica_disponible");
    // Output follows the order of the fixed engine list. Engines without rows are skipped, and
    // rows whose engine is not in the list are left out, so the row counts need not add up to the
    // table's total.
    for (const char* m : pc::MOTORES) {
        const auto del_motor = pc::filas_iguales(base, "motor", m);
        if (del_motor.empty()) continue;
        std::int64_t r = 0, p = 0;
        for (std::size_t i : del_motor) {
            // Counts the availability flag alone, whereas the positive count also demands a
            // readable amount above zero; the second can never exceed the first.
            r += priorizar_base::bool_seguro(disponible.valor(i)) ? 1 : 0;
            p += positiva[i] ? 1 : 0;
        }
        motor.emplace_back(m);
        filas.push_back(static_cast<std::int64_t>(del_motor.size()));
        con_ref.push_back(r);
        con_valor.push_back(p);
        factor_med.push_back(pc::cuantil(base, "factor_impacto", del_motor, 0.5));
        pts_med.push_back(pc::cuantil(base, "puntos_impacto", del_motor, 0.5));
        pts_p75.push_back(pc::cuantil(base, "puntos_impacto", del_motor, 0.75));
        pts_max.push_back(pc::cifras(base, "puntos_impacto", del_motor).maximo);
    }
    Tabla r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    r.agregar_columna("con_referencia", Columna(std::move(con_ref)));
    r.agregar_columna("con_valor_positivo", Columna(std::move(con_valor)));
    r.agregar_columna("factor_mediana", Columna(factor_med));
    r.agregar_columna("puntos_mediana", Columna(pts_med));
    r.agregar_columna("puntos_p75", Columna(pts_p75));
    r.agregar_columna("puntos_max", Columna(pts_max));
    return r;
}

Json construir_validacion(const Tabla& base, const ConfigPriorizar& config) {
    const auto todas = pc::todas(base);
    const auto ref = base.reales("referencia_economica");
    const auto pts = base.reales("puntos_impacto");
    const Columna& disponible = base.columna("referencia_economica_disponible");
    std::int64_t sin_ref = 0, cero = 0, nulos = 0;
    // Starts true and is only ever cleared, so an empty table passes as in range.
    bool en_rango = true;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        const bool d = priorizar_base::bool_seguro(disponible.valor(i));
        if (!d) ++sin_ref;
        // A row flagged as available whose number is missing enters neither this count nor the one
        // above, although calcular_impacto gives it the no-reference factor.
        if (d && ref.valido(i) && ref[i] <= 0.0) ++cero;
        if (!pts.valido(i)) ++nulos;
        // A null score also breaks the range check, besides being counted on its own.
        if (!pts.valido(i) || pts[i] < 0.0 || pts[i] > config.peso_impacto) en_rango = false;
    }
    const pc::Cifras p = pc::cifras(base, "puntos_impacto", todas);
    Json v = Json::object();
    v["filas"] = static_cast<std::int64_t>(base.filas());
    v["clientes"] = pc::distintos(base, "cliente_id_orbel", todas);
    v["sin_referencia"] = sin_ref;
    v["valor_cero"] = cero;
    v["puntajes_nulos"] = nulos;
    v["puntos_min"] = pc::json_de(p.minimo);
    v["puntos_max"] = pc::json_de(p.maximo);
    v["todos_en_rango"] = en_rango;
    v["grupos_impacto"] = pc::distintos(base, "grupo_impacto", todas);
    return v;
}

// The memo key is shared through the context, so steps asking for this key and type work with the
// same configuration object.
std::shared_ptr<const ConfigPriorizar> config_del_contexto(const ContextoAnalisis& ctx) {
    return ctx.memo<ConfigPriorizar>(
        "config_priorizar", [&] { return core::config_priorizar::obtener_config_priorizar(ctx.empresa_id()); });
}

// The points are calculated before the summaries and the validation, which all read r.base with
// its new columns. The cut date is copied from the base value step, so it matches the rows being
// scored.
std::shared_ptr<const ResultadoImpacto> ejecutar_priorizar_impacto(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoImpacto>("priorizar_impacto", [&] {
        const auto config = config_del_contexto(ctx);
        const auto base_valor = priorizar_base_valor::ejecutar_priorizar_base_valor(ctx);
        ResultadoImpacto r;
        r.empresa_id = ctx.empresa_id();
        r.fecha_corte = base_valor->fecha_corte;
        r.config = *config;
        r.base = calcular_impacto(base_valor->base, *config);
        r.resumen_grupos = construir_resumen_grupos(r.base);
        r.resumen_motores = construir_resumen_motores(r.base);
        r.validacion = construir_validacion(r.base, *config);
        return r;
    });
}

// Loads a context and delegates; a caller that already holds one should use the other overload, so
// that its memoised steps are reused.
std::shared_ptr<const ResultadoImpacto> ejecutar_priorizar_impacto(std::int64_t empresa_id,
                                                                   std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_impacto(*ctx);
}

void mostrar_resultados(const ResultadoImpacto& r) {
    std::string s = "PRIORIZAR - COMPONENTE IMPACTO\nVersión: " + r.version +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) +
                    "\nPuntos máximos de impacto: " + core::plataforma::texto_real(r.config.peso_impacto) +
                    "\nPrincipio: cada monto se ubica dentro de su grupo económico comparable; no se comparan montos "
                    "entre motores.\n\nValidación:\n" +
                    pc::texto_registro(r.validacion);
    s += "\nResumen por grupo:\n" +
         pc::texto_tabla(r.resumen_grupos, r.resumen_grupos.nombres(), r.resumen_grupos.filas());
    s += "\nResumen por motor:\n" +
         pc::texto_tabla(r.resumen_motores, r.resumen_motores.nombres(), r.resumen_motores.filas());
    // Points tie easily, as the highest untied reference of each ranked group reaches the full
    // weight; the money reference breaks those ties for display only and does not change the
    // score.
    const Tabla top = pc::primeras(
        r.base, {core::plataforma::desc("puntos_impacto"), core::plataforma::desc("referencia_economica")}, 40);
    s += "\nFilas con más puntos de impacto:\n" +
         pc::texto_tabla(top,
                         {"cliente_id_orbel", "motor", "grupo_impacto", "referencia_economica", "factor_impacto",
                          "puntos_impacto", "metodo_impacto", "muestra_impacto"},
                         top.filas());
    s += "\nNota: estos son solo los puntos de impacto; el score final suma confianza, urgencia y accionabilidad.";
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_impacto
