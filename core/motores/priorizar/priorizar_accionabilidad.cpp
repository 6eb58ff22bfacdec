/*
 * Scores how far each row of the urgency step can be acted on and reports on the outcome. A row's
 * action, product and signal cells decide its level, the level picks a factor from the
 * configuration, and the factor times the weight gives the points. The context entry point reads
 * the configuration, runs the urgency step on the same context and appends the new columns to a
 * copy of its table; only then can the two summaries and the validation be built, since they read
 * those columns. A second entry point loads a context first, and the last function prints a
 * finished result.
 */
#include "core/motores/priorizar/priorizar_accionabilidad.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_impacto.hpp"
#include "core/motores/priorizar/priorizar_urgencia.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::priorizar_accionabilidad {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::Columna;

// Position carries meaning here: `contar_niveles` stores its counts by index in this array, and
// the engine summary and the validation read 0 to 3 as product with action, action, signal and
// minimal. Reordering the entries means changing the names and fields in both. The level summary
// also takes its row order from it.
const std::array<const char*, 4> NIVELES = {NIVEL_PRODUCTO_Y_ACCION, NIVEL_ACCION, NIVEL_SENAL, NIVEL_MINIMA};

// Rows of each level in level order, and rows of no known level.
struct Conteos {
    std::array<std::int64_t, 4> nivel{};
    std::int64_t otro = 0;
};

// Counts just the rows listed in `filas`, so it serves one engine's rows as well as the whole
// table. A listed row lands in exactly one counter: the four levels plus `otro` add up to
// `filas.size()`.
Conteos contar_niveles(const Tabla& base, std::span<const std::size_t> filas) {
    const auto nivel = base.textos("nivel_accionabilidad");
    Conteos c;
    for (std::size_t i : filas) {
        // The value searched for is a std::string, so it is compared with the `const char*`
        // entries by content and not by pointer. A null level is looked up as an empty text and
        // ends in `otro`.
        const auto it = std::find(NIVELES.begin(), NIVELES.end(), nivel.valido(i) ? nivel[i] : std::string());
        if (it == NIVELES.end()) ++c.otro;
        else ++c.nivel[static_cast<std::size_t>(it - NIVELES.begin())];
    }
    return c;
}

}  // namespace

bool texto_valido(const Valor& valor) {
    if (core::plataforma::es_nulo(valor)) return false;
    return !core::plataforma::es_blanco(pc::texto_de(valor));
}

bool producto_valido(const Valor& valor) {
    if (core::plataforma::es_nulo(valor)) return false;
    // A positive number settles it at once. Zero, negatives and values that do not convert go on
    // to the text test, where an id 0 passes as a non-empty text.
    if (const auto n = core::plataforma::real_desde_valor(valor); n && *n > 0.0) return true;
    // Trimming and upper-casing come before the comparison, so " null " and "Nan" are refused just
    // like NULL and NAN.
    const std::string t = core::plataforma::mayusculas(core::plataforma::recortar(pc::texto_de(valor)));
    return !t.empty() && t != "NULL" && t != "NAN" && t != "NONE";
}

std::string clasificar_accionabilidad(const Tabla& base, std::size_t i) {
    const bool accion = texto_valido(pc::celda(base, "accion_recomendada", i));
    const bool producto = producto_valido(pc::celda(base, "producto_principal_id", i));
    const bool senal = texto_valido(pc::celda(base, "senal_principal", i));
    // The action is tested before the signal, and a product raises the level only together with an
    // action. A product with a signal but no action gives SENAL, and a product alone gives MINIMA.
    if (accion && producto) return NIVEL_PRODUCTO_Y_ACCION;
    if (accion) return NIVEL_ACCION;
    if (senal) return NIVEL_SENAL;
    return NIVEL_MINIMA;
}

double obtener_factor_accionabilidad(const std::string& nivel, const ConfigPriorizar& config) {
    if (nivel == NIVEL_PRODUCTO_Y_ACCION) return config.accionabilidad_producto_y_accion;
    if (nivel == NIVEL_ACCION) return config.accionabilidad_accion;
    if (nivel == NIVEL_SENAL) return config.accionabilidad_senal;
    return config.accionabilidad_minima;
}

// A motor cell " crecer " with level ACCION gives "CRECER | ACCION CONCRETA". A level text outside
// the four takes the CONTEXTO MINIMO suffix, in line with the factor it gets.
std::string obtener_metodo_accionabilidad(const Tabla& base, std::size_t i) {
    const std::string motor =
        core::plataforma::mayusculas(core::plataforma::recortar(pc::texto_de(pc::celda(base, "motor", i))));
    const std::string nivel = pc::texto_de(base.columna("nivel_accionabilidad").valor(i));
    if (nivel == NIVEL_PRODUCTO_Y_ACCION) return motor + " | ACCION CON PRODUCTO CONCRETO";
    if (nivel == NIVEL_ACCION) return motor + " | ACCION CONCRETA";
    if (nivel == NIVEL_SENAL) return motor + " | SENAL SIN ACCION CONCRETA";
    return motor + " | CONTEXTO MINIMO";
}

