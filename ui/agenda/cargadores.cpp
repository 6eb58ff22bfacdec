/*
 * Holds the three readers behind the agenda screen: the agenda load, one client's evidence and one
 * opportunity's history. Each constructor gives the slot a factory that copies the request's
 * fields into a job, a handler that turns the job's Salida into signals, and a handler for a
 * failure message. Each request method refuses while a read is active, stores its arguments in the
 * fields and only then calls solicitar(). Exceptions thrown by a read are turned into text inside
 * the job, so they arrive as data.
 */
#include "ui/agenda/cargadores.hpp"
#include "ui/kit/lectura.hpp"

#include <mutex>

#include "ui/agenda/agenda_qt.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace ev = core::servicios::evidencia_agenda_v3;
using core::plataforma::Valor;
using ui::kit::ContextoLectura;

namespace {

// Registers the pointer types under the qualified names the signals declare, which queued
// connections use to carry them. call_once makes it cheap for every reader to call this in its
// constructor.
void registrar_tipos() {
    static std::once_flag una;
    std::call_once(una, [] {
        qRegisterMetaType<ResultadoCargaPtr>("ui::agenda::ResultadoCargaPtr");
        qRegisterMetaType<EvidenciaPtr>("ui::agenda::EvidenciaPtr");
        qRegisterMetaType<HistorialPtr>("ui::agenda::HistorialPtr");
    });
}

// What one read gives back: its value, or the text of its failure as the
// agenda words it, or (for the agenda) the company's want of a run.
template <class T>
struct Salida {
    // Value-initialised, so for the pointer results used here a failed read leaves a null pointer.
    T valor{};
    std::optional<QString> error;
    // Has a default so that salida() can fill just the first two members; only the agenda load
    // sets it.
    std::optional<SinEjecucion> sin_ejecucion = {};
};

// Runs `leer`, turning a failure into its text: `texto` of a standard
// exception, `desconocido` for anything else. A cancelled read delivers
// nothing either way.
template <class T, class Leer, class Texto>
Salida<T> salida(Leer&& leer, Texto&& texto, const char* desconocido) {
    try {
        return {leer(), std::nullopt};
    } catch (const std::exception& e) {
        return {T{}, texto(e)};
    } catch (...) {
        return {T{}, QString::fromUtf8(desconocido)};
    }
}

QString texto_agenda(const std::exception& e) { return q(ag::texto_error(e)); }

}  // namespace

// The number of loads matters only for cargas_sin_ventas, where it picks the grammar: 1 gives the
// singular "la carga guardada", while 3, or 0, gives the plural.
QString texto_sin_ejecucion(MotivoSinEjecucion motivo, std::int64_t cargas) {
    if (motivo == MotivoSinEjecucion::cargas_sin_ventas)
        return cargas == 1 ? QStringLiteral(
                                 "Aún no hay análisis comercial: la carga guardada no trae ventas que "
                                 "analizar. Carga en DATOS un archivo con ventas para preparar la agenda.")
                           : QStringLiteral(
                                 "Aún no hay análisis comercial: las cargas guardadas no traen ventas que "
                                 "analizar. Carga en DATOS un archivo con ventas para preparar la agenda.");
    return QStringLiteral("Aún no hay análisis comercial. Carga ventas en DATOS para preparar la agenda.");
}

ServicioEvidencia servicio_evidencia_predeterminado() {
    return [](std::int64_t e, std::int64_t c, const std::optional<std::string>& k) {
        // A missing cut is passed as an empty Valor, not as an empty string.
        return ev::cargar_evidencia_cliente(Valor{e}, Valor{c}, k ? Valor{*k} : Valor{});
    };
}

// ---- agenda -----------------------------------------------------------------------------

