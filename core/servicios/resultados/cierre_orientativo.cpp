/*
 * Builds two readings of how a period may close. The monthly one asks a replaceable source of
 * objectives and translates its answer, turning ordinary failures into a result with a note. The
 * annual one adds the sales of the year up to the cut to an estimate of the remaining months,
 * averaged from complete earlier years. Both return early with a note when something they need is
 * absent, so callers must look at `disponible` before using the figures.
 */
#include "core/servicios/resultados/cierre_orientativo.hpp"

#include <SQLiteCpp/Database.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <exception>
#include <map>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace core::servicios::cierre_orientativo_v1 {

namespace pf = core::plataforma;
namespace rp = core::servicios::resultados_periodos;

namespace {

// The monthly objectives service's reading, in the close's terms.
ConsultaObjetivos leer_objetivos(const std::string& path, std::int64_t empresa, const std::string& mes,
                                 const std::string& vendedor) {
    namespace obj = core::servicios::objetivos_ritmo_v1;
    // With no sales the answer returns before a focus is set, so `foco` stays empty and only
    // `sin_ventas` carries meaning.
    const obj::ConsultaObjetivos c = obj::consultar(path, empresa, mes, vendedor);
    ConsultaObjetivos r;
    r.sin_ventas = c.sin_ventas;
    if (c.sin_ventas) return r;
    r.mes = c.mes;
    r.corte = c.corte;
    FocoObjetivos foco;
    foco.vendedor = c.foco.vendedor;
    foco.venta = c.foco.venta;
    foco.meta = c.foco.meta;
    foco.nuevos = c.foco.nuevos;
    foco.meta_altas = c.foco.meta_altas;
    foco.proyeccion = c.foco.ritmo.proyeccion;
    foco.ritmo_necesario = c.foco.ritmo.ritmo_necesario;
    foco.venta_evaluada = c.foco.venta_evaluada;
    foco.meta_parcial = c.foco.meta_parcial;
    foco.mes = c.foco.ritmo.mes;
    foco.mes_con_ventas = c.foco.ritmo.mes_con_ventas;
    r.foco = std::move(foco);
    return r;
}

}  // namespace

// Returns the shared source by reference: assigning to it changes what later calls of
// `calcular_cierre_mensual` use when they bring no source of their own. It starts as
// `leer_objetivos`, set on the first call.
ConsultarObjetivos& fuente_objetivos() {
    static ConsultarObjetivos fuente = leer_objetivos;
    return fuente;
}

namespace {

CierreMensual no_disponible(std::optional<std::string> mes, std::string nota) {
    CierreMensual r;
    r.mes = std::move(mes);
    r.nota = std::move(nota);
    return r;
}

}  // namespace

CierreMensual calcular_cierre_mensual(const std::filesystem::path& db_path, std::int64_t empresa_id,
                                      const std::optional<std::string>& mes, const std::optional<std::string>& vendedor,
                                      const ConsultarObjetivos& consultar) {
    const ConsultarObjetivos& fuente = consultar ? consultar : fuente_objetivos();
    if (!fuente)
        return no_disponible(std::nullopt, std::string(PREFIJO_NO_DISPONIBLE) +
                                               "no se pudo cargar la fuente de OBJETIVOS: el servicio de objetivos "
                                               "mensuales no está disponible en esta instalación.");
    if (!mes || mes->empty())
        return no_disponible(std::nullopt, std::string(PREFIJO_NO_DISPONIBLE) + "falta el mes de análisis.");
    const std::string vend = vendedor && !vendedor->empty() ? *vendedor : std::string("TODOS");
    ConsultaObjetivos lectura;
    try {
        lectura = fuente(db_path.string(), empresa_id, *mes, vend);
    } catch (const std::exception& e) {
        // Damage to the store must reach the caller; swallowed here, it would look like a month
        // without objectives.
        if (pf::es_dano(e)) throw;  // the store's damage is no missing reading
        return no_disponible(*mes, std::string(PREFIJO_NO_DISPONIBLE) + pf::explicar(e));
    }
    if (lectura.sin_ventas) return no_disponible(*mes, "No hay ventas para construir la lectura mensual de OBJETIVOS.");

    // A reading without a focus goes on with empty fields: the sale counts as 0 and the goal stays
    // unset.
    const FocoObjetivos foco = lectura.foco.value_or(FocoObjetivos{});
    CierreMensual r;
    r.disponible = true;
    r.mes = lectura.mes && !lectura.mes->empty() ? *lectura.mes : *mes;
    r.corte = lectura.corte;
    r.vendedor = foco.vendedor && !foco.vendedor->empty() ? *foco.vendedor : vend;
    const double venta = foco.venta.value_or(0.0);
    r.venta = venta;
    r.meta = foco.meta;
    // The goal is read as OBJETIVOS reads it: against the sale of whoever holds it.
    namespace obj = core::servicios::objetivos_ritmo_v1;
    // The goal is measured against `venta_evaluada` when the source gives one, else against the
    // whole sale. With a sale of 1000 and an evaluated sale of 800, 800 is compared with the goal
    // while `r.venta` still shows 1000.
    const auto cumple = obj::cumplimiento(foco.venta_evaluada.value_or(venta), foco.meta, foco.meta_parcial, venta,
                                          obj::EstadoCumplimiento{foco.mes, foco.proyeccion, foco.mes_con_ventas});
    r.faltante = cumple.faltante;
    r.excedente = cumple.excedente;
    r.avance_pct = cumple.avance_pct;
    r.cumplimiento = cumple;
    r.ritmo_necesario = foco.ritmo_necesario;
    r.cierre = foco.proyeccion;
    r.clientes_nuevos = foco.nuevos.value_or(0);
    r.meta_clientes_nuevos = foco.meta_altas;
    r.tipo = TIPO_MENSUAL;
    r.nota = NOTA_MENSUAL;
    return r;
}

