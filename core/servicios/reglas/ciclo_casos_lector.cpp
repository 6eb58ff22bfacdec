#include "core/servicios/reglas/ciclo_casos_lector.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::ciclo_casos {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using detalle::anotado;
using detalle::episodio_entre;

LectorCasos::LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura)
    : empresa_(empresa_id), lectura_(lectura) {
    leer(con, nullptr);
}

LectorCasos::LectorCasos(SQLite::Database& con, std::int64_t empresa_id, const std::string& clave)
    : empresa_(empresa_id) {
    leer(con, &clave);
}

LectorCasos::LectorCasos(SQLite::Database& con, std::int64_t empresa_id, Lectura lectura,
                         const std::vector<std::int64_t>& ejecuciones_de_la_carga)
    : empresa_(empresa_id), lectura_(lectura), ejecuciones_de_la_carga_(ejecuciones_de_la_carga) {
    alcance_.emplace();
    leer(con, nullptr);
}

void LectorCasos::en_alcance(const std::string& clave) const {
    if (alcance_ && !alcance_->count(clave))
        throw std::out_of_range("ciclo_casos: clave fuera de la lectura de la carga: " + clave);
}

bool cerrado_por_el_sistema(const EstadoCaso& caso) {
    return caso.con_acciones && !caso.abierto() && caso.episodio.cerrado_por_el_sistema;
}

bool clave_en_blanco(const std::string& clave) { return clave.find_first_not_of(' ') == std::string::npos; }

