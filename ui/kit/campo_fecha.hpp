#pragma once
// A date field that reads a typed date as typed ("15/01/2027" stores
// 15/01/2027): dd/mm/yyyy with the calendar popup. Qt's own field turns some
// typings into another date: a lower bound refuses the digits typed one at a
// time whenever they pass through a date below it, a separator typed after a
// section that filled itself skips the next section, and digits typed after a
// click inside a section overwrite part of it ("15/01/2027" typed after a
// click in "30/12/2026" reads 30/12/5012). This field has no lower bound (the
// caller refuses a date out of range when it saves, with its own message),
// drops a separator typed right after a section filled itself, and reads the
// first digit typed after the field is entered, clicked or moved in as the
// start of a whole new date, wherever the caret stands.
#include <QDate>
#include <QDateEdit>

#include <optional>

#include "ui/kit/texto_qt.hpp"

namespace ui::kit {

class CampoFecha : public QDateEdit {
    Q_OBJECT
public:
    explicit CampoFecha(const QDate& fecha, QWidget* parent = nullptr);

    // Why the date shown cannot be stored, in Spanish: a year more than ten
    // years away from `hoy` (a typing slip such as 5012 or 0000); nothing
    // when it can. A caller checks it before it saves and stores nothing
    // while it holds.
    std::optional<QString> rechazo(const QDate& hoy = hoy_qt()) const;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void focusInEvent(QFocusEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    bool avanzo_ = false;        // the last digit filled its section, and the field moved on
    bool nueva_entrada_ = true;  // the next digit starts a whole new date
};

}  // namespace ui::kit
