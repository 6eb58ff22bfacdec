// RECUPERAR consolidation: the client run and the product run joined into one
// row per client with level, main economic reference, signals and action.
#include "core/motores/recuperar/recuperar_consolidado.hpp"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "core/motores/recuperar/recuperar.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/motores/recuperar/recuperar_sku.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::recuperar_consolidado {

using core::plataforma::Columna;
using core::plataforma::TipoColumna;
using core::plataforma::Union;
using core::plataforma::VistaBooleanos;
using core::plataforma::VistaEnteros;
using core::plataforma::VistaReales;
using core::plataforma::VistaTextos;
namespace rec = core::motores::recuperar;

namespace {

const std::string SEPARADOR_NOMBRES = " | ";
// Two of the signal texts in construir_senales contain this same " · ", so splitting
// senales_finales on it does not give one piece per signal.
const std::string SEPARADOR_SENALES = " · ";

// Up to three names of the rows `filas` taken in the order that `antes`
// defines (a stable sort), blank names skipped, joined with " | ".
template <class Antes>
std::optional<std::string> principales(std::span<const std::size_t> filas, const VistaTextos& nombres, Antes antes) {
    // The sort needs its own copy because the group's row indices arrive as a read-only span.
    std::vector<std::size_t> orden(filas.begin(), filas.end());
    // Rows that compare equal, including those whose sort value is missing, keep the order they
    // have in the group.
    std::stable_sort(orden.begin(), orden.end(), antes);
    std::string r;
    bool primero = true;
    // The limit of three counts rows looked at, not names written: with sorted names "A", blank,
    // "C", "D" the result is "A | C", and "D" is not pulled in.
    for (std::size_t k = 0; k < orden.size() && k < 3; ++k) {
        const std::size_t i = orden[k];
        if (!nombres.valido(i) || core::plataforma::es_blanco(nombres[i])) continue;
        if (!primero) r += SEPARADOR_NOMBRES;
        r += nombres[i];
        primero = false;
    }
    // When the rows looked at have no usable name the result is an empty text, not a missing
    // value, despite the optional return type.
    return r;
}

// Order of a real column with missing values after every present value.
auto descendente(const VistaReales& v) {
    return [v](std::size_t a, std::size_t b) {
        // Exactly one value missing: the row that has one goes first. Both missing: the next line
        // returns false both ways, so they tie, which keeps this a valid strict ordering for the
        // sort.
        if (v.valido(a) != v.valido(b)) return v.valido(a);
        return v.valido(a) && v[a] > v[b];
    };
}
// Smallest value first, so a variation of -60 comes before -20. It is not descendente with its
// arguments swapped, because that would also move the missing values to the front.
auto ascendente(const VistaReales& v) {
    return [v](std::size_t a, std::size_t b) {
        if (v.valido(a) != v.valido(b)) return v.valido(a);
        return v.valido(a) && v[a] < v[b];
    };
}

// Rows of a group whose text column equals `valor`.
core::plataforma::Agregado contar_igual(const Tabla& t, const std::string& columna, std::string valor,
                                        const std::string& salida) {
    const VistaTextos v = t.textos(columna);
    // The reducer owns its copy of the view and of `valor`, so it does not depend on this
    // function's locals once returned.
    return core::plataforma::reductor<std::int64_t>(
        salida, [v, valor = std::move(valor)](std::span<const std::size_t> filas) -> std::optional<std::int64_t> {
            std::int64_t n = 0;
            // The comparison adds 0 or 1, and validity is tested before the text is read. A group
            // without a match yields 0, not a missing count.
            for (const std::size_t i : filas) n += v.valido(i) && v[i] == valor;
            return n;
        });
}

// Creates the count/amount column with 0 when absent, then fills its missing values with 0.
void asegurar_cero(Tabla& t, const std::string& columna, TipoColumna tipo) {
    // Clients without product rows come out of the left join with missing values. A newly created
    // column is already all zeros, so that branch returns without filling.
    if (!t.tiene_columna(columna)) {
        if (tipo == TipoColumna::entero) t.agregar_columna(columna, Columna(std::vector<std::int64_t>(t.filas(), 0)));
        else t.agregar_columna(columna, Columna(std::vector<double>(t.filas(), 0.0)));
        return;
    }
    t.rellenar_nulos(columna, core::plataforma::Valor{std::int64_t{0}});  // entero or real
}

// A missing text equals nothing, so rules built on this fall through to the next one when the
// state or level is unknown.
bool es(const std::optional<std::string>& v, std::string_view x) { return v && *v == x; }

// Typed views of the columns the row rules read, when the table has them.
class LectorFilas {
public:
    // Columns are looked up by name once here, and fila() then only indexes. A column the table
    // lacks leaves its view empty instead of being requested, so tables with just part of the
    // columns can be read.
    explicit LectorFilas(const Tabla& t) {
        texto(t, "estado_cliente", estado_);
        texto(t, "nivel_caida", nivel_caida_);
        texto(t, "estado_cartera_motor", cartera_);
        real(t, "brecha_facturacion", brecha_);
        real(t, "valor_compra_habitual", valor_compra_);
        real(t, "valor_sku_abandonados", valor_sku_);
        booleano(t, "alerta_ciclo", alerta_ciclo_);
        booleano(t, "alerta_cartera_recuperacion", alerta_cartera_);
        booleano(t, "alerta_sku_abandonado", alerta_sku_);
        entero(t, "sku_abandonados", sku_abandonados_);
        entero(t, "sku_volumen_bajo", sku_volumen_);
        entero(t, "volumen_critico", volumen_critico_);
        entero(t, "volumen_fuerte", volumen_fuerte_);
    }