namespace {

// The value of `clave` in a vector of (key, value) sorted by key; none without it.
template <class Pares>
auto por_clave(Pares& pares, const std::string& clave) -> decltype(&pares.front().second) {
    const auto it = std::lower_bound(pares.begin(), pares.end(), clave,
                                     [](const auto& p, const std::string& c) { return p.first < c; });
    return it == pares.end() || it->first != clave ? nullptr : &it->second;
}

// A column's cell of the row before: whether this row's reads otherwise.
struct Celda {
    int tipo = -1;
    std::string bytes;
    bool cambia(SQLite::Statement& s, int columna) {
        const SQLite::Column c = s.getColumn(columna);
        const int t = c.getType();
        // A number as its bytes: read as text SQLite would convert it.
        std::int64_t entero = 0;
        double real = 0;
        const char* texto = "";
        std::size_t n = 0;
        if (c.isInteger()) {
            entero = c.getInt64();
            texto = reinterpret_cast<const char*>(&entero);
            n = sizeof entero;
        } else if (c.isFloat()) {
            real = c.getDouble();
            texto = reinterpret_cast<const char*>(&real);
            n = sizeof real;
        } else if (!c.isNull()) {
            texto = static_cast<const char*>(c.getBlob());
            n = static_cast<std::size_t>(c.getBytes());
        }
        if (t == tipo && bytes.size() == n && std::equal(bytes.begin(), bytes.end(), texto)) return false;
        tipo = t;
        bytes.assign(texto, n);
        return true;
    }
};

// The reading's statements. Each is fixed and bound; an older store lacks
// some of what they read (the details table, its contact kind, the actions'
// order among the loads), and `sentencia_acciones` names NULL for it.
//
// The actions are read from the actions out, or from the key's opportunities
// for one key (CROSS JOIN keeps SQLite's join order): from the company's runs
// it would walk every opportunity of every run. They are read in their
// table's order (through the (oportunidad_id, fecha) index SQLite would look
// every row up again). For the analysis every company's actions, each key's
// movements sorted here into their order (no sort of every action in
// SQLite), the company's runs told here, and the day each movement sorts by,
// as "ORDER BY datetime(fecha), seguimiento_id" reads it. One detail per
// action (its primary key).
constexpr const char* SQL_ACCIONES_COLUMNAS =
    "SELECT o.clave_oportunidad, s.seguimiento_id, o.ejecucion_id, s.estado, s.usuario, {origen}, {tipo}, s.fecha, "
    "s.fecha_proxima_gestion, s.resultado_gestion, {orden}";
constexpr const char* SQL_ACCIONES_EMPRESA =
    " FROM seguimiento s NOT INDEXED CROSS JOIN oportunidades o ON o.oportunidad_id = s.oportunidad_id "
    "CROSS JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id {detalles}"
    "WHERE e.empresa_id = ?1 AND TRIM(COALESCE(o.clave_oportunidad, '')) <> ''";
constexpr const char* SQL_ACCIONES_CLAVE =
    " FROM oportunidades o CROSS JOIN seguimiento s ON s.oportunidad_id = o.oportunidad_id "
    "CROSS JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id {detalles}"
    "WHERE e.empresa_id = ?1 AND TRIM(COALESCE(o.clave_oportunidad, '')) <> '' AND o.clave_oportunidad = ?2";
constexpr const char* SQL_ACCIONES_ANALISIS =
    ", datetime(s.fecha) FROM seguimiento s NOT INDEXED CROSS JOIN oportunidades o ON "
    "o.oportunidad_id = s.oportunidad_id {detalles}WHERE o.clave_oportunidad IS NOT NULL";
constexpr const char* SQL_CLAVES_DE_LA_EJECUCION =
    "SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id = ?1 AND clave_oportunidad IS NOT NULL";
constexpr const char* SQL_CLAVES_ASIGNADAS =
    "SELECT DISTINCT clave_oportunidad FROM equipo_asignaciones WHERE empresa_id = ?1 AND clave_oportunidad IS NOT "
    "NULL";
// The runs after the key's first closure, through the (clave_oportunidad, ejecucion_id) index.
constexpr const char* SQL_DETECCIONES =
    "SELECT o.ejecucion_id FROM oportunidades o WHERE o.clave_oportunidad = ?1 AND o.ejecucion_id > ?2";
// The assignments whose place among the actions was recorded
// (`COLUMNA_TRAS_ACCION`), of the company's keys or of one.
constexpr const char* SQL_ASIGNACIONES =
    "SELECT a.clave_oportunidad, a.asignacion_id, COALESCE(o.ejecucion_id, 0), a.seguimiento_previo_id, "
    "a.carga_previa_id FROM equipo_asignaciones a LEFT JOIN oportunidades o ON o.oportunidad_id = a.oportunidad_id "
    "WHERE a.empresa_id = ?1 AND a.accion = 'ASIGNAR' AND a.seguimiento_previo_id IS NOT NULL";
constexpr const char* SQL_ASIGNACIONES_CLAVE = " AND a.clave_oportunidad = ?2";
// The loads' EMPEORO readings of the company, of one key or of one load, with
// the run after the load: its opportunity's, or for a row stored without it,
// the one the load's header names (none in a store without headers).
constexpr const char* SQL_EMPEOROS =
    "SELECT e.clave_oportunidad, COALESCE(o.ejecucion_id, {despues}) FROM evolucion_oportunidades e "
    "LEFT JOIN oportunidades o ON o.oportunidad_id = e.oportunidad_despues_id {cabecera}"
    "WHERE e.empresa_id = ?1 AND e.evolucion_comercial = 'EMPEORO'";
constexpr const char* SQL_EMPEOROS_CLAVE = " AND e.clave_oportunidad = ?2";
constexpr const char* SQL_EMPEOROS_CARGA = " AND e.carga_id = ?2";

// `plantilla` with each `{nombre}` in it replaced by its text.
std::string con_piezas(std::string plantilla, std::initializer_list<std::pair<const char*, const char*>> piezas) {
    for (const auto& [nombre, texto] : piezas) {
        const std::string marca = std::string("{") + nombre + "}";
        for (std::size_t i = plantilla.find(marca); i != std::string::npos; i = plantilla.find(marca, i))
            plantilla.replace(i, marca.size(), texto);
    }
    return plantilla;
}

// The actions' statement of a reading, for what the store holds.
std::string sentencia_acciones(SQLite::Database& con, bool analisis, bool una_clave) {
    const bool detalles = lr::tabla_existe(con, "seguimiento_detalles");
    const bool tipo = analisis && detalles && lr::columnas(con, "seguimiento_detalles").count("tipo_contacto");
    // The order of each action among the loads: the prior-management test
    // and the case a load read both ask it.
    const bool orden = calendario_datos::guarda_orden(con, "seguimiento");
    const char* desde = analisis ? SQL_ACCIONES_ANALISIS : una_clave ? SQL_ACCIONES_CLAVE : SQL_ACCIONES_EMPRESA;
    return con_piezas(
        std::string(SQL_ACCIONES_COLUMNAS) + desde,
        {{"origen", detalles ? "d.origen" : "NULL"},
         {"tipo", tipo ? "d.tipo_contacto" : "NULL"},
         {"orden", orden ? "s.carga_previa_id" : "NULL"},
         {"detalles", detalles ? "LEFT JOIN seguimiento_detalles d ON d.seguimiento_id = s.seguimiento_id " : ""}});
}

}  // namespace

