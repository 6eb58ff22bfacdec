/*
 * Numbers the data-change signals and uses that number to mark each reader slot stale once per
 * signal. The notifier raises its count inside the emission, and the followers wired afterwards
 * stamp the count on the slots they find, so a second follower reaching the same slot skips it.
 */
#include "ui/kit/avisos.hpp"

#include <QPointer>
#include <QVariant>

#include "ui/kit/lectura.hpp"

namespace ui::kit {

namespace {

// The data-change signal a slot was last marked for.
constexpr const char* PROPIEDAD_SERIE = "_serie_datos_vencida";

}  // namespace

AvisosDatos::AvisosDatos(QObject* parent) : QObject(parent) {
    // Connected first, so every follower of a signal sees the signal's own number.
    connect(this, &AvisosDatos::carga_confirmada, this, [this](qint64) { ++serie_datos_; });
    connect(this, &AvisosDatos::analisis_terminado, this, [this] { ++serie_datos_; });
    connect(this, &AvisosDatos::datos_externos, this, [this] { ++serie_datos_; });
    connect(this, &AvisosDatos::mes_confirmado, this, [this] { ++serie_datos_; });
}

void seguir_datos(AvisosDatos* avisos, QWidget* pantalla) {
    if (!avisos || !pantalla) return;
    QPointer<AvisosDatos> origen = avisos;
    auto vencer = [origen, pantalla] {
        if (!origen) return;
        const quint64 serie = origen->serie_datos();
        // The search runs at each signal, so slots created after the wiring are found too.
        for (RanuraLectura* ranura : pantalla->findChildren<RanuraLectura*>()) {
            // A slot never marked reads 0 here, while the count is at least 1 once a signal
            // arrives, so its first signal always marks it.
            if (ranura->property(PROPIEDAD_SERIE).toULongLong() == serie) continue;
            ranura->setProperty(PROPIEDAD_SERIE, QVariant::fromValue(serie));
            ranura->vencer();
        }
    };
    QObject::connect(avisos, &AvisosDatos::carga_confirmada, pantalla, [vencer](qint64) { vencer(); });
    QObject::connect(avisos, &AvisosDatos::analisis_terminado, pantalla, vencer);
    QObject::connect(avisos, &AvisosDatos::datos_externos, pantalla, vencer);
    QObject::connect(avisos, &AvisosDatos::mes_confirmado, pantalla, vencer);
}

}  // namespace ui::kit
