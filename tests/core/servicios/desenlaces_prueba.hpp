#pragma once
// Test support for stories of cases over monthly loads of a generated history:
// a client's outcome written into the next month's file, and what a load
// stored and wrote for a key.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "soporte/reloj.hpp"
#include "soporte/entorno.hpp"

namespace pruebas::casos {

namespace pf = core::plataforma;

inline pf::Fecha primero_del_mes(pf::Fecha f) { return pf::Fecha(f.anio(), f.mes(), 1); }

// OPERACIÓN of the days from `inicio` to `fin`, for `vendedor`.
inline core::servicios::resultados_principal_v2::ModeloOperacion operacion(pf::Fecha inicio, pf::Fecha fin,
                                                                           const std::string& vendedor = "TODOS") {
    namespace op = core::servicios::resultados_principal_v2;
    op::OpcionesOperacion o;
    o.periodo_codigo = "PERSONALIZADO";
    o.periodo_inicio = pf::Valor{pf::texto_iso(inicio)};
    o.periodo_fin = pf::Valor{pf::texto_iso(fin)};
    o.vendedor = vendedor;
    return op::analizar_resultados_principal(o);
}

// A generated history of 24 months (seed 11, 20,000 lines, 300 clients) in
// six loads: the months before the last five, then each of those, loaded on
// the third day of the month after (`dias_de_carga`). `ahora(n, paso)` sets
// the clock for step `paso` after load `n`: on current data days after the
// load, on a past export minutes apart on one day of 2026. The clock is the
// caller's to hold (`RelojFijo`) and `partes[k + 1]` holds month `meses[k]`.
struct HistoriaPorMeses {
    bool al_dia = false;
    pf::Fecha fin;
    std::filesystem::path historia;
    std::vector<std::string> meses;  // "MM/AAAA"
    std::vector<pf::Fecha> dias_de_carga;
    std::vector<std::filesystem::path> partes;
    HistoriaPorMeses(const std::filesystem::path& carpeta, bool en_curso)
        : al_dia(en_curso), fin(al_dia ? pf::Fecha(2027, 2, 28) : pf::Fecha(2024, 12, 31)) {
        historia = pruebas::escribir_historial(carpeta, 11, 20000, 300, 500, 8, 24, fin);
        for (int k = 4; k >= 0; --k) {
            const pf::Fecha primero = primero_del_mes(pf::sumar_meses(fin, -k));
            meses.push_back(pf::texto_dmy(primero).substr(3));
            dias_de_carga.push_back(pf::sumar_meses(primero, 1) + 2);
        }
        partes = pruebas::partir_por_meses(historia, meses);
        dias_de_carga.insert(dias_de_carga.begin(), dias_de_carga.front() - 30);
    }
    pf::Fecha primer_dia() const { return al_dia ? dias_de_carga.front() : pf::Fecha(2026, 12, 1); }
    void ahora(std::size_t n, int paso) const {
        if (al_dia) pruebas::fijar_hoy(dias_de_carga[n] + 4 * paso, 9 + paso);
        else pruebas::fijar_hoy(pf::Fecha(2026, 12, 1), 10, static_cast<int>(3 * n + paso));
    }
    // The same moment as a local time "AAAA-MM-DD hh:mm:ss", for a console
    // run under that clock (`consola_proceso::consola`'s `reloj`).
    std::string reloj(std::size_t n, int paso) const {
        char b[32];
        const pf::Fecha dia = al_dia ? dias_de_carga[n] + 4 * paso : pf::Fecha(2026, 12, 1);
        std::snprintf(b, sizeof b, " %02d:%02d:00", al_dia ? 9 + paso : 10,
                      al_dia ? 0 : static_cast<int>(3 * n + paso));
        return pf::texto_iso(dia) + b;
    }
};

// A client's outcome in the next month: a purchase that recovers it, a small
// purchase, none (its lines taken out of the month), or the month as it comes.
enum class Desenlace { recupera, parcial, cae, nada };
inline const char* nombre(Desenlace d) {
    switch (d) {
        case Desenlace::recupera: return "compra que recupera";
        case Desenlace::parcial: return "compra parcial";
        case Desenlace::cae: return "sin compra";
        case Desenlace::nada: return "el mes tal cual";
    }
    return "";
}

// A CSV line's cells (the generated history quotes a cell only around a quote).
inline std::vector<std::string> celdas(const std::string& linea) {
    std::vector<std::string> r(1);
    bool entre = false;
    for (std::size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (c == '"') {
            if (entre && i + 1 < linea.size() && linea[i + 1] == '"') {
                r.back() += "\"\"";
                ++i;
            } else {
                entre = !entre;
            }
            r.back() += c;
        } else if (c == ',' && !entre) {
            r.emplace_back();
        } else {
            r.back() += c;
        }
    }
    return r;
}
inline std::string unir(const std::vector<std::string>& v) {
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i) r += (i ? "," : "") + v[i];
    return r;
}
inline std::string importe(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", static_cast<double>(std::llround(v * 100)) / 100);
    return b;
}

// Columns of the generated history.
inline constexpr std::size_t FECHA = 0, DOCUMENTO = 1, PARTIDA = 2, PEDIDO = 3, TIPO = 4, ESTATUS = 5, CLIENTE = 6,
                             CANTIDAD = 19, PRECIO = 20, BRUTA = 21, DESCUENTO = 22, NETA = 23, IMPUESTOS = 24,
                             TOTAL = 25;

