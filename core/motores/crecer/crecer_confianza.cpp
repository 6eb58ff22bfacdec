// CRECER, confidence layer: adaptive parameters, the conservative decision
// table, the confidence ranking and the summary per class.
#include "core/motores/crecer/crecer_confianza.hpp"

#include <cmath>
#include <unordered_set>

#include "core/motores/crecer/crecer_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::crecer_confianza {

using core::plataforma::Columna;
using core::plataforma::asc;
using core::plataforma::desc;

namespace {

// Grades cross-sell candidates by the strength of their evidence and orders them within each
// client. The thresholds come first, from the configured number of comparables and from the
// quartiles of the whole candidate table; each row is then classified against them, and the sorted
// rows get their rank. The class summary and the printout read the columns added in that step, so
// they work on its output and not on the incoming candidates. An empty candidate table passes
// through without those columns, and the later steps check the row count before touching them.
const char* const CLASES[] = {"BAJA", "MEDIA", "ALTA"};

using crecer_detalle::numeros;

// Drops nulls, so the quartiles rest on known values only. The rows with a null are judged later,
// by the weakness checks.
std::vector<double> presentes(const Tabla& t, const std::string& col) {
    std::vector<double> r;
    for (const auto& v : numeros(t, col))
        if (v) r.push_back(*v);
    return r;
}

RegistroConfianza calcular(const ContextoAnalisis& ctx) {
    const auto ev = crecer_crosssell_calidad::ejecutar_crecer_crosssell_calidad(ctx);
    RegistroConfianza r;
    // Runs before r.config is read in the next step, as the thresholds depend on that
    // configuration.
    crecer_detalle::copiar_cabecera(r, ctx.empresa_id(), *ev);
    auto conf = agregar_confianza_crecer(ev->candidatos_calidad, r.config);
    r.candidatos = std::move(conf.candidatos);
    r.parametros_confianza = conf.parametros;
    // Reads the class column, so it takes the graded table in r.candidatos and not the candidates
    // of the previous stage.
    r.estadisticas = calcular_estadisticas_confianza(r.candidatos);
    return r;
}

}  // namespace

// Support limits scale with max_comparables, while the consensus and similarity limits follow the
// data. Since the quartiles cover the table passed in, grading a subset of the candidates can give
// a row another class than grading them all.
ParametrosConfianza calcular_parametros_confianza(const Tabla& candidatos, const ConfigCrecer& config) {
    const std::int64_t m = config.max_comparables;
    if (m <= 0) throw core::plataforma::ErrorValor("max_comparables debe ser mayor que cero.");
    ParametrosConfianza p;
    p.max_comparables = m;
    // A fifth of the maximum, rounded down, but at least 1: a product backed by a single
    // comparable is low support whatever the configuration.
    p.soporte_bajo_max = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(static_cast<double>(m) * 0.2)));
    // Three fifths of the maximum, rounded up, at least one above the low limit and at most m.
    // With m = 10 the limits are 2 and 6, so 3 to 5 is the middle band. With m = 2 they are 1 and
    // 2 and no middle band is left.
    p.soporte_alto_min = std::min<std::int64_t>(
        std::max<std::int64_t>(p.soporte_bajo_max + 1,
                               static_cast<std::int64_t>(std::ceil(static_cast<double>(m) * 0.6))),
        m);
    if (candidatos.filas() > 0) {
        auto consenso = presentes(candidatos, "consenso_ponderado");
        auto similitud = presentes(candidatos, "similitud_media_soporte");
        p.consenso_p25 = crecer_detalle::cuantil(consenso, 0.25);
        p.consenso_p50 = crecer_detalle::cuantil(consenso, 0.5);
        p.similitud_p25 = crecer_detalle::cuantil(similitud, 0.25);
        p.similitud_p50 = crecer_detalle::cuantil(similitud, 0.5);
    }
    // When the two quartiles coincide, the test against P25 would mark at least half of the known
    // values as weak, so the signal is switched off. The similarity signal follows the same rule
    // on its own quartiles.
    p.penalizar_consenso = p.consenso_p25 < p.consenso_p50;
    p.penalizar_similitud = p.similitud_p25 < p.similitud_p50;
    return p;
}

// The low limit is tested first and wins where the limits meet: with m = 1 both are 1, and one
// comparable gives BAJO.
std::string clasificar_soporte(std::int64_t n, const ParametrosConfianza& p) {
    if (n <= p.soporte_bajo_max) return "BAJO";
    if (n >= p.soporte_alto_min) return "ALTO";
    return "MEDIO";
}

