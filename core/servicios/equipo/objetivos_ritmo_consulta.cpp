// The objectives query: a month's sales and new clients per seller against
// the current goals, and the observed-rhythm close of the month in progress.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"

namespace core::servicios::objetivos_ritmo_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

constexpr const char* ETIQUETA = "COALESCE(NULLIF(TRIM(vendedor), ''), 'SIN VENDEDOR')";
constexpr const char* POSITIVA = "tratamiento_movimiento = 'VENTA' AND venta_neta > 0";

std::optional<std::string> texto_unico(SQLite::Database& con, const std::string& sql,
                                       const std::vector<Valor>& parametros) {
    SQLite::Statement st(con, sql);
    for (std::size_t i = 0; i < parametros.size(); ++i) lr::enlazar(st, static_cast<int>(i + 1), parametros[i]);
    if (!st.executeStep() || st.getColumn(0).isNull()) return std::nullopt;
    return st.getColumn(0).getString();
}

Fecha fecha_de(const std::string& texto) {
    const auto f = pf::fecha_desde_iso(texto);
    if (!f) throw pf::ErrorValor("Fecha no válida: '" + texto + "'");
    return *f;
}

double r2(double v) { return pf::redondear(v, 2); }

// What the month's reading needs of the whole history, from one read of the
// company's lines in stored order: the first and the last positive sale day,
// each client's first purchase (its day and, among that day's lines, the
// seller label of the first line by id) and the seller names.
struct Historia {
    std::optional<std::string> ultima, primera;
    struct Primera {
        std::string dia;
        std::int64_t venta_id = 0;
        std::string etiqueta;
    };
    std::map<std::int64_t, Primera> primeras;  // client -> first purchase
    std::set<std::string> vendedores;
};

Historia leer_historia(SQLite::Database& con, std::int64_t empresa) {
    SQLite::Statement st(con, std::string("SELECT ") + POSITIVA +
                                  ", date(fecha), cantidad > 0, cliente_id_orbel, "
                                  "venta_id, " +
                                  ETIQUETA +
                                  ", CASE WHEN TRIM(COALESCE(vendedor, '')) <> '' THEN "
                                  "TRIM(vendedor) END FROM ventas WHERE +empresa_id = ?");
    st.bind(1, static_cast<int64_t>(empresa));
    Historia h;
    while (st.executeStep()) {
        if (!st.getColumn(6).isNull()) h.vendedores.insert(st.getColumn(6).getString());
        if (st.getColumn(0).getInt() == 0 || st.getColumn(1).isNull()) continue;
        const char* dia = st.getColumn(1).getText();
        if (!h.ultima || *h.ultima < dia) h.ultima = dia;
        if (!h.primera || dia < *h.primera) h.primera = dia;
        if (st.getColumn(2).getInt() == 0 || st.getColumn(3).isNull()) continue;
        const std::int64_t id = st.getColumn(4).getInt64();
        auto [it, nuevo] = h.primeras.try_emplace(st.getColumn(3).getInt64());
        Historia::Primera& p = it->second;
        if (nuevo || dia < p.dia || (p.dia == dia && id < p.venta_id)) {
            p.dia = dia;
            p.venta_id = id;
            p.etiqueta = st.getColumn(5).getString();
        }
    }
    return h;
}

// The months of `meses_objetivos` from the history's first and last positive sale days.
MesesObjetivos armar_meses(SQLite::Database& con, std::int64_t empresa, Fecha hoy,
                           const std::optional<std::string>& primera, const std::optional<std::string>& ultima) {
    const Fecha mes_hoy(hoy.anio(), hoy.mes(), 1);
    std::set<std::string> meses = detalle::meses_con_eventos(con, empresa);
    for (int k = -18; k <= 2; ++k) meses.insert(pf::clave_mes(pf::sumar_meses(mes_hoy, k)));
    MesesObjetivos r;
    r.inicial = pf::clave_mes(mes_hoy);
    if (primera && ultima) {
        const Fecha desde = fecha_de(*primera), hasta = fecha_de(*ultima);
        for (Fecha m(desde.anio(), desde.mes(), 1); m <= hasta; m = pf::sumar_meses(m, 1))
            meses.insert(pf::clave_mes(m));
        const auto en_el_mes =
            texto_unico(con,
                        std::string("SELECT 1 FROM ventas WHERE empresa_id = ? AND ") + POSITIVA +
                            " AND fecha >= ? AND fecha < ? AND date(fecha) BETWEEN ? AND ? LIMIT 1",
                        {Valor{empresa}, Valor{pf::texto_iso(mes_hoy)}, Valor{pf::texto_iso(pf::fin_de_mes(hoy) + 1)},
                         Valor{pf::texto_iso(mes_hoy)}, Valor{pf::texto_iso(pf::fin_de_mes(hoy))}});
        if (!en_el_mes) r.inicial = pf::clave_mes(hasta);
    }
    r.meses.assign(meses.begin(), meses.end());
    return r;
}

}  // namespace

