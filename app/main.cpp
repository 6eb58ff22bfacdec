#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("DORVA");
    QMainWindow ventana;
    ventana.setWindowTitle("DORVA");
    ventana.resize(1450, 900);
    ventana.show();
    return app.exec();
}