void LectorCasos::leer(SQLite::Database& con, const std::string* clave) {
    const std::int64_t empresa_id = empresa_;
    const bool analisis = lectura_ == Lectura::analisis && !clave;
    if (!lr::tabla_existe(con, "ejecuciones_orbel")) return;
    {
        SQLite::Statement s(con,
                            "SELECT ejecucion_id FROM ejecuciones_orbel WHERE empresa_id = ? ORDER BY ejecucion_id");
        s.bind(1, static_cast<int64_t>(empresa_id));
        while (s.executeStep()) ejecuciones_.push_back(s.getColumn(0).getInt64());
    }
    if (alcance_) {
        // The keys of the load's runs through the (ejecucion_id, clave_oportunidad)
        // index alone, and those ever assigned; without the store's
        // opportunities nothing is read and every key reads without follow-up.
        if (!analisis || !lr::tabla_existe(con, "oportunidades")) {
            alcance_.reset();
        } else {
            SQLite::Statement s(con, SQL_CLAVES_DE_LA_EJECUCION);
            const auto anadir = [&](SQLite::Statement& q) {
                while (q.executeStep())
                    alcance_->emplace(q.getColumn(0).getText(), static_cast<std::size_t>(q.getColumn(0).getBytes()));
            };
            for (const std::int64_t e : ejecuciones_de_la_carga_) {
                s.reset();
                s.bind(1, static_cast<int64_t>(e));
                anadir(s);
            }
            if (lr::tabla_existe(con, "equipo_asignaciones")) {
                SQLite::Statement a(con, SQL_CLAVES_ASIGNADAS);
                a.bind(1, static_cast<int64_t>(empresa_id));
                anadir(a);
            }
            // A case asked by an opportunity without a key reads as the company's reading reads it.
            alcance_->emplace();
        }
    }
    if (!lr::tabla_existe(con, "seguimiento") || !lr::tabla_existe(con, "oportunidades")) return;
    if (ejecuciones_.empty() && !analisis) return;
    {
        SQLite::Statement s(con, sentencia_acciones(con, analisis, clave != nullptr));
        con_movimientos_ = analisis;
        if (!analisis) s.bind(1, static_cast<int64_t>(empresa_id));
        if (clave) s.bind(2, *clave);
        // A store holds few distinct states, users, origins and contact
        // kinds: each is read into the rule's words once, and a cell that
        // reads as the row before's is not read again.
        std::map<std::pair<Valor, Valor>, bool> del_sistema;
        std::map<std::tuple<const Valor*, const Valor*, Valor>, bool> gestiones;
        const Valor sin_origen{std::string()};
        Celda c_estado, c_usuario, c_origen, c_tipo;
        decltype(estados_)::iterator e;
        decltype(del_sistema)::iterator d;
        decltype(gestiones)::iterator m;
        // Each key's place in `historias` and `movimientos`, in reading order.
        std::unordered_map<std::string, std::size_t> indice;
        std::vector<std::string> claves_leidas;
        std::vector<Historia> historias;
        std::vector<std::vector<MovimientoCaso>> movimientos;
        // Beside each key's movements, what each sorts by: its day (NULL first,
        // then the text, as SQLite orders them), then its id.
        std::vector<std::vector<std::string>> dias;
        // For a load's reading, the keys that left its runs (and were never
        // assigned), each with its newest action of the company: one a
        // person holds open (that action a person's open state) is read
        // whole, since the load reads it; the others are dropped once read.
        struct Ultima {
            std::int64_t seguimiento_id = -1;
            bool abierta = false;
        };
        std::vector<char> fuera;
        std::vector<Ultima> ultimas;
        std::vector<std::size_t> clave_de_accion;  // beside `acciones_`
        std::string k;
        while (s.executeStep()) {
            k.assign(s.getColumn(0).getText(), static_cast<std::size_t>(s.getColumn(0).getBytes()));
            auto [pos, nueva] = indice.try_emplace(k, claves_leidas.size());
            if (nueva) {
                claves_leidas.push_back(k);
                historias.emplace_back();
                if (analisis) {
                    movimientos.emplace_back();
                    dias.emplace_back();
                }
                if (alcance_) {
                    fuera.push_back(!alcance_->count(k));
                    ultimas.emplace_back();
                }
            }
            Fila f;
            f.accion.seguimiento_id = s.getColumn(1).getInt64();
            f.accion.ejecucion_id = s.getColumn(2).getInt64();
            const bool otro_estado = c_estado.cambia(s, 3);
            if (otro_estado) {
                Valor estado = lr::valor_columna(s.getColumn(3));
                e = estados_.find(estado);
                if (e == estados_.end()) {
                    std::string normal = vocabulario_casos::estado_normal(estado);
                    e = estados_.emplace(std::move(estado), std::move(normal)).first;
                }
            }
            f.accion.estado = e->second;
            f.estado_guardado = &e->first;
            const bool otro_usuario = c_usuario.cambia(s, 4), otro_origen = c_origen.cambia(s, 5);
            const bool otro_quien = otro_usuario || otro_origen;
            if (otro_quien) {
                std::pair<Valor, Valor> quien{lr::valor_columna(s.getColumn(4)), lr::valor_columna(s.getColumn(5))};
                d = del_sistema.find(quien);
                if (d == del_sistema.end()) {
                    const bool sistema = gestion_previa::es_del_sistema(quien.first, quien.second);
                    d = del_sistema.emplace(std::move(quien), sistema).first;
                }
            }
            f.accion.del_sistema = d->second;
            if (!s.getColumn(10).isNull()) f.accion.carga_previa_id = s.getColumn(10).getInt64();
            f.fecha = lr::valor_columna(s.getColumn(7));
            const std::size_t i = pos->second;
            if (analisis) {
                // The evaluation reads a movement without a detail's origin
                // as one of origin ''.
                if (c_tipo.cambia(s, 6) || otro_estado || otro_quien) {
                    std::tuple<const Valor*, const Valor*, Valor> g{&e->first, &d->first.first,
                                                                    lr::valor_columna(s.getColumn(6))};
                    m = gestiones.find(g);
                    if (m == gestiones.end()) {
                        const Valor& origen = pf::es_nulo(d->first.second) ? sin_origen : d->first.second;
                        const bool gestion =
                            gestion_previa::es_gestion(d->first.first, origen, std::get<2>(g), e->first);
                        m = gestiones.emplace(std::move(g), gestion).first;
                    }
                }
                const SQLite::Column dia = s.getColumn(11);
                dias[i].push_back(dia.isNull() ? std::string()
                                               : "+" + std::string(static_cast<const char*>(dia.getBlob()),
                                                                   static_cast<std::size_t>(dia.getBytes())));
                movimientos[i].push_back(
                    {f.fecha, f.accion.ejecucion_id, m->second, f.accion.seguimiento_id, f.accion.carga_previa_id});
                // The company's cases: actions on its runs' opportunities with a key.
                if (!std::binary_search(ejecuciones_.begin(), ejecuciones_.end(), f.accion.ejecucion_id) ||
                    clave_en_blanco(k))
                    continue;
            }
            f.fecha_proxima_gestion = lr::valor_columna(s.getColumn(8));
            f.resultado_gestion = lr::valor_columna(s.getColumn(9));
            if (alcance_ && fuera[i] && f.accion.seguimiento_id > ultimas[i].seguimiento_id)
                ultimas[i] = {f.accion.seguimiento_id,
                              !f.accion.del_sistema && !vocabulario_casos::cierre_normalizado(f.accion.estado)};
            historias[i].acciones.push_back(f.accion);
            if (alcance_) clave_de_accion.push_back(i);
            acciones_.push_back(std::move(f));
        }
        // The keys out of the load's reading leave it now.
        std::vector<char> sin_leer(claves_leidas.size(), 0);
        if (alcance_) {
            for (std::size_t i = 0; i < claves_leidas.size(); ++i) {
                if (!fuera[i]) continue;
                if (ultimas[i].abierta) alcance_->insert(claves_leidas[i]);
                else sin_leer[i] = 1;
            }
            std::size_t quedan = 0;
            for (std::size_t j = 0; j < acciones_.size(); ++j)
                if (!sin_leer[clave_de_accion[j]]) {
                    if (quedan != j) acciones_[quedan] = std::move(acciones_[j]);
                    ++quedan;
                }
            acciones_.resize(quedan);
        }
        // By key, as the screens list them, and the actions by id.
        std::vector<std::size_t> orden(claves_leidas.size());
        for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
        std::sort(orden.begin(), orden.end(),
                  [&](std::size_t a, std::size_t b) { return claves_leidas[a] < claves_leidas[b]; });
        std::size_t con_historia = 0;
        for (const Historia& h : historias) con_historia += !h.acciones.empty();
        historias_.reserve(con_historia);
        if (analisis) movimientos_.reserve(orden.size());
        for (const std::size_t i : orden) {
            if (sin_leer[i]) continue;
            if (analisis) {
                std::vector<MovimientoCaso>& ms = movimientos[i];
                const std::vector<std::string>& ds = dias[i];
                std::vector<std::size_t> en(ms.size());
                for (std::size_t j = 0; j < en.size(); ++j) en[j] = j;
                std::sort(en.begin(), en.end(), [&](std::size_t a, std::size_t b) {
                    return std::tie(ds[a], ms[a].seguimiento_id) < std::tie(ds[b], ms[b].seguimiento_id);
                });
                std::vector<MovimientoCaso> ordenados;
                ordenados.reserve(ms.size());
                for (const std::size_t j : en) ordenados.push_back(std::move(ms[j]));
                movimientos_.emplace_back(claves_leidas[i], std::move(ordenados));
            }
            if (!historias[i].acciones.empty())
                historias_.emplace_back(std::move(claves_leidas[i]), std::move(historias[i]));
        }
        std::sort(acciones_.begin(), acciones_.end(),
                  [](const Fila& a, const Fila& b) { return a.accion.seguimiento_id < b.accion.seguimiento_id; });
    }
    if (historias_.empty()) return;
    {
        // Key by key, the runs after the key's first closure: only a run
        // after a closure can end it or begin an episode (`episodio_en`), so
        // a key never closed reads none. Cheaper than one pass over every
        // opportunity of the company's runs.
        SQLite::Statement s(con, SQL_DETECCIONES);
        for (auto& [clave, h] : historias_) {
            std::optional<std::int64_t> primera;
            for (const Accion& a : h.acciones)
                if (vocabulario_casos::cierre_normalizado(a.estado) && (!primera || a.ejecucion_id < *primera))
                    primera = a.ejecucion_id;
            if (!primera) continue;
            s.reset();
            s.bind(1, clave);
            s.bind(2, static_cast<int64_t>(*primera));
            while (s.executeStep()) h.detectada_en.insert(h.detectada_en.end(), s.getColumn(0).getInt64());
        }
    }
    if (lr::tabla_existe(con, "equipo_asignaciones") &&
        lr::columnas(con, "equipo_asignaciones").count(COLUMNA_TRAS_ACCION)) {
        // The placed assignments of the keys with actions.
        SQLite::Statement s(con, std::string(SQL_ASIGNACIONES) + (clave ? SQL_ASIGNACIONES_CLAVE : ""));
        s.bind(1, static_cast<int64_t>(empresa_id));
        if (clave) s.bind(2, *clave);
        while (s.executeStep()) {
            Historia* h = por_clave(historias_, s.getColumn(0).getString());
            if (!h) continue;
            Asignacion a;
            a.asignacion_id = s.getColumn(1).getInt64();
            a.ejecucion_id = s.getColumn(2).getInt64();
            a.tras_accion = s.getColumn(3).getInt64();
            if (!s.getColumn(4).isNull()) a.carga_previa_id = s.getColumn(4).getInt64();
            h->asignaciones.push_back(a);
        }
    }
    leer_empeoros(con, clave, nullptr);
}

