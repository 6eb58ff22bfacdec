#pragma once
// What the stored state of an opportunity really means: the signal
// vocabulary, the product an opportunity targets (from stored data only), the
// verdict on an automatic closure and the effective state users see, and the
// maintenance passes that audit, reopen and annotate refuted closures.
//
// Every query probes which tables and columns exist first, so the rules run on
// any generation of the commercial database. The rule functions work on the
// caller's connection and only read; the passes open their own.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace core::servicios::reglas_resolucion_oportunidades_v18 {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION_REGLAS = "REGLAS_RESOLUCION_OPORTUNIDADES_INTEGRAL_20261030";

// The commercial database the passes use by default.
std::filesystem::path DB();

// Patterns in normalised form (see `norm`).
inline constexpr std::array<std::string_view, 7> PRODUCT_PATTERNS{"PRODUCTO SIN RECOMPRA",
                                                                  "SKU ABANDON",
                                                                  "RECOMPRA CLIENTE + SKU",
                                                                  "PROXIMA RECOMPRA CLIENTE + SKU",
                                                                  "PROXIMA RECOMPRA",
                                                                  "CROSS-SELL",
                                                                  "CROSS SELL"};
inline constexpr std::array<std::string_view, 5> METRIC_PATTERNS{
    "MARGEN NEGATIVO", "MARGEN DETERIORADO", "CAIDA DE FACTURACION", "CAIDA FACTURACION", "BRECHA DE PRECIO"};
inline constexpr std::array<std::string_view, 3> CLIENT_RECOVERY_PATTERNS{
    "RECUPERAR CLIENTE", "PROXIMA COMPRA DEL CLIENTE", "PROXIMA COMPRA CLIENTE"};
// Evaluation outcomes after which the problem is still open / solved.
inline constexpr std::array<std::string_view, 3> OPEN_EVOLUTION{"RECUPERACION_PARCIAL", "SIGUE_PENDIENTE", "EMPEORO"};
inline constexpr std::array<std::string_view, 1> CLOSED_EVOLUTION{"RECUPERADO"};

// ---- Vocabulary --------------------------------------------------------------

// True unless null, false, zero, or the empty text ("0" is present).
bool presente(const Valor& v);
// Null, "", 0 (any number type), false or the text "0": no product id.
bool id_vacio(const Valor& v);
// The value as text: texts as they are, integers as digits, reals in their
// shortest form, booleans as "True"/"False"; missing as "".
std::string como_texto(const Valor& v);

// NFKD with combining marks dropped, upper case, white-space runs as one
// blank, trimmed; anything not present gives "".
std::string norm(const Valor& v);
std::string norm(std::string_view v);

// A table (not a view) of that name exists.
bool exists(SQLite::Database& c, const std::string& t);
// Its column names; empty when the table does not exist.
std::set<std::string> cols(SQLite::Database& c, const std::string& t);

// The user name of the automatic closing process ("TORVANE (AUTOMÁTICO)"):
// `vocabulario_casos::es_proceso_automatico`.
bool automatic_user(const Valor& v);

// `detector`, `familia`, `clase_prioridad_negocio`, `incidencia_etiqueta`
// joined by blanks, normalised.
std::string texto_senal(const Registro& opp);
bool product_specific(const Registro& opp);
bool metric_specific(const Registro& opp);
bool client_recovery(const Registro& opp);

// ---- Target product -----------------------------------------------------------

struct Objetivo {
    Valor producto_id_orbel;  // null when no source held an id
    std::string sku;
    std::string producto;
    std::string fuente;  // "oportunidades.producto_id_orbel", "evolucion_oportunidades.snapshot_json",
                         // a table's name, or "NO_DISPONIBLE"
    bool operator==(const Objetivo&) const = default;
};

inline constexpr const char* FUENTE_OPORTUNIDAD = "oportunidades.producto_id_orbel";
inline constexpr const char* FUENTE_SNAPSHOT = "evolucion_oportunidades.snapshot_json";
inline constexpr const char* FUENTE_NO_DISPONIBLE = "NO_DISPONIBLE";

// ---- Reads shared by many evaluations ------------------------------------------

// The reads of the rules over one connection for one data state: the catalogue
// is asked once, each query is prepared once, and what depends only on its
// arguments (a product's data, a run's cut) is read once. Every rule function
// below takes one; the overloads on a bare connection make a fresh one per call.
class Consultas {
public:
    explicit Consultas(SQLite::Database& c);
    ~Consultas();
    Consultas(const Consultas&) = delete;
    Consultas& operator=(const Consultas&) = delete;

    SQLite::Database& con;

    // A table (not a view) of that name exists.
    bool existe(const std::string& tabla);
    // Its column names; empty when the table does not exist.
    const std::set<std::string>& columnas(const std::string& tabla);
    // The tables of the catalogue (not the sqlite_ ones), in catalogue order.
    const std::vector<std::string>& tablas();
    // The first row of a query with bound parameters, or nothing. The
    // statement is prepared at its first use and kept.
    std::optional<Registro> primera_fila(const std::string& sql, const std::vector<Valor>& parametros);
    // Every row of such a query.
    std::vector<Registro> filas(const std::string& sql, const std::vector<Valor>& parametros);

