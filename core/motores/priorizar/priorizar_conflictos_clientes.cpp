// Client conflict resolution: each client's classified engine rows become one
// client row (commercial choice beside the mathematical winner), ranked
// commercially, with its summaries, validation and the step on the context.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/config/config_priorizar_conflictos.hpp"
#include "core/motores/priorizar/priorizar_componentes.hpp"
#include "core/motores/priorizar/priorizar_conflictos.hpp"
#include "core/motores/priorizar/priorizar_score.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::motores::priorizar_conflictos {

namespace {

namespace pc = core::motores::priorizar_componentes;
using core::plataforma::asc;
using core::plataforma::desc;
using core::plataforma::TipoColumna;
using Json = nlohmann::ordered_json;

// consolidar_clientes looks each of these up before it builds anything, so a base that lacks one
// stops the step with no half-made client table. The last four are the columns
// preparar_base_clasificada appends, which means the classification has to run first.
const char* const REQUERIDAS[] = {"cliente_id_orbel",
                                  "motor",
                                  "score_orbel",
                                  "puntos_impacto",
                                  "puntos_confianza",
                                  "puntos_urgencia",
                                  "puntos_accionabilidad",
                                  "cliente",
                                  "vendedor",
                                  "segmento",
                                  "zona",
                                  "clase_prioridad_negocio",
                                  "orden_prioridad_negocio",
                                  "es_alto_impacto",
                                  "motivo_clasificacion_negocio"};

// Columns read tolerantly, with the type of their all-missing stand-in.
const std::pair<const char*, TipoColumna> TOLERANTES[] = {{"senal_principal", TipoColumna::texto},
                                                          {"nivel_fuente", TipoColumna::texto},
                                                          {"confianza_fuente", TipoColumna::texto},
                                                          {"urgencia_fuente", TipoColumna::texto},
                                                          {"accion_recomendada", TipoColumna::texto},
                                                          {"producto_principal_id", TipoColumna::entero},
                                                          {"producto_principal", TipoColumna::texto},
                                                          {"fecha_objetivo", TipoColumna::fecha},
                                                          {"dias_objetivo", TipoColumna::real},
                                                          {"referencia_economica", TipoColumna::real},
                                                          {"tipo_referencia_economica", TipoColumna::texto}};

// The score as two-decimal text; `ausente` for a missing score.
std::string texto_score(const std::optional<double>& s, const std::string& ausente) {
    // The caller chooses the text for a missing score: the secondary signals pass an empty text
    // and show "(Score )", while the per-engine list passes "nan" and shows "CRECER=nan".
    return s ? core::plataforma::fijo(*s, 2) : ausente;
}

// The set has already removed duplicates and sorted the names, so the text does not depend on row
// order: VIZAZIZO and ANTICIPAR give "ANTICIPAR + VIZAZIZO" whichever row came first.
std::string unir(const std::set<std::string>& partes, const std::string& sep) {
    std::string r;
    for (const auto& p : partes) r += (r.empty() ? "" : sep) + p;
    return r;
}

// Base columns a client's slim group needs for the combined action and the
// text columns.
std::vector<std::string> columnas_grupo(const Tabla& base) {
    std::vector<std::string> r;
    // Seven of these nine are also in REQUERIDAS and were checked before this call, so only
    // accion_recomendada and senal_principal can be left out here.
    for (const char* c : {"motor", "orden_prioridad_negocio", "score_orbel", "puntos_urgencia", "puntos_confianza",
                          "puntos_impacto", "puntos_accionabilidad", "accion_recomendada", "senal_principal"})
        if (base.tiene_columna(c)) r.emplace_back(c);
    return r;
}

// Returns a row index of the base and not the value, so the caller can take the cell from the
// column with its stored type. When no row is valid the caller still receives an entry, NINGUNA,
// and its list keeps one position per client.
std::size_t primera_valida(const Columna& c, const std::vector<std::size_t>& filas) {
    for (std::size_t i : filas)
        if (valor_valido(c.valor(i))) return i;
    return Columna::NINGUNA;
}

}  // namespace

