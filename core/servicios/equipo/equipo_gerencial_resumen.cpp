// The sales-team summary: per-seller sales of a period against the previous
// one, clients, months, the latest run's opportunities and the supervision list.
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <unordered_map>
#include <map>
#include <set>
#include <unordered_set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/dia_sqlite.hpp"
#include "core/servicios/equipo/dias_documentos.hpp"
#include "core/almacen/sentencia_cruda.hpp"

namespace core::servicios::equipo_gerencial {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using pf::Fecha;

namespace {

// Cuts the text to its first 10 characters, so a timestamp such as "2024-03-05 10:20:00" is read
// as its day. Text that gives no date raises ErrorValor with the cut text, so the callers never
// work on a made-up day.
Fecha fecha_o_error(const std::string& texto) {
    const std::string dia = texto.substr(0, 10);
    const auto f = pf::fecha_desde_iso(dia);
    if (!f) throw pf::ErrorValor("Fecha no válida en ventas: '" + dia + "'");
    return *f;
}

// Keeps NULL apart from an empty string: NULL becomes nullopt, while '' stays a present, empty
// text.
std::optional<std::string> texto_columna(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}

// Expects the alias v and three bindings: company, first day, last day. The bare ? takes number 1
// as long as no parameter stands before it. The plain comparisons on v.fecha bound the range
// without a function around the column, which lets an index on it serve; date() then decides by
// calendar day, so times on the last day count.
constexpr const char* LINEAS_PERIODO =
    " FROM ventas v WHERE v.empresa_id = ? AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') AND date(v.fecha) BETWEEN ?2 AND ?3 "
    "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE')";

}  // namespace

namespace detalle {

// Joins two sources in one sorted set: sellers with positive sales in the window that ends at the
// cut, and sellers who hold a goal. The window includes both ends, hence the minus 1. The seller
// shown in the summary plays no part here.
std::set<std::string> vendedores_de_la_empresa(SQLite::Database& con, std::int64_t empresa_id, Fecha corte, Fecha hoy) {
    std::set<std::string> r;
    for (const auto& f : _ventas_intervalo(con, empresa_id, pf::texto_iso(corte - (DIAS_VENDEDORES_RECIENTES - 1)),
                                           pf::texto_iso(corte)))
        if (f.vendedor != SIN_VENDEDOR && f.ventas > 0.0) r.insert(f.vendedor);
    // When the cut and today fall in the same month, the second pass reads the same goals again
    // and the set absorbs the repeats. Names are trimmed before they go in, so a goal with stray
    // spaces does not add a second entry.
    for (const Fecha mes : {corte, hoy})
        for (const auto& [clave, valor] : objetivos_ritmo_v1::metas(con, empresa_id, pf::clave_mes(mes)))
            if (const auto& [alcance, vendedor, metrica] = clave;
                valor && alcance == objetivos_ritmo_v1::VENDEDOR && !pf::recortar(vendedor).empty())
                r.insert(pf::recortar(vendedor));
    return r;
}

// Works out the period and the one it is compared with, in three cases: the current month, a run
// of days ending at fin, or everything since primera when dias is 0. primera is read only in the
// last case, and corte only in the first.
Periodos periodos(const std::string& fin_texto, std::int64_t dias, const std::string& primera,
                  const std::optional<std::string>& corte) {
    const Fecha fin = fecha_o_error(fin_texto);
    Periodos p;
    p.fin = pf::texto_iso(fin);
    if (dias == DIAS_MES_ACTUAL) {
        const Fecha inicio(fin.anio(), fin.mes(), 1);
        const Fecha ultimo_anterior = inicio - 1;
        // Stepping back one day from the 1st gives the last day of the month before, whatever its
        // length, and across a change of year too.
        const Fecha inicio_anterior(ultimo_anterior.anio(), ultimo_anterior.mes(), 1);
        p.inicio = pf::texto_iso(inicio);
        // The same days of the month before, up to the data's cut; nothing
        // to compare while the month holds no sale.
        const Fecha hasta = corte ? std::min(fin, fecha_o_error(*corte)) : fin;
        // With a cut before the 1st, no previous period is set, and the caller takes that as
        // nothing to compare.
        if (hasta >= inicio) {
            p.anterior_inicio = pf::texto_iso(inicio_anterior);
            // The offset is clamped because months differ in length: for 2024-03-31 it is 30 days,
            // which from 2024-02-01 would reach 2024-03-02, so the end stays at 2024-02-29.
            p.anterior_fin = pf::texto_iso(std::min(inicio_anterior + (hasta - inicio), ultimo_anterior));
        }
    } else if (dias != 0) {
        const auto n = static_cast<std::int32_t>(dias);
        // Both ends count, hence n - 1. With 30 days to 2024-03-31 the period starts on
        // 2024-03-02, and the previous one runs from 2024-02-01 to 2024-03-01: the same length,
        // with no gap or overlap.
        const Fecha inicio = fin - (n - 1);
        const Fecha fin_anterior = inicio - 1;
        p.inicio = pf::texto_iso(inicio);
        p.anterior_fin = pf::texto_iso(fin_anterior);
        p.anterior_inicio = pf::texto_iso(fin_anterior - (n - 1));
    } else {
        // The whole history has nothing before it, so the previous dates stay unset. primera has
        // to hold a date here, or fecha_o_error throws.
        p.inicio = pf::texto_iso(fecha_o_error(primera));
    }
    return p;
}

// Reads the opportunities of one run, best score first, and drops in C++ the rows that SQL does
// not judge: clients that are not manageable and rows the negative-margin window hides. The join
// to the run also checks the company, so a run id of another company yields no rows.
std::vector<Registro> _oportunidades_actuales(SQLite::Database& con, std::int64_t empresa_id, std::int64_t ejecucion_id,
                                              margen_negativo_ventana::MargenNegativoVentana* ventana) {
    margen_negativo_ventana::MargenNegativoVentana propia;
    // A caller that builds several lists passes its own window object so that they share what it
    // has read; otherwise a local one serves this call alone.
    if (!ventana) ventana = &propia;
    // The assignments table may be absent. Naming it in the query would then fail, so NULL columns
    // with the same aliases take its place and the row keeps its shape. When it exists, both
    // subqueries order by asignacion_id the same way, so the person and the date come from the
    // same, latest assignment.
    const bool con_asignaciones = lr::tabla_existe(con, "equipo_asignaciones");
    const std::string asignacion =
        con_asignaciones
            ? "(SELECT a.responsable FROM equipo_asignaciones a WHERE a.empresa_id = e.empresa_id "
              "  AND a.clave_oportunidad = o.clave_oportunidad ORDER BY a.asignacion_id DESC LIMIT 1) AS responsable, "
              "(SELECT a.fecha_registro FROM equipo_asignaciones a WHERE a.empresa_id = e.empresa_id "
              "  AND a.clave_oportunidad = o.clave_oportunidad ORDER BY a.asignacion_id DESC LIMIT 1) "
              "AS fecha_asignacion, "
            : "NULL AS responsable, NULL AS fecha_asignacion, ";
    // A missing score sorts as 0, and equal scores put the higher id first, which keeps the order
    // fixed between calls.
    const std::string sql =
        "SELECT o.oportunidad_id, o.clave_oportunidad, o.cliente_id_orbel, o.producto_id_orbel, o.ejecucion_id, "
        "o.familia, o.detector, o.descripcion, o.accion_recomendada, o.score, o.importe_referencia, o.tipo_importe, "
        "c.razon_social AS cliente, " +
        asignacion + columnas_seguimiento() +
        " FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
        "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
        "WHERE o.ejecucion_id = ? AND e.empresa_id = ? "
        "AND o.clave_oportunidad IS NOT NULL AND TRIM(o.clave_oportunidad) <> '' "
        "ORDER BY COALESCE(o.score, 0) DESC, o.oportunidad_id DESC";
    std::vector<Registro> r;
    // The values follow the order of the placeholders in the text: run first, company second.
    for (auto& f : _fetch(con, sql, {Valor{ejecucion_id}, Valor{empresa_id}})) {
        if (!clientes_gestionables::es_cliente_gestionable(f["cliente"])) continue;
        if (!ventana->visible(con, f, Valor{empresa_id})) continue;
        r.push_back(std::move(f));
    }
    return r;
}

// Groups the period's lines by seller label and client in SQL. Adjustments change the amount, but
// purchase days and the last purchase come from VENTA lines alone, so a client with only
// adjustments shows 0 days and no last date.
std::vector<FilaClienteEquipo> _clientes_por_vendedor(SQLite::Database& con, std::int64_t empresa_id,
                                                      const std::string& inicio, const std::string& fin,
                                                      const std::optional<std::string>& vendedor) {
    const bool filtrar = vendedor && *vendedor != TODOS;
    const std::string etiqueta = _nombre_vendedor("v.vendedor");
    // The bare ? of the seller filter comes after ?3 in the text, so SQLite numbers it 4, which
    // the bind below relies on. The filter compares the label and not the stored text, so
    // differently stored names with one label stay together.
    SQLite::Statement st(
        con,
        "SELECT " + etiqueta +
            " AS vendedor, v.cliente_id_orbel, MAX(c.razon_social) AS cliente, "
            "COALESCE(SUM(v.venta_neta), 0) AS ventas, "
            "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN date(v.fecha) END), "
            "MAX(CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN date(v.fecha) END) " +
            " FROM ventas v JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel "
            "WHERE v.empresa_id = ? AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') AND date(v.fecha) BETWEEN ?2 AND ?3 "
            "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE')" +
            (filtrar ? " AND " + etiqueta + " = ?" : std::string()) +
            " GROUP BY 1, v.cliente_id_orbel ORDER BY ventas DESC, 1, v.cliente_id_orbel LIMIT " +
            std::to_string(MAX_CLIENTES));
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, inicio);
    st.bind(3, fin);
    if (filtrar) st.bind(4, *vendedor);
    std::vector<FilaClienteEquipo> r;
    while (st.executeStep()) {
        FilaClienteEquipo f;
        f.vendedor = st.getColumn(0).getString();
        if (!st.getColumn(1).isNull()) f.cliente_id_orbel = st.getColumn(1).getInt64();
        f.cliente = texto_columna(st.getColumn(2));
        f.ventas = lr::real_o_cero(st.getColumn(3));
        f.dias_con_compra = lr::entero_o_cero(st.getColumn(4));
        f.ultima_compra = texto_columna(st.getColumn(5));
        const Valor nombre = f.cliente ? Valor{*f.cliente} : Valor{};
        // The test comes after LIMIT, so the list can end up shorter than MAX_CLIENTES: dropped
        // clients are not replaced by the next ones.
        if (clientes_gestionables::es_cliente_gestionable(nombre)) r.push_back(std::move(f));
    }
    return r;
}

// Cuts the day to "yyyy-mm", whose text order is also the order of time, so ORDER BY 2, 1 gives
// the months in sequence and the sellers by label within each.
std::vector<FilaMesEquipo> _meses_por_vendedor(SQLite::Database& con, std::int64_t empresa_id,
                                               const std::string& inicio, const std::string& fin) {
    SQLite::Statement st(con, "SELECT " + _nombre_vendedor("v.vendedor") +
                                  " AS vendedor, substr(date(v.fecha), 1, 7) AS mes, "
                                  "COALESCE(SUM(v.venta_neta), 0) AS ventas" +
                                  LINEAS_PERIODO + " GROUP BY 1, 2 ORDER BY 2, 1");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, inicio);
    st.bind(3, fin);
    std::vector<FilaMesEquipo> r;
    while (st.executeStep())
        r.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(), lr::real_o_cero(st.getColumn(2))});
    return r;
}

