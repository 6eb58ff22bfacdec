// The objective events store: connections, the month check, the table, the
// current goals of both goal tables and the three writers/readers of events.
#include "core/servicios/equipo/objetivos_ritmo.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::objetivos_ritmo_v1 {

namespace fs = std::filesystem;
namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace sc = core::sqlite_context;

namespace {

// Shared by both refusals of mes_valido, the wrong form and the year 0000, so a caller sees one
// message for either.
constexpr const char* MES_INVALIDO = "Mes invalido: AAAA-MM";

// Matches a name of any kind in the schema, with case counted. Readers ask this first because
// preparing a SELECT on a table that does not exist throws.
bool existe_objeto(SQLite::Database& con, const char* nombre) {
    SQLite::Statement st(con, "SELECT 1 FROM sqlite_master WHERE name = ? LIMIT 1");
    st.bind(1, nombre);
    return st.executeStep();
}

// The company scope is stored with an empty seller whatever the caller sent, so its events fall
// under one (alcance, vendedor, metrica) key. For a seller, an absent name becomes "" and the
// writers then refuse it.
std::string vendedor_normalizado(const std::string& alcance, const std::optional<std::string>& vendedor) {
    if (alcance == EMPRESA) return "";
    return pf::recortar(vendedor.value_or(""));
}

// The value of a definition as a real; the conversion's own refusal otherwise.
double convertir_valor(const std::optional<Valor>& valor) {
    const Valor v = valor.value_or(Valor{});
    // Checked before the conversion, so an empty goal is reported as mandatory and not as a bad
    // number.
    if (pf::es_nulo(v)) throw pf::ErrorTipo("El valor de la meta es obligatorio para definirla.");
    const auto r = pf::real_desde_valor(v);
    if (!r) throw pf::no_es_numero(pf::texto_valor(v));
    return *r;
}

// The finite check comes first and drops NaN and the infinities. Zero is out and 1e12 itself is
// in, which also keeps every accepted value within the table's valor > 0.
bool valor_en_rango(double v) { return std::isfinite(v) && v > 0.0 && v <= 1e12; }

// One sale in any month is enough, not necessarily in the month of the goal. The stored name is
// trimmed in the query, so "Ana " in ventas matches "Ana"; the name passed in must already be
// trimmed.
void exigir_vendedor_con_ventas(SQLite::Database& con, std::int64_t empresa, const std::string& vendedor) {
    SQLite::Statement st(con, "SELECT 1 FROM ventas WHERE empresa_id = ? AND TRIM(COALESCE(vendedor, '')) = ? LIMIT 1");
    st.bind(1, static_cast<int64_t>(empresa));
    st.bind(2, vendedor);
    if (!st.executeStep()) throw pf::ErrorValor("Vendedor sin ventas en el historial");
}

}  // namespace

