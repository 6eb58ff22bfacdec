#pragma once
// The sales team's data: how the team services open the commercial database
// and check its schema, the seller label of a sale line, per-seller sales of
// an interval, the append-only log of responsible persons per opportunity key
// and the supervision list built from it.
//
// Sales are credited to the seller written on each sale line; the person made
// responsible for an opportunity is a separate, administrative fact and never
// moves sales between sellers.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_capas.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/servicios/reglas/margen_negativo_ventana.hpp"

namespace SQLite {
class Database;
}
namespace core::servicios::ciclo_casos {
class Decision;
}

namespace core::servicios::equipo_gerencial {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* SIN_VENDEDOR = "SIN VENDEDOR IDENTIFICADO";
inline constexpr const char* VERSION = "MI_EQUIPO_GERENCIAL_V1_2_IDENTIDAD_PUBLICO_20261031";

// Busy timeout of every team connection, reader or writer.
inline constexpr int ESPERA_EQUIPO_MS = 20000;

// ---- Data access ----------------------------------------------------------

// Opens the existing database (made absolute and normalised) read-only
// ("file:...?mode=ro") or read-write ("?mode=rw"), 20 s busy timeout, foreign
// keys on. Never creates a file: ErrorArchivoNoEncontrado
// "No existe base de datos: " + absolute path.
SQLite::Database conectar(const std::optional<std::filesystem::path>& db_path = std::nullopt, bool lectura = true);

// Raises ErrorEjecucion when a required table (ventas, clientes,
// oportunidades, ejecuciones_orbel, seguimiento) is missing, or when
// oportunidades lacks clave_oportunidad. Creates and alters nothing.
void validar_esquema(SQLite::Database& con);

// True when a client's business name is a generic walk-in name: trimmed of
// spaces and fully upper-cased (accents kept), it begins with one of
// PREFIJOS_MOSTRADOR. Null reads as empty, which is not generic.
inline constexpr std::string_view PREFIJOS_MOSTRADOR[] = {
    "PUBLICO EN GENERAL", "PÚBLICO EN GENERAL", "PUBLICO GENERAL",  "CONSUMIDOR FINAL",
    "CLIENTE MOSTRADOR",  "VENTA MOSTRADOR",    "CLIENTE GENERICO",
};
bool es_nombre_mostrador(const Valor& razon_social);

// The read connection of the team's read steps: the caller's, so that every
// step of one screen load reads the same snapshot, or, when none is given, a
// read-only connection opened from `db_path` at its first use (a step that
// needs no data opens nothing).
class LecturaEquipo {
public:
    explicit LecturaEquipo(SQLite::Database& con);
    explicit LecturaEquipo(std::optional<std::filesystem::path> db_path);
    ~LecturaEquipo();
    SQLite::Database& con();