namespace {

using dias_documentos::dia_texto;

// A seller's document of the period: client, day and document text (or line id).
struct ClaveDocumento {
    // Holds a view instead of a copy, so looking up a line's document allocates nothing. It must
    // not outlive the current row of the statement, since SQLite owns the text.
    int vendedor;
    int dia;
    std::int64_t cliente;
    std::string_view texto;  // the current line's text
};
// The owning twin of ClaveDocumento, for what has to outlast the row: the set's entries and the
// latest document.
struct DocumentoGuardado {
    int vendedor;
    int dia;
    std::int64_t cliente;
    std::string texto;
};
// is_transparent, here and in the equality, lets the set look up a ClaveDocumento without building
// a DocumentoGuardado. That works only while both types give the same hash for the same values, so
// a field added to one belongs in the other, in the hash and in the equality.
struct HashDocumento {
    using is_transparent = void;
    template <class D>
    std::size_t operator()(const D& d) const {
        return std::hash<std::string_view>()(d.texto) ^
               ((std::hash<std::int64_t>()(d.cliente) * 31 + static_cast<std::size_t>(d.dia)) * 131 +
                static_cast<std::size_t>(d.vendedor));
    }
};
struct IgualDocumento {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return a.vendedor == b.vendedor && a.dia == b.dia && a.cliente == b.cliente &&
               std::string_view(a.texto) == std::string_view(b.texto);
    }
};