Tabla calcular_accionabilidad(const Tabla& base, const ConfigPriorizar& config) {
    Tabla t = base.copia();
    const double peso = config.peso_accionabilidad;
    const std::size_t n = t.filas();
    // These references point into `t`, so they are read only in the loop below, before
    // `agregar_columna` starts to change the table.
    const Columna& accion = t.columna("accion_recomendada");
    const Columna& producto = t.columna("producto_principal_id");
    const Columna& senal = t.columna("senal_principal");

    std::vector<bool> con_accion(n), con_producto(n), con_senal(n);
    std::vector<std::string> nivel(n);
    std::vector<double> factor(n), puntos(n);
    for (std::size_t i = 0; i < n; ++i) {
        con_accion[i] = texto_valido(accion.valor(i));
        con_producto[i] = producto_valido(producto.valor(i));
        con_senal[i] = texto_valido(senal.valor(i));
        // The level comes from the same tests on the same cells as the three flags above, so they
        // agree: a row at PRODUCTO + ACCION has both its action and product flags set. A change to
        // one side must be made to the other.
        nivel[i] = clasificar_accionabilidad(t, i);
        double f = obtener_factor_accionabilidad(nivel[i], config);
        // NaN is the one value that differs from itself. It has to be replaced before the clamp,
        // because std::max and std::min would let it through here.
        if (f != f) f = config.accionabilidad_minima;
        factor[i] = std::min(std::max(f, 0.0), 1.0);
        // With weight 20, a factor of 0.7 gives 14 points; a configured factor of 1.3 was cut to 1
        // above and gives 20.
        puntos[i] = std::min(std::max(factor[i] * peso, 0.0), peso);
    }
    t.agregar_columna("tiene_accion_concreta", Columna(con_accion));
    t.agregar_columna("tiene_producto_concreto", Columna(con_producto));
    t.agregar_columna("tiene_senal", Columna(con_senal));
    t.agregar_columna("nivel_accionabilidad", Columna(std::move(nivel)));
    t.agregar_columna("factor_accionabilidad", Columna(std::move(factor)));
    t.agregar_columna("puntos_accionabilidad", Columna(std::move(puntos)));
    t.agregar_columna("peso_accionabilidad", Columna(std::vector<double>(n, peso)));
    std::vector<std::string> metodo(n);
    // Needs a second pass: the method text reads the level from the table, where it exists only
    // since the column was appended above.
    for (std::size_t i = 0; i < n; ++i) metodo[i] = obtener_metodo_accionabilidad(t, i);
    t.agregar_columna("metodo_accionabilidad", Columna(std::move(metodo)));
    return t;
}

Tabla construir_resumen_niveles(const Tabla& base) {
    std::vector<std::string> nivel;
    pc::ResumenGrupos grupos(base, "factor_accionabilidad", "puntos_accionabilidad",
                             {"puntos_impacto", "puntos_confianza", "puntos_urgencia"});
    for (const char* k : NIVELES) {
        // Rows whose level is none of the four match no group, so the row counts of this summary
        // can add up to less than the table.
        const auto grupo = pc::filas_iguales(base, "nivel_accionabilidad", k);
        if (grupo.empty()) continue;
        nivel.emplace_back(k);
        grupos.anexar(grupo);
    }
    Tabla r;
    // With no level present the result has no columns at all, not a set of empty ones.
    if (nivel.empty()) return r;
    r.agregar_columna("nivel_accionabilidad", Columna(std::move(nivel)));
    grupos.agregar_a(r, "factor", "puntos", {"impacto_mediana", "confianza_mediana", "urgencia_mediana"});
    return r;
}

Tabla construir_resumen_motores(const Tabla& base) {
    std::vector<std::string> motor;
    std::array<std::vector<std::int64_t>, 4> por_nivel;
    std::vector<std::int64_t> filas;
    pc::ColumnasCifras puntos;
    for (const char* m : pc::MOTORES) {
        const auto del_motor = pc::filas_iguales(base, "motor", m);
        if (del_motor.empty()) continue;
        // An engine's row of unknown level is counted in `filas` but in none of the four level
        // columns, as `c.otro` is not reported here.
        const Conteos c = contar_niveles(base, del_motor);
        const pc::Cifras p = pc::cifras(base, "puntos_accionabilidad", del_motor);
        motor.emplace_back(m);
        filas.push_back(static_cast<std::int64_t>(del_motor.size()));
        for (std::size_t k = 0; k < 4; ++k) por_nivel[k].push_back(c.nivel[k]);
        puntos.anexar(p);
    }
    Tabla r;
    if (motor.empty()) return r;
    r.agregar_columna("motor", Columna(std::move(motor)));
    r.agregar_columna("filas", Columna(std::move(filas)));
    // Same order as NIVELES, since `por_nivel[k]` holds the count of level k.
    const char* nombres[] = {"producto_y_accion", "solo_accion", "solo_senal", "minima"};
    for (std::size_t k = 0; k < 4; ++k) r.agregar_columna(nombres[k], Columna(std::move(por_nivel[k])));
    puntos.agregar_a(r);
    return r;
}

