#pragma once
// The reader slot of a screen: one object per screen (or panel) that runs the
// screen's read on a worker thread and hands the result back on the interface
// thread.
//
// - `configurar<T>(preparar, recibir, fallar)`: `preparar` runs on the
//   interface thread when a read starts and returns the work, which must only
//   hold copies (filters, ids, paths): it runs on the worker and returns a T.
//   `recibir` gets the T on the interface thread; an exception thrown by the
//   work (or by `preparar`) reaches `fallar` as "Tipo: mensaje". An exception
//   thrown by `recibir` itself also goes to `fallar`: nothing leaves a slot.
// - `solicitar()` starts a read; during a read it remembers one reload
//   (`Solapes::plegar`: any number of requests give exactly one more read when
//   the running one ends) or drops the request (`Solapes::descartar`).
// - `activa()` is true from the start of a read until its end handler ran:
//   the window's close rules ask it.
// - `vencer()` marks the data stale. What follows depends on the slot's
//   `Vencimiento`, set at construction (or with `fijar_vencimiento`):
//   - `Vencimiento::al_mostrarse` (default): the screen reloads now if it is
//     visible, otherwise at its next show (unless a read started meanwhile).
//   - `Vencimiento::a_peticion`: the slot never reads by itself for a stale
//     mark: the next request does (`solicitar_si_hace_falta()` or
//     `solicitar()`). A read running when the mark (or a folded request)
//     arrives is followed by one more when it ends if the screen is visible;
//     when it is hidden, that reload too waits for the next request, not for
//     the next show.
// - `vigente()`: the last read delivered its value and no stale mark nor
//   folded request came after it started; `solicitar_si_hace_falta()` reads
//   only when no read runs and the data is not current.
// - The worker is a child of the slot, which is a child of the screen; the
//   slot's destructor waits for a running read, so a screen can be dropped at
//   any moment. A value or an error is delivered once the worker has stopped.
// - `configurar<T>(preparar, recibir, fallar)` where the work takes a
//   `ContextoLectura&`: the same, and the work may report progress and heed a
//   cancel. `contexto.progreso(texto)` (on the worker) reaches the slot's
//   `progreso(texto)` signal on the interface thread, in the order sent and
//   before the read's end; only the current read's texts arrive (none of a
//   cancelled read once it is cancelled).
// - `cancelar()` asks the running read to stop: the work polls
//   `contexto.cancelada()` at its checkpoints and returns early or throws
//   (`contexto.comprobar()` throws `LecturaCancelada`). A cancelled read
//   delivers nothing, neither its value nor its error, whatever the work did:
//   when its worker ends, the slot emits `cancelada()` once, then
//   `terminada(false)`, and its data is not current. A cancel drops the
//   reload folded until then; a request or stale mark that comes after it,
//   while the cancelled read winds down, folds as usual and starts when it
//   ends. Cancelling with no read running does nothing. A work that never
//   polls is cancelled when it ends; the destructor still waits for it.
// - Without a screen (`pantalla` null) the slot counts as always shown; an
//   owner that is not a widget takes it with `setParent`.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ui::kit {

enum class Solapes { plegar, descartar };
enum class Vencimiento { al_mostrarse, a_peticion };

// "Tipo: mensaje" of an exception (the error's type name and its Spanish text).
QString describir_error(const std::exception& e);
QString describir_error_actual();  // of std::current_exception(), inside a catch
// Inside a catch on a worker: the store's damage met by a read is told to
// the store's guard (`core::plataforma::avisar_si_dano`).
void avisar_dano_actual() noexcept;
// The message alone, for a box whose title already says what failed: the
// program's own message as it is, a technical failure said in Spanish.
QString explicar_error(const std::exception& e);
// Whether a reader's failure (as `describir_error` words it) is the store's
// gate refusing a store that is not the one DORVA saved here (another one
// copied in, commits missing): what a screen showed of the store is then no
// longer there, and nothing of it stays shown.
bool es_rechazo_de_la_base(const QString& mensaje);

class RanuraLectura;

// Thrown by `ContextoLectura::comprobar()` in a cancelled read.
struct LecturaCancelada : std::exception {
    const char* what() const noexcept override { return "Lectura cancelada"; }
};

// What the work of one read sees of its slot, from the worker thread.
class ContextoLectura {
public:
    // Sends a progress text to the slot's `progreso` signal.
    void progreso(const QString& texto);
    // True once the read was asked to stop.
    bool cancelada() const { return cancelada_.load(std::memory_order_relaxed); }
    // Throws `LecturaCancelada` when the read was asked to stop.
    void comprobar() const {
        if (cancelada()) throw LecturaCancelada{};
    }

private:
    friend class RanuraLectura;
    ContextoLectura(RanuraLectura* ranura, std::uint64_t serie) : ranura_(ranura), serie_(serie) {}
    RanuraLectura* ranura_;  // outlives the worker: its destructor waits
    std::uint64_t serie_;
    std::atomic<bool> cancelada_{false};
};