namespace detalle {

// Goals are never updated in place: each change appends a row, and the current goal is the newest
// row of its key. The presence of valor alone picks the action, so a number is a definition and
// nothing is a withdrawal. It opens no transaction; the writers here call it inside theirs. The id
// and fecha come from the table's defaults.
void insertar_evento(SQLite::Database& con, std::int64_t empresa, const std::string& alcance,
                     const std::string& vendedor, const std::string& mes, const std::string& metrica,
                     std::optional<double> valor) {
    SQLite::Statement ins(con,
                          "INSERT INTO equipo_objetivos_eventos (empresa_id, alcance, vendedor, mes, metrica, accion, "
                          "valor) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, static_cast<int64_t>(empresa));
    ins.bind(2, alcance);
    ins.bind(3, vendedor);
    ins.bind(4, mes);
    ins.bind(5, metrica);
    ins.bind(6, valor ? "DEFINIR" : "RETIRAR");
    // The bind without a value stores NULL, which the table's CHECK demands of a RETIRAR row.
    valor ? ins.bind(7, *valor) : ins.bind(7);
    ins.exec();
}

// Tells whether the key has any history, not whether a goal is in force: a key whose last event is
// RETIRAR still answers true. Only the objectives table is looked at, so goals held in
// equipo_metas_eventos do not count.
bool hay_eventos(SQLite::Database& con, std::int64_t empresa, const std::string& mes, const std::string& alcance,
                 const std::string& vendedor, const std::string& metrica) {
    if (!existe_objeto(con, "equipo_objetivos_eventos")) return false;
    SQLite::Statement st(con,
                         "SELECT 1 FROM equipo_objetivos_eventos WHERE empresa_id = ? AND mes = ? AND alcance = ? "
                         "AND vendedor = ? AND metrica = ? LIMIT 1");
    st.bind(1, static_cast<int64_t>(empresa));
    st.bind(2, mes);
    st.bind(3, alcance);
    st.bind(4, vendedor);
    st.bind(5, metrica);
    return st.executeStep();
}

// Months of both goal tables, merged without repeats. The set's text order is also calendar order
// because the accepted form has a fixed width.
std::set<std::string> meses_con_eventos(SQLite::Database& con, std::int64_t empresa) {
    std::set<std::string> r;
    for (const char* tabla : {"equipo_objetivos_eventos", "equipo_metas_eventos"}) {
        if (!existe_objeto(con, tabla)) continue;
        // A table name cannot be a bound parameter, so it is joined into the text; it comes only
        // from the two literals of the loop.
        SQLite::Statement st(con, std::string("SELECT DISTINCT mes FROM ") + tabla + " WHERE empresa_id = ?");
        st.bind(1, static_cast<int64_t>(empresa));
        while (st.executeStep()) {
            const std::string mes = st.getColumn(0).getString();
            // The try sits inside the loop so that one malformed month skips just itself and the
            // rest are still collected.
            try {
                mes_valido(mes);
                r.insert(mes);
            } catch (const pf::ErrorValor&) {
                // a month stored out of form is never offered
            }
        }
    }
    return r;
}

}  // namespace detalle

SQLite::Database connect(const fs::path& path, bool readonly) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file reaches the
    // check below and gets this store's own error with the full path.
    fs::path absoluta = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec) absoluta = fs::absolute(path).lexically_normal();
    // Directories are refused too, and a failed status query counts as no file.
    if (!fs::is_regular_file(absoluta, ec))
        throw pf::ErrorArchivoNoEncontrado("No existe base de datos: " + absoluta.string());
    if (readonly)
        return sc::abrir_solo_lectura(absoluta,
                                      {.espera_ms = ESPERA_OBJETIVOS_MS, .query_only = false, .parametros_uri = {}});
    return sc::abrir_existente(
        absoluta, "No existe base de datos: ",
        {.crear = false, .claves_foraneas = false, .wal = false, .espera_ms = ESPERA_OBJETIVOS_MS});
}

// The whole text must match, so "2024-2", "2024-13" and "2024-02-01" are all refused. Several
// callers drop the returned dates and use it only for its refusal.
std::pair<Fecha, Fecha> mes_valido(const std::string& mes) {
    static const std::regex patron(R"(\d{4}-(0[1-9]|1[0-2]))");
    if (!std::regex_match(mes, patron)) throw pf::ErrorValor(MES_INVALIDO);
    const int anio = std::stoi(mes.substr(0, 4));
    if (anio < 1) throw pf::ErrorValor(MES_INVALIDO);  // year 0000 is no calendar year
    // The pattern has already ensured digits at these positions: "2024-07" gives 2024 and "07",
    // read as decimal 7.
    const Fecha ini(anio, static_cast<unsigned>(std::stoi(mes.substr(5, 2))), 1);
    return {ini, pf::fin_de_mes(ini)};
}

// Can be repeated at no cost, which lets the writers call it every time. AUTOINCREMENT never hands
// out an id again, so the highest id of a key is its latest event.
void instalar_tablas(SQLite::Database& c) {
    c.exec(
        "CREATE TABLE IF NOT EXISTS equipo_objetivos_eventos ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "empresa_id INTEGER NOT NULL, "
        "alcance TEXT NOT NULL CHECK (alcance IN ('EMPRESA', 'VENDEDOR')), "
        "vendedor TEXT NOT NULL DEFAULT '', "
        "mes TEXT NOT NULL, "
        "metrica TEXT NOT NULL CHECK (metrica IN ('VENTAS', 'CLIENTES_NUEVOS')), "
        "accion TEXT NOT NULL CHECK (accion IN ('DEFINIR', 'RETIRAR')), "
        "valor REAL, "
        "fecha TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "CHECK ((accion = 'DEFINIR' AND valor > 0) OR (accion = 'RETIRAR' AND valor IS NULL)))");
    c.exec(
        "CREATE INDEX IF NOT EXISTS ix_objetivos_eventos ON equipo_objetivos_eventos "
        "(empresa_id, mes, alcance, vendedor, metrica, id)");
}