    // An absent column and a missing cell give the same result: texts and amounts stay without
    // value, flags become false and counts become 0. The row rules therefore need no knowledge of
    // the table's shape.
    FilaRecuperar fila(std::size_t i) const {
        FilaRecuperar f;
        if (estado_ && estado_->valido(i)) f.estado_cliente = (*estado_)[i];
        if (nivel_caida_ && nivel_caida_->valido(i)) f.nivel_caida = (*nivel_caida_)[i];
        if (cartera_ && cartera_->valido(i)) f.estado_cartera_motor = (*cartera_)[i];
        if (brecha_) f.brecha_facturacion = brecha_->opcional(i);
        if (valor_compra_) f.valor_compra_habitual = valor_compra_->opcional(i);
        if (valor_sku_) f.valor_sku_abandonados = valor_sku_->opcional(i);
        // The order of the tests matters: first that the column exists, then that the cell is
        // present, and only then its value.
        f.alerta_ciclo = alerta_ciclo_ && alerta_ciclo_->valido(i) && (*alerta_ciclo_)[i];
        f.alerta_cartera_recuperacion = alerta_cartera_ && alerta_cartera_->valido(i) && (*alerta_cartera_)[i];
        f.alerta_sku_abandonado = alerta_sku_ && alerta_sku_->valido(i) && (*alerta_sku_)[i];
        f.sku_abandonados = cuenta(sku_abandonados_, i);
        f.sku_volumen_bajo = cuenta(sku_volumen_, i);
        f.volumen_critico = cuenta(volumen_critico_, i);
        f.volumen_fuerte = cuenta(volumen_fuerte_, i);
        return f;
    }

private:
    static void texto(const Tabla& t, const std::string& c, std::optional<VistaTextos>& v) {
        if (t.tiene_columna(c)) v.emplace(t.textos(c));
    }
    static void real(const Tabla& t, const std::string& c, std::optional<VistaReales>& v) {
        if (t.tiene_columna(c)) v.emplace(t.reales(c));
    }
    static void booleano(const Tabla& t, const std::string& c, std::optional<VistaBooleanos>& v) {
        if (t.tiene_columna(c)) v.emplace(t.booleanos(c));
    }
    static void entero(const Tabla& t, const std::string& c, std::optional<VistaEnteros>& v) {
        if (t.tiene_columna(c)) v.emplace(t.enteros(c));
    }
    static std::int64_t cuenta(const std::optional<VistaEnteros>& v, std::size_t i) {
        return v && v->valido(i) ? (*v)[i] : 0;
    }