// A missing consensus counts as weak, and so does a value equal to P25. With the signal switched
// off nothing is weak, not even a missing value.
bool detectar_debilidad_consenso(std::optional<double> valor, const ParametrosConfianza& p) {
    if (!p.penalizar_consenso) return false;
    return !valor || *valor <= p.consenso_p25;
}

// Works as the consensus check does but has its own switch, so one signal can be active while the
// other is off.
bool detectar_debilidad_similitud(std::optional<double> valor, const ParametrosConfianza& p) {
    if (!p.penalizar_similitud) return false;
    return !valor || *valor <= p.similitud_p25;
}

// Support decides first and the quality signals can only lower the class. With limits 2 and 6: 2
// comparables give BAJA whatever the signals; 4 give MEDIA, or BAJA if both signals are weak; 7
// give ALTA, or MEDIA if one or both are weak.
ClasificacionFila clasificar_confianza_fila(std::int64_t comparables_producto, std::optional<double> consenso,
                                            std::optional<double> similitud, const ParametrosConfianza& p) {
    ClasificacionFila f;
    f.nivel_soporte = clasificar_soporte(comparables_producto, p);
    f.debil_consenso = detectar_debilidad_consenso(consenso, p);
    f.debil_similitud = detectar_debilidad_similitud(similitud, p);
    if (f.nivel_soporte == "BAJO") {
        f.confianza_crecer = "BAJA";
        f.motivo_confianza = "Pocos comparables respaldan el producto.";
    } else if (f.nivel_soporte == "MEDIO") {
        // It takes both weak signals to lower intermediate support; a single one still leaves
        // MEDIA, with the same reason text as none.
        if (f.debil_consenso && f.debil_similitud) {
            f.confianza_crecer = "BAJA";
            f.motivo_confianza = "Soporte intermedio, pero consenso y similitud son débiles.";
        } else {
            f.confianza_crecer = "MEDIA";
            f.motivo_confianza = "Soporte intermedio con evidencia suficiente para revisión comercial.";
        }
    } else if (f.debil_consenso || f.debil_similitud) {
        f.confianza_crecer = "MEDIA";
        f.motivo_confianza = "Muchos comparables respaldan el producto, pero existe una señal de calidad débil.";
    } else {
        f.confianza_crecer = "ALTA";
        f.motivo_confianza = "Muchos comparables respaldan el producto sin señales relevantes de debilidad.";
    }
    return f;
}

// Works on a copy, so the candidates of the previous stage keep their columns and row order. The
// thresholds are fixed over the whole table before the first row is graded. With no rows the copy
// is returned as it is, without the confidence columns.
ConfianzaCandidatos agregar_confianza_crecer(const Tabla& candidatos, const ConfigCrecer& config) {
    ConfianzaCandidatos r;
    r.parametros = calcular_parametros_confianza(candidatos, config);
    r.candidatos = candidatos.copia();
    Tabla& t = r.candidatos;
    const std::size_t n = t.filas();
    if (n == 0) return r;
    const auto soporte = numeros(t, "comparables_producto");
    const auto consenso = numeros(t, "consenso_ponderado");
    const auto similitud = numeros(t, "similitud_media_soporte");
    std::vector<std::string> nivel(n), clase(n), motivo(n);
    std::vector<bool> debil_c(n), debil_s(n);
    std::vector<std::int64_t> orden(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Support is the one input that may not be null: consensus and similarity have a rule for
        // missing values, support has none, so the whole call fails.
        if (!soporte[i]) throw core::plataforma::ErrorValor("comparables_producto debe ser un número entero.");
        auto f = clasificar_confianza_fila(core::plataforma::truncar_a_entero(*soporte[i]), consenso[i], similitud[i],
                                           r.parametros);
        nivel[i] = std::move(f.nivel_soporte);
        debil_c[i] = f.debil_consenso;
        debil_s[i] = f.debil_similitud;
        // Turns the class into a number, since sorting the text would put ALTA, BAJA and MEDIA in
        // alphabetical order. It must run before the next line, which moves the class text out of
        // f.
        orden[i] = f.confianza_crecer == "BAJA" ? 1 : f.confianza_crecer == "MEDIA" ? 2 : 3;
        clase[i] = std::move(f.confianza_crecer);
        motivo[i] = std::move(f.motivo_confianza);
    }
    t.agregar_columna("nivel_soporte", Columna(std::move(nivel)));
    t.agregar_columna("debil_consenso", Columna(debil_c));
    t.agregar_columna("debil_similitud", Columna(debil_s));
    t.agregar_columna("confianza_crecer", Columna(std::move(clase)));
    t.agregar_columna("motivo_confianza", Columna(std::move(motivo)));
    t.agregar_columna("orden_confianza_crecer", Columna(std::move(orden)));
    // The rank is taken from the row order, so this sort must come before the numbering. Class
    // outweighs strength: for one client, an ALTA row with fuerza_soporte 0.4 goes ahead of a
    // MEDIA row with 0.9.
    t.ordenar({asc("cliente_id_orbel"), desc("orden_confianza_crecer"), desc("fuerza_soporte"),
               desc("consenso_ponderado"), desc("similitud_media_soporte")});
    Columna ranking = core::plataforma::numero_en_grupo(t, {"cliente_id_orbel"});
    // Shifts the position within the client by one, so that the ranking counts from 1.
    for (auto& x : ranking.datos_mut<std::int64_t>()) ++x;
    t.agregar_columna("ranking_confianza_crecer", std::move(ranking));
    return r;
}