ValidacionAccionabilidad construir_validacion(const Tabla& base, const ConfigPriorizar& config) {
    const auto todas = pc::todas(base);
    const Conteos c = contar_niveles(base, todas);
    const pc::Cifras p = pc::cifras(base, "puntos_accionabilidad", todas);
    const auto pts = base.reales("puntos_accionabilidad");
    ValidacionAccionabilidad v;
    v.filas = static_cast<std::int64_t>(base.filas());
    v.clientes = pc::distintos(base, "cliente_id_orbel", todas);
    v.producto_y_accion = c.nivel[0];
    v.solo_accion = c.nivel[1];
    v.solo_senal = c.nivel[2];
    v.minima = c.nivel[3];
    v.sin_clasificar = c.otro;
    v.puntos_min = p.minimo;
    v.puntos_max = p.maximo;
    for (std::size_t i = 0; i < base.filas(); ++i) {
        if (!pts.valido(i)) ++v.puntajes_nulos;
        // Both ends are allowed: with weight 20, 0 and 20 pass and 20.5 clears the flag. A null
        // score clears it too, and an empty table leaves it true.
        if (!pts.valido(i) || pts[i] < 0.0 || pts[i] > config.peso_accionabilidad) v.todos_en_rango = false;
    }
    return v;
}

std::shared_ptr<const ResultadoAccionabilidad> ejecutar_priorizar_accionabilidad(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoAccionabilidad>("priorizar_accionabilidad", [&] {
        const auto config = priorizar_impacto::config_del_contexto(ctx);
        const auto urgencia = priorizar_urgencia::ejecutar_priorizar_urgencia(ctx);
        ResultadoAccionabilidad r;
        r.empresa_id = ctx.empresa_id();
        r.fecha_corte = urgencia->fecha_corte;
        // The result keeps its own copy of the parameters, so the weight printed later is the one
        // these points were computed with.
        r.config = *config;
        r.base = calcular_accionabilidad(urgencia->base, *config);
        r.resumen_niveles = construir_resumen_niveles(r.base);
        r.resumen_motores = construir_resumen_motores(r.base);
        r.validacion = construir_validacion(r.base, *config);
        return r;
    });
}

std::shared_ptr<const ResultadoAccionabilidad> ejecutar_priorizar_accionabilidad(std::int64_t empresa_id,
                                                                                 std::optional<Fecha> fecha_corte) {
    // The context lives only for this call; the returned shared pointer keeps the result alive
    // after it.
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_accionabilidad(*ctx);
}

void mostrar_resultados(const ResultadoAccionabilidad& r) {
    const auto& v = r.validacion;
    // An ordered_json keeps its keys in the order written here, which is the order handed on for
    // printing.
    nlohmann::ordered_json j = {{"filas", v.filas},
                                {"clientes", v.clientes},
                                {"producto_y_accion", v.producto_y_accion},
                                {"solo_accion", v.solo_accion},
                                {"solo_senal", v.solo_senal},
                                {"minima", v.minima},
                                {"sin_clasificar", v.sin_clasificar},
                                {"puntajes_nulos", v.puntajes_nulos},
                                {"puntos_min", pc::json_de(v.puntos_min)},
                                {"puntos_max", pc::json_de(v.puntos_max)},
                                {"todos_en_rango", v.todos_en_rango}};
    std::string s =
        "PRIORIZAR - COMPONENTE ACCIONABILIDAD\nVersión: " + r.version +
        "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) +
        "\nPuntos máximos de accionabilidad: " + core::plataforma::texto_real(r.config.peso_accionabilidad) +
        "\n\nValidación:\n" + pc::texto_registro(j);
    s += "\nResumen por nivel:\n" +
         pc::texto_tabla(r.resumen_niveles, r.resumen_niveles.nombres(), r.resumen_niveles.filas());
    s += "\nResumen por motor:\n" +
         pc::texto_tabla(r.resumen_motores, r.resumen_motores.nombres(), r.resumen_motores.filas());
    const Tabla top = pc::primeras(r.base, {core::plataforma::desc("puntos_accionabilidad")}, 50);
    s += "\nFilas con más puntos de accionabilidad:\n" +
         pc::texto_tabla(top,
                         {"cliente_id_orbel", "motor", "nivel_fuente", "confianza_fuente", "urgencia_fuente",
                          "nivel_accionabilidad", "puntos_accionabilidad", "metodo_accionabilidad"},
                         top.filas());
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_accionabilidad