    std::optional<VistaTextos> estado_, nivel_caida_, cartera_;
    std::optional<VistaReales> brecha_, valor_compra_, valor_sku_;
    std::optional<VistaBooleanos> alerta_ciclo_, alerta_cartera_, alerta_sku_;
    std::optional<VistaEnteros> sku_abandonados_, sku_volumen_, volumen_critico_, volumen_fuerte_;
};

// Numeric order for sorting, since the texts do not sort by severity: descending text order would
// put "MEDIO" ahead of "CRÍTICO" and "ALTO". The 0 is for other texts, which
// calcular_nivel_recuperar does not return.
std::int64_t rango_nivel(std::string_view nivel) {
    if (nivel == "CRÍTICO") return 3;
    if (nivel == "ALTO") return 2;
    if (nivel == "MEDIO") return 1;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- summaries

Tabla agregar_sku_abandonados(const Tabla& sku_abandonados) {
    // With no rows, the result still carries the key and the same typed columns as the grouped
    // result, so the join in consolidar works unchanged. No input column is read on this path.
    if (sku_abandonados.filas() == 0) {
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
        t.agregar_columna("sku_abandonados", Columna(TipoColumna::entero, 0));
        t.agregar_columna("valor_sku_abandonados", Columna(TipoColumna::real, 0));
        t.agregar_columna("principales_sku_abandonados", Columna(TipoColumna::texto, 0));
        return t;
    }
    const Tabla& t = sku_abandonados;
    // The reducer below captures both views by reference, so they have to stay alive until the
    // aggregation has run.
    const VistaReales valor = t.reales("valor_habitual_sku");
    const VistaTextos nombres = t.textos("producto");
    // One row per client, which keeps the later join from multiplying clients. Products are
    // counted once each but values are summed over rows: two rows of one product worth 100 and 50
    // give a count of 1 and a value of 150.
    return t.agrupar({"cliente_id_orbel"})
        .agregar({core::plataforma::contar_distintos("producto_id_orbel").como("sku_abandonados"),
                  core::plataforma::suma("valor_habitual_sku").como("valor_sku_abandonados"),
                  core::plataforma::reductor<std::string>("principales_sku_abandonados",
                                                          [&](std::span<const std::size_t> filas) {
                                                              return principales(filas, nombres, descendente(valor));
                                                          })});
}

Tabla agregar_caida_volumen(const Tabla& caidas_volumen) {
    // Same contract as in agregar_sku_abandonados: an empty input gives an empty table with the
    // full set of columns, ready to join.
    if (caidas_volumen.filas() == 0) {
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(TipoColumna::entero, 0));
        for (const char* c : {"sku_volumen_bajo", "volumen_critico", "volumen_fuerte", "volumen_significativo"})
            t.agregar_columna(c, Columna(TipoColumna::entero, 0));
        t.agregar_columna("principales_sku_volumen", Columna(TipoColumna::texto, 0));
        return t;
    }
    const Tabla& t = caidas_volumen;
    const VistaReales variacion = t.reales("variacion_volumen_pct");
    const VistaTextos nombres = t.textos("producto");
    // sku_volumen_bajo counts distinct products while the three level counts count rows, so they
    // need not add up. Names start with the lowest variacion_volumen_pct.
    return t.agrupar({"cliente_id_orbel"})
        .agregar({core::plataforma::contar_distintos("producto_id_orbel").como("sku_volumen_bajo"),
                  contar_igual(t, "nivel_volumen", "CRÍTICA", "volumen_critico"),
                  contar_igual(t, "nivel_volumen", "FUERTE", "volumen_fuerte"),
                  contar_igual(t, "nivel_volumen", "SIGNIFICATIVA", "volumen_significativo"),
                  core::plataforma::reductor<std::string>("principales_sku_volumen",
                                                          [&](std::span<const std::size_t> filas) {
                                                              return principales(filas, nombres, ascendente(variacion));
                                                          })});
}

// ---------------------------------------------------------------- row rules

std::string calcular_nivel_recuperar(const FilaRecuperar& f) {
    // The first match wins, so tests run from the highest level down. A client "EN RIESGO" whose
    // nivel_caida is "CRÍTICA" ends as "CRÍTICO" because the drop is tested before the "ALTO"
    // states.
    if (es(f.estado_cliente, "PERDIDO PROBABLE") || es(f.estado_cliente, "CRÍTICO")) return "CRÍTICO";
    if (es(f.nivel_caida, "CRÍTICA")) return "CRÍTICO";
    if (es(f.estado_cliente, "RIESGO ALTO") || es(f.estado_cliente, "EN RIESGO")) return "ALTO";
    if (es(f.nivel_caida, "FUERTE")) return "ALTO";
    // One critical volume drop is enough, but strong ones need two and abandoned products three.
    // The thresholds are not combined: one strong drop plus two abandoned products stays "MEDIO".
    if (f.volumen_critico > 0) return "ALTO";
    if (f.volumen_fuerte >= 2) return "ALTO";
    if (f.sku_abandonados >= 3) return "ALTO";
    // The lowest level is also the default, so a row with no matching rule, such as one in
    // "RECOMPRA VENCIDA" alone, still gets a level.
    return "MEDIO";
}

// Takes the largest applicable amount, not the sum. With a billing gap of 1000, a usual purchase
// of 1500 and abandoned products worth 400, the result is 1500 if alerta_ciclo is set and 1000 if
// it is not.
double calcular_brecha_principal(const FilaRecuperar& f) {
    double r = 0.0;
    auto candidato = [&](const std::optional<double>& v) {
        // Missing, zero and negative amounts are ignored, so the result is 0 when nothing applies
        // and is never negative.
        if (v && *v > 0) r = std::max(r, *v);
    };
    candidato(f.brecha_facturacion);
    // The usual purchase and the abandoned value count only while their own alert is set; the
    // billing gap has no such condition.
    if (f.alerta_ciclo) candidato(f.valor_compra_habitual);
    if (f.alerta_sku_abandonado) candidato(f.valor_sku_abandonados);
    return r;
}

std::string construir_senales(const FilaRecuperar& f) {
    std::vector<std::string> partes;
    const auto& e = f.estado_cliente;
    // The client state and the portfolio alert share one slot: the alert is written only when the
    // state is none of these five, so a client shows at most one of the two.
    if (es(e, "RECOMPRA VENCIDA") || es(e, "EN RIESGO") || es(e, "RIESGO ALTO") || es(e, "CRÍTICO") ||
        es(e, "PERDIDO PROBABLE"))
        partes.push_back(*e);
    else if (f.alerta_cartera_recuperacion)
        partes.push_back(es(f.estado_cartera_motor, "CANDIDATO_RECUPERAR_PATRON_IRREGULAR")
                             ? "RECUPERACIÓN · PATRÓN IRREGULAR"
                             : "RECUPERACIÓN · HISTORIAL INSUFICIENTE");
    // The presence of a level is enough here; its text is not looked at, unlike in
    // calcular_nivel_recuperar.
    if (f.nivel_caida) partes.push_back("CAÍDA FACTURACIÓN");
    if (f.sku_abandonados > 0) partes.push_back(std::to_string(f.sku_abandonados) + " SKU ABANDONADOS");
    if (f.sku_volumen_bajo > 0) partes.push_back(std::to_string(f.sku_volumen_bajo) + " SKU CON MENOR VOLUMEN");
    std::string r;
    // The separator goes before each part except the first, giving for example "EN RIESGO · CAÍDA
    // FACTURACIÓN · 2 SKU ABANDONADOS". Without parts the text is empty.
    for (std::size_t k = 0; k < partes.size(); ++k) r += (k ? SEPARADOR_SENALES : "") + partes[k];
    return r;
}

// Returns a single action, the first that applies, so the order of the tests is the priority. It
// is not the order of the level rules: a "RIESGO ALTO" client with a positive billing gap is told
// to review billing.
std::string construir_accion(const FilaRecuperar& f) {
    if (es(f.estado_cliente, "PERDIDO PROBABLE"))
        return "Contactar para reactivar la relación comercial y entender por qué dejó de comprar.";
    if (es(f.estado_cliente, "CRÍTICO"))
        return "Contactar de inmediato. El cliente está muy por encima de su ciclo habitual de recompra.";
    // Tests the amount and not nivel_caida, so a missing or non-positive gap passes on to the
    // product actions.
    if (f.brecha_facturacion && *f.brecha_facturacion > 0)
        return "Revisar la caída reciente de facturación y recuperar el nivel habitual de compra.";
    if (f.sku_abandonados > 0)
        return "Revisar " + core::plataforma::cantidad(f.sku_abandonados, "producto", "productos") +
               " que el cliente dejó de comprar.";
    if (f.sku_volumen_bajo > 0)
        return "Revisar " + core::plataforma::cantidad(f.sku_volumen_bajo, "producto", "productos") +
               " cuyo volumen de compra disminuyó.";
    // Reached only without a positive gap and without product counts. It reads the portfolio
    // state, a different column from the client state tested at the top.
    if (es(f.estado_cartera_motor, "EN_RIESGO_RECUPERACION") ||
        es(f.estado_cartera_motor, "CANDIDATO_RECUPERAR_PATRON_IRREGULAR"))
        return "Contactar para revisar la recompra. El cliente superó el umbral operativo de recuperación.";
    return "Dar seguimiento comercial al cliente.";
}

// Builds a full reader for a single row. To walk a table, create one LectorFilas and call fila()
// on it, as consolidar does, to avoid repeating the column lookups.
FilaRecuperar fila_recuperar(const Tabla& t, std::size_t i) { return LectorFilas(t).fila(i); }

// ---------------------------------------------------------------- run

namespace {

ResultadoRecuperarConsolidado calcular_consolidado(const ContextoAnalisis& ctx) {
    // Both runs take the same context, so client and product results come from the same data.
    const auto clientes = rec::ejecutar_recuperar(ctx);
    const auto productos = recuperar_sku::ejecutar_recuperar_sku(ctx);

    ResultadoRecuperarConsolidado res;
    res.fecha_corte = clientes->fecha_corte;
    // Counted before consolidation, so it covers the analysed clients and not just those left in
    // `recuperar`.
    res.clientes_analizados = static_cast<std::int64_t>(clientes->resultado_clientes.filas());
    res.recuperar =
        detalle::consolidar(clientes->resultado_clientes, productos->sku_abandonados, productos->caidas_volumen);
    // The product run's tables are reached through a pointer to its result; the copies give this
    // result detail tables of its own.
    res.detalle_sku_abandonados = productos->sku_abandonados.copia();
    res.detalle_caida_volumen = productos->caidas_volumen.copia();
    return res;
}

}  // namespace

std::shared_ptr<const ResultadoRecuperarConsolidado> ejecutar_recuperar_consolidado(const ContextoAnalisis& ctx) {
    // The key identifies this result within the context, so another calculation must not reuse it.
    return ctx.memo<ResultadoRecuperarConsolidado>("recuperar_consolidado", [&] { return calcular_consolidado(ctx); });
}

ResultadoRecuperarConsolidado ejecutar_recuperar_consolidado(std::int64_t empresa_id) {
    // The loaded context is a temporary that lives until the end of this statement, long enough
    // for the calculation. The result is returned by value and is not stored under the memo key.
    return calcular_consolidado(*ContextoAnalisis::cargar(empresa_id));
}

Tabla detalle::consolidar(const Tabla& resultado_clientes, const Tabla& sku_abandonados, const Tabla& caidas_volumen) {
    const Tabla abandonados = agregar_sku_abandonados(sku_abandonados);
    const Tabla volumen = agregar_caida_volumen(caidas_volumen);
    // The left joins keep analysed clients that have no product findings, and leave out product
    // findings of clients absent from resultado_clientes. Both right-hand tables hold one row per
    // client, so the row count does not grow.
    Tabla t = core::plataforma::unir(resultado_clientes, abandonados, {"cliente_id_orbel"}, Union::izquierda);
    t = core::plataforma::unir(t, volumen, {"cliente_id_orbel"}, Union::izquierda);

    // Has to run before the loop below, which reads the two product counts without checking for
    // missing values.
    asegurar_cero(t, "sku_abandonados", TipoColumna::entero);
    asegurar_cero(t, "valor_sku_abandonados", TipoColumna::real);
    asegurar_cero(t, "sku_volumen_bajo", TipoColumna::entero);
    asegurar_cero(t, "volumen_critico", TipoColumna::entero);
    asegurar_cero(t, "volumen_fuerte", TipoColumna::entero);
    asegurar_cero(t, "volumen_significativo", TipoColumna::entero);

    const std::size_t n = t.filas();
    {
        const auto abandonos = t.enteros("sku_abandonados");
        const auto bajos = t.enteros("sku_volumen_bajo");
        const auto aparece = t.booleanos("aparece_recuperar");
        std::vector<bool> alerta_sku(n), alerta_volumen(n), final(n);
        for (std::size_t i = 0; i < n; ++i) {
            alerta_sku[i] = abandonos[i] > 0;
            alerta_volumen[i] = bajos[i] > 0;
            // A product finding alone is enough to enter: a client with aparece_recuperar false
            // and one abandoned product is kept. A missing aparece_recuperar counts as false.
            final[i] = (aparece.valido(i) && aparece[i]) || alerta_sku[i] || alerta_volumen[i];
        }
        t.agregar_columna("alerta_sku_abandonado", Columna(alerta_sku));
        t.agregar_columna("alerta_volumen", Columna(alerta_volumen));
        t.agregar_columna("aparece_recuperar_final", Columna(final));
    }
    // From here on row numbers refer to the filtered table, so the vectors below are sized by `m`
    // and not by `n`.
    Tabla r = t.filtrar(t.booleanos("aparece_recuperar_final").igual(1));

    const std::size_t m = r.filas();
    std::vector<double> brecha(m);
    std::vector<std::string> senales(m), nivel(m), accion(m);
    std::vector<std::int64_t> rango(m);
    {
        // The reader must be built after alerta_sku_abandonado was added. Without that column the
        // flag would read as false and calcular_brecha_principal would ignore the value of
        // abandoned products.
        const LectorFilas lector(r);
        for (std::size_t i = 0; i < m; ++i) {
            const FilaRecuperar f = lector.fila(i);
            brecha[i] = calcular_brecha_principal(f);
            senales[i] = construir_senales(f);
            nivel[i] = calcular_nivel_recuperar(f);
            accion[i] = construir_accion(f);
            // Derived from the level just computed for the same row, so the sort key and the
            // visible level cannot disagree.
            rango[i] = rango_nivel(nivel[i]);
        }
    }
    r.agregar_columna("brecha_principal", Columna(std::move(brecha)));
    r.agregar_columna("senales_finales", Columna(std::move(senales)));
    r.agregar_columna("nivel_recuperar", Columna(std::move(nivel)));
    r.agregar_columna("accion_recomendada", Columna(std::move(accion)));
    r.agregar_columna("_rango_nivel", Columna(std::move(rango)));
    // Level first, then gap, then days without purchase: a "CRÍTICO" client with a gap of 100 is
    // listed before an "ALTO" one with 9000.
    r.ordenar({core::plataforma::desc("_rango_nivel"), core::plataforma::desc("brecha_principal"),
               core::plataforma::desc("dias_sin_compra")});
    // The rank exists only for the sort and must not reach the callers' table.
    r.eliminar_columnas({"_rango_nivel"});
    return r;
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoRecuperarConsolidado& resultado) {
    const Tabla& r = resultado.recuperar;
    const std::string linea(100, '=');
    std::string s;
    s += linea + "\nORBEL COMERCIAL - RECUPERAR CONSOLIDADO\n" + linea + "\n";
    s += "Fecha de corte: " + core::plataforma::texto_iso(resultado.fecha_corte) + "\n";
    s += "Clientes analizados: " + std::to_string(resultado.clientes_analizados) + "\n";
    s += "Clientes RECUPERAR: " + std::to_string(r.filas()) + "\n\n";
    s += "Clientes por nivel:\n" + rec::detalle::texto_conteos(r, "nivel_recuperar", "  ");

    // Counts the rows whose flag is present and true; a missing flag counts as not set.
    auto contar = [&](const char* columna) {
        std::size_t k = 0;
        const auto v = r.booleanos(columna);
        for (std::size_t i = 0; i < r.filas(); ++i) k += v.valido(i) && v[i];
        return std::to_string(k);
    };
    // A client may be counted under several signals, so these lines can add up to more than the
    // number of clients.
    s += "\nClientes por señal:\n";
    s += "  Ciclo o riesgo: " + contar("alerta_ciclo") + "\n";
    s += "  Caída de facturación: " + contar("alerta_facturacion") + "\n";
    s += "  SKU abandonado: " + contar("alerta_sku_abandonado") + "\n";
    s += "  Caída de volumen: " + contar("alerta_volumen") + "\n\n";

    // Compensated addition limits the rounding error over many rows. Each client contributes only
    // its largest amount, so this is not the sum of all gaps and values found.
    core::plataforma::SumaCompensada total;
    const auto brecha = r.reales("brecha_principal");
    for (std::size_t i = 0; i < r.filas(); ++i)
        if (brecha.valido(i)) total.sumar(brecha[i]);
    s += "Brecha principal consolidada: " + core::plataforma::dinero(total.total()) + "\n";
    if (r.filas() > 0) {
        s += "\n" + rec::detalle::texto_tabla(r,
                                              {"cliente", "nivel_recuperar", "estado_cliente", "sku_abandonados",
                                               "sku_volumen_bajo", "brecha_principal", "senales_finales"},
                                              15);
    }
    // Written with fputs because the text contains data such as client names: a "%" in it is
    // printed as it is and not taken as a format.
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace core::motores::recuperar_consolidado
