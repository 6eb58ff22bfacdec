/*
 * Turns loosely typed agenda values into the text, numbers and dates the calendar needs, and
 * decides where one agenda item belongs in it. Values pass through texto first, so fecha and
 * normalizar share one notion of a missing value. The metadata reader gathers opportunity rows
 * from the SQLite store, keyed by id. The temporal step then combines such a row with the agenda
 * record and its management record: a management date wins, a sufficiently trusted metadata date
 * comes next, and otherwise the item stays undated. Nothing here writes to the store.
 */
#include "core/servicios/agenda/agenda_v6_modelo.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::agenda_v6_modelo {

namespace pf = core::plataforma;
namespace fs = std::filesystem;

namespace {

// Bounds the placeholders of one statement, since SQLite limits bound parameters; each batch binds
// at most 400 ids plus the company.
constexpr std::size_t LOTE = 400;
constexpr int ESPERA_METADATOS_MS = 20000;

// Ends inside an open IN list, so the reader must append the placeholders and the closing
// parenthesis. The company filter goes through the execution row, while the LEFT JOIN keeps
// opportunities without a product, whose product columns come back null.
constexpr const char* SQL_METADATOS =
    "\n        SELECT o.oportunidad_id,o.clave_oportunidad,o.cliente_id_orbel,\n"
    "        o.producto_id_orbel,o.familia,o.detector,o.descripcion,\n"
    "        o.accion_recomendada,o.score,o.nivel,o.importe_referencia,\n"
    "        o.confianza,o.urgencia,o.accionabilidad,o.confianza_fuente,\n"
    "        o.tipo_confianza_fuente,o.metodo_confianza,o.fecha_objetivo,\n"
    "        o.dias_objetivo,o.urgencia_fuente,o.metodo_urgencia,\n"
    "        o.clase_prioridad_negocio,o.grupo_impacto,\n"
    "        p.producto AS producto_motor,p.sku_origen AS sku_motor\n"
    "        FROM oportunidades o\n"
    "        JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id\n"
    "        LEFT JOIN productos p ON p.producto_id_orbel=o.producto_id_orbel\n"
    "        WHERE e.empresa_id=? AND o.oportunidad_id IN (";

// Accepts ASCII digits only, which rules out signs and blanks before std::stoi sees the text.
bool digitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Monday of ISO week 1 of `anio` plus the week and day offsets.
std::optional<Fecha> fecha_semana(int anio, int semana, int dia) {
    if (semana < 1 || semana > 53 || dia < 1 || dia > 7) return std::nullopt;
    const Fecha cuatro_enero(anio, 1, 4);
    // Gives 1 for Monday to 7 for Sunday; the second modulo keeps days before 1970 positive. For 4
    // January 2024, day 19726, it gives 4, a Thursday, so week 1 starts on 1 January.
    const int dia_semana = ((cuatro_enero.dias + 3) % 7 + 7) % 7 + 1;  // 1970-01-01 was a Thursday
    const Fecha lunes = cuatro_enero - (dia_semana - 1);
    if (semana == 53) {
        // Only years whose 28 December falls in week 53 have one.
        const Fecha dic28(anio, 12, 28);
        // For 2020 the span from 30 December 2019 is 364 days, giving week 53; for 2024 it is 362
        // days, giving 52, so week 53 is refused.
        if ((dic28 - lunes) / 7 + 1 != 53) return std::nullopt;
    }
    // 2024-W10-2 adds 9 * 7 + 1 = 64 days to 1 January 2024, which is 5 March.
    return lunes + ((semana - 1) * 7 + dia - 1);
}

// Returns a reference to one of the caller's values, or to the static null, so the pointed-to
// values must outlive its use.
const Valor& primero(std::initializer_list<const Valor*> valores) {
    static const Valor nulo{};
    for (const Valor* v : valores)
        if (!agenda_v3_modelo::es_vacio(*v)) return *v;
    return nulo;
}

std::int64_t id_entero(const Valor& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        // The range is tested before converting because an out-of-range double has no defined
        // integer result; NaN, infinities and larger magnitudes fall through to the throw.
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return pf::truncar_a_entero(*d);
    } else if (const auto* b = std::get_if<bool>(&v)) {
        return *b ? 1 : 0;
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        if (const auto e = pf::entero_desde_texto(*s)) return *e;
    }
    throw pf::ErrorValor("Identificador de oportunidad no válido: " + pf::texto_valor(v));
}

}  // namespace

std::string texto(const Valor& valor) {
    if (pf::es_nulo(valor)) return "";
    const std::string t = pf::recortar(std::holds_alternative<std::string>(valor) ? std::get<std::string>(valor)
                                                                                  : pf::texto_valor(valor));
    return (t == "nan" || t == "NaN" || t == "NaT" || t == "None") ? "" : t;
}

double numero(const Valor& valor, double predeterminado) {
    const auto r = pf::real_desde_valor(valor);
    return r && std::isfinite(*r) ? *r : predeterminado;
}

std::optional<Fecha> fecha(const Valor& valor) {
    // Cutting to ten characters drops a time after a dashed date: "2024-03-05 10:30" is read as
    // 2024-03-05. A compact date followed by a time keeps stray characters and gives no date.
    const std::string t = texto(valor).substr(0, 10);
    if (t.empty()) return std::nullopt;
    if (t.size() == 10 && t[4] == '-' && t[7] == '-') return pf::fecha_desde_iso(t);
    if (t.size() == 8 && digitos(t))
        return pf::fecha_desde_iso(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2));
    // ISO week dates: "YYYY-Www-D" and "YYYYWwwD".
    const bool largo = t.size() == 10 && t[4] == '-' && t[5] == 'W' && t[8] == '-';
    const bool corto = t.size() == 8 && t[4] == 'W';
    if (largo || corto) {
        const std::string anio = t.substr(0, 4), semana = t.substr(largo ? 6 : 5, 2), dia = t.substr(largo ? 9 : 7, 1);
        if (digitos(anio) && digitos(semana) && digitos(dia))
            return fecha_semana(std::stoi(anio), std::stoi(semana), std::stoi(dia));
    }
    return std::nullopt;
}

