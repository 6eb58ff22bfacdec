#pragma once
// The evidence document of one commercial opportunity: its signal, a Spanish
// narrative written for its evidence type (what the signal says, the figures
// behind it, why it matters for this client, whether current evidence still
// confirms it) and the sales tables that back it. Only reads the store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad_datos.hpp"
#include "core/servicios/evolucion/reactivacion_operativa.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::evidencia_oportunidad_v18 {

namespace ev = core::servicios::evidencia_oportunidad_datos;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

// The evidence document, in the order the dialog lays it out.
struct ExplicacionOportunidad {
    Registro oportunidad;  // the opportunity row, `empresa_id` replaced by its run's company
    std::string tipo;
    std::string titulo;
    std::string familia;
    std::string objeto;
    std::string historia;
    std::string titulo_lectura;
    std::string resumen;
    std::string titulo_comparacion;
    std::string comparacion;
    std::string por_que_importa;
    std::string causa_observable;
    std::string recurrencia;
    std::string nota;
    std::vector<Registro> principal;  // FilaEvidencia rows with the unit columns
    std::vector<Registro> historico;
    std::optional<core::servicios::reactivacion_operativa_v1::ReactivacionCliente> reactivacion;
    std::vector<Registro> historico_pre_reactivacion;  // FilaEvidencia rows without the unit columns
    std::string periodo_anterior;
    std::string periodo_reciente;
    std::string corte;
    std::optional<ev::ContextoCliente12m> contexto_cliente;
    std::optional<Registro> condicion_comercial;
    std::string detalle_titulo;
    std::vector<std::string> detalle_columnas;
    std::vector<Registro> detalle_filas;
    bool alerta_sin_evidencia = false;
    std::string clasificacion_lectura;
};

// Where the builder takes the signal hierarchy, the sales-team intelligence
// and the price engine from; `fuentes_almacen()` gives the program's own.
struct Fuentes {
    ev::JerarquiaSenales jerarquia;
    ev::CargarInteligencia inteligencia;
    ev::MotorPrecio motor_precio;
};
Fuentes fuentes_almacen();

// The document of the opportunity `oid`; nothing when no opportunity has that
// id. Store and conversion errors reach the caller.
std::optional<ExplicacionOportunidad> construir(std::int64_t oid, const std::filesystem::path& db = ev::DB());
std::optional<ExplicacionOportunidad> construir(std::int64_t oid, const std::filesystem::path& db,
                                                const Fuentes& fuentes);

// Unit columns ("P.U.", "C.U.", "Margen/U") are shown for these types only.
bool muestra_unitarios(const std::string& tipo);

// ---- Cells of the evidence tables ----------------------------------------------------
// Columns of the evidence tables; the unit columns follow "Margen %" when shown.
const std::vector<std::string>& COLUMNAS_EVIDENCIA();
const std::vector<std::string>& COLUMNAS_UNITARIAS();
// Money columns and right-aligned columns of the evidence tables.
bool columna_dinero(const std::string& columna);
bool columna_derecha(const std::string& columna);
// "$1,234.50", "-$1,234.50"; "$0.00" for absent, 0 or ""; a text that is no
// number as it is.
std::string _money(const Valor& v);
// The text of one evidence cell for its column.
std::string _cell(const Valor& v, const std::string& columna);
// A detail cell: "—" for absent or "", else the value's plain text.
std::string celda_detalle(const Valor& v);

// ---- Layout of the document ----------------------------------------------------------
// One framed text block: title (may be empty), body and style kind
// ("alerta", "objeto", "historia", "principal", "impacto", "normal").
struct BloqueEvidencia {
    std::string titulo;
    std::string texto;
    std::string estilo;
};
// "<client> · <signal> · <score>/100[ · HECHA| · PERDIDA][ · EVIDENCIA NO VIGENTE]".
std::string cabecera_documento(const ExplicacionOportunidad& x);
// "Familia: ...   ·   Corte: ...   ·   Periodo reciente: ...".
std::string subtitulo_documento(const ExplicacionOportunidad& x);
// The narrative blocks in reading order, only those that have something to say.
std::vector<BloqueEvidencia> bloques_documento(const ExplicacionOportunidad& x);
// The text a block shows: its title, a line break and its body ("—" when empty).
std::string texto_bloque(const BloqueEvidencia& b);
// The title of the history table for an evidence type.
std::string titulo_historico(const std::string& tipo);
inline constexpr const char* TITULO_DETALLE_DEFECTO = "DETALLE QUE EXPLICA LA SEÑAL";
inline constexpr const char* TITULO_EVIDENCIA_CLAVE = "EVIDENCIA CLAVE · operaciones que ayudan a comprobar la lectura";
inline constexpr const char* TITULO_PRE_REACTIVACION = "HISTÓRICO ANTERIOR A LA REACTIVACIÓN · solo contexto";
inline constexpr const char* NOTA_SIN_FACTURA =
    "No existe una factura única persistida que permita atribuir esta señal a un registro concreto. DORVA no "
    "inventará una evidencia que no esté guardada.";
