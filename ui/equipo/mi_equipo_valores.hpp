#pragma once
// How the team screen shows the loosely typed values of the team services:
// money in whole units, integers with thousands, trimmed texts, ISO dates as
// day/month/year; and the two counting rules of the goals and results tabs.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_capas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"

namespace ui::equipo::mi_equipo {

using core::plataforma::Valor;

// "—" for none; otherwise "$" and the amount in whole units (halves to even)
// with "," between thousands, a minus before the "$" (-$1,234, -$0). Numeric
// text is read; other text (the empty one included) throws ErrorValor.
QString _dinero(const Valor& v);
QString _dinero(std::optional<double> v);
// None, false, 0 and "" give "0"; reals are cut toward zero; a text must be a
// whole number. Anything else (a decimal text, letters, NaN) throws ErrorValor.
QString _entero(const Valor& v);
inline QString _entero(std::int64_t v) { return _entero(Valor{v}); }
// A real that never fails: none, false, 0, "" and unreadable values give 0.0;
// NaN stays NaN.
double _numero(const Valor& v);
// "" for none; texts trimmed; integers as digits; reals in their shortest
// form with at least one decimal (3.0, 1234.5).
QString _texto(const Valor& v);
// The first ten characters of `_texto` read as an ISO date (extended, basic or
// week form), written dd/mm/yyyy; "—" otherwise.
QString _fecha(const Valor& v);

// The score with no decimals, halves to even (86.5 -> 86, 87.5 -> 88).
QString puntos_enteros(double v);

// (sum of goals, sum of sales, rows counted) over the rows whose goal is set
// and above 0; a missing sale counts 0.
struct TotalesMetas {
    double meta = 0.0;
    double venta = 0.0;
    std::int64_t vendedores = 0;
};
TotalesMetas _agregar_metas_con_valor(const std::vector<core::servicios::equipo_direccion_v2::FilaMeta>& filas);

// (evaluable, rising, falling, not evaluable) over the cases' results.
struct ConteoResultados {
    std::int64_t evaluables = 0;
    std::int64_t suben = 0;
    std::int64_t bajan = 0;
    std::int64_t sin_evaluacion = 0;
};
ConteoResultados _contar_resultados(
    const std::vector<const std::optional<core::servicios::equipo_capas::ResultadoCaso>*>& resultados);

// Rich text escaping of a value shown inside HTML: & < > " and ' become
// character references.
QString escapar(const QString& texto);

}  // namespace ui::equipo::mi_equipo
