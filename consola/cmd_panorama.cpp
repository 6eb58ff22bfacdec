// dorva-consola panorama [empresa_id] [--periodo=CODIGO] [vendedor]: the
// panorama of a period (MES_CORTE and all sellers by default): headline,
// profit bridge, stories and decisions.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "consola/subcomandos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"

namespace {

namespace pf = core::plataforma;
namespace pan = core::servicios::resultados_panorama_v1;

// Printed for a repeated period and for too many words. The period's position matters only when it
// is given without `--periodo=`.
constexpr const char* USO =
    "Uso: dorva-consola panorama [empresa_id] "
    "[--periodo=MES_CORTE|MES_ACTUAL|MES_ANTERIOR|ULTIMOS_30|TRIMESTRE_CORTE|YTD] [vendedor]\n"
    "     (el periodo también se acepta como segunda palabra, sin --periodo=)\n";

// Callers add their own leading spaces for nested rows, so a text that starts with two more spaces
// ends up indented by four.
void linea(const std::string& t) { pf::imprimir("  " + t); }

// Prints the whole model in a fixed order. Only the profit bridge has an availability branch; the
// headline, stories and decisions are printed as they come.
void imprimir(const pan::ModeloPanorama& m) {
    pf::imprimir("PANORAMA " + m.periodo.etiqueta + " (" + m.periodo.codigo + ")");
    // The age text is joined straight after the date, so any space or bracket between them has to
    // come from `texto_antiguedad`.
    linea("corte: " + m.corte.value_or("—") +
          core::servicios::calendario_datos::texto_antiguedad(m.confianza.dias_desde_corte));
    // `texto_dias` asks for a function that formats a day; this one returns the date unchanged, so
    // days appear as the model stores them.
    const auto iso = [](const std::string& d) { return d; };
    // The two empty optionals stand where the days of managements would go, which this report does
    // not show. The comparison needs both of its ends; with either one missing, a dash replaces
    // the range and the "(parcial)" mark is not shown.
    linea("periodo: " +
          core::servicios::resultados_periodos::texto_dias(m.periodo.inicio, m.periodo.fin, m.periodo.ventas_hasta,
                                                           std::nullopt, std::nullopt, iso) +
          " · comparación: " +
          (m.periodo.anterior_inicio && m.periodo.anterior_fin
               ? *m.periodo.anterior_inicio + " a " + *m.periodo.anterior_fin +
                     (m.periodo.comparacion_parcial ? " (parcial)" : "")
               : std::string("—")));
    linea("cobertura: " + m.cobertura.estado + " — " + m.cobertura.mensaje);
    linea("confianza: " + m.confianza.estado + " — " + m.confianza.mensaje);
    pf::imprimir("TITULAR");
    for (const auto& t : m.titular) linea(t);

    pf::imprimir("PUENTE DE UTILIDAD");
    const auto& u = m.utilidad;
    // The note appears in both branches: alone when there is no bridge, and as the last line after
    // the figures when there is one.
    if (!u.disponible) {
        linea(u.nota);
    } else {
        linea("estado: " + u.estado);
        linea("utilidad_anterior: " + pf::dinero(u.utilidad_anterior));
        linea("utilidad_actual: " + pf::dinero(u.utilidad_actual));
        linea("cambio_utilidad: " + pf::dinero(u.cambio_utilidad));
        for (const auto& e : u.efectos) linea("  " + e.codigo + " (" + e.etiqueta + "): " + pf::dinero(e.importe));
        // The dominant effect may be missing, and then its line is omitted.
        if (u.efecto_dominante) linea("efecto_dominante: " + u.efecto_dominante->codigo);
        for (const auto& p : u.productos_presion)
            linea("  presión " + p.producto + ": " + pf::dinero(p.cambio_utilidad));
        linea("residuo: " + pf::dinero(u.residuo));
        linea(u.nota);
    }

    pf::imprimir("HISTORIAS");
    linea("SALUD DEL INGRESO: " + m.historias.ingreso);
    linea("CALIDAD DE LA UTILIDAD: " + m.historias.utilidad);
    linea("DÓNDE SE MUEVE EL NEGOCIO: " + m.historias.movimiento);
    linea("DECISIONES QUE REQUIEREN ATENCIÓN: " + m.historias.decisiones);

    pf::imprimir("DECISIONES");
    // The dash shows that the list is empty, so the title does not look cut off.
    if (m.decisiones.empty()) linea("—");
    for (const auto& d : m.decisiones) {
        // The decision's value goes through the panorama's own formatter, while the detail rows
        // below use `pf::dinero`.
        linea(d.tipo + " | " + d.decision + " | " + pan::_money_text(d.valor) + " | " + d.boton);
        linea("  " + d.evidencia);
        for (const auto& f : d.detalle)
            linea("    " + f.nombre + " | " + pf::dinero(f.anterior) + " | " + pf::dinero(f.actual) + " | " +
                  pf::dinero(f.cambio));
    }
}

// Works in two passes: first the period option is separated from the bare words, then those words
// are read by position. The analysis starts only after the whole line is accepted.
int ejecutar(const consola::Argumentos& args) {
    // The period as every command takes it (--periodo=CODIGO), or as the
    // second bare word; the company and the seller are bare words.
    std::vector<std::string> palabras;
    // Empty means that no option was seen. That state both detects a repeated `--periodo` and
    // decides later whether the second word is a period.
    std::optional<std::string> periodo;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (auto codigo = consola::opcion_periodo(args, i)) {
            if (codigo->empty()) return 2;
            if (periodo) {
                std::fputs(USO, stderr);
                return 2;
            }
            periodo = std::move(*codigo);
        } else {
            palabras.push_back(args[i]);
        }
    }
    // Without the option, the second word is the period.
    if (!periodo && palabras.size() > 1) {
        // The second word must be a valid period here, so a seller cannot follow the company
        // directly unless the period came as an option.
        const std::string codigo = consola::codigo_periodo(palabras[1]);
        if (codigo.empty()) return 2;
        periodo = codigo;
        // Closes the gap so that the seller is at index 1 in both forms. "1 YTD ANA" becomes "1
        // ANA", the same list that "1 --periodo=YTD ANA" gives.
        palabras.erase(palabras.begin() + 1);
    }
    // Checked after the period has been taken out, so the limit of two covers the company and the
    // seller. "1 YTD ANA X" still leaves three words and is refused.
    if (palabras.size() > 2) {
        std::fputs(USO, stderr);
        return 2;
    }
    pan::ParametrosPanorama p;
    if (!palabras.empty()) {
        const auto e = consola::leer_empresa_id(palabras[0]);
        if (!e) return 2;
        p.empresa_id = *e;
    }
    // Assigned only when given, so the default period of `ParametrosPanorama` stays in force
    // otherwise.
    if (periodo) p.periodo_codigo = *periodo;
    if (palabras.size() > 1) p.vendedor = palabras[1];
    imprimir(pan::analizar_panorama(p));
    return 0;
}

// Created at static initialisation, this object is what links the word "panorama" to `ejecutar`.
const consola::RegistroSubcomando registro{
    "panorama", "panorama [empresa_id] [--periodo=CODIGO] [vendedor]",
    "Lectura directiva de un periodo: titular, puente de utilidad, historias y decisiones.", ejecutar};

}  // namespace