MesesObjetivos meses_objetivos(SQLite::Database& con, std::int64_t empresa, Fecha hoy) {
    SQLite::Statement st(con, std::string("SELECT MIN(date(fecha)), MAX(date(fecha)) FROM ventas WHERE empresa_id = ? "
                                          "AND ") +
                                  POSITIVA);
    st.bind(1, static_cast<int64_t>(empresa));
    std::optional<std::string> primera, ultima;
    if (st.executeStep() && !st.getColumn(0).isNull() && !st.getColumn(1).isNull()) {
        primera = st.getColumn(0).getString();
        ultima = st.getColumn(1).getString();
    }
    return armar_meses(con, empresa, hoy, primera, ultima);
}

MesesObjetivos meses_objetivos(const std::filesystem::path& path, std::int64_t empresa, std::optional<Fecha> hoy) {
    SQLite::Database con = connect(path, true);
    return meses_objetivos(con, empresa, hoy ? *hoy : lr::hoy());
}

Cumplimiento cumplimiento(double venta, std::optional<double> meta, bool parcial) {
    Cumplimiento c;
    c.venta = venta;
    c.meta = meta;
    c.parcial = parcial && meta.has_value();
    if (!meta) return c;
    c.faltante = std::max(0.0, *meta - venta);
    c.excedente = std::max(0.0, venta - *meta);
    if (*meta != 0.0) c.avance_pct = 100.0 * venta / *meta;
    return c;
}

int dia_semana(Fecha f) {
    // 1970-01-01 was a Thursday (3).
    return static_cast<int>(((static_cast<std::int64_t>(f.dias) % 7) + 7 + 3) % 7);
}

Ritmo extrapolar(double venta, std::optional<double> meta, Fecha ini, Fecha fin, Fecha corte,
                 const std::set<int>& activos, bool cobertura) {
    std::int64_t total = 0, pasados = 0;
    for (Fecha d = ini; d <= fin; d = d + 1) {
        if (!activos.contains(dia_semana(d))) continue;
        ++total;
        if (d <= corte) ++pasados;
    }
    const std::int64_t faltantes = std::max<std::int64_t>(0, total - pasados);
    Ritmo r;
    if (!cobertura) r.motivo = "El historial no cubre el inicio del mes.";
    else if (corte < ini) r.motivo = "No hay ventas registradas del mes.";
    else if (corte >= fin) r.motivo = "Mes cerrado; solo se muestra lo observado.";
    else if (pasados < 5) r.motivo = "Muy pocos dias operativos transcurridos.";
    else if (faltantes < 1) r.motivo = "Sin dias operativos pendientes.";
    r.mes_cerrado = corte >= fin;
    if (!r.motivo) r.proyeccion = r2(venta * static_cast<double>(total) / static_cast<double>(pasados));
    if (meta && r.proyeccion) r.brecha = r2(*r.proyeccion - *meta);
    if (meta && faltantes > 0) r.ritmo_necesario = r2(std::max(0.0, *meta - venta) / static_cast<double>(faltantes));
    r.dias_operativos = total;
    r.dias_transcurridos = pasados;
    r.dias_restantes = faltantes;
    return r;
}

ConsultaObjetivos consultar(const std::filesystem::path& path, std::int64_t empresa, const std::string& mes,
                            const std::optional<std::string>& vendedor, const std::string& hoy) {
    const auto dia = pf::fecha_desde_iso(hoy);
    if (!dia || hoy.size() != 10) throw pf::ErrorValor("Fecha no válida: '" + hoy + "'");
    return consultar(path, empresa, mes, vendedor, *dia);
}

