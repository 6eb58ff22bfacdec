#pragma once
// Validation summary of one sales file: normalises and classifies the source
// table, then counts what the validation screen shows (lines per movement
// kind, clients, products, period, amounts, validity percentages, the
// capabilities of each engine family and the table of movement kinds).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/entrada/calidad_datos_celdas.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/tabla_celdas.hpp"

namespace core::validador {

using core::mapeador::Propuestas;
using core::plataforma::ColumnaCeldas;
using core::plataforma::TablaCeldas;

struct Capacidades {
    bool recuperar = false;
    bool crecer = false;
    bool proteger = false;
    bool anticipar = false;
};

struct ResumenValidacion {
    nlohmann::ordered_json calidad_datos = nlohmann::ordered_json::object();
    std::int64_t filas_archivo = 0;
    std::int64_t clientes = 0;
    std::int64_t productos = 0;
    std::string fecha_minima = "-";
    std::string fecha_maxima = "-";
    // The amounts of the lines that will be stored: sale and adjustment lines
    // with a readable date.
    double venta_neta = 0.0;
    // Missing when no such line carries a value (no such column).
    std::optional<double> venta_con_impuestos;
    // The sale and adjustment lines left out for want of a readable date, and
    // their amounts (not in the two above).
    std::int64_t lineas_sin_fecha = 0;
    double venta_neta_sin_fecha = 0.0;
    double venta_con_impuestos_sin_fecha = 0.0;
    double fechas_validas_pct = 0.0;
    double clientes_validos_pct = 0.0;
    double productos_validos_pct = 0.0;
    double venta_valida_pct = 0.0;
    std::int64_t lineas_venta = 0;
    std::int64_t lineas_ajuste = 0;
    std::int64_t lineas_excluir = 0;
    std::int64_t lineas_revisar = 0;
    std::int64_t errores_criticos = 0;
    Capacidades capacidades;
    // No sale line of the file carries a quantity: every capability it
    // limits says so (the engines count only sales with a quantity).
    bool sin_cantidad = false;
    // Which analyses the file cannot feed and why ("" when it feeds them).
    std::string aviso_analisis;
    // Why the commit would store nothing of the file, known before it (no
    // importable line has a readable date, or none a readable net sale):
    // "" when it can be stored. The notices then say what would be read.
    std::string rechazo;
    // How the file was read where it matters before the commit: columns read
    // by their own convention, unreadable values and undated lines, each
    // counted (normalizador::avisos_lectura).
    std::vector<std::string> avisos_lectura;
    // The decided columns whose other readings the user may choose, and
    // the columns whose reading the user must choose: the commit waits.
    std::vector<core::normalizador::LecturaOfrecida> lecturas_elegibles;
    std::vector<core::normalizador::LecturaOfrecida> lecturas_por_elegir;
    // Whether the field's column waits for the user's reading: none of its
    // ambiguous cells is read yet, so its share of valid cells says nothing.
    bool espera_lectura(const std::string& campo) const {
        for (const auto& p : lecturas_por_elegir)
            if (p.campo == campo) return true;
        return false;
    }
    // The values written in the file that cannot be read (their notices say
    // which and what becomes of their lines): the file is not ready without a word.
    std::int64_t valores_ilegibles = 0;
};

struct FilaMovimientos {
    std::string tipo_documento;    // "" when missing
    std::string estado_documento;  // "" when missing
    std::string tratamiento;
    std::int64_t lineas = 0;
};

struct Validacion {
    ResumenValidacion resumen_validacion;
    std::vector<FilaMovimientos> tabla_movimientos;
    TablaCeldas clasificado;  // carries the attribute "calidad_datos_v3"
    // What the commit keeps for the company, and what still waits for a choice.
    calidad_datos_v3::LecturasCarga lecturas;
};

nlohmann::ordered_json a_json(const ResumenValidacion& r);
nlohmann::ordered_json a_json(const std::vector<FilaMovimientos>& filas);

// One key per row: id (or name) of the client / sku (or name) of the
// product, trimmed; "" when neither is there.
std::vector<std::string> crear_clave_cliente(const TablaCeldas& dataframe);
std::vector<std::string> crear_clave_producto(const TablaCeldas& dataframe);
// 100 x share of present values, one decimal (halves to even); 0.0 without rows.
double porcentaje_valido(const ColumnaCeldas& serie);

// The engines count only real sales: current VENTA lines with a quantity and
// a net amount above zero. For a classified table without one, the sentence
// that says so and why (credit notes only, no quantities, ...); "" otherwise,
// and for an empty table.
std::string aviso_analisis(const TablaCeldas& clasificado);

// Why a file's importable lines (VENTA and AJUSTE, of a classified table or
// already selected) cannot be stored: no line has a readable date, or none a
// readable net sale, said with the column and one unreadable value ("" when
// they can: "Ninguna línea importable tiene una fecha legible: la columna
// 'Fecha' tiene valores que no se pueden leer, por ejemplo 'ayer'."). A field
// the file maps to no column is refused only with `sin_columna` (before the
// validation the mapping refuses it on its own).
std::string rechazo_por_ilegibles(const TablaCeldas& lineas, bool sin_columna = false);

// `antecedentes`: the company's kept readings and the user's choices
// (normalizador::normalizar_dataframe).
Validacion preparar_validacion(const TablaCeldas& dataframe_origen, const Propuestas& propuestas,
                               const calidad_datos_v3::Antecedentes* antecedentes = nullptr);
// The same, consuming the file's table (released as it is normalised).
Validacion preparar_validacion(TablaCeldas&& dataframe_origen, const Propuestas& propuestas,
                               const calidad_datos_v3::Antecedentes* antecedentes = nullptr);

}  // namespace core::validador
