#include "app/analizador_carga_comercial.hpp"

#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"

namespace app {

AnalizadorCargaComercial::AnalizadorCargaComercial(Servicios servicios, std::int64_t empresa_id,
                                                   std::optional<std::int64_t> carga_id, QObject* parent)
    : QThread(parent), servicios_(std::move(servicios)), empresa_id_(empresa_id), carga_id_(carga_id) {
    qRegisterMetaType<app::ResultadoAnalisis>();
}

void AnalizadorCargaComercial::run() {
    ResultadoAnalisis resultado;
    auto fallo = [&](const std::string& error) {
        resultado = ResultadoAnalisis{};
        resultado.estado = "ERROR";
        resultado.error = error;
        resultado.carga_id = carga_id_;
    };
    try {
        const Progreso avisar = [this](const std::string& mensaje) { emit progreso(QString::fromStdString(mensaje)); };
        servicios_.preparar_base();
        resultado = carga_id_ ? servicios_.analisis.analizar_carga_post_commit(empresa_id_, *carga_id_, avisar)
                              : servicios_.analisis.recalcular_baseline(empresa_id_, avisar);
    } catch (const std::exception& e) {
        fallo(core::plataforma::describir(e));
    } catch (...) {
        fallo(core::plataforma::ERROR_DESCONOCIDO);
    }
    emit terminado(resultado);
}

}  // namespace app