// Gives one row per class that has candidates. The result has its seven columns even when there is
// no candidate, so it can be read without a special case.
Tabla calcular_estadisticas_confianza(const Tabla& c) {
    std::vector<std::string> clase;
    std::vector<std::int64_t> cand, cli;
    std::vector<std::optional<double>> ms, mc, msim, mf;
    if (c.filas() > 0) {
        const auto conf = c.textos("confianza_crecer");
        const auto ids = c.enteros("cliente_id_orbel");
        // Takes the median over the given rows, leaving nulls out. If none of them has a value the
        // result is null and not 0, so a class without data is not mistaken for one with a zero
        // median.
        const auto mediana = [&](const std::vector<std::size_t>& filas, const char* col) -> std::optional<double> {
            const auto columna = numeros(c, col);
            std::vector<double> v;
            for (auto i : filas)
                if (columna[i]) v.push_back(*columna[i]);
            if (v.empty()) return std::nullopt;
            return crecer_detalle::cuantil(v, 0.5);
        };
        // Fixes the row order from weakest to strongest. The texts must match those set by
        // clasificar_confianza_fila, because a class not listed here would drop out of the
        // summary.
        for (const char* k : CLASES) {
            std::vector<std::size_t> filas;
            std::unordered_set<std::int64_t> s;
            for (std::size_t i = 0; i < c.filas(); ++i)
                if (conf.valido(i) && conf[i] == k) {
                    filas.push_back(i);
                    if (ids.valido(i)) s.insert(ids[i]);
                }
            if (filas.empty()) continue;
            clase.emplace_back(k);
            cand.push_back(static_cast<std::int64_t>(filas.size()));
            // Counts distinct clients, so a client with three candidates in the class adds 3 to
            // candidatos and 1 here.
            cli.push_back(static_cast<std::int64_t>(s.size()));
            ms.push_back(mediana(filas, "comparables_producto"));
            mc.push_back(mediana(filas, "consenso_ponderado"));
            msim.push_back(mediana(filas, "similitud_media_soporte"));
            mf.push_back(mediana(filas, "fuerza_soporte"));
        }
    }
    Tabla t;
    t.agregar_columna("confianza_crecer", Columna(std::move(clase)));
    t.agregar_columna("candidatos", Columna(std::move(cand)));
    t.agregar_columna("clientes", Columna(std::move(cli)));
    t.agregar_columna("mediana_soporte", Columna(ms));
    t.agregar_columna("mediana_consenso", Columna(mc));
    t.agregar_columna("mediana_similitud", Columna(msim));
    t.agregar_columna("mediana_fuerza", Columna(mf));
    return t;
}

std::shared_ptr<const RegistroConfianza> ejecutar_crecer_confianza(const ContextoAnalisis& ctx) {
    // Callers share one read-only record through the context, so a change to the candidates needs
    // a copy.
    return ctx.memo<RegistroConfianza>("crecer_confianza", [&] { return calcular(ctx); });
}

std::shared_ptr<const RegistroConfianza> ejecutar_crecer_confianza(std::int64_t empresa_id,
                                                                   const FechaCorte& fecha_corte) {
    // Builds the chain context for the company and cut date, then takes the same path as the
    // overload above.
    return ejecutar_crecer_confianza(*crecer::contexto_cadena_crecer(empresa_id, fecha_corte));
}