// Together with std::equal_to<>, allows a find by string_view in a map keyed by std::string, with
// no temporary string.
struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>()(t); }
};

// (seller, client) -> a place, open addressing (one probe per line mostly).
class TablaPares {
public:
    // The size starts at 4096 and only doubles, so it remains a power of two, which the mask used
    // in place of a modulo needs.
    TablaPares() { crecer(1u << 12); }
    // The place of the pair, or `nuevo` stored for it (then `puesto`).
    std::uint32_t buscar_o_poner(int vendedor, std::int64_t cliente, std::uint32_t nuevo, bool& puesto) {
        // vendedor must be 0 or more, since a negative one marks an empty cell. The search walks
        // from the home cell to the pair or to the first empty cell. It ends because the table is
        // never left more than half full, and stopping at an empty cell is right because nothing
        // is ever removed.
        std::size_t i = posicion(vendedor, cliente);
        while (celdas_[i].vendedor >= 0) {
            if (celdas_[i].vendedor == vendedor && celdas_[i].cliente == cliente) {
                puesto = false;
                return celdas_[i].lugar;
            }
            i = (i + 1) & mascara_;
        }
        celdas_[i] = {cliente, vendedor, nuevo};
        puesto = true;
        // Growth comes after the insert: the 2049th pair in 4096 cells makes 4098 > 4096 and
        // doubles the table. Cells move then, so the result is the place number and never a
        // reference to a cell.
        if (++usadas_ * 2 > celdas_.size()) crecer(celdas_.size() * 2);
        return nuevo;
    }

private:
    struct Celda {
        std::int64_t cliente = 0;
        int vendedor = -1;  // -1: empty
        std::uint32_t lugar = 0;
    };
    std::vector<Celda> celdas_;
    std::size_t mascara_ = 0, usadas_ = 0;

    std::size_t posicion(int vendedor, std::int64_t cliente) const {
        // The products wrap in unsigned arithmetic, which is well defined. The shift drops the low
        // bits before the mask, so that the cell also depends on the better mixed higher ones.
        const std::uint64_t h = (static_cast<std::uint64_t>(cliente) * 0x9E3779B97F4A7C15ull) ^
                                (static_cast<std::uint64_t>(vendedor) * 0xC2B2AE3D27D4EB4Full);
        return static_cast<std::size_t>(h >> 17) & mascara_;
    }
    // Each stored pair is placed anew, because its home cell depends on the mask. The pairs are
    // already distinct, so looking for an empty cell is enough, and usadas_ stays as it was.
    void crecer(std::size_t n) {
        std::vector<Celda> viejas = std::move(celdas_);
        celdas_.assign(n, Celda{});
        mascara_ = n - 1;
        for (const auto& c : viejas) {
            if (c.vendedor < 0) continue;
            std::size_t i = posicion(c.vendedor, c.cliente);
            while (celdas_[i].vendedor >= 0) i = (i + 1) & mascara_;
            celdas_[i] = c;
        }
    }
};

// The text is asked for before its length, since sqlite3_column_bytes then measures that same
// UTF-8 form. The view lasts until the statement steps or resets. NULL and '' both give an empty
// view, so callers that must tell them apart check the column type first.
std::string_view texto_de(sqlite3_stmt* q, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
    return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(q, i))) : std::string_view();
}

}  // namespace

