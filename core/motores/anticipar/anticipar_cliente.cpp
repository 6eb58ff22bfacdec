// ANTICIPAR, client level diagnostic: events, windows, cycles, eligibility and agenda.
#include "core/motores/anticipar/anticipar_cliente.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "core/motores/comun/columna_textos.hpp"
#include "core/motores/comun/orden_claves.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::anticipar_cliente {

using core::plataforma::Columna;
using core::plataforma::ErrorValor;
using core::plataforma::Mascara;
using core::plataforma::TipoColumna;

namespace {

// diagnosticar_grupo takes c_str() of these labels, a pointer that stays good only while the
// strings exist. They live until the program ends, and must not become locals or temporaries.
const std::string RECIENTE = "RECIENTE";
const std::string AMPLIADA = "AMPLIADA";
const std::string HISTORIAL_COMPLETO = "HISTORIAL COMPLETO";

// Number of days of `dias` (ascending) on or after `inicio`.
std::size_t primero_desde(std::span<const Fecha> dias, Fecha inicio) {
    // Gives the index of the first day not before `inicio`, or dias.size() when there is none;
    // callers subtract it from the size to count the days in a window. With days 10, 20 and 30 and
    // `inicio` 20 the result is 1, so the window holds 3 - 1 = 2 days.
    return static_cast<std::size_t>(std::lower_bound(dias.begin(), dias.end(), inicio) - dias.begin());
}

// A lower ratio means steadier purchases, so the stricter limit `muy_alta` is tested first; the
// other way round, MUY REGULAR would be swallowed by REGULAR. No ratio at all means there was no
// interval to measure, which is kept apart from IRREGULAR.
const char* etiqueta_regularidad(std::optional<double> regularidad, double muy_alta, double maximo) {
    if (!regularidad) return "SIN PATRON";
    if (detalle::a_lo_sumo(*regularidad, muy_alta)) return "MUY REGULAR";
    if (detalle::a_lo_sumo(*regularidad, maximo)) return "REGULAR";
    return "IRREGULAR";
}

// The limits are tested in ascending order, so each band starts where the previous one ends. With
// limits of 7 and 15 days, -1 is overdue, 0 (expected on the cutoff day itself) to 7 is the main
// agenda, 8 to 15 the extended one and 16 falls outside.
const char* etiqueta_agenda(bool elegible, std::optional<std::int64_t> dias, const ConfigAnticipar& config) {
    if (!elegible || !dias) return "SIN PREDICCION";
    if (*dias < 0) return "VENCIDA / RECUPERAR";
    if (*dias <= config.agenda_dias_principal) return "AGENDA PRINCIPAL";
    if (*dias <= config.agenda_dias_ampliada) return "AGENDA AMPLIADA";
    return "FUERA DE AGENDA";
}

// Cycle of distinct ascending days.
Ciclo ciclo_de_dias(std::span<const Fecha> dias, std::vector<double>& intervalos) {
    // The caller's buffer is scratch space: it is cleared here and ends up holding deviations.
    // Days 0, 10, 22 and 30 give intervals 10, 12 and 8, a median cycle of 10, deviations 0, 2 and
    // 2, a MAD of 2 and a regularity of 2 / 10 = 0.2.
    intervalos.clear();
    for (std::size_t i = 1; i < dias.size(); ++i) {
        const std::int32_t d = dias[i] - dias[i - 1];
        // Keeping positive gaps alone means the median is at least 1, so the division by `ciclo`
        // below cannot be by zero. A repeated day adds no interval, and days out of order would
        // silently lose theirs, hence the ascending input.
        if (d > 0) intervalos.push_back(static_cast<double>(d));
    }
    Ciclo c;
    // No day or a single day leaves no interval: cycle, MAD and regularity stay without a value,
    // and the group is later labelled SIN PATRON.
    if (intervalos.empty()) return c;
    c.intervalos = static_cast<std::int64_t>(intervalos.size());
    const double ciclo = core::plataforma::mediana_de(intervalos);
    // The intervals are overwritten by their distances to the median, which saves a second buffer.
    // Their count and median must be taken before this point.
    for (double& x : intervalos) x = std::fabs(x - ciclo);
    const double mad = core::plataforma::mediana_de(intervalos);
    c.ciclo_dias = ciclo;
    c.mad_dias = mad;
    c.regularidad = mad / ciclo;
    return c;
}

}  // namespace

// ---------------------------------------------------------------- shared rules

