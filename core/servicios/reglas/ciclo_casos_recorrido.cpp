#include "core/servicios/reglas/ciclo_casos_recorrido.hpp"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::ciclo_casos {

namespace {

// The walk of a key's history, in the order things happened, up to run
// `hasta`: its actions by id (those stored on runs up to `hasta`), each placed
// assignment after the action it followed, and every run of the company
// before the actions stored on it. It leaves the episode in force at the end
// and, when asked, the episode each action and assignment belongs to.
class Recorrido {
public:
    Recorrido(const Historia& h, const std::vector<std::int64_t>& ejecuciones) : h_(h), ejecuciones_(ejecuciones) {}

    // Which items to note the episode of (`de_accion`, `de_asignacion`).
    void anotar() { anotar_ = true; }

    Episodio recorrer(std::int64_t hasta) {
        std::vector<const Accion*> acciones;
        for (const Accion& a : h_.acciones)
            if (a.ejecucion_id <= hasta) acciones.push_back(&a);
        std::sort(acciones.begin(), acciones.end(),
                  [](const Accion* x, const Accion* y) { return x->seguimiento_id < y->seguimiento_id; });
        std::vector<const Asignacion*> asignaciones;
        for (const Asignacion& a : h_.asignaciones)
            if (a.ejecucion_id <= hasta) asignaciones.push_back(&a);
        std::sort(asignaciones.begin(), asignaciones.end(), [](const Asignacion* x, const Asignacion* y) {
            return std::tie(x->tras_accion, x->asignacion_id) < std::tie(y->tras_accion, y->asignacion_id);
        });
        auto s = asignaciones.begin();
        const auto asignaciones_hasta = [&](std::int64_t accion) {
            for (; s != asignaciones.end() && (*s)->tras_accion < accion; ++s) asignar(**s);
        };
        for (const Accion* a : acciones) {
            asignaciones_hasta(a->seguimiento_id);
            accionar(*a);
        }
        asignaciones_hasta(std::numeric_limits<std::int64_t>::max());
        pasar_ejecuciones(hasta);
        return e_;
    }

    // What the walk noted (after `anotar` and `recorrer`).
    detalle::Anotaciones notas() && { return std::move(notas_); }

private:
    // A new, open episode after closure `cierre`, begun at run `ejecucion_id`
    // (taken up by a movement saved after load `carga_previa`).
    void empezar(Apertura apertura, std::int64_t ejecucion_id,
                 std::optional<std::int64_t> carga_previa = std::nullopt) {
        const std::int64_t numero = e_.numero + 1;
        e_ = Episodio{};
        e_.numero = numero;
        e_.cierre_anterior = cierre_->seguimiento_id;
        e_.reabierto_en = ejecucion_id;
        e_.apertura = apertura;
        e_.desde = ejecucion_id;
        e_.inicio = apertura;
        if (apertura == Apertura::tomada_tras_cierre) {
            e_.tomada_tras_carga = carga_previa;
            e_.tomada_tras_cierre = cierre_->seguimiento_id;
        }
        cierre_ = nullptr;
    }

    // The runs after the last one passed, up to `hasta`: while a closure
    // holds, the first that detects the key and ends it begins the next
    // episode.
    void pasar_ejecuciones(std::int64_t hasta) {
        for (const std::int64_t q : ejecuciones_) {
            if (q <= pasada_) continue;
            if (q > hasta) break;
            pasada_ = q;
            if (!cierre_) continue;
            if (!h_.detectada_en.count(q)) {
                hueco_ = true;
                continue;
            }
            Apertura apertura = Apertura::ninguna;
            if (cierre_->del_sistema) apertura = Apertura::detectada_tras_cierre;
            else if (hueco_) apertura = Apertura::vuelve_tras_ausencia;
            else if (h_.empeorada_en.count(q)) apertura = Apertura::empeora_tras_cierre;
            if (apertura != Apertura::ninguna) empezar(apertura, q);
        }
    }

    // Whether the system's closure is in force: what a person does next begins the next episode.
    bool cerrado_por_el_sistema() const { return cierre_ && cierre_->del_sistema; }