const Historia* LectorCasos::historia(const std::string& clave) const {
    const Historia* h = por_clave(historias_, clave);
    if (!h) en_alcance(clave);
    return h;
}

const LectorCasos::Fila& LectorCasos::fila(std::int64_t seguimiento_id) const {
    const auto it = std::lower_bound(acciones_.begin(), acciones_.end(), seguimiento_id,
                                     [](const Fila& f, std::int64_t id) { return f.accion.seguimiento_id < id; });
    if (it == acciones_.end() || it->accion.seguimiento_id != seguimiento_id)
        throw std::out_of_range("ciclo_casos: acción no leída");
    return *it;
}

const std::vector<MovimientoCaso>* LectorCasos::movimientos(const std::string& clave) const {
    const auto* r = por_clave(movimientos_, clave);
    if (!r) en_alcance(clave);
    return r;
}

std::optional<AccionGuardada> LectorCasos::ultima_accion(const std::string& clave) const {
    if (!con_movimientos()) return std::nullopt;
    const Historia* h = historia(clave);
    if (!h) return std::nullopt;
    const Accion* ultima = nullptr;
    for (const Accion& a : h->acciones)
        if (!ultima || a.seguimiento_id > ultima->seguimiento_id) ultima = &a;
    const Fila& f = fila(ultima->seguimiento_id);
    return AccionGuardada{f.estado_guardado, &f.fecha};
}

