// The decision model: sources, month helpers, the commercial context, the
// merge of actuals and frozen emissions, and the reading texts.
#include "core/servicios/datos/estado_datos.hpp"
#include "core/servicios/pronostico/pronostico_decision_detalle.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/almacen/esquema.hpp"
#include "core/almacen/database.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/estado.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace core::servicios::pronostico_decision_v1 {

namespace estado_datos = core::servicios::estado_datos;

namespace pf = core::plataforma;
using lectura_registros::texto_o_vacio;
using lectura_registros::valor_columna;

namespace detalle {

std::filesystem::path COMMERCIAL_DB() { return database::DB_PATH(); }
std::filesystem::path FORECAST_DB() { return database::DATA_DIR() / std::string(forecast::audit_store::ARCHIVO); }

// Resolves links and dots in the part of the path that exists and accepts a missing tail; if that
// fails, the plain absolute path is used instead.
SQLite::Database _ro(const std::filesystem::path& ruta) {
    std::error_code ec;
    auto absoluta = std::filesystem::weakly_canonical(std::filesystem::absolute(ruta), ec);
    if (ec) absoluta = std::filesystem::absolute(ruta);
    return sqlite_context::abrir_lector(absoluta, ESPERA_LECTURA_MS);
}

std::set<std::string> _tables(SQLite::Database& con) { return lectura_registros::tablas(con); }
std::set<std::string> _cols(SQLite::Database& con, const std::string& tabla) {
    return lectura_registros::columnas(con, tabla);
}

std::optional<std::string> _pick(const std::set<std::string>& cols, std::initializer_list<std::string_view> nombres) {
    return core::esquema::primera_columna(cols, nombres, true);
}

// ---- months ---------------------------------------------------------------------

namespace {

const char* const MESES[12] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                               "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

std::string dos_digitos(unsigned n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Pads the year to four digits and the month to two, so that keys sort as text in date order and
// equal the seven characters the sales query cuts from a date: March 2024 gives 2024-03.
std::string clave(Fecha d) {
    std::string anio = std::to_string(d.anio());
    while (anio.size() < 4) anio.insert(anio.begin(), '0');
    return anio + "-" + dos_digitos(d.mes());
}

// The first `n` code points of a text.
std::string prefijo(std::string_view texto, std::size_t n) {
    std::size_t i = 0, vistos = 0;
    while (i < texto.size() && vistos < n) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        // The lead byte tells how long the UTF-8 character is, so a well-formed text is never cut
        // in the middle of one.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++vistos;
    }
    // A text that ends in an incomplete character can push the index past the end, hence the min.
    return std::string(texto.substr(0, std::min(i, texto.size())));
}

}  // namespace

// Turns the first seven characters into the first day of that month, so 2024-03-15 gives 1 March
// 2024. Anything unreadable, the empty text included, raises ErrorValor; callers that may hold no
// month test for it first.
Fecha _month_start(std::string_view ym) {
    const std::string corto = prefijo(ym, 7);
    const auto guion = corto.find('-');
    const auto error = [&] { return pf::ErrorValor("Mes no válido: " + std::string(ym)); };
    // Exactly one hyphen may remain after the cut: 2024-3-1 is cut to 2024-3- and refused for its
    // second one.
    if (guion == std::string::npos || corto.find('-', guion + 1) != std::string::npos) throw error();
    const auto anio = pf::entero_desde_texto(corto.substr(0, guion));
    const auto mes = pf::entero_desde_texto(corto.substr(guion + 1));
    // The ranges are checked before the narrowing casts, and they keep the month within the bounds
    // of the MESES table.
    if (!anio || !mes || *anio < 1 || *anio > 9999 || *mes < 1 || *mes > 12) throw error();
    return Fecha(static_cast<int>(*anio), static_cast<unsigned>(*mes), 1);
}

Fecha _next_month(Fecha d) { return d.mes() == 12 ? Fecha(d.anio() + 1, 1, 1) : Fecha(d.anio(), d.mes() + 1, 1); }

// Works from any day of the month, since _next_month drops the day. One day before 1 March 2024 is
// 29 February, so month lengths and leap years are left to the date type.
Fecha _month_end(Fecha d) { return _next_month(d) - 1; }

std::string _fmt_month(const std::optional<std::string>& ym) {
    if (!ym || ym->empty()) return "—";
    const Fecha d = _month_start(*ym);
    std::string nombre = MESES[d.mes() - 1];
    // Each name in the table starts with a lower-case ASCII letter, which is what this arithmetic
    // needs to turn marzo into Marzo. A name starting with an accented letter would break it.
    nombre[0] = static_cast<char>(nombre[0] - 'a' + 'A');
    return nombre + " " + std::to_string(d.anio());
}

// No month in, no month out; otherwise the result is a padded key that can be looked up among the
// sales months. January steps back a year: 2024-01 gives 2023-12.
std::optional<std::string> _previous_month(const std::optional<std::string>& ym) {
    if (!ym || ym->empty()) return std::nullopt;
    const Fecha d = _month_start(*ym);
    return clave(d.mes() == 1 ? Fecha(d.anio() - 1, 12, 1) : Fecha(d.anio(), d.mes() - 1, 1));
}

// ---- numbers ----------------------------------------------------------------------

std::optional<double> _safe_float(const Valor& v) { return pf::real_desde_valor(v); }

// Brings a value written as a fraction or as a percentage to the range 0 to 1. Above 1.5 it is
// taken as a percentage, so 85 becomes 0.85, while 1.2 is taken as a fraction and capped at 1. A
// negative value ends at 0 and NaN at 1; a value that cannot be read stays absent.
std::optional<double> _norm_conf(const Valor& v) {
    auto x = _safe_float(v);
    if (!x) return std::nullopt;
    double r = *x;
    if (r > 1.5) r /= 100.0;
    // min then max, NaN comparing false as in the ordinary min/max of two values
    r = (1.0 < r || std::isnan(r)) ? 1.0 : r;
    r = (r < 0.0) ? 0.0 : r;
    return r;
}

// Builds the filter from the columns the table really has, so that a store lacking one can still
// be queried. A line with no treatment counts as VENTA, and one with no quantity counts as zero
// and is left out. The text holds a single placeholder, the company, which callers bind at
// position 1.
std::string _ventas_condition(const std::set<std::string>& cols) {
    std::string c = "empresa_id=?";
    if (cols.count("tratamiento_movimiento")) c += " AND COALESCE(tratamiento_movimiento,'VENTA')='VENTA'";
    if (cols.count("cantidad")) c += " AND COALESCE(cantidad,0)<>0";
    return c;
}

// ---- commercial context ---------------------------------------------------------------

ContextoComercial _commercial_context(std::int64_t empresa_id) {
    ContextoComercial r;
    const auto ruta = COMMERCIAL_DB();
    // A missing store or a missing sales table gives an empty context, not an error; the caller
    // then sees no cut.
    if (!std::filesystem::is_regular_file(ruta)) return r;
    SQLite::Database con = _ro(ruta);
    if (!_tables(con).count("ventas")) return r;
    const auto cols = _cols(con, "ventas");
    const std::string cond = _ventas_condition(cols);
    {
        // Both queries share one condition, so the cut and the monthly totals come from the same
        // lines. MAX over no lines still returns a row, holding NULL, which is why the column is
        // tested too.
        SQLite::Statement q(con, "SELECT MAX(date(fecha)) FROM ventas WHERE " + cond);
        q.bind(1, static_cast<int64_t>(empresa_id));
        if (q.executeStep() && !q.getColumn(0).isNull()) r.corte = q.getColumn(0).getString();
    }
    const std::string unidades = cols.count("cantidad") ? "SUM(COALESCE(cantidad,0))" : "NULL";
    // Net sales are preferred to gross. With neither column the query selects NULL, so the amount
    // is absent and not a false zero.
    const std::string columna_venta = cols.count("venta_neta")    ? "venta_neta"
                                      : cols.count("venta_bruta") ? "venta_bruta"
                                                                  : "";
    const std::string venta = columna_venta.empty() ? "NULL" : "SUM(COALESCE(" + columna_venta + ",0))";
    SQLite::Statement q(con, "SELECT substr(date(fecha),1,7) mes, " + unidades + " unidades, " + venta +
                                 " venta FROM ventas WHERE " + cond + " GROUP BY substr(date(fecha),1,7) ORDER BY mes");
    q.bind(1, static_cast<int64_t>(empresa_id));
    while (q.executeStep()) {
        MesComercial m;
        // SQLite's date() gives NULL for a date it cannot read; such lines gather in one row
        // without a month, which _merge_history and the month index skip.
        if (!q.getColumn(0).isNull()) m.mes = q.getColumn(0).getString();
        m.unidades = _safe_float(valor_columna(q.getColumn(1)));
        m.venta = _safe_float(valor_columna(q.getColumn(2)));
        r.actuales.push_back(std::move(m));
    }
    return r;
}

// ---- history ----------------------------------------------------------------------------

std::vector<FilaHistoria> _merge_history(const std::vector<MesComercial>& actuals,
                                         const std::vector<Emision>& forecasts) {
    // Joins both lists by month and keeps the months found in just one. A month with sales alone
    // has empty forecast fields, a month with an emission alone has empty actuals, and the map
    // returns them in date order because the keys are padded.
    std::map<std::string, FilaHistoria> por_mes;  // ordered by the month text
    for (const auto& a : actuals) {
        if (!a.mes || a.mes->empty()) continue;
        por_mes[*a.mes] = FilaHistoria{*a.mes, a.unidades, a.venta, std::nullopt, std::nullopt, std::nullopt};
    }
    for (const auto& e : forecasts) {
        // The emission's month is cut to seven characters so that it meets the key of the sales
        // month.
        const std::string mes = prefijo(e.mes, 7);
        if (mes.empty()) continue;
        // Creates the row when the month has no sales, hence the month is written again below. If
        // two emissions name one month, the later in the list stays.
        auto& fila = por_mes[mes];
        fila.mes = mes;
        fila.pronostico_unidades = e.empresa_units;
        fila.pronostico_venta = e.empresa_amount;
    }
    std::vector<FilaHistoria> r;
    r.reserve(por_mes.size());
    for (auto& [mes, fila] : por_mes) r.push_back(std::move(fila));
    return r;
}

// ---- the reading texts ------------------------------------------------------------------

namespace {

// A whole number, halves to even, with "," between thousands.
std::string unidades_texto(double v) { return pf::miles_entero(static_cast<std::int64_t>(pf::redondear_entero(v))); }
// A whole percentage of a fraction, halves to even, no separators.
std::string porcentaje_texto(double fraccion) {
    return std::to_string(static_cast<std::int64_t>(pf::redondear_entero(fraccion * 100.0)));
}

}  // namespace

// Writes the headline from fields the caller has already filled: label, closed flag, units,
// variation and clients. A previous month that is absent or sold zero units drops the comparison,
// as there is no base to divide by.
std::string _story(const ModeloPronosticoDecision& m) {
    const std::string mes = m.target_label;
    // A month already closed was estimated: the story speaks of it in the past,
    // as its progress line says it closed.
    const std::string estima = m.target_closed ? ", DORVA estimó " : ", DORVA estima ";
    std::string s;
    if (!m.forecast_units) {
        s = "Para " + mes + " aún no hay un pronóstico calculado. " + como_calcular(m.mes_por_confirmar);
    } else if (m.previous_month_units && *m.previous_month_units != 0.0) {
        const double var = m.variation_vs_previous.value_or(0.0);
        // The direction is said in words, so the percentage is printed without its sign.
        const std::string p = porcentaje_texto(std::fabs(var));
        // Within 1.5 points either way the month counts as level: 120 units against 100 reads 20%
        // por encima, 101 against 100 reads muy cerca.
        std::string direccion = var > 0.015    ? p + "% por encima del mes anterior"
                                : var < -0.015 ? p + "% por debajo del mes anterior"
                                               : "muy cerca del nivel del mes anterior";
        s = "Para " + mes + estima + unidades_texto(*m.forecast_units) + " unidades, " + direccion + ".";
    } else {
        s = "Para " + mes + estima + unidades_texto(*m.forecast_units) + " unidades.";
    }
    if (m.clients.clientes != 0)
        s += " Hay " + std::to_string(m.clients.clientes) + " " +
             pf::segun_cantidad(m.clients.clientes, "cliente", "clientes") +
             " con una ventana de recompra detectada para apoyar la lectura comercial.";
    return s;
}

}  // namespace detalle