// The map is filled from equipo_metas_eventos first and from the objectives table second, so for
// the same key the objectives table wins whatever the dates of the events.
Metas metas(SQLite::Database& con, std::int64_t empresa, const std::string& mes) {
    Metas r;
    if (existe_objeto(con, "equipo_metas_eventos")) {
        // The latest event is picked before looking at its action. Filtering on DEFINIR inside the
        // subquery would bring a goal back after its withdrawal: DEFINIR 100 followed by RETIRAR
        // must give no goal, not 100.
        SQLite::Statement st(con,
                             "SELECT e.vendedor, e.accion, e.meta FROM equipo_metas_eventos e JOIN ("
                             "SELECT vendedor, MAX(evento_id) AS ultimo FROM equipo_metas_eventos "
                             "WHERE empresa_id = ? AND mes = ? GROUP BY vendedor) u ON u.ultimo = e.evento_id "
                             "WHERE e.empresa_id = ?");
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, mes);
        st.bind(3, static_cast<int64_t>(empresa));
        while (st.executeStep())
            if (st.getColumn(1).getString() == "DEFINIR")
                r[{VENDEDOR, st.getColumn(0).getString(), VENTAS}] = lr::real_o_cero(st.getColumn(2));
    }
    if (existe_objeto(con, "equipo_objetivos_eventos")) {
        SQLite::Statement st(con,
                             "SELECT e.alcance, e.vendedor, e.metrica, e.accion, e.valor "
                             "FROM equipo_objetivos_eventos e JOIN ("
                             "SELECT MAX(id) AS ultimo FROM equipo_objetivos_eventos WHERE empresa_id = ? AND mes = ? "
                             "GROUP BY alcance, vendedor, metrica) u ON u.ultimo = e.id WHERE e.empresa_id = ?");
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, mes);
        st.bind(3, static_cast<int64_t>(empresa));
        while (st.executeStep()) {
            std::optional<double> v;
            if (st.getColumn(3).getString() == "DEFINIR") v = lr::real_o_cero(st.getColumn(4));
            // Assigned even when empty: a withdrawal here must hide a goal loaded from the other
            // table. With 5000 there and RETIRAR here, the key ends with no value.
            r[{st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getString()}] = v;
        }
    }
    return r;
}

// A key never defined and a key withdrawn give the same empty answer. The seller must come already
// normalised, since the lookup is exact.
std::optional<double> meta_vigente(const Metas& m, const std::string& alcance, const std::string& vendedor,
                                   const std::string& metrica) {
    const auto it = m.find({alcance, vendedor, metrica});
    return it == m.end() ? std::nullopt : it->second;
}

// Everything that needs no database is checked first, so a bad form never opens a connection or
// takes a lock. With retirar the given value is ignored and valor stays empty, which
// insertar_evento turns into a withdrawal.
void registrar(const fs::path& path, std::int64_t empresa, const std::string& mes, const std::string& alcance,
               const std::optional<std::string>& vendedor_dado, const std::string& metrica,
               const std::optional<Valor>& valor_dado, bool retirar) {
    mes_valido(mes);
    if ((alcance != EMPRESA && alcance != VENDEDOR) || (metrica != VENTAS && metrica != CLIENTES_NUEVOS))
        throw pf::ErrorValor("Meta invalida");
    const std::string vendedor = vendedor_normalizado(alcance, vendedor_dado);
    if (alcance == VENDEDOR && vendedor.empty()) throw pf::ErrorValor("Elige vendedor");
    std::optional<double> valor;
    if (!retirar) {
        valor = convertir_valor(valor_dado);
        if (!valor_en_rango(*valor)) throw pf::ErrorValor("Meta positiva y finita requerida");
        // 12.0 passes and 12.5 is refused, because clients are counted whole.
        if (metrica == CLIENTES_NUEVOS && std::trunc(*valor) != *valor)
            throw pf::ErrorValor("Meta de clientes debe ser entera");
    }

    SQLite::Database con = connect(path, false);
    // The write lock is taken before the current goal is read, so no other writer can change it
    // between the comparison and the insert.
    sc::Transaccion tx(con, sc::Transaccion::Modo::inmediata);
    instalar_tablas(con);
    if (alcance == VENDEDOR) exigir_vendedor_con_ventas(con, empresa, vendedor);
    // Reads both tables, so a seller's sales goal defined only in equipo_metas_eventos can be
    // withdrawn by an event written here.
    const auto actual = meta_vigente(metas(con, empresa, mes), alcance, vendedor, metrica);
    if (retirar && !actual) throw pf::ErrorValor("No hay meta activa para retirar");
    // Reals are compared with a tolerance: 1500 over 1500 is refused, 1500.01 over 1500 is
    // written.
    if (!retirar && actual && std::fabs(*actual - *valor) < 1e-7) throw pf::ErrorValor("La meta ya tiene ese valor");
    detalle::insertar_evento(con, empresa, alcance, vendedor, mes, metrica, valor);
    tx.confirmar();
}