void LectorCasos::leer_empeoros(SQLite::Database& con, const std::string* clave, const std::int64_t* carga_id) {
    // A worse reading opens an episode only after a person's closure: the
    // keys without one read none.
    const auto de_persona = [](const Historia& h) {
        return std::any_of(h.acciones.begin(), h.acciones.end(), [](const Accion& a) {
            return !a.del_sistema && vocabulario_casos::cierre_normalizado(a.estado);
        });
    };
    if (std::none_of(historias_.begin(), historias_.end(), [&](const auto& p) { return de_persona(p.second); }) ||
        !lr::tabla_existe(con, "evolucion_oportunidades"))
        return;
    const bool cabecera = lr::tabla_existe(con, "analisis_cargas");
    const char* cual = clave ? SQL_EMPEOROS_CLAVE : carga_id ? SQL_EMPEOROS_CARGA : "";
    SQLite::Statement s(
        con, con_piezas(std::string(SQL_EMPEOROS) + cual,
                        {{"despues", cabecera ? "a.ejecucion_despues_id" : "NULL"},
                         {"cabecera", cabecera ? "LEFT JOIN analisis_cargas a ON a.carga_id = e.carga_id " : ""}}));
    s.bind(1, static_cast<int64_t>(empresa_));
    if (clave) s.bind(2, *clave);
    else if (carga_id) s.bind(2, static_cast<int64_t>(*carga_id));
    while (s.executeStep()) {
        if (s.getColumn(0).isNull() || s.getColumn(1).isNull()) continue;
        if (Historia* h = por_clave(historias_, s.getColumn(0).getString()))
            h->empeorada_en.insert(s.getColumn(1).getInt64());
    }
}

