#pragma once
// Message boxes and input questions that a screen opens while it is captured.
// Nobody is there to click them: each is closed as soon as it shows, and its
// title and text are kept for the capture's text file.
#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace app {

class VigiaCajas : public QObject {
public:
    // Watches every widget of the application while it lives.
    explicit VigiaCajas(QObject* padre = nullptr);
    ~VigiaCajas() override;

    // The box the capture itself renders: it stays open.
    void respetar(const QWidget* caja) { respetada_ = caja; }
    // "[caja] Título: texto" for each box closed since the last call, in order.
    std::vector<QString> tomar();
    // A new capture begins (its sizes follow).
    void empezar_captura() { caja_en_captura_ = false; }
    // Whether the watcher alive closed a box since the capture under way
    // began, at this size or an earlier one: a capture waiting for a screen's
    // read stops at it, since an error ends that read with no result to wait
    // for (and the next size finds the same screen with the same error).
    static bool hubo_caja();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    const QWidget* respetada_ = nullptr;
    std::vector<QString> cerradas_;
    bool caja_en_captura_ = false;
};

}  // namespace app
