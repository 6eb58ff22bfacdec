/*
 * Proposes which column of a sales file feeds each field of a fixed catalogue, and carries, checks
 * and prints the result. Headers and aliases are brought to one normal form and compared, sample
 * cells add points for fitting the field's type, and the fields pick their columns one after
 * another in a fixed order, each column going to one field at most. A second pass words a notice
 * where other columns competed. The lookups, the JSON conversion, the minimum check and the
 * console table all work on the resulting list of proposals.
 */
#include "core/entrada/mapeador.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/entrada/convenciones.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/similitud.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::mapeador {

using namespace core::plataforma;

// Built once, on the first call, and kept for the life of the program, so references and pointers
// into it stay valid. The order of a field's aliases carries meaning: between two columns with
// equal totals, the one equal to the earlier alias wins. The type string selects the score in
// puntuacion_tipo and must be one of "fecha", "numero" or "texto" to earn type points.
const std::vector<CampoOrbel>& CAMPOS_ORBEL() {
    static const std::vector<CampoOrbel> c = {
        {"fecha",
         "Fecha",
         true,
         "fecha",
         {"fecha", "fecha emision", "fecha de emision", "fecha factura", "fecha facturacion", "fecha documento",
          "document date", "invoice date", "posting date"}},
        {"documento",
         "Documento / Factura",
         false,
         "texto",
         {"documento", "factura", "folio", "movid", "numero documento", "no documento", "invoice", "invoice number",
          "document no", "document number"}},
        {"tipo_documento",
         "Tipo de documento",
         false,
         "texto",
         {"mov", "movimiento", "tipo movimiento", "tipo documento", "document type", "movement type"}},
        {"estado_documento",
         "Estado del documento",
         false,
         "texto",
         {"estatus", "estado documento", "status", "document status"}},
        {"id_cliente",
         "ID Cliente",
         false,
         "texto",
         {"cliente", "codigo cliente", "id cliente", "clave cliente", "customer id", "customer code", "customer no"}},
        {"razon_social",
         "Razón Social / Cliente",
         true,
         "texto",
         {"nombre cliente", "nombrecliente", "razon social", "cliente nombre", "customer name", "customer", "nombre"}},
        {"vendedor",
         "Vendedor",
         false,
         "texto",
         {"vendedor", "agente", "nombre agente", "nombreagente", "salesperson", "sales rep", "representative"}},
        {"canal", "Canal", false, "texto", {"canal", "channel", "tipo canal"}},
        {"segmento",
         "Segmento Cliente",
         false,
         "texto",
         {"segmento", "grupo cliente", "grupocte", "tipo cliente", "customer group", "customer segment"}},
        {"zona", "Zona / Región", false, "texto", {"zona", "region", "región", "territorio", "territory"}},
        {"estado", "Estado", false, "texto", {"estado", "state", "entidad", "estado cliente"}},
        {"ciudad", "Ciudad", false, "texto", {"ciudad", "poblacion", "población", "municipio", "city"}},
        {"sku",
         "SKU",
         false,
         "texto",
         {"sku", "articulo", "artículo", "codigo articulo", "codigo producto", "clave producto", "item", "item no",
          "product code"}},
        {"producto",
         "Producto / Descripción",
         true,
         "texto",
         {"producto", "descripcion", "descripción", "descripcion producto", "nombre producto", "item description",
          "product", "product description"}},
        {"marca", "Marca", false, "texto", {"marca", "brand"}},
        {"categoria", "Categoría", false, "texto", {"categoria", "categoría", "category"}},
        {"subcategoria", "Subcategoría", false, "texto", {"subcategoria", "subcategoría", "subcategory"}},
        {"familia", "Familia", false, "texto", {"familia", "family", "linea", "línea"}},
        {"cantidad", "Cantidad", false, "numero", {"cantidad", "unidades", "quantity", "qty"}},
        {"venta_bruta",
         "Venta Bruta",
         false,
         "numero",
         {"venta bruta", "importe bruto", "gross sales", "gross amount"}},
        {"venta_neta",
         "Venta Neta / Sin Impuestos",
         true,
         "numero",
         {"importe", "venta neta", "subtotal", "importe neto", "net sales", "net amount", "line amount",
          "untaxed total"}},
        {"venta_con_impuestos",
         "Venta Total / Con Impuestos",
         false,
         "numero",
         {"total", "venta total", "total factura", "importe total", "total con impuestos", "total amount",
          "amount including tax"}},
        {"precio_unitario",
         "Precio Unitario",
         false,
         "numero",
         {"precio unitario", "preciounitario", "precio", "unit price"}},
        {"costo_unitario",
         "Costo Unitario",
         false,
         "numero",
         {"costo unitario", "costo promedio", "costopromedio", "unit cost", "average cost"}},
        {"costo_total",
         "Costo Total",
         false,
         "numero",
         {"costo", "costo total", "costo venta", "costo de venta", "costo de ventas", "total cost", "extended cost"}},
        {"almacen", "Almacén", false, "texto", {"almacen", "almacén", "warehouse", "location"}},
        {"promocion", "Promoción", false, "texto", {"promocion", "promoción", "promotion"}},
        {"moneda", "Moneda", false, "texto", {"moneda", "currency"}},
        {"tipo_cambio", "Tipo de Cambio", false, "numero", {"tipo cambio", "tipo de cambio", "exchange rate"}},
    };
    return c;
}