// indice_principal is a position inside grupo, not a row of the base. The row is skipped by
// position and not by engine name, and a client with a single row gets an empty text.
std::string construir_senales_secundarias(const Tabla& grupo, std::size_t indice_principal) {
    std::string r;
    for (std::size_t i = 0; i < grupo.filas(); ++i) {
        if (i == indice_principal) continue;
        const std::string motor = pc::texto_de(pc::celda(grupo, "motor", i));
        const Valor senal = pc::celda(grupo, "senal_principal", i);
        const std::string score = texto_score(pc::numero(grupo, "score_orbel", i), "");
        // A signal that is missing, blank or a text such as "NULL" is left out together with its
        // colon, which gives "CRECER (Score 40.00)" instead of a part with an empty label.
        std::string parte = valor_valido(senal) ? motor + ": " + pc::texto_de(senal) : motor;
        parte += " (Score " + score + ")";
        r += (r.empty() ? "" : " | ") + parte;
    }
    return r;
}

std::string construir_scores_por_motor(const Tabla& grupo) {
    // Only this list of row indices is sorted, so grupo keeps the base order that the chosen row's
    // position refers to. Rows with a missing score end up at the end of the text.
    auto filas = pc::todas(grupo);
    pc::ordenar_filas(grupo, filas, detalle::CLAVES_MATEMATICAS());
    std::string r;
    for (std::size_t i : filas)
        r += (r.empty() ? "" : " | ") + pc::texto_de(pc::celda(grupo, "motor", i)) + "=" +
             texto_score(pc::numero(grupo, "score_orbel", i), "nan");
    return r;
}

