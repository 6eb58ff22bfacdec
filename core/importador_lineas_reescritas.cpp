// Lines of a file that a commit would store as new although the store holds
// them already, written otherwise: a re-export of a loaded period with the
// names in capitals or a client code in lower case changes the lines'
// fingerprints, so nothing else stops them from doubling the period's sales.
//
// Only the stored lines of the file's dates are read (through the index on
// company and date), and only the file's lines of a stored date and document
// are compared: a later month costs one empty index lookup per date.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/importador.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::importador::detalle {

namespace {

using core::plataforma::TipoCelda;

// The amounts compared, as `ventas` stores them.
constexpr std::array<const char*, 5> IMPORTES = {"cantidad", "venta_neta", "venta_con_impuestos", "precio_unitario",
                                                 "costo_total"};

constexpr char SEPARADOR = '\x1f';

// A client or product code as compared: case folded, blanks collapsed.
std::string codigo_plegado(std::string_view codigo) {
    return core::plataforma::plegar(core::plataforma::colapsar_espacios(codigo));
}

// The stored code of a master: its source code, else the name key the
// import gives a line without one.
std::string codigo_guardado(const SQLite::Column& origen, const SQLite::Column& nombre, std::string_view prefijo) {
    if (!origen.isNull()) {
        const std::string o = core::plataforma::recortar(origen.getString());
        if (!o.empty()) return o;
    }
    std::string r(prefijo);
    if (!nombre.isNull()) r += core::plataforma::recortar(nombre.getString());
    return r;
}

// Missing, a number (its exact bits; -0.0 is 0.0) or a text, one tag each.
void anexar_importe_real(std::string& k, double v) {
    if (v == 0.0) v = 0.0;
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    k += 'r';
    k.append(b, sizeof b);
}

void anexar_importe(std::string& k, const ColumnaCeldas& c, std::size_t i) {
    switch (c.tipo(i)) {
        case TipoCelda::nulo: k += 'n'; return;
        case TipoCelda::entero: anexar_importe_real(k, static_cast<double>(c.entero(i))); return;
        case TipoCelda::real: {
            const double v = c.real(i);
            if (std::isnan(v)) k += 'n';
            else anexar_importe_real(k, v);
            return;
        }
        case TipoCelda::booleano: anexar_importe_real(k, c.booleano(i) ? 1.0 : 0.0); return;
        default:
            k += 't';
            k += core::plataforma::texto_de(c.celda(i));
            k += '\0';
    }
}

void anexar_importe(std::string& k, const SQLite::Column& c) {
    if (c.isNull()) {
        k += 'n';
    } else if (c.isInteger() || c.isFloat()) {
        anexar_importe_real(k, c.getDouble());
    } else {
        k += 't';
        k += c.getString();
        k += '\0';
    }
}

// The text a TEXT column stores of a cell; missing is its own tag.
void anexar_texto(std::string& k, const ColumnaCeldas& c, std::size_t i) {
    if (c.celda(i).falta()) {
        k += 'n';
    } else {
        k += 't';
        k += c.tipo(i) == TipoCelda::texto ? std::string(c.texto(i)) : core::plataforma::texto_de(c.celda(i));
    }
    k += SEPARADOR;
}

void anexar_texto(std::string& k, const SQLite::Column& c) {
    if (c.isNull()) {
        k += 'n';
    } else {
        k += 't';
        k += c.getString();
    }
    k += SEPARADOR;
}

std::string clave_huella(std::string_view huella, std::int64_t ocurrencia) {
    std::string k(huella);
    k += '#';
    k += std::to_string(ocurrencia);
    return k;
}

// A copy of rows `filas` of the fingerprint's columns, fingerprinted.
TablaCeldas huellas_de(const TablaCeldas& t, const std::vector<std::size_t>& filas) {
    TablaCeldas sub;
    sub.fijar_filas(filas.size());
    for (const std::string& nombre : CAMPOS_HUELLA()) {
        const ColumnaCeldas& origen = t.columna(nombre);
        ColumnaCeldas c(nombre);
        c.reservar(filas.size());
        for (std::size_t i : filas) c.agregar(origen.celda(i));
        sub.agregar_columna(std::move(c));
    }
    return crear_huellas(std::move(sub));
}

}  // namespace