ConsultaObjetivos consultar(const std::filesystem::path& path, std::int64_t empresa, const std::string& mes_dado,
                            const std::optional<std::string>& vendedor, std::optional<Fecha> hoy_dado) {
    const Fecha hoy = hoy_dado ? *hoy_dado : lr::hoy();
    SQLite::Database con = connect(path, true);
    const Valor emp{empresa};
    ConsultaObjetivos r;

    // The first and the last sale day, first purchases and seller names, in
    // one pass over the history.
    Historia historia = leer_historia(con, empresa);
    r.ultima = historia.ultima;
    const std::optional<std::string>& minimo = historia.primera;
    std::string mes = mes_dado;
    if (mes == "AUTO") {
        if (!r.ultima) {
            ConsultaObjetivos vacia;
            vacia.sin_ventas = true;
            return vacia;
        }
        mes = r.ultima->substr(0, 7);
    }
    MesesObjetivos meses = armar_meses(con, empresa, hoy, minimo, r.ultima);
    if (mes.empty()) mes = meses.inicial;
    r.meses = std::move(meses.meses);
    const auto [ini, fin] = mes_valido(mes);
    r.mes = mes;
    r.inicio = pf::texto_iso(ini);
    r.fin = pf::texto_iso(fin);

    // Dates are stored as ISO text (maybe with a time after the day): the
    // text bounds [first day, last day + 1) let the (empresa_id, fecha) index
    // read only the range, and the day test decides as before.
    const auto compra_mes =
        texto_unico(con,
                    std::string("SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id = ? AND ") + POSITIVA +
                        " AND fecha >= ? AND fecha < ? AND date(fecha) BETWEEN ? AND ?",
                    {emp, Valor{r.inicio}, Valor{pf::texto_iso(fin + 1)}, Valor{r.inicio}, Valor{r.fin}});
    // Whether the month is closed is the data calendar's answer (the clock's
    // on current data, the data's cut on a past export, or the user's
    // confirmation). An open month is measured up to its latest positive
    // sale (never past today).
    const auto calendario = calendario_datos::leer_calendario(con, empresa, calendario_datos::ruta_auditoria(path));
    const std::optional<Fecha> ultima = r.ultima ? std::optional<Fecha>(fecha_de(*r.ultima)) : std::nullopt;
    const bool cerrado = calendario.mes_cerrado(fin, hoy, ultima);
    if (ultima && calendario.al_dia(hoy)) r.dias_desde_corte = std::max<std::int64_t>(0, hoy - *ultima);
    Fecha corte = compra_mes ? std::min(fecha_de(*compra_mes), hoy) : ini - 1;
    if (cerrado) corte = fin;
    if (corte >= ini) r.corte = pf::texto_iso(corte);
    r.tiene_ventas = compra_mes.has_value();

    r.cobertura = !minimo || *minimo <= r.inicio;

    // Operating weekdays: weekdays with 3 or more sale days in the 180 days before the month.
    std::set<int> habiles;
    {
        SQLite::Statement st(con,
                             "SELECT date(fecha) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA' "
                             "AND venta_neta > 0 AND cantidad > 0 AND fecha >= ? AND fecha < ? "
                             "AND date(fecha) >= ? AND date(fecha) < ? GROUP BY date(fecha)");
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, pf::texto_iso(ini - 180));
        st.bind(3, r.inicio);
        st.bind(4, pf::texto_iso(ini - 180));
        st.bind(5, r.inicio);
        std::map<int, int> cuenta;
        while (st.executeStep())
            if (const auto d = pf::fecha_desde_iso(st.getColumn(0).getString())) ++cuenta[dia_semana(*d)];
        for (const auto& [dia, n] : cuenta)
            if (n >= 3) habiles.insert(dia);
    }
    r.operativos = "Dias operativos segun actividad historica de la empresa.";
    if (habiles.size() < 4) {
        habiles = {0, 1, 2, 3, 4};
        r.operativos = "Días operativos estimados de lunes a viernes por historial insuficiente.";
    }

    const Metas objetivos = metas(con, empresa, mes);
    std::map<std::string, double> metas_ventas, metas_altas;
    std::set<std::string> nombres;
    for (const auto& [clave, valor] : objetivos) {
        const auto& [alcance, quien, metrica] = clave;
        if (alcance != VENDEDOR) continue;
        nombres.insert(quien);
        if (!valor) continue;
        (metrica == VENTAS ? metas_ventas : metas_altas)[quien] = *valor;
    }
    r.vendedores_con_meta_ventas = static_cast<std::int64_t>(metas_ventas.size());
    r.vendedores_con_meta_nuevos = static_cast<std::int64_t>(metas_altas.size());

    const std::string ult = pf::texto_iso(std::min(fin, corte));
    // Clients whose first purchase falls in the month, by the seller of its first line.
    std::map<std::string, std::int64_t> nuevos;
    for (const auto& [cliente, p] : historia.primeras)
        if (p.dia >= r.inicio && p.dia <= ult) ++nuevos[p.etiqueta];
    // A label whose month lines all lack a net sale counts 0.
    std::map<std::string, double> ventas;
    {
        SQLite::Statement st(con, std::string("SELECT ") + ETIQUETA +
                                      ", SUM(venta_neta) FROM ventas WHERE empresa_id = ? "
                                      "AND tratamiento_movimiento IN ('VENTA', 'AJUSTE') "
                                      "AND fecha >= ? AND fecha < ? AND date(fecha) BETWEEN ? AND ? GROUP BY 1");
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, r.inicio);
        st.bind(3, pf::texto_iso(std::min(fin, corte) + 1));
        st.bind(4, r.inicio);
        st.bind(5, ult);
        while (st.executeStep()) ventas[st.getColumn(0).getString()] = lr::real_o_cero(st.getColumn(1));
    }
    nombres.insert(historia.vendedores.begin(), historia.vendedores.end());
    // The month in progress, the one extrapolated: the month of the data's
    // cut, and the clock's month on a store kept up to date.
    const bool mes_del_corte = r.ultima && r.inicio <= *r.ultima && *r.ultima <= r.fin;
    r.mes_actual = mes_del_corte || (ini.anio() == hoy.anio() && ini.mes() == hoy.mes());

    const auto ficha = [&](const std::string& nombre) {
        Ficha f;
        f.vendedor = nombre;
        if (nombre == TODOS) {
            double v = 0.0;
            for (const auto& [_, x] : ventas) v += x;
            f.venta = r2(v);
            for (const auto& [_, x] : nuevos) f.nuevos += x;
            const auto suma = [](const std::map<std::string, double>& m) -> std::optional<double> {
                if (m.empty()) return std::nullopt;
                double s = 0.0;
                for (const auto& [_, x] : m) s += x;
                return r2(s);
            };
            f.meta = suma(metas_ventas);
            f.meta_altas = suma(metas_altas);
            // The team's goal is the sum of its sellers' goals: it is met by
            // those sellers' sales, the same sellers MI EQUIPO compares.
            f.venta_evaluada = f.venta;
            if (!metas_ventas.empty()) {
                double con_meta = 0.0;
                for (const auto& [quien, x] : ventas) {
                    if (metas_ventas.contains(quien)) con_meta += x;
                    else if (x != 0.0) f.meta_parcial = true;
                }
                f.venta_evaluada = r2(con_meta);
            }
        } else {
            f.venta = r2(ventas.contains(nombre) ? ventas.at(nombre) : 0.0);
            f.venta_evaluada = f.venta;
            f.nuevos = nuevos.contains(nombre) ? nuevos.at(nombre) : 0;
            f.meta = meta_vigente(objetivos, VENDEDOR, nombre, VENTAS);
            f.meta_altas = meta_vigente(objetivos, VENDEDOR, nombre, CLIENTES_NUEVOS);
        }
        if (r.mes_actual) {
            f.ritmo = extrapolar(f.venta_evaluada, f.meta, ini, fin, corte, habiles, r.cobertura);
        } else {
            f.ritmo.motivo = "La estimacion solo se aplica al mes en curso.";
            f.ritmo.dias_restantes = 0;
        }
        f.ritmo.mes_cerrado = cerrado;
        // A closed month's gap is its registered sale's against the goal, the
        // same gap its team and its sellers read at the close.
        if (cerrado && f.meta) f.ritmo.brecha = r2(f.venta_evaluada - *f.meta);
        return f;
    };
    for (const auto& nombre : nombres) r.vendedores.push_back(ficha(nombre));  // std::set: byte (code point) order
    r.foco = ficha(!vendedor || *vendedor == TODOS ? std::string(TODOS) : *vendedor);
    r.empresa = ficha(TODOS);
    return r;
}

}  // namespace core::servicios::objetivos_ritmo_v1