Tabla consolidar_clientes(const Tabla& base) {
    for (const char* c : REQUERIDAS) base.columna(c);  // ErrorClave names the absent column
    const auto slim = columnas_grupo(base);
    const Columna& motor = base.columna("motor");
    const Columna& motivo = base.columna("motivo_clasificacion_negocio");

    // The vectors below grow together, one entry per client in each pass of the loop, so position
    // k means the same client in each of them. A pass that skipped one push would shift that
    // column against the others. This first group holds row indices of the base, or NINGUNA for
    // the four descriptive columns.
    std::vector<std::size_t> primera, elegida, ganadora, nombre, vendedor, segmento, zona;
    std::vector<std::int64_t> numero_motores;
    std::vector<std::string> motores, secundarios, motivos, senales, scores;
    std::vector<bool> cambio, combinada;
    std::vector<std::optional<double>> diferencia;
    std::vector<std::optional<std::string>> accion, accion_proteger, accion_anticipar;

    // A missing action stays missing instead of turning into text. The later validation counts
    // missing actions by cell validity, so text in its place would hide them.
    auto opcional_texto = [](const Valor& v) -> std::optional<std::string> {
        if (core::plataforma::es_nulo(v)) return std::nullopt;
        return pc::texto_de(v);
    };

    for (const auto& filas : pc::grupos_por_cliente(base)) {
        // Both orders work on copies, because filas must keep the base order: the descriptive
        // columns, the group table and the position computed below all rely on it.
        auto mat = filas;
        pc::ordenar_filas(base, mat, detalle::CLAVES_MATEMATICAS());
        auto com = filas;
        pc::ordenar_filas(base, com, detalle::CLAVES_COMERCIALES());
        // g is the row with the best score and e the row the business order puts first. With
        // VIZAZIZO at order 1 and score 60, and ANTICIPAR at order 3 and score 75, g is the
        // ANTICIPAR row and e the VIZAZIZO row.
        const std::size_t g = mat.front(), e = com.front();
        // e counts rows of the whole base, while the functions that receive grupo need the
        // position within the group, whose rows follow filas. With filas 4, 9, 12 and e = 9 the
        // result is 1. The search finds e in any case, since com is only a reordering of filas.
        const std::size_t en_grupo = static_cast<std::size_t>(std::find(filas.begin(), filas.end(), e) - filas.begin());
        const Tabla grupo = base.tomar(filas, slim);

        primera.push_back(filas.front());
        elegida.push_back(e);
        ganadora.push_back(g);
        const std::string motor_g = pc::texto_de(motor.valor(g)), motor_e = pc::texto_de(motor.valor(e));
        // The change is judged by engine name and not by row, so two different rows of the same
        // engine do not count as a change.
        cambio.push_back(motor_g != motor_e);
        const auto sg = pc::numero(base, "score_orbel", g), se = pc::numero(base, "score_orbel", e);
        // The winner's score minus the chosen one, 75 - 60 = 15 in the case above. It is not
        // negative, because g has the highest score present, and it stays missing if either score
        // is missing.
        diferencia.push_back(sg && se ? std::optional<double>(*sg - *se) : std::nullopt);

        const AccionCombinada ac = construir_accion_combinada(grupo, en_grupo);
        accion.push_back(opcional_texto(ac.accion));
        combinada.push_back(ac.es_combinada);
        accion_proteger.push_back(opcional_texto(ac.accion_proteger));
        accion_anticipar.push_back(opcional_texto(ac.accion_anticipar));

        std::set<std::string> nombres;
        // Distinct engine names are counted, not rows, so numero_motores would stay at 1 for a
        // client with two rows of one engine.
        for (std::size_t i : filas) nombres.insert(pc::texto_de(motor.valor(i)));
        numero_motores.push_back(static_cast<std::int64_t>(nombres.size()));
        motores.push_back(unir(nombres, " + "));
        // One set serves both columns, so the chosen engine may be removed only after the full
        // list and the count are taken. For a client with one engine the secondary list becomes an
        // empty text.
        nombres.erase(motor_e);
        secundarios.push_back(unir(nombres, " + "));

        // These four describe the client and not the chosen engine, so each takes its first valid
        // value in base order. The name may come from one row and the zone from another when the
        // first row has a blank zone.
        nombre.push_back(primera_valida(base.columna("cliente"), filas));
        vendedor.push_back(primera_valida(base.columna("vendedor"), filas));
        segmento.push_back(primera_valida(base.columna("segmento"), filas));
        zona.push_back(primera_valida(base.columna("zona"), filas));

        const std::string razon = pc::texto_de(motivo.valor(e));
        // The test is the same one that fills cambio, so the sentence shown and the flag cannot
        // disagree. The chosen row's own classification reason follows in both cases.
        motivos.push_back(motor_g != motor_e ? "La jerarquía comercial cambió el ganador matemático " + motor_g +
                                                   " por " + motor_e + ". " + razon
                                             : "El ganador matemático también es la prioridad comercial. " + razon);
        senales.push_back(construir_senales_secundarias(grupo, en_grupo));
        scores.push_back(construir_scores_por_motor(grupo));
    }

    // Takes the cells of a base column at one row index per client, which keeps the column's type
    // and yields the row count the client table needs.
    auto de = [&](const char* c, const std::vector<std::size_t>& filas) { return base.columna(c).tomar(filas); };
    // An absent column listed in TOLERANTES becomes a column of missing values with the listed
    // type and one row per client, so the client table has the same columns whatever the engines
    // delivered. A name outside that list is read as strictly as in de.
    auto tolerante = [&](const char* c, const std::vector<std::size_t>& filas) {
        for (const auto& [nombre_col, tipo] : TOLERANTES)
            if (std::string(nombre_col) == c)
                return base.tiene_columna(c) ? base.columna(c).tomar(filas) : Columna(tipo, filas.size());
        return base.columna(c).tomar(filas);
    };
    const std::size_t n = elegida.size();
    Tabla t;
    // Any row of the group would give the same id, so the first is used.
    t.agregar_columna("cliente_id_orbel", de("cliente_id_orbel", primera));
    t.agregar_columna("cliente", de("cliente", nombre));
    t.agregar_columna("vendedor", de("vendedor", vendedor));
    t.agregar_columna("segmento", de("segmento", segmento));
    t.agregar_columna("zona", de("zona", zona));
    t.agregar_columna("numero_motores", Columna(std::move(numero_motores)));
    t.agregar_columna("motores", Columna(std::move(motores)));
    t.agregar_columna("motores_secundarios", Columna(std::move(secundarios)));
    t.agregar_columna("motor_ganador_matematico", de("motor", ganadora));
    t.agregar_columna("score_ganador_matematico", de("score_orbel", ganadora));
    t.agregar_columna("senal_ganador_matematico", tolerante("senal_principal", ganadora));
    t.agregar_columna("motor_prioridad", de("motor", elegida));
    t.agregar_columna("clase_prioridad", de("clase_prioridad_negocio", elegida));
    t.agregar_columna("orden_prioridad", de("orden_prioridad_negocio", elegida));
    t.agregar_columna("es_alto_impacto", de("es_alto_impacto", elegida));
    // This is the score of the commercial choice, which may be lower than
    // score_ganador_matematico. The four point columns below come from the same row, so they
    // belong to this score and not to the winner's.
    t.agregar_columna("score_orbel", de("score_orbel", elegida));
    t.agregar_columna("score_es_probabilidad", Columna(std::vector<bool>(n, false)));
    for (const char* c : {"puntos_impacto", "puntos_confianza", "puntos_urgencia", "puntos_accionabilidad"})
        t.agregar_columna(c, de(c, elegida));
    t.agregar_columna("nivel_prioridad_fuente", tolerante("nivel_fuente", elegida));
    t.agregar_columna("confianza_prioridad", tolerante("confianza_fuente", elegida));
    t.agregar_columna("urgencia_prioridad", tolerante("urgencia_fuente", elegida));
    t.agregar_columna("senal_prioridad", tolerante("senal_principal", elegida));
    t.agregar_columna("accion_prioridad_original", tolerante("accion_recomendada", elegida));
    // This is the action to show, which may combine two engines, while accion_prioridad_original
    // just above keeps the text of the chosen row as it was.
    t.agregar_columna("accion_prioridad", Columna(accion));
    t.agregar_columna("accion_combinada_proteger_anticipar", Columna(combinada));
    t.agregar_columna("accion_proteger_contexto", Columna(accion_proteger));
    t.agregar_columna("accion_anticipar_contexto", Columna(accion_anticipar));
    t.agregar_columna("producto_principal_id", tolerante("producto_principal_id", elegida));
    t.agregar_columna("producto_principal", tolerante("producto_principal", elegida));
    t.agregar_columna("fecha_objetivo", tolerante("fecha_objetivo", elegida));
    t.agregar_columna("dias_objetivo", tolerante("dias_objetivo", elegida));
    t.agregar_columna("referencia_economica_principal", tolerante("referencia_economica", elegida));
    t.agregar_columna("tipo_referencia_economica_principal", tolerante("tipo_referencia_economica", elegida));
    // The flag starts as false and turns true only for a stored boolean true. An absent column, a
    // missing cell or a value of another type therefore all read as not available.
    std::vector<bool> disponible(n, false);
    if (base.tiene_columna("referencia_economica_disponible")) {
        const Columna& d = base.columna("referencia_economica_disponible");
        for (std::size_t k = 0; k < n; ++k) {
            const Valor v = d.valor(elegida[k]);
            const bool* b = std::get_if<bool>(&v);
            disponible[k] = b && *b;
        }
    }
    t.agregar_columna("referencia_economica_disponible", Columna(disponible));
    // Constant false, because the economic reference above is copied from the chosen row alone and
    // no amounts are added across engines. The consolidated validation counts rows where this is
    // true.
    t.agregar_columna("referencias_entre_motores_sumadas", Columna(std::vector<bool>(n, false)));
    t.agregar_columna("cambio_por_regla_negocio", Columna(cambio));
    t.agregar_columna("diferencia_score_vs_ganador_matematico", Columna(diferencia));
    t.agregar_columna("motivo_prioridad", Columna(std::move(motivos)));
    t.agregar_columna("senales_secundarias", Columna(std::move(senales)));
    t.agregar_columna("scores_por_motor", Columna(std::move(scores)));

    // Business order decides before score: a client at order 1 with 40 points is placed ahead of
    // one at order 3 with 90. Points only separate clients of equal order and equal score.
    t.ordenar({asc("orden_prioridad"), desc("score_orbel"), desc("puntos_urgencia"), desc("puntos_confianza"),
               desc("puntos_impacto")});
    // The ranking is numbered after the sort, so rank k + 1 is the client in row k. Numbering
    // earlier would tie the ranks to the order in which the groups were found.
    std::vector<std::int64_t> ranking(n);
    for (std::size_t k = 0; k < n; ++k) ranking[k] = static_cast<std::int64_t>(k + 1);
    t.agregar_columna("ranking_prioridad_comercial", Columna(std::move(ranking)));
    return t;
}