namespace detalle {

const ConfigAnticipar& config_de(const ContextoAnalisis& ctx) {
    // The pointer returned by memo is not kept, so the reference relies on the copy the context
    // holds. Use it only while that context is alive.
    return *ctx.memo<ConfigAnticipar>(
        "config_anticipar", [&] { return core::config_anticipar::obtener_config_anticipar(ctx.empresa_id()); });
}

// Appends every configuration value to the step name, so runs with different settings land under
// different memo keys. Step "p" with values written 1 and 2 gives "p|1|2". The names are left out,
// so the values are told apart by their position alone.
std::string clave(std::string_view paso, const ConfigAnticipar& config) {
    std::string k(paso);
    for (const auto& [nombre, valor] : core::config_anticipar::a_registro(config))
        k += "|" + core::plataforma::texto_valor(valor);
    return k;
}

// Marks the lines whose treatment is VENTA, ignoring case and outer blanks. The exact spelling is
// settled by a plain comparison; other spellings are normalised once per distinct text and
// remembered in `vistos`, whose keys are views into the column and last only as long as `lineas`.
Mascara es_venta(const Tabla& lineas) {
    const auto trat = lineas.textos("tratamiento_movimiento");
    std::unordered_map<std::string_view, bool> vistos;
    Mascara m(trat.size());
    for (std::size_t i = 0; i < trat.size(); ++i) {
        // A missing treatment is not a sale: the row is skipped without being set.
        if (!trat.valido(i)) continue;
        const std::string_view t = trat[i];
        if (t == "VENTA") {
            m.fijar(i, true);
            continue;
        }
        auto it = vistos.find(t);
        // A text such as " venta " is trimmed and capitalised on its first appearance; later rows
        // with the same text reuse the stored answer, whether yes or no.
        if (it == vistos.end())
            it = vistos.emplace(t, core::plataforma::mayusculas(core::plataforma::recortar_vista(t)) == "VENTA").first;
        m.fijar(i, it->second);
    }
    return m;
}

// Sorts the caller's vector in place so that equal texts form runs, then keeps the longest run.
// "B", "A", "B", "A" becomes A, A, B, B: A sets the mark at 2, B only equals it, and "A" is
// returned. The result is a copy, so it does not depend on the views.
std::string moda(std::vector<std::string_view>& textos) {
    if (textos.empty()) return {};
    std::sort(textos.begin(), textos.end());
    std::string_view mejor;
    std::size_t cuenta_mejor = 0;
    for (std::size_t i = 0; i < textos.size();) {
        std::size_t j = i;
        while (j < textos.size() && textos[j] == textos[i]) ++j;
        if (j - i > cuenta_mejor) {  // strictly more: the first (smallest) text wins ties
            cuenta_mejor = j - i;
            mejor = textos[i];
        }
        i = j;
    }
    return std::string(mejor);
}

// Median of the amounts that are present and above zero; zeros, negative amounts and NaN do not
// take part. `validos` must be at least as long as `valores`, and `auxiliar` is overwritten.
std::optional<double> mediana_positivos(std::span<const double> valores, std::span<const std::uint8_t> validos,
                                        std::vector<double>& auxiliar, std::int64_t* cuantos) {
    auxiliar.clear();
    for (std::size_t i = 0; i < valores.size(); ++i)
        if (validos[i] && valores[i] > 0) auxiliar.push_back(valores[i]);
    // Written before the empty check, so the caller receives a count of 0 even when there is no
    // median.
    if (cuantos) *cuantos = static_cast<std::int64_t>(auxiliar.size());
    if (auxiliar.empty()) return std::nullopt;
    return core::plataforma::mediana_de(auxiliar);
}

// Quantile with linear interpolation between neighbours, for `q` from 0 to 1. For 10, 20, 30, 40
// and q = 0.25 the position is 0.75, between indexes 0 and 1, and the result is 10 + 10 * 0.75 =
// 17.5. The vector is taken by value, so sorting leaves the caller's order alone.
std::optional<double> cuantil_de(std::vector<double> valores, double q) {
    if (valores.empty()) return std::nullopt;
    std::sort(valores.begin(), valores.end());
    const double pos = q * static_cast<double>(valores.size() - 1);
    const auto baja = static_cast<std::size_t>(std::floor(pos));
    // At q = 1 the lower index is already the last one; without the limit the upper index would
    // read past the end.
    const std::size_t alta = std::min(baja + 1, valores.size() - 1);
    const double fraccion = pos - static_cast<double>(baja);
    return valores[baja] + (valores[alta] - valores[baja]) * fraccion;
}

// Diagnoses one group, a client here, from its purchase days. `dias` must be non-empty, ascending
// and distinct, with `valores` and `valores_validos` parallel to it. Days after the cutoff are not
// removed: the caller must have limited them, as cargar_ventas does.
DiagnosticoGrupo diagnosticar_grupo(std::span<const Fecha> dias, std::span<const double> valores,
                                    std::span<const std::uint8_t> valores_validos, Fecha fecha_corte,
                                    const ConfigAnticipar& config, std::int64_t min_dias_compra, double regularidad_max,
                                    std::vector<double>& auxiliar) {
    DiagnosticoGrupo d;
    // A negative setting would turn into a huge unsigned number that no window could reach, so it
    // is raised to 0 first. With 0 the recent window is accepted even if it holds no days.
    const auto minimo = static_cast<std::size_t>(std::max<std::int64_t>(config.min_dias_ventana, 0));
    // The cutoff day itself counts, hence the -1: a window of 90 days with cutoff day 100 starts
    // on day 11, and days 11 to 100 are 90 days.
    const Fecha inicio_reciente = fecha_corte - static_cast<std::int32_t>(config.dias_ventana_reciente - 1);
    const Fecha inicio_ampliada = fecha_corte - static_cast<std::int32_t>(config.dias_ventana_ampliada - 1);
    const std::size_t r = primero_desde(dias, inicio_reciente);
    const std::size_t a = primero_desde(dias, inicio_ampliada);
    // The narrowest window with enough purchase days wins, so recent habits outweigh old ones.
    // With a minimum of 3, a group with 2 recent days and 5 in the wider window gets AMPLIADA; if
    // neither reaches the minimum, the entire history is used.
    if (dias.size() - r >= minimo) {
        d.tipo_ventana = RECIENTE.c_str();
        d.inicio_ventana = inicio_reciente;
        d.desde = r;
    } else if (dias.size() - a >= minimo) {
        d.tipo_ventana = AMPLIADA.c_str();
        d.inicio_ventana = inicio_ampliada;
        d.desde = a;
    } else {
        d.tipo_ventana = HISTORIAL_COMPLETO.c_str();
        d.inicio_ventana = dias.front();
        d.desde = 0;
    }
    // Cycle, usual value and eligibility look at this window alone, while dias_compra_total still
    // counts the full history. The last purchase is read from `dias`, not from here.
    const auto ventana = dias.subspan(d.desde);
    d.dias_compra_total = static_cast<std::int64_t>(dias.size());
    d.dias_compra_ventana = static_cast<std::int64_t>(ventana.size());
    // `auxiliar` serves this median and then the cycle below. That works because the median is
    // returned as a value, so nothing still needs the buffer when ciclo_de_dias clears it.
    d.valor_habitual = mediana_positivos(valores.subspan(d.desde), valores_validos.subspan(d.desde), auxiliar,
                                         &d.eventos_valor_habitual);
    d.ciclo = ciclo_de_dias(ventana, auxiliar);
    d.tipo_regularidad = etiqueta_regularidad(d.ciclo.regularidad, config.regularidad_muy_alta, regularidad_max);
    d.historial_suficiente = d.dias_compra_ventana >= min_dias_compra;
    // The presence test comes first: a window with no interval has no ratio to read and counts as
    // not regular.
    d.regularidad_valida = d.ciclo.regularidad && a_lo_sumo(*d.ciclo.regularidad, regularidad_max);
    d.elegible = d.historial_suficiente && d.regularidad_valida && d.ciclo.ciclo_dias && *d.ciclo.ciclo_dias > 0;
    // Short history takes precedence over irregularity, so a group failing both carries a single
    // reason and calcular_estadisticas counts it once. An eligible group gets an empty reason.
    d.motivo_no_elegible = !d.historial_suficiente ? "HISTORIAL INSUFICIENTE"
                           : !d.regularidad_valida ? "IRREGULAR"
                                                   : "";
    // For a group that is not eligible the expected date, days left and factor stay without a
    // value, and etiqueta_agenda then answers SIN PREDICCION.
    if (d.elegible) {
        const double ciclo = *d.ciclo.ciclo_dias;
        // The median of an even number of intervals can fall on half a day, but dates move in
        // whole days. The lower limit of 1 keeps the expected date after the last purchase.
        const auto redondeado =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(core::plataforma::redondear_entero(ciclo)));
        const std::int64_t desde_ultima = fecha_corte - dias.back();
        d.ciclo_redondeado_dias = redondeado;
        // The date uses the rounded cycle and the factor the exact one. With the last purchase on
        // day 100, a cycle of 10 and cutoff day 115, the purchase was expected on day 110,
        // dias_hasta is -5 (overdue) and the factor is 15 / 10 = 1.5 cycles elapsed.
        d.fecha_esperada = dias.back() + static_cast<std::int32_t>(redondeado);
        d.dias_hasta = *d.fecha_esperada - fecha_corte;
        d.factor_ciclo_actual = static_cast<double>(desde_ultima) / ciclo;
    }
    d.estado_agenda = etiqueta_agenda(d.elegible, d.dias_hasta, config);
    return d;
}