// Reads the period's lines once and adds them up in memory by seller, by seller and client, by
// document and by month; the steps after the loop sort and shape the results. The seller filter
// narrows the client list alone: sellers, months and the count of unique clients cover the whole
// company.
LineasPeriodo _lineas_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::string& inicio,
                              const std::string& fin, const std::optional<std::string>& vendedor) {
    // Has to run before the queries below, which call EQUIPO_NOMBRE_MOSTRADOR, a function that
    // SQLite does not bring itself.
    registrar_funciones(con);
    const bool filtrar = vendedor && *vendedor != TODOS;

    // The clients' master rows, read once: what the join gave each line.
    struct FichaCliente {
        std::optional<std::string> razon_social;
        bool mostrador = false;
    };
    std::unordered_map<std::int64_t, FichaCliente> fichas;
    bool mostrador_sin_ficha = false;  // the walk-in test of a line without master row ('')
    {
        core::SentenciaCruda st(con,
                                "SELECT cliente_id_orbel, razon_social, "
                                "EQUIPO_NOMBRE_MOSTRADOR(COALESCE(razon_social, '')) FROM clientes");
        while (st.paso()) {
            if (sqlite3_column_type(st.q, 0) != SQLITE_INTEGER) continue;
            FichaCliente f;
            if (sqlite3_column_type(st.q, 1) != SQLITE_NULL) f.razon_social = std::string(texto_de(st.q, 1));
            f.mostrador = sqlite3_column_int(st.q, 2) != 0;
            // The map is complete before the lines are read and does not change afterwards, so the
            // pairs can keep plain pointers to its entries.
            fichas.emplace(sqlite3_column_int64(st.q, 0), std::move(f));
        }
        core::SentenciaCruda vacio(con, "SELECT EQUIPO_NOMBRE_MOSTRADOR('')");
        if (vacio.paso()) mostrador_sin_ficha = sqlite3_column_int(vacio.q, 0) != 0;
    }

    // The day filter in C++ when both ends are plain days (the text order of
    // date() then is the order of yyyymmdd), else in the query.
    const int desde = core::DiaSqlite::rapido(inicio), hasta = core::DiaSqlite::rapido(fin);
    // Any other form of the two ends, such as one with a time, leaves the exact day test to SQL.
    // The coarse range on v.fecha stays in the query either way.
    const bool filtro_propio = inicio.size() == 10 && fin.size() == 10 && desde >= 0 && hasta >= 0;
    // One row per line in the order of the date index, each value as the
    // grouped queries compute it; the seller label and the day through
    // caches (a few dozen sellers, a day shared by many lines).
    core::SentenciaCruda st(
        con, std::string("SELECT v.vendedor, v.cliente_id_orbel, v.tratamiento_movimiento = 'VENTA', v.fecha, "
                         "CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN NULLIF(TRIM(v.documento), '') END, "
                         "v.venta_neta, v.costo_total IS NOT NULL, "
                         "COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0), v.venta_id "
                         "FROM ventas v "
                         "WHERE v.empresa_id = ?1 AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') ") +
                 (filtro_propio ? "" : "AND date(v.fecha) BETWEEN ?2 AND ?3 ") +
                 "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE')");
    st.entero(1, empresa_id);
    st.texto(2, inicio);
    st.texto(3, fin);
    core::DiaSqlite dias(con);
    // The label comes from the same SQL expression the grouped queries use, evaluated on one bound
    // value, so both ways name a seller alike.
    core::SentenciaCruda nombre(con, "SELECT " + _nombre_vendedor("?1"));
    const auto etiqueta_de = [&](sqlite3_value* vendedor_linea) {
        // SQLite refuses to bind on a statement that has been stepped and not reset. Binding the
        // value itself, not its text, keeps its type for the expression, and the result is copied
        // out before the next reset ends its life.
        sqlite3_reset(nombre.q);
        if (const int rc = sqlite3_bind_value(nombre.q, 1, vendedor_linea); rc != SQLITE_OK)
            throw SQLite::Exception(nombre.db, rc);
        nombre.paso();
        return std::string(texto_de(nombre.q, 0));
    };
    sqlite3_stmt* q = st.q;

    // SUM over the non-null values, in line order (a sum of none reads 0).
    struct Suma {
        // NULL is skipped as SQL's SUM does, and the start at 0 gives what COALESCE(SUM(...), 0)
        // gives for a group with no values.
        double valor = 0.0;
        void sumar(sqlite3_stmt* q, int i) {
            if (sqlite3_column_type(q, i) != SQLITE_NULL) valor += sqlite3_column_double(q, i);
        }
    };
    struct PorVendedor {
        std::string etiqueta;
        bool elegido = true;  // its clients go to the client list
        Suma ventas;
        std::int64_t documentos = 0, lineas_venta = 0;
        costo_agrupado::CostoLineas costos;
        double utilidad = 0.0;
    };
    // A seller and a client (with or without master row).
    struct PorPar {
        int vendedor = 0;
        std::int64_t cliente = 0;
        // Points into fichas, which owns the entry; null marks a client without master row.
        const FichaCliente* ficha = nullptr;  // no master row
        bool comprador = false;               // a VENTA line of a client that is not a walk-in
        Suma ventas;
        std::vector<int> dias;  // VENTA days, repeated
    };
    // Maps a label to its position in vendedores. Positions are used throughout instead of
    // pointers, because the vectors move their elements as they grow.
    std::unordered_map<std::string, int, HashTexto, std::equal_to<>> etiquetas;
    std::vector<PorVendedor> vendedores;
    TablaPares indice_pares;
    std::vector<PorPar> pares;
    std::unordered_set<DocumentoGuardado, HashDocumento, IgualDocumento> documentos;
    DocumentoGuardado anterior{};  // the latest document with a text
    bool hay_anterior = false;
    bool hay_linea_texto = false;  // a document text that looks like a line's own ("LINEA-...")
    struct SinDocumento {
        int vendedor;
        int dia;
        std::int64_t cliente;
        std::int64_t venta_id;
    };
    std::vector<SinDocumento> sin_documento;
    // The key packs the month in the high 32 bits and the seller's position in the low 32: month
    // 202403 and seller 5 come back as key >> 32 and key & 0xffffffff.
    std::unordered_map<std::int64_t, std::size_t> indice_meses;  // (yyyymm, seller) -> place in `meses`
    std::vector<std::pair<std::int64_t, Suma>> meses;
    int mes_actual = -1;
    std::vector<std::int64_t> lugar_en_mes;  // per seller, its place in `meses` for `mes_actual` (-1 none yet)
    // The seller of a label, added on its first line.
    const auto id_de = [&](std::string etiqueta) {
        auto ite = etiquetas.find(etiqueta);
        if (ite == etiquetas.end()) {
            // The position is the size before the new element goes in, so ids run from 0 without
            // gaps and index the vectors directly. The map copies the label first; only then is it
            // moved into the seller.
            ite = etiquetas.emplace(etiqueta, static_cast<int>(vendedores.size())).first;
            PorVendedor& v = vendedores.emplace_back();
            v.etiqueta = std::move(etiqueta);
            v.elegido = !filtrar || v.etiqueta == *vendedor;
        }
        return ite->second;
    };
    // Saves running the label query again for a text already met. Several stored texts may lead to
    // one seller, since id_de joins them by label.
    std::unordered_map<std::string, int, HashTexto, std::equal_to<>> por_texto;  // stored seller text -> seller
    int id_nulo = -1;                                                            // the seller of a NULL
    while (st.paso()) {
        const int dia = dias.numero(q, 3);
        // A negative day is a date that could not be read. It is dropped, as the SQL comparison
        // would drop a NULL from date().
        if (dia < 0 || (filtro_propio && (dia < desde || dia > hasta))) continue;
        int id = 0;
        // Text and NULL go through a cache. Any other type asks for its label on every line, so a
        // number is not mixed up with a text that looks the same.
        switch (sqlite3_column_type(q, 0)) {
            case SQLITE_TEXT: {
                const std::string_view crudo = texto_de(q, 0);
                auto itt = por_texto.find(crudo);
                if (itt == por_texto.end())
                    itt = por_texto.emplace(std::string(crudo), id_de(etiqueta_de(sqlite3_column_value(q, 0)))).first;
                id = itt->second;
                break;
            }
            case SQLITE_NULL:
                if (id_nulo < 0) id_nulo = id_de(etiqueta_de(sqlite3_column_value(q, 0)));
                id = id_nulo;
                break;
            default: id = id_de(etiqueta_de(sqlite3_column_value(q, 0)));
        }
        const std::int64_t cliente = sqlite3_column_int64(q, 1);
        const bool venta = sqlite3_column_int(q, 2) != 0;

        bool nuevo = false;
        // Offers the next free position of pares as the pair's place. If the pair is new, the
        // element must be appended at once, or places and positions would drift apart.
        const std::uint32_t lugar =
            indice_pares.buscar_o_poner(id, cliente, static_cast<std::uint32_t>(pares.size()), nuevo);
        if (nuevo) {
            const FichaCliente* ficha = nullptr;
            // The join matched an integer id only.
            if (sqlite3_column_type(q, 1) == SQLITE_INTEGER)
                if (const auto itf = fichas.find(cliente); itf != fichas.end()) ficha = &itf->second;
            PorPar& nuevo_par = pares.emplace_back();
            nuevo_par.vendedor = id;
            nuevo_par.cliente = cliente;
            nuevo_par.ficha = ficha;
        }
        // Taken after the append above, which may have moved the elements; nothing is added to
        // pares during the rest of the line.
        PorPar& par = pares[lugar];
        // A client without master row takes the answer worked out once for an empty name.
        const bool mostrador = par.ficha ? par.ficha->mostrador : mostrador_sin_ficha;

        PorVendedor& v = vendedores[static_cast<std::size_t>(id)];
        // Adjustments count towards sales as well; buyers, documents and purchase days below need
        // a VENTA line.
        v.ventas.sumar(q, 5);
        if (venta && !mostrador) par.comprador = true;
        if (venta) {
            if (sqlite3_column_type(q, 4) == SQLITE_NULL) {
                // A line without document is the document "LINEA-<id>" of its own.
                sin_documento.push_back({id, dia, cliente, sqlite3_column_int64(q, 8)});
            } else {
                const ClaveDocumento clave{id, dia, cliente, texto_de(q, 4)};
                // The lines of one document mostly follow each other.
                if (!(hay_anterior && IgualDocumento()(clave, anterior))) {
                    // The key's text is copied only when the document is new. Seller, day and
                    // client are part of the key, so the same number on another day counts as
                    // another document.
                    if (documentos.find(clave) == documentos.end()) {
                        documentos.insert(DocumentoGuardado{id, dia, cliente, std::string(clave.texto)});
                        ++v.documentos;
                        hay_linea_texto = hay_linea_texto || clave.texto.starts_with("LINEA-");
                    }
                    // Remembered even if the document was already in the set, so that the lines
                    // that follow skip the lookup. Assigning field by field lets the string reuse
                    // its buffer.
                    anterior.vendedor = id;
                    anterior.dia = dia;
                    anterior.cliente = cliente;
                    anterior.texto.assign(clave.texto);
                    hay_anterior = true;
                }
            }
        }
        v.costos.contar(sqlite3_column_int(q, 6) != 0, sqlite3_column_double(q, 5));  // a NULL net reads 0
        v.utilidad += sqlite3_column_double(q, 7);
        if (venta) ++v.lineas_venta;

        // The client list needs a master row, as the join in _clientes_por_vendedor does. Lines
        // without one have already counted for their seller above.
        if (par.ficha && v.elegido) {
            par.ventas.sumar(q, 5);
            if (venta) par.dias.push_back(dia);
        }
        // The lines come by day: each seller's place in the current month is remembered.
        if (dia / 100 != mes_actual) {
            // The remembered places belong to one month, so they are cleared when it changes. This
            // is only a shortcut: should a month come back, indice_meses finds its entry again and
            // no month is split.
            mes_actual = dia / 100;
            std::fill(lugar_en_mes.begin(), lugar_en_mes.end(), -1);
        }
        // Sellers can appear in the middle of the period, so the vector grows to reach the new id,
        // with -1 for those who have no place yet.
        if (lugar_en_mes.size() <= static_cast<std::size_t>(id))
            lugar_en_mes.resize(static_cast<std::size_t>(id) + 1, -1);
        std::int64_t& lugar_mes = lugar_en_mes[static_cast<std::size_t>(id)];
        if (lugar_mes < 0) {
            const std::int64_t clave_mes =
                (static_cast<std::int64_t>(mes_actual) << 32) | static_cast<std::uint32_t>(id);
            auto [itm, mes_nuevo] = indice_meses.try_emplace(clave_mes, meses.size());
            if (mes_nuevo) meses.emplace_back(clave_mes, Suma{});
            lugar_mes = static_cast<std::int64_t>(itm->second);
        }
        meses[static_cast<std::size_t>(lugar_mes)].second.sumar(q, 5);
    }

    // Each line without document counts as one more document of its seller,
    // unless a document text spells the same "LINEA-<id>" for the same seller,
    // client and day.
    for (const auto& l : sin_documento) {
        if (hay_linea_texto) {
            DocumentoGuardado d{l.vendedor, l.dia, l.cliente, "LINEA-" + std::to_string(l.venta_id)};
            if (!documentos.insert(std::move(d)).second) continue;
        }
        ++vendedores[static_cast<std::size_t>(l.vendedor)].documentos;
    }

    LineasPeriodo r;
    // Each pair of seller and client exists once in pares, so adding one per buying pair gives
    // distinct clients. Buyers without master row count for their seller but stay out of the
    // company's unique clients.
    std::vector<std::int64_t> clientes_vendedor(vendedores.size(), 0);
    std::vector<std::int64_t> compradores;
    for (const auto& p : pares) {
        if (!p.comprador) continue;
        ++clientes_vendedor[static_cast<std::size_t>(p.vendedor)];
        if (p.ficha) compradores.push_back(p.cliente);
    }
    std::vector<std::size_t> orden(vendedores.size());
    for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
    // Sorting positions leaves vendedores in place, since the pairs and the month keys still refer
    // to it by position. Label order also settles equal sales later, when the summary applies a
    // stable sort.
    std::sort(orden.begin(), orden.end(),
              [&](std::size_t a, std::size_t b) { return vendedores[a].etiqueta < vendedores[b].etiqueta; });
    for (const std::size_t i : orden) {
        const PorVendedor& v = vendedores[i];
        FilaVendedor f;
        f.vendedor = v.etiqueta;
        f.ventas = v.ventas.valor;
        f.clientes = clientes_vendedor[i];
        f.documentos = v.documentos;
        f.costos = v.costos;
        f.utilidad_temporal = v.utilidad;
        f.lineas_venta = v.lineas_venta;
        r.vendedores.push_back(std::move(f));
    }
    // A client who bought from two sellers appears twice here; after sorting, unique leaves one,
    // so the company figure can be lower than the sum of the sellers' counts.
    std::sort(compradores.begin(), compradores.end());
    r.clientes_unicos = std::unique(compradores.begin(), compradores.end()) - compradores.begin();

    std::vector<FilaClienteEquipo> filas;
    for (auto& p : pares) {
        // Leaves out what the client query would not return: clients without master row and
        // sellers outside the filter.
        if (!p.ficha || !vendedores[static_cast<std::size_t>(p.vendedor)].elegido) continue;
        // The days were stored once per line, so they are sorted and reduced: three lines on
        // 20240305 and one on 20240309 make 2 days with purchase.
        std::sort(p.dias.begin(), p.dias.end());
        const auto distintos = std::unique(p.dias.begin(), p.dias.end()) - p.dias.begin();
        filas.push_back({vendedores[static_cast<std::size_t>(p.vendedor)].etiqueta, p.cliente, p.ficha->razon_social,
                         p.ventas.valor, static_cast<std::int64_t>(distintos),
                         p.dias.empty() ? std::nullopt : std::optional<std::string>(dia_texto(p.dias.back()))});
    }
    // ORDER BY ventas DESC, seller, client LIMIT MAX_CLIENTES
    const auto antes = [](const FilaClienteEquipo& a, const FilaClienteEquipo& b) {
        if (a.ventas != b.ventas) return a.ventas > b.ventas;
        if (a.vendedor != b.vendedor) return a.vendedor < b.vendedor;
        // Both ids are set, because the rows come from pairs that carry one.
        return *a.cliente_id_orbel < *b.cliente_id_orbel;
    };
    // Only the first n need an order, which a partial sort gives without sorting the rest. The
    // manageable test comes after the cut, as in _clientes_por_vendedor, so the list may hold
    // fewer than MAX_CLIENTES.
    const std::size_t n = std::min<std::size_t>(filas.size(), MAX_CLIENTES);
    std::partial_sort(filas.begin(), filas.begin() + static_cast<std::ptrdiff_t>(n), filas.end(), antes);
    filas.resize(n);
    for (auto& f : filas) {
        const Valor nombre = f.cliente ? Valor{*f.cliente} : Valor{};
        if (clientes_gestionables::es_cliente_gestionable(nombre)) r.clientes.push_back(std::move(f));
    }
    std::vector<std::tuple<int, std::string, double>> por_mes;
    for (const auto& [clave, suma] : meses)
        por_mes.emplace_back(static_cast<int>(clave >> 32),
                             vendedores[static_cast<std::size_t>(clave & 0xffffffff)].etiqueta, suma.valor);
    // Month first, then label: the same order that _meses_por_vendedor returns.
    std::sort(por_mes.begin(), por_mes.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    // Turns the month number back into text by way of its first day: 202403 becomes 20240301,
    // whose day text is cut to "2024-03".
    for (auto& [mes, etiqueta, venta] : por_mes)
        r.meses.push_back({std::move(etiqueta), dia_texto(mes * 100 + 1).substr(0, 7), venta});
    return r;
}

}  // namespace detalle

