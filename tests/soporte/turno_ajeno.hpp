#pragma once
// The turn of the store's loads held by another thread while one lives (or
// until `soltar()`), as another process would hold it.
#include <future>
#include <thread>

#include "core/servicios/evolucion/analisis_pendiente.hpp"

namespace pruebas {

class TurnoAjeno {
public:
    TurnoAjeno()
        : hilo_([this] {
              const core::servicios::analisis_pendiente::TurnoCargas turno;
              tomado_.set_value();
              soltar_.get_future().wait();
          }) {
        tomado_.get_future().wait();
    }
    ~TurnoAjeno() { soltar(); }
    TurnoAjeno(const TurnoAjeno&) = delete;
    TurnoAjeno& operator=(const TurnoAjeno&) = delete;

    void soltar() {
        if (!hilo_.joinable()) return;
        soltar_.set_value();
        hilo_.join();
    }

private:
    std::promise<void> tomado_, soltar_;
    std::thread hilo_;
};

}  // namespace pruebas