// An absent column or one of another type reads as a missing value instead of an error, so callers
// can ask for columns that not every table carries. The row index must still be within the table.
std::optional<std::string> texto_en(const Tabla& t, const std::string& columna, std::size_t i) {
    if (!t.tiene_columna(columna) || t.tipo(columna) != TipoColumna::texto) return std::nullopt;
    return t.textos(columna).opcional(i);
}

// Accepts integer columns as they are and real ones with their decimals cut, not rounded; other
// types read as missing.
std::optional<std::int64_t> entero_en(const Tabla& t, const std::string& columna, std::size_t i) {
    if (!t.tiene_columna(columna)) return std::nullopt;
    if (t.tipo(columna) == TipoColumna::entero) return t.enteros(columna).opcional(i);
    if (t.tipo(columna) == TipoColumna::real) {
        const auto v = t.reales(columna).opcional(i);
        if (v) return core::plataforma::truncar_a_entero(*v);
    }
    return std::nullopt;
}

// Integer columns are widened to double, which is exact up to 2^53 in magnitude. An absent column,
// another type or a missing cell gives no value.
std::optional<double> real_en(const Tabla& t, const std::string& columna, std::size_t i) {
    if (!t.tiene_columna(columna)) return std::nullopt;
    if (t.tipo(columna) == TipoColumna::real) return t.reales(columna).opcional(i);
    if (t.tipo(columna) == TipoColumna::entero) {
        const auto v = t.enteros(columna).opcional(i);
        if (v) return static_cast<double>(*v);
    }
    return std::nullopt;
}

std::optional<Fecha> fecha_en(const Tabla& t, const std::string& columna, std::size_t i) {
    if (!t.tiene_columna(columna) || t.tipo(columna) != TipoColumna::fecha) return std::nullopt;
    return t.fechas(columna).opcional(i);
}

// Each call adds one entry to every column, which is what keeps row i of all of them on the same
// group. A field added to this class needs its push here as well, or its column would come out
// shorter than the rest.
void ColumnasDiagnostico::agregar(const DiagnosticoGrupo& g) {
    tipo_ventana_.agregar_literal(g.tipo_ventana);
    inicio_.push_back(g.inicio_ventana);
    total_.push_back(g.dias_compra_total);
    en_ventana_.push_back(g.dias_compra_ventana);
    intervalos_.push_back(g.ciclo.intervalos);
    ciclo_.push_back(g.ciclo.ciclo_dias);
    redondeado_.push_back(g.ciclo_redondeado_dias);
    mad_.push_back(g.ciclo.mad_dias);
    regularidad_.push_back(g.ciclo.regularidad);
    tipo_regularidad_.agregar_literal(g.tipo_regularidad);
    suficiente_.push_back(g.historial_suficiente);
    valida_.push_back(g.regularidad_valida);
    elegible_.push_back(g.elegible);
    motivo_.agregar_literal(g.motivo_no_elegible);
    esperada_.push_back(g.fecha_esperada);
    dias_hasta_.push_back(g.dias_hasta);
    factor_.push_back(g.factor_ciclo_actual);
    agenda_.agregar_literal(g.estado_agenda);
    valor_.push_back(g.valor_habitual);
    eventos_valor_.push_back(g.eventos_valor_habitual);
}

// Several columns are moved out, so a collector can be written out only once, after the last
// agregar. The order of these calls is the order of the columns in the resulting table.
void ColumnasDiagnostico::volcar_ventana(Tabla& t) {
    t.agregar_columna("tipo_ventana", std::move(tipo_ventana_).columna());
    t.agregar_columna("inicio_ventana", Columna(std::move(inicio_)));
    t.agregar_columna("dias_compra_total", Columna(std::move(total_)));
    t.agregar_columna("dias_compra_ventana", Columna(std::move(en_ventana_)));
    t.agregar_columna("intervalos", Columna(std::move(intervalos_)));
    t.agregar_columna("ciclo_dias", Columna(ciclo_));
    t.agregar_columna("ciclo_redondeado_dias", Columna(redondeado_));
    t.agregar_columna("mad_dias", Columna(mad_));
    t.agregar_columna("regularidad", Columna(regularidad_));
    t.agregar_columna("tipo_regularidad", std::move(tipo_regularidad_).columna());
    t.agregar_columna("historial_suficiente", Columna(suficiente_));
    t.agregar_columna("regularidad_valida", Columna(valida_));
    t.agregar_columna("elegible_prediccion", Columna(elegible_));
    t.agregar_columna("motivo_no_elegible", std::move(motivo_).columna());
}

// Kept apart from volcar_ventana so the caller can place columns of its own between the two
// blocks, as the client diagnostic does with "confianza". Three names are parameters because they
// depend on what is being predicted. It also moves columns out and can run only once.
void ColumnasDiagnostico::volcar_prediccion(Tabla& t, const std::string& fecha_esperada, const std::string& dias_hasta,
                                            const std::string& valor_habitual) {
    t.agregar_columna(fecha_esperada, Columna(esperada_));
    t.agregar_columna(dias_hasta, Columna(dias_hasta_));
    t.agregar_columna("factor_ciclo_actual", Columna(factor_));
    t.agregar_columna("estado_agenda", std::move(agenda_).columna());
    t.agregar_columna(valor_habitual, Columna(valor_));
    t.agregar_columna("eventos_valor_habitual", Columna(std::move(eventos_valor_)));
}

// The value is a fraction, such as 0.2 for a regularity of twenty percent; a missing one is shown
// as N/D rather than as zero.
std::string formato_pct(std::optional<double> valor) {
    return valor ? core::plataforma::porcentaje_de_fraccion(*valor, 2) : "N/D";
}

std::string formato_numero(std::optional<double> valor, int decimales) {
    return valor ? core::plataforma::fijo(*valor, decimales) : "N/D";
}

}  // namespace detalle

// ---------------------------------------------------------------- single rules

Fecha normalizar_fecha_corte(const ContextoAnalisis& ctx, std::optional<Fecha> fecha_corte) {
    // An explicit cutoff is returned as given, without looking at the lines. Otherwise it is the
    // latest date among the VENTA lines, and adjustments or undated lines do not move it. With no
    // such line there is no sensible day to measure from, so it throws.
    if (fecha_corte) return *fecha_corte;
    const Tabla& lineas = ctx.lineas();
    std::optional<Fecha> maxima;
    if (lineas.filas() > 0) {
        const Mascara venta = detalle::es_venta(lineas);
        const auto fechas = lineas.fechas("fecha");
        for (std::size_t i = 0; i < fechas.size(); ++i)
            if (venta[i] && fechas.valido(i) && (!maxima || *maxima < fechas[i])) maxima = fechas[i];
    }
    if (!maxima) throw ErrorValor("No existen movimientos VENTA para determinar fecha de corte.");
    return *maxima;
}

