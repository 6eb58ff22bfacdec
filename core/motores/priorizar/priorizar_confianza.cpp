/*
 * Scores each engine row by its source confidence class and reports on the scores. The context
 * overload of the run function takes the impact step's table, and calcular_confianza works on a
 * copy with the normalized class, factor, points and method text appended. Both summaries and the
 * validation read those appended columns, so they can only run on that enriched table. Class text
 * passes through one normalizer before the lookup, the grouping and the counts, which keeps the
 * three in agreement. The printing function works from the finished result and computes no scores.
 */
#include "core/motores/priorizar/priorizar_confianza.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_impacto.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_confianza {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::Columna;

// The listed classes in summary order; the empty class comes after them.
const std::vector<std::string> CLASES = {"ALTA", "MEDIA", "BAJA", "PRELIMINAR", "INSUFICIENTE", ""};

// The index in CLASES doubles as the sort rank: ALTA gives 0, INSUFICIENTE 4 and the empty class
// 5. A text outside the list gives 99, so it sorts after the empty class. Reordering or extending
// CLASES also moves the limit of 5 that sin_clasificar tests.
int posicion_clase(const std::string& clase) {
    const auto it = std::find(CLASES.begin(), CLASES.end(), clase);
    return it == CLASES.end() ? 99 : static_cast<int>(it - CLASES.begin());
}

// Neither one of the four graded classes nor INSUFICIENTE.
bool sin_clasificar(const std::string& clase) { return posicion_clase(clase) >= 5; }

// Row counts per class. INSUFICIENTE has no counter here, so the five figures can add up to less
// than the number of rows.
struct Conteos {
    std::int64_t alta = 0, media = 0, baja = 0, preliminar = 0, sin_clasificar = 0;
};

// Needs confianza_normalizada, so the table must come from calcular_confianza. The entries of
// filas are row indices of base, not positions within a group.
Conteos contar_clases(const Tabla& base, std::span<const std::size_t> filas) {
    const auto clase = base.textos("confianza_normalizada");
    Conteos c;
    for (std::size_t i : filas) {
        // The comparisons are exact because the column already holds trimmed upper-case text.
        // INSUFICIENTE has position 4, fails the last test and leaves all the counters unchanged.
        const std::string& k = clase[i];
        if (k == "ALTA") ++c.alta;
        else if (k == "MEDIA") ++c.media;
        else if (k == "BAJA") ++c.baja;
        else if (k == "PRELIMINAR") ++c.preliminar;
        else if (sin_clasificar(k)) ++c.sin_clasificar;
    }
    return c;
}

}  // namespace

// A missing value becomes the empty text, which later code treats as a class of its own. For
// instance, " alta " and "ALTA" both end as "ALTA" and therefore share one factor and one summary
// group.
std::string normalizar_texto(const Valor& valor) {
    return core::plataforma::mayusculas(core::plataforma::recortar(pc::texto_de(valor)));
}

// Returns the configured number as it stands; the limits 0 and 1 are applied by
// calcular_confianza, not here.
double obtener_factor_confianza(const Valor& confianza, const ConfigPriorizar& config) {
    const std::map<std::string, double> factores = {
        {"ALTA", config.confianza_alta},
        {"MEDIA", config.confianza_media},
        {"BAJA", config.confianza_baja},
        {"PRELIMINAR", config.confianza_preliminar},
        {"INSUFICIENTE", config.confianza_sin_clasificar},
    };
    // INSUFICIENTE and the fallback lead to the same parameter, so the factor alone cannot tell an
    // insufficient class from an unknown one. The normalized class column keeps that difference.
    const auto it = factores.find(normalizar_texto(confianza));
    return it == factores.end() ? config.confianza_sin_clasificar : it->second;
}