// Joins one sentence from pieces that depend on each other: the products opening already ends in a
// comma and a space, the other does not, so each joining word has two forms. With a month to
// confirm the reader is told to confirm it before calculating. A change to one piece has to be
// read in all four combinations.
std::string como_calcular(const std::optional<std::string>& por_confirmar, bool productos) {
    return std::string(productos ? "Para obtenerlo, abre VER DETALLE DE PRODUCTOS, más abajo, "
                                 : "Para obtenerlo, abre VER DETALLE POR PRODUCTOS") +
           (por_confirmar ? std::string(productos ? "" : ", ") + "confirma " + *por_confirmar +
                                " cuando sus ventas estén completas y "
                          : std::string(productos ? "y " : " y ")) +
           "pulsa CALCULAR PRONÓSTICO.";
}

namespace detalle {

// Picks the progress line in order: no sales of the month yet, month closed, month under way. It
// reads flags and ratios the caller must have set before, and an absent ratio means there was no
// forecast or a forecast of zero.
std::string _progress_text(const ModeloPronosticoDecision& m) {
    if (!m.has_target_actuals) return "Aún no hay ventas cargadas de " + m.target_label + " para medir el avance.";
    if (m.target_closed) {
        const std::string cierre =
            m.target_label + " cerró con " + unidades_texto(m.target_actual_units) + " " +
            pf::segun_cantidad(pf::redondear_entero(m.target_actual_units), "unidad vendida", "unidades vendidas");
        if (!m.progress_vs_forecast) return cierre + "; no hay una base suficiente para medir su avance.";
        return cierre + ": " + porcentaje_texto(*m.progress_vs_forecast) + "% del pronóstico del mes.";
    }
    if (!m.progress_vs_forecast) return "No hay una base suficiente para calcular el avance del mes.";
    // The cut can be read without a test here because has_target_actuals is set only when the cut
    // holds at least seven characters.
    return "Lo vendido hasta " + m.data_cutoff->substr(0, 10) + " representa " +
           porcentaje_texto(*m.progress_vs_forecast) + "% del pronóstico del mes.";
}

}  // namespace detalle

