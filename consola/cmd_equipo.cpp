// dorva-consola equipo <informe> [...] [empresa_id]: the sales team's summary
// of the last 90 days (sellers, opportunities, supervision, clients, months),
// the assignment history of a key, and assigning or withdrawing a responsible.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/equipo_gerencial.hpp"

namespace {

namespace pf = core::plataforma;
namespace eg = core::servicios::equipo_gerencial;

constexpr const char* USO =
    "Uso: dorva-consola equipo <resumen|oportunidades|supervision|clientes|meses> [empresa_id]\n"
    "     dorva-consola equipo historial <clave_oportunidad> [empresa_id]\n"
    "     dorva-consola equipo asignar <oportunidad_id> <responsable> [empresa_id]\n"
    "     dorva-consola equipo retirar <oportunidad_id> [empresa_id]\n";

std::string texto(const pf::Valor& v) { return pf::es_nulo(v) ? "—" : pf::texto_valor(v); }

void imprimir_registro(const pf::Registro& r) {
    std::string linea;
    for (const auto& [campo, valor] : r) linea += (linea.empty() ? "  " : " | ") + campo + "=" + texto(valor);
    pf::imprimir(linea);
}

void encabezado(const eg::ModeloEquipo& m) {
    if (!m.aviso.empty()) pf::imprimir("Aviso: " + m.aviso);
    if (!m.con_ventas) return;
    pf::imprimir("Periodo " + *m.inicio + " a " + *m.fin + " (anterior " + m.periodo_anterior_inicio.value_or("—") +
                 " a " + m.periodo_anterior_fin.value_or("—") + "), ejecución " +
                 (m.ejecucion_id ? std::to_string(*m.ejecucion_id) : "—") + ", corte " +
                 m.corte_oportunidades.value_or("—"));
}

void resumen(const eg::ModeloEquipo& m) {
    if (!m.con_ventas) return;
    pf::imprimir("Venta total " + pf::dinero(m.total_ventas) + ", sin vendedor " + pf::dinero(m.venta_sin_vendedor) +
                 ", clientes únicos " + std::to_string(m.clientes_unicos));
    for (const auto& f : m.vendedores)
        pf::imprimir("  " + f.vendedor + ": venta " + pf::dinero(f.ventas) + ", anterior " +
                     pf::dinero(f.venta_anterior) + ", utilidad " + pf::dinero(f.utilidad) + ", margen " +
                     pf::porcentaje(f.margen) + ", ticket " + pf::dinero(f.ticket) + ", clientes " +
                     std::to_string(f.clientes) + ", documentos " + std::to_string(f.documentos));
}

void oportunidades(const eg::ModeloEquipo& m) {
    pf::imprimir(std::to_string(m.oportunidades.size()) + " oportunidad(es)");
    for (const auto& r : m.oportunidades) imprimir_registro(r);
}

void supervision(const eg::ModeloEquipo& m) {
    pf::imprimir(std::to_string(m.supervision.size()) + " asignación(es) vigente(s)");
    for (const auto& r : m.supervision) imprimir_registro(r);
}

void clientes(const eg::ModeloEquipo& m) {
    for (const auto& c : m.clientes)
        pf::imprimir("  " + c.vendedor + " | " + (c.cliente_id_orbel ? std::to_string(*c.cliente_id_orbel) : "—") +
                     " | " + c.cliente.value_or("—") + " | " + pf::dinero(c.ventas) + " | " +
                     std::to_string(c.dias_con_compra) + " día(s) | " + c.ultima_compra.value_or("—"));
}

void meses(const eg::ModeloEquipo& m) {
    for (const auto& f : m.meses) pf::imprimir("  " + f.mes + " | " + f.vendedor + " | " + pf::dinero(f.ventas));
}

const std::map<std::string, std::function<void(const eg::ModeloEquipo&)>> INFORMES{
    {"resumen", resumen}, {"oportunidades", oportunidades}, {"supervision", supervision},
    {"clientes", clientes}, {"meses", meses},
};

std::optional<std::int64_t> empresa_de(const consola::Argumentos& args, std::size_t posicion) {
    if (args.size() <= posicion) return 1;
    return pf::entero_desde_texto(args[posicion]);
}

int uso() {
    std::fputs(USO, stderr);
    return 2;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return uso();
    const std::string& informe = args[0];
    if (auto it = INFORMES.find(informe); it != INFORMES.end()) {
        const auto empresa = empresa_de(args, 1);
        if (args.size() > 2 || !empresa) return uso();
        const auto m = eg::resumen_gerencial(*empresa);
        encabezado(m);
        it->second(m);
        return 0;
    }
    if (informe == "historial") {
        const auto empresa = empresa_de(args, 2);
        if (args.size() < 2 || args.size() > 3 || !empresa) return uso();
        const auto filas = eg::historial_asignaciones(*empresa, args[1]);
        pf::imprimir(std::to_string(filas.size()) + " evento(s) de " + args[1]);
        for (const auto& f : filas)
            pf::imprimir("  " + std::to_string(f.asignacion_id) + " | " + f.fecha_registro + " | " + f.accion + " | " +
                         f.responsable.value_or("—") + " | " + f.nota.value_or("—"));
        return 0;
    }
    const bool asignar = informe == "asignar";
    if (asignar || informe == "retirar") {
        const std::size_t pos_empresa = asignar ? 3 : 2;
        const auto empresa = empresa_de(args, pos_empresa);
        if (args.size() < pos_empresa || args.size() > pos_empresa + 1 || !empresa) return uso();
        const auto id = pf::entero_desde_texto(args[1]);
        if (!id) {
            std::fprintf(stderr, "oportunidad_id debe ser un número entero: %s\n", args[1].c_str());
            return 2;
        }
        const std::optional<std::string> responsable = asignar ? std::optional<std::string>(args[2]) : std::nullopt;
        eg::registrar_asignacion(*empresa, *id, responsable,
                                 asignar ? "" : "Responsabilidad retirada por gerencia");
        pf::imprimir(asignar ? "Responsable asignado." : "Responsabilidad retirada.");
        return 0;
    }
    return uso();
}

const consola::RegistroSubcomando registro{
    "equipo", "equipo <resumen|oportunidades|supervision|clientes|meses|historial|asignar|retirar> [...] [empresa_id]",
    "Resumen del equipo de ventas (90 días), historial y registro de responsables de oportunidades.", ejecutar};

}  // namespace
