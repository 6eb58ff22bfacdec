#include "ui/kit/idioma.hpp"

namespace ui::kit {

QLocale idioma_programa() { return QLocale(QLocale::Spanish, QLocale::Mexico); }

void fijar_idioma_programa() { QLocale::setDefault(idioma_programa()); }

}  // namespace ui::kit