// Defines several goals of one scope in one transaction and returns the metrics actually written.
// Unlike registrar, an unchanged value is skipped and not refused, so a form can send all its
// fields when only one changed.
std::vector<std::string> registrar_varias(const fs::path& path, std::int64_t empresa, const std::string& mes,
                                          const std::string& alcance, const std::optional<std::string>& vendedor_dado,
                                          const std::vector<std::pair<std::string, Valor>>& cambios) {
    mes_valido(mes);
    if (alcance != EMPRESA && alcance != VENDEDOR) throw pf::ErrorValor("Alcance de meta inválido");
    const std::string vendedor = vendedor_normalizado(alcance, vendedor_dado);
    if (alcance == VENDEDOR && vendedor.empty()) throw pf::ErrorValor("Elige vendedor");
    // Placed after the month and scope checks, so an empty list with a bad month is still refused.
    if (cambios.empty()) return {};
    std::set<std::string> distintas;
    for (const auto& c : cambios) distintas.insert(c.first);
    // Two entries for VENTAS leave one name in the set against two changes, and the whole form is
    // refused.
    if (distintas.size() != cambios.size()) throw pf::ErrorValor("Meta repetida en el formulario");
    std::vector<std::pair<std::string, double>> validos;
    for (const auto& [metrica, v] : cambios) {
        if (metrica != VENTAS && metrica != CLIENTES_NUEVOS) throw pf::ErrorValor("Tipo de meta inválido");
        const double valor = convertir_valor(v);
        if (!valor_en_rango(valor)) throw pf::ErrorValor("La meta debe ser positiva y finita");
        if (metrica == CLIENTES_NUEVOS && std::trunc(valor) != valor)
            throw pf::ErrorValor("La meta de nuevos clientes debe ser entera");
        // Collected first and written later, so a bad second entry stops the call before the first
        // one is stored.
        validos.emplace_back(metrica, valor);
    }

    SQLite::Database con = connect(path, false);
    sc::Transaccion tx(con, sc::Transaccion::Modo::inmediata);
    instalar_tablas(con);
    if (alcance == VENDEDOR) exigir_vendedor_con_ventas(con, empresa, vendedor);
    // One read serves the whole loop because the metrics are distinct: no insert below can change
    // the goal another turn compares with.
    const Metas actuales = metas(con, empresa, mes);
    std::vector<std::string> escritas;
    for (const auto& [metrica, valor] : validos) {
        const auto actual = meta_vigente(actuales, alcance, vendedor, metrica);
        if (actual && std::fabs(*actual - valor) < 1e-7) continue;
        detalle::insertar_evento(con, empresa, alcance, vendedor, mes, metrica, valor);
        escritas.push_back(metrica);
    }
    tx.confirmar();
    return escritas;
}

// The month and seller are matched as given, with no check or trimming; an unknown month just
// yields an empty list. Company history needs the empty seller that the writers store.
std::vector<RegistroHistorial> historial(const fs::path& path, std::int64_t empresa, const std::string& mes,
                                         const std::string& alcance, const std::string& vendedor) {
    SQLite::Database con = connect(path, true);
    std::vector<RegistroHistorial> r;
    // A store whose table was never installed has no events (a read-only
    // connection cannot install it).
    if (existe_objeto(con, "equipo_objetivos_eventos")) {
        SQLite::Statement st(con,
                             "SELECT fecha, metrica, accion, valor FROM equipo_objetivos_eventos "
                             "WHERE empresa_id = ? AND mes = ? AND alcance = ? AND vendedor = ? ORDER BY id DESC");
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, mes);
        st.bind(3, alcance);
        st.bind(4, vendedor);
        while (st.executeStep())
            r.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getString(),
                         st.getColumn(3).isNull() ? std::nullopt : std::optional<double>(st.getColumn(3).getDouble())});
    }
    // This table has no metric or scope column in use here: its rows are read as sellers' sales
    // goals, hence the fixed VENTAS and the skip for the company.
    if (alcance == VENDEDOR && existe_objeto(con, "equipo_metas_eventos")) {
        SQLite::Statement st(con,
                             "SELECT fecha_registro, accion, meta FROM equipo_metas_eventos "
                             "WHERE empresa_id = ? AND mes = ? AND vendedor = ? ORDER BY evento_id DESC");
        st.bind(1, static_cast<int64_t>(empresa));
        st.bind(2, mes);
        st.bind(3, vendedor);
        while (st.executeStep())
            r.push_back({st.getColumn(0).getString(), VENTAS, st.getColumn(1).getString(),
                         st.getColumn(2).isNull() ? std::nullopt : std::optional<double>(st.getColumn(2).getDouble())});
    }
    // Dates are compared as text, newest first. CURRENT_TIMESTAMP has a resolution of one second,
    // so ties are real; the stable sort then keeps the higher id first within a table, and the
    // objectives events ahead of the others.
    std::stable_sort(r.begin(), r.end(),
                     [](const RegistroHistorial& a, const RegistroHistorial& b) { return a.fecha > b.fecha; });
    return r;
}

}  // namespace core::servicios::objetivos_ritmo_v1
