/*
 * Puts the process in Spanish through three separate means: the LC_TIME variable, the default
 * QLocale and the translators for Qt's own texts. The translators need an existing application
 * object, which becomes their parent.
 */
#include "ui/kit/idioma.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

namespace ui::kit {

namespace {

// The texts of Qt's file dialog that its Spanish catalogue leaves in English.
class TextosQtFaltantes : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No catalogue is loaded here, so the base class would report this translator as empty
    // although `translate` has texts to give.
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* texto, const char* desambiguacion, int n) const override {
        (void)desambiguacion;
        (void)n;
        // A null string means "no answer", and Qt goes on to the next translator.
        if (!contexto || !texto || std::strcmp(contexto, "QAbstractFileIconProvider") != 0) return {};
        static const std::pair<const char*, const char*> textos[] = {
            {"Folder", "Carpeta"}, {"Drive", "Unidad"}, {"Shortcut", "Acceso directo"}, {"Unknown", "Desconocido"}};
        for (const auto& [ingles, espanol] : textos)
            if (std::strcmp(texto, ingles) == 0) return QString::fromUtf8(espanol);
        return {};
    }
};

}  // namespace

QLocale idioma_programa() { return QLocale(QLocale::Spanish, QLocale::Mexico); }

void preparar_fechas_del_sistema() { qputenv("LC_TIME", "es_MX.UTF-8"); }

void fijar_idioma_programa() { QLocale::setDefault(idioma_programa()); }

bool instalar_traducciones_qt() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // Qt asks the last installed translator first, so the catalogue loaded below answers before
    // this one, which only fills its gaps.
    QCoreApplication::installTranslator(new TextosQtFaltantes(app));
    auto* traductor = new QTranslator(app);
    if (!traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    QCoreApplication::installTranslator(traductor);
    return true;
}

}  // namespace ui::kit