// The order in which the fields pick, hence their priority: a column taken by one is gone for
// those after it. Each key must exist in CAMPOS_ORBEL, since proponer_mapeo dereferences the
// lookup without a test, and a catalogue field left out of this list would get no proposal at all.
const std::vector<std::string>& ORDEN_MAPEO() {
    static const std::vector<std::string> o = {"fecha",
                                               "id_cliente",
                                               "razon_social",
                                               "sku",
                                               "producto",
                                               "venta_neta",
                                               "venta_con_impuestos",
                                               "documento",
                                               "tipo_documento",
                                               "estado_documento",
                                               "cantidad",
                                               "precio_unitario",
                                               "costo_unitario",
                                               "costo_total",
                                               "venta_bruta",
                                               "vendedor",
                                               "segmento",
                                               "zona",
                                               "estado",
                                               "ciudad",
                                               "categoria",
                                               "subcategoria",
                                               "familia",
                                               "marca",
                                               "almacen",
                                               "canal",
                                               "promocion",
                                               "moneda",
                                               "tipo_cambio"};
    return o;
}

const CampoOrbel* campo_orbel(std::string_view clave) {
    for (const auto& c : CAMPOS_ORBEL())
        if (c.clave == clave) return &c;
    return nullptr;
}

// An unknown key comes back as its own name, so a message can still be worded with it.
std::string nombre_campo(std::string_view clave) {
    const CampoOrbel* c = campo_orbel(clave);
    return c ? c->nombre : std::string(clave);
}

// Returns the first proposal with that field, or null. The pointer goes into the vector, so adding
// or removing proposals may invalidate it.
Propuesta* buscar(Propuestas& propuestas, std::string_view campo) {
    for (auto& p : propuestas)
        if (p.campo_orbel == campo) return &p;
    return nullptr;
}

const Propuesta* buscar(const Propuestas& propuestas, std::string_view campo) {
    for (const auto& p : propuestas)
        if (p.campo_orbel == campo) return &p;
    return nullptr;
}

// An empty column name counts as no column, just like an unset one, so callers need only test the
// optional.
std::optional<std::string> columna_mapeada(const Propuestas& propuestas, std::string_view campo) {
    const Propuesta* p = buscar(propuestas, campo);
    if (!p || !p->campo_origen || p->campo_origen->empty()) return std::nullopt;
    return p->campo_origen;
}

const core::plataforma::ColumnaCeldas* columna_de(const core::plataforma::TablaCeldas& tabla,
                                                  const Propuestas& propuestas, std::string_view campo) {
    const auto nombre = columna_mapeada(propuestas, campo);
    return nombre ? tabla.buscar(*nombre) : nullptr;
}

