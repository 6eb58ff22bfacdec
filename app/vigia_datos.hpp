#pragma once
// The watch over changes that another process makes to the store (a console
// import while the window is open). Each check reads the data signature on a
// worker; a signature other than the last one seen emits the notifier's
// `datos_externos`, which marks every screen stale. The window checks when it
// is activated and when it shows another page. The signature names the store
// and its count of DORVA's commits too: a follow-up saved in the console, or
// an older copy put in the store's place and accepted, is a change even when
// the sales and the run read the same. The window's own loads, analyses and
// saves (of an identity, a management, an assignment, a goal) are no outside
// change: after each, the next signature read becomes the reference. A store
// the gate refuses (another folder's copied in, commits missing) is a change
// too, once, and so is the same store read again once accepted: every screen
// then reads through the gate and says the same refusal.
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/servicios/datos/estado_datos.hpp"

namespace ui::kit {
class AvisosDatos;
class RanuraLectura;
}  // namespace ui::kit

namespace app {

class VigiaDatos : public QObject {
    Q_OBJECT
public:
    using Firma = core::servicios::estado_datos::FirmaDatos;
    using Fuente = std::function<std::optional<Firma>()>;

    // Without a source it never reads; `ventana` (may be null) is watched for
    // its activation. Its owner keeps it outside the window's children: a
    // signature read is no work that the window waits for before its own.
    VigiaDatos(ui::kit::AvisosDatos* avisos, Fuente fuente, QWidget* ventana = nullptr);

    // Reads the signature again (a check asked during one gives one more after it).
    void comprobar();
    ui::kit::RanuraLectura* ranura() const { return ranura_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void recibir(std::optional<Firma> firma);
    void rechazar(const QString& error);

    ui::kit::AvisosDatos* avisos_;
    Fuente fuente_;
    ui::kit::RanuraLectura* ranura_ = nullptr;
    std::optional<std::optional<Firma>> ultima_;  // none until the first read
    bool rebasar_ = false;
    bool rechazada_ = false;  // the last check was refused by the store's gate
};

}  // namespace app
