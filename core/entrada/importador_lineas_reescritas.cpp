// Lines of a file that a commit would store as new although the store holds
// them already, written otherwise: a re-export of a loaded period with the
// names in capitals or a client code in lower case changes the lines'
// fingerprints, so nothing else stops them from doubling the period's sales.
//
// Only the stored lines of the file's dates are read (through the index on
// company and date), one date at a time, and only the file's lines of a
// stored date and document are compared: a later month costs one empty index
// lookup per date, and a re-export holds one date's lines at a time.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/entrada/importador.hpp"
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

// The file's columns the comparison reads; keys and fingerprints when the
// table carries them (the commit's importable lines), else null.
struct ColumnasArchivo {
    const TablaCeldas& t;
    const ColumnaCeldas& documento;
    std::array<const ColumnaCeldas*, IMPORTES.size()> importes{};
    const ColumnaCeldas* clave_cliente;
    const ColumnaCeldas* clave_producto;
    const ColumnaCeldas* huella;
    const ColumnaCeldas* ocurrencia;

    explicit ColumnasArchivo(const TablaCeldas& tabla)
        : t(tabla),
          documento(tabla.columna("documento")),
          clave_cliente(tabla.buscar("clave_cliente")),
          clave_producto(tabla.buscar("clave_producto")),
          huella(tabla.buscar("huella_registro")),
          ocurrencia(tabla.buscar("ocurrencia_huella")) {
        for (std::size_t j = 0; j < IMPORTES.size(); ++j) importes[j] = &tabla.columna(IMPORTES[j]);
    }
};

// The lines of one date: the stored ones are read (`q`, bound to the
// company), the file's `filas` of a stored document compared with them.
std::int64_t contar_en_fecha(SQLite::Statement& q, std::string_view fecha, const ColumnasArchivo& archivo,
                             const std::vector<std::size_t>& filas) {
    // The stored lines: their documents, how many per key, their fingerprints.
    std::unordered_set<std::string> documentos;
    std::unordered_map<std::string, std::int64_t> guardadas;
    std::unordered_set<std::string> huellas;
    q.reset();
    q.bind(2, std::string(fecha));
    std::string k;
    while (q.executeStep()) {
        k.clear();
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
    if (guardadas.empty()) return 0;

    std::vector<std::size_t> candidatas;
    std::vector<std::string> claves;
    for (std::size_t i : filas) {
        k.clear();
        anexar_texto(k, archivo.documento, i);
        if (!documentos.count(k)) continue;
        candidatas.push_back(i);
        claves.push_back(std::move(k));
    }
    if (candidatas.empty()) return 0;

    // Keys and fingerprints of the candidates when the table has none.
    // Identical lines share their date and document: numbering their
    // occurrences among the candidates numbers them as in the whole file.
    const ColumnaCeldas* clave_cliente = archivo.clave_cliente;
    const ColumnaCeldas* clave_producto = archivo.clave_producto;
    const ColumnaCeldas* huella = archivo.huella;
    const ColumnaCeldas* ocurrencia = archivo.ocurrencia;
    TablaCeldas propias_claves, propias_huellas;
    if (!clave_cliente || !clave_producto) {
        TablaCeldas sub;
        sub.fijar_filas(candidatas.size());
        for (const char* nombre : {"id_cliente", "razon_social", "sku", "producto"}) {
            const ColumnaCeldas& origen = archivo.t.columna(nombre);
            ColumnaCeldas c(nombre);
            for (std::size_t i : candidatas) c.agregar(origen.celda(i));
            sub.agregar_columna(std::move(c));
        }
        propias_claves = crear_claves(std::move(sub));
        clave_cliente = &propias_claves.columna("clave_cliente");
        clave_producto = &propias_claves.columna("clave_producto");
    }
    if (!huella || !ocurrencia) {
        propias_huellas = huellas_de(archivo.t, candidatas);
        huella = &propias_huellas.columna("huella_registro");
        ocurrencia = &propias_huellas.columna("ocurrencia_huella");
    }
    const bool claves_propias = propias_claves.num_columnas() > 0;
    const bool huellas_propias = propias_huellas.num_columnas() > 0;

    // Per key: the file's lines stored as they are take their stored line
    // first; each other stored line of the key answers one new line.
    struct Cuenta {
        std::int64_t nuevas = 0, identicas = 0;
    };
    std::unordered_map<std::string, Cuenta> cuentas;
    for (std::size_t j = 0; j < candidatas.size(); ++j) {
        const std::size_t i = candidatas[j];
        const std::size_t ic = claves_propias ? j : i;
        const std::size_t ih = huellas_propias ? j : i;
        std::string& c = claves[j];
        c += codigo_plegado(clave_cliente->texto(ic));
        c += SEPARADOR;
        c += codigo_plegado(clave_producto->texto(ic));
        c += SEPARADOR;
        for (const ColumnaCeldas* importe : archivo.importes) anexar_importe(c, *importe, i);
        if (!guardadas.count(c)) continue;
        Cuenta& cuenta = cuentas[c];
        if (huellas.count(clave_huella(huella->texto(ih), ocurrencia->entero(ih)))) ++cuenta.identicas;
        else ++cuenta.nuevas;
    }
    std::int64_t reescritas = 0;
    for (const auto& [clave, cuenta] : cuentas)
        reescritas += std::max<std::int64_t>(0, std::min(cuenta.nuevas, guardadas[clave] - cuenta.identicas));
    return reescritas;
}

}  // namespace

std::int64_t contar_lineas_reescritas(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& lineas) {
    {
        SQLite::Statement q(conexion, "SELECT 1 FROM ventas WHERE empresa_id=? LIMIT 1");
        q.bind(1, static_cast<int64_t>(empresa_id));
        if (!q.executeStep()) return 0;  // nothing stored yet
    }
    const ColumnaCeldas& fecha = lineas.columna("fecha");
    const ColumnaCeldas* tratamiento = lineas.buscar("tratamiento_movimiento");
    // The importable dated lines by date, in table order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> por_fecha;
    for (std::size_t i = 0; i < lineas.filas(); ++i) {
        if (fecha.tipo(i) != TipoCelda::texto) continue;
        if (tratamiento) {
            if (tratamiento->tipo(i) != TipoCelda::texto) continue;
            const std::string_view t = tratamiento->texto(i);
            if (t != "VENTA" && t != "AJUSTE") continue;
        }
        por_fecha[fecha.texto(i)].push_back(i);
    }
    const ColumnasArchivo archivo(lineas);
    SQLite::Statement q(conexion,
                        "SELECT v.documento, c.id_cliente_origen, c.razon_social, p.sku_origen, p.producto, "
                        "v.cantidad, v.venta_neta, v.venta_con_impuestos, v.precio_unitario, v.costo_total, "
                        "v.huella_registro, v.ocurrencia_huella "
                        // The lines first, by the index on company and date; their masters by key.
                        "FROM ventas v CROSS JOIN clientes c CROSS JOIN productos p "
                        "WHERE v.empresa_id = ?1 AND v.fecha = ?2 AND c.cliente_id_orbel = v.cliente_id_orbel "
                        "AND p.producto_id_orbel = v.producto_id_orbel");
    q.bind(1, static_cast<int64_t>(empresa_id));
    // One date at a time: what is held is one date's lines, whatever the file's size.
    std::int64_t reescritas = 0;
    for (const auto& [f, filas] : por_fecha) reescritas += contar_en_fecha(q, f, archivo, filas);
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