Fecha fecha_corte_desde_texto(std::string_view texto) {
    // Outer blanks are tolerated; a text that does not parse as an ISO date throws instead of
    // falling back to another day.
    const auto f = core::plataforma::fecha_desde_iso(core::plataforma::recortar_vista(texto));
    if (!f) throw ErrorValor("Fecha de corte inválida.");
    return *f;
}

// Applies the same window rule as diagnosticar_grupo, but to an events table in any order, and
// returns the chosen events along with the label. The minimum is compared with distinct days, not
// rows.
VentanaElegida seleccionar_ventana(const Tabla& eventos_cliente, Fecha fecha_corte, const ConfigAnticipar& config) {
    const auto fechas = eventos_cliente.fechas("fecha");
    std::vector<Fecha> dias;
    for (std::size_t i = 0; i < fechas.size(); ++i)
        if (fechas.valido(i)) dias.push_back(fechas[i]);
    // The binary search in primero_desde needs ascending days, and removing repeats needs equal
    // days side by side, so the sort comes first.
    std::sort(dias.begin(), dias.end());
    dias.erase(std::unique(dias.begin(), dias.end()), dias.end());
    auto distintos_desde = [&](Fecha inicio) { return dias.size() - primero_desde(dias, inicio); };
    const auto minimo = static_cast<std::size_t>(std::max<std::int64_t>(config.min_dias_ventana, 0));

    VentanaElegida v;
    const Fecha inicio_reciente = fecha_corte - static_cast<std::int32_t>(config.dias_ventana_reciente - 1);
    const Fecha inicio_ampliada = fecha_corte - static_cast<std::int32_t>(config.dias_ventana_ampliada - 1);
    if (distintos_desde(inicio_reciente) >= minimo) {
        v.tipo_ventana = RECIENTE;
        v.inicio_ventana = inicio_reciente;
    } else if (distintos_desde(inicio_ampliada) >= minimo) {
        v.tipo_ventana = AMPLIADA;
        v.inicio_ventana = inicio_ampliada;
    } else {
        v.tipo_ventana = HISTORIAL_COMPLETO;
        // The full history is copied without a date filter. With no dated event there is no first
        // day to report, and the cutoff stands in as the start.
        v.eventos = eventos_cliente.copia();
        v.inicio_ventana = dias.empty() ? fecha_corte : dias.front();
        return v;
    }
    v.eventos = eventos_cliente.filtrar(fechas.mayor_igual(v.inicio_ventana));
    return v;
}

Ciclo calcular_ciclo(std::span<const Fecha> fechas) {
    // Accepts days in any order and with repeats. It works on a sorted copy without duplicates
    // because ciclo_de_dias measures the gap between neighbours and drops those that are not
    // positive.
    std::vector<Fecha> dias(fechas.begin(), fechas.end());
    std::sort(dias.begin(), dias.end());
    dias.erase(std::unique(dias.begin(), dias.end()), dias.end());
    std::vector<double> auxiliar;
    return ciclo_de_dias(dias, auxiliar);
}

std::pair<std::optional<double>, std::int64_t> calcular_valor_habitual(const Tabla& eventos_cliente) {
    // An empty table returns before its columns are asked for, with no median and a count of 0.
    if (eventos_cliente.filas() == 0) return {std::nullopt, 0};
    const Columna& c = eventos_cliente.columna("valor_evento").convertida(TipoColumna::real);
    std::vector<double> auxiliar;
    std::int64_t n = 0;
    const auto m = detalle::mediana_positivos(c.datos<double>(), c.validez(), auxiliar, &n);
    return {m, n};
}

std::string clasificar_regularidad(std::optional<double> regularidad, const ConfigAnticipar& config) {
    return etiqueta_regularidad(regularidad, config.regularidad_muy_alta, config.regularidad_max_cliente);
}

std::string clasificar_agenda(bool elegible, std::optional<std::int64_t> dias_hasta_compra,
                              const ConfigAnticipar& config) {
    return etiqueta_agenda(elegible, dias_hasta_compra, config);
}

// Most frequent text after trimming, with ties going to the smallest. Missing and blank entries
// have no vote, and if none is left the result is an empty string. The views point into `serie`;
// detalle::moda copies the winner before they go.
std::string moda_segura(std::span<const std::optional<std::string>> serie) {
    std::vector<std::string_view> textos;
    for (const auto& v : serie) {
        if (!v) continue;
        const std::string_view t = core::plataforma::recortar_vista(*v);
        if (!t.empty()) textos.push_back(t);
    }
    return detalle::moda(textos);
}

// ---------------------------------------------------------------- steps

Tabla cargar_ventas(const ContextoAnalisis& ctx, Fecha fecha_corte) {
    // Keeps the VENTA lines that have a date and a client and are not later than the cutoff; the
    // cutoff day itself is included. If none remains it throws, so the later steps of a run start
    // from at least one line.
    const Tabla& lineas = ctx.lineas();
    std::vector<std::size_t> filas;
    if (lineas.filas() > 0) {
        const Mascara venta = detalle::es_venta(lineas);
        const auto fechas = lineas.fechas("fecha");
        const auto clientes = lineas.enteros("cliente_id_orbel");
        for (std::size_t i = 0; i < lineas.filas(); ++i)
            if (venta[i] && fechas.valido(i) && clientes.valido(i) && !(fecha_corte < fechas[i])) filas.push_back(i);
    }
    if (filas.empty()) throw ErrorValor("No existen movimientos VENTA para ANTICIPAR.");
    // Only the columns that building the events reads are carried on; a later step that needs
    // another one must add it here.
    return lineas.tomar(filas, {"fecha", "cliente_id_orbel", "vendedor", "venta_neta"});
}

Tabla construir_eventos_compra(const Tabla& ventas) {
    // One event is one client on one day: eventos_por adds the date to the keys by itself. The
    // events come out sorted by client and day, which construir_diagnostico_clientes relies on to
    // skip sorting.
    return detalle::eventos_por(ventas, {"cliente_id_orbel"}, {{"venta_neta", "valor_evento"}});
}

