// Shared dispatch of the console's report subcommands.
#include "consola/subcomandos.hpp"

#include <cstdio>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace consola {

// Checks the arguments the console commands share and runs reports by name. Bad company ids and
// period codes are printed here and handed back as an empty result, while bad dates and months are
// thrown for main to print. The store's preparation is remembered once it succeeds, so a failed
// attempt is tried again on the next call.
void preparar_escritura() {
    static bool preparada = false;
    if (preparada) return;
    (void)core::bootstrap_bd::asegurar_base_actual();
    preparada = true;
}

std::optional<std::int64_t> leer_empresa_id(const std::string& texto) {
    const auto valor = core::plataforma::entero_desde_texto(texto);
    if (!valor) std::fprintf(stderr, "empresa_id debe ser un número entero: %s\n", texto.c_str());
    return valor;
}

core::plataforma::Fecha leer_fecha(const std::string& texto) {
    // The length is tested first, so "2005-2-3", with 8 characters, is refused without being
    // parsed.
    const auto dia = texto.size() == 10 ? core::plataforma::fecha_desde_iso(texto) : std::nullopt;
    if (!dia) throw core::plataforma::no_es_fecha(texto);
    return *dia;
}

std::string leer_mes(const std::string& texto) {
    // Day 01 exists in every month, so only the year and month decide: "2005-02" is tried as
    // "2005-02-01".
    if (texto.size() != 7 || !core::plataforma::fecha_desde_iso(texto + "-01"))
        throw core::plataforma::no_es_mes(texto);
    return texto;
}

std::string codigo_periodo(const std::string& codigo) {
    namespace rp = core::servicios::resultados_periodos;
    if (rp::codigo_periodo_valido(codigo)) return codigo;
    std::fputs((rp::periodo_desconocido(codigo) + "\n").c_str(), stderr);
    return {};
}

std::optional<std::string> opcion_periodo(const Argumentos& args, std::size_t& i) {
    static constexpr std::string_view OPCION = "--periodo";
    const std::string& a = args[i];
    if (a.rfind(OPCION, 0) != 0) return std::nullopt;
    if (a.size() == OPCION.size()) {
        // An empty string, unlike nullopt, tells the caller that the option was there but its code
        // was not.
        if (i + 1 >= args.size()) return codigo_periodo("");
        return codigo_periodo(args[++i]);
    }
    // A longer name such as "--periodos" shares the prefix but is another option, so it is left to
    // the caller.
    if (a[OPCION.size()] != '=') return std::nullopt;
    return codigo_periodo(a.substr(OPCION.size() + 1));
}

std::string campos_legibles(const core::plataforma::Registro& registro) {
    std::string linea;
    for (const auto& [campo, valor] : registro)
        linea += (linea.empty() ? "" : " | ") + campo + "=" + core::plataforma::texto_legible(valor);
    return linea;
}

std::string nombres_informes(const TablaInformes& informes) {
    std::string s;
    for (const auto& [nombre, informe] : informes) s += (s.empty() ? "" : "|") + nombre;
    return s;
}

int ejecutar_informe(const std::string& comando, const TablaInformes& informes, const Argumentos& args) {
    const std::string uso = comando + " <" + nombres_informes(informes) + "> [empresa_id]";
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "Uso: dorva-consola %s\n", uso.c_str());
        return 2;
    }
    std::int64_t empresa_id = 1;
    if (args.size() == 2) {
        // The reason is already on the error output, so only the status is returned.
        const auto valor = leer_empresa_id(args[1]);
        if (!valor) return 2;
        empresa_id = *valor;
    }
    // The id was read before this search, so when both arguments are wrong only the id is
    // reported.
    for (const auto& [nombre, informe] : informes) {
        if (nombre != args[0]) continue;
        informe(empresa_id);
        return 0;
    }
    std::fprintf(stderr, "Informe desconocido: %s\nUso: dorva-consola %s\n", args[0].c_str(), uso.c_str());
    return 2;
}

}  // namespace consola
