// The closing layer: formatters, the explained score, the executive summary
// by family and the assembly of the layer over the sales-team model.
#include "core/servicios/equipo/equipo_cierre.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <set>
#include <unordered_map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/equipo/equipo_diagnostico.hpp"
#include "core/servicios/equipo/equipo_inteligencia.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/ciclo_casos_credito.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::equipo_cierre_v33 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace ec = core::servicios::equipo_capas;
namespace eg = core::servicios::equipo_gerencial;

namespace {

// _puntaje attaches this text unchanged to every explained score, even when no component is
// stored. The weights it quotes repeat peso_referencia in NOMBRES, so a change to one has to be
// carried to the other.
constexpr const char* NOTA_SCORE =
    "El score es una PUNTUACIÓN DE PRIORIDAD, no un porcentaje de éxito. Los pesos 40/30/20/10 son los "
    "predeterminados de CONFIG_PRIORIZAR_V1; el detalle presenta los PUNTOS realmente guardados. La condición "
    "individual que activó cada puntuación no está completamente registrada en esta oportunidad; no se reconstruye "
    "ni se atribuyen causas.";

// A stored value as a real, nothing for NULL; ErrorValor when not numeric.
std::optional<double> real_o_nada(const Valor& v) {
    // NULL is split off before the conversion because an empty conversion result is taken as
    // non-numeric and raises. A NULL component thus stays absent instead of turning into 0, which
    // would let _puntaje publish a sum that looks complete.
    if (pf::es_nulo(v)) return std::nullopt;
    const auto r = pf::real_desde_valor(v);
    if (!r) throw pf::no_es_numero(pf::texto_valor(v));
    return r;
}

// The comparison is exact and in capitals, so the caller upper-cases the family first. An unknown
// or empty family falls through to the generic title.
std::string titulo_de(const std::string& familia) {
    if (familia == "RECUPERAR") return "Recuperar el comportamiento comercial";
    if (familia == "CRECER") return "Explorar expansión de compras existentes";
    if (familia == "VIZAZIZO") return "Proteger la relación comercial";
    if (familia == "ANTICIPAR") return "Preparar próxima conversación comercial";
    if (familia == "PRIORIZAR") return "Resolver la oportunidad prioritaria";
    return "Revisar la oportunidad";
}

// Branches on the same keys as titulo_de. A family added to only one of the two gets the generic
// text from the other.
std::string accion_de(const std::string& familia) {
    if (familia == "RECUPERAR")
        return "Contactar para investigar primero los SKU con mayor caída; confirmar consumo, inventario, precio, "
               "competencia y próxima necesidad. No prometer recuperación sin respuesta del cliente.";
    if (familia == "CRECER")
        return "Explorar ampliación del surtido y mayor frecuencia de compra a partir del historial y de necesidades "
               "confirmadas. CRECER no significa captar un cliente nuevo ni convierte una caída en oportunidad "
               "validada.";
    if (familia == "VIZAZIZO")
        return "Revisar satisfacción, continuidad de suministro y condiciones comerciales; priorizar los artículos "
               "relevantes, sin asumir que el cliente esté perdido.";
    if (familia == "ANTICIPAR")
        return "Consultar fecha probable del próximo pedido y existencias del cliente. Las fechas históricas no "
               "establecen por sí mismas una nueva compra.";
    return "Atender la señal original, comprobar con el cliente el motivo y definir responsable y compromiso "
           "documentados antes de atribuir impacto.";
}

// Takes names from the front of the list, so the order the diagnosis gave the rows decides which
// ones are named. Rows A, B and C with a limit of 2 give "A, B"; an empty list gives an empty
// string.
std::string nombres(const std::vector<ec::FilaSku>& filas, std::size_t cuantos) {
    std::string r;
    for (std::size_t i = 0; i < filas.size() && i < cuantos; ++i)
        r += (i ? ", " : "") + pf::recortar(filas[i].producto);
    return r;
}

}  // namespace

// ---- Formatters ------------------------------------------------------------------

std::string dinero(const Valor& v) { return ec::dinero_entero(ec::numero_estricto(v)); }
std::string fecha(const Valor& v) { return ec::fecha_dmy(v, "sin fecha"); }
double num(const Valor& v) { return ec::numero_o_cero(v); }
std::string _texto(const Valor& v) { return ec::texto_limpio(v); }