namespace detalle {

// Groups the lines by the key columns plus the day and returns one row per group, sorted by those
// same fields. Each pair in `sumas` is the column to add up and the name of its total. A table
// without rows still yields the full set of columns, empty.
Tabla eventos_por(const Tabla& ventas, const std::vector<std::string>& claves,
                  const std::vector<std::pair<std::string, std::string>>& sumas) {
    // The limit on sums comes from the fixed arrays of two in Linea and in the grouping loop;
    // raising it means enlarging those too.
    if (claves.size() > 2 || sumas.size() > 2)
        throw std::logic_error("eventos_por admite hasta dos claves y dos sumas");
    std::vector<std::vector<std::int64_t>> llave(claves.size());
    std::vector<Fecha> fecha;
    std::vector<std::vector<double>> total(sumas.size());
    std::vector<std::vector<bool>> con_total(sumas.size());  // a line of the event had a value
    std::vector<std::int64_t> lineas_evento;
    ColumnaTextos vendedor;
    if (ventas.filas() > 0) {
        std::vector<core::plataforma::VistaEnteros> ids;
        for (const auto& c : claves) ids.push_back(ventas.enteros(c));
        std::vector<core::plataforma::VistaReales> montos;
        for (const auto& s : sumas) montos.push_back(ventas.reales(s.first));
        const auto fechas = ventas.fechas("fecha");
        const auto vendedores = ventas.textos("vendedor");
        const std::size_t n = ventas.filas();
        // Each seller's trimmed text gets a small id (0: no seller named),
        // looked up once per code of the column's dictionary.
        std::vector<std::string_view> nombres{std::string_view()};
        std::unordered_map<std::string_view, std::uint32_t> id_nombre;
        constexpr std::uint32_t SIN_ID = static_cast<std::uint32_t>(-1);
        std::vector<std::uint32_t> id_de_codigo(vendedores.diccionario().size(), SIN_ID);
        // Answers 0 for a missing or blank seller. Trimming can make different dictionary codes
        // equal: "Ana" and "Ana " are two codes but receive the same id, so their lines are
        // counted together.
        const auto id_vendedor = [&](std::size_t i) -> std::uint32_t {
            if (!vendedores.valido(i)) return 0;
            std::uint32_t& id = id_de_codigo[vendedores.codigo(i)];
            if (id == SIN_ID) {
                const std::string_view v = core::plataforma::recortar_vista(vendedores[i]);
                if (v.empty()) id = 0;
                else {
                    const auto [it, nuevo] = id_nombre.try_emplace(v, static_cast<std::uint32_t>(nombres.size()));
                    if (nuevo) nombres.push_back(v);
                    id = it->second;
                }
            }
            return id;
        };
        // One pass packs each line (its event's sort key, amounts, seller) so
        // that the sort and the grouping read memory in order. The key sorts
        // by the key columns, the day and the line (a missing key or day as
        // its stored 0); its bits above `desplazamiento` name the event.
        struct Linea {
            std::uint64_t clave;
            double monto[2];
            std::uint32_t vendedor;
            std::uint8_t validos;  // bit m: monto[m] present
        };
        const std::size_t nc = ids.size();
        // Presents the day as one more column after the keys: for c below `nc` it reads a key, and
        // for c equal to `nc` the day number. This is why the sorting below works with nc + 1
        // columns.
        const auto valor = [&](std::size_t c, std::size_t i) {
            return c < nc ? ids[c][i] : static_cast<std::int64_t>(fechas[i].dias);
        };
        const auto linea = [&](std::uint64_t clave, std::size_t i) {
            Linea l{clave, {0.0, 0.0}, id_vendedor(i), 0};
            for (std::size_t m = 0; m < montos.size(); ++m) {
                // The stored amount is copied even when it is missing; the bit in `validos`
                // decides later whether it enters the sum.
                l.monto[m] = montos[m][i];
                if (montos[m].valido(i)) l.validos |= static_cast<std::uint8_t>(1u << m);
            }
            return l;
        };
        std::vector<Linea> lineas;
        lineas.reserve(n);
        int desplazamiento = 32;
        const EmpaqueClaves empaque(nc + 1, n, valor);
        if (empaque.cabe()) {
            for (std::size_t i = 0; i < n; ++i) lineas.push_back(linea(empaque.clave(i, valor), i));
            // The line number in the low bits makes every key different, so an unstable sort still
            // gives one fixed result and the lines of an event stay in table order.
            std::sort(lineas.begin(), lineas.end(), [](const Linea& a, const Linea& b) { return a.clave < b.clave; });
            desplazamiento = empaque.bits_fila();
        } else {
            // Keys too far apart to pack: the lines in order, numbered by event.
            const std::vector<std::uint32_t> orden = orden_por_claves(nc + 1, n, valor);
            // Here the event number takes the upper 32 bits and the line the lower 32, matching
            // the initial `desplazamiento`. The lines arrive already ordered, so they need no
            // further sort. Line numbers must fit in 32 bits.
            std::uint64_t evento = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = orden[k];
                if (k > 0)
                    for (std::size_t c = 0; c <= nc; ++c)
                        if (valor(c, i) != valor(c, orden[k - 1])) {
                            // One differing column is enough for a new event; leaving the loop
                            // keeps the number from advancing twice when both client and day
                            // change.
                            ++evento;
                            break;
                        }
                lineas.push_back(linea((evento << 32) | i, i));
            }
        }
        const std::uint64_t mascara_fila = (std::uint64_t{1} << desplazamiento) - 1;
        // At most one event per line: reserving avoids regrowing the outputs.
        for (auto& v : llave) v.reserve(n);
        for (auto& v : total) v.reserve(n);
        for (auto& v : con_total) v.reserve(n);
        fecha.reserve(n);
        lineas_evento.reserve(n);
        vendedor.reservar(n);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cuentas;  // (seller id, lines)
        std::vector<ColumnaTextos::Ranura> ranura(nombres.size(), 0);  // per seller id
        for (std::size_t k = 0; k < n;) {
            const std::uint64_t evento = lineas[k].clave >> desplazamiento;
            // The first line of the run stands for the event: its keys and day are shared by the
            // others, so they are read from it when the row is written.
            const std::size_t f0 = static_cast<std::size_t>(lineas[k].clave & mascara_fila);
            core::plataforma::SumaCompensada suma[2];
            bool hay[2] = {false, false};
            cuentas.clear();
            std::size_t j = k;
            for (; j < n && (lineas[j].clave >> desplazamiento) == evento; ++j) {
                const Linea& l = lineas[j];
                // Compensated sums hold down the rounding error of adding many amounts. `hay`
                // records whether any amount was present, which a total of 0 could not tell.
                for (std::size_t m = 0; m < montos.size(); ++m)
                    if (l.validos & (1u << m)) {
                        suma[m].sumar(l.monto[m]);
                        hay[m] = true;
                    }
                // Lines without a seller still count in the amounts and in lineas_evento, but do
                // not vote: one line naming a seller beats five that name none.
                if (l.vendedor == 0) continue;
                auto it =
                    std::find_if(cuentas.begin(), cuentas.end(), [&](const auto& p) { return p.first == l.vendedor; });
                if (it == cuentas.end()) cuentas.emplace_back(l.vendedor, 1);
                else ++it->second;
            }
            // The seller of most lines; equal counts to the smallest text.
            std::uint32_t mejor = 0, veces = 0;
            // `mejor` starts at id 0, whose text is empty, and stays there if no line names a
            // seller. Otherwise the first candidate wins because its count is above 0, and later
            // ones must exceed it or tie with a smaller text.
            for (const auto& [id, c] : cuentas)
                if (c > veces || (c == veces && nombres[id] < nombres[mejor])) mejor = id, veces = c;
            for (std::size_t c = 0; c < nc; ++c) llave[c].push_back(ids[c][f0]);
            fecha.push_back(Fecha(fechas[f0].dias));
            for (std::size_t m = 0; m < montos.size(); ++m) {
                total[m].push_back(hay[m] ? suma[m].total() : 0.0);
                con_total[m].push_back(hay[m]);
            }
            lineas_evento.push_back(static_cast<std::int64_t>(j - k));
            vendedor.agregar(nombres[mejor], ranura[mejor]);
            // Continues at the first line of the next event. The inner loop accepts at least line
            // k, so `j` has moved forward and the loop ends.
            k = j;
        }
    }
    Tabla t;
    for (std::size_t c = 0; c < claves.size(); ++c) t.agregar_columna(claves[c], Columna(std::move(llave[c])));
    t.agregar_columna("fecha", Columna(std::move(fecha)));
    // The flags go with the totals so that an event whose lines had no amount shows a missing
    // total instead of a sale of 0.
    for (std::size_t m = 0; m < sumas.size(); ++m)
        t.agregar_columna(sumas[m].second, Columna(std::move(total[m]), con_total[m]));
    t.agregar_columna("lineas_evento", Columna(std::move(lineas_evento)));
    t.agregar_columna("vendedor_contexto", std::move(vendedor).columna());
    return t;
}

