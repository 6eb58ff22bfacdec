#pragma once
// Test support for the import screens: waiting for the event loop, a small
// commercial database with loads and sales, and generated sales files.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/bootstrap_bd.hpp"
#include "core/database.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::pantallas {

// Runs the event loop until `hecho` holds or `ms` pass; true when it held.
inline bool esperar(const std::function<bool()>& hecho, int ms = 20000) {
    QElapsedTimer reloj;
    reloj.start();
    while (!hecho()) {
        if (reloj.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The first label under `raiz` whose object name is `nombre`.
inline QLabel* etiqueta(QWidget* raiz, const char* nombre) { return raiz->findChild<QLabel*>(nombre); }

// A fresh application folder whose commercial database has the whole
// current schema and company 1, and a read-write connection to it.
struct BaseComercial {
    SQLite::Database con;
    int huellas_ = 0;
    BaseComercial() : con(preparar()) {}

    static SQLite::Database preparar() {
        nueva_carpeta_aplicacion("base");
        core::bootstrap_bd::asegurar_base_actual();
        SQLite::Database c = core::database::conectar();
        c.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'EMPRESA PRUEBA')");
        c.exec("INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (1, 1, 'CLIENTE UNO')");
        c.exec("INSERT INTO productos (producto_id_orbel, empresa_id, producto) VALUES (1, 1, 'PRODUCTO UNO')");
        return c;
    }

    std::int64_t carga(const std::string& nombre, const std::string& estado, const std::string& fecha_carga,
                       std::int64_t importadas = 0, std::int64_t excluidas = 0, std::int64_t duplicadas = 0) {
        SQLite::Statement s(con,
                            "INSERT INTO cargas (empresa_id, nombre_archivo, fecha_carga, filas_importadas, "
                            "filas_excluidas, filas_duplicadas, estado) VALUES (1, ?, ?, ?, ?, ?, ?)");
        s.bind(1, nombre);
        s.bind(2, fecha_carga);
        s.bind(3, static_cast<int64_t>(importadas));
        s.bind(4, static_cast<int64_t>(excluidas));
        s.bind(5, static_cast<int64_t>(duplicadas));
        s.bind(6, estado);
        s.exec();
        return con.getLastInsertRowid();
    }

    void venta(std::int64_t carga_id, const std::string& fecha, const std::string& tratamiento, int n = 1) {
        for (int i = 0; i < n; ++i) {
            SQLite::Statement s(con,
                                "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, "
                                "cliente_id_orbel, producto_id_orbel, venta_neta, huella_registro) "
                                "VALUES (1, ?, ?, ?, 1, 1, 10.0, ?)");
            s.bind(1, static_cast<int64_t>(carga_id));
            s.bind(2, fecha);
            s.bind(3, tratamiento);
            s.bind(4, "huella-" + std::to_string(++huellas_));
            s.exec();
        }
    }
};

}  // namespace pruebas::pantallas