namespace detalle {

// ---- Explained score ---------------------------------------------------------------

std::map<std::int64_t, Componentes> _claves_score(std::int64_t empresa_id, const std::vector<Registro>& oportunidades,
                                                  const std::optional<std::filesystem::path>& db_path, std::size_t lote,
                                                  int* consultas) {
    // Opens a reader just for this call; the query itself lives in the overload that takes a
    // reader, which preparar_v33 uses to share one.
    eg::LecturaEquipo lectura(db_path);
    return _claves_score(lectura, empresa_id, oportunidades, lote, consultas);
}

std::map<std::int64_t, Componentes> _claves_score(eg::LecturaEquipo& lectura, std::int64_t empresa_id,
                                                  const std::vector<Registro>& oportunidades, std::size_t lote,
                                                  int* consultas) {
    // The set drops repeated ids, so an opportunity listed twice is bound and read once, and it
    // fixes an ascending order for the batches.
    std::set<std::int64_t> unicos;
    for (const auto& op : oportunidades) unicos.insert(lr::entero_o_error(op["oportunidad_id"]));
    std::map<std::int64_t, Componentes> r;
    if (unicos.empty()) return r;
    const std::vector<std::int64_t> ids(unicos.begin(), unicos.end());
    SQLite::Database& con = lectura.con();
    // The schema is consulted first because naming an absent column would make the SELECT fail. A
    // component without a column never becomes a key of the result, and with none of the four
    // present no query is run.
    const auto columnas = lr::columnas(con, "oportunidades");
    std::vector<std::string> presentes;
    for (const auto& c : NOMBRES)
        if (columnas.contains(c.clave)) presentes.emplace_back(c.clave);
    if (presentes.empty()) return r;
    std::string lista;
    // Both joined tables are in scope, so each name carries the alias of oportunidades. With only
    // impacto and urgencia present the list is "o.impacto,o.urgencia".
    for (const auto& c : presentes) lista += (lista.empty() ? "o." : ",o.") + c;  // program constants only
    // The callback receives the placeholder text, the offset into ids and the batch size. With a
    // lote of 300, 650 ids take three SELECTs, of 300, 300 and 50 ids.
    const int lotes = ec::por_lotes(ids, lote, [&](const std::string& marcas, std::size_t desde, std::size_t n) {
        // The company is matched through the run the opportunity belongs to, so an id from another
        // company yields no row and is simply missing from the map.
        SQLite::Statement st(con, "SELECT o.oportunidad_id, " + lista +
                                      " FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id "
                                      "WHERE e.empresa_id=? AND o.oportunidad_id IN (" +
                                      marcas + ")");
        st.bind(1, static_cast<int64_t>(empresa_id));
        // Parameter 1 is the company, hence the ids start at 2: in a second batch of 300, i = 0
        // binds ids[300] to parameter 2.
        for (std::size_t i = 0; i < n; ++i) st.bind(static_cast<int>(i + 2), static_cast<int64_t>(ids[desde + i]));
        while (st.executeStep()) {
            Componentes c;
            // Column 0 is the id, so component k sits in column k + 1. This holds only while the
            // SELECT list is built from presentes in the same order.
            for (std::size_t k = 0; k < presentes.size(); ++k)
                c[presentes[k]] = real_o_nada(lr::valor_columna(st.getColumn(static_cast<int>(k + 1))));
            r[st.getColumn(0).getInt64()] = std::move(c);
        }
    });
    // The count is added to, not overwritten, so a caller can total several calls. The early
    // returns above leave it untouched.
    if (consultas) *consultas += lotes;
    return r;
}

// Walks NOMBRES instead of the stored map, so the explanation lists the four components in a fixed
// order even when some have no points.
ScoreExplicado _puntaje(const Registro& op, const Componentes& desglose) {
    ScoreExplicado s;
    double suma = 0.0;
    int presentes = 0;
    for (const auto& c : NOMBRES) {
        std::optional<double> puntos;
        // A column the table lacks and a stored NULL both end here as no points, and the reader of
        // the result can't tell them apart.
        if (const auto it = desglose.find(c.clave); it != desglose.end()) puntos = it->second;
        if (puntos) {
            suma += *puntos;
            ++presentes;
        }
        s.componentes.push_back({c.clave, c.nombre, puntos, c.peso_referencia, c.significado});
    }
    // The sum is published only when complete: 35 + 20 + 15 with accionabilidad absent would give
    // 70 and pass for a full total. The 4 is the length of NOMBRES and must change with it.
    if (presentes == 4) s.puntos_sumados = suma;
    s.score = real_o_nada(op["score"]);
    // Both figures are rounded to whole points before the one-point tolerance applies. A score of
    // 82.4 against a sum of 83.4 compares 82 with 83 and agrees; 81.4 against 82.6 compares 81
    // with 83 and does not. If either figure is absent no verdict is set.
    if (s.score && s.puntos_sumados)
        s.coincide_aprox = std::fabs(pf::redondear_entero(*s.score) - pf::redondear_entero(*s.puntos_sumados)) <= 1.0;
    s.nota = NOTA_SCORE;
    return s;
}

// ---- Executive summary ---------------------------------------------------------------

ResumenEjecutivo _resumen_ejecutivo(const Registro& op, const ec::DiagnosticoProductos* d) {
    // An empty diagnosis stands in for a null pointer, so a row without one follows the same
    // branches below and still gets a full set of texts.
    static const ec::DiagnosticoProductos vacio{};
    if (!d) d = &vacio;
    ResumenEjecutivo r;
    const std::string familia = pf::mayusculas(_texto(op["familia"]));
    std::string cliente = _texto(op["cliente"]);
    if (cliente.empty()) cliente = "Este cliente";
    const double antes = d->venta_anterior, ahora = d->venta_actual, diferencia = ahora - antes;
    const double bruta = d->reducciones_brutas;
    // This count serves both the concentration sum and the wording further down, which keeps the
    // sentence in step with the SKUs it adds up.
    const std::size_t top = std::min<std::size_t>(3, d->bajas.size());
    // The guard avoids dividing by zero. Drops are held as negative amounts, hence the sign
    // change: -500, -300 and -100 out of gross reductions of 1200 give 900 / 1200, or 75 percent.
    // Calling them the largest drops relies on bajas arriving with the biggest first.
    if (bruta > 0) {
        double suma = 0.0;
        for (std::size_t i = 0; i < top; ++i) suma += -d->bajas[i].variacion_pesos;
        r.concentracion_top3_pct = suma / bruta * 100.0;
    }
    r.titulo = titulo_de(familia);
    // A percentage needs a positive earlier period. Going from 1000 to 1250 gives (1.25 - 1) * 100
    // = 25 percent and a difference of +$250; with no positive base the next two branches describe
    // the case without a percentage.
    if (antes > 0) {
        // A drop reads "-$" as every amount does; a rise carries its "+".
        const std::string signo = diferencia > 0 ? "+" : "";
        r.situacion = cliente + " pasó de " + dinero(Valor{antes}) + " a " + dinero(Valor{ahora}) +
                      " entre los dos periodos de 90 días (" + ec::con_signo((ahora / antes - 1.0) * 100.0) +
                      "%; diferencia " + signo + dinero(Valor{diferencia}) + ").";
    } else if (ahora > 0) {
        r.situacion = cliente + " tiene " + dinero(Valor{ahora}) +
                      " de ventas recientes y ninguna en los 90 días anteriores; no se calcula porcentaje.";
    } else {
        r.situacion = cliente + " no registra movimientos VENTA en los dos periodos comparados.";
    }
    // The product the engine linked, if any, leads the ANTICIPAR text and also decides whether the
    // scope speaks of a SKU or of the client as a whole.
    const std::string asociado = _texto(op["producto_asociado_v3"]);
    if (familia == "CRECER") {
        r.productos = d->alzas.empty()
                          ? "Sin SKU con aumento en las ventanas 90/90. Examinar las necesidades del cliente antes de "
                            "proponer nuevas referencias o mayor frecuencia."
                          : "SKU con aumentos observados: " + nombres(d->alzas, 3) +
                                ". Son evidencia del comportamiento, no una recomendación de compra adicional "
                                "confirmada.";
    } else if (familia == "ANTICIPAR") {
        // The evidence is tried from strongest to weakest: the linked product, then up to two SKUs
        // with rises, then a plain notice that no SKU is confirmed.
        if (!asociado.empty())
            r.productos = "El motor relacionó la oportunidad con " + asociado +
                          ". La comparación histórica no confirma una fecha futura.";
        else if (!d->alzas.empty())
            r.productos = "El motor señaló al cliente, no un SKU. Productos con incremento histórico reciente: " +
                          nombres(d->alzas, 2) + ".";
        else
            r.productos =
                "Alerta de cliente sin un SKU confirmado; revisar últimas compras antes de preparar contacto.";
    } else if (top == 0) {
        // Every family other than CRECER and ANTICIPAR arrives here, unknown ones included, when
        // the diagnosis lists no SKU with a drop.
        r.productos =
            "No se identificó una disminución por SKU en estas ventanas. La señal puede basarse en otras "
            "condiciones del motor.";
    } else {
        // The names stand on their own when gross reductions are not positive, since the
        // concentration is then absent and its sentence is left out.
        r.productos = "Mayores descensos por SKU: " + nombres(d->bajas, 3) + ". ";
        // The words agree with the SKUs named: the first three, or fewer.
        if (r.concentracion_top3_pct)
            r.productos += std::string(top == 1   ? "Este concentra "
                                       : top == 2 ? "Estos dos concentran "
                                                  : "Estos tres concentran ") +
                           pf::fijo(*r.concentracion_top3_pct, 1) + "% de los descensos brutos.";
    }
    r.accion = accion_de(familia);
    r.alcance = asociado.empty()
                    ? "Es una oportunidad del CLIENTE; los SKU analizados son contexto, no pronósticos individuales."
                    : "El motor vinculó específicamente " + asociado + ".";
    const Valor& importe = op["importe_referencia"];
    // A missing amount is kept apart from zero: NULL gets its own sentence, while a stored 0 is
    // shown as $0.
    r.referencia = pf::es_nulo(importe) ? "Sin referencia económica calculada."
                                        : "Referencia orientativa del motor: " + dinero(importe) +
                                              "; no representa ingreso recuperable comprobado.";
    // The same figures used in the text are returned as numbers, so a consumer needn't parse them
    // back out of the sentence.
    r.venta_90 = ahora;
    r.venta_previa_90 = antes;
    r.cambio_neto = diferencia;
    return r;
}

}  // namespace detalle