namespace {

// Packed sort key of a row: up to two integer keys, the day and the row (the
// row keeps the sort stable). Missing keys and days sort last.
struct Llave {
    std::int64_t k[2];
    std::int32_t dia;
    // One bit per missing field: 4 for the first key, 2 for the second and 1 for the day.
    std::uint8_t nulos;
    std::uint32_t fila;
};

// Builds and compares the sort keys of a table's rows for orden_por and ordenada_por. It holds
// views of the columns, so it must not outlive the table.
class LlavesOrden {
public:
    LlavesOrden(const Tabla& t, const std::vector<std::string>& claves) : fechas_(t.fechas("fecha")) {
        if (claves.size() > 2) throw std::logic_error("orden_por admite hasta dos claves");
        for (const auto& c : claves) ids_.push_back(t.enteros(c));
    }
    Llave de(std::size_t i) const {
        Llave l;
        // Positions that are unused or missing hold 0, so with a single key the second one
        // compares equal in every row and has no influence.
        l.k[0] = l.k[1] = 0;
        l.nulos = 0;
        for (std::size_t c = 0; c < ids_.size(); ++c) {
            if (ids_[c].valido(i)) l.k[c] = ids_[c][i];
            else l.nulos |= static_cast<std::uint8_t>(1u << (2 - c));
        }
        if (fechas_.valido(i)) l.dia = fechas_[i].dias;
        else l.dia = 0, l.nulos |= 1u;
        l.fila = static_cast<std::uint32_t>(i);
        return l;
    }
    // a before b by keys and day (the row aside); a missing key sorts after
    // every value of its position.
    static bool antes(const Llave& a, const Llave& b) {
        // If only one side lacks a field, that side goes last; if both lack it they tie and the
        // next field decides. A missing client against client 7 returns false, and the reverse
        // comparison true. Without the tie the comparison would not be a valid order for
        // std::sort.
        for (int c = 0; c < 2; ++c) {
            const bool na = a.nulos & (1u << (2 - c)), nb = b.nulos & (1u << (2 - c));
            if (na != nb) return nb;
            if (!na && a.k[c] != b.k[c]) return a.k[c] < b.k[c];
        }
        const bool na = a.nulos & 1u, nb = b.nulos & 1u;
        if (na != nb) return nb;
        return !na && a.dia < b.dia;
    }

private:
    std::vector<core::plataforma::VistaEnteros> ids_;
    core::plataforma::VistaFechas fechas_;
};

}  // namespace

std::vector<std::size_t> orden_por(const Tabla& t, const std::vector<std::string>& claves) {
    const LlavesOrden llaves_de(t, claves);
    std::vector<Llave> llaves(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) llaves[i] = llaves_de.de(i);
    // Row numbers break the ties, which gives a stable result from std::sort and a strict order
    // with no two rows equal.
    std::sort(llaves.begin(), llaves.end(), [](const Llave& a, const Llave& b) {
        if (LlavesOrden::antes(a, b)) return true;
        if (LlavesOrden::antes(b, a)) return false;
        return a.fila < b.fila;
    });
    std::vector<std::size_t> r(llaves.size());
    for (std::size_t i = 0; i < llaves.size(); ++i) r[i] = llaves[i].fila;
    return r;
}

// Returns a table without columns to say that `t` is already in order and should be used as it is.
// Callers must check columnas() before reading the result, as construir_diagnostico_clientes does.
Tabla ordenada_por(const Tabla& t, const std::vector<std::string>& claves) {
    // Rows already in order (as the events step gives them) stay as they are:
    // the stable order of an ordered table is the table itself.
    {
        const LlavesOrden llaves_de(t, claves);
        bool en_orden = true;
        // Comparing neighbours is enough to prove the order, and the loop stops at the first
        // inversion, so an ordered table costs one pass and no copy.
        for (std::size_t i = 1; i < t.filas() && en_orden; ++i)
            en_orden = !LlavesOrden::antes(llaves_de.de(i), llaves_de.de(i - 1));
        if (en_orden) return {};
    }
    const auto orden = orden_por(t, claves);
    for (std::size_t i = 0; i < orden.size(); ++i)
        if (orden[i] != i) return t.tomar(orden);
    return {};
}

Tabla resumen_ventanas(const Tabla& t, const std::string& nombre_cuenta) {
    using core::plataforma::mediana;
    // Without rows the result has no columns either, so readers must check filas() before asking
    // for one.
    if (t.filas() == 0) return {};
    const auto elegible = t.booleanos("elegible_prediccion");
    std::function<std::optional<std::int64_t>(std::span<const std::size_t>)> elegibles =
        [&](std::span<const std::size_t> filas) -> std::optional<std::int64_t> {
        std::int64_t n = 0;
        // A missing flag counts as not eligible; the product of both tests adds 0 or 1.
        for (const std::size_t i : filas) n += elegible.valido(i) && elegible[i];
        return n;
    };
    // One row per window label. The medians cover all groups of the window, not just the eligible
    // ones, so they can differ from those in calcular_estadisticas.
    Tabla r =
        t.agrupar({"tipo_ventana"})
            .agregar({core::plataforma::tamano().como(nombre_cuenta),
                      core::plataforma::reductor<std::int64_t>("elegibles", elegibles),
                      mediana("dias_compra_ventana").como("dias_compra_mediana"),
                      mediana("ciclo_dias").como("ciclo_mediano"), mediana("regularidad").como("regularidad_mediana")});
    r.ordenar({core::plataforma::desc(nombre_cuenta)});  // stable: equal counts keep the label order
    return r;
}

}  // namespace detalle

