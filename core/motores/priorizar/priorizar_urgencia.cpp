/*
 * Converts the urgency label of each engine row into a factor between 0 and 1 and multiplies it by
 * the urgency weight to get points. ejecutar_priorizar_urgencia takes the rows from the confianza
 * result of the same context, lets calcular_urgencia append the urgency columns, and then builds
 * two summaries and a validation record from them. Labels are compared after normalizar_texto, and
 * one outside the known set gets the configured unclassified factor instead of an error. Amounts
 * play no part in the points.
 */
#include "core/motores/priorizar/priorizar_urgencia.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_confianza.hpp"
#include "core/motores/priorizar/priorizar_impacto.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::priorizar_urgencia {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::Columna;
using Json = nlohmann::ordered_json;

// The nine known labels with their factors under `config`.
std::map<std::string, double> factores(const ConfigPriorizar& c) {
    // Lookup is by exact normalised text, so the keys carry no accents. A label added here is also
    // recognised by conocida, which uses the same map.
    return {
        {"CRITICO", c.urgencia_critico}, {"ALTO", c.urgencia_alto},         {"MEDIO", c.urgencia_medio},
        {"BAJO", c.urgencia_bajo},       {"HOY", c.urgencia_hoy},           {"MUY PROXIMA", c.urgencia_muy_proxima},
        {"PROXIMA", c.urgencia_proxima}, {"PREPARAR", c.urgencia_preparar}, {"NO INMEDIATA", c.urgencia_no_inmediata}};
}

bool conocida(const std::string& etiqueta) {
    // Only the keys matter, so a default configuration will do, and the map is built once. The
    // argument has to be normalised already.
    static const std::map<std::string, double> vacio = factores(ConfigPriorizar{});
    return vacio.count(etiqueta) > 0;
}

}  // namespace

double obtener_factor_urgencia(const Valor& urgencia, const ConfigPriorizar& config) {
    const auto f = factores(config);
    const auto it = f.find(normalizar_texto(urgencia));
    // Tests for the key and not for the value, so a known label configured with factor 0 keeps its
    // 0 and is not taken for unclassified.
    return it == f.end() ? config.urgencia_sin_clasificar : it->second;
}

// Builds a readable trace of how the row was classified; the points do not depend on it. ANTICIPAR
// with label HOY gives "ANTICIPAR | PROXIMIDAD TEMPORAL | HOY".
std::string obtener_metodo_urgencia(const Tabla& base, std::size_t i) {
    const std::string e = normalizar_texto(pc::celda(base, "motor", i));
    const std::string u = normalizar_texto(pc::celda(base, "urgencia_fuente", i));
    // Has to come first: otherwise a row without a label would get an engine text ending in an
    // empty part, or for CRECER a text that hides the gap.
    if (u.empty()) return e + " | SIN CLASIFICACION";
    if (e == "RECUPERAR" || e == "VIZAZIZO") return e + " | NIVEL OPERATIVO | " + u;
    if (e == "ANTICIPAR") return e + " | PROXIMIDAD TEMPORAL | " + u;
    // The label is left out for this engine, though its points still follow the label like those
    // of any other.
    if (e == "CRECER") return e + " | OPORTUNIDAD NO INMEDIATA";
    return e + " | " + u;
}