// Opens a connection for this call alone and passes the work to the overload that takes one; use
// that overload when a connection is already open.
ModeloEquipo resumen_gerencial(std::int64_t empresa_id, std::optional<std::int64_t> dias,
                               const std::optional<std::string>& vendedor,
                               const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = conectar(db_path, true);
    return resumen_gerencial(con, empresa_id, dias, vendedor);
}

OportunidadesSupervision oportunidades_supervision(std::int64_t empresa_id,
                                                   const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = conectar(db_path, true);
    return oportunidades_supervision(con, empresa_id);
}

// Gathers the case lists in a fixed order: last sale, latest run, opportunities, supervision,
// later sales and case states. A company without a VENTA line returns at once with fin unset,
// which resumen_gerencial takes as having no sales.
OportunidadesSupervision oportunidades_supervision(SQLite::Database& con, std::int64_t empresa_id,
                                                   bool con_supervision) {
    validar_esquema(con);
    OportunidadesSupervision r;
    {
        // MAX gives one row even over no lines, with NULL in it, hence the test for NULL.
        // Adjustments do not move this date: a correction recorded after the last sale does not
        // extend the data.
        SQLite::Statement st(con,
                             "SELECT MAX(fecha) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA'");
        st.bind(1, static_cast<int64_t>(empresa_id));
        if (!st.executeStep() || st.getColumn(0).isNull()) return r;
        r.fin = pf::texto_iso(fecha_o_error(st.getColumn(0).getString()));
    }
    {
        SQLite::Statement st(con,
                             "SELECT ejecucion_id, fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id = ? "
                             "ORDER BY ejecucion_id DESC LIMIT 1");
        st.bind(1, static_cast<int64_t>(empresa_id));
        // Without a run, the opportunities stay empty, but the supervision list is still read.
        if (st.executeStep()) {
            r.ejecucion_id = st.getColumn(0).getInt64();
            r.corte_oportunidades = texto_columna(st.getColumn(1));
        }
    }
    // The negative-margin rule reads each 90-day window once for both lists.
    margen_negativo_ventana::MargenNegativoVentana ventana;
    if (r.ejecucion_id) r.oportunidades = detalle::_oportunidades_actuales(con, empresa_id, *r.ejecucion_id, &ventana);
    if (!con_supervision) {
        detalle::_estados_de_caso(con, empresa_id, r);
        return r;
    }
    // The order matters: supervision is built against the opportunities already read, later sales
    // work on the supervision rows, and the case states come last because they take the whole
    // result.
    r.supervision = detalle::_supervision(con, empresa_id, r.oportunidades, &ventana);
    detalle::_ventas_posteriores(con, empresa_id, r.supervision, *r.fin);
    detalle::_estados_de_caso(con, empresa_id, r);
    return r;
}

