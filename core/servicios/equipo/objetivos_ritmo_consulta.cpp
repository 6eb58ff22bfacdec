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
    // The window stands around the clock's month while it reaches the
    // history's cut; around the cut's month on a history whose cut lies
    // further back, so that the list runs on without a jump to the clock.
    Fecha centro = mes_hoy;
    if (ultima)
        if (const auto corte = pf::fecha_desde_iso(*ultima)) {
            const Fecha mes_corte(corte->anio(), corte->mes(), 1);
            if (pf::sumar_meses(mes_corte, 18) < mes_hoy) centro = mes_corte;
        }
    for (int k = -18; k <= 2; ++k) meses.insert(pf::clave_mes(pf::sumar_meses(centro, k)));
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

// A month's cut: its last day once it is over; while it runs, its latest
// positive sale (never past today), or the day before it without one.
struct CorteMes {
    Fecha ini, fin, corte;
    bool tiene_ventas = false;
    calendario_datos::EstadoMes estado;
    std::optional<Fecha> ultima_del_mes;  // its latest positive sale, never past today
};
CorteMes corte_del_mes(SQLite::Database& con, std::int64_t empresa, const std::string& mes,
                       const std::optional<std::string>& ultima, Fecha hoy,
                       const calendario_datos::CalendarioDatos& calendario) {
    CorteMes c;
    std::tie(c.ini, c.fin) = mes_valido(mes);
    const std::string inicio = pf::texto_iso(c.ini), fin = pf::texto_iso(c.fin);
    // Dates are stored as ISO text (maybe with a time after the day): the
    // text bounds [first day, last day + 1) let the (empresa_id, fecha) index
    // read only the range, and the day test decides as before.
    const auto compra_mes =
        texto_unico(con,
                    std::string("SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id = ? AND ") + POSITIVA +
                        " AND fecha >= ? AND fecha < ? AND date(fecha) BETWEEN ? AND ?",
                    {Valor{empresa}, Valor{inicio}, Valor{pf::texto_iso(c.fin + 1)}, Valor{inicio}, Valor{fin}});
    // The month's state is the data calendar's answer: its loads on current
    // data, the data's cut on a past export, or the user's confirmation in
    // PRONÓSTICO. A month that is over counts every line to its last day.
    c.estado = calendario.estado_mes(c.fin, hoy, ultima ? std::optional<Fecha>(fecha_de(*ultima)) : std::nullopt);
    if (compra_mes) c.ultima_del_mes = std::min(fecha_de(*compra_mes), hoy);
    c.corte = c.ultima_del_mes.value_or(c.ini - 1);
    if (c.estado.terminado()) c.corte = c.fin;
    c.tiene_ventas = compra_mes.has_value();
    return c;
}

// Why a month that is over has no projection: closed or only over, and how
// far its sales were loaded when they stop before its last day.
std::string motivo_terminado(const calendario_datos::EstadoMes& e) {
    std::string mes;
    switch (e.fase) {
        case calendario_datos::FaseMes::sin_empezar:
        case calendario_datos::FaseMes::en_curso:
        case calendario_datos::FaseMes::terminado_en_parte: mes = "Mes terminado; "; break;
        case calendario_datos::FaseMes::cerrado: mes = calendario_datos::texto_mes_cerrado(e) + "; "; break;
    }
    const std::string retirada = calendario_datos::texto_retirada(e);
    return mes +
           (e.ventas_en_parte() ? calendario_datos::texto_ventas_hasta(e.ventas_hasta) + "."
                                : std::string("solo se muestra lo observado.")) +
           (retirada.empty() ? std::string() : " " + retirada);
}

// The month's net sale (VENTA and AJUSTE lines of any sign) per seller label
// up to the month's cut; a label whose lines all lack a net sale counts 0.
std::map<std::string, double> ventas_por_etiqueta(SQLite::Database& con, std::int64_t empresa, const CorteMes& m) {
    std::map<std::string, double> ventas;
    const Fecha hasta = std::min(m.fin, m.corte);
    SQLite::Statement st(con, std::string("SELECT ") + ETIQUETA +
                                  ", SUM(venta_neta) FROM ventas WHERE empresa_id = ? "
                                  "AND tratamiento_movimiento IN ('VENTA', 'AJUSTE') "
                                  "AND fecha >= ? AND fecha < ? AND date(fecha) BETWEEN ? AND ? GROUP BY 1");
    st.bind(1, static_cast<int64_t>(empresa));
    st.bind(2, pf::texto_iso(m.ini));
    st.bind(3, pf::texto_iso(hasta + 1));
    st.bind(4, pf::texto_iso(m.ini));
    st.bind(5, pf::texto_iso(hasta));
    while (st.executeStep()) ventas[st.getColumn(0).getString()] = lr::real_o_cero(st.getColumn(1));
    return ventas;
}