using namespace detalle;

// Gathers sales and emissions, settles the target month, then derives everything else from it. The
// order counts: clients, products, the previous month and the ratios need the target month, and
// the texts need the finished figures. Without an emission the forecast fields stay absent, and
// the texts say so.
ModeloPronosticoDecision analizar_pronostico_decision(std::int64_t empresa_id) {
    const ContextoComercial contexto = _commercial_context(empresa_id);
    const HistorialPronostico pronostico = _forecast_history(empresa_id);
    // Points into pronostico, which therefore has to live as long as this pointer is used; null
    // means there is no current emission.
    const Emision* actual = pronostico.actual ? &*pronostico.actual : nullptr;

    ModeloPronosticoDecision m;
    // Read once: the months confirmed in PRONÓSTICO and whether the month of
    // the cut holds all its sales.
    std::optional<calendario_datos::CalendarioDatos> calendario;
    // The cut and the calendar are filled together or not at all, so a test of either one covers
    // both further down.
    std::optional<Fecha> corte;
    if (contexto.corte && !contexto.corte->empty()) {
        corte = pf::fecha_desde_iso(contexto.corte->substr(0, 10));
        if (!corte) throw pf::ErrorValor("Fecha de corte no válida: " + *contexto.corte);
        calendario = calendario_datos::leer_calendario(empresa_id);
    }
    if (actual && !actual->mes.empty()) {
        // The month of an existing emission wins over the calendar's rule, even when the data have
        // gone past it.
        m.target_month = actual->mes.substr(0, 7);
    } else if (corte) {
        // The month the next emission forecasts, by the rule `emitir` uses:
        // the one after the confirmed month, or after the month proposed for
        // confirmation while none is.
        const std::string base = calendario->mes_confirmado
                                     ? *calendario->mes_confirmado
                                     : forecast::candidato_cierre(pf::texto_iso(*corte), pf::hoy_local());
        m.target_month = forecast::mes_pronosticado(base);
    }
    m.target_label = _fmt_month(m.target_month);
    // Months compare as text: a target of 2024-05 stands on 2024-04, and with only 2024-03
    // confirmed April is named as the month to confirm. Without a cut there is no calendar and
    // both fields stay empty.
    if (calendario) {
        // The month the target's forecast stands on, while its confirmation
        // does not stand yet; and a confirmation later sales withdrew.
        if (const auto base =
                m.target_month ? std::optional<std::string>(forecast::shift_month(*m.target_month, -1)) : std::nullopt;
            base && (!calendario->mes_confirmado || *calendario->mes_confirmado < *base))
            m.mes_por_confirmar = _fmt_month(base);
        if (calendario->confirmacion_retirada)
            m.confirmacion_retirada = forecast::texto_confirmacion_retirada(*calendario->confirmacion_retirada);
    }

    // The windows are found first because the dashboard on the next line is built from them.
    m.clients = _client_windows(empresa_id, m.target_month);
    m.client_dashboard = _client_dashboard(m.clients, m.target_month);
    m.products = _product_dashboard(empresa_id, actual, m.target_month);
    m.history = _merge_history(contexto.actuales, pronostico.historial);
    // The month of the cut is drawn as part of a month while its sales stop short.
    if (corte) {
        const auto estado = calendario->estado_mes(_month_end(*corte), pf::hoy_local(), corte);
        // Both tests are needed: a cut before the month's last day is not marked if the calendar
        // already counts the month as whole.
        if (!estado.completo && *corte < _month_end(*corte))
            for (auto& fila : m.history)
                if (fila.mes == clave(*corte)) fila.real_hasta = pf::texto_iso(*corte);
    }

    if (actual) {
        m.forecast_amount = actual->empresa_amount;
        m.forecast_units = actual->empresa_units;
    }
    // Holds pointers into contexto.actuales, which is constant and outlives the map.
    std::map<std::string, const MesComercial*> indice;
    for (const auto& a : contexto.actuales)
        if (a.mes) indice[*a.mes] = &a;
    m.previous_month = _previous_month(m.target_month);
    m.previous_month_label = _fmt_month(m.previous_month);
    if (m.previous_month)
        if (auto it = indice.find(*m.previous_month); it != indice.end()) m.previous_month_units = it->second->unidades;
    // A target month without sales rows leaves the sold units at their default.
    if (m.target_month)
        if (auto it = indice.find(*m.target_month); it != indice.end())
            m.target_actual_units = it->second->unidades.value_or(0.0);
    // A zero base is skipped to avoid dividing by it. 120 units forecast after a month of 100 give
    // 0.2.
    if (m.forecast_units && m.previous_month_units && *m.previous_month_units != 0.0)
        m.variation_vs_previous = (*m.forecast_units - *m.previous_month_units) / *m.previous_month_units;
    // A fraction, turned into a percentage only in the text: 90 sold of 200 forecast give 0.45,
    // printed as 45%. It may exceed 1.
    if (m.forecast_units && *m.forecast_units != 0.0)
        m.progress_vs_forecast = m.target_actual_units / *m.forecast_units;
    m.data_cutoff = contexto.corte;
    // A month's sales are in the store once the data reach it: a month the cut
    // has passed is closed, whatever the emission that names it.
    if (m.data_cutoff && m.data_cutoff->size() >= 7 && m.target_month && !m.target_month->empty()) {
        const std::string mes_corte = m.data_cutoff->substr(0, 7);
        // With the cut in 2024-04, a target of 2024-04 has sales and is open, 2024-03 is closed,
        // and 2024-05 has neither flag.
        m.has_target_actuals = mes_corte >= *m.target_month;
        m.target_closed = mes_corte > *m.target_month;
    }

    m.products_with_forecast = m.products.productos;
    // Has to follow the closed flag and the variation, which decide its tense and its comparison.
    m.story = _story(m);
    m.forecast_schema_ok = pronostico.schema_ok;
    m.forecast_message = pronostico.mensaje;
    m.cierres_de_otra_base = pronostico.cierres_de_otra_base;
    m.progress_text = _progress_text(m);
    // No sale stored and no issue kept: there is no month to speak of yet.
    m.sin_ventas = !actual && (!m.data_cutoff || m.data_cutoff->empty());
    // Comes last so that it replaces the texts written above, which would speak of a month that
    // does not exist. An emission kept without sales is enough to keep those texts.
    if (m.sin_ventas) {
        m.story = estado_datos::TEXTO_SIN_VENTAS;
        m.progress_text.clear();
    }
    return m;
}

}  // namespace core::servicios::pronostico_decision_v1
