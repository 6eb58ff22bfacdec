#include "core/servicios/agenda/agenda_v3_pantalla.hpp"

#include <SQLiteCpp/Database.h>

#include <charconv>
#include <cmath>
#include <set>

#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::agenda {

namespace pf = core::plataforma;
namespace ex = agenda_seguimiento_explicable;
namespace v3 = agenda_v3_modelo;
using agenda_comercial_orbel::Fila;

namespace {

const char* const PUNTO = "\xC2\xB7";  // the middle dot

// The first `n` characters (code points) of a text.
std::string primeros(const std::string& t, std::size_t n) {
    const std::u32string c = pf::a_codigos(t);
    if (c.size() <= n) return t;
    return pf::desde_codigos(std::u32string_view(c).substr(0, n));
}

std::string reemplazar_todo(std::string t, const std::string& de, const std::string& a) {
    for (std::size_t p = t.find(de); p != std::string::npos; p = t.find(de, p + a.size())) t.replace(p, de.size(), a);
    return t;
}

std::string primero_no_vacio(std::initializer_list<std::string> valores) {
    for (const auto& v : valores)
        if (!v.empty()) return v;
    return {};
}

std::string dos_digitos(std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

const ex::Ejecutivo* ejecutivo_de(const RegistroAgenda& fila) {
    if (fila.op.vacio() || !fila.gestion || !fila.gestion->capa.ejecutivo_v33) return nullptr;
    return &*fila.gestion->capa.ejecutivo_v33;
}

}  // namespace

// ---- Numbers ----------------------------------------------------------------------------

std::string numero_general(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string un_decimal(const Valor& valor) { return pf::fijo(_numero(valor, 0.0), 1); }

// ---- Header -------------------------------------------------------------------------------

TextosContextoV3 textos_contexto_v3(const ResultadoCargaAgenda& r, pf::Fecha hoy) {
    const std::string nd = "No disponible";
    const std::string c = r.fecha_corte().empty() ? nd : r.fecha_corte();
    const std::string g = r.fecha_gestion().empty() ? nd : r.fecha_gestion();
    const std::string c10 = r.fecha_corte().empty() ? nd : primeros(c, 10);
    const std::string g10 = r.fecha_gestion().empty() ? nd : primeros(g, 10);
    const auto total = static_cast<double>(r.agenda.resumen.total);
    const std::string t = std::to_string(r.agenda.resumen.total);  // plain digits, as the counts beside it
    const auto& a = r.auditoria_cartera_v3;
    const std::string rec = std::to_string(a.recomendadas), his = std::to_string(a.historicas),
                      sin = std::to_string(a.sin_vinculo);
    TextosContextoV3 salida;
    if (!r.fecha_corte().empty())
        if (const auto f = pf::fecha_desde_iso(primeros(c, 10))) salida.antiguedad = hoy - *f;
    const std::string sep = std::string("  ") + PUNTO + "  ";
    const std::string sep1 = std::string(" ") + PUNTO + " ";
    std::vector<std::string> tip{
        "Corte de ventas: " + c + sep + "Fecha operativa: " + g + sep + t + " " +
            pf::segun_cantidad(total, "acción activa", "acciones activas") + ".",
        "Cartera: " + rec + " recomendadas" + sep1 + his + " históricas" + sep1 + sin + " sin vínculo verificable."};
    std::vector<std::string> cab{
        "Ventas hasta " + c10 + sep + "Gestión " + g10 + sep + t + " " +
            pf::segun_cantidad(total, "acción", "acciones"),
        "Cartera: " + rec + " recomendadas" + sep + his + " históricas" + sep + sin + " sin vínculo"};
    if (salida.antiguedad > 1) {
        const std::string dias = std::to_string(salida.antiguedad);
        tip.push_back("Atención: el corte tiene " + pf::cantidad_escrita(dias, "día", "días") +
                      " de antigüedad; confirma ventas posteriores antes de contactar.");
        cab.push_back("Datos con " + pf::cantidad_escrita(dias, "día", "días") +
                      " de antigüedad; revisa ventas recientes.");
    }
    if (r.agenda.origen_cache.value_or(false)) tip.push_back("La agenda base proviene de una copia local verificada.");
    for (const auto& aviso : r.avisos_v3) tip.push_back(_marca_visible(Valor{aviso}));
    salida.tooltip = pf::unir(tip, "\n");
    salida.cabecera = pf::unir(cab, "\n");
    return salida;
}

// ---- Records ------------------------------------------------------------------------------

std::string familia_v3_registro(const RegistroAgenda& fila) {
    return texto(fijado(fila["familia_v3"]) ? fila["familia_v3"] : fila["motor_origen"]);
}

std::vector<std::string> familias_v3(const Registros& registros) {
    std::set<std::string> f;
    for (const auto& r : registros) {
        const std::string t = familia_v3_registro(r);
        if (!t.empty()) f.insert(pf::mayusculas(t));
    }
    return {f.begin(), f.end()};
}

std::string busqueda_plegada(const std::string& texto_) { return pf::plegar(pf::recortar(texto_)); }

std::string contenido_busqueda_v3(const RegistroAgenda& fila) {
    std::string c;
    for (const char* campo : {"cliente", "producto", "sku", "motor_origen", "motivo", "senal_origen",
                              "responsable_gestion", "responsable"}) {
        c += texto(fila[campo]);
        c += ' ';
    }
    c += texto(fila.op["resumen_productos_v3"]);
    return pf::plegar(c);
}

bool cumple_base_v3(const RegistroAgenda& fila, const FiltrosV3& f, const std::string& busqueda,
                    const std::string& hoy) {
    if (f.activa) {
        const bool historica = fijado(fila["es_historica_v3"]);
        if (f.cartera == "RECOMENDADA" && historica) return false;
        if (f.cartera == "HISTORICA" && !historica) return false;
    }
    if (!f.familia.empty() && f.familia != pf::mayusculas(familia_v3_registro(fila))) return false;
    if (!f.direccion.empty()) {
        const std::string responsable = primero_no_vacio(
            {texto(fila["responsable_gestion"]), texto(fila["responsable"]), texto(fila.op["responsable"])});
        const std::string proxima =
            primeros(primero_no_vacio({texto(fila["fecha_proxima_gestion"]), texto(fila["proxima_gestion"]),
                                       texto(fila.op["proxima_gestion"])}),
                     10);
        if (f.direccion == "SIN RESPONSABLE" && !responsable.empty()) return false;
        if (f.direccion == "SIN PRÓXIMA FECHA" && (responsable.empty() || !proxima.empty())) return false;
        if (f.direccion == "GESTIÓN VENCIDA" && !(!responsable.empty() && !proxima.empty() && proxima < hoy))
            return false;
    }
    if (!busqueda.empty() && contenido_busqueda_v3(fila).find(busqueda) == std::string::npos) return false;
    return true;
}

std::array<std::int64_t, 5> contar_bandejas(const Vista& registros) {
    std::array<std::int64_t, 5> c{};
    for (const auto* r : registros) {
        const std::string g = pf::recortar(texto((*r)["grupo_agenda"]));
        for (std::size_t i = 0; i < BANDEJAS_V3.size(); ++i)
            if (g == BANDEJAS_V3[i].first) ++c[i];
    }
    return c;
}

std::string texto_boton_bandeja(std::size_t indice, std::int64_t cuenta) {
    return pf::miles_entero(cuenta) + "\n" + BANDEJAS_V3.at(indice).second;
}

std::string texto_contador_v3(const std::string& contexto_direccion, std::int64_t visibles, std::int64_t historicas,
                              std::int64_t en_situacion) {
    const std::string sep = std::string("  ") + PUNTO + "  ";
    return (contexto_direccion.empty() ? std::string() : "DIRECCIÓN: " + contexto_direccion + sep) +
           pf::cantidad(visibles, "acción visible", "acciones visibles") + sep +
           pf::cantidad(historicas, "histórica", "históricas") + sep + pf::miles_entero(en_situacion) +
           " en la situación seleccionada";
}

// ---- Tables -------------------------------------------------------------------------------

CeldasAgendaV3 celdas_agenda_v3(const RegistroAgenda& fila, std::size_t indice) {
    const auto senal = ex::jerarquia_senales(fila.op, fila.campos);
    const std::string responsable = texto(fila["responsable_gestion"]);
    const std::array<std::string, 7> crudos{
        pf::miles_entero(static_cast<std::int64_t>(indice) + 1),
        texto(fila["cliente"]),
        senal.principal,
        reemplazar_todo(texto(fila["grupo_agenda"]), "PROXIMA GESTION", "PRÓXIMA GESTIÓN"),
        un_decimal(fila["score_orbel"]),
        _importe_breve(fila["venta_pagada_12m"]),
        responsable.empty() ? std::string("Sin asignar") : responsable,
    };
    CeldasAgendaV3 c;
    for (std::size_t j = 0; j < crudos.size(); ++j) c.textos[j] = _marca_visible(Valor{crudos[j]});
    c.color = ex::color_familia(Valor{familia_v3_registro(fila)});
    return c;
}

std::array<std::string, 4> celdas_prioridad_v3(const RegistroAgenda& fila, std::size_t indice,
                                               const std::string& explicacion) {
    const auto senal = ex::jerarquia_senales(fila.op, fila.campos);
    const std::array<std::string, 4> crudos{dos_digitos(indice + 1), texto(fila["cliente"]),
                                            texto(fila["familia_v3"]) + " " + PUNTO + " " + senal.principal,
                                            explicacion};
    std::array<std::string, 4> c;
    for (std::size_t j = 0; j < crudos.size(); ++j) c[j] = _marca_visible(Valor{crudos[j]});
    return c;
}

std::vector<std::pair<const RegistroAgenda*, std::string>> prioridades_v3(const Vista& registros) {
    const Vista ordenados = ordenar_vista(registros, "PRIORIDAD");
    std::vector<std::pair<const RegistroAgenda*, std::string>> salida;
    for (std::size_t i = 0; i < ordenados.size() && i < 5; ++i) {
        const Fila actual(ordenados[i]->campos);
        std::optional<Fila> previa;
        if (i > 0) previa.emplace(ordenados[i - 1]->campos);
        salida.emplace_back(ordenados[i], v3::explicar_prioridad(actual, static_cast<std::int64_t>(i) + 1,
                                                                 previa ? &*previa : nullptr));
    }
    return salida;
}

// ---- Decision panel -----------------------------------------------------------------------

std::pair<std::optional<std::int64_t>, std::optional<RegistroAgenda>> posicion_prioridad_v3(
    const Vista& base, const RegistroAgenda& fila) {
    const Vista ordenados = ordenar_vista(base, "PRIORIDAD");
    const std::string objetivo = texto(fila["oportunidad_id"]);
    for (std::size_t i = 0; i < ordenados.size(); ++i) {
        if (texto((*ordenados[i])["oportunidad_id"]) != objetivo) continue;
        if (i == 0) return {1, std::nullopt};
        return {static_cast<std::int64_t>(i) + 1, *ordenados[i - 1]};
    }
    return {std::nullopt, std::nullopt};
}

namespace {

std::string sentencia_posicion(const RegistroAgenda& fila, std::int64_t posicion,
                               const std::optional<RegistroAgenda>& anterior) {
    const Fila actual(fila.campos);
    std::optional<Fila> previa;
    if (anterior) previa.emplace(anterior->campos);
    return v3::explicar_prioridad(actual, posicion, previa ? &*previa : nullptr);
}

}  // namespace

TextosDetalleV3 textos_detalle_v3(const RegistroAgenda& fila, const std::optional<std::string>& corte,
                                  const Vista& base, const std::string& orden, const std::string& orden_texto) {
    const auto* ejecutivo = ejecutivo_de(fila);
    const auto senal = ex::jerarquia_senales(fila.op, fila.campos);
    const std::string cliente = texto(fila["cliente"]);
    const std::string responsable = texto(fila["responsable_gestion"]);
    TextosDetalleV3 t;
    t.titulo = _marca_visible(Valor{cliente.empty() ? std::string("Cuenta sin nombre") : cliente});
    t.meta = familia_v3_registro(fila) + " " + PUNTO + " corte " + (corte && !corte->empty() ? *corte : "N/D") + " " +
             PUNTO + " " + (responsable.empty() ? "Sin asignar" : responsable) + " " + PUNTO + " " +
             titulo(texto(fila["cartera_clasificacion"]));
    const std::string que_pasa =
        primero_no_vacio({ejecutivo ? ejecutivo->situacion : std::string(), senal.resumen, texto(fila["motivo"])});
    t.que_pasa = _marca_visible(Valor{que_pasa.empty() ? std::string("Revisar la señal registrada.") : que_pasa});
    const auto [posicion, anterior] = posicion_prioridad_v3(base, fila);
    std::string explicacion =
        posicion
            ? sentencia_posicion(fila, *posicion, anterior)
            : std::string("Esta oportunidad no forma parte del conjunto activo mostrado por los filtros actuales.");
    if (!orden.empty() && orden != "PRIORIDAD")
        explicacion += " La tabla está ordenada temporalmente por " + pf::minusculas(orden_texto) +
                       "; esto no modifica su prioridad recomendada.";
    t.por_que_aqui = _marca_visible(Valor{explicacion});
    t.por_que_importa = _marca_visible(fila["argumento_valor"]);
    const std::string accion = primero_no_vacio(
        {ejecutivo ? ejecutivo->accion : std::string(), texto(fila["accion"]), texto(fila["accion_recomendada"])});
    t.que_hacer = _marca_visible(Valor{accion.empty() ? std::string("Revisar el caso con el cliente.") : accion});
    return t;
}

std::string clave_completa_v3(const RegistroAgenda& fila) {
    return "Bandeja=" + numero_general(_numero(fila["orden_grupo"], 99)) +
           "; score=" + pf::fijo(_numero(fila["score_orbel"], 0.0), 1) +
           "; urgencia=" + numero_general(_numero(fila["dias_urgencia"], 99999)) +
           "; ranking=" + numero_general(_numero(fila["ranking_orbel"], 999999)) +
           "; referencia absoluta=" + _importe_breve(Valor{std::fabs(_numero(fila["monto"], 0.0))}) +
           "; ID=" + texto(fila["oportunidad_id"]) + ".";
}

std::string documento_orden_v3(const RegistroAgenda& fila, const Vista& base, const std::optional<std::string>& corte) {
    const auto [posicion, anterior] = posicion_prioridad_v3(base, fila);
    const std::string explicacion = sentencia_posicion(fila, posicion.value_or(0), anterior);
    const ex::ScoreExplicado* datos =
        fila.gestion && fila.gestion->capa.score_explicado_v33 ? &*fila.gestion->capa.score_explicado_v33 : nullptr;
    const Valor v_corte = corte ? Valor{*corte} : Valor{};
    return "<h2>Orden verificable</h2><p><b>" + _html(Valor{explicacion}) +
           "</b></p><p>Clave completa: " + _html(Valor{clave_completa_v3(fila)}) +
           "</p><p>Venta, utilidad y participación solo intervienen cuando el usuario elige expresamente uno de "
           "esos órdenes en la barra de filtros.</p><hr/>" +
           ex::score_html(fila.op, datos, fila.campos, v_corte);
}

std::string documento_productos_v3(const RegistroAgenda& fila, const std::optional<std::string>& corte) {
    const auto* diagnostico = fila.gestion ? fila.gestion->capa.diagnostico_productos_v32.get() : nullptr;
    return ex::productos_html(fila.op, diagnostico, corte ? Valor{*corte} : Valor{});
}

std::string documento_auditoria_cartera(const cartera_agenda_torvane_v3::ResumenCartera& a, std::int64_t v2) {
    const std::string sep = std::string(" ") + PUNTO + " ";
    std::string d = "<h2>Auditoría de cartera</h2><p><b>V3:</b> " + pf::miles_entero(a.recomendadas) + " recomendadas" +
                    sep + pf::miles_entero(a.historicas) + " históricas" + sep + pf::miles_entero(a.sin_vinculo) +
                    " sin vínculo.</p><p><b>Referencia V2:</b> " + pf::miles_entero(v2) +
                    " históricas. V2 podía confundir vendedor de ventas con responsable gerencial.</p>"
                    "<h3>Bandas de última compra pagada</h3><table width='100%' cellpadding='5'>";
    for (const auto& [banda, n] : a.bandas)
        d += "<tr><td>" + _html(Valor{banda}) + "</td><td align='right'>" + pf::miles_entero(n) + "</td></tr>";
    d += "</table><h3>Por familia</h3><table width='100%' cellpadding='5'>";
    for (const auto& [familia, clases] : a.familias) {
        auto cuenta = [&](const char* clase) {
            for (const auto& [c, n] : clases)
                if (c == clase) return n;
            return std::int64_t{0};
        };
        d += "<tr><td>" + _html(Valor{familia}) + "</td><td>Recomendadas " + pf::miles_entero(cuenta("RECOMENDADA")) +
             "</td><td>Históricas " + pf::miles_entero(cuenta("HISTORICA")) + "</td><td>Sin vínculo " +
             pf::miles_entero(cuenta("SIN_VINCULO")) + "</td></tr>";
    }
    d += "</table><p>La clasificación no borra tareas, histórico ni asignaciones. Los casos sin unión verificable "
         "permanecen visibles.</p>";
    return d;
}

// ---- Follow-up and responsible ------------------------------------------------------------

std::string texto_historial_v3(const std::vector<pf::Registro>& filas) {
    if (filas.empty()) return "Esta oportunidad todavía no tiene gestiones.";
    std::vector<std::string> bloques;
    for (const auto& f : filas)
        bloques.push_back(texto(f["fecha"]) + " — " + etiquetas::estado_gestion_visible(texto(f["estado"])) +
                          "\nResponsable: " + vocabulario_casos::usuario_visible(f["usuario"]) +
                          "\nPróxima fecha: " + texto(f["fecha_proxima_gestion"]) +
                          "\nResultado: " + texto(f["resultado_gestion"]) + "\nComentario: " + texto(f["comentario"]));
    return pf::unir(bloques, "\n\n");
}

std::vector<std::string> candidatos_responsable(const std::vector<std::string>& nombres) {
    std::set<std::string> c;
    for (const auto& n : nombres)
        if (!n.empty() && n != "SIN VENDEDOR") c.insert(n);
    return {c.begin(), c.end()};
}

std::int64_t id_oportunidad(const Valor& oportunidad_id) {
    std::optional<std::int64_t> id;
    if (const auto* s = std::get_if<std::string>(&oportunidad_id)) id = pf::entero_desde_texto(pf::recortar(*s));
    else if (const auto* i = std::get_if<std::int64_t>(&oportunidad_id)) id = *i;
    else if (const auto* d = std::get_if<double>(&oportunidad_id); d && std::isfinite(*d))
        id = static_cast<std::int64_t>(*d);
    if (!id) throw pf::ErrorValor("La oportunidad no tiene un identificador válido.");
    return *id;
}

std::int64_t registrar_gestion_agenda(const Valor& oportunidad_id, const ValoresGestion& v) {
    namespace so = seguimiento_orbel;
    const std::int64_t id = id_oportunidad(oportunidad_id);
    SQLite::Database con = so::conectar(false);
    so::Gestion g;
    g.comentario = Valor{v.comentario};
    g.fecha_proxima_gestion = v.fecha_proxima_gestion ? Valor{*v.fecha_proxima_gestion} : Valor{};
    g.resultado_gestion = Valor{v.resultado_gestion};
    g.usuario = Valor{v.usuario};
    g.tipo_contacto = v.tipo_contacto ? Valor{*v.tipo_contacto} : Valor{};
    g.siguiente_paso = Valor{v.siguiente_paso};
    // A writer from its start: a lock held by another process is waited for
    // as the transaction begins (the window's thread keeps painting), never
    // half-way through. Rolled back unless confirmed.
    sqlite_context::Transaccion t(con, sqlite_context::Transaccion::Modo::inmediata);
    clientes_gestionables::rechazar_si_no_gestionable(con, id);
    // What the action is, asked before it is written: a HECHO or PERDIDO right
    // after DORVA's closure is a word on it, which the registry stores as no
    // management.
    const auto d = so::decidir_gestion(con, id, Valor{v.estado}, g.usuario);
    const std::int64_t seguimiento = so::registrar_gestion(con, d, id, Valor{v.estado}, g);
    t.confirmar();
    return seguimiento;
}

ServiciosGestionV3 ServiciosGestionV3::predeterminados() {
    ServiciosGestionV3 s;
    s.registrar = registrar_gestion_agenda;
    s.historial = [](const Valor& id) { return historial_oportunidad(id); };
    s.vendedores = [](std::int64_t empresa_id) {
        return equipo_gerencial::resumen_gerencial(empresa_id).nombres_vendedores;
    };
    s.asignar = [](std::int64_t empresa_id, std::int64_t oportunidad_id, const std::string& responsable,
                   const std::string& nota) {
        equipo_gerencial::registrar_asignacion(empresa_id, oportunidad_id,
                                               responsable.empty() ? std::nullopt : std::optional(responsable), nota);
    };
    return s;
}

}  // namespace core::servicios::agenda