// The current sales goals of scope VENDEDOR that hold a value.
std::map<std::string, double> metas_de_ventas(const Metas& objetivos) {
    std::map<std::string, double> r;
    for (const auto& [clave, valor] : objetivos) {
        const auto& [alcance, quien, metrica] = clave;
        if (alcance == VENDEDOR && metrica == VENTAS && valor) r[quien] = *valor;
    }
    return r;
}

// The team's sale and goal: the company's sale, the sum of its sellers'
// goals, and the sale those goals are measured by, the holders' (all
// sellers' while none has one).
struct VentaEquipo {
    double venta = 0.0;
    double venta_evaluada = 0.0;
    std::optional<double> meta;
    bool parcial = false;
};
VentaEquipo venta_equipo(const std::map<std::string, double>& ventas, const std::map<std::string, double>& metas_v) {
    VentaEquipo e;
    double v = 0.0;
    for (const auto& [_, x] : ventas) v += x;
    e.venta = r2(v);
    e.venta_evaluada = e.venta;
    if (metas_v.empty()) return e;
    double s = 0.0;
    for (const auto& [_, x] : metas_v) s += x;
    e.meta = r2(s);
    double con_meta = 0.0;
    for (const auto& [quien, x] : ventas) {
        if (metas_v.contains(quien)) con_meta += x;
        else if (x != 0.0) e.parcial = true;
    }
    e.venta_evaluada = r2(con_meta);
    return e;
}