void LectorCasos::leer_empeoros_de_la_carga(SQLite::Database& con, std::int64_t carga_id) {
    leer_empeoros(con, nullptr, &carga_id);
}

std::optional<std::int64_t> LectorCasos::ejecucion_actual() const {
    if (ejecuciones_.empty()) return std::nullopt;
    return ejecuciones_.back();
}

EstadoCaso LectorCasos::caso(const std::string& clave) const {
    return caso(clave, ejecuciones_.empty() ? 0 : ejecuciones_.back());
}

EstadoCaso LectorCasos::estado(const Episodio& episodio) const {
    EstadoCaso r;
    r.con_acciones = true;
    r.episodio = episodio;
    if (!r.episodio.accion_vigente) return r;
    const Fila& f = fila(*r.episodio.accion_vigente);
    r.estado = f.accion.estado.empty() ? std::string("PENDIENTE") : f.accion.estado;
    r.fecha_proxima_gestion = f.fecha_proxima_gestion;
    r.resultado_gestion = f.resultado_gestion;
    r.fecha = f.fecha;
    r.seguimiento_id = Valor{f.accion.seguimiento_id};
    r.del_sistema = f.accion.del_sistema;
    return r;
}

EstadoCaso LectorCasos::caso(const std::string& clave, std::int64_t ejecucion_id) const {
    const Historia* h = historia(clave);
    if (!h) return {};
    return estado(episodio_entre(*h, ejecuciones_, ejecucion_id));
}