// Produces one row per client. It walks the events in runs of the same client, passes each run to
// diagnosticar_grupo and gathers the answers in parallel columns. Without events the table has its
// columns but no rows.
Tabla construir_diagnostico_clientes(const Tabla& eventos, Fecha fecha_corte, const ConfigAnticipar& config) {
    std::vector<std::int64_t> id, desde_ultima;
    std::vector<std::string> vendedor, confianza;
    std::vector<Fecha> primera, ultima;
    detalle::ColumnasDiagnostico columnas;
    if (eventos.filas() > 0) {
        // Each client's days are one run of the events sorted by client and day
        // (as the events step gives them; sorted here otherwise).
        const Tabla copia = detalle::ordenada_por(eventos, {"cliente_id_orbel"});
        // `copia` has columns only if a sort was needed. The views and spans below point into
        // whichever table is chosen here, so both must stay alive until the loop ends.
        const Tabla& ordenados = copia.columnas() > 0 ? copia : eventos;
        const auto ids = ordenados.enteros("cliente_id_orbel");
        const auto fechas = ordenados.fechas("fecha");
        const Columna valores = ordenados.columna("valor_evento").convertida(TipoColumna::real);
        const auto vendedores = ordenados.textos("vendedor_contexto");
        const std::vector<Fecha>& dias = ordenados.columna("fecha").datos<Fecha>();
        std::vector<double> auxiliar;
        for (std::size_t k = 0; k < ordenados.filas();) {
            std::size_t j = k;
            while (j < ordenados.filas() && ids[j] == ids[k]) ++j;
            // The spans are windows on the columns, not copies. Dates, amounts and validity use
            // the same start and length, which keeps entry i of each on the same event.
            const std::span<const Fecha> d(dias.data() + k, j - k);
            const auto g = detalle::diagnosticar_grupo(
                d, std::span<const double>(valores.datos<double>().data() + k, j - k),
                std::span<const std::uint8_t>(valores.validez().data() + k, j - k), fecha_corte, config,
                config.min_dias_compra_cliente, config.regularidad_max_cliente, auxiliar);
            // Seller of the last purchase day: the events dated on it.
            std::vector<std::optional<std::string>> del_ultimo;
            // The run is sorted by day, so its last row bears the latest one. The client is thus
            // assigned to whoever sold last, not to the seller with most events in the history.
            for (std::size_t i = k; i < j; ++i)
                if (fechas[i] == fechas[j - 1]) del_ultimo.push_back(vendedores.opcional(i));
            id.push_back(ids[k]);
            vendedor.push_back(moda_segura(del_ultimo));
            primera.push_back(d.front());
            ultima.push_back(d.back());
            desde_ultima.push_back(fecha_corte - d.back());
            confianza.push_back(g.elegible ? "ALTA" : "NO ELEGIBLE");
            columnas.agregar(g);
            k = j;
        }
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(std::move(id)));
    t.agregar_columna("vendedor_contexto", Columna(std::move(vendedor)));
    t.agregar_columna("fecha_primera_compra_total", Columna(std::move(primera)));
    t.agregar_columna("ultima_fecha_compra", Columna(std::move(ultima)));
    t.agregar_columna("dias_desde_ultima_compra", Columna(std::move(desde_ultima)));
    // The two blocks of the diagnostic are written around "confianza"; swapping these calls would
    // change the column order.
    columnas.volcar_ventana(t);
    t.agregar_columna("confianza", Columna(std::move(confianza)));
    columnas.volcar_prediccion(t, "fecha_esperada_compra", "dias_hasta_compra", "valor_habitual_asociado");
    return t;
}

// The count column is named "clientes", the name under which mostrar_resultados reads it.
Tabla construir_resumen_ventanas(const Tabla& clientes) { return detalle::resumen_ventanas(clientes, "clientes"); }

EstadisticasCliente calcular_estadisticas(const Tabla& clientes, const ConfigAnticipar& config) {
    EstadisticasCliente e;
    e.clientes_total = static_cast<std::int64_t>(clientes.filas());
    e.dias_agenda_principal = config.agenda_dias_principal;
    e.dias_agenda_ampliada = config.agenda_dias_ampliada;
    // The agenda limits are filled in before this return, so the report can print its ranges even
    // with no clients.
    if (clientes.filas() == 0) return e;
    const auto elegible = clientes.booleanos("elegible_prediccion");
    const auto regularidad_tipo = clientes.textos("tipo_regularidad");
    const auto motivo = clientes.textos("motivo_no_elegible");
    const auto agenda = clientes.textos("estado_agenda");
    const auto ciclo = clientes.reales("ciclo_dias");
    const auto regularidad = clientes.reales("regularidad");
    const auto valor = clientes.reales("valor_habitual_asociado");
    std::vector<double> ciclos, regularidades;
    core::plataforma::SumaCompensada principal, ampliada;
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        // The reasons are counted before the eligibility filter below, because only clients that
        // are not eligible carry one.
        if (motivo.valido(i) && motivo[i] == "HISTORIAL INSUFICIENTE") ++e.historial_insuficiente;
        if (motivo.valido(i) && motivo[i] == "IRREGULAR") ++e.irregulares;
        if (!(elegible.valido(i) && elegible[i])) continue;
        ++e.elegibles;
        if (regularidad_tipo.valido(i) && regularidad_tipo[i] == "MUY REGULAR") ++e.muy_regulares;
        const std::string_view a = agenda.valido(i) ? std::string_view(agenda[i]) : std::string_view();
        // A client without a usual value still counts in its agenda band and adds 0 to the amount,
        // so the amount may cover fewer clients than the count.
        const double v = valor.valido(i) ? valor[i] : 0.0;
        if (a == "AGENDA PRINCIPAL") {
            ++e.agenda_principal;
            principal.sumar(v);
        } else if (a == "AGENDA AMPLIADA") {
            ++e.agenda_ampliada;
            ampliada.sumar(v);
        } else if (a == "VENCIDA / RECUPERAR") {
            ++e.vencidas_recuperar;
        } else if (a == "FUERA DE AGENDA") {
            ++e.fuera_agenda;
        }
        if (ciclo.valido(i)) ciclos.push_back(ciclo[i]);
        if (regularidad.valido(i)) regularidades.push_back(regularidad[i]);
    }
    // cuantil_de receives copies, so the same list serves for the three quantiles. With no
    // eligible client the lists are empty and these figures stay without a value.
    e.ciclo_p25 = detalle::cuantil_de(ciclos, 0.25);
    e.ciclo_mediana = detalle::cuantil_de(ciclos, 0.5);
    e.ciclo_p75 = detalle::cuantil_de(ciclos, 0.75);
    e.regularidad_mediana = detalle::cuantil_de(regularidades, 0.5);
    e.valor_agenda_principal = principal.total();
    e.valor_agenda_ampliada = ampliada.total();
    return e;
}

// ---------------------------------------------------------------- runs