// The latest positive sale day of the company, read backwards on its dates.
std::optional<std::string> ultima_venta_positiva(SQLite::Database& con, std::int64_t empresa) {
    return texto_unico(con,
                       std::string("SELECT date(fecha) FROM ventas WHERE empresa_id = ? AND ") + POSITIVA +
                           " AND date(fecha) IS NOT NULL ORDER BY fecha DESC LIMIT 1",
                       {Valor{empresa}});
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

Cumplimiento cumplimiento(double venta, std::optional<double> meta, bool parcial, std::optional<double> venta_total,
                          const EstadoCumplimiento& estado) {
    Cumplimiento c;
    c.venta = venta;
    c.venta_total = venta_total.value_or(venta);
    c.meta = meta;
    c.parcial = parcial && meta.has_value();
    c.mes = estado.mes;
    // A month that is over is never projected.
    if (!c.mes.terminado()) c.proyeccion = estado.proyeccion;
    c.mes_sin_ventas = !estado.con_ventas || c.mes.sin_ventas();
    // Over with no sale loaded (confirmed so, perhaps): no progress, gap or
    // shortfall is drawn from sales it does not hold.
    if (!meta || c.mes.sin_ventas()) return c;
    c.faltante = std::max(0.0, *meta - venta);
    c.excedente = std::max(0.0, venta - *meta);
    c.diferencia = r2(venta - *meta);
    c.alcanzada = venta >= *meta;
    // Not begun or running without a sale yet: what is left to sell is the
    // whole goal, but no progress is drawn from sales it does not hold.
    if (*meta != 0.0 && !c.mes_sin_ventas) c.avance_pct = 100.0 * venta / *meta;
    if (c.proyeccion) c.brecha_proyectada = r2(*c.proyeccion - *meta);
    return c;
}

Cumplimiento cumplimiento(double venta, std::optional<double> meta, bool parcial, std::optional<double> venta_total,
                          bool cerrado) {
    calendario_datos::EstadoMes mes;
    if (cerrado) {
        mes.fase = calendario_datos::FaseMes::cerrado;
        mes.completo = true;
    }
    return cumplimiento(venta, meta, parcial, venta_total, EstadoCumplimiento{mes, {}});
}

EstadoCumplimiento estado_cumplimiento(const Ritmo& r) { return {r.mes, r.proyeccion, r.mes_con_ventas}; }

std::string texto_cumplimiento(const Cumplimiento& c, Brecha brecha) {
    // A month with no sale loaded has no sale, and no progress, to write.
    std::string t = "venta " + (c.mes_sin_ventas ? std::string("—") : pf::dinero(c.venta_total));
    const std::string carga =
        c.mes.ventas_en_parte() ? " · " + calendario_datos::texto_ventas_hasta(c.mes.ventas_hasta) : std::string();
    // A confirmation withdrawn is said last, with where to confirm again.
    const std::string retirada = calendario_datos::texto_retirada(c.mes);
    const std::string tras = retirada.empty() ? std::string() : " · " + retirada;
    if (!c.meta) return t + " · sin meta" + carga + tras;
    if (c.parcial && !c.mes_sin_ventas) t += " · venta con meta " + pf::dinero(c.venta);
    t += " · meta " + pf::dinero(c.meta) + " · avance " + pf::porcentaje(c.avance_pct);
    // A month over and loaded in part has no gap at its close: only what was
    // sold so far, and a surplus once its goal is passed.
    const bool direccion = brecha == Brecha::direccion;
    if (direccion) t += " · brecha " + pf::dinero(c.brecha_meta());
    std::string mes;
    switch (c.mes.fase) {
        case calendario_datos::FaseMes::sin_empezar:
        case calendario_datos::FaseMes::en_curso:
            if (!direccion)
                t += c.alcanzada ? " · excedente " + pf::dinero(c.excedente) : " · faltan " + pf::dinero(c.faltante);
            return t + " · mes en curso" + tras;
        case calendario_datos::FaseMes::terminado_en_parte: mes = " · mes terminado"; break;
        case calendario_datos::FaseMes::cerrado: mes = " · mes cerrado"; break;
    }
    if (!direccion && !c.sin_veredicto()) t += " · brecha " + pf::dinero(c.diferencia);
    // A goal is judged, met or short, only in a month closed that holds
    // sales: over and loaded in part it has no verdict, even once passed.
    return t + mes + carga + " · " +
           (c.cumplida()         ? "meta cumplida"
            : c.por_debajo()     ? "por debajo de la meta"
            : c.mes.sin_ventas() ? "meta sin juzgar"
                                 : "datos parciales") +
           tras;
}

int dia_semana(Fecha f) {
    // 1970-01-01 was a Thursday (3).
    return static_cast<int>(((static_cast<std::int64_t>(f.dias) % 7) + 7 + 3) % 7);
}

Ritmo extrapolar(double venta, std::optional<double> meta, Fecha ini, Fecha fin, Fecha corte,
                 const std::set<int>& activos, bool cobertura, std::optional<bool> cerrado) {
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
    else if (cerrado.value_or(corte >= fin)) r.motivo = "Mes cerrado; solo se muestra lo observado.";
    else if (pasados < 5) r.motivo = "Muy pocos dias operativos transcurridos.";
    else if (faltantes < 1) r.motivo = "Sin dias operativos pendientes.";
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
    return consultar(con, empresa, mes_dado, vendedor, hoy);
}

ConsultaObjetivos consultar(SQLite::Database& con, std::int64_t empresa, const std::string& mes_dado,
                            const std::optional<std::string>& vendedor, Fecha hoy) {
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

    const calendario_datos::CalendarioDatos calendario =
        calendario_datos::leer_calendario(con, empresa, calendario_datos::ruta_auditoria(con));
    const CorteMes m = corte_del_mes(con, empresa, mes, r.ultima, hoy, calendario);
    const bool cerrado = m.estado.cerrado();
    const Fecha corte = m.corte;
    if (r.ultima) r.dias_desde_corte = calendario.dias_desde_corte(fecha_de(*r.ultima), hoy);
    if (m.ultima_del_mes) r.corte = pf::texto_iso(*m.ultima_del_mes);
    r.tiene_ventas = m.tiene_ventas;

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
    const std::map<std::string, double> metas_ventas = metas_de_ventas(objetivos);
    std::map<std::string, double> metas_altas;
    std::set<std::string> nombres;
    for (const auto& [clave, valor] : objetivos) {
        const auto& [alcance, quien, metrica] = clave;
        if (alcance != VENDEDOR) continue;
        nombres.insert(quien);
        if (valor && metrica == CLIENTES_NUEVOS) metas_altas[quien] = *valor;
    }
    r.vendedores_con_meta_ventas = static_cast<std::int64_t>(metas_ventas.size());
    r.vendedores_con_meta_nuevos = static_cast<std::int64_t>(metas_altas.size());

    const std::string ult = pf::texto_iso(std::min(fin, corte));
    // Clients whose first purchase falls in the month, by the seller of its first line.
    std::map<std::string, std::int64_t> nuevos;
    for (const auto& [cliente, p] : historia.primeras)
        if (p.dia >= r.inicio && p.dia <= ult) ++nuevos[p.etiqueta];
    const std::map<std::string, double> ventas = ventas_por_etiqueta(con, empresa, m);
    nombres.insert(historia.vendedores.begin(), historia.vendedores.end());
    // The month in progress, the one extrapolated, is the data calendar's
    // running month (the clock's on current data, the cut's on a past
    // export), and the clock's month while it is not over. A month that is
    // over is never in progress.
    r.mes_actual = m.estado.en_curso();
    // A month over says so where its state is news: the month of the data's
    // cut, or one whose sales stop short; any other reads as the usual
    // fixed record of a month not in progress.
    const bool mes_del_corte = r.ultima && r.inicio <= *r.ultima && *r.ultima <= r.fin;
    const bool dice_su_estado = m.estado.terminado() && (mes_del_corte || m.estado.ventas_en_parte());

    const auto ficha = [&](const std::string& nombre) {
        Ficha f;
        f.vendedor = nombre;
        if (nombre == TODOS) {
            // The team's goal is the sum of its sellers' goals: it is met by
            // those sellers' sales, the same sellers MI EQUIPO compares.
            const VentaEquipo e = venta_equipo(ventas, metas_ventas);
            f.venta = e.venta;
            f.venta_evaluada = e.venta_evaluada;
            f.meta = e.meta;
            f.meta_parcial = e.parcial;
            for (const auto& [_, x] : nuevos) f.nuevos += x;
            if (!metas_altas.empty()) {
                double s = 0.0;
                for (const auto& [_, x] : metas_altas) s += x;
                f.meta_altas = r2(s);
            }
        } else {
            f.venta = r2(ventas.contains(nombre) ? ventas.at(nombre) : 0.0);
            f.venta_evaluada = f.venta;
            f.nuevos = nuevos.contains(nombre) ? nuevos.at(nombre) : 0;
            f.meta = meta_vigente(objetivos, VENDEDOR, nombre, VENTAS);
            f.meta_altas = meta_vigente(objetivos, VENDEDOR, nombre, CLIENTES_NUEVOS);
        }
        if (r.mes_actual) {
            f.ritmo = extrapolar(f.venta_evaluada, f.meta, ini, fin, corte, habiles, r.cobertura, cerrado);
            // A confirmation withdrawn says where to confirm the month again.
            if (const std::string retirada = calendario_datos::texto_retirada(m.estado); !retirada.empty())
                f.ritmo.motivo = f.ritmo.motivo ? *f.ritmo.motivo + " " + retirada : retirada;
        } else {
            f.ritmo.motivo = dice_su_estado ? motivo_terminado(m.estado)
                                            : std::string("La estimacion solo se aplica al mes en curso.");
            f.ritmo.dias_restantes = 0;
        }
        f.ritmo.mes = m.estado;
        f.ritmo.mes_con_ventas = m.tiene_ventas;
        // The gap of a month that is over is its registered sale's against
        // the goal, the same gap its team and its sellers read at the close.
        // Over and loaded in part, a goal has no gap at a close its sales do not reach.
        if (m.estado.terminado() && f.meta && !cumplimiento(f).sin_veredicto())
            f.ritmo.brecha = cumplimiento(f).diferencia;
        return f;
    };
    for (const auto& nombre : nombres) r.vendedores.push_back(ficha(nombre));  // std::set: byte (code point) order
    r.foco = ficha(!vendedor || *vendedor == TODOS ? std::string(TODOS) : *vendedor);
    r.empresa = ficha(TODOS);
    return r;
}

CumplimientoMes cumplimiento_mes(SQLite::Database& con, std::int64_t empresa, const std::string& mes, Fecha hoy) {
    const CorteMes m =
        corte_del_mes(con, empresa, mes, ultima_venta_positiva(con, empresa), hoy,
                      calendario_datos::leer_calendario(con, empresa, calendario_datos::ruta_auditoria(con)));
    CumplimientoMes r;
    r.mes = mes;
    r.estado = m.estado;
    r.tiene_ventas = m.tiene_ventas;
    if (m.ultima_del_mes) r.corte = pf::texto_iso(*m.ultima_del_mes);
    const std::map<std::string, double> ventas = ventas_por_etiqueta(con, empresa, m);
    const std::map<std::string, double> metas_v = metas_de_ventas(metas(con, empresa, mes));
    const EstadoCumplimiento estado{r.estado, {}, r.tiene_ventas};
    for (const auto& [quien, x] : ventas) {
        const double v = r2(x);
        const auto meta = metas_v.contains(quien) ? std::optional<double>(metas_v.at(quien)) : std::nullopt;
        r.vendedores[quien] = cumplimiento(v, meta, false, v, estado);
    }
    for (const auto& [quien, meta] : metas_v)
        if (!ventas.contains(quien)) r.vendedores[quien] = cumplimiento(0.0, meta, false, 0.0, estado);
    const VentaEquipo e = venta_equipo(ventas, metas_v);
    r.equipo = cumplimiento(e.venta_evaluada, e.meta, e.parcial, e.venta, estado);
    return r;
}

Cumplimiento CumplimientoMes::de(const std::string& vendedor) const {
    const auto it = vendedores.find(vendedor);
    return it != vendedores.end() ? it->second
                                  : cumplimiento(0.0, std::nullopt, false, 0.0, EstadoCumplimiento{estado, {}});
}

}  // namespace core::servicios::objetivos_ritmo_v1