std::int64_t contar_lineas_reescritas(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& lineas) {
    const ColumnaCeldas& fecha = lineas.columna("fecha");
    const ColumnaCeldas& documento = lineas.columna("documento");
    const ColumnaCeldas* tratamiento = lineas.buscar("tratamiento_movimiento");
    const std::size_t n = lineas.filas();
    auto importable = [&](std::size_t i) {
        if (fecha.tipo(i) != TipoCelda::texto) return false;
        if (!tratamiento) return true;
        if (tratamiento->tipo(i) != TipoCelda::texto) return false;
        const std::string_view t = tratamiento->texto(i);
        return t == "VENTA" || t == "AJUSTE";
    };
    {
        SQLite::Statement q(conexion, "SELECT 1 FROM ventas WHERE empresa_id=? LIMIT 1");
        q.bind(1, static_cast<int64_t>(empresa_id));
        if (!q.executeStep()) return 0;  // nothing stored yet
    }
    std::unordered_set<std::string_view> fechas;
    for (std::size_t i = 0; i < n; ++i)
        if (importable(i)) fechas.insert(fecha.texto(i));

    // The stored lines of those dates: their documents, how many per key and
    // their fingerprints.
    std::unordered_set<std::string> documentos;
    std::unordered_map<std::string, std::int64_t> guardadas;
    std::unordered_set<std::string> huellas;
    SQLite::Statement q(conexion,
                        "SELECT v.documento, c.id_cliente_origen, c.razon_social, p.sku_origen, p.producto, "
                        "v.cantidad, v.venta_neta, v.venta_con_impuestos, v.precio_unitario, v.costo_total, "
                        "v.huella_registro, v.ocurrencia_huella "
                        // The lines first, by the index on company and date; their masters by key.
                        "FROM ventas v CROSS JOIN clientes c CROSS JOIN productos p "
                        "WHERE v.empresa_id = ?1 AND v.fecha = ?2 AND c.cliente_id_orbel = v.cliente_id_orbel "
                        "AND p.producto_id_orbel = v.producto_id_orbel");
    std::string k;
    for (const std::string_view f : fechas) {
        q.reset();
        q.bind(1, static_cast<int64_t>(empresa_id));
        q.bind(2, std::string(f));
        while (q.executeStep()) {
            k.assign(f);
            k += SEPARADOR;
            anexar_texto(k, q.getColumn(0));
            documentos.insert(k);
            k += codigo_plegado(codigo_guardado(q.getColumn(1), q.getColumn(2), "NOMBRE|"));
            k += SEPARADOR;
            k += codigo_plegado(codigo_guardado(q.getColumn(3), q.getColumn(4), "PRODUCTO|"));
            k += SEPARADOR;
            for (int j = 5; j < 10; ++j) anexar_importe(k, q.getColumn(j));
            ++guardadas[k];
            if (!q.getColumn(10).isNull())
                huellas.insert(clave_huella(q.getColumn(10).getString(), q.getColumn(11).getInt64()));
        }
    }
    if (documentos.empty()) return 0;

    // The file's lines of a stored date and document, with their keys.
    std::vector<std::size_t> candidatas;
    std::vector<std::string> claves;
    for (std::size_t i = 0; i < n; ++i) {
        if (!importable(i)) continue;
        k.assign(fecha.texto(i));
        k += SEPARADOR;
        anexar_texto(k, documento, i);
        if (!documentos.count(k)) continue;
        candidatas.push_back(i);
        claves.push_back(std::move(k));
    }
    if (candidatas.empty()) return 0;

    const ColumnaCeldas* clave_cliente = lineas.buscar("clave_cliente");
    const ColumnaCeldas* clave_producto = lineas.buscar("clave_producto");
    TablaCeldas claves_propias;
    if (!clave_cliente || !clave_producto) {
        TablaCeldas sub;
        sub.fijar_filas(candidatas.size());
        for (const char* nombre : {"id_cliente", "razon_social", "sku", "producto"}) {
            const ColumnaCeldas& origen = lineas.columna(nombre);
            ColumnaCeldas c(nombre);
            for (std::size_t i : candidatas) c.agregar(origen.celda(i));
            sub.agregar_columna(std::move(c));
        }
        claves_propias = crear_claves(std::move(sub));
        clave_cliente = &claves_propias.columna("clave_cliente");
        clave_producto = &claves_propias.columna("clave_producto");
    }
    const ColumnaCeldas* huella = lineas.buscar("huella_registro");
    const ColumnaCeldas* ocurrencia = lineas.buscar("ocurrencia_huella");
    TablaCeldas huellas_propias;
    // Identical lines share their date and document: numbering their
    // occurrences among the candidates numbers them as in the whole file.
    if (!huella || !ocurrencia) {
        huellas_propias = huellas_de(lineas, candidatas);
        huella = &huellas_propias.columna("huella_registro");
        ocurrencia = &huellas_propias.columna("ocurrencia_huella");
    }
    const bool propias_claves = !claves_propias.columnas().empty();
    const bool propias_huellas = !huellas_propias.columnas().empty();

    // Per key: the file's lines stored as they are take their stored line
    // first; each other stored line of the key answers one new line.
    struct Cuenta {
        std::int64_t nuevas = 0, identicas = 0;
    };
    std::unordered_map<std::string, Cuenta> cuentas;
    for (std::size_t j = 0; j < candidatas.size(); ++j) {
        const std::size_t i = candidatas[j];
        const std::size_t ic = propias_claves ? j : i;
        const std::size_t ih = propias_huellas ? j : i;
        std::string& c = claves[j];
        c += codigo_plegado(clave_cliente->texto(ic));
        c += SEPARADOR;
        c += codigo_plegado(clave_producto->texto(ic));
        c += SEPARADOR;
        for (const char* nombre : IMPORTES) anexar_importe(c, lineas.columna(nombre), i);
        if (!guardadas.count(c)) continue;
        Cuenta& cuenta = cuentas[c];
        if (huellas.count(clave_huella(huella->texto(ih), ocurrencia->entero(ih)))) ++cuenta.identicas;
        else ++cuenta.nuevas;
    }
    std::int64_t reescritas = 0;
    for (const auto& [clave, cuenta] : cuentas) {
        const std::int64_t libres = guardadas[clave] - cuenta.identicas;
        reescritas += std::max<std::int64_t>(0, std::min(cuenta.nuevas, libres));
    }
    return reescritas;
}

std::string aviso_lineas_reescritas(std::int64_t lineas, bool guardadas) {
    if (lineas <= 0) return "";
    const bool una = lineas == 1;
    const std::string cuantas = una ? std::string("1 línea del archivo coincide")
                                    : core::plataforma::miles_entero(lineas) + " líneas del archivo coinciden";
    return cuantas +
           " con ventas ya guardadas en fecha, documento, cliente, producto e importes y solo cambia cómo están "
           "escritos sus nombres o códigos. " +
           (guardadas ? std::string(una ? "Se guardó como una venta nueva" : "Se guardaron como ventas nuevas") +
                            ": si el archivo es una nueva exportación de un periodo ya cargado, esas ventas quedaron "
                            "duplicadas."
                      : std::string(una ? "Se guardará como una venta nueva" : "Se guardarán como ventas nuevas") +
                            ": si el archivo es una nueva exportación de un periodo ya cargado, importarlo "
                            "duplicará esas ventas.");
}

}  // namespace core::importador::detalle