// Every row gets points, including one with an empty or unknown label, so the new columns hold no
// missing values. The input table is not changed.
Tabla calcular_urgencia(const Tabla& base, const ConfigPriorizar& config) {
    Tabla t = base.copia();
    const std::size_t n = t.filas();
    const double peso = config.peso_urgencia;
    std::vector<std::string> normalizada(n), metodo(n);
    std::vector<double> factor(n), puntos(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Valor v = pc::celda(t, "urgencia_fuente", i);
        normalizada[i] = normalizar_texto(v);
        double f = obtener_factor_urgencia(v, config);
        // NaN is the only value unequal to itself. It would pass through the min and max below
        // unchanged, because comparisons with it are false.
        if (f != f) f = config.urgencia_sin_clasificar;
        factor[i] = std::min(std::max(f, 0.0), 1.0);
        // A factor of 0.6 with weight 20 gives 12 points. The bounds are built with min and max so
        // that they stay in order even for a negative weight, where the range runs from the weight
        // up to 0.
        puntos[i] = std::min(std::max(factor[i] * peso, std::min(0.0, peso)), std::max(0.0, peso));
        metodo[i] = obtener_metodo_urgencia(t, i);
    }
    t.agregar_columna("urgencia_normalizada", Columna(std::move(normalizada)));
    t.agregar_columna("factor_urgencia", Columna(std::move(factor)));
    t.agregar_columna("puntos_urgencia", Columna(std::move(puntos)));
    t.agregar_columna("peso_urgencia", Columna(std::vector<double>(n, peso)));
    t.agregar_columna("metodo_urgencia", Columna(std::move(metodo)));
    return t;
}

// One row per engine and label: engines in the order of pc::MOTORES, labels sorted within each.
// The base must already carry the impact and confidence points.
Tabla construir_resumen_motor_urgencia(const Tabla& base) {
    std::vector<std::string> motor, urgencia;
    pc::ResumenGrupos grupos(base, "factor_urgencia", "puntos_urgencia", {"puntos_impacto", "puntos_confianza"});
    const auto etiqueta = base.textos("urgencia_normalizada");
    for (const char* m : pc::MOTORES) {
        std::map<std::string, std::vector<std::size_t>> por_etiqueta;  // code-point order, "" first
        for (std::size_t i : pc::filas_iguales(base, "motor", m)) por_etiqueta[etiqueta[i]].push_back(i);
        for (const auto& [u, grupo] : por_etiqueta) {
            motor.emplace_back(m);
            // Only the empty label is renamed. An unknown but non-empty one keeps its own text,
            // even though it was scored with the unclassified factor.
            urgencia.push_back(u.empty() ? "SIN CLASIFICAR" : u);
            // Must be called once for each engine and label pushed above, or the figures would
            // shift against their rows.
            grupos.anexar(grupo);
        }
    }
    Tabla r;
    // Without groups the result is a table with no columns at all, so readers cannot count on
    // finding them by name.
    if (motor.empty()) return r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("urgencia", Columna(std::move(urgencia)));
    // The two median names match by position the extra columns given to the constructor: impact
    // first, then confidence.
    grupos.agregar_a(r, "factor_urgencia", "puntos_urgencia", {"impacto_mediana", "confianza_mediana"});
    return r;
}

// Collapses the labels into one row per engine; engines without rows are skipped, and the point
// figures are appended in step with the names.
Tabla construir_resumen_motores(const Tabla& base) {
    std::vector<std::string> motor;
    std::vector<std::int64_t> filas, distintas;
    pc::ColumnasCifras puntos;
    for (const char* m : pc::MOTORES) {
        const auto del_motor = pc::filas_iguales(base, "motor", m);
        if (del_motor.empty()) continue;
        const pc::Cifras p = pc::cifras(base, "puntos_urgencia", del_motor);
        motor.emplace_back(m);
        filas.push_back(static_cast<std::int64_t>(del_motor.size()));
        distintas.push_back(pc::distintos(base, "urgencia_normalizada", del_motor));
        puntos.anexar(p);
    }
    Tabla r;
    if (motor.empty()) return r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    r.agregar_columna("urgencias_distintas", Columna(std::move(distintas)));
    puntos.agregar_a(r);
    return r;
}