// Cells are read through celda, so an absent type column acts like an empty type and simply drops
// the middle part, as in "CRECER | BAJA". The empty class is tested first, which means a row with
// a type but no class still gets the unclassified text.
std::string obtener_metodo_confianza(const Tabla& base, std::size_t i) {
    const std::string clase = normalizar_texto(pc::celda(base, "confianza_fuente", i));
    const std::string tipo = normalizar_texto(pc::celda(base, "tipo_confianza_fuente", i));
    const std::string motor = normalizar_texto(pc::celda(base, "motor", i));
    if (clase.empty()) return "SIN CLASIFICACION DE CONFIANZA";
    if (!tipo.empty()) return motor + " | " + tipo + " | " + clase;
    return motor + " | " + clase;
}

// Requires confianza_fuente in base. The input table is left as it was, because the new columns go
// onto the copy.
Tabla calcular_confianza(const Tabla& base, const ConfigPriorizar& config) {
    Tabla t = base.copia();
    const double peso = config.peso_confianza;
    const std::size_t n = t.filas();
    // This refers to a column inside t, so the loop finishes its reads before any column is
    // appended to that table.
    const Columna& fuente = t.columna("confianza_fuente");

    std::vector<std::string> normalizada(n), metodo(n);
    std::vector<double> factor(n), puntos(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Valor v = fuente.valor(i);
        normalizada[i] = normalizar_texto(v);
        double f = obtener_factor_confianza(v, config);
        // A NaN is the only value that differs from itself. It must be replaced before the limits
        // are applied, because both std::max and std::min would hand a NaN in their first argument
        // straight through.
        if (f != f) f = config.confianza_sin_clasificar;
        // Keeps the factor within 0 and 1 even when a parameter lies outside: 1.3 becomes 1.0 and
        // -0.2 becomes 0.0.
        factor[i] = std::min(std::max(f, 0.0), 1.0);
        // With a weight of 20, a factor of 0.8 gives 16 points and a factor of 1.0 gives the full
        // 20. The outer limits hold the product to the range that construir_validacion checks
        // afterwards.
        puntos[i] = std::min(std::max(factor[i] * peso, 0.0), peso);
        metodo[i] = obtener_metodo_confianza(t, i);
    }
    t.agregar_columna("confianza_normalizada", Columna(std::move(normalizada)));
    t.agregar_columna("factor_confianza", Columna(std::move(factor)));
    t.agregar_columna("puntos_confianza", Columna(std::move(puntos)));
    t.agregar_columna("peso_confianza", Columna(std::vector<double>(n, peso)));
    t.agregar_columna("metodo_confianza", Columna(std::move(metodo)));
    // Guarantees the column for readers of the output even when the input lacks it; existing
    // values are left alone and take no part in the points.
    if (!t.tiene_columna("crecer_probabilidad_conservadora_180d"))
        t.agregar_columna("crecer_probabilidad_conservadora_180d", Columna(core::plataforma::TipoColumna::real, n));
    // The flag is false on each row because the loop above never reads the probability.
    // construir_validacion reads this column back and reports any true value.
    t.agregar_columna("probabilidad_comercial_usada_en_confianza", Columna(std::vector<bool>(n, false)));
    return t;
}