    void accionar(const Accion& a) {
        pasar_ejecuciones(a.ejecucion_id);
        const bool cierre = vocabulario_casos::cierre_normalizado(a.estado);
        if (!a.del_sistema && cerrado_por_el_sistema()) {
            if (cierre) {
                // A person's HECHO or PERDIDO right after the system's closure
                // is their word on it: the episode stays closed by the system,
                // and what would begin the next one still does.
                e_.accion_vigente = a.seguimiento_id;
                if (anotar_) {
                    notas_.acciones.emplace_back(a.seguimiento_id, e_.numero);
                    notas_.palabras.push_back(a.seguimiento_id);
                }
                return;
            }
            empezar(Apertura::tomada_tras_cierre, a.ejecucion_id, a.carga_previa_id);
        }
        // The episode has an action of its own now.
        e_.cierre_anterior.reset();
        e_.reabierto_en.reset();
        e_.apertura = Apertura::ninguna;
        e_.accion_vigente = a.seguimiento_id;
        e_.abierto = !cierre;
        e_.cerrado_por_el_sistema = cierre && a.del_sistema;
        if (cierre) {
            cierre_ = &a;
            hueco_ = false;
            if (a.del_sistema) e_.cierres_del_sistema.push_back(a.seguimiento_id);
        } else {
            cierre_ = nullptr;
        }
        if (anotar_) notas_.acciones.emplace_back(a.seguimiento_id, e_.numero);
    }

    void asignar(const Asignacion& a) {
        pasar_ejecuciones(a.ejecucion_id);
        if (cerrado_por_el_sistema()) empezar(Apertura::tomada_tras_cierre, a.ejecucion_id, a.carga_previa_id);
        if (anotar_) notas_.asignaciones.emplace_back(a.asignacion_id, e_.numero);
    }

    const Historia& h_;
    const std::vector<std::int64_t>& ejecuciones_;
    Episodio e_;
    const Accion* cierre_ = nullptr;  // the closure in force
    bool hueco_ = false;              // a run without the key since a person's closure
    std::int64_t pasada_ = std::numeric_limits<std::int64_t>::min();
    bool anotar_ = false;
    detalle::Anotaciones notas_;
};

std::optional<std::int64_t> buscar(const std::vector<std::pair<std::int64_t, std::int64_t>>& notas, std::int64_t id) {
    for (const auto& [i, n] : notas)
        if (i == id) return n;
    return std::nullopt;
}

}  // namespace

namespace detalle {

std::optional<std::int64_t> Anotaciones::de_accion(std::int64_t seguimiento_id) const {
    return buscar(acciones, seguimiento_id);
}

std::optional<std::int64_t> Anotaciones::de_asignacion(std::int64_t asignacion_id) const {
    return buscar(asignaciones, asignacion_id);
}

bool Anotaciones::palabra(std::int64_t seguimiento_id) const {
    return std::find(palabras.begin(), palabras.end(), seguimiento_id) != palabras.end();
}

Episodio episodio_entre(const Historia& h, const std::vector<std::int64_t>& ejecuciones, std::int64_t ejecucion_id) {
    return Recorrido(h, ejecuciones).recorrer(ejecucion_id);
}

Anotaciones anotado(const Historia& h, const std::vector<std::int64_t>& ejecuciones) {
    Recorrido r(h, ejecuciones);
    r.anotar();
    r.recorrer(std::numeric_limits<std::int64_t>::max());
    return std::move(r).notas();
}

}  // namespace detalle

using detalle::anotado;
using detalle::episodio_entre;

Episodio episodio_en(const Historia& h, std::int64_t ejecucion_id) {
    return episodio_entre(h, h.ejecuciones, ejecucion_id);
}

std::optional<std::int64_t> episodio_de_accion(const Historia& h, std::int64_t seguimiento_id) {
    return anotado(h, h.ejecuciones).de_accion(seguimiento_id);
}

std::optional<std::int64_t> episodio_de_asignacion(const Historia& h, std::int64_t asignacion_id) {
    return anotado(h, h.ejecuciones).de_asignacion(asignacion_id);
}

bool palabra_sobre_cierre(const Historia& h, std::int64_t seguimiento_id) {
    return anotado(h, h.ejecuciones).palabra(seguimiento_id);
}

std::string motivo_apertura(Apertura apertura) {
    switch (apertura) {
        case Apertura::detectada_tras_cierre: return "Detectada de nuevo después del cierre automático: caso abierto.";
        case Apertura::vuelve_tras_ausencia:
            return "Detectada de nuevo después de una carga sin la alerta: caso abierto.";
        case Apertura::empeora_tras_cierre: return "La carga la leyó peor después del cierre: caso abierto.";
        case Apertura::tomada_tras_cierre:
            return "Retomada por una persona después del cierre automático: caso abierto.";
        case Apertura::ninguna: break;
    }
    return {};
}

}  // namespace core::servicios::ciclo_casos
