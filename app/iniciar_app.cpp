#include "app/iniciar_app.hpp"

#include "app/ventana_principal.hpp"
#include "core/plataforma/errores.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

int arrancar_app(Dependencias dependencias) {
    try {
        dependencias.servicios.preparar_base();
    } catch (const std::exception& e) {
        const QString texto =
            QString::fromUtf8("DORVA no pudo preparar la base local para esta versión.\n\n"
                              "Tus archivos no fueron eliminados. Cierra DORVA y vuelve a intentarlo. Si el problema "
                              "continúa, contacta a soporte.\n\nDetalle técnico: ") +
            QString::fromStdString(core::plataforma::describir(e));
        dependencias.dialogos.aviso(nullptr, TipoAviso::critico, QString::fromUtf8("DORVA no pudo preparar sus datos"),
                                    texto);
        return 1;
    }
    const auto aviso = dependencias.dialogos.aviso;
    try {
        VentanaPrincipal ventana(std::move(dependencias));
        ventana.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        // A window that cannot be built is reported instead of ending the process abruptly.
        aviso(nullptr, TipoAviso::critico, "DORVA", QString::fromStdString(core::plataforma::describir(e)));
        return 1;
    }
}

bool instalar_traducciones_qt() {
    auto* traductor = new QTranslator(QCoreApplication::instance());
    if (!traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return false;
    }
    QCoreApplication::installTranslator(traductor);
    return true;
}

int iniciar_app(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    QApplication::setApplicationName("DORVA");
    // Without the catalogue Qt's own texts stay in English; the program still runs.
    if (!instalar_traducciones_qt()) qWarning("DORVA: no se encontraron las traducciones de Qt al español");
    return arrancar_app();
}

}  // namespace app