// Lists each open case once, although its key may appear in several lists. The order of the calls
// to tomar decides which row stands for it: opportunities first, then supervision, then open cases
// without a row.
std::vector<PosicionCaso> posiciones_casos_abiertos(const ModeloEquipo& m) {
    std::vector<PosicionCaso> r;
    std::set<std::string> vistas;
    const auto tomar = [&](const std::vector<Registro>& filas, PosicionCaso::Lista lista) {
        for (std::size_t i = 0; i < filas.size(); ++i) {
            if (filas[i]["caso_abierto"] != Valor{true}) continue;
            // Whether the key went into the set decides if the row counts, so a later row with the
            // same key is passed over.
            if (vistas.insert(lr::texto_o_vacio(filas[i]["clave_oportunidad"])).second) r.push_back({lista, i});
        }
    };
    tomar(m.oportunidades, PosicionCaso::Lista::oportunidades);
    tomar(m.supervision, PosicionCaso::Lista::supervision);
    tomar(m.abiertos_sin_fila, PosicionCaso::Lista::abiertos_sin_fila);
    return r;
}

namespace {
// The position is an index into the lists of the very model it was taken from; another model, or
// lists changed since, would give a different row or none.
const Registro& fila_de_posicion(const ModeloEquipo& m, const PosicionCaso& p) {
    using L = PosicionCaso::Lista;
    return p.lista == L::oportunidades ? m.oportunidades[p.fila]
           : p.lista == L::supervision ? m.supervision[p.fila]
                                       : m.abiertos_sin_fila[p.fila];
}
bool de_todos(const std::optional<std::string>& vendedor) { return !vendedor || *vendedor == TODOS; }
}  // namespace

