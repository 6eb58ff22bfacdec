/*
 * Binds each step of the import flow to its core function. The results travel between steps as
 * shared pointers, so that inspection, mapping, validation and commit pass on large tables without
 * copying them. The proposals are the one mutable record among them; the others are shared as
 * const. Errors raised by the core calls are not caught here and reach the caller.
 */
#include "app/servicios_importacion.hpp"

#include "core/demo/demo_lifecycle.hpp"
#include "core/entrada/lecturas_empresa.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/errores.hpp"

namespace app {

ServiciosImportacion ServiciosImportacion::predeterminados() {
    ServiciosImportacion s;
    s.comprobar_archivo = [](const std::string& ruta) { core::demo_lifecycle::comprobar_archivo(ruta); };
    s.hash_archivo = [](const std::string& ruta) { return core::demo_lifecycle::hash_archivo(ruta); };
    s.inspeccionar_archivo = [](const std::string& ruta) -> InformacionArchivoPtr {
        return std::make_shared<const core::lector::InformacionArchivo>(core::lector::inspeccionar_archivo(ruta));
    };
    s.proponer_mapeo = [](const core::lector::InformacionArchivo& info) {
        return std::make_shared<core::mapeador::Propuestas>(
            core::mapeador::proponer_mapeo(info.columnas, &info.muestra));
    };
    s.aplicar_ajustes_usuario = [](PropuestasPtr propuestas, const ui::MapeoUsuario& ajustes) {
        // Changes the record in place and returns the same pointer, so every holder of these
        // proposals sees the user's choices.
        core::normalizador::aplicar_ajustes_usuario(*propuestas, ajustes);
        return propuestas;
    };
    s.leer_datos = [](const std::string& ruta) -> TablaPtr {
        return std::make_shared<const core::plataforma::TablaCeldas>(core::lector::leer_datos(ruta));
    };
    s.preparar_validacion = [](const core::plataforma::TablaCeldas& datos, const core::mapeador::Propuestas& p,
                               const Elecciones& elecciones) {
        core::calidad_datos_v3::Antecedentes antecedentes;
        // Read again at each validation, so readings the company has stored since the last one
        // count in the next.
        antecedentes.empresa = core::lecturas_empresa::leer_de_la_base();
        antecedentes.elecciones = elecciones;
        core::validador::Validacion v = core::validador::preparar_validacion(datos, p, &antecedentes);
        // Splits `v` into separately shared pieces by moving its members, which spares copying the
        // tables; `v` is not used afterwards.
        return ResultadoValidacion{
            std::make_shared<const core::validador::ResumenValidacion>(std::move(v.resumen_validacion)),
            std::make_shared<const std::vector<core::validador::FilaMovimientos>>(std::move(v.tabla_movimientos)),
            std::make_shared<const core::plataforma::TablaCeldas>(std::move(v.clasificado)),
            std::make_shared<const core::calidad_datos_v3::LecturasCarga>(std::move(v.lecturas))};
    };
    s.comprobar_carga_nueva = [](const core::plataforma::TablaCeldas& clasificado, const std::string& hash) {
        return core::cargador_ui::comprobar_carga_nueva(clasificado, hash);
    };
    s.importar_desde_interfaz = [](const std::string& ruta, const std::string& empresa, const PropuestasPtr& propuestas,
                                   const TablaPtr& clasificados, const LecturasPtr& lecturas, const std::string& hash) {
        // Has to come before the call below, which dereferences all three pointers.
        if (!propuestas || !clasificados || !lecturas) {
            throw core::plataforma::ErrorValor("No hay un archivo validado para importar.");
        }
        // An empty digest means none is known and goes on as nullopt, not as a digest equal to "".
        return core::cargador_ui::importar_en_orden(ruta, empresa, *propuestas, *clasificados, *lecturas,
                                                    hash.empty() ? std::nullopt : std::optional<std::string>(hash));
    };
    return s;
}

}  // namespace app