namespace {

// The episode an item of the key belongs to (`nota`: the walk's note of it),
// or, for one the history does not hold, the episode in force at the end of
// its run; the first for a key without actions.
template <class Nota>
std::int64_t episodio_del_item(const Historia* h, const std::vector<std::int64_t>& ejecuciones,
                               std::int64_t ejecucion_id, Nota nota) {
    if (!h) return 0;
    if (const auto n = nota(anotado(*h, ejecuciones))) return *n;
    return episodio_entre(*h, ejecuciones, ejecucion_id).numero;
}

}  // namespace

std::int64_t LectorCasos::episodio_de_accion(const std::string& clave, std::int64_t seguimiento_id,
                                             std::int64_t ejecucion_id) const {
    return episodio_del_item(historia(clave), ejecuciones_, ejecucion_id,
                             [&](const detalle::Anotaciones& r) { return r.de_accion(seguimiento_id); });
}

std::int64_t LectorCasos::episodio_de_asignacion(const std::string& clave, std::int64_t asignacion_id,
                                                 std::int64_t ejecucion_id) const {
    return episodio_del_item(historia(clave), ejecuciones_, ejecucion_id,
                             [&](const detalle::Anotaciones& r) { return r.de_asignacion(asignacion_id); });
}

bool LectorCasos::palabra_sobre_cierre(const std::string& clave, std::int64_t seguimiento_id) const {
    const Historia* h = historia(clave);
    return h && anotado(*h, ejecuciones_).palabra(seguimiento_id);
}

std::vector<std::string> LectorCasos::en_gestion_abierta() const {
    if (alcance_) throw std::logic_error("ciclo_casos: la lectura de una carga no tiene todos los casos");
    std::vector<std::string> r;
    for (const auto& [clave, h] : historias_) {
        const EstadoCaso c = caso(clave);
        if (!c.abierto() || !c.episodio.accion_vigente) continue;
        if (fila(*c.episodio.accion_vigente).accion.del_sistema) continue;
        r.push_back(clave);
    }
    return r;
}

std::vector<std::string> LectorCasos::claves() const {
    if (alcance_) throw std::logic_error("ciclo_casos: la lectura de una carga no tiene todos los casos");
    std::vector<std::string> r;
    for (const auto& [clave, h] : historias_) r.push_back(clave);
    return r;
}

const LectorCasos& compartido_o_propio(SQLite::Database& con, std::int64_t empresa_id, const LectorCasos* compartido,
                                       std::optional<LectorCasos>& propio) {
    if (compartido && compartido->empresa_id() == empresa_id) return *compartido;
    if (!propio) propio.emplace(con, empresa_id);
    return *propio;
}

namespace detalle {

// The key and company of opportunity `oportunidad_id`; none without a key.
std::optional<std::pair<std::string, std::int64_t>> clave_y_empresa(SQLite::Database& con,
                                                                    std::int64_t oportunidad_id) {
    if (!lr::tabla_existe(con, "oportunidades") || !lr::tabla_existe(con, "ejecuciones_orbel")) return std::nullopt;
    SQLite::Statement s(con,
                        "SELECT o.clave_oportunidad, e.empresa_id FROM oportunidades o JOIN ejecuciones_orbel e "
                        "ON e.ejecucion_id = o.ejecucion_id WHERE o.oportunidad_id = ?");
    s.bind(1, static_cast<int64_t>(oportunidad_id));
    if (!s.executeStep() || s.getColumn(0).isNull() || s.getColumn(1).isNull()) return std::nullopt;
    std::string clave = s.getColumn(0).getString();
    if (clave_en_blanco(clave)) return std::nullopt;
    return std::make_pair(std::move(clave), s.getColumn(1).getInt64());
}

}  // namespace detalle

}  // namespace core::servicios::ciclo_casos
