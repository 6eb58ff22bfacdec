#include "app/servicios_app.hpp"

#include "core/bootstrap_bd.hpp"
#include "core/calidad_datos_v3.hpp"
#include "core/cargador_ui.hpp"
#include "core/database.hpp"
#include "core/demo_lifecycle.hpp"
#include "core/lector.hpp"
#include "core/mapeador.hpp"
#include "core/normalizador.hpp"
#include "core/plataforma/hash.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/orquestador_evolucion_v1.hpp"
#include "core/validador.hpp"
#include "ui/datos.hpp"
#include "ui/mapeo.hpp"
#include "ui/pantallas_provisionales.hpp"
#include "ui/validacion.hpp"


#include <QMessageBox>
#include <QPushButton>

#include <fstream>
#include <memory>

namespace app {

namespace detalle {

std::string texto_plano(const Registro& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    if (valor.is_number_integer()) return std::to_string(valor.get<std::int64_t>());
    if (valor.is_null()) return "None";
    if (valor.is_boolean()) return valor.get<bool>() ? "True" : "False";
    return valor.dump();
}

}  // namespace detalle

QVariantMap leer_identidad(const std::filesystem::path& carpeta_aplicacion) {
    QVariantMap identidad{{"nombre", "Mi comercializadora"}, {"razon_social", ""}, {"rfc", ""},
                          {"moneda", "MXN"},                {"pais", "México"},   {"logo", ""}};
    try {
        std::ifstream f(carpeta_aplicacion / "data" / "identidad_orbel.json", std::ios::binary);
        if (!f) return identidad;
        const auto datos = nlohmann::json::parse(f);
        if (!datos.is_object()) return identidad;
        for (auto it = identidad.begin(); it != identidad.end(); ++it) {
            const std::string clave = it.key().toStdString();
            if (!datos.contains(clave)) continue;
            const auto& v = datos[clave];
            if (v.is_null()) {
                it.value() = QString();
            } else if (v.is_string()) {
                it.value() = QString::fromStdString(v.get<std::string>());
            } else if (v.is_number_float()) {
                it.value() = QString::fromStdString(v.dump());
            } else {
                it.value() = QString::fromStdString(detalle::texto_plano(v));
            }
        }
    } catch (...) {
        // An unreadable identity file gives the defaults.
        return QVariantMap{{"nombre", "Mi comercializadora"}, {"razon_social", ""}, {"rfc", ""},
                           {"moneda", "MXN"},                {"pais", "México"},   {"logo", ""}};
    }
    return identidad;
}

namespace {

[[noreturn]] void no_disponible(const char* que) {
    throw core::plataforma::ErrorEjecucion(std::string(que) + " aún no está disponible en esta versión.");
}

}  // namespace

Servicios Servicios::predeterminados() {
    namespace orq = core::servicios::orquestador_evolucion_v1;
    Servicios s;
    s.preparar_base = [] { core::bootstrap_bd::asegurar_base_actual(); };
    s.preparar_arranque = [] { core::bootstrap_bd::preparar_arranque(); };
    s.verificar_base = [] { core::bootstrap_bd::verificar_integridad(); };
    s.interrumpir_verificacion = [] { core::bootstrap_bd::interrumpir_verificacion(); };
    s.ruta_base = [] { return core::database::DB_PATH(); };
    s.obtener_identidad = [] { return leer_identidad(core::plataforma::carpeta_aplicacion()); };
    s.analizar_carga_post_commit = [](std::int64_t empresa, std::int64_t carga, const Progreso& p) {
        return orq::analizar_carga_post_commit(empresa, carga, p);
    };
    s.recalcular_baseline = [](std::int64_t empresa, const Progreso& p) { return orq::recalcular_baseline(empresa, p); };
    s.resumen_calidad = [](const Registro& calidad) { return core::calidad_datos_v3::resumen_calidad(calidad); };
    s.eliminar_demo = []() -> std::string { return core::demo_lifecycle::eliminar_demo(true).respaldo; };
    s.comprobar_archivo = [](const std::string& ruta) { core::demo_lifecycle::comprobar_archivo(ruta); };
    s.hash_archivo = [](const std::string& ruta) { return core::demo_lifecycle::hash_archivo(ruta); };
    s.inspeccionar_archivo = [](const std::string& ruta) {
        return std::any(std::make_shared<const core::lector::InformacionArchivo>(core::lector::inspeccionar_archivo(ruta)));
    };
    s.columnas_archivo = [](const std::any& informacion) {
        return std::any_cast<const std::shared_ptr<const core::lector::InformacionArchivo>&>(informacion)->columnas;
    };
    s.proponer_mapeo = [](const std::any& informacion) {
        const auto& info = std::any_cast<const std::shared_ptr<const core::lector::InformacionArchivo>&>(informacion);
        return std::any(
            std::make_shared<core::mapeador::Propuestas>(core::mapeador::proponer_mapeo(info->columnas, &info->muestra)));
    };
    s.aplicar_ajustes_usuario = [](std::any& propuestas, const ui::MapeoUsuario& ajustes) {
        // The choices are written into the proposal record itself, which is returned.
        auto& p = std::any_cast<std::shared_ptr<core::mapeador::Propuestas>&>(propuestas);
        core::normalizador::aplicar_ajustes_usuario(*p, ajustes);
        return propuestas;
    };
    s.leer_datos = [](const std::string& ruta) {
        return std::any(std::make_shared<const core::plataforma::TablaCeldas>(core::lector::leer_datos(ruta)));
    };
    s.preparar_validacion = [](const std::any& datos, const std::any& propuestas) {
        const auto& tabla = std::any_cast<const std::shared_ptr<const core::plataforma::TablaCeldas>&>(datos);
        const auto& p = std::any_cast<const std::shared_ptr<core::mapeador::Propuestas>&>(propuestas);
        core::validador::Validacion v = core::validador::preparar_validacion(*tabla, *p);
        return ResultadoValidacion{
            std::make_shared<const core::validador::ResumenValidacion>(std::move(v.resumen_validacion)),
            std::make_shared<const std::vector<core::validador::FilaMovimientos>>(std::move(v.tabla_movimientos)),
            std::make_shared<const core::plataforma::TablaCeldas>(std::move(v.clasificado))};
    };
    s.importar_desde_interfaz = [](const std::string& ruta, const std::string& empresa, const std::any& propuestas,
                                   const std::any& tabla, const std::string& hash) -> Registro {
        const auto& p = std::any_cast<const std::shared_ptr<core::mapeador::Propuestas>&>(propuestas);
        const auto& t = std::any_cast<const std::shared_ptr<const core::plataforma::TablaCeldas>&>(tabla);
        return core::cargador_ui::a_json(core::cargador_ui::importar_desde_interfaz(
            ruta, empresa, *p, *t, hash.empty() ? std::nullopt : std::optional<std::string>(hash)));
    };
    return s;
}

FabricaPantallas FabricaPantallas::predeterminada() {
    FabricaPantallas f;
    f.resumen = [] { return new ui::ResumenVacio; };
    f.datos = [](std::function<void(const QString&)> archivo, std::function<void()> eliminar_demo) {
        return new ui::datos::PantallaDatos(std::move(archivo), 1, nullptr, std::move(eliminar_demo));
    };
    f.controlador_pronostico = [](const std::filesystem::path&, QObject* parent) {
        return new ui::ControladorPronosticoInactivo(parent);
    };
    f.pronostico = [](ui::ControladorPronosticoBase*) { return new ui::PronosticoVacio; };
    f.configuracion = [] { return new ui::ConfiguracionVacia; };
    f.equipo = [] { return new ui::MiEquipoVacio; };
    f.agenda = [] { return new ui::AgendaVacia; };
    f.resultados = [](QWidget* parent) { return new ui::ResultadosVacio(parent); };
    f.mapeo = [](const std::vector<std::string>& columnas, const std::any& propuestas) {
        return new ui::mapeo::PantallaMapeo(
            columnas, *std::any_cast<const std::shared_ptr<core::mapeador::Propuestas>&>(propuestas));
    };
    f.validacion = [](const std::any& resumen, const std::any& movimientos) {
        using Movimientos = std::vector<core::validador::FilaMovimientos>;
        return new ui::validacion::PantallaValidacion(
            *std::any_cast<const std::shared_ptr<const core::validador::ResumenValidacion>&>(resumen),
            *std::any_cast<const std::shared_ptr<const Movimientos>&>(movimientos));
    };
    return f;
}

Dialogos Dialogos::predeterminados() {
    Dialogos d;
    d.aviso = [](QWidget* padre, TipoAviso tipo, const QString& titulo, const QString& texto) {
        const auto icono = tipo == TipoAviso::critico       ? QMessageBox::Critical
                           : tipo == TipoAviso::advertencia ? QMessageBox::Warning
                                                            : QMessageBox::Information;
        QMessageBox caja(icono, titulo, texto, QMessageBox::Ok, padre);
        caja.exec();
    };
    d.confirmar_eliminar_demo = [](QWidget* padre) {
        QMessageBox caja(padre);
        caja.setWindowTitle("Eliminar datos de demostración");
        caja.setIcon(QMessageBox::Warning);
        caja.setText(
            "Se eliminarán las ventas, clientes, productos, oportunidades, agenda, gestiones, resultados y pronósticos "
            "generados con los datos de demostración.");
        caja.setInformativeText(
            "Tu configuración de DORVA se conserva sin cambios. Se creará un respaldo antes de eliminar. Después podrás "
            "cargar tus datos reales y no volver a cargar la Demo en esta base.");
        QPushButton* eliminar = caja.addButton("ELIMINAR DEMO", QMessageBox::DestructiveRole);
        QPushButton* cancelar = caja.addButton("CANCELAR", QMessageBox::RejectRole);
        caja.setDefaultButton(cancelar);
        caja.setEscapeButton(cancelar);
        caja.exec();
        return caja.clickedButton() == eliminar;
    };
    return d;
}

}  // namespace app