std::string fecha_legible(const std::optional<Fecha>& valor) { return valor ? pf::texto_dmy(*valor) : "sin fecha"; }
std::string fecha_legible(const Valor& valor) { return fecha_legible(fecha(valor)); }

std::string dinero(const Valor& valor) {
    const auto v = pf::real_desde_valor(valor);
    return pf::dinero_corto(
        v && !std::isnan(*v) ? v : std::optional<double>(),
        {.sufijo_millones = "M", .sufijo_miles = "K", .separar_miles_en_bandas = true, .ausente = "N/D"});
}

std::string normalizar(const Valor& valor) { return pf::forma_comparacion(texto(valor)); }

std::string _ruta_uri(const fs::path& ruta) { return pf::uri_solo_lectura(fs::weakly_canonical(fs::absolute(ruta))); }

std::map<std::int64_t, Registro> _metadatos_oportunidades(const std::vector<Valor>& ids, std::int64_t empresa_id,
                                                          const std::optional<fs::path>& db_path) {
    std::set<std::int64_t> unicos;
    // All ids are converted before the store is opened, so a bad one throws without touching it;
    // the set also removes duplicates.
    for (const auto& v : ids)
        if (!pf::es_nulo(v)) unicos.insert(id_entero(v));
    std::map<std::int64_t, Registro> r;
    if (unicos.empty()) return r;
    const fs::path ruta = db_path && !db_path->empty() ? *db_path : core::database::DB_PATH();
    SQLite::Database con = core::sqlite_context::abrir_lector_existente(
        fs::weakly_canonical(fs::absolute(ruta)), "No se encontró la base: ", ESPERA_METADATOS_MS);
    const std::vector<std::int64_t> lista(unicos.begin(), unicos.end());
    for (std::size_t inicio = 0; inicio < lista.size(); inicio += LOTE) {
        const std::size_t fin = std::min(lista.size(), inicio + LOTE);
        std::string sql = SQL_METADATOS;
        for (std::size_t i = inicio; i < fin; ++i) sql += i == inicio ? "?" : ",?";
        sql += ")\n    ";
        SQLite::Statement st(con, sql);
        st.bind(1, static_cast<int64_t>(empresa_id));
        // Parameter 1 is the company, so ids start at 2. With 401 ids, the second statement binds
        // just one.
        for (std::size_t i = inicio; i < fin; ++i)
            st.bind(static_cast<int>(i - inicio + 2), static_cast<int64_t>(lista[i]));
        while (st.executeStep()) {
            Registro fila = lectura_registros::fila(st);
            // The id is read before the row is moved into the map.
            const std::int64_t id = id_entero(fila["oportunidad_id"]);
            r[id] = std::move(fila);
        }
    }
    return r;
}

EstadoTemporal _estado_temporal(const Fila& registro, const Registro& op, const Registro& meta, Fecha fecha_gestion) {
    EstadoTemporal t;
    const Valor estado_gestion = registro["estado_gestion"], estado_operativo = registro["estado_operativo"];
    const Valor pendiente{std::string("PENDIENTE")};
    t.estado = normalizar(primero({&estado_gestion, &estado_operativo, &op["estado"], &pendiente}));
    const Valor proxima_registro = registro["fecha_proxima_gestion"];
    // The agenda record's date takes precedence over the management record's. The choice is made
    // before parsing, so a non-empty but unreadable first date is not replaced by the second, and
    // control goes on to the metadata.
    if (const auto proxima = fecha(primero({&proxima_registro, &op["proxima_gestion"]}))) {
        t.seccion = "CALENDARIO";
        t.fecha = pf::texto_iso(*proxima);
        // The comparison is strict: an item due on the management day itself is still PROGRAMADA.
        t.tipo = *proxima < fecha_gestion ? "VENCIDA" : "PROGRAMADA";
        t.fuente = "GESTION";
        t.confianza = "PROGRAMADA";
        return t;
    }
    const auto objetivo = fecha(meta["fecha_objetivo"]);
    t.confianza = normalizar(meta["confianza_fuente"]);
    const bool confiable = t.confianza == CONFIANZA_CON_FECHA[0] || t.confianza == CONFIANZA_CON_FECHA[1];
    t.fuente = "DORVA";
    // Both conditions are needed: a target date with any other confidence leaves the item undated.
    if (objetivo && confiable) {
        const Valor familia_v3 = registro["familia_v3"], motor = registro["motor_origen"];
        const std::string familia = normalizar(primero({&meta["familia"], &familia_v3, &motor}));
        t.seccion = "CALENDARIO";
        t.fecha = pf::texto_iso(*objetivo);
        t.tipo = familia == "ANTICIPAR" ? "ESTIMADA" : "ALERTA";
        return t;
    }
    t.seccion = "SIN_FECHA";
    t.tipo = "SIN_FECHA";
    // A confidence that was present is kept even here, for example ALTA without a readable target
    // date.
    if (t.confianza.empty()) t.confianza = "SIN FECHA SUFICIENTEMENTE PRECISA";
    return t;
}

}  // namespace core::servicios::agenda_v6_modelo