void mostrar_resultados(const RegistroConfianza& r) {
    using core::plataforma::imprimir;
    using core::plataforma::miles_entero;
    using core::plataforma::porcentaje_de_fraccion;
    using crecer_detalle::derecha;
    using crecer_detalle::izquierda;
    const auto& p = r.parametros_confianza;
    crecer_detalle::imprimir_cabecera("ORBEL COMERCIAL - CRECER / CONFIANZA DE OPORTUNIDAD", 120, VERSION_MODULO,
                                      r.empresa_id, r.fecha_corte, r.fecha_maxima_disponible);
    imprimir("La confianza expresa fuerza de evidencia. NO es probabilidad de compra.");
    imprimir();
    imprimir(std::string("Parámetros adaptativos (") + REGLA + "):");
    imprimir("  Máximo comparables: " + std::to_string(p.max_comparables));
    imprimir("  Soporte bajo hasta: " + std::to_string(p.soporte_bajo_max));
    imprimir("  Soporte alto desde: " + std::to_string(p.soporte_alto_min));
    imprimir("  Consenso P25: " + porcentaje_de_fraccion(p.consenso_p25) +
             "   P50: " + porcentaje_de_fraccion(p.consenso_p50));
    imprimir("  Similitud P25: " + porcentaje_de_fraccion(p.similitud_p25) +
             "   P50: " + porcentaje_de_fraccion(p.similitud_p50));
    imprimir();
    const Tabla& s = r.estadisticas;
    if (s.filas() == 0) imprimir("No existen candidatos.");
    for (std::size_t i = 0; i < s.filas(); ++i)
        imprimir(izquierda(s.textos("confianza_crecer")[i], 6) +
                 " candidatos: " + derecha(miles_entero(s.enteros("candidatos")[i]), 9) +
                 "   clientes: " + derecha(miles_entero(s.enteros("clientes")[i]), 7) +
                 "   mediana fuerza: " + porcentaje_de_fraccion(s.reales("mediana_fuerza").opcional(i)));
    const Tabla& c = r.candidatos;
    // Stops here because an empty candidate table has no weakness columns to read.
    if (c.filas() == 0) return;
    std::int64_t dc = 0, ds = 0, ambos = 0;
    const auto vc = c.booleanos("debil_consenso");
    const auto vs = c.booleanos("debil_similitud");
    for (std::size_t i = 0; i < c.filas(); ++i) {
        dc += vc[i];
        ds += vs[i];
        // A row with both signals weak is also counted in the two totals above, so the three
        // figures must not be added up.
        ambos += vc[i] && vs[i];
    }
    imprimir("Candidatos con consenso débil: " + miles_entero(dc));
    imprimir("Candidatos con similitud débil: " + miles_entero(ds));
    imprimir("Candidatos con ambas señales débiles: " + miles_entero(ambos));
    imprimir();
    imprimir("TOP 30 OPORTUNIDADES POR CONFIANZA");
    imprimir(crecer_detalle::linea('-', 120));
    // Orders across all clients, unlike the table itself, which is sorted client by client. Only
    // row positions are computed, and the record stays unchanged.
    const auto orden = c.orden({desc("orden_confianza_crecer"), desc("fuerza_soporte"), desc("consenso_ponderado"),
                                desc("similitud_media_soporte")});
    // A null text prints as an empty field, which keeps the columns aligned.
    const auto texto = [&](const char* col, std::size_t i) {
        const auto v = c.textos(col);
        return v.valido(i) ? v[i] : std::string();
    };
    for (std::size_t k = 0; k < std::min<std::size_t>(30, orden.size()); ++k) {
        const std::size_t i = orden[k];
        imprimir(izquierda(texto("cliente", i), 28) + " " + izquierda(texto("segmento_canonico", i), 16) + " " +
                 izquierda(texto("sku", i), 8) + " " + izquierda(texto("producto", i), 28) + " " +
                 izquierda(texto("confianza_crecer", i), 5) + " " + izquierda(texto("nivel_soporte", i), 5) + " " +
                 derecha(std::to_string(c.enteros("comparables_producto")[i]), 3) + "/" +
                 std::to_string(c.enteros("comparables_validos")[i]) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("consenso_ponderado").opcional(i)), 7) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("similitud_media_soporte").opcional(i)), 7) + " " +
                 derecha(porcentaje_de_fraccion(c.reales("penetracion_segmento").opcional(i)), 7) + " " +
                 texto("motivo_confianza", i));
    }
}

}  // namespace core::motores::crecer_confianza
