#pragma once
// One process-wide memo for results computed from a company's stored data.
// Each entry is keyed by the company, the state of its data when the result
// was computed (lectura_registros::EstadoDatosEmpresa: latest run and sales
// lines) and the caller's own key parts (a cut, a path...). A result of an
// earlier state can never be asked for again: storing one for a newer state
// drops the company's older ones. At most `capacidad` entries are kept, the
// least recently used going first. A state that cannot show what changed
// (`se_puede_recordar()` false) is never remembered. Safe to share between threads; the caller
// computes outside the memo, so two first calls may both compute (one is kept).
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::lectura_registros {

template <class Partes, class Resultado>
class MemoEstadoDatos {
public:
    explicit MemoEstadoDatos(std::size_t capacidad) : capacidad_(capacidad) {}

    // The result remembered for exactly this key, or null.
    std::shared_ptr<const Resultado> buscar(std::int64_t empresa_id, const EstadoDatosEmpresa& estado,
                                            const Partes& partes) {
        if (!estado.se_puede_recordar()) return nullptr;
        std::lock_guard<std::mutex> guarda(mutex_);
        for (auto it = entradas_.begin(); it != entradas_.end(); ++it) {
            if (it->empresa_id != empresa_id || it->estado != estado || !(it->partes == partes)) continue;
            entradas_.splice(entradas_.begin(), entradas_, it);
            return entradas_.front().resultado;
        }
        return nullptr;
    }

    // Remembers `resultado` under the key (replacing an equal key's) and returns it.
    std::shared_ptr<const Resultado> guardar(std::int64_t empresa_id, const EstadoDatosEmpresa& estado,
                                             const Partes& partes, std::shared_ptr<const Resultado> resultado) {
        if (!estado.se_puede_recordar()) return resultado;
        std::lock_guard<std::mutex> guarda(mutex_);
        for (auto it = entradas_.begin(); it != entradas_.end();) {
            const bool misma = it->empresa_id == empresa_id && it->estado == estado && it->partes == partes;
            const bool anterior = it->empresa_id == empresa_id && it->estado != estado;
            it = misma || anterior ? entradas_.erase(it) : std::next(it);
        }
        entradas_.push_front(Entrada{empresa_id, estado, partes, resultado});
        while (entradas_.size() > capacidad_) entradas_.pop_back();
        return resultado;
    }

    void limpiar() {
        std::lock_guard<std::mutex> guarda(mutex_);
        entradas_.clear();
    }

    std::size_t entradas() const {
        std::lock_guard<std::mutex> guarda(mutex_);
        return entradas_.size();
    }

private:
    struct Entrada {
        std::int64_t empresa_id;
        EstadoDatosEmpresa estado;
        Partes partes;
        std::shared_ptr<const Resultado> resultado;
    };
    const std::size_t capacidad_;
    mutable std::mutex mutex_;
    std::list<Entrada> entradas_;  // most recent first
};

}  // namespace core::servicios::lectura_registros