    // What one layer read for the next ones of the same load (equipo_pasada).
    struct Compartido {
        std::int64_t empresa = 0;
        std::string corte;
        std::vector<std::int64_t> clientes;
        std::shared_ptr<const void> datos;  // nothing: the layers read client by client
    };
    std::optional<Compartido> compartido;
    bool pasada_permitida = true;  // false: the layers always read client by client

private:
    SQLite::Database* con_ = nullptr;
    std::optional<std::filesystem::path> ruta_;
    std::unique_ptr<SQLite::Database> propia_;
};

// Per-seller sales of an interval (base columns; the summary adds the rest).
struct FilaVendedor {
    std::string vendedor;
    double ventas = 0.0;                 // VENTA and AJUSTE net sales
    std::int64_t clientes = 0;           // distinct non-walk-in clients of VENTA lines
    std::int64_t documentos = 0;         // distinct documents of VENTA lines
    costo_agrupado::CostoLineas costos;  // what its lines say of their cost
    double utilidad_temporal = 0.0;      // sum of venta_neta - costo_total, nulls as 0
    std::int64_t lineas_venta = 0;       // VENTA lines
    // Filled by the summary.
    std::optional<double> venta_anterior;
    std::optional<double> utilidad;
    std::optional<double> margen;
    std::optional<double> ticket;
};

// ---- Responsible assignments ----------------------------------------------

// Appends one ASIGNAR event (non-blank responsible) or RETIRAR event (blank
// or none) for the key of the opportunity, in one immediate transaction; a
// withdrawal is recorded also for a key without any event (or without an
// owner). A walk-in label's case is refused either way, and nothing is
// stored. What the event does is asked first (`ciclo_casos::decidir_movimiento`,
// `decidir_retiro`); `retirado`, when given, receives the owner a withdrawal
// ended (none: nobody held the case). Returns true when stored; raises
// ErrorValor / ErrorEjecucion otherwise.
bool registrar_asignacion(std::int64_t empresa_id, std::int64_t oportunidad_id,
                          const std::optional<std::string>& responsable, const std::string& nota = "",
                          const std::optional<std::filesystem::path>& db_path = std::nullopt,
                          std::optional<std::string>* retirado = nullptr);

struct FilaHistorialAsignacion {
    std::int64_t asignacion_id = 0;
    std::string fecha_registro;
    std::string accion;
    std::optional<std::string> responsable;
    std::optional<std::string> nota;
};

namespace detalle {
// The store code of the assignment log, shared by every writer of
// `equipo_asignaciones` (each keeps its own checks and messages).
// The key of the opportunity as stored, when it belongs to a run of the company.
std::optional<std::string> clave_asignacion(SQLite::Database& con, std::int64_t empresa_id,
                                            std::int64_t oportunidad_id);
struct EventoAsignacion {
    std::optional<std::string> responsable;
    std::string accion;
};
// The latest event of the company's key (highest asignacion_id).
std::optional<EventoAsignacion> ultimo_evento_asignacion(SQLite::Database& con, std::int64_t empresa_id,
                                                         const std::string& clave);
// The owner of the key's episode in force (`ciclo_casos::responsable_del_episodio`).
std::optional<std::string> responsable_vigente(SQLite::Database& con, std::int64_t empresa_id,
                                               const std::string& clave);
// A withdrawal of a walk-in label's case clears the owner a store kept from
// before walk-in assignments were refused: it is stored when the key's
// newest event is an assignment, and refused with
// `clientes_gestionables::MENSAJE_NO_GESTIONABLE` otherwise, as a new
// assignment is (there is no owner to end, and no screen lists the case).
void rechazar_retiro_si_no_gestionable(SQLite::Database& con, std::int64_t empresa_id, const std::string& clave,
                                       std::int64_t oportunidad_id);
// Appends the one event `decision` says for its key
// (`ciclo_casos::EscritorAsignaciones::guardar`) on the key's newest
// opportunity; fecha_registro by the column default.
void anotar_evento_asignacion(SQLite::Database& con, const ciclo_casos::Decision& decision, std::int64_t empresa_id,
                              std::int64_t oportunidad_id, const std::optional<std::string>& nota);
}  // namespace detalle

// The owner of the opportunity's case in force, nothing when it has none (or
// no stable key): what a withdrawal would end, for a caller that words it.
std::optional<std::string> responsable_del_caso(std::int64_t empresa_id, std::int64_t oportunidad_id,
                                                const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The console's words for a withdrawal recorded on a case without an owner.
inline constexpr const char* RETIRO_SIN_RESPONSABLE = "La oportunidad no tenía responsable; se registró el retiro.";

// Events of the key for the company, newest first; empty without the table.
std::vector<FilaHistorialAsignacion> historial_asignaciones(
    std::int64_t empresa_id, const std::string& clave,
    const std::optional<std::filesystem::path>& db_path = std::nullopt);

// Checks the base schema, then creates the assignment table and its index
// when missing. Commits nothing.
bool migrar_asignaciones(SQLite::Database& con);

// ---- Sales-team summary ----------------------------------------------------

inline constexpr const char* TODOS = "TODOS";
inline constexpr const char* AVISO_SIN_VENTAS = "Todavía no existen ventas clasificadas.";
inline constexpr const char* AVISO_SIN_ASIGNACIONES = "Falta instalar la tabla gerencial de asignaciones.";
inline constexpr std::int64_t DIAS_MES_ACTUAL = -1;
inline constexpr int MAX_CLIENTES = 250;

struct FilaClienteEquipo {
    std::string vendedor;
    std::optional<std::int64_t> cliente_id_orbel;
    std::optional<std::string> cliente;
    double ventas = 0.0;
    std::int64_t dias_con_compra = 0;
    std::optional<std::string> ultima_compra;  // null with only AJUSTE lines
};

struct FilaMesEquipo {
    std::string vendedor;
    std::string mes;  // "YYYY-MM"
    double ventas = 0.0;
};

// The team's summary of a period. Without any VENTA line of the company only
// `aviso` (AVISO_SIN_VENTAS) and the empty lists are meaningful: `con_ventas`
// is false and the other fields stay unset.
struct ModeloEquipo {
    bool con_ventas = false;
    std::string aviso;
    std::optional<std::string> inicio;
    std::optional<std::string> fin;  // the period's end: the latest sale, or today for "Mes actual" on current data
    std::optional<std::string> ultima_venta;  // the data's cut: the latest VENTA day
    std::optional<std::string> corte_oportunidades;
    // The period starts after the latest sale loaded ("Mes actual" before its
    // first load): it holds no sale to draw a figure from.
    bool periodo_sin_ventas() const { return con_ventas && inicio && ultima_venta && *ultima_venta < *inicio; }
    bool periodo_es_mes_actual = false;
    std::optional<std::string> periodo_anterior_inicio;
    std::optional<std::string> periodo_anterior_fin;
    std::optional<std::int64_t> ejecucion_id;
    std::vector<FilaVendedor> vendedores;
    std::vector<std::string> nombres_vendedores;
    std::vector<Registro> oportunidades;  // rows of the latest run
    std::vector<Registro> supervision;    // opportunity rows plus the assignment keys
    // The open cases and the closed ones neither list holds
    // (`OportunidadesSupervision::abiertos_sin_fila`, `cerrados_sin_fila`).
    std::vector<Registro> abiertos_sin_fila;
    std::vector<Registro> cerrados_sin_fila;
    std::vector<FilaClienteEquipo> clientes;
    std::vector<FilaMesEquipo> meses;
    double total_ventas = 0.0;
    std::int64_t clientes_unicos = 0;
    double venta_sin_vendedor = 0.0;

    // Added by the explanation layers (each returns a copy of the model).
    // Once a layer ran, each capas_* vector has one entry per row of its list.
    std::vector<equipo_capas::CapaOportunidad> capas_oportunidades;
    std::vector<equipo_capas::CapaOportunidad> capas_supervision;
    std::optional<equipo_capas::InteligenciaV3> inteligencia_v3;
    std::optional<equipo_capas::DiagnosticoV32> diagnostico_v32;
    // The results after management; its cases are the supervision rows.
    std::optional<equipo_capas::ResumenResultados> resultados_v33;
};

// Where each open case of the model stands, one per case (`caso_abierto`):
// its row of the latest run, else the supervision row of its key, else its row
// among the open cases neither list holds; the one count of open cases, in
// that order.
struct PosicionCaso {
    enum class Lista { oportunidades, supervision, abiertos_sin_fila } lista;
    std::size_t fila = 0;
};
std::vector<PosicionCaso> posiciones_casos_abiertos(const ModeloEquipo& m);

// The model's cases as every screen of MI EQUIPO counts them: the open ones
// (`posiciones_casos_abiertos`) split by whether an owner holds them, the
// owned ones overdue (a next management before `hoy`, "YYYY-MM-DD") or
// without a next date, and the closed ones (`ciclo_casos::casos_cerrados`:
// the rows marked "caso_cerrado", one per key). With `vendedor` (a name; none
// or TODOS: everyone) the owned counts are that owner's.
struct ConteoCasos {
    std::int64_t abiertos = 0, sin_responsable = 0, con_responsable = 0;
    std::int64_t vencidas = 0, sin_proxima_fecha = 0;
    std::int64_t cerrados = 0, hechos = 0, perdidos = 0;
};
// The positions of the open cases an owner holds (of `vendedor`), in the
// order of `posiciones_casos_abiertos`: the lists DIRECCIÓN's signals open.
std::vector<const Registro*> casos_con_responsable(const ModeloEquipo& m,
                                                   const std::optional<std::string>& vendedor = std::nullopt);
ConteoCasos contar_casos(const ModeloEquipo& m, const std::string& hoy,
                         const std::optional<std::string>& vendedor = std::nullopt);

// Gives every opportunity and supervision row its (empty) layer additions.
inline void asegurar_capas(ModeloEquipo& m) {
    m.capas_oportunidades.resize(m.oportunidades.size());
    m.capas_supervision.resize(m.supervision.size());
}

// The read-only summary of the sales team. `dias`: n > 0 the n days ending at
// the latest VENTA date, 0 (or none) the whole history, -1 the month of the
// latest sale. `vendedor` (a seller label, or TODOS / none) narrows only the
// client list.
ModeloEquipo resumen_gerencial(std::int64_t empresa_id = 1, std::optional<std::int64_t> dias = 90,
                               const std::optional<std::string>& vendedor = std::string(TODOS),
                               const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The same on an open connection (opened by `conectar`, which registers the
// functions the queries use).
ModeloEquipo resumen_gerencial(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> dias,
                               const std::optional<std::string>& vendedor);

// What OPERACIÓN, the management impact and other readers take of the
// summary: the latest run's opportunities and the supervision list, exactly as
// `resumen_gerencial` gives them (it reads them through this), without reading
// the period's lines. Without any VENTA line of the company `fin` is unset and
// both lists are empty.
struct OportunidadesSupervision {
    std::optional<std::string> fin;  // the latest VENTA date, the end of every period of the summary
    std::optional<std::int64_t> ejecucion_id;
    std::optional<std::string> corte_oportunidades;
    std::vector<Registro> oportunidades;  // rows of the latest run
    std::vector<Registro> supervision;    // opportunity rows plus the assignment keys
    // The open cases of the latest run (`ciclo_casos::contar_abiertos`); every
    // row above carries "caso_abierto" and "caso_cerrado", whether its key is
    // one of them or of the closed cases (`ciclo_casos::casos_cerrados`), and
    // "cerrado_por_dorva", whether DORVA's closure holds its case (a person's
    // HECHO or PERDIDO on it is then a word on that closure).
    std::int64_t casos_abiertos = 0;
    // The open cases neither list holds (a case a person is working that the
    // run does not list and nobody assigned): the case's newest opportunity,
    // with its case's estado and proxima_gestion and "caso_abierto" true.
    // With both lists they make up exactly the `casos_abiertos` cases.
    std::vector<Registro> abiertos_sin_fila;
    // The same for the closed cases (`ciclo_casos::casos_cerrados`), marked
    // "caso_cerrado" as the rows above are: a case DORVA closed that the run
    // no longer lists and nobody assigned.
    std::vector<Registro> cerrados_sin_fila;
};
OportunidadesSupervision oportunidades_supervision(std::int64_t empresa_id = 1,
                                                   const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The same on an open connection (opened by `conectar`). Without
// `con_supervision` the supervision list stays empty and nothing is read for it.
OportunidadesSupervision oportunidades_supervision(SQLite::Database& con, std::int64_t empresa_id,
                                                   bool con_supervision = true);

namespace detalle {

struct Periodos {
    std::string inicio, fin;
    std::optional<std::string> anterior_inicio, anterior_fin;
};
// The period and the previous one ending on `fin` (the latest sale; today
// for "Mes actual" on current data); `primera` is the earliest VENTA/AJUSTE
// date, used for the whole history (dias 0). "Mes actual" is compared with
// the same days of the month before up to `corte` (the latest sale), and
// with nothing while the month holds no sale.
Periodos periodos(const std::string& fin, std::int64_t dias, const std::string& primera,
                  const std::optional<std::string>& corte = std::nullopt);

// The company's sellers whatever the period: those with a positive sale in
// the DIAS_VENDEDORES_RECIENTES days to `corte`, and those holding a seller
// goal for the month of `corte` or of `hoy` (the data's today).
inline constexpr int DIAS_VENDEDORES_RECIENTES = 90;
std::set<std::string> vendedores_de_la_empresa(SQLite::Database& con, std::int64_t empresa_id,
                                               core::plataforma::Fecha corte, core::plataforma::Fecha hoy);

// What the summary reads of one period's lines (VENTA and AJUSTE of the
// company, both days included): the per-seller rows of _ventas_intervalo, the
// distinct non-walk-in clients who bought (clientes_unicos), the rows of
// _clientes_por_vendedor for `vendedor` and of _meses_por_vendedor; all from
// one read of the period's lines in the order of the date index, the order in
// which each of those queries adds them up.
struct LineasPeriodo {
    std::vector<FilaVendedor> vendedores;
    std::int64_t clientes_unicos = 0;
    std::vector<FilaClienteEquipo> clientes;
    std::vector<FilaMesEquipo> meses;
};
LineasPeriodo _lineas_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::string& inicio,
                              const std::string& fin, const std::optional<std::string>& vendedor);

// Opportunity rows of the run, manageable and operationally visible, by score.
// `ventana` (optional) answers the negative-margin rule for the whole read.
std::vector<Registro> _oportunidades_actuales(SQLite::Database& con, std::int64_t empresa_id, std::int64_t ejecucion_id,
                                              margen_negativo_ventana::MargenNegativoVentana* ventana = nullptr);
std::vector<FilaClienteEquipo> _clientes_por_vendedor(SQLite::Database& con, std::int64_t empresa_id,
                                                      const std::string& inicio, const std::string& fin,
                                                      const std::optional<std::string>& vendedor = std::nullopt);
std::vector<FilaMesEquipo> _meses_por_vendedor(SQLite::Database& con, std::int64_t empresa_id,
                                               const std::string& inicio, const std::string& fin);

// The database path: `db_path` when given, else the shared commercial database.
std::filesystem::path _ruta(const std::optional<std::filesystem::path>& db_path = std::nullopt);
// Absolute, normalised path of `db_path` (or the shared database).
std::filesystem::path ruta_absoluta(const std::optional<std::filesystem::path>& db_path);
// "COALESCE(NULLIF(TRIM(<expr>), ''), 'SIN VENDEDOR IDENTIFICADO')". `expresion`
// is program text (a column), never data.
std::string _nombre_vendedor(std::string_view expresion);
// Registers EQUIPO_NOMBRE_MOSTRADOR(nombre) (1/0) on the connection.
void registrar_funciones(SQLite::Database& con);
// Rows of a query with bound parameters, as records.
std::vector<Registro> _fetch(SQLite::Database& con, const std::string& sql, const std::vector<Valor>& parametros = {});
// Seller rows of the calendar dates inicio..fin (ISO), in seller-label order.
std::vector<FilaVendedor> _ventas_intervalo(SQLite::Database& con, std::int64_t empresa_id, const std::string& inicio,
                                            const std::string& fin);
// Follow-up columns estado, proxima_gestion, ultima_gestion of the key of the
// opportunity alias "o" over the runs of run alias "e"'s company.
std::string columnas_seguimiento();
// The case rule on both lists: each row's estado and proxima_gestion those of
// its key's episode in force (PENDIENTE and none for a new episode after a
// closure), "caso_abierto" set, the one count of open cases and the rows of
// the open cases neither list holds.
void _estados_de_caso(SQLite::Database& con, std::int64_t empresa_id, OportunidadesSupervision& r);
// Supervision rows: one per key whose latest event is ASIGNAR, newest first,
// with the days of their assignment and latest follow-up in the data's
// calendar (`dia_asignacion`, `dia_ultima_gestion`).
std::vector<Registro> _supervision(SQLite::Database& con, std::int64_t empresa_id,
                                   const std::vector<Registro>& oportunidades,
                                   margen_negativo_ventana::MargenNegativoVentana* ventana = nullptr);
// A supervision row's reference day (ISO): the later of its latest
// follow-up's day and its assignment's, each as the data's calendar places it
// (`dia_ultima_gestion`, `dia_asignacion`, which `_supervision` adds); a row
// without them reads the days of `ultima_gestion` and `fecha_asignacion`.
// None when it has neither.
std::optional<std::string> dia_referencia(const Registro& fila);
// Adds fecha_referencia, venta_posterior_observada, tiene_datos_posteriores.
// Client ids are read in batches of `lote` (500) per statement; returns the
// number of statements run.
int _ventas_posteriores(SQLite::Database& con, std::int64_t empresa_id, std::vector<Registro>& supervisiones,
                        const std::string& corte, std::size_t lote = 500);

}  // namespace detalle

}  // namespace core::servicios::equipo_gerencial