    // Remembered answers of pure lookups (filled by the rules).
    std::map<std::pair<Valor, Valor>, Objetivo> productos;
    std::map<Valor, std::string> cortes;

private:
    SQLite::Statement& sentencia(const std::string& sql, const std::vector<Valor>& parametros);

    std::map<std::string, bool> existe_;
    std::map<std::string, std::set<std::string>> columnas_;
    std::optional<std::vector<std::string>> tablas_;
    std::map<std::string, std::unique_ptr<SQLite::Statement>> sentencias_;
};

// The product the opportunity targets: its own id, else the snapshot of the
// latest evolution row of its key, else a linked row of another table.
Objetivo resolver_objetivo(SQLite::Database& c, const Registro& opp);
Objetivo resolver_objetivo(Consultas& q, const Registro& opp);

namespace detalle {
// Completes a candidate id or code from `productos` (`fuente` left empty).
Objetivo _product_meta(SQLite::Database& c, const Valor& pid, const Valor& sku);
Objetivo _product_meta(Consultas& q, const Valor& pid, const Valor& sku);
// Integer of a whole number, a digits text or a real cut toward zero; the
// value unchanged when it does not convert.
Valor a_entero_o_igual(const Valor& v);
}  // namespace detalle

// ---- Closure verdict and effective state ------------------------------------------

struct Veredicto {
    std::string resultado;  // "NO_APLICA", "MANUAL", "VALID", "INVALID", "UNKNOWN"
    std::string motivo;
    Objetivo objetivo;
    std::optional<std::string> fuente;  // absent for NO_APLICA and MANUAL
    std::optional<Registro> venta;      // the newest eligible sale of a VALID sale rule
};

// The newest `evolucion_oportunidades` row of the key (estado_evolucion_despues,
// evolucion_comercial, snapshot_json, carga_id as present); an empty after-state
// is taken from the snapshot's `estado_despues`. Nothing without table, key or row.
std::optional<Registro> latest_evolution(SQLite::Database& c, const Valor& key);
std::optional<Registro> latest_evolution(Consultas& q, const Valor& key);
// The same among the key's rows of one load (any load when `carga_id` is empty).
std::optional<Registro> latest_evolution(Consultas& q, const Valor& key, const Valor& carga_id);
// The newest `seguimiento` row of the opportunity (latest readable date, then id).
std::optional<Registro> _last_tracking(SQLite::Database& c, const Valor& oid);
std::optional<Registro> _last_tracking(Consultas& q, const Valor& oid);
// The client's real sales (the real-sale clause of the sales classification:
// VENTA, positive quantity and net sale, document neither cancelled nor
// annulled, not classified as a bonus) on or after the detection date, or
// after the data cut of the run that detected it, of the target product when
// one is given; newest first. Empty on any failure.
std::vector<Registro> _eligible_sales(SQLite::Database& c, const Registro& opp, const Objetivo* target = nullptr);
std::vector<Registro> _eligible_sales(Consultas& q, const Registro& opp, const Objetivo* target = nullptr);

Veredicto evaluar_cierre_automatico(SQLite::Database& c, const Registro& opp);
Veredicto evaluar_cierre_automatico(Consultas& q, const Registro& opp);
// "PENDIENTE" for a refuted automatic closure; else the stored state
// ("PENDIENTE" when empty).
std::pair<std::string, Veredicto> estado_efectivo(SQLite::Database& c, const Registro& opp);
std::pair<std::string, Veredicto> estado_efectivo(Consultas& q, const Registro& opp);

// ---- Maintenance passes ----------------------------------------------------------

struct DetalleCierre {
    Valor oportunidad_id;
    Valor clave;
    Valor detector;
    std::string resultado;
    std::string motivo;
};
struct ResultadoAuditoria {
    std::int64_t evaluados = 0;
    std::int64_t validos = 0;
    std::int64_t invalidos = 0;
    std::int64_t desconocidos = 0;
    std::vector<DetalleCierre> detalle;
};
struct ResultadoCorreccion {
    std::int64_t corregidos = 0;
};
struct ResultadoHistorico {
    std::int64_t registradas = 0;
};

inline constexpr const char* MARCA_REAPERTURA = "%REAPERTURA AUTOMATICA V18%";
inline constexpr const char* MARCA_CORRECCION = "%CORRECCION AUTOMATICA POR CONDICION ESPECIFICA%";

// Counts the judged automatic closures of the latest opportunity of every key.
// Read-only; zero record without file or table.
ResultadoAuditoria auditar_cierres(const std::filesystem::path& db = DB());
// Reopens the latest opportunity of a key whose automatic closure is invalid
// (state PENDIENTE, result cleared, one automatic follow-up row), when the
// case's rule says that closure is still its action in force
// (`ciclo_casos::decidir_movimiento_del_sistema`): a person's word on it
// stands. One transaction.
ResultadoCorreccion corregir_cierres_invalidos(const std::filesystem::path& db = DB());
// Appends to an open current opportunity a correction row (PENDIENTE) citing
// the newest earlier invalid automatic closure of its key, when the case's
// rule lets the program write on it: a case a person holds open by an action
// of theirs, or closed, gets none (`ciclo_casos::decidir_movimiento_del_sistema`).
// One transaction.
ResultadoHistorico registrar_correcciones_historicas(const std::filesystem::path& db = DB());

}  // namespace core::servicios::reglas_resolucion_oportunidades_v18