Json construir_validacion(const Tabla& base, const ConfigPriorizar& config) {
    const auto todas = pc::todas(base);
    const auto etiqueta = base.textos("urgencia_normalizada");
    const auto pts = base.reales("puntos_urgencia");
    std::int64_t sin = 0, nulos = 0;
    bool en_rango = true;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        // Empty and unknown labels both count as unclassified: labels "", "HOY" and "XYZ" give
        // sin_clasificar 2 and urgencias_distintas 3.
        if (!conocida(etiqueta.valido(i) ? etiqueta[i] : std::string())) ++sin;
        if (!pts.valido(i)) ++nulos;
        // The upper bound is the configured weight, so this has to be the same configuration that
        // calcular_urgencia used.
        if (!pts.valido(i) || pts[i] < 0.0 || pts[i] > config.peso_urgencia) en_rango = false;
    }
    const pc::Cifras p = pc::cifras(base, "puntos_urgencia", todas);
    Json v = Json::object();
    v["filas"] = static_cast<std::int64_t>(base.filas());
    v["clientes"] = pc::distintos(base, "cliente_id_orbel", todas);
    // The empty label counts as a value here.
    std::set<std::string> distintas;
    for (std::size_t i : todas) distintas.insert(etiqueta.valido(i) ? etiqueta[i] : std::string());
    v["urgencias_distintas"] = static_cast<std::int64_t>(distintas.size());
    v["sin_clasificar"] = sin;
    v["puntajes_nulos"] = nulos;
    v["puntos_min"] = pc::json_de(p.minimo);
    v["puntos_max"] = pc::json_de(p.maximo);
    v["todos_en_rango"] = en_rango;
    return v;
}

// The result is memoised per context, and the confianza step is requested through the same context
// so that both work on the same data.
std::shared_ptr<const ResultadoUrgencia> ejecutar_priorizar_urgencia(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoUrgencia>("priorizar_urgencia", [&] {
        const auto config = priorizar_impacto::config_del_contexto(ctx);
        const auto confianza = priorizar_confianza::ejecutar_priorizar_confianza(ctx);
        ResultadoUrgencia r;
        r.empresa_id = ctx.empresa_id();
        r.fecha_corte = confianza->fecha_corte;
        r.config = *config;
        // Keeps the incoming columns and adds the urgency ones. The summaries and the validation
        // below read those, so they have to follow.
        r.base = calcular_urgencia(confianza->base, *config);
        r.resumen_motor_urgencia = construir_resumen_motor_urgencia(r.base);
        r.resumen_motores = construir_resumen_motores(r.base);
        r.validacion = construir_validacion(r.base, *config);
        return r;
    });
}

std::shared_ptr<const ResultadoUrgencia> ejecutar_priorizar_urgencia(std::int64_t empresa_id,
                                                                     std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_urgencia(*ctx);
}

// Both summaries pass their own row count as the limit and are printed whole.
void mostrar_resultados(const ResultadoUrgencia& r) {
    std::string s = "PRIORIZAR - COMPONENTE URGENCIA\nVersión: " + r.version +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) +
                    "\nPuntos máximos de urgencia: " + core::plataforma::texto_real(r.config.peso_urgencia) +
                    "\nPrincipio: la urgencia mide qué tan pronto una señal requiere atención comercial; no depende "
                    "de montos.\n\nValidación:\n" +
                    pc::texto_registro(r.validacion);
    s +=
        "\nResumen por motor y urgencia:\n" +
        pc::texto_tabla(r.resumen_motor_urgencia, r.resumen_motor_urgencia.nombres(), r.resumen_motor_urgencia.filas());
    s += "\nResumen por motor:\n" +
         pc::texto_tabla(r.resumen_motores, r.resumen_motores.nombres(), r.resumen_motores.filas());
    // Points depend only on the label, so many rows tie; confidence and then impact decide which
    // of them make the 50.
    const Tabla top =
        pc::primeras(r.base,
                     {core::plataforma::desc("puntos_urgencia"), core::plataforma::desc("puntos_confianza"),
                      core::plataforma::desc("puntos_impacto")},
                     50);
    s += "\nFilas con más puntos de urgencia:\n" +
         pc::texto_tabla(top,
                         {"cliente_id_orbel", "cliente", "motor", "senal_principal", "urgencia_fuente",
                          "urgencia_normalizada", "puntos_urgencia", "dias_objetivo", "metodo_urgencia"},
                         top.filas());
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_urgencia