// Engines are matched by exact text against MOTORES, so rows of an engine outside that list do not
// appear. The group object holds a reference to base, which must stay alive until agregar_a has
// run.
Tabla construir_resumen_motor_confianza(const Tabla& base) {
    std::vector<std::string> motor, confianza;
    pc::ResumenGrupos grupos(base, "factor_confianza", "puntos_confianza", {"puntos_impacto"});
    const auto clase = base.textos("confianza_normalizada");
    for (const char* m : pc::MOTORES) {
        const auto del_motor = pc::filas_iguales(base, "motor", m);
        if (del_motor.empty()) continue;
        // Pairs of rank and text sort by rank first and by text second, so unknown classes, which
        // share rank 99, come out alphabetically. After sorting, equal pairs are adjacent and
        // unique can remove the repeats: MEDIA, ALTA, MEDIA becomes ALTA, MEDIA.
        std::vector<std::pair<int, std::string>> clases;
        for (std::size_t i : del_motor) clases.emplace_back(posicion_clase(clase[i]), clase[i]);
        std::sort(clases.begin(), clases.end());
        clases.erase(std::unique(clases.begin(), clases.end()), clases.end());
        for (const auto& [pos, k] : clases) {
            // Grouping by normalized class is what lets ResumenGrupos take factor and points from
            // the first row, since both depend only on that class and the configuration.
            std::vector<std::size_t> grupo;
            for (std::size_t i : del_motor)
                if (clase[i] == k) grupo.push_back(i);
            // The label vectors and the group object grow together, one entry per group, so the
            // columns line up when they are joined below.
            motor.emplace_back(m);
            // Only the empty class gets the substitute label; an unknown text is shown as it is.
            confianza.push_back(k.empty() ? "SIN CLASIFICAR" : k);
            grupos.anexar(grupo);
        }
    }
    Tabla r;
    // With no listed engine present the result is a table without columns, not one with empty
    // columns.
    if (motor.empty()) return r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("confianza", Columna(std::move(confianza)));
    grupos.agregar_a(r, "factor_confianza", "puntos_confianza", {"impacto_mediana"});
    return r;
}

// An engine without rows is skipped, so each summary row has at least one row behind it. All
// vectors get one entry per engine in the same pass and must stay equal in length.
Tabla construir_resumen_motores(const Tabla& base) {
    std::vector<std::string> motor;
    std::vector<std::int64_t> filas, alta, media, baja, preliminar, sin;
    pc::ColumnasCifras puntos;
    for (const char* m : pc::MOTORES) {
        const auto del_motor = pc::filas_iguales(base, "motor", m);
        if (del_motor.empty()) continue;
        const Conteos c = contar_clases(base, del_motor);
        const pc::Cifras p = pc::cifras(base, "puntos_confianza", del_motor);
        motor.emplace_back(m);
        filas.push_back(static_cast<std::int64_t>(del_motor.size()));
        alta.push_back(c.alta);
        media.push_back(c.media);
        baja.push_back(c.baja);
        preliminar.push_back(c.preliminar);
        sin.push_back(c.sin_clasificar);
        puntos.anexar(p);
    }
    Tabla r;
    if (motor.empty()) return r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    r.agregar_columna("confianza_alta", Columna(std::move(alta)));
    r.agregar_columna("confianza_media", Columna(std::move(media)));
    r.agregar_columna("confianza_baja", Columna(std::move(baja)));
    r.agregar_columna("confianza_preliminar", Columna(std::move(preliminar)));
    r.agregar_columna("sin_clasificar", Columna(std::move(sin)));
    puntos.agregar_a(r);
    return r;
}

// Covers all rows, including those of engines that the two summaries leave out. The config must be
// the one used for scoring, since its weight is the upper limit of the range check.
ValidacionConfianza construir_validacion(const Tabla& base, const ConfigPriorizar& config) {
    const auto todas = pc::todas(base);
    const Conteos c = contar_clases(base, todas);
    const pc::Cifras p = pc::cifras(base, "puntos_confianza", todas);
    const auto pts = base.reales("puntos_confianza");
    const auto usada = base.booleanos("probabilidad_comercial_usada_en_confianza");
    ValidacionConfianza v;
    v.filas = static_cast<std::int64_t>(base.filas());
    v.clientes = pc::distintos(base, "cliente_id_orbel", todas);
    v.confianza_alta = c.alta;
    v.confianza_media = c.media;
    v.confianza_baja = c.baja;
    v.confianza_preliminar = c.preliminar;
    v.sin_clasificar = c.sin_clasificar;
    v.puntos_min = p.minimo;
    v.puntos_max = p.maximo;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        if (!pts.valido(i)) ++v.puntajes_nulos;
        // Validity is tested before the value is read. A missing score counts both as null and as
        // out of range, while an empty table keeps the initial true.
        if (!pts.valido(i) || pts[i] < 0.0 || pts[i] > config.peso_confianza) v.todos_en_rango = false;
        if (usada.valido(i) && usada[i]) v.probabilidad_crecer_usada_en_score = true;
    }
    return v;
}