// One entry per field, in the order of the proposals; a repeated field would overwrite the earlier
// entry. A field without a column is written with a null campo_origen, and confirmado_usuario only
// when it is set. The competition notice is not written, so proposals read back carry none.
nlohmann::ordered_json a_json(const Propuestas& propuestas) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& p : propuestas) {
        nlohmann::ordered_json e;
        e["campo_orbel"] = p.campo_orbel;
        e["nombre_orbel"] = p.nombre_orbel;
        e["obligatorio"] = p.obligatorio;
        e["campo_origen"] = p.campo_origen ? nlohmann::ordered_json(*p.campo_origen) : nlohmann::ordered_json();
        e["confianza"] = p.confianza;
        if (p.confirmado_usuario) e["confirmado_usuario"] = *p.confirmado_usuario;
        j[p.campo_orbel] = std::move(e);
    }
    return j;
}

// Absent members fall back to defaults, and the field's key to the key of its entry. A
// campo_origen that is not a string (the null written by a_json) leaves the field without a
// column. The members read with value() throw if they are present with an incompatible type.
Propuestas desde_json(const nlohmann::ordered_json& j) {
    Propuestas r;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& e = it.value();
        Propuesta p;
        p.campo_orbel = e.value("campo_orbel", it.key());
        p.nombre_orbel = e.value("nombre_orbel", std::string());
        p.obligatorio = e.value("obligatorio", false);
        if (e.contains("campo_origen") && e["campo_origen"].is_string())
            p.campo_origen = e["campo_origen"].get<std::string>();
        p.confianza = e.value("confianza", 0.0);
        if (e.contains("confirmado_usuario") && e["confirmado_usuario"].is_boolean())
            p.confirmado_usuario = e["confirmado_usuario"].get<bool>();
        r.push_back(std::move(p));
    }
    return r;
}

// Headers and aliases must both pass through here before they are compared. "No. Documento"
// becomes "no documento": the dot turns into a blank and the space after it adds no second one, so
// the header equals an alias of `documento`.
std::string normalizar_texto(std::string_view texto) {
    const std::string base = core::plataforma::quitar_marcas(core::plataforma::minusculas(recortar_vista(texto)));
    // runs of _ - / . become one blank; runs of white space become one blank
    std::u32string u = core::plataforma::a_codigos(base);
    std::u32string r;
    r.reserve(u.size());
    bool en_blanco = false;
    for (char32_t c : u) {
        const bool separador = c == U'_' || c == U'-' || c == U'/' || c == U'.' || core::plataforma::es_espacio(c);
        if (separador) {
            if (!en_blanco) r.push_back(U' ');
            en_blanco = true;
        } else {
            r.push_back(c);
            en_blanco = false;
        }
    }
    // The second trim is needed because separators at the ends have only now become blanks:
    // "_total_" is " total " at this point.
    return std::string(recortar_vista(core::plataforma::desde_codigos(r)));
}

// Scores how well a column's cells fit a type: up to 15 points for dates and numbers, up to 5 for
// text, which nearly any filled cell satisfies. Missing cells are left out of the count, so 18
// numeric cells among 20 filled ones give 0.9 × 15 = 13.5 however many are missing. No column, no
// filled cell or an unknown type gives 0.
double puntuacion_tipo(const ColumnaCeldas* serie, std::string_view tipo_esperado) {
    if (!serie) return 0.0;
    std::size_t total = 0, aciertos = 0;
    // Numbers are read by the convention the column's own cells prove.
    const std::optional<calidad_datos_v3::Lectura> convencion =
        tipo_esperado == "numero" ? calidad_datos_v3::detectar_convencion(*serie, true).lectura
                                  : calidad_datos_v3::Lectura::punto_decimal;
    for (std::size_t i = 0; i < serie->filas(); ++i) {
        const Celda c = serie->celda(i);
        if (c.falta()) continue;
        ++total;
        if (tipo_esperado == "numero") {
            aciertos += calidad_datos_v3::interpretar_numero(c, true, convencion).numero.has_value();
        } else if (tipo_esperado == "fecha") {
            aciertos += calidad_datos_v3::parece_fecha(c);
        } else if (tipo_esperado == "texto") {
            aciertos +=
                c.tipo == TipoCelda::texto ? !recortar_vista(c.texto).empty() : !recortar_vista(texto_de(c)).empty();
        }
    }
    if (total == 0) return 0.0;
    const double proporcion = static_cast<double>(aciertos) / static_cast<double>(total);
    if (tipo_esperado == "numero" || tipo_esperado == "fecha") return proporcion * 15;
    if (tipo_esperado == "texto") return proporcion * 5;
    return 0.0;
}