// The cut is the given date or, if that yields none, the one read from the company's sales. A
// non-null `meses_dados` replaces the query even when the map is empty; its keys must have the
// "YYYY-MM" form.
CierreAnual calcular_cierre_orientativo(SQLite::Database& con, std::int64_t empresa_id, const Valor& corte_dado,
                                        const std::map<std::string, double>* meses_dados) {
    CierreAnual r;
    std::optional<pf::Fecha> corte = rp::_fecha(corte_dado);
    if (!corte) corte = rp::_corte_ventas(con, empresa_id);
    if (!corte) {
        r.nota = NOTA_ANUAL_SIN_CORTE;
        return r;
    }
    std::map<std::string, double> leidos;
    if (!meses_dados) {
        SQLite::Statement st(con,
                             "SELECT strftime('%Y-%m',fecha) AS mes, SUM(COALESCE(venta_neta,0)) AS total FROM ventas "
                             "WHERE empresa_id=? AND tratamiento_movimiento IN ('VENTA','AJUSTE') "
                             "GROUP BY mes ORDER BY mes");
        st.bind(1, static_cast<int64_t>(empresa_id));
        while (st.executeStep()) {
            // SQLite's strftime gives NULL for a date it can't read; those rows form a group that
            // belongs to no month.
            if (st.getColumn(0).isNull()) continue;
            leidos[st.getColumn(0).getString()] = st.getColumn(1).isNull() ? 0.0 : st.getColumn(1).getDouble();
        }
    }
    const std::map<std::string, double>& meses = meses_dados ? *meses_dados : leidos;
    const int anio = corte->anio();
    auto clave = [](int a, unsigned m) { return pf::clave_mes(pf::Fecha(a, m, 1)); };
    std::vector<int> referencia;
    // For a cut in 2024 the candidates are 2021, 2022 and 2023. One missing month drops the whole
    // year, which keeps every average over the same set of years; a month present with a total of
    // 0 still counts.
    for (int y = anio - 3; y < anio; ++y) {
        bool completo = true;
        for (unsigned m = 1; m <= 12 && completo; ++m) completo = meses.count(clave(y, m)) > 0;
        if (completo) referencia.push_back(y);
    }
    r.corte = pf::texto_iso(*corte);
    r.anios_referencia = referencia;
    // December leaves no month to estimate, and a cut inside a month would leave its remaining
    // days out of both the real and the estimated part. The cut and the reference years are
    // already filled in on this return.
    if (referencia.empty() || corte->mes() >= 12 || !pf::es_fin_de_mes(*corte)) {
        r.nota = NOTA_ANUAL_SIN_REGLAS;
        return r;
    }
    double estimado = 0.0;
    for (unsigned m = corte->mes() + 1; m <= 12; ++m) {
        double suma = 0.0;
        // `at` can't throw here, because a reference year was accepted only with all twelve months
        // present. Totals of 100 and 140 for the same month give an estimate of 120.
        for (int y : referencia) suma += meses.at(clave(y, m));
        const double venta = suma / static_cast<double>(referencia.size());
        r.futuro.push_back({clave(anio, m), venta});
        estimado += venta;
    }
    const std::string prefijo = std::to_string(anio) + "-";
    const std::string mes_corte = pf::clave_mes(*corte);
    double real = 0.0;
    // Zero-padded keys sort as text in date order: with a cut in "2024-06", "2024-01" to "2024-06"
    // are added, while "2024-07" and "2023-12" are not. The estimate starts at the following
    // month, so no month is counted twice.
    for (const auto& [k, total] : meses)
        if (k.rfind(prefijo, 0) == 0 && k <= mes_corte) real += total;
    r.disponible = true;
    r.real = real;
    r.estimado = estimado;
    r.cierre = real + estimado;
    std::string anios;
    for (int y : referencia) anios += (anios.empty() ? "" : ", ") + std::to_string(y);
    r.nota = "Escenario orientativo basado en el promedio de los mismos meses de " + anios +
             ". No considera cambios futuros ni es un pronóstico validado.";
    return r;
}

}  // namespace core::servicios::cierre_orientativo_v1
