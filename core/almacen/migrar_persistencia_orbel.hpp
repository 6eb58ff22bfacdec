#pragma once
// Persistence migration: brings ejecuciones_orbel, resultado_cliente,
// oportunidades and seguimiento up to the layout written by the run
// persistence and the follow-up registry (missing columns appended, seven
// indices), in one BEGIN IMMEDIATE transaction verified before it commits.
#include <SQLiteCpp/Database.h>

#include <array>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/almacen/esquema.hpp"

namespace core::migrar_persistencia_orbel {

inline constexpr std::string_view VERSION_MODULO = "MIGRAR_PERSISTENCIA_ORBEL_V2";

// One column to add: the name and the SQL that follows it in ADD COLUMN.
struct Columna {
    std::string_view nombre;
    std::string_view definicion;
};

inline constexpr std::array<Columna, 4> COLUMNAS_EJECUCIONES{{
    {"clientes_con_prioridad", "INTEGER DEFAULT 0"},
    {"oportunidades_generadas", "INTEGER DEFAULT 0"},
    {"validacion_critica", "INTEGER DEFAULT 0"},
    {"version_priorizar", "TEXT"},
}};

inline constexpr std::array<Columna, 34> COLUMNAS_RESULTADO_CLIENTE{{
    {"ranking_prioridad_comercial", "INTEGER"},
    {"motor_prioridad", "TEXT"},
    {"clase_prioridad", "TEXT"},
    {"orden_prioridad", "INTEGER"},
    {"puntos_impacto", "REAL"},
    {"puntos_confianza", "REAL"},
    {"puntos_urgencia", "REAL"},
    {"puntos_accionabilidad", "REAL"},
    {"motor_ganador_matematico", "TEXT"},
    {"score_ganador_matematico", "REAL"},
    {"cambio_por_regla_negocio", "INTEGER DEFAULT 0"},
    {"diferencia_score_vs_ganador_matematico", "REAL"},
    {"confianza_prioridad", "TEXT"},
    {"urgencia_prioridad", "TEXT"},
    {"senal_prioridad", "TEXT"},
    {"accion_prioridad", "TEXT"},
    {"accion_prioridad_original", "TEXT"},
    {"accion_combinada_proteger_anticipar", "INTEGER DEFAULT 0"},
    {"producto_principal_id", "INTEGER"},
    {"producto_principal", "TEXT"},
    {"fecha_objetivo", "TEXT"},
    {"dias_objetivo", "REAL"},
    {"referencia_economica_principal", "REAL"},
    {"tipo_referencia_economica_principal", "TEXT"},
    {"referencia_economica_disponible", "INTEGER DEFAULT 0"},
    {"es_alto_impacto", "INTEGER DEFAULT 0"},
    {"numero_motores", "INTEGER DEFAULT 1"},
    {"motores", "TEXT"},
    {"motores_secundarios", "TEXT"},
    {"senales_secundarias", "TEXT"},
    {"scores_por_motor", "TEXT"},
    {"motivo_prioridad", "TEXT"},
    {"score_es_probabilidad", "INTEGER DEFAULT 0"},
    {"referencias_entre_motores_sumadas", "INTEGER DEFAULT 0"},
}};

inline constexpr std::array<Columna, 28> COLUMNAS_OPORTUNIDADES{{
    {"clave_oportunidad", "TEXT"},
    {"oportunidad_anterior_id", "INTEGER"},
    {"es_prioridad_principal", "INTEGER DEFAULT 0"},
    {"clase_prioridad_negocio", "TEXT"},
    {"orden_prioridad_negocio", "INTEGER"},
    {"grupo_impacto", "TEXT"},
    {"factor_impacto", "REAL"},
    {"metodo_impacto", "TEXT"},
    {"es_alto_impacto", "INTEGER DEFAULT 0"},
    {"factor_confianza", "REAL"},
    {"confianza_fuente", "TEXT"},
    {"tipo_confianza_fuente", "TEXT"},
    {"metodo_confianza", "TEXT"},
    {"factor_urgencia", "REAL"},
    {"urgencia_fuente", "TEXT"},
    {"metodo_urgencia", "TEXT"},
    {"nivel_accionabilidad", "TEXT"},
    {"factor_accionabilidad", "REAL"},
    {"metodo_accionabilidad", "TEXT"},
    {"nivel_fuente", "TEXT"},
    {"fecha_objetivo", "TEXT"},
    {"dias_objetivo", "REAL"},
    {"referencia_economica_disponible", "INTEGER DEFAULT 0"},
    {"numero_oportunidades", "INTEGER DEFAULT 0"},
    {"numero_senales", "INTEGER DEFAULT 0"},
    {"detalle_fuente", "TEXT"},
    {"fecha_proxima_gestion", "TEXT"},
    {"resultado_gestion", "TEXT"},
}};

// The last two are what orders an action among the loads and the day it falls
// on, recorded when it is saved (`calendario_datos`); an older store's rows
// hold none and are read from their times.
inline constexpr std::array<Columna, 4> COLUMNAS_SEGUIMIENTO{{
    {"fecha_proxima_gestion", "TEXT"},
    {"resultado_gestion", "TEXT"},
    {"carga_previa_id", "INTEGER"},
    {"dia_datos", "TEXT"},
}};

struct ColumnasDeTabla {
    std::string_view tabla;
    std::span<const Columna> columnas;
};

// The four tables and their column lists, in migration order.
inline constexpr std::array<ColumnasDeTabla, 4> COLUMNAS_POR_TABLA{{
    {"ejecuciones_orbel", COLUMNAS_EJECUCIONES},
    {"resultado_cliente", COLUMNAS_RESULTADO_CLIENTE},
    {"oportunidades", COLUMNAS_OPORTUNIDADES},
    {"seguimiento", COLUMNAS_SEGUIMIENTO},
}};

inline constexpr std::array<esquema::Indice, 7> INDICES_PERSISTENCIA{{
    {"idx_ejecuciones_empresa_fecha", "ejecuciones_orbel", "empresa_id, fecha_ejecucion", false},
    {"idx_resultado_ejecucion_ranking", "resultado_cliente", "ejecucion_id, ranking_prioridad_comercial", false},
    {"idx_resultado_motor_prioridad", "resultado_cliente", "ejecucion_id, motor_prioridad", false},
    {"idx_oportunidades_ejecucion_cliente", "oportunidades", "ejecucion_id, cliente_id_orbel", false},
    {"idx_oportunidades_ejecucion_clave", "oportunidades", "ejecucion_id, clave_oportunidad", true},
    {"idx_oportunidades_clave_historia", "oportunidades", "clave_oportunidad, ejecucion_id", false},
    {"idx_seguimiento_oportunidad_fecha", "seguimiento", "oportunidad_id, fecha", false},
}};

// data/orbel_comercial.db under the application folder; creates nothing.
std::filesystem::path obtener_ruta_bd();

// Opens the existing file of obtener_ruta_bd() read-write with foreign keys
// on and a 5 s busy timeout. No file: ErrorArchivoNoEncontrado
// "No se encontró la base de datos: <ruta>"; nothing is created.
SQLite::Database conectar();

std::set<std::string> obtener_columnas(SQLite::Database& conexion, std::string_view tabla);

// Adds the columns of `definiciones` that the table lacks, in order; returns
// the names added. A missing table is a runtime error.
std::vector<std::string> asegurar_columnas(SQLite::Database& conexion, std::string_view tabla,
                                           std::span<const Columna> definiciones);

void asegurar_indices(SQLite::Database& conexion);

// The expected names the table lacks, sorted ascending.
std::vector<std::string> validar_columnas(SQLite::Database& conexion, std::string_view tabla,
                                          std::span<const Columna> esperadas);

std::set<std::string> obtener_indices(SQLite::Database& conexion, std::string_view tabla);

// What a migration added and found, table by table in migration order.
struct InformeMigracion {
    std::vector<std::vector<std::string>> agregadas;
    std::vector<std::vector<std::string>> faltantes;
    std::vector<std::set<std::string>> indices;
};

// The migration's statements on `conexion`, in the transaction its caller
// holds; raises "La validación detectó columnas faltantes: ..." when a
// column is still missing after them (the caller then rolls back).
InformeMigracion migrar(SQLite::Database& conexion);

// The console report of a committed migration.
void imprimir_informe(const InformeMigracion& informe);

// Migrates the file of obtener_ruta_bd() in one transaction and prints its
// console report; on any error the file is left as it was.
void ejecutar_migracion();

}  // namespace core::migrar_persistencia_orbel
