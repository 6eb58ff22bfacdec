#include "app/servicios_app.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/orquestador_evolucion_v1.hpp"
#include "ui/pantallas_provisionales.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <fstream>

namespace app {

namespace detalle {

namespace {
std::string agrupar(const std::string& digitos) {
    std::string r;
    const size_t n = digitos.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) r += ',';
        r += digitos[i];
    }
    return r;
}
}  // namespace

std::string con_miles(std::int64_t valor) {
    std::string digitos = std::to_string(valor);
    if (valor < 0) return "-" + agrupar(digitos.substr(1));
    return agrupar(digitos);
}

std::string con_miles_2(double valor) {
    if (!std::isfinite(valor)) return fmt::format("{:.2f}", valor);
    // printf-style rounding works on the binary value, halves to even.
    std::string texto = fmt::format("{:.2f}", valor);
    std::string signo;
    if (texto.front() == '-') {
        signo = "-";
        texto.erase(0, 1);
    }
    const auto punto = texto.find('.');
    return signo + agrupar(texto.substr(0, punto)) + texto.substr(punto);
}

std::string texto_plano(const Registro& valor) {
    if (valor.is_string()) return valor.get<std::string>();
    if (valor.is_number_integer()) return std::to_string(valor.get<std::int64_t>());
    if (valor.is_null()) return "None";
    if (valor.is_boolean()) return valor.get<bool>() ? "True" : "False";
    return valor.dump();
}

std::string resumen_calidad(const Registro& calidad) {
    if (!calidad.is_object() || calidad.empty()) return "";
    const Registro* costo = nullptr;
    if (calidad.contains("campos") && calidad["campos"].is_object()) {
        for (const char* campo : {"costo_total", "costo_unitario"}) {
            const auto& campos = calidad["campos"];
            if (campos.contains(campo) && campos[campo].is_object() && campos[campo].value("mapeado", false)) {
                costo = &campos[campo];
                break;
            }
        }
    }
    if (!costo) return "Calidad de esta carga: no hay una columna de costos incorporada al análisis.";
    auto n = [&](const char* k) { return con_miles(costo->at(k).get<std::int64_t>()); };
    return "Calidad de costos de esta carga: " + n("presentes") + " presentes, " + n("convertibles") +
           " convertibles, " + n("ceros") + " ceros, " + n("vacios") + " vacíos, " + n("negativos") +
           " negativos y " + n("invalidos") + " inválidos.";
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

void comprobar_base_existente(const std::filesystem::path& ruta_base) {
    std::error_code ec;
    if (!std::filesystem::exists(ruta_base, ec)) return;
    SQLite::Database con(core::plataforma::uri_solo_lectura(ruta_base), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
    con.setBusyTimeout(5000);
    SQLite::Statement q(con, "PRAGMA integrity_check");
    std::string respuesta = q.executeStep() ? q.getColumn(0).getString() : "";
    std::string minusculas = respuesta;
    for (auto& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (minusculas != "ok") throw core::plataforma::ErrorEjecucion("SQLite integrity_check: " + respuesta);
}

namespace {

[[noreturn]] void no_disponible(const char* que) {
    throw core::plataforma::ErrorEjecucion(std::string(que) + " aún no está disponible en esta versión.");
}

std::filesystem::path db_path() { return core::plataforma::carpeta_aplicacion() / "data" / "orbel_comercial.db"; }

}  // namespace

Servicios Servicios::predeterminados() {
    namespace orq = core::servicios::orquestador_evolucion_v1;
    Servicios s;
    // Interim until the store's bootstrap is wired: checks an existing base.
    s.preparar_base = [] { comprobar_base_existente(db_path()); };
    s.ruta_base = [] { return db_path(); };
    s.obtener_identidad = [] { return leer_identidad(core::plataforma::carpeta_aplicacion()); };
    s.analizar_carga_post_commit = [](std::int64_t empresa, std::int64_t carga, const Progreso& p) {
        return orq::analizar_carga_post_commit(empresa, carga, p);
    };
    s.recalcular_baseline = [](std::int64_t empresa, const Progreso& p) { return orq::recalcular_baseline(empresa, p); };
    s.resumen_calidad = [](const Registro& calidad) { return detalle::resumen_calidad(calidad); };
    s.eliminar_demo = []() -> std::string { no_disponible("La eliminación de la Demo"); };
    s.comprobar_archivo = [](const std::string&) {};
    s.hash_archivo = [](const std::string&) -> std::string { no_disponible("La importación de archivos de ventas"); };
    s.inspeccionar_archivo = [](const std::string&) -> std::any {
        no_disponible("La importación de archivos de ventas");
    };
    s.columnas_archivo = [](const std::any&) -> std::vector<std::string> { return {}; };
    s.proponer_mapeo = [](const std::any&) -> std::any { no_disponible("La propuesta de mapeo"); };
    s.aplicar_ajustes_usuario = [](std::any& propuestas, const ui::MapeoUsuario&) { return propuestas; };
    s.leer_datos = [](const std::string&) -> std::any { no_disponible("La lectura de archivos de ventas"); };
    s.preparar_validacion = [](const std::any&, const std::any&) -> ResultadoValidacion {
        no_disponible("La validación de archivos de ventas");
    };
    s.importar_desde_interfaz = [](const std::string&, const std::string&, const std::any&, const std::any&,
                                   const std::string&) -> Registro { no_disponible("La importación de ventas"); };
    return s;
}

FabricaPantallas FabricaPantallas::predeterminada() {
    FabricaPantallas f;
    f.resumen = [] { return new ui::ResumenVacio; };
    f.datos = [](std::function<void(const QString&)>, std::function<void()>) { return new ui::DatosVacio; };
    f.controlador_pronostico = [](const std::filesystem::path&, QObject* parent) {
        return new ui::ControladorPronosticoInactivo(parent);
    };
    f.pronostico = [](ui::ControladorPronosticoBase*) { return new ui::PronosticoVacio; };
    f.configuracion = [] { return new ui::ConfiguracionVacia; };
    f.equipo = [] { return new ui::MiEquipoVacio; };
    f.agenda = [] { return new ui::AgendaVacia; };
    f.resultados = [](QWidget* parent) { return new ui::ResultadosVacio(parent); };
    f.mapeo = [](const std::vector<std::string>&, const std::any&) { return new ui::PantallaMapeoBase; };
    f.validacion = [](const std::any&, const std::any&) { return new ui::PantallaValidacionBase; };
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
