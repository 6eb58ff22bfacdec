// Record preparation of the agenda presentation model: each agenda record
// joined by stable keys with its management record, its client's 12-month
// economics and product link, and its portfolio class. Every absent source
// stays visible in the record (flags false, missing values, "SIN_VINCULO").
#include <cmath>
#include <string>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_v3_modelo.hpp"

namespace core::servicios::agenda_v3_modelo {

namespace pf = core::plataforma;
namespace vc = valor_cliente_agenda_v3;
namespace ca = cartera_agenda_torvane_v3;
using pf::Columna;

namespace {

const Valor& o_bien(const Valor& a, const Valor& b) { return es_vacio(a) ? b : a; }

template <class T>
Valor opcional(const std::optional<T>& v) {
    return v ? Valor{*v} : Valor{};
}

// Columns added to the agenda, in order, with their types.
struct Nueva {
    const char* nombre;
    pf::TipoColumna tipo;
};
constexpr Nueva NUEVAS[] = {
    {"familia_v3", pf::TipoColumna::texto},
    {"responsable_gestion", pf::TipoColumna::texto},
    {"estado_operativo", pf::TipoColumna::texto},
    {"ultima_gestion_v3", pf::TipoColumna::texto},
    {"venta_pagada_12m", pf::TipoColumna::real},
    {"venta_ajustada_12m", pf::TipoColumna::real},
    {"utilidad_ajustada_12m", pf::TipoColumna::real},
    {"participacion_12m_pct", pf::TipoColumna::real},
    {"meses_compra_12m", pf::TipoColumna::entero},
    {"lineas_sin_costo_12m", pf::TipoColumna::entero},
    {"lineas_bonificadas_12m", pf::TipoColumna::entero},
    {"periodo_12m", pf::TipoColumna::texto},
    {"producto_id_vinculado", pf::TipoColumna::entero},
    {"producto_vinculado", pf::TipoColumna::texto},
    {"categoria_vinculada", pf::TipoColumna::texto},
    {"participacion_producto_pct", pf::TipoColumna::real},
    {"participacion_categoria_pct", pf::TipoColumna::real},
    {"vinculo_gerencial_disponible", pf::TipoColumna::booleano},
    {"vinculo_economico_disponible", pf::TipoColumna::booleano},
    {"es_historica_v3", pf::TipoColumna::booleano},
    {"cartera_clasificacion", pf::TipoColumna::texto},
    {"cartera_razon", pf::TipoColumna::texto},
    {"cartera_banda", pf::TipoColumna::texto},
    {"cartera_preservada_por", pf::TipoColumna::texto},
    {"cartera_auditable", pf::TipoColumna::booleano},
    {"riesgo_economico", pf::TipoColumna::real},
    {"riesgo_economico_fuente", pf::TipoColumna::texto},
    {"argumento_valor", pf::TipoColumna::texto},
};

void fijar(Columna& c, std::size_t i, const Valor& v) {
    if (pf::es_nulo(v)) return c.fijar_nulo(i);
    switch (c.tipo()) {
        case pf::TipoColumna::texto:
            c.fijar<std::string>(
                i, std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : pf::texto_valor(v));
            break;
        case pf::TipoColumna::real: c.fijar<double>(i, pf::real_desde_valor(v)); break;
        case pf::TipoColumna::entero: c.fijar<std::int64_t>(i, pf::entero_desde_valor(v)); break;
        case pf::TipoColumna::booleano: c.fijar<bool>(i, std::optional<bool>(std::get<bool>(v))); break;
        case pf::TipoColumna::fecha: break;
    }
}

}  // namespace

GestionAgenda _buscar_operacion(const Fila& fila, const PorClave& por_clave,
                                const std::map<std::string, const GestionAgenda*>& por_id) {
    const std::string clave = texto(fila["clave_oportunidad"]);
    if (!clave.empty()) {
        const auto it = por_clave.find(clave);
        if (it != por_clave.end()) return it->second;
    }
    const auto it = por_id.find(texto(fila["oportunidad_id"]));
    return it == por_id.end() ? GestionAgenda{} : *it->second;
}

std::string por_que_importa(const Fila& r) {
    std::string periodo = texto(r["periodo_12m"]);
    if (periodo.empty()) periodo = "los 12 meses al corte";
    const Valor familia_v3 = r["familia_v3"];
    const std::string familia = pf::mayusculas(texto(es_vacio(familia_v3) ? r["motor_origen"] : familia_v3));
    const std::string producto = texto(r["producto_vinculado"]);
    const std::string categoria = texto(r["categoria_vinculada"]);
    const Valor cuota_producto = r["participacion_producto_pct"], cuota_categoria = r["participacion_categoria_pct"];
    const Valor cuota_empresa = r["participacion_12m_pct"], utilidad = r["utilidad_ajustada_12m"];
    const Valor venta = r["venta_pagada_12m"];
    const std::int64_t meses = entero(r["meses_compra_12m"], 0);
    const std::int64_t sin_costo = entero(r["lineas_sin_costo_12m"], 0);
    const std::int64_t bonificadas = entero(r["lineas_bonificadas_12m"], 0);
    auto presente = [](const Valor& v) { return !pf::es_nulo(v); };

    if (familia == "VIZAZIZO" && presente(utilidad) && numero(utilidad) < 0) {
        std::string t = "La cuenta acumuló una utilidad ajustada observada de " + moneda(utilidad) + " en " + periodo +
                        "; es un riesgo económico registrado, no una explicación automática de su prioridad.";
        if (bonificadas != 0)
            t += " Incluye " +
                 pf::cantidad(bonificadas, "línea con unidades e importe cero; no se cuenta",
                              "líneas con unidades e importe cero; no se cuentan") +
                 " como venta pagada.";
        return t;
    }
    if (!producto.empty() && presente(cuota_producto) && numero(cuota_producto) >= 10)
        return "Aportó " + porcentaje(cuota_producto) + " de las ventas pagadas de " + producto +
               " en toda la empresa durante " + periodo + ".";
    if (!categoria.empty() && presente(cuota_categoria) && numero(cuota_categoria) >= 8)
        return "Aportó " + porcentaje(cuota_categoria) + " de las ventas pagadas de la categoría " + categoria +
               " durante " + periodo + ".";
    if (presente(cuota_empresa) && numero(cuota_empresa) >= 1)
        return "Representó " + porcentaje(cuota_empresa) + " de las ventas pagadas de la empresa durante " + periodo +
               ".";
    if (presente(venta) && numero(venta) > 0 && meses >= 6)
        return "Registró " + moneda(venta) + " en ventas pagadas y compras en " + std::to_string(meses) +
               " meses distintos durante " + periodo + ".";
    if (presente(venta) && numero(venta) > 0)
        return "Registró " + moneda(venta) + " en ventas pagadas durante " + periodo +
               ". Su peso relativo no alcanza un umbral informativo para destacar una participación.";
    if (sin_costo != 0)
        return "No puede calcularse rentabilidad completa: " +
               pf::segun_cantidad(static_cast<double>(sin_costo), "existe ", "existen ") +
               pf::cantidad(sin_costo, "línea", "líneas") + " sin costo durante " + periodo + ".";
    return "No hay evidencia económica suficiente para comparar esta cuenta con otras.";
}

RegistrosV3 preparar_registros(const Tabla& registros, const PorClave* por_clave, const vc::ContextoEconomico* contexto,
                               const ca::CarteraAgenda* cartera,
                               const std::map<std::string, std::string>* responsables) {
    static const PorClave sin_gestion;
    static const vc::ContextoEconomico sin_contexto;
    static const ca::CarteraAgenda sin_cartera;
    const PorClave& claves = por_clave ? *por_clave : sin_gestion;
    const vc::ContextoEconomico& ctx = contexto ? *contexto : sin_contexto;
    const ca::CarteraAgenda& car = cartera ? *cartera : sin_cartera;

    std::map<std::string, const GestionAgenda*> por_id;
    for (const auto& [clave, gestion] : claves)
        if (!pf::es_nulo(gestion.registro["oportunidad_id"]))
            por_id[texto(gestion.registro["oportunidad_id"])] = &gestion;

    const std::size_t n = registros.filas();
    std::vector<Columna> nuevas;
    for (const auto& c : NUEVAS) nuevas.emplace_back(c.tipo, n);
    RegistrosV3 salida;
    salida.operaciones.reserve(n);
    const auto nombres = registros.nombres();
    std::vector<const Columna*> columnas;
    for (const auto& nombre : nombres) columnas.push_back(&registros.columna(nombre));
    for (std::size_t i = 0; i < n; ++i) {
        const Fila fila(registros, i);
        Registro r;
        r.reservar(nombres.size() + std::size(NUEVAS));
        for (std::size_t k = 0; k < nombres.size(); ++k) r.agregar(nombres[k], columnas[k]->valor(i));
        GestionAgenda gestion = _buscar_operacion(fila, claves, por_id);
        const Registro& op = gestion.registro;

        const std::int64_t cliente = entero(r["cliente_id_orbel"], -1);
        const std::int64_t oportunidad = entero(r["oportunidad_id"], -1);
        const auto it_cliente = ctx.clientes.find(cliente);
        const vc::EntradaCliente* eco = it_cliente == ctx.clientes.end() ? nullptr : &it_cliente->second;
        const auto it_op = ctx.oportunidades.find(oportunidad);
        const vc::VinculoOportunidad* vinculo = it_op == ctx.oportunidades.end() ? nullptr : &it_op->second;
        std::optional<std::int64_t> producto_id;
        if (vinculo != nullptr) producto_id = vinculo->producto_id_orbel;
        const std::string categoria = vinculo ? vinculo->categoria : "";
        std::optional<double> cuota_producto, cuota_categoria;
        if (eco != nullptr && producto_id) {
            if (const auto p = eco->productos.find(*producto_id); p != eco->productos.end())
                cuota_producto = p->second.participacion_pct;
        }
        if (eco != nullptr) {
            if (const auto c = eco->categorias.find(categoria); c != eco->categorias.end())
                cuota_categoria = c->second.participacion_pct;
        }

        r.poner("familia_v3", Valor{pf::mayusculas(texto(o_bien(op["familia"], r["motor_origen"])))});
        std::string responsable = texto(op["responsable"]);
        if (const std::string clave = texto(r["clave_oportunidad"]); responsables && !clave.empty()) {
            const auto it = responsables->find(clave);
            responsable = it == responsables->end() ? std::string() : it->second;
        }
        r.poner("responsable_gestion", Valor{std::move(responsable)});
        r.poner("estado_operativo", Valor{pf::mayusculas(texto(o_bien(
                                        op["estado"], o_bien(r["estado_gestion"], Valor{std::string("PENDIENTE")}))))});
        r.poner("ultima_gestion_v3", o_bien(op["ultima_gestion"], r["fecha_ultima_gestion"]));
        r.poner("venta_pagada_12m", eco ? Valor{eco->venta_pagada_12m} : Valor{});
        r.poner("venta_ajustada_12m", eco ? Valor{eco->venta_ajustada_12m} : Valor{});
        r.poner("utilidad_ajustada_12m", eco ? opcional(eco->utilidad_ajustada_12m) : Valor{});
        r.poner("participacion_12m_pct", eco ? opcional(eco->participacion_12m_pct) : Valor{});
        r.poner("meses_compra_12m", eco ? Valor{eco->meses_compra_12m} : Valor{});
        r.poner("lineas_sin_costo_12m", eco ? Valor{eco->lineas_sin_costo_12m} : Valor{});
        r.poner("lineas_bonificadas_12m", eco ? Valor{eco->lineas_bonificadas_12m} : Valor{});
        const std::optional<std::string> periodo = eco && eco->periodo_12m ? eco->periodo_12m : ctx.periodo_12m;
        r.poner("periodo_12m", opcional(periodo));
        r.poner("producto_id_vinculado", producto_id.has_value() ? Valor{producto_id.value_or(0)} : Valor{});
        r.poner("producto_vinculado",
                Valor{vinculo && vinculo->producto ? pf::recortar(*vinculo->producto) : std::string()});
        r.poner("categoria_vinculada", Valor{pf::recortar(categoria)});
        r.poner("participacion_producto_pct", opcional(cuota_producto));
        r.poner("participacion_categoria_pct", opcional(cuota_categoria));
        r.poner("vinculo_gerencial_disponible", Valor{!op.vacio()});
        r.poner("vinculo_economico_disponible", Valor{eco != nullptr});

        const ca::ClaseCartera clase = ca::clasificar_cartera(r, car, &op);
        r.poner("es_historica_v3", Valor{clase.historica});
        r.poner("cartera_clasificacion", Valor{clase.clasificacion});
        r.poner("cartera_razon", Valor{clase.razon});
        r.poner("cartera_banda", Valor{clase.banda});
        r.poner("cartera_preservada_por", opcional(clase.preservada_por));
        r.poner("cartera_auditable", Valor{clase.auditable});
        const auto [riesgo, fuente] = calcular_riesgo_economico(Fila(r));
        r.poner("riesgo_economico", Valor{riesgo});
        r.poner("riesgo_economico_fuente", Valor{fuente});
        r.poner("argumento_valor", Valor{por_que_importa(Fila(r))});

        for (std::size_t j = 0; j < std::size(NUEVAS); ++j) fijar(nuevas[j], i, r[NUEVAS[j].nombre]);
        salida.operaciones.push_back(std::move(gestion));
    }
    salida.tabla = registros.copia();
    for (std::size_t j = 0; j < std::size(NUEVAS); ++j)
        salida.tabla.agregar_columna(NUEVAS[j].nombre, std::move(nuevas[j]));
    return salida;
}

}  // namespace core::servicios::agenda_v3_modelo