CargadorAgenda::CargadorAgenda(QWidget* pantalla, std::int64_t empresa_id, ag::ServiciosCarga servicios)
    : RanuraLectura(pantalla, ui::kit::Solapes::descartar, ui::kit::Vencimiento::a_peticion) {
    // Done before any signal of this reader can carry one of these types.
    registrar_tipos();
    using Trabajo = std::function<Salida<ResultadoCargaPtr>(ContextoLectura&)>;
    configurar<Salida<ResultadoCargaPtr>>(
        std::function<Trabajo()>([this, empresa_id, servicios = std::move(servicios)]() -> Trabajo {
            // The job owns copies of its inputs and does not read the reader's fields while it
            // runs. servicios is copied, not moved, because the factory must be able to build the
            // job of every later load.
            return [empresa_id, forzar = forzar_, servicios](ContextoLectura& contexto) {
                // Kept outside the call below because salida() can only return a value or an error
                // text; the catch fills it by reference and it is attached to the result
                // afterwards.
                std::optional<SinEjecucion> sin_ejecucion;
                auto r = salida<ResultadoCargaPtr>(
                    [&]() -> ResultadoCargaPtr {
                        try {
                            return ag::cargar_agenda(
                                empresa_id, forzar, servicios,
                                [&contexto](const std::string& fase) { contexto.progreso(q(fase)); },
                                [&contexto] {
                                    // The checkpoint callback returns nothing, so throwing is its
                                    // way of stopping the load.
                                    if (contexto.cancelada()) throw ag::CargaCancelada();
                                });
                        } catch (const SinEjecucion& e) {
                            // Caught here, inside the read, because the handlers in salida() would
                            // otherwise turn it into an error text.
                            sin_ejecucion = e;
                            return nullptr;
                        }
                    },
                    texto_agenda, "Error: fallo desconocido al cargar la agenda.");
                r.sin_ejecucion = std::move(sin_ejecucion);
                return r;
            };
        }),
        [this](Salida<ResultadoCargaPtr>&& s) {
            // Must be tested first: in this case error is empty and valor is null, so the last
            // branch would announce a null agenda as a result.
            if (s.sin_ejecucion) emit sin_ejecucion(s.sin_ejecucion->motivo(), s.sin_ejecucion->cargas());
            else if (s.error) emit error_carga(*s.error);
            else emit resultado_listo(std::move(s.valor));
        },
        [this](const QString& mensaje) { emit error_carga(mensaje); });
}

// The check comes before the assignment, so a refused request leaves the fields of the running
// load alone.
bool CargadorAgenda::cargar(bool forzar) {
    if (activa()) return false;
    forzar_ = forzar;
    return solicitar();
}

// ---- evidence ----------------------------------------------------------------------------

CargadorEvidencia::CargadorEvidencia(QWidget* pantalla, ServicioEvidencia servicio)
    : RanuraLectura(pantalla, ui::kit::Solapes::descartar, ui::kit::Vencimiento::a_peticion),
      servicio_(servicio ? std::move(servicio) : servicio_evidencia_predeterminado()) {
    registrar_tipos();
    using Trabajo = std::function<Salida<EvidenciaPtr>()>;
    // By now servicio_ can be called: the constructor puts the default service in place of an
    // empty one.
    configurar<Salida<EvidenciaPtr>>(
        std::function<Trabajo()>([this]() -> Trabajo {
            return [servicio = servicio_, empresa = empresa_id_, cliente = cliente_id_, corte = corte_] {
                // The evidence is held through a pointer to const, so receivers share one
                // read-only object instead of copying it.
                return salida<EvidenciaPtr>(
                    [&] { return std::make_shared<const ev::EvidenciaCliente>(servicio(empresa, cliente, corte)); },
                    texto_agenda, "Error: fallo desconocido al leer la evidencia.");
            };
        }),
        [this](Salida<EvidenciaPtr>&& s) {
            if (s.error) emit error_carga(cliente_id_, *s.error);
            else emit resultado_listo(cliente_id_, std::move(s.valor));
        },
        [this](const QString& mensaje) { emit error_carga(cliente_id_, mensaje); });
}

// Refusing before touching the fields matters here, because the result handlers take cliente_id_
// from them. If a request for client 9 overwrote it while client 7 was being read, the evidence of
// 7 would be announced as that of 9.
bool CargadorEvidencia::leer(std::int64_t empresa_id, std::int64_t cliente_id, std::optional<std::string> corte) {
    if (activa()) return false;
    empresa_id_ = empresa_id;
    cliente_id_ = cliente_id;
    corte_ = std::move(corte);
    return solicitar();
}

// ---- history -----------------------------------------------------------------------------

CargadorHistorial::CargadorHistorial(QWidget* pantalla)
    : RanuraLectura(pantalla, ui::kit::Solapes::descartar, ui::kit::Vencimiento::a_peticion) {
    registrar_tipos();
    using Trabajo = std::function<Salida<HistorialPtr>()>;
    configurar<Salida<HistorialPtr>>(
        std::function<Trabajo()>([this]() -> Trabajo {
            return [oportunidad = oportunidad_id_] {
                // Unlike the other two readers, failures are worded by the kit's explicar_error.
                // An opportunity with no history still arrives through listo, as an empty list and
                // not as a null pointer.
                return salida<HistorialPtr>(
                    [&] {
                        return std::make_shared<const std::vector<core::plataforma::Registro>>(
                            ag::historial_oportunidad(oportunidad));
                    },
                    [](const std::exception& e) { return ui::kit::explicar_error(e); },
                    "No se pudo leer el historial.");
            };
        }),
        [this](Salida<HistorialPtr>&& s) {
            if (s.error) emit error(*s.error);
            else emit listo(std::move(s.valor));
        },
        [this](const QString& mensaje) { emit error(mensaje); });
}

bool CargadorHistorial::leer(Valor oportunidad_id) {
    if (activa()) return false;
    oportunidad_id_ = std::move(oportunidad_id);
    return solicitar();
}

}  // namespace ui::agenda
