/*
 * Turns loosely typed values into the texts and numbers the team screen shows, and totals goals
 * and case results. The converters test for null or falsy values first and then hand the rest to
 * the platform helpers, so they differ mainly in what they do with unreadable input: a dash, a
 * zero or an exception.
 */
#include "ui/equipo/mi_equipo_valores.hpp"

#include <cmath>
#include <string>
#include <variant>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "ui/kit/html.hpp"
#include "ui/kit/texto_qt.hpp"

namespace ui::equipo::mi_equipo {

namespace pf = core::plataforma;

namespace {

using ui::kit::q;

bool nulo_o_falso(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    if (const auto* b = std::get_if<bool>(&v)) return !*b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
    if (const auto* d = std::get_if<double>(&v)) return *d == 0.0;
    // Null, bool, integer and real are ruled out by now, so the value must hold a string; std::get
    // would throw for anything else.
    return std::get<std::string>(v).empty();
}

}  // namespace

QString _dinero(std::optional<double> v) { return q(pf::dinero(v, 0)); }

QString _dinero(const Valor& v) {
    if (pf::es_nulo(v)) return QStringLiteral("—");
    const auto r = pf::real_desde_valor(v);
    if (!r) throw pf::no_es_numero(pf::texto_valor(v));
    // The explicit optional selects the other overload, which does the formatting.
    return _dinero(std::optional<double>(*r));
}

QString _entero(const Valor& v) {
    if (nulo_o_falso(v)) return QStringLiteral("0");
    std::optional<std::int64_t> n;
    // 0.0 has already returned "0" above, but NaN compares unequal to zero and gets this far.
    if (const auto* d = std::get_if<double>(&v)) n = pf::truncar_a_entero(*d);  // throws for NaN
    else n = pf::entero_desde_valor(v);
    if (!n) throw pf::ErrorValor("No es un número entero: '" + pf::texto_valor(v) + "'");
    return q(pf::miles_entero(*n));
}

double _numero(const Valor& v) {
    if (nulo_o_falso(v)) return 0.0;
    return pf::real_desde_valor(v).value_or(0.0);
}

QString _texto(const Valor& v) {
    if (pf::es_nulo(v)) return {};
    if (const auto* s = std::get_if<std::string>(&v)) return q(pf::recortar(*s));
    return q(pf::texto_valor(v));
}

QString _fecha(const Valor& v) {
    // Ten characters drop a time part: "2024-03-05T10:20" is read as "2024-03-05" and shown as
    // 05/03/2024.
    const QString t = _texto(v).left(10);
    const auto f = pf::fecha_desde_iso_formas(t.toStdString());
    return f ? q(pf::texto_dmy(*f)) : QStringLiteral("—");
}

QString puntos_enteros(double v) { return q(pf::fijo(v, 0)); }

TotalesMetas _agregar_metas_con_valor(const std::vector<core::servicios::equipo_direccion_v2::FilaMeta>& filas) {
    TotalesMetas t;
    for (const auto& f : filas) {
        // Written as a negated "greater than" so that a NaN goal is skipped too. Goals 100, 0 and
        // none with sales 80, 50 and 20 give 100, 80 and 1 row.
        if (!f.meta || !(*f.meta > 0.0)) continue;
        t.meta += *f.meta;
        t.venta += f.venta.value_or(0.0);
        ++t.vendedores;
    }
    return t;
}

ConteoResultados _contar_resultados(
    const std::vector<const std::optional<core::servicios::equipo_capas::ResultadoCaso>*>& resultados) {
    ConteoResultados c;
    for (const auto* r : resultados) {
        if (!r || !*r || (*r)->estado != "EVALUABLE_30D") continue;
        ++c.evaluables;
        // A missing or zero change counts as evaluable but neither rising nor falling, so suben +
        // bajan may be less than evaluables.
        const double cambio = (*r)->cambio_30d.value_or(0.0);
        if (cambio > 0) ++c.suben;
        else if (cambio < 0) ++c.bajan;
    }
    c.sin_evaluacion = static_cast<std::int64_t>(resultados.size()) - c.evaluables;
    return c;
}

QString escapar(const QString& texto) { return ui::kit::escapar_html(texto); }

}  // namespace ui::equipo::mi_equipo