// ---- Assembly ------------------------------------------------------------------------

ModeloEquipo preparar_v33(std::int64_t empresa_id, const ModeloEquipo& datos,
                          const std::optional<std::filesystem::path>& db_path) {
    eg::LecturaEquipo lectura(db_path);
    return preparar_v33(lectura, empresa_id, datos);
}

ModeloEquipo preparar_v33(eg::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos) {
    // Works on a copy, leaving the caller's model as it was. asegurar_capas has to run before the
    // loops, which index the layer lists by row position.
    ModeloEquipo m = datos;
    eg::asegurar_capas(m);
    std::map<std::int64_t, Componentes> componentes;
    // Without opportunities there is nothing to look up, and the map stays empty.
    if (!m.oportunidades.empty()) componentes = detalle::_claves_score(lectura, empresa_id, m.oportunidades);
    static const Componentes sin_componentes;
    std::unordered_map<std::string, std::size_t> por_clave;
    for (std::size_t i = 0; i < m.oportunidades.size(); ++i) {
        const Registro& op = m.oportunidades[i];
        auto& capa = m.capas_oportunidades[i];
        // The diagnosis pointer is filled by the V3.2 layer, so that layer must have run on the
        // model first; otherwise the summary is written from the empty diagnosis.
        capa.ejecutivo_v33 = detalle::_resumen_ejecutivo(op, capa.diagnostico_productos_v32.get());
        const auto it = componentes.find(lr::entero_o_error(op["oportunidad_id"]));
        // An opportunity with no stored components still gets an explained score, with all four
        // points absent and no sum.
        capa.score_explicado_v33 = detalle::_puntaje(op, it == componentes.end() ? sin_componentes : it->second);
        por_clave[lr::texto_o_vacio(op["clave_oportunidad"])] = i;  // a later row wins
    }
    // The top five hold their own copies of rows and layers, taken before this layer existed. Each
    // is replaced by the finished row and layer with the same key; an entry whose key matches
    // nothing is kept as it came. A model without V3 intelligence ends with an empty one.
    equipo_capas::InteligenciaV3 intel = datos.inteligencia_v3.value_or(equipo_capas::InteligenciaV3{});
    for (auto& entrada : intel.top5)
        if (const auto it = por_clave.find(lr::texto_o_vacio(entrada.fila["clave_oportunidad"])); it != por_clave.end())
            entrada = {m.oportunidades[it->second], m.capas_oportunidades[it->second]};
    m.inteligencia_v3 = std::move(intel);
    // A supervised case borrows the executive summary of the opportunity with its key. With no
    // match the field is cleared, so a summary left by an earlier pass can't linger.
    for (std::size_t i = 0; i < m.supervision.size(); ++i) {
        const auto it = por_clave.find(lr::texto_o_vacio(m.supervision[i]["clave_oportunidad"]));
        m.capas_supervision[i].ejecutivo_v33 =
            it == por_clave.end() ? std::nullopt : m.capas_oportunidades[it->second].ejecutivo_v33;
    }
    // The last loaded sale takes precedence over the period's end. With neither, the date is NULL,
    // and every case that has a reference day is reported as lacking later data.
    const auto& hasta = m.ultima_venta ? m.ultima_venta : m.fin;
    const Valor fin = hasta ? Valor{*hasta} : Valor{};
    auto [casos, resumen] = detalle::_medir_resultados(lectura, empresa_id, m.supervision, fin);
    // Results come back one per supervision row and in the same order, which is what allows
    // matching them by index.
    for (std::size_t i = 0; i < casos.size(); ++i) m.capas_supervision[i].resultado_v33 = std::move(casos[i]);
    m.resultados_v33 = std::move(resumen);
    return m;
}