inline constexpr const char* NOTA_SIN_HISTORICO = "No hay histórico transaccional suficiente para este alcance.";

// The whole document as plain text: title, header lines, blocks and tables.
std::string texto_documento(const ExplicacionOportunidad& x);

namespace detalle {

// Everything a narrative reads, and the slots it writes.
struct Entradas {
    SQLite::Database* c = nullptr;
    std::filesystem::path db;
    Fuentes fuentes;
    Registro opp;
    core::servicios::reglas_resolucion_oportunidades_v18::Objetivo target;
    Valor pid;
    bool sin_producto = true;
    std::string tipo;
    std::string signal;
    std::int64_t client = 0;
    Fecha cutoff{};
    // The opportunity is of its company's latest run: its cut is the latest
    // reading. One of an earlier run (a case the latest run no longer lists)
    // is dated at its own cut, never "hoy".
    bool corte_vigente = true;
    Fecha recent_start{};
    Fecha prev_end{};
    Fecha prev_start{};
    std::optional<core::servicios::reactivacion_operativa_v1::ReactivacionCliente> reactivacion;
    Valor fecha_reactivacion;
    ev::Lineas allrows_full, rows_full, allrows, rows, pre_context, recent, prev;
    ev::AgregadoVentas ar, ap;
    ev::FilaInteligencia intel;
    std::optional<ev::ContextoCliente12m> ctx;
    Registro snap;
    std::optional<Registro> condicion;
    std::string obj;

    std::string resumen, comparacion, causa, recurrencia, nota, historia;
    std::string titulo_lectura = "LECTURA DORVA";
    std::string titulo_comparacion = "EVIDENCIA QUE SUSTENTA LA SEÑAL";
    std::string por_que_importa;
    ev::Lineas principal, hist;
    std::string detalle_titulo;
    std::vector<std::string> detalle_columnas;
    std::vector<Registro> detalle_filas;
    bool alerta_sin_evidencia = false;
    std::string clasificacion_lectura;

    // The client's lines of every product (or of the target product) dated
    // inside the bounds and since the reactivation, read without a line cap.
    ev::Lineas lineas_periodo(Fecha desde, Fecha hasta, bool del_producto) const;
};

// Narratives, one per evidence type; each overwrites only the slots it fills.
void narrativa_general(Entradas& e);
void narrativa_margen_negativo(Entradas& e);
void narrativa_margen_deteriorado(Entradas& e);
void narrativa_precio(Entradas& e);
void narrativa_cross_sell(Entradas& e);
void narrativa_recompra_proxima(Entradas& e);
void narrativa_proxima_compra(Entradas& e);
void narrativa_producto_sin_recompra(Entradas& e);
void narrativa_recuperar_cliente(Entradas& e);
void narrativa_recompra_vencida(Entradas& e);
void narrativa_caida_facturacion(Entradas& e);

// Sort keys of the evidence rows (every ordering using them is stable).
double _loss_order_key(const ev::FilaVentaElegible& f);  // margin, 0 when unreadable
double _pct_order_key(const ev::FilaVentaElegible& f);   // margin %, 999 when absent
std::int64_t _days_order_key(const Registro& fila);      // "Días sin compra" when whole, else -1
double _drop_share_key(const Registro& fila);            // "% de la caída" read back, "N/D" as 0
Fecha _line_date_key(const ev::FilaVentaElegible& f);    // the date, the earliest date when unreadable

// The engine's window in days named by a recommended action ("próximos 12
// días", any case and accents); nothing when it names none.
std::optional<std::int64_t> dias_ventana_motor(const std::string& accion);

// The document from the inputs and the slots the narrative filled.
ExplicacionOportunidad ensamblar(Entradas& e);

// ".0f", ".1f", "+.1f" with halves to even; `capitalize` over Unicode.
std::string f0(double v);
std::string f1(double v);
std::string f1_signo(double v);
std::string capitalizar(const std::string& s);
std::string o_bien(const std::string& s, const std::string& alternativa);
// The first `n` lines of a list.
ev::Lineas primeras(const ev::Lineas& l, std::size_t n);
// "Periodo anterior: dd/mm/yyyy a dd/mm/yyyy · periodo reciente: ... a ...."
std::string texto_periodos(const Entradas& e);
// Characters 9-10, 6-7 and 1-4 of a "yyyy-mm-dd..." text joined by "/";
// positions past the end give nothing.
std::string dia_mes_anio(const std::string& iso);
std::string texto(const Valor& v);

}  // namespace detalle

}  // namespace core::servicios::evidencia_oportunidad_v18