std::shared_ptr<const ResultadoAnticiparCliente> ejecutar_anticipar_cliente(const ContextoAnalisis& ctx,
                                                                            const ConfigAnticipar& config) {
    // The steps run only if the context has no result under this key. The cutoff is not part of
    // the key: it belongs to the context, so every caller of one context shares it.
    return ctx.memo<ResultadoAnticiparCliente>(detalle::clave("anticipar_cliente", config), [&] {
        ResultadoAnticiparCliente r;
        r.empresa_id = ctx.empresa_id();
        r.config = config;
        // The cutoff is settled first because the filter, the windows and the days left are all
        // measured against it; resolving it separately in each step could mix different days.
        r.fecha_corte = normalizar_fecha_corte(ctx, ctx.fecha_corte());
        r.ventas = cargar_ventas(ctx, r.fecha_corte);
        r.eventos = construir_eventos_compra(r.ventas);
        r.clientes = construir_diagnostico_clientes(r.eventos, r.fecha_corte, config);
        r.ventanas = construir_resumen_ventanas(r.clientes);
        r.estadisticas = calcular_estadisticas(r.clientes, config);
        return r;
    });
}

std::shared_ptr<const ResultadoAnticiparCliente> ejecutar_anticipar_cliente(const ContextoAnalisis& ctx) {
    const ConfigAnticipar& config = detalle::config_de(ctx);
    return ejecutar_anticipar_cliente(ctx, config);
}

std::shared_ptr<const ResultadoAnticiparCliente> ejecutar_anticipar_cliente(std::int64_t empresa_id,
                                                                            std::optional<Fecha> fecha_corte) {
    // Delegates to the overload that takes a context, so both entry points use the same steps and
    // the same memo key.
    return detalle::en_empresa(empresa_id, fecha_corte, [](const ContextoAnalisis& ctx, const auto& config) {
        return ejecutar_anticipar_cliente(ctx, config);
    });
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoAnticiparCliente& r) {
    using detalle::formato_numero;
    using detalle::formato_pct;
    const std::string linea(120, '=');
    const auto& e = r.estadisticas;
    // The report is gathered in one string and written in a single call at the end, so an
    // exception while formatting leaves no half-printed report.
    std::string s;
    s += linea + "\nORBEL COMERCIAL - ANTICIPAR / PRÓXIMA COMPRA CLIENTE\n" + linea + "\n";
    s += "Versión: " + r.version + "\nFecha de corte: " + core::plataforma::texto_iso(r.fecha_corte) + "\n\n";
    s += "Metodología:\n  VENTA only; un evento es Cliente + Fecha.\n  Ciclo = mediana de intervalos.\n"
         "  Regularidad = MAD / ciclo.\n\n";
    s += "Clientes analizados: " + std::to_string(e.clientes_total) + "\n";
    s += "Elegibles: " + std::to_string(e.elegibles) + "\n";
    s += "Muy regulares: " + std::to_string(e.muy_regulares) + "\n";
    s += "Historial insuficiente: " + std::to_string(e.historial_insuficiente) + "\n";
    s += "Irregulares: " + std::to_string(e.irregulares) + "\n\n";
    s += "Ventanas:\n";
    const Tabla& v = r.ventanas;
    for (std::size_t i = 0; i < v.filas(); ++i)
        s += "  " + v.textos("tipo_ventana")[i] + ": " + std::to_string(v.enteros("clientes")[i]) + " clientes, " +
             std::to_string(v.enteros("elegibles")[i]) + " elegibles, ciclo mediano " +
             formato_numero(v.reales("ciclo_mediano").opcional(i)) + ", regularidad mediana " +
             formato_pct(v.reales("regularidad_mediana").opcional(i)) + "\n";
    s += "\nCiclo (elegibles): P25 " + formato_numero(e.ciclo_p25) + " | mediana " + formato_numero(e.ciclo_mediana) +
         " | P75 " + formato_numero(e.ciclo_p75) + " | regularidad mediana " + formato_pct(e.regularidad_mediana) +
         "\n\n";
    s += "Agenda 0-" + std::to_string(e.dias_agenda_principal) + " días: " + std::to_string(e.agenda_principal) +
         " clientes, valor habitual " + core::plataforma::dinero(e.valor_agenda_principal) + "\n";
    // The second band starts the day after the first ends, as in etiqueta_agenda: limits of 7 and
    // 15 print "0-7" and "8-15".
    s += "Agenda " + std::to_string(e.dias_agenda_principal + 1) + "-" + std::to_string(e.dias_agenda_ampliada) +
         " días: " + core::plataforma::cantidad(e.agenda_ampliada, "cliente", "clientes") + ", valor habitual " +
         core::plataforma::dinero(e.valor_agenda_ampliada) + "\n";
    s += "Vencidas / recuperar: " + std::to_string(e.vencidas_recuperar) + "\n";
    s += "Fuera de agenda: " + std::to_string(e.fuera_agenda) + "\n";

    const Tabla& c = r.clientes;
    if (c.filas() > 0) {
        const auto agenda = c.textos("estado_agenda");
        const auto dias = c.enteros("dias_hasta_compra");
        const auto valor = c.reales("valor_habitual_asociado");
        std::vector<std::size_t> en_agenda, vencidas;
        for (std::size_t i = 0; i < c.filas(); ++i) {
            if (agenda[i] == "AGENDA PRINCIPAL" || agenda[i] == "AGENDA AMPLIADA") en_agenda.push_back(i);
            if (agenda[i] == "VENCIDA / RECUPERAR") vencidas.push_back(i);
        }
        // Fewest days first, which in the overdue list puts -30 ahead of -5. On equal days a known
        // value goes before a missing one, and a larger value before a smaller one.
        auto menor = [&](std::size_t a, std::size_t b) {
            if (dias[a] != dias[b]) return dias[a] < dias[b];
            if (valor.valido(a) != valor.valido(b)) return valor.valido(a);
            return valor.valido(a) && valor[a] > valor[b];
        };
        // Clients that tie on days and value keep their order in the table, so repeated runs print
        // the same list.
        std::stable_sort(en_agenda.begin(), en_agenda.end(), menor);
        std::stable_sort(vencidas.begin(), vencidas.end(), menor);
        auto lista = [&](const std::vector<std::size_t>& filas, std::size_t tope) {
            // The smaller of the cap and the size is used, so short lists are printed whole and
            // long ones are cut after the most pressing clients.
            for (std::size_t k = 0; k < std::min(tope, filas.size()); ++k) {
                const std::size_t i = filas[k];
                s += "  " + std::to_string(c.enteros("cliente_id_orbel")[i]) + "  " + agenda[i] + "  " +
                     std::to_string(dias[i]) + " días  ciclo " + formato_numero(c.reales("ciclo_dias").opcional(i)) +
                     "  " + core::plataforma::dinero(valor.opcional(i), "N/D") + "\n";
            }
        };
        s += "\nClientes más próximos en agenda:\n";
        lista(en_agenda, 40);
        s += "\nPredicciones más vencidas (corresponden a RECUPERAR):\n";
        lista(vencidas, 20);
    }
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::anticipar_cliente