ModeloEquipo preparar_capas(std::int64_t empresa_id, const ModeloEquipo& datos,
                            const std::optional<std::filesystem::path>& db_path) {
    // One reader for the three layers, so V3.2 reuses the pass of V3.
    eg::LecturaEquipo lectura(db_path);
    // The order matters: V3.2 builds on the V3 result, and the closing layer reads the product
    // diagnosis that V3.2 leaves in each layer.
    const auto v3 = equipo_inteligencia_v3::preparar_v3(lectura, empresa_id, datos);
    return preparar_v33(lectura, empresa_id, equipo_diagnostico_v32::preparar_v32(lectura, empresa_id, v3));
}

ModeloEquipo supervision_de_vendedor(std::int64_t empresa_id, ModeloEquipo datos, const std::string& vendedor,
                                     const std::optional<std::filesystem::path>& db_path) {
    const std::string quien = pf::recortar(vendedor);
    // Returning here, before a connection is opened, leaves the whole team's list intact for a
    // blank name or the all-sellers value.
    if (quien.empty() || quien == eg::TODOS) return datos;
    SQLite::Database con = eg::conectar(db_path, true);
    // Cases and credit are read inside one transaction, so both describe the same state of the
    // database.
    core::sqlite_context::Transaccion tx(con);
    const ciclo_casos::LectorCasos casos(con, empresa_id);
    const ciclo_casos::CreditoPorCarga credito(con, casos);
    // Only the supervision list is narrowed; the model was taken by value, so the caller's copy
    // keeps its rows.
    std::erase_if(datos.supervision, [&](const Registro& fila) {
        const std::string clave = lr::texto_o_vacio(fila["clave_oportunidad"]);
        const std::string dueno = lr::texto_o_vacio(fila["responsable"]);
        // Credit goes by the case's current episode, with the row's owner as fallback. A row owned
        // by B whose episode was first managed by A is kept for A and dropped for B. A row without
        // a key is judged by its owner alone.
        std::string suyo =
            clave.empty() ? std::string() : credito.vendedor(clave, casos.caso(clave).episodio.numero, dueno);
        if (suyo.empty()) suyo = dueno;
        // The match is exact, capitals included, and a row with neither credited seller nor owner
        // matches nobody and is removed.
        return suyo != quien;
    });
    tx.confirmar();
    return datos;
}