Tabla construir_resumen_clases(const Tabla& clientes) {
    using namespace core::plataforma;
    // The engine is part of the key as well as the class, so a class reached through two engines
    // would give two rows. Distinct ids are counted, so a client repeated within a group adds one
    // to clientes.
    Tabla r =
        clientes.agrupar({"orden_prioridad", "clase_prioridad", "motor_prioridad"}, true)
            .agregar({contar_distintos("cliente_id_orbel").como("clientes"),
                      mediana("score_orbel").como("score_mediana"), maximo("score_orbel").como("score_max"),
                      pc::contar_verdaderos(clientes, "cambio_por_regla_negocio", "cambios_por_regla"),
                      pc::contar_verdaderos(clientes, "accion_combinada_proteger_anticipar", "acciones_combinadas")});
    // Where several groups share an order, the one with the higher median score goes first.
    r.ordenar({asc("orden_prioridad"), desc("score_mediana")});  // groups come in key order
    return r;
}

Tabla construir_resumen_cambios(const Tabla& clientes) {
    using namespace core::plataforma;
    // Rows with a false flag are dropped before grouping, so the medians below describe only
    // clients whose winner was replaced.
    const Tabla cambios = clientes.filtrar(clientes.booleanos("cambio_por_regla_negocio").igual(true));
    // Readers get typed columns even without rows, but the two difference columns exist only when
    // there is at least one change, so code that reads them must look at the row count first.
    if (cambios.filas() == 0) {
        Tabla r;
        r.agregar_columna("motor_ganador_matematico", Columna(TipoColumna::texto, 0));
        r.agregar_columna("motor_prioridad", Columna(TipoColumna::texto, 0));
        r.agregar_columna("clientes", Columna(TipoColumna::entero, 0));
        return r;
    }
    // Each pair reads as the engine that lost on business grounds and the one that took its place.
    // The differences are points given up: 75 against 60 enters as 15.
    Tabla r = cambios.agrupar({"motor_ganador_matematico", "motor_prioridad"}, true)
                  .agregar({contar_distintos("cliente_id_orbel").como("clientes"),
                            mediana("diferencia_score_vs_ganador_matematico").como("diferencia_score_mediana"),
                            maximo("diferencia_score_vs_ganador_matematico").como("diferencia_score_max")});
    r.ordenar({desc("clientes")});
    return r;
}

