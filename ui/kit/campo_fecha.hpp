#pragma once
// A date field that reads a typed date as typed ("15/01/2027" stores
// 15/01/2027): dd/mm/yyyy with the calendar popup. Qt's own field turns some
// typings into another date: a lower bound refuses the digits typed one at a
// time whenever they pass through a date below it, and a separator typed
// after a section that filled itself skips the next section. This field has
// no lower bound (the caller refuses a date out of range when it saves, with
// its own message), drops a separator typed right after a section filled
// itself, and a digit typed over the whole text, or at the start of a
// section, starts that section anew.
#include <QDate>
#include <QDateEdit>

namespace ui::kit {

class CampoFecha : public QDateEdit {
    Q_OBJECT
public:
    explicit CampoFecha(const QDate& fecha, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    bool avanzo_ = false;  // the last digit filled its section, and the field moved on
};

}  // namespace ui::kit