ModeloEquipo capas_de_oportunidades(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = eg::conectar(db_path, true);
    core::sqlite_context::Transaccion tx(con);
    ModeloEquipo m;
    auto os = eg::oportunidades_supervision(con, empresa_id, false);
    // No last sales date means there is nothing to explain, so the model carries only the notice
    // and none of the layers run.
    if (!os.fin) {
        m.aviso = eg::AVISO_SIN_VENTAS;
        return m;
    }
    m.con_ventas = true;
    m.aviso = lr::tabla_existe(con, "equipo_asignaciones") ? "" : eg::AVISO_SIN_ASIGNACIONES;
    // Copied before the next line moves the value away; swapping the two would leave ultima_venta
    // with a moved-from date.
    m.ultima_venta = os.fin;
    m.fin = std::move(os.fin);
    m.ejecucion_id = os.ejecucion_id;
    m.corte_oportunidades = std::move(os.corte_oportunidades);
    m.oportunidades = std::move(os.oportunidades);
    // The reader is built on the open connection, so all three layers read inside this transaction
    // instead of opening their own.
    eg::LecturaEquipo lectura(con);
    m = equipo_inteligencia_v3::preparar_v3(lectura, empresa_id, m);
    m = equipo_diagnostico_v32::preparar_v32(lectura, empresa_id, m);
    // The supervision list is empty here, so the results step runs no sales query and returns a
    // summary without cases.
    m = preparar_v33(lectura, empresa_id, m);
    tx.confirmar();
    return m;
}

}  // namespace core::servicios::equipo_cierre_v33