// The pointers lead into m, so m has to outlive them and its lists must not change meanwhile. The
// responsible name is trimmed before comparing, but vendedor is not, so it should come already
// trimmed.
std::vector<const Registro*> casos_con_responsable(const ModeloEquipo& m, const std::optional<std::string>& vendedor) {
    std::vector<const Registro*> r;
    for (const auto& p : posiciones_casos_abiertos(m)) {
        const Registro& f = fila_de_posicion(m, p);
        const std::string quien = pf::recortar(lr::texto_o_vacio(f["responsable"]));
        if (!quien.empty() && (de_todos(vendedor) || quien == *vendedor)) r.push_back(&f);
    }
    return r;
}

// Open cases, those without a responsible person and closed cases are counted for everyone; the
// seller filter touches only the assigned cases and their dates. hoy must be "yyyy-mm-dd", because
// dates are compared as text.
ConteoCasos contar_casos(const ModeloEquipo& m, const std::string& hoy, const std::optional<std::string>& vendedor) {
    ConteoCasos c;
    for (const auto& p : posiciones_casos_abiertos(m)) {
        ++c.abiertos;
        if (pf::recortar(lr::texto_o_vacio(fila_de_posicion(m, p)["responsable"])).empty()) ++c.sin_responsable;
    }
    for (const Registro* f : casos_con_responsable(m, vendedor)) {
        ++c.con_responsable;
        const std::string proxima = pf::recortar(lr::texto_o_vacio((*f)["proxima_gestion"])).substr(0, 10);
        // A case is overdue from the day after its date: with hoy 2024-03-06, a date of 2024-03-05
        // is overdue and 2024-03-06 is not.
        if (proxima.empty()) ++c.sin_proxima_fecha;
        else if (proxima < hoy) ++c.vencidas;
    }
    // Closed cases get a set of their own, so a key in two lists counts once. Each is then either
    // done or lost, so hechos and perdidos add up to cerrados.
    std::set<std::string> vistas;
    for (const auto* filas : {&m.oportunidades, &m.supervision, &m.cerrados_sin_fila})
        for (const Registro& f : *filas) {
            if (f["caso_cerrado"] != Valor{true}) continue;
            if (!vistas.insert(lr::texto_o_vacio(f["clave_oportunidad"])).second) continue;
            ++c.cerrados;
            ++(vocabulario_casos::estado_hecho(f["estado"]) ? c.hechos : c.perdidos);
        }
    return c;
}