namespace {

// Expects both sides already normalized. An exact match ends the search with 100; otherwise the
// best of both similarity measures over all the aliases counts, and 0 when there are none.
double puntuacion_normalizada(const std::string& columna, const std::vector<std::string>& aliases_normalizados) {
    double mejor = 0.0;
    for (const auto& alias : aliases_normalizados) {
        if (alias == columna) return 100.0;
        mejor = std::max(
            {mejor, core::plataforma::ratio(columna, alias), core::plataforma::token_sort_ratio(columna, alias)});
    }
    return mejor;
}

}  // namespace

double puntuacion_encabezado(std::string_view columna, const std::vector<std::string>& aliases) {
    std::vector<std::string> normalizados;
    for (const auto& a : aliases) normalizados.push_back(normalizar_texto(a));
    return puntuacion_normalizada(normalizar_texto(columna), normalizados);
}

// Works by position: aliases_por_campo, rivales, elegidas and propuestas all share the index of
// ORDEN_MAPEO, so each turn of the main loop must add exactly one proposal, even for a field left
// without a column. The choice is greedy; an earlier field never gives its column back to a later
// one that fits it better. Without a sample the type points are 0 and headers alone decide.
Propuestas proponer_mapeo(const std::vector<std::string>& columnas, const TablaCeldas* muestra) {
    std::vector<std::vector<std::string>> aliases_por_campo(ORDEN_MAPEO().size());
    std::vector<std::string> todos_los_aliases;
    for (std::size_t k = 0; k < ORDEN_MAPEO().size(); ++k)
        for (const auto& a : campo_orbel(ORDEN_MAPEO()[k])->aliases) {
            aliases_por_campo[k].push_back(normalizar_texto(a));
            todos_los_aliases.push_back(aliases_por_campo[k].back());
        }
    std::vector<std::string> normalizadas;
    // A column named exactly as some field's alias belongs to the fields that
    // list it: no other field takes it on a merely similar name.
    std::vector<char> nombre_de_catalogo(columnas.size(), 0);
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        normalizadas.push_back(normalizar_texto(columnas[j]));
        nombre_de_catalogo[j] =
            std::find(todos_los_aliases.begin(), todos_los_aliases.end(), normalizadas[j]) != todos_los_aliases.end();
    }
    // type scores per column and type, computed once
    std::vector<std::array<double, 3>> tipos(columnas.size());
    for (std::size_t j = 0; j < columnas.size(); ++j) {
        const ColumnaCeldas* serie = muestra ? muestra->buscar(columnas[j]) : nullptr;
        // The positions 0, 1 and 2 must match the index `t` that the main loop derives from the
        // field's type.
        tipos[j] = {puntuacion_tipo(serie, "fecha"), puntuacion_tipo(serie, "numero"), puntuacion_tipo(serie, "texto")};
    }
    std::vector<char> usadas(columnas.size(), 0);
    Propuestas propuestas;
    // Per field: the accepted column's alias position and total, and the
    // other columns that would have been accepted, with theirs.
    struct Rival {
        // `alias` equals the number of the field's aliases when the column matches none of them,
        // which ranks it behind every column that does.
        std::size_t columna, alias;
        double total;
    };
    std::vector<std::vector<Rival>> rivales(ORDEN_MAPEO().size());
    std::vector<std::pair<std::size_t, double>> elegidas(ORDEN_MAPEO().size());
    for (std::size_t k = 0; k < ORDEN_MAPEO().size(); ++k) {
        const std::string& clave = ORDEN_MAPEO()[k];
        const CampoOrbel& campo = *campo_orbel(clave);
        const std::vector<std::string>& aliases = aliases_por_campo[k];
        const int t = campo.tipo == "fecha" ? 0 : campo.tipo == "numero" ? 1 : campo.tipo == "texto" ? 2 : -1;
        std::optional<std::size_t> mejor;
        double mejor_puntuacion = 0, mejor_puntuacion_nombre = 0;
        std::size_t mejor_alias = aliases.size();
        std::vector<Rival> aceptables;
        for (std::size_t j = 0; j < columnas.size(); ++j) {
            // A column chosen by an earlier field is out of the running, so it is neither a
            // candidate nor a rival here.
            if (usadas[j]) continue;
            // position of the alias the column equals; aliases.size() when none
            const std::size_t alias =
                static_cast<std::size_t>(std::find(aliases.begin(), aliases.end(), normalizadas[j]) - aliases.begin());
            // "Costo" is an alias of costo_total, so costo_unitario, which picks first, passes
            // over it however alike the names are.
            if (nombre_de_catalogo[j] && alias == aliases.size()) continue;
            const double puntos_nombre = puntuacion_normalizada(normalizadas[j], aliases);
            const double puntos_tipo = t >= 0 ? tipos[j][static_cast<std::size_t>(t)] : 0.0;
            // The name gives up to 85 points and the cells the rest, so a perfect date or number
            // column reaches 100 and a text one 90. The name has its own minimum as well: a name
            // at 65 over purely numeric cells totals 55.25 + 15 = 70.25, yet is refused because
            // the data alone must not carry a column in. Without a sample, a name needs about 82.4
            // to reach 70.
            const double total = 0.85 * puntos_nombre + puntos_tipo;
            if (total >= 70 && puntos_nombre >= 70) aceptables.push_back({j, alias, total});
            // equal totals: the column equal to the earlier alias, then the earlier column
            if (total > mejor_puntuacion || (mejor && total == mejor_puntuacion && alias < mejor_alias)) {
                mejor = j;
                mejor_puntuacion = total;
                mejor_puntuacion_nombre = puntos_nombre;
                mejor_alias = alias;
            }
        }
        // The best total must pass both minimums, or the field stays empty. The score is cleared
        // too, so that its confidence reads 0 rather than a near miss.
        if (!(mejor && mejor_puntuacion >= 70 && mejor_puntuacion_nombre >= 70)) {
            mejor.reset();
            mejor_puntuacion = 0;
        }
        Propuesta p;
        p.campo_orbel = clave;
        p.nombre_orbel = campo.nombre;
        p.obligatorio = campo.obligatorio;
        if (mejor) {
            // Marked at once, before the next field looks at the columns.
            usadas[*mejor] = 1;
            p.campo_origen = columnas[*mejor];
            // Filled only for a field that got a column, as are its rivals; the second pass relies
            // on this when it dereferences campo_origen. With a winner at 85, a column without an
            // exact alias is a rival from above 75, while one named by an alias is a rival at any
            // accepted total.
            elegidas[k] = {mejor_alias, mejor_puntuacion};
            // A rival is a column named exactly as one of the field's aliases,
            // or one that came close; a merely similar name far behind is none.
            for (const Rival& r : aceptables)
                if (r.columna != *mejor && (r.alias < aliases.size() || mejor_puntuacion - r.total < 10))
                    rivales[k].push_back(r);
        }
        p.confianza = mejor ? core::plataforma::redondear(mejor_puntuacion, 1) : 0.0;
        propuestas.push_back(std::move(p));
    }
    // Runs after all the fields have picked, because the notice also says which rivals went to
    // another field in the end.
    for (std::size_t k = 0; k < propuestas.size(); ++k) {
        if (rivales[k].empty()) continue;
        Propuesta& p = propuestas[k];
        const auto [alias, total] = elegidas[k];
        const std::vector<std::string>& nombres = aliases_por_campo[k];
        std::string otras, motivo;
        for (std::size_t r = 0; r < rivales[k].size(); ++r) {
            const Rival& rival = rivales[k][r];
            const std::string nombre = "'" + columnas[rival.columna] + "'";
            // Joins the names as a Spanish list: 'A' alone, 'A' ni 'B' for two, 'A', 'B' ni 'C'
            // for three.
            otras += (r == 0 ? "" : r + 1 == rivales[k].size() ? " ni " : ", ") + nombre;
            // Taken later by another field: said, since it is no longer free.
            for (const Propuesta& q : propuestas)
                if (q.campo_orbel != p.campo_orbel && q.campo_origen == columnas[rival.columna])
                    otras += " (asignada a " + q.nombre_orbel + ")";
            // The reason is worded against the first rival only, the one furthest left in the
            // file; the others are just named.
            if (r > 0) continue;
            // These cases mirror the selection rule and must change with it. No rival's total
            // exceeds the winner's, so past this test the totals are equal: for `cantidad` without
            // a sample, "Unidades" and "Cantidad" both score 85, and "Cantidad" wins by its
            // earlier alias even when it stands later in the file. Where the alias does not decide
            // either, file order did.
            if (total > rival.total) {
                motivo = "su encabezado y sus datos se ajustan mejor al campo (" + fijo(total, 1) + " frente a " +
                         fijo(rival.total, 1) + " puntos)";
            } else if (alias < rival.alias && alias < nombres.size()) {
                motivo =
                    "su encabezado es el sinónimo '" + nombres[alias] + "', que el catálogo antepone a '" +
                    (rival.alias < nombres.size() ? nombres[rival.alias] : normalizar_texto(columnas[rival.columna])) +
                    "'";
            } else {
                motivo = "las dos se ajustan igual al campo y '" + *p.campo_origen + "' aparece antes en el archivo";
            }
        }
        p.competencia = p.nombre_orbel + ": se tomó '" + *p.campo_origen + "' y no " + otras + " porque " + motivo +
                        ". Si la columna correcta es otra, corrige el mapeo antes de importar.";
    }
    return propuestas;
}