Json construir_validacion(const Tabla& base, const Tabla& clientes) {
    const auto todas_base = pc::todas(base);
    const std::size_t n = clientes.filas();
    const Columna& id = clientes.columna("cliente_id_orbel");
    // The ids are counted in a pass of their own, because the next loop needs the final count of
    // an id at its first row already.
    std::map<Valor, std::int64_t> veces;
    for (std::size_t i = 0; i < n; ++i) ++veces[id.valor(i)];
    std::int64_t duplicados = 0, score_nulos = 0, orden_nulos = 0, multi = 0, uno = 0, cambios = 0, combinadas = 0,
                 sumadas = 0;
    bool en_rango = true;
    const auto score = clientes.reales("score_orbel");
    const auto motores = clientes.enteros("numero_motores");
    const auto cambio = clientes.booleanos("cambio_por_regla_negocio");
    const auto comb = clientes.booleanos("accion_combinada_proteger_anticipar");
    const auto suma = clientes.booleanos("referencias_entre_motores_sumadas");
    const Columna& orden = clientes.columna("orden_prioridad");
    for (std::size_t i = 0; i < n; ++i) {
        // Counts the rows involved and not the surplus: an id on three rows adds 3.
        if (veces[id.valor(i)] > 1) ++duplicados;
        if (!score.valido(i)) ++score_nulos;
        // A missing score also clears the range flag, so it shows up both here and in score_nulos.
        // The limits belong to the range: 0 and 100 pass, 100.01 does not.
        if (!score.valido(i) || score[i] < 0.0 || score[i] > 100.0) en_rango = false;
        if (!orden.valido(i)) ++orden_nulos;
        if (motores.valido(i) && motores[i] > 1) ++multi;
        if (motores.valido(i) && motores[i] == 1) ++uno;
        if (cambio.valido(i) && cambio[i]) ++cambios;
        if (comb.valido(i) && comb[i]) ++combinadas;
        if (suma.valido(i) && suma[i]) ++sumadas;
    }
    // Counted from the engine rows and not from the client table, so that comparing it with n can
    // reveal a client lost or split during consolidation.
    const std::int64_t origen = pc::distintos(base, "cliente_id_orbel", todas_base);
    Json v = Json::object();
    v["filas_origen"] = static_cast<std::int64_t>(base.filas());
    v["clientes_origen"] = origen;
    v["clientes_consolidados"] = static_cast<std::int64_t>(n);
    v["duplicados_cliente"] = duplicados;
    v["score_nulos"] = score_nulos;
    v["orden_nulos"] = orden_nulos;
    v["clientes_multimotor"] = multi;
    v["clientes_un_motor"] = uno;
    v["cambios_por_regla"] = cambios;
    // Derived from the total, so this value and cambios_por_regla add up to the number of client
    // rows: 200 rows with 30 changes give 170.
    v["sin_cambio"] = static_cast<std::int64_t>(n) - cambios;
    v["acciones_combinadas"] = combinadas;
    v["referencias_entre_motores_sumadas"] = sumadas;
    v["todos_clientes_consolidados"] = static_cast<std::int64_t>(n) == origen;
    v["un_registro_por_cliente"] = duplicados == 0;
    v["score_en_rango"] = en_rango;
    return v;
}

