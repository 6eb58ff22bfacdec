#include "tools/historial_bench.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/bootstrap_bd.hpp"
#include "core/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "tools/generador_historial.hpp"

namespace tools::historial_bench {

namespace {

std::int64_t escribir(SQLite::Database& con, const char* tamano) {
    std::int64_t lineas = 0;
    SQLite::Transaction tx(con);
    con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'Bench')");
    con.exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (1, 1, 'L.csv')");
    SQLite::Statement ins_cliente(con,
                                  "INSERT INTO clientes (empresa_id, id_cliente_origen, razon_social, vendedor, "
                                  "segmento, zona) VALUES (1, ?, ?, ?, ?, ?)");
    SQLite::Statement ins_producto(con, "INSERT INTO productos (empresa_id, sku_origen, producto) VALUES (1, ?, ?)");
    SQLite::Statement ins_venta(con,
                                "INSERT INTO ventas (empresa_id, carga_id, fecha, tipo_documento, "
                                "estado_documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
                                "cantidad, venta_neta, venta_con_impuestos, vendedor) "
                                "VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::unordered_map<std::string, std::int64_t> clientes, productos;
    auto id_de = [&](std::unordered_map<std::string, std::int64_t>& mapa, std::string_view clave, auto&& insertar) {
        auto it = mapa.find(std::string(clave));
        if (it != mapa.end()) return it->second;
        insertar();
        const std::int64_t id = con.getLastInsertRowid();
        mapa.emplace(std::string(clave), id);
        return id;
    };
    generador::OpcionesGenerador op;
    op.tamano = tamano;
    generador::generar(op, [&](const generador::LineaGenerada& l) {
        if (l.estado_documento == generador::ESTADO_CANCELADA) return;
        const std::int64_t c = id_de(clientes, l.id_cliente, [&] {
            ins_cliente.reset();
            ins_cliente.bind(1, std::string(l.id_cliente));
            ins_cliente.bind(2, std::string(l.nombre_cliente));
            ins_cliente.bind(3, std::string(l.vendedor));
            ins_cliente.bind(4, std::string(l.segmento));
            ins_cliente.bind(5, std::string(l.zona));
            ins_cliente.exec();
        });
        const std::int64_t p = id_de(productos, l.sku, [&] {
            ins_producto.reset();
            ins_producto.bind(1, std::string(l.sku));
            ins_producto.bind(2, std::string(l.descripcion));
            ins_producto.exec();
        });
        const bool venta = l.tipo_documento == generador::TIPO_FACTURA;
        ins_venta.reset();
        ins_venta.bind(1, core::plataforma::texto_iso(l.fecha));
        ins_venta.bind(2, std::string(l.tipo_documento));
        ins_venta.bind(3, std::string(l.estado_documento));
        ins_venta.bind(4, venta ? "VENTA" : "AJUSTE");
        ins_venta.bind(5, c);
        ins_venta.bind(6, p);
        ins_venta.bind(7, static_cast<double>(l.cantidad));
        ins_venta.bind(8, l.venta_neta());
        ins_venta.bind(9, l.total());
        ins_venta.bind(10, std::string(l.vendedor));
        ins_venta.exec();
        ++lineas;
    });
    tx.commit();
    return lineas;
}

}  // namespace

void CarpetaBench::retirar() const {
    std::error_code ec;
    if (!conservar && !carpeta.empty()) std::filesystem::remove_all(carpeta, ec);
}

CarpetaBench preparar(const char* variable_entorno, const char* prefijo, const char* tamano) {
    CarpetaBench r;
    if (const char* d = std::getenv(variable_entorno)) {
        r.carpeta = d;
        r.conservar = true;
        std::filesystem::create_directories(r.carpeta);
    } else {
        std::string plantilla = (std::filesystem::temp_directory_path() / (std::string(prefijo) + "-XXXXXX")).string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("no se pudo crear la carpeta temporal");
        r.carpeta = plantilla;
    }
    core::plataforma::fijar_carpeta_aplicacion(r.carpeta);
    if (r.conservar && std::filesystem::exists(core::database::DB_PATH())) {
        SQLite::Database con = core::database::conectar();
        r.lineas = con.execAndGet("SELECT COUNT(*) FROM ventas WHERE empresa_id = 1").getInt64();
        if (r.lineas > 0) return r;
    }
    std::FILE* nulo = std::tmpfile();
    core::plataforma::redirigir_imprimir(nulo);
    core::bootstrap_bd::asegurar_base_actual();
    core::plataforma::redirigir_imprimir(nullptr);
    std::fclose(nulo);
    SQLite::Database con = core::database::conectar();
    r.lineas = escribir(con, tamano);
    return r;
}

}  // namespace tools::historial_bench
