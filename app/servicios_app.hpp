#pragma once
// What the main window calls outside itself: the domain services, the
// screens it builds and the message boxes it shows. Each is a replaceable
// function so that tests run the window without a display or real data;
// `predeterminados()` gives the program's own.
#include "ui/contratos_pantallas.hpp"

#include <nlohmann/json.hpp>

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app {

// A record as the services return it (keys in their order).
using Registro = nlohmann::ordered_json;
using Progreso = std::function<void(const std::string&)>;

// The three values of the validation step, kept and passed on as they are.
struct ResultadoValidacion {
    std::any resumen;
    std::any movimientos;
    std::any clasificados;
};

struct Servicios {
    // Brings the commercial database to the current schema; raises on failure.
    std::function<void()> preparar_base;
    // Start-up: the same preparation with the fast page check; the full
    // check follows on a worker once the window shows (`verificar_base`),
    // and `interrumpir_verificacion` ends it when the program closes first.
    // Either may be left empty (then start-up runs `preparar_base`).
    std::function<void()> preparar_arranque;
    std::function<void()> verificar_base;
    std::function<void()> interrumpir_verificacion;
    // The commercial database file (`DB_PATH`).
    std::function<std::filesystem::path()> ruta_base;
    // The company identity record (`nombre`, `razon_social`, `rfc`, `moneda`, `pais`, `logo`).
    std::function<QVariantMap()> obtener_identidad;

    // Post-import analysis (run on the worker thread).
    std::function<Registro(std::int64_t empresa_id, std::int64_t carga_id, const Progreso&)> analizar_carga_post_commit;
    std::function<Registro(std::int64_t empresa_id, const Progreso&)> recalcular_baseline;
    // One sentence about the cost quality of a load ("" for an empty record).
    std::function<std::string(const Registro& calidad)> resumen_calidad;

    // Demo removal: runs the verified removal and returns the backup folder.
    std::function<std::string()> eliminar_demo;

    // Import of one sales file. The records and tables travel opaque.
    std::function<void(const std::string& ruta)> comprobar_archivo;      // demo gate; raises its refusal
    std::function<std::string(const std::string& ruta)> hash_archivo;    // SHA-256 hex
    std::function<std::any(const std::string& ruta)> inspeccionar_archivo;
    std::function<std::vector<std::string>(const std::any& informacion)> columnas_archivo;  // "columnas"
    std::function<std::any(const std::any& informacion)> proponer_mapeo;  // from "columnas" and "muestra"
    std::function<std::any(std::any& propuestas, const ui::MapeoUsuario& ajustes)> aplicar_ajustes_usuario;
    std::function<std::any(const std::string& ruta)> leer_datos;         // whole file, first sheet
    std::function<ResultadoValidacion(const std::any& datos, const std::any& propuestas)> preparar_validacion;
    std::function<Registro(const std::string& ruta, const std::string& nombre_empresa, const std::any& propuestas,
                           const std::any& clasificados, const std::string& hash_validado)>
        importar_desde_interfaz;

    static Servicios predeterminados();
};

// The screens and the forecast controller that the window builds.
struct FabricaPantallas {
    std::function<ui::PantallaResumenBase*()> resumen;
    std::function<ui::PantallaDatosBase*(std::function<void(const QString&)> callback_archivo,
                                         std::function<void()> callback_eliminar_demo)>
        datos;
    std::function<ui::ControladorPronosticoBase*(const std::filesystem::path& root, QObject* parent)> controlador_pronostico;
    std::function<ui::PantallaPronosticoBase*(ui::ControladorPronosticoBase* controller)> pronostico;
    std::function<ui::PantallaConfiguracionBase*()> configuracion;
    std::function<ui::PantallaMiEquipoBase*()> equipo;
    std::function<ui::PantallaAgendaBase*()> agenda;
    std::function<ui::PantallaResultadosBase*(QWidget* parent)> resultados;
    std::function<ui::PantallaMapeoBase*(const std::vector<std::string>& columnas, const std::any& propuestas)> mapeo;
    std::function<ui::PantallaValidacionBase*(const std::any& resumen, const std::any& movimientos)> validacion;

    static FabricaPantallas predeterminada();
};

enum class TipoAviso { informacion, advertencia, critico };

struct Dialogos {
    // A modal message box; returns when the user closes it.
    std::function<void(QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto)> aviso;
    // The demo-removal confirmation; true only for "ELIMINAR DEMO".
    std::function<bool(QWidget* padre)> confirmar_eliminar_demo;

    static Dialogos predeterminados();
};

// Everything the window depends on.
struct Dependencias {
    Servicios servicios = Servicios::predeterminados();
    FabricaPantallas pantallas = FabricaPantallas::predeterminada();
    Dialogos dialogos = Dialogos::predeterminados();
};

// The company identity read from data/identidad_orbel.json, with the
// defaults for absent keys or an unreadable file. Never raises.
QVariantMap leer_identidad(const std::filesystem::path& carpeta_aplicacion);

}  // namespace app

namespace app::detalle {

// A record value written as plain text (numbers as digits, texts as they are).
std::string texto_plano(const Registro& valor);

}  // namespace app::detalle