// Gives client `codigo` its outcome in a month's file `parte` (dates
// "dd/" + `mes`): none of its lines, or one sale of its own made from a line
// of its in `historia`, its last valid invoice line (a hundred times that
// line, or one unit at its price); `nada` leaves the file as it is.
inline void dar_desenlace(const std::filesystem::path& parte, const std::filesystem::path& historia,
                          const std::string& codigo, Desenlace d, const std::string& mes) {
    if (d == Desenlace::nada) return;
    std::ifstream in(parte);
    std::string cabecera, l, cuerpo;
    std::getline(in, cabecera);
    while (std::getline(in, l))
        if (celdas(l).at(CLIENTE) != codigo) cuerpo += l + "\n";
    if (d != Desenlace::cae) {
        std::ifstream h(historia);
        std::getline(h, l);
        std::vector<std::string> modelo;
        while (std::getline(h, l))
            if (auto c = celdas(l); c.at(CLIENTE) == codigo && c.at(TIPO) == "FACTURA" && c.at(ESTATUS) == "VIGENTE" &&
                                    !c.at(CANTIDAD).empty() && std::stod(c.at(CANTIDAD)) > 0 &&
                                    std::stod(c.at(NETA)) > 0)
                modelo = std::move(c);
        EXPECT_FALSE(modelo.empty()) << codigo;
        if (modelo.empty()) return;
        const auto leer = [&](std::size_t i) { return std::stod(modelo.at(i)); };
        modelo[FECHA] = "15/" + mes;
        modelo[DOCUMENTO] = "FA-T-" + codigo;
        modelo[PARTIDA] = "1";
        modelo[PEDIDO] = "PED-T-" + codigo;
        if (d == Desenlace::recupera) {
            for (const std::size_t i : {CANTIDAD, BRUTA, DESCUENTO, NETA, IMPUESTOS, TOTAL})
                modelo[i] = i == CANTIDAD ? std::to_string(std::llround(leer(i) * 100)) : importe(leer(i) * 100);
        } else {
            modelo[CANTIDAD] = "1";
            modelo[BRUTA] = modelo[NETA] = modelo[TOTAL] = importe(leer(PRECIO));
            modelo[DESCUENTO] = modelo[IMPUESTOS] = "0.00";
        }
        cuerpo += unir(modelo) + "\n";
    }
    in.close();
    pruebas::escribir_archivo(parte, cabecera + "\n" + cuerpo);
}

// The stored row a load read on a key.
struct FilaCarga {
    std::string evolucion, motivo, antes;
    std::int64_t gestion_previa = 0, primera_gestion = 0;
    double venta = 0, habitual = 0;
    std::string fecha_resultado;  // its evidence sale's day, else the day its evaluation read the result on
    bool existe = false;
    std::string despues;  // the state after the load
    double valor_antes = 0, valor_despues = 0;
    std::int64_t ejecucion_antes = 0;  // the run the load read the case at
};
inline FilaCarga fila_de(std::int64_t carga, const std::string& clave) {
    FilaCarga r;
    SQLite::Database con = pruebas::importacion::abrir();
    SQLite::Statement s(
        con,
        "SELECT evolucion_comercial, COALESCE(motivo,''), COALESCE(estado_evolucion_antes,''), "
        "COALESCE(gestion_previa,0), COALESCE(seguimiento_primera_gestion_id,0), "
        "COALESCE(venta_cliente_carga,0), COALESCE(referencia_habitual,0), "
        "COALESCE((SELECT date(v.fecha) FROM ventas v WHERE v.venta_id=e.venta_evidencia_id), "
        "date(e.fecha_evento_resultado), ''), COALESCE(e.estado_evolucion_despues,''), "
        "COALESCE(e.valor_antes,0), COALESCE(e.valor_despues,0), (SELECT COALESCE(a.ejecucion_antes_id,0) "
        "FROM analisis_cargas a WHERE a.carga_id=e.carga_id) FROM evolucion_oportunidades e WHERE "
        "carga_id=? AND clave_oportunidad=?");
    s.bind(1, static_cast<int64_t>(carga));
    s.bind(2, clave);
    if (!s.executeStep()) return r;
    r = {s.getColumn(0).getString(), s.getColumn(1).getString(), s.getColumn(2).getString(),
         s.getColumn(3).getInt64(),  s.getColumn(4).getInt64(),  s.getColumn(5).getDouble(),
         s.getColumn(6).getDouble(), s.getColumn(7).getString(), true,
         s.getColumn(8).getString(), s.getColumn(9).getDouble(), s.getColumn(10).getDouble(),
         s.getColumn(11).getInt64()};
    return r;
}

// Whether the store holds follow-up details yet (none before DORVA's first closure).
inline bool con_detalles() {
    return pruebas::importacion::contar("SELECT COUNT(*) FROM sqlite_master WHERE name='seguimiento_detalles'") > 0;
}

// The automatic closures load `carga` wrote on the key.
inline std::int64_t cierres_automaticos(std::int64_t carga, const std::string& clave) {
    return pruebas::importacion::contar(
        "SELECT COUNT(*) FROM seguimiento_detalles d JOIN seguimiento s ON s.seguimiento_id=d.seguimiento_id JOIN "
        "oportunidades o ON o.oportunidad_id=s.oportunidad_id WHERE d.origen='VENTA_IMPORTADA' AND d.carga_id=" +
        std::to_string(carga) + " AND o.clave_oportunidad='" + clave + "'");
}

inline std::int64_t oportunidad_mas_reciente(const std::string& clave) {
    return pruebas::importacion::contar("SELECT oportunidad_id FROM oportunidades WHERE clave_oportunidad='" + clave +
                                        "' ORDER BY ejecucion_id DESC, oportunidad_id DESC LIMIT 1");
}

}  // namespace pruebas::casos