class HiloLectura : public QThread {
    Q_OBJECT
public:
    HiloLectura(std::function<void()> trabajo, QObject* parent) : QThread(parent), trabajo_(std::move(trabajo)) {}

protected:
    void run() override { trabajo_(); }

private:
    std::function<void()> trabajo_;
};

class RanuraLectura : public QObject {
    Q_OBJECT
public:
    // `pantalla` owns the slot; its show event runs a stale reload (unless
    // `Vencimiento::a_peticion`).
    explicit RanuraLectura(QWidget* pantalla, Solapes modo = Solapes::plegar,
                           Vencimiento vencimiento = Vencimiento::al_mostrarse);
    ~RanuraLectura() override;

    template <class T>
    void configurar(std::function<std::function<T()>()> preparar, std::function<void(T&&)> recibir,
                    std::function<void(const QString&)> fallar);
    // The same, with a work that reports progress and heeds a cancel.
    template <class T>
    void configurar(std::function<std::function<T(ContextoLectura&)>()> preparar, std::function<void(T&&)> recibir,
                    std::function<void(const QString&)> fallar);

    // Starts a read now; true when one started. During a read: remembers one
    // reload (plegar) or drops the request (descartar), and returns false.
    bool solicitar();
    // Starts a read unless one runs or the data is current (`vigente()`);
    // true when one started.
    bool solicitar_si_hace_falta();
    bool vigente() const { return vigente_; }
    bool activa() const { return activa_; }
    bool pendiente() const { return pendiente_; }
    void vencer();
    bool vencida() const { return vencida_; }
    // Blocks until a running worker stopped (its result is then delivered by
    // the event loop as usual, unless the slot goes away first).
    void esperar();
    Solapes modo() const { return modo_; }
    void fijar_modo(Solapes modo) { modo_ = modo; }
    Vencimiento vencimiento() const { return vencimiento_; }
    void fijar_vencimiento(Vencimiento vencimiento) { vencimiento_ = vencimiento; }
    // The worker of the running read, or null.
    QThread* hilo() const { return hilo_; }
    // Asks the running read to stop; nothing without one.
    void cancelar();

signals:
    void iniciada();
    // A progress text of the running read.
    void progreso(const QString& texto);
    // A cancelled read ended (before its `terminada(false)`).
    void cancelada();
    // After `recibir` (ok) or `fallar` (not ok) ran, or after `cancelada`
    // (not ok); when a folded reload followed, it has already started
    // (`activa()` tells).
    void terminada(bool ok);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // What one read does: runs on the worker, then gives what is left to run
    // on the interface thread (the delivery of the value or of the error).
    using Entrega = std::function<bool()>;
    using Lectura = std::function<Entrega(ContextoLectura&)>;
    friend class ContextoLectura;
    void iniciar();
    void entregar_progreso(std::uint64_t serie, const QString& texto);
    void al_terminar();
    bool visible() const;  // the screen is shown (true without a screen)

    QWidget* pantalla_;
    Solapes modo_;
    Vencimiento vencimiento_;
    std::function<Lectura()> preparar_;
    std::function<void(const QString&)> fallar_;
    HiloLectura* hilo_ = nullptr;
    std::shared_ptr<Entrega> entrega_;
    std::shared_ptr<ContextoLectura> contexto_;  // of the running read
    std::uint64_t serie_ = 0;                    // counts the reads started
    bool activa_ = false;
    bool pendiente_ = false;
    bool vencida_ = false;
    bool vigente_ = false;
};

template <class T>
void RanuraLectura::configurar(std::function<std::function<T()>()> preparar, std::function<void(T&&)> recibir,
                               std::function<void(const QString&)> fallar) {
    configurar<T>(
        std::function<std::function<T(ContextoLectura&)>()>([preparar = std::move(preparar)] {
            return std::function<T(ContextoLectura&)>([trabajo = preparar()](ContextoLectura&) { return trabajo(); });
        }),
        std::move(recibir), std::move(fallar));
}

template <class T>
void RanuraLectura::configurar(std::function<std::function<T(ContextoLectura&)>()> preparar,
                               std::function<void(T&&)> recibir, std::function<void(const QString&)> fallar) {
    fallar_ = fallar;
    preparar_ = [preparar = std::move(preparar), recibir = std::move(recibir), fallar]() -> Lectura {
        std::function<T(ContextoLectura&)> trabajo = preparar();
        return [trabajo = std::move(trabajo), recibir, fallar](ContextoLectura& contexto) -> Entrega {
            try {
                auto valor = std::make_shared<std::optional<T>>(trabajo(contexto));
                return [valor, recibir]() -> bool {
                    recibir(std::move(**valor));
                    return true;
                };
            } catch (...) {
                avisar_dano_actual();
                const QString texto = describir_error_actual();
                return [texto, fallar]() -> bool {
                    fallar(texto);
                    return false;
                };
            }
        };
    };
}

}  // namespace ui::kit