std::shared_ptr<const ConfigPriorizarConflictos> config_del_contexto(const ContextoAnalisis& ctx) {
    return ctx.memo<ConfigPriorizarConflictos>("config_priorizar_conflictos", [&] {
        return core::config_priorizar_conflictos::obtener_config_priorizar_conflictos(ctx.empresa_id());
    });
}

std::shared_ptr<const ResultadoConflictos> ejecutar_priorizar_conflictos(const ContextoAnalisis& ctx) {
    return ctx.memo<ResultadoConflictos>("priorizar_conflictos", [&] {
        // The configuration is asked for first, so one that cannot be read stops the step before
        // the score step is called.
        const auto config = config_del_contexto(ctx);
        // Nothing is caught here: when the score step throws, the exception passes through to the
        // caller, and the consolidated step relies on that to recognise a run without commercial
        // signals.
        const auto score = priorizar_score::ejecutar_priorizar_score(ctx);
        ResultadoConflictos r;
        r.empresa_id = ctx.empresa_id();
        r.fecha_corte = score->fecha_corte;
        r.config = *config;
        // The order is fixed by the data: the client table needs the four classification columns,
        // the summaries need the client table, and the validation compares that table with the
        // same classified rows it was built from.
        r.base_clasificada = preparar_base_clasificada(score->base, *config);
        r.clientes = consolidar_clientes(r.base_clasificada);
        r.resumen_clases = construir_resumen_clases(r.clientes);
        r.resumen_cambios = construir_resumen_cambios(r.clientes);
        r.validacion = construir_validacion(r.base_clasificada, r.clientes);
        return r;
    });
}

// Loads the context itself and hands over to the overload above. A caller that already has a
// context should pass it, so that this step shares the memos of the other steps.
std::shared_ptr<const ResultadoConflictos> ejecutar_priorizar_conflictos(std::int64_t empresa_id,
                                                                         std::optional<Fecha> fecha_corte) {
    const auto ctx = ContextoAnalisis::cargar(empresa_id, fecha_corte);
    return ejecutar_priorizar_conflictos(*ctx);
}

// The whole report is gathered in one text and printed with a single call at the end. The two
// client lists are cut at 50 rows, while the summaries are passed without a limit.
void mostrar_resultados(const ResultadoConflictos& r) {
    std::string s = "PRIORIZAR - CONFLICTOS ENTRE MOTORES\nVersión: " + r.version +
                    "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) +
                    "\nUmbral de alto impacto: " + core::plataforma::texto_real(r.config.umbral_factor_impacto_alto) +
                    "\n\nValidación:\n" + pc::texto_registro(r.validacion);
    s += "\nResumen por clase:\n" + pc::texto_tabla(r.resumen_clases);
    s += "\nCambios por regla de negocio:\n" + pc::texto_tabla(r.resumen_cambios);
    const std::vector<std::string> cols = {"ranking_prioridad_comercial",
                                           "cliente_id_orbel",
                                           "cliente",
                                           "motor_prioridad",
                                           "clase_prioridad",
                                           "score_orbel",
                                           "motor_ganador_matematico",
                                           "score_ganador_matematico",
                                           "motores"};
    s += "\nRanking comercial (primeros 50):\n" + pc::texto_tabla(r.clientes, cols, 50);
    const Tabla cambiados = r.clientes.filtrar(r.clientes.booleanos("cambio_por_regla_negocio").igual(true));
    s += "\nClientes cuyo ganador cambió la jerarquía (hasta 50):\n" +
         pc::texto_tabla(cambiados,
                         {"ranking_prioridad_comercial", "cliente_id_orbel", "motor_ganador_matematico",
                          "motor_prioridad", "diferencia_score_vs_ganador_matematico", "motivo_prioridad"},
                         50);
    core::plataforma::imprimir(s);
}

}  // namespace core::motores::priorizar_conflictos