// Builds the whole model on one connection: cases and last sale first, since the period depends on
// them, then the lines of the period and of the previous one, and finally the seller names for the
// filter.
ModeloEquipo resumen_gerencial(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> dias,
                               const std::optional<std::string>& vendedor) {
    ModeloEquipo m;
    auto os = oportunidades_supervision(con, empresa_id);
    if (!os.fin) {
        m.aviso = AVISO_SIN_VENTAS;
        return m;
    }
    m.con_ventas = true;
    // No value for dias means the same as 0: the whole history.
    const std::int64_t n = dias.value_or(0);
    std::string primera;
    if (n == 0) {
        SQLite::Statement st(con,
                             "SELECT MIN(fecha) FROM ventas WHERE empresa_id = ? "
                             "AND tratamiento_movimiento IN ('VENTA', 'AJUSTE')");
        st.bind(1, static_cast<int64_t>(empresa_id));
        // fin is set, so the company has at least one VENTA line and MIN cannot be NULL.
        // Adjustments are included, as in the period's lines, so one earlier than the first sale
        // opens the history.
        st.executeStep();
        primera = st.getColumn(0).getString();
    }
    // "Mes actual" is the month of today, to today: the clock's on current
    // data, whatever day the data reached; the cut's on a past export, whose
    // calendar stands in for the clock.
    std::string fin_periodo = *os.fin;
    const Fecha corte = fecha_o_error(*os.fin);
    const Fecha hoy_datos = calendario_datos::leer_calendario(con, empresa_id).hoy_de_los_datos(corte, pf::hoy_local());
    if (n == DIAS_MES_ACTUAL) fin_periodo = pf::texto_iso(hoy_datos);
    // The last sale goes in as the cut, so the comparison covers the days the data reached. With
    // today 2024-04-10 and sales up to 2024-04-05, the period ends on the 10th and the previous
    // one runs from 2024-03-01 to 2024-03-05.
    const auto p = detalle::periodos(fin_periodo, n, primera, *os.fin);
    m.ultima_venta = *os.fin;
    m.inicio = p.inicio;
    m.fin = p.fin;
    m.periodo_es_mes_actual = n == DIAS_MES_ACTUAL;
    m.periodo_anterior_inicio = p.anterior_inicio;
    m.periodo_anterior_fin = p.anterior_fin;

    // One read of the period's lines serves the sellers, the buying clients,
    // the client list and the months.
    auto lineas = detalle::_lineas_periodo(con, empresa_id, p.inicio, p.fin, vendedor);
    m.vendedores = std::move(lineas.vendedores);
    std::map<std::string, double> anteriores;
    // Only the sellers of this second read are used, matched by label. One who sold only in the
    // previous period gets no row of his own.
    if (p.anterior_inicio)
        for (const auto& f :
             detalle::_lineas_periodo(con, empresa_id, *p.anterior_inicio, *p.anterior_fin, std::nullopt).vendedores)
            anteriores[f.vendedor] = f.ventas;
    for (auto& f : m.vendedores) {
        // A seller with no lines in the previous period gets 0.0, whereas the field stays unset
        // when there is no previous period at all. The two cases mean different things to whoever
        // shows the change.
        if (p.anterior_inicio) f.venta_anterior = anteriores.contains(f.vendedor) ? anteriores[f.vendedor] : 0.0;
        f.utilidad = f.costos.publicar(f.utilidad_temporal);
        f.margen = f.costos.margen_pct(f.utilidad_temporal, f.ventas);
        // Left unset without documents, which avoids a division by zero, for instance for a seller
        // with adjustments alone. Sales of 1200 over 4 documents give 300.
        if (f.documentos != 0) f.ticket = f.ventas / static_cast<double>(f.documentos);
    }
    // Sellers arrive in label order, and the stable sort keeps that order among equal sales.
    std::stable_sort(m.vendedores.begin(), m.vendedores.end(),
                     [](const FilaVendedor& a, const FilaVendedor& b) { return a.ventas > b.ventas; });

    m.clientes_unicos = lineas.clientes_unicos;
    m.ejecucion_id = os.ejecucion_id;
    m.corte_oportunidades = std::move(os.corte_oportunidades);
    m.oportunidades = std::move(os.oportunidades);
    m.supervision = std::move(os.supervision);
    m.abiertos_sin_fila = std::move(os.abiertos_sin_fila);
    m.cerrados_sin_fila = std::move(os.cerrados_sin_fila);

    std::set<std::string> nombres;
    for (const auto& f : m.vendedores) {
        // Lines without a seller count in the totals but do not offer a name to filter by.
        if (f.vendedor != SIN_VENDEDOR) nombres.insert(f.vendedor);
        m.total_ventas += f.ventas;
        if (f.vendedor == SIN_VENDEDOR) m.venta_sin_vendedor += f.ventas;
    }
    // Someone in charge of a supervised case is offered too, even with no sales in the period.
    for (const auto& s : m.supervision)
        if (const std::string r = lr::texto_o_vacio(s["responsable"]); !r.empty()) nombres.insert(r);
    // The company's sellers, whatever the period and its filter: a month with
    // no sale loaded yet, or a seller who sold nothing in it, still offers
    // those who sold in the 90 days to the cut and those holding a goal for
    // the cut's month or the running one.
    for (const auto& v : detalle::vendedores_de_la_empresa(con, empresa_id, corte, hoy_datos)) nombres.insert(v);
    m.nombres_vendedores.assign(nombres.begin(), nombres.end());
    // The table's absence is not an error: the summary is complete except for who is in charge,
    // and the notice says so.
    m.aviso = lr::tabla_existe(con, "equipo_asignaciones") ? "" : AVISO_SIN_ASIGNACIONES;

    // vendedores has already been moved out of lineas; clientes and meses are separate members,
    // still whole until this point.
    m.clientes = std::move(lineas.clientes);
    m.meses = std::move(lineas.meses);
    return m;
}

}  // namespace core::servicios::equipo_gerencial