// The lower bounds are inclusive, so an exact header without a sample (85 points) is already ALTA.
// Proposals made by proponer_mapeo carry 0 or at least 70 and so never show REVISAR; that level
// serves scores from elsewhere.
std::string nivel_confianza(double puntuacion) {
    if (puntuacion >= 85) return "ALTA";
    if (puntuacion >= 70) return "MEDIA";
    if (puntuacion >= 55) return "REVISAR";
    return "NO ENCONTRADO";
}

// Returns one message per gap, in a fixed order; an empty list means the minimum is met. It is
// looser than the `obligatorio` marks: razon_social and producto are marked so, but id_cliente or
// sku can stand in for them here.
std::vector<std::string> validar_mapeo_minimo(const Propuestas& propuestas) {
    auto tiene = [&](std::string_view campo) { return columna_mapeada(propuestas, campo).has_value(); };
    std::vector<std::string> r;
    if (!tiene("fecha")) r.push_back("No se identificó la Fecha.");
    if (!tiene("id_cliente") && !tiene("razon_social")) r.push_back("No se identificó ningún campo de Cliente.");
    if (!tiene("sku") && !tiene("producto")) r.push_back("No se identificó ningún campo de Producto.");
    if (!tiene("venta_neta")) r.push_back("No se identificó la Venta Neta / Sin Impuestos.");
    return r;
}