// The impact result supplies both the cut-off date and the rows, so this step cannot drift to
// another date. Inside, the enriched table has to exist before the summaries and the validation,
// which all read r.base.
std::shared_ptr<const ResultadoConfianza> ejecutar_priorizar_confianza(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoConfianza>("priorizar_confianza", [&] {
        const auto config = priorizar_impacto::config_del_contexto(ctx);
        const auto impacto = priorizar_impacto::ejecutar_priorizar_impacto(ctx);
        ResultadoConfianza r;
        r.empresa_id = ctx.empresa_id();
        r.fecha_corte = impacto->fecha_corte;
        r.config = *config;
        r.base = calcular_confianza(impacto->base, *config);
        r.resumen_motor_confianza = construir_resumen_motor_confianza(r.base);
        r.resumen_motores = construir_resumen_motores(r.base);
        r.validacion = construir_validacion(r.base, *config);
        return r;
    });
}

// Loads a context for the company and date, then hands over to the overload above, so both entry
// points share one calculation.
std::shared_ptr<const ResultadoConfianza> ejecutar_priorizar_confianza(std::int64_t empresa_id,
                                                                       std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_confianza(*ctx);
}

void mostrar_resultados(const ResultadoConfianza& r) {
    const auto& v = r.validacion;
    // The ordered JSON type keeps the keys in the order written here, which sets the order of the
    // printed lines. Missing minimum or maximum points become null.
    nlohmann::ordered_json j = {{"filas", v.filas},
                                {"clientes", v.clientes},
                                {"confianza_alta", v.confianza_alta},
                                {"confianza_media", v.confianza_media},
                                {"confianza_baja", v.confianza_baja},
                                {"confianza_preliminar", v.confianza_preliminar},
                                {"sin_clasificar", v.sin_clasificar},
                                {"puntajes_nulos", v.puntajes_nulos},
                                {"puntos_min", pc::json_de(v.puntos_min)},
                                {"puntos_max", pc::json_de(v.puntos_max)},
                                {"todos_en_rango", v.todos_en_rango},
                                {"probabilidad_crecer_usada_en_score", v.probabilidad_crecer_usada_en_score}};
    std::string s = "PRIORIZAR - COMPONENTE CONFIANZA\nVersión: " + r.version +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) +
                    "\nPuntos máximos de confianza: " + core::plataforma::texto_real(r.config.peso_confianza) +
                    "\nConfianza mide la calidad de la evidencia del motor, no una probabilidad comercial.\n\n"
                    "Validación:\n" +
                    pc::texto_registro(j);
    // Passing the table's own names and row count prints it in full.
    s += "\nResumen por motor y confianza:\n" + pc::texto_tabla(r.resumen_motor_confianza,
                                                                r.resumen_motor_confianza.nombres(),
                                                                r.resumen_motor_confianza.filas());
    s += "\nResumen por motor:\n" +
         pc::texto_tabla(r.resumen_motores, r.resumen_motores.nombres(), r.resumen_motores.filas());
    // Rows of one class share the same confidence points, so the impact points decide the order
    // within them; at most 50 rows are kept.
    const Tabla top = pc::primeras(
        r.base, {core::plataforma::desc("puntos_confianza"), core::plataforma::desc("puntos_impacto")}, 50);
    s += "\nFilas con más puntos de confianza:\n" +
         pc::texto_tabla(top,
                         {"cliente_id_orbel", "motor", "confianza_fuente", "factor_confianza", "puntos_confianza",
                          "puntos_impacto", "metodo_confianza"},
                         top.filas());
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_confianza
