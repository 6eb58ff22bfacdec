/*
 * Builds the input of the economic-base tests in memory, without a database. Sales and adjustments
 * are added through a chained builder, each one ending in the same list, so the order of the calls
 * is the order of the rows. That list is turned on request into a column table, or into an
 * analysis context that wraps such a table. The column map and the parameters supplied here agree
 * with the names and the company number used by the builder. Two further helpers turn a raised
 * error or console output into text that a test can compare.
 */
#pragma once
// In-memory engine lines for the VIZAZIZO tests, with the columns of the
// analysis context that the economic base reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config_proteger.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/motores/proteger/proteger.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace proteger_prueba {

using core::plataforma::Fecha;

// The message of the error of type E that `llamada` raises ("(sin error)" when none).
template <class E, class F>
std::string mensaje(F&& llamada) {
    // Only E and types derived from it are caught; another exception passes through and fails the
    // test. The text returned when nothing is raised makes a missing error show up as an ordinary
    // mismatch.
    try {
        llamada();
    } catch (const E& e) {
        return e.what();
    }
    return "(sin error)";
}

// The parsed date is dereferenced without a check, so `iso` must be a valid date.
inline Fecha f(const char* iso) { return *core::plataforma::fecha_desde_iso(iso); }

// What `llamada` prints on the standard output (the console reports).
template <class F>
std::string salida_de(F&& llamada) {
    // GoogleTest allows one capture of standard output at a time, so calls to this helper cannot
    // be nested. Reading the text also ends the capture.
    testing::internal::CaptureStdout();
    llamada();
    return testing::internal::GetCapturedStdout();
}

// The column map of the in-memory line tables below.
inline core::motores::proteger::ColumnasInternas columnas() {
    core::motores::proteger::ColumnasInternas c;
    // These must match the names written by Lineas::tabla(); the fields not set here keep their
    // defaults.
    c.fecha = "fecha";
    c.cliente = "cliente_id_orbel";
    c.producto = "producto_id_orbel";
    return c;
}

// Parameters with the defaults unless given.
inline core::config_proteger::ConfigProteger config(std::int64_t minimo = 5, double ratio = 0.80,
                                                    std::int64_t dias = 180) {
    core::config_proteger::ConfigProteger c;
    // The same company number that Lineas::contexto() passes.
    c.empresa_id = 1;
    c.min_observaciones_precio = minimo;
    c.ratio_precio_revision = ratio;
    c.dias_referencia_precio = dias;
    return c;
}

// The defaults describe a sale of 1 unit for 100, with no date and no cost, so a test names only
// what matters to it. Tests use designated initialisers, which must follow the declaration order,
// so moving a field can stop them compiling.
struct Linea {
    std::optional<Fecha> fecha;
    std::int64_t cliente = 1;
    std::int64_t producto = 10;
    std::optional<double> cantidad = 1;
    std::optional<double> venta_neta = 100;
    std::optional<std::string> tratamiento = "VENTA";
    std::optional<std::string> segmento = std::nullopt;
    std::optional<double> costo_total = std::nullopt;
    std::optional<double> costo_unitario = std::nullopt;
    std::optional<std::string> tipo_documento = std::nullopt;
    std::optional<std::string> documento = std::nullopt;
};

class Lineas {
public:
    // A VENTA line at unit price `precio` (quantity `cantidad`).
    Lineas& venta(const char* fecha, std::int64_t cliente, std::int64_t producto, double precio, double cantidad = 1,
                  std::optional<std::string> segmento = std::nullopt) {
        Linea l;
        l.fecha = f(fecha);
        l.cliente = cliente;
        l.producto = producto;
        l.cantidad = cantidad;
        // Net sale is derived from the unit price: 12.5 with quantity 4 stores 50, and dividing by
        // the quantity gives 12.5 back.
        l.venta_neta = precio * cantidad;
        l.segmento = std::move(segmento);
        return agregar(l);
    }
    // An AJUSTE line of amount `neto` (negative for a credit).
    Lineas& ajuste(const char* fecha, std::int64_t cliente, std::int64_t producto, double neto,
                   std::optional<std::string> tipo = std::nullopt, std::optional<double> cantidad = 1) {
        Linea l;
        l.fecha = f(fecha);
        l.cliente = cliente;
        l.producto = producto;
        l.cantidad = cantidad;
        l.venta_neta = neto;
        l.tratamiento = "AJUSTE";
        l.tipo_documento = std::move(tipo);
        return agregar(l);
    }
    // A VENTA line of net `venta` and total cost `costo`.
    Lineas& venta_costo(const char* fecha, std::int64_t cliente, std::int64_t producto, double venta, double costo,
                        double cantidad = 1) {
        Linea l;
        l.fecha = f(fecha);
        l.cliente = cliente;
        l.producto = producto;
        l.cantidad = cantidad;
        l.venta_neta = venta;
        // Only the total cost is set; the unit cost stays missing, so the margin cannot come from
        // unit cost times quantity.
        l.costo_total = costo;
        return agregar(l);
    }
    // Every other adding method ends here. Returning the builder itself is what allows calls to be
    // chained.
    Lineas& agregar(Linea l) {
        lineas_.push_back(std::move(l));
        return *this;
    }

    // Builds a new table on each call and leaves the lines untouched, so more lines can be added
    // afterwards without altering a table already returned.
    core::plataforma::Tabla tabla() const {
        using core::plataforma::Columna;
        std::vector<std::optional<Fecha>> fecha;
        std::vector<std::optional<std::string>> trat, seg, tipo, doc;
        bool hay_tipo = false, hay_doc = false;
        std::vector<std::int64_t> cli, prod;
        std::vector<std::optional<double>> cant, neta, costo, unit;
        for (const auto& l : lineas_) {
            fecha.push_back(l.fecha);
            trat.push_back(l.tratamiento);
            cli.push_back(l.cliente);
            prod.push_back(l.producto);
            cant.push_back(l.cantidad);
            neta.push_back(l.venta_neta);
            seg.push_back(l.segmento);
            costo.push_back(l.costo_total);
            unit.push_back(l.costo_unitario);
            tipo.push_back(l.tipo_documento);
            doc.push_back(l.documento);
            // This tests whether a value is present, not its content, so a line with an empty text
            // still brings the column in.
            hay_tipo = hay_tipo || l.tipo_documento;
            hay_doc = hay_doc || l.documento;
        }
        core::plataforma::Tabla t;
        t.agregar_columna("fecha", Columna(fecha));
        t.agregar_columna("tratamiento_movimiento", Columna(trat));
        t.agregar_columna("cliente_id_orbel", Columna(cli));
        t.agregar_columna("producto_id_orbel", Columna(prod));
        t.agregar_columna("segmento", Columna(seg));
        t.agregar_columna("cantidad", Columna(cant));
        t.agregar_columna("venta_neta", Columna(neta));
        t.agregar_columna("costo_unitario", Columna(unit));
        t.agregar_columna("costo_total", Columna(costo));
        if (hay_tipo) t.agregar_columna("tipo_documento", Columna(tipo));  // only when some line names one
        if (hay_doc) t.agregar_columna("documento", Columna(doc));
        return t;
    }

    // Without `corte` the context receives no cut date.
    core::motores::Contexto contexto(std::optional<Fecha> corte = std::nullopt) const {
        return core::motores::ContextoAnalisis::desde_tablas(1, tabla(), {}, {}, corte);
    }

private:
    std::vector<Linea> lineas_;
};

}  // namespace proteger_prueba