// The column widths add up to 95, inside the rules of 100 characters; the heading and the rows
// must keep the same widths to line up. The competition notices come after the table, since their
// sentences would not fit in a row.
void mostrar_mapeo(const Propuestas& propuestas) {
    using core::plataforma::derecha;
    using core::plataforma::izquierda;
    const std::string igual(100, '='), guion(100, '-');
    imprimir("");
    imprimir(igual);
    imprimir(" ORBEL COMERCIAL - PROPUESTA AUTOMÁTICA DE MAPEO");
    imprimir(igual);
    imprimir(izquierda("Campo Orbel", 34) + izquierda("Columna del archivo", 34) + derecha("Confianza", 11) +
             derecha("Nivel", 16));
    imprimir(guion);
    for (const auto& p : propuestas) {
        char conf[64];
        std::snprintf(conf, sizeof conf, "%.1f%%", p.confianza);
        imprimir(izquierda(p.nombre_orbel + (p.obligatorio ? " *" : ""), 34) +
                 izquierda(p.campo_origen && !p.campo_origen->empty() ? *p.campo_origen : "-- No identificado --", 34) +
                 derecha(conf, 11) + derecha(nivel_confianza(p.confianza), 16));
    }
    imprimir(guion);
    imprimir("* Campo obligatorio");
    for (const auto& p : propuestas)
        if (!p.competencia.empty()) imprimir("AVISO | Columnas en competencia. " + p.competencia);
}

}  // namespace core::mapeador
