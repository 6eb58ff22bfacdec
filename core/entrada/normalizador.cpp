#include "core/entrada/normalizador.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/lector.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::normalizador {

using namespace core::plataforma;
namespace calidad = core::calidad_datos_v3;

const std::vector<std::string> COLUMNAS_NORMALIZADAS = {"fecha",
                                                        "documento",
                                                        "tipo_documento",
                                                        "estado_documento",
                                                        "id_cliente",
                                                        "razon_social",
                                                        "vendedor",
                                                        "canal",
                                                        "segmento",
                                                        "zona",
                                                        "estado",
                                                        "ciudad",
                                                        "sku",
                                                        "producto",
                                                        "marca",
                                                        "categoria",
                                                        "subcategoria",
                                                        "familia",
                                                        "cantidad",
                                                        "venta_bruta",
                                                        "venta_neta",
                                                        "venta_con_impuestos",
                                                        "impuestos",
                                                        "precio_unitario",
                                                        "costo_unitario",
                                                        "costo_total",
                                                        "almacen",
                                                        "promocion",
                                                        "moneda",
                                                        "tipo_cambio"};

const std::vector<std::string> campos_texto = {
    "documento", "tipo_documento", "estado_documento", "id_cliente", "razon_social", "vendedor", "canal",
    "segmento",  "zona",           "estado",           "ciudad",     "sku",          "producto", "marca",
    "categoria", "subcategoria",   "familia",          "almacen",    "promocion",    "moneda"};

const std::vector<std::string> campos_numericos = {
    "cantidad",        "venta_bruta",    "venta_neta",  "venta_con_impuestos",
    "precio_unitario", "costo_unitario", "costo_total", "tipo_cambio"};

Propuestas& aplicar_ajustes_usuario(Propuestas& propuestas, const Ajustes& ajustes) {
    for (const auto& [campo, columna] : ajustes) {
        auto* p = core::mapeador::buscar(propuestas, campo);
        if (!p) continue;
        p->campo_origen = columna;
        p->confianza = 100.0;
        p->confirmado_usuario = true;
        p->competencia.clear();  // chosen now: the proposal's reasons no longer apply
    }
    return propuestas;
}

std::optional<std::string> limpiar_texto(const Celda& valor) {
    if (valor.falta()) return std::nullopt;
    std::string t;
    switch (valor.tipo) {
        case TipoCelda::texto: {
            const std::string_view v = recortar_vista(valor.texto);
            if (v.empty()) return std::nullopt;
            return std::string(v);
        }
        case TipoCelda::real: t = texto_codigo(valor.real); break;
        default: t = texto_de(valor);
    }
    t = recortar(t);
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<double> convertir_numero(const Celda& valor) { return calidad::interpretar_numero(valor, true).numero; }

RangoFechas rango_fechas_admitidas() { return {"1900-01-01", texto_iso(hoy_local() + 1)}; }

std::optional<std::string> convertir_fecha(const Celda& valor) { return calidad::interpretar_fecha(valor); }

namespace {

const ColumnaCeldas* origen_de(const TablaCeldas& t, const Propuestas& p, const std::string& campo) {
    const auto nombre = core::mapeador::columna_mapeada(p, campo);
    return nombre ? t.buscar(*nombre) : nullptr;
}

// Whether every cell is already what the normalised text column holds: text
// with nothing to trim (or, when `nulos` allows it, missing).
bool ya_limpia(const ColumnaCeldas& c, bool nulos) {
    auto limpio = [](unsigned char b) { return b > 0x20 && b < 0x7F; };
    for (std::size_t i = 0; i < c.filas(); ++i) {
        switch (c.tipo(i)) {
            case TipoCelda::nulo:
                if (!nulos) return false;
                break;
            case TipoCelda::texto: {
                const std::string_view t = c.texto(i);
                if (t.empty() || !limpio(static_cast<unsigned char>(t.front())) ||
                    !limpio(static_cast<unsigned char>(t.back())))
                    return false;
                break;
            }
            default: return false;
        }
    }
    return true;
}

ColumnaCeldas columna_real(const std::string& nombre, const std::vector<double>& v) {
    ColumnaCeldas c(nombre);
    c.reservar(v.size());
    for (double x : v) {
        if (std::isnan(x)) c.agregar_nulo();
        else c.agregar_real(x);
    }
    return c;
}

// Lines whose date or net sale is written in the file but was not read (the
// normalised cell is missing while the source cell holds something).
nlohmann::ordered_json valores_ilegibles(const TablaCeldas& origen, const Propuestas& propuestas,
                                         const TablaCeldas& normalizado) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    for (const char* campo : {"fecha", "venta_neta", "cantidad", "costo_unitario", "costo_total"}) {
        const ColumnaCeldas* c = origen_de(origen, propuestas, campo);
        if (!c) continue;
        const ColumnaCeldas& leido = normalizado.columna(campo);
        nlohmann::ordered_json filas = nlohmann::ordered_json::array();
        nlohmann::ordered_json ejemplo;
        for (std::size_t i = 0; i < normalizado.filas(); ++i) {
            if (!leido.es_nulo(i)) continue;
            const Celda v = c->celda(i);
            if (v.falta()) continue;
            const std::string texto = recortar(texto_de(v));
            if (texto.empty()) continue;
            if (ejemplo.is_null()) ejemplo = texto;
            filas.push_back(TablaCeldas::fila_origen(i));
        }
        r[campo] = {{"columna", c->nombre()}, {"ejemplo", std::move(ejemplo)}, {"filas", std::move(filas)}};
    }
    return r;
}

// The columns whose reading is told (see ATRIBUTO_CONVENCIONES).
nlohmann::ordered_json convenciones_leidas(const calidad::Convenciones& c, const Propuestas& propuestas) {
    nlohmann::ordered_json r = nlohmann::ordered_json::array();
    const auto entrada = [&](const std::string& campo, std::string_view convencion, calidad::FuenteLectura fuente,
                             const std::string& ejemplo, const std::string& otro, std::int64_t pruebas,
                             std::int64_t ambiguas, const std::string& ambiguo, std::int64_t contrarias,
                             const std::string& contrario, const std::string& columna_fuente,
                             const std::string& ejemplo_fuente) {
        r.push_back({{"campo", campo},
                     {"columna", core::mapeador::columna_mapeada(propuestas, campo).value_or("")},
                     {"convencion", convencion},
                     {"fuente", calidad::texto(fuente)},
                     {"ejemplo", ejemplo},
                     {"ejemplo_otro", otro},
                     {"pruebas", pruebas},
                     {"ambiguas", ambiguas},
                     {"ejemplo_ambiguo", ambiguo},
                     {"contrarias", contrarias},
                     {"ejemplo_contrario", contrario},
                     {"columna_fuente", columna_fuente},
                     {"ejemplo_fuente", ejemplo_fuente}});
    };
    using calidad::FuenteLectura;
    for (const auto& [campo, k] : c.numeros) {
        const bool propia = k.fuente == FuenteLectura::columna;
        const bool punto = k.convencion == calidad::ConvencionNumero::punto_decimal;
        if (!(propia && !punto) && k.contrarias == 0 && (propia || k.ambiguas == 0)) continue;
        const bool coma = k.convencion == calidad::ConvencionNumero::coma_decimal;
        entrada(campo, calidad::texto_lectura(k.convencion), k.fuente,
                coma || !punto ? k.ejemplo_coma : k.ejemplo_punto, coma || !punto ? k.ejemplo_punto : k.ejemplo_coma,
                coma || !punto ? k.pruebas_coma : k.pruebas_punto, k.ambiguas, k.ejemplo_ambiguo, k.contrarias,
                k.ejemplo_contrario, k.columna_fuente, k.ejemplo_fuente);
    }
    if (c.fecha) {
        const calidad::OrdenColumna& k = *c.fecha;
        const bool propia = k.fuente == FuenteLectura::columna;
        const std::string_view orden = calidad::texto_lectura(k.orden);
        const bool dia = orden == "dia_primero";
        if (!(propia && !dia) && k.contrarias == 0 && (propia || k.ambiguas == 0)) return r;
        const bool mes = orden != "dia_primero";  // month first, or contradictory: the month's proof leads
        entrada("fecha", orden, k.fuente, mes ? k.ejemplo_mes : k.ejemplo_dia, mes ? k.ejemplo_dia : k.ejemplo_mes,
                mes ? k.pruebas_mes : k.pruebas_dia, k.ambiguas, k.ejemplo_ambiguo, k.contrarias, k.ejemplo_contrario,
                "", "");
    }
    return r;
}

// The readings this file proved or the user chose (ATRIBUTO_LECTURAS_PROBADAS).
nlohmann::ordered_json lecturas_probadas(const calidad::Convenciones& c) {
    using calidad::FuenteLectura;
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    for (const auto& [campo, k] : c.numeros) {
        if (k.convencion == calidad::ConvencionNumero::contradictoria) continue;
        const bool probada = (k.fuente == FuenteLectura::columna && k.pruebas_punto + k.pruebas_coma > 0) ||
                             k.fuente == FuenteLectura::eleccion;
        if (probada) r[campo] = calidad::texto_lectura(k.convencion);
    }
    if (c.fecha && c.fecha->orden != calidad::OrdenFecha::sin_ambiguas) {
        const bool probada =
            (c.fecha->fuente == FuenteLectura::columna && c.fecha->pruebas_dia + c.fecha->pruebas_mes > 0) ||
            c.fecha->fuente == FuenteLectura::eleccion;
        if (probada) r["fecha"] = calidad::texto_lectura(c.fecha->orden);
    }
    return r;
}

// Source columns that a consuming normalisation may give up once read: those
// mapped to exactly one field, other than the fields read again at the end.
class Liberador {
public:
    Liberador(TablaCeldas* fuente, const Propuestas& p) : fuente_(fuente) {
        if (!fuente_) return;
        std::map<std::string, int> usos;
        for (const auto* campos : {&campos_numericos, &campos_texto}) {
            for (const auto& campo : *campos) {
                if (auto nombre = core::mapeador::columna_mapeada(p, campo)) ++usos[*nombre];
            }
        }
        if (auto nombre = core::mapeador::columna_mapeada(p, "fecha")) ++usos[*nombre];
        // Read again after the fields are built: the unread-value check
        // (date, net sale) and the final diagnosis (costs).
        for (const char* campo : {"fecha", "venta_neta", "cantidad", "costo_total", "costo_unitario"}) {
            if (auto nombre = core::mapeador::columna_mapeada(p, campo)) usos[*nombre] += 2;
        }
        for (const auto& [nombre, n] : usos) {
            if (n == 1) libres_.insert(nombre);
        }
    }
    // The source column, when it may be taken.
    ColumnaCeldas* tomar(const ColumnaCeldas* c) {
        if (!fuente_ || !c || !libres_.count(c->nombre())) return nullptr;
        for (std::size_t j = 0; j < fuente_->num_columnas(); ++j) {
            if (&fuente_->columna(j) == c) return &fuente_->columna_mutable(j);
        }
        return nullptr;
    }
    void liberar(const ColumnaCeldas* c) {
        if (ColumnaCeldas* m = tomar(c)) *m = ColumnaCeldas(m->nombre());
    }

private:
    TablaCeldas* fuente_;
    std::set<std::string> libres_;
};

TablaCeldas normalizar(const TablaCeldas& dataframe, const Propuestas& propuestas, TablaCeldas* consumible,
                       const calidad::Antecedentes* antecedentes) {
    Liberador liberador(consumible, propuestas);
    const calidad::Convenciones convenciones = calidad::detectar_convenciones(dataframe, propuestas, antecedentes);
    calidad::CalidadDatos diagnostico = calidad::diagnosticar_origen(dataframe, propuestas, &convenciones);
    const std::size_t n = dataframe.filas();
    const double NaN = std::nan("");

    // numbers first: the document defaults depend on the net sale
    std::map<std::string, std::vector<double>> num;
    for (const auto& campo : campos_numericos) {
        std::vector<double> v(n, NaN);
        if (const ColumnaCeldas* c = origen_de(dataframe, propuestas, campo)) {
            const bool moneda = calidad::MONETARIOS.count(campo) > 0;
            const calidad::ConvencionNumero convencion = convenciones.de(campo);
            for (std::size_t i = 0; i < n; ++i) {
                switch (c->tipo(i)) {
                    case TipoCelda::nulo: break;
                    case TipoCelda::entero:
                        if (const double x = static_cast<double>(c->entero(i)); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    default:
                        if (auto x = calidad::interpretar_numero(c->celda(i), moneda, convencion).numero) v[i] = *x;
                }
            }
            liberador.liberar(c);
        }
        num[campo] = std::move(v);
    }
    auto& cantidad = num["cantidad"];
    auto& venta_neta = num["venta_neta"];
    auto& venta_con_impuestos = num["venta_con_impuestos"];
    auto& precio = num["precio_unitario"];
    auto& costo_unitario = num["costo_unitario"];
    auto& costo_total = num["costo_total"];
    std::vector<double> impuestos(n, NaN);
    for (std::size_t i = 0; i < n; ++i) {
        impuestos[i] = venta_con_impuestos[i] - venta_neta[i];  // NaN when either is
        if (std::isnan(precio[i]) && !std::isnan(cantidad[i]) && !std::isnan(venta_neta[i]) && cantidad[i] != 0)
            precio[i] = venta_neta[i] / cantidad[i];
        const bool sin_unitario = std::isnan(costo_unitario[i]);
        const bool sin_total = std::isnan(costo_total[i]);
        if (sin_unitario && !sin_total && !std::isnan(cantidad[i]) && cantidad[i] != 0)
            costo_unitario[i] = costo_total[i] / cantidad[i];
        else if (sin_total && !sin_unitario && !std::isnan(cantidad[i]))
            costo_total[i] = costo_unitario[i] * cantidad[i];
    }

    std::map<std::string, ColumnaCeldas> columnas;
    {
        ColumnaCeldas f("fecha");
        f.reservar(n, n * 10);
        if (const ColumnaCeldas* c = origen_de(dataframe, propuestas, "fecha")) {
            calidad::LectorFechas fechas(convenciones.orden_fecha());
            const RangoFechas rango = rango_fechas_admitidas();
            for (std::size_t i = 0; i < n; ++i) {
                if (c->es_nulo(i)) {
                    f.agregar_nulo();
                    continue;
                }
                const auto& d = fechas.leer(c->celda(i));
                if (d && *d >= rango.desde && *d <= rango.hasta) f.agregar_texto(*d);
                else f.agregar_nulo();
            }
            liberador.liberar(c);
        } else {
            for (std::size_t i = 0; i < n; ++i) f.agregar_nulo();
        }
        columnas.emplace("fecha", std::move(f));
    }
    for (const auto& campo : campos_texto) {
        const ColumnaCeldas* c = origen_de(dataframe, propuestas, campo);
        if (c && ya_limpia(*c, campo != "tipo_documento" && campo != "estado_documento")) {
            // Nothing to trim or convert: take the cells as they are.
            ColumnaCeldas* propia = liberador.tomar(c);
            ColumnaCeldas copia = propia ? std::move(*propia) : *c;
            if (propia) *propia = ColumnaCeldas(copia.nombre());
            copia.renombrar(campo);
            columnas.emplace(campo, std::move(copia));
            continue;
        }
        ColumnaCeldas t(campo);
        t.reservar(n, c ? c->bytes_texto() : (campo == "tipo_documento" || campo == "estado_documento" ? n * 8 : 0));
        for (std::size_t i = 0; i < n; ++i) {
            std::optional<std::string> v;
            if (c && !c->es_nulo(i)) {
                if (c->tipo(i) == TipoCelda::texto) {
                    const std::string_view s = recortar_vista(c->texto(i));
                    if (!s.empty()) {
                        t.agregar_texto(s);
                        continue;
                    }
                } else {
                    v = limpiar_texto(c->celda(i));
                }
            }
            if (v) {
                t.agregar_texto(*v);
                continue;
            }
            if (campo == "tipo_documento") t.agregar_texto(venta_neta[i] < 0 ? "BONIFICACION" : "FACTURA");
            else if (campo == "estado_documento") t.agregar_texto("VIGENTE");
            else t.agregar_nulo();
        }
        liberador.liberar(c);
        columnas.emplace(campo, std::move(t));
    }

    TablaCeldas r;
    r.fijar_filas(n);
    for (const auto& nombre : COLUMNAS_NORMALIZADAS) {
        if (nombre == "impuestos") r.agregar_columna(columna_real(nombre, impuestos));
        else if (auto it = num.find(nombre); it != num.end()) {
            r.agregar_columna(columna_real(nombre, it->second));
            if (nombre != "venta_neta") std::vector<double>().swap(it->second);
        } else r.agregar_columna(std::move(columnas.at(nombre)));
    }
    r.atributos[ATRIBUTO_ILEGIBLES] = valores_ilegibles(dataframe, propuestas, r);
    r.atributos[ATRIBUTO_CONVENCIONES] = convenciones_leidas(convenciones, propuestas);
    r.atributos[ATRIBUTO_LECTURAS_PROBADAS] = lecturas_probadas(convenciones);
    if (const auto b = dataframe.atributos.find(core::lector::ATRIBUTO_BYTES_INVALIDOS); b != dataframe.atributos.end())
        r.atributos[core::lector::ATRIBUTO_BYTES_INVALIDOS] = b->second;
    return std::move(calidad::finalizar_diagnostico(r, dataframe, propuestas, diagnostico));
}

}  // namespace

TablaCeldas normalizar_dataframe(const TablaCeldas& dataframe, const Propuestas& propuestas,
                                 const calidad::Antecedentes* antecedentes) {
    return normalizar(dataframe, propuestas, nullptr, antecedentes);
}

TablaCeldas normalizar_dataframe(TablaCeldas&& dataframe, const Propuestas& propuestas,
                                 const calidad::Antecedentes* antecedentes) {
    TablaCeldas r = normalizar(dataframe, propuestas, &dataframe, antecedentes);
    dataframe = TablaCeldas{};
    return r;
}

namespace {

std::string nombre_campo(const std::string& campo) {
    const auto* c = core::mapeador::campo_orbel(campo);
    return c ? c->nombre : campo;
}

std::string lineas(std::int64_t n) { return miles_entero(n) + (n == 1 ? " línea" : " líneas"); }

std::string texto_json(const nlohmann::ordered_json& j, const char* clave) {
    return j.contains(clave) && j[clave].is_string() ? j[clave].get<std::string>() : std::string();
}

std::int64_t entero_json(const nlohmann::ordered_json& j, const char* clave) {
    return j.contains(clave) && j[clave].is_number_integer() ? j[clave].get<std::int64_t>() : 0;
}

// The reading of one example under a convention ("22.368"), "" when none.
std::string lectura(const std::string& ejemplo, const std::string& campo, calidad::ConvencionNumero c) {
    const auto x = calidad::interpretar_numero(ejemplo, calidad::MONETARIOS.count(campo) > 0, c).numero;
    return x ? texto_codigo(*x) : std::string();
}

std::string valores(std::int64_t n, const char* uno, const char* varios) {
    return miles_entero(n) + " " + (n == 1 ? uno : varios);
}

// How a reading is named: "punto decimal", "coma decimal".
const char* nombre_lectura(calidad::ConvencionNumero c) {
    return c == calidad::ConvencionNumero::coma_decimal ? "coma decimal" : "punto decimal";
}

// What an unproven column's reading came from, after "se leyó con ...".
std::string razon(const nlohmann::ordered_json& e, bool fecha) {
    const std::string fuente = texto_json(e, "fuente");
    if (fuente == "archivo")
        return ", como la columna '" + texto_json(e, "columna_fuente") + "' del archivo ('" +
               texto_json(e, "ejemplo_fuente") + "')";
    if (fuente == "separador") return ", la de un archivo que separa sus columnas con ';'";
    if (fuente == "empresa")
        return fecha ? ", el orden que probó la última carga de la empresa"
                     : ", la que probó la última carga de la empresa";
    if (fuente == "eleccion") return fecha ? ", el orden elegido" : ", la lectura elegida";
    return fecha ? ", el orden por omisión: nada en el archivo ni en las cargas anteriores lo prueba"
                 : ", la lectura por omisión: nada en el archivo ni en las cargas anteriores la prueba";
}

// "; 3 valores como '1.706' se leyeron como 1.706, no como 1706" ("" without ambiguous cells).
std::string ambiguas_numero(const nlohmann::ordered_json& e, const std::string& campo, calidad::ConvencionNumero c) {
    const std::int64_t n = entero_json(e, "ambiguas");
    if (n == 0) return "";
    const std::string ambiguo = texto_json(e, "ejemplo_ambiguo");
    return "; " + valores(n, "valor", "valores") + " como '" + ambiguo + "' se " + (n == 1 ? "leyó" : "leyeron") +
           " como " + lectura(ambiguo, campo, c) + ", no como " +
           lectura(ambiguo, campo,
                   c == calidad::ConvencionNumero::coma_decimal ? calidad::ConvencionNumero::punto_decimal
                                                                : calidad::ConvencionNumero::coma_decimal);
}

std::string contrarias(const nlohmann::ordered_json& e, bool fecha) {
    const std::int64_t n = entero_json(e, "contrarias");
    if (n == 0) return "";
    const bool una = n == 1;
    return "; " + (fecha ? valores(n, "fecha", "fechas") : valores(n, "valor", "valores")) + " como '" +
           texto_json(e, "ejemplo_contrario") + "' " + (una ? "prueba" : "prueban") +
           (fecha ? " el otro orden" : " la otra lectura") + " contra el resto de la columna y no se " +
           (una ? "leyó" : "leyeron") +
           (fecha ? std::string(una ? ": esa línea no se guardará" : ": esas líneas no se guardarán") : "");
}

const char* SE_PUEDE_ELEGIR = " (se puede elegir la otra lectura antes de confirmar)";

std::string aviso_convencion(const nlohmann::ordered_json& e) {
    const std::string campo = texto_json(e, "campo"), convencion = texto_json(e, "convencion"),
                      fuente = texto_json(e, "fuente");
    const std::string inicio = nombre_campo(campo) + " (columna '" + texto_json(e, "columna") + "'): ";
    const std::int64_t ambiguas = entero_json(e, "ambiguas");
    const std::string ejemplo = texto_json(e, "ejemplo"), otro = texto_json(e, "ejemplo_otro"),
                      ambiguo = texto_json(e, "ejemplo_ambiguo");
    const bool una = ambiguas == 1;
    const bool propia = fuente.empty() || fuente == "columna";
    const bool supuesta = fuente == "supuesta";
    if (convencion == "numeros_contradictorios") {
        return inicio + "la columna mezcla coma decimal ('" + ejemplo + "') y punto decimal ('" + otro + "'); " +
               miles_entero(ambiguas) + (una ? " valor como '" : " valores como '") + ambiguo + "' " +
               (una ? "admite" : "admiten") + " las dos lecturas (" +
               lectura(ambiguo, campo, calidad::ConvencionNumero::coma_decimal) + " o " +
               lectura(ambiguo, campo, calidad::ConvencionNumero::punto_decimal) + ") y no se " +
               (una ? "leyó." : "leyeron.");
    }
    const auto fecha = [](const std::string& t, calidad::OrdenFecha o) {
        return calidad::interpretar_fecha(t, o).value_or("");
    };
    if (convencion == "fechas_contradictorias") {
        return inicio + "la columna mezcla fechas con el día primero ('" + otro + "') y con el mes primero ('" +
               ejemplo + "'); " + miles_entero(ambiguas) + (una ? " fecha como '" : " fechas como '") + ambiguo + "' " +
               (una ? "admite" : "admiten") + " las dos lecturas (" + fecha(ambiguo, calidad::OrdenFecha::dia_primero) +
               " o " + fecha(ambiguo, calidad::OrdenFecha::mes_primero) + ") y no se " + (una ? "leyó" : "leyeron") +
               ": " + (una ? "esa línea no se guardará." : "esas líneas no se guardarán.");
    }
    if (convencion == "mes_primero" || convencion == "dia_primero") {
        const bool mes = convencion == "mes_primero";
        const calidad::OrdenFecha orden = mes ? calidad::OrdenFecha::mes_primero : calidad::OrdenFecha::dia_primero;
        const calidad::OrdenFecha otro_orden =
            mes ? calidad::OrdenFecha::dia_primero : calidad::OrdenFecha::mes_primero;
        std::string t = inicio;
        if (propia) {
            t += std::string("la columna escribe ") + (mes ? "el mes antes del día" : "el día antes del mes") + " ('" +
                 ejemplo + "')";
        } else {
            t += std::string("ninguna fecha de la columna prueba si escribe primero el día o el mes; se leyeron con ") +
                 (mes ? "el mes" : "el día") + " primero" + razon(e, true);
        }
        if (ambiguas > 0 && (mes || !propia)) {
            t += "; " + valores(ambiguas, "fecha", "fechas") + " como '" + ambiguo + "' se " +
                 (una ? "leyó" : "leyeron") + (mes ? " con el mes primero (" : " con el día primero (") +
                 fecha(ambiguo, orden) + "), no como " + fecha(ambiguo, otro_orden);
        }
        return t + contrarias(e, true) + (supuesta ? SE_PUEDE_ELEGIR : "") + ".";
    }
    const bool coma = convencion == "coma_decimal";
    const calidad::ConvencionNumero c =
        coma ? calidad::ConvencionNumero::coma_decimal : calidad::ConvencionNumero::punto_decimal;
    std::string t = inicio;
    if (propia) {
        // What the proof shows: decimals after the mark, or thousands only.
        const bool decimales = ejemplo.find(coma ? ',' : '.') != std::string::npos;
        t += "la columna escribe " +
             std::string(decimales ? (coma ? "los decimales con coma" : "los decimales con punto")
                                   : (coma ? "los miles con punto" : "los miles con coma")) +
             " ('" + ejemplo + "') y se leyó entera con " +
             (decimales ? nombre_lectura(c)
                        : (coma ? "punto de miles y coma decimal" : "coma de miles y punto decimal"));
    } else if (const std::int64_t n = entero_json(e, "contrarias"); n > 0) {
        // The few cells that proved the other reading were refused: what is
        // left proves nothing.
        t += "solo " + valores(n, "valor", "valores") + " como '" + texto_json(e, "ejemplo_contrario") + "' " +
             (n == 1 ? "prueba" : "prueban") + " cómo escribe los decimales, contra el resto de la columna, y no se " +
             (n == 1 ? "leyó" : "leyeron") + "; el resto se leyó con " + nombre_lectura(c) + razon(e, false);
        return t + ambiguas_numero(e, campo, c) + (supuesta ? SE_PUEDE_ELEGIR : "") + ".";
    } else {
        t += std::string("ninguna celda de la columna prueba cómo escribe los decimales; se leyó con ") +
             nombre_lectura(c) + razon(e, false);
    }
    return t + ambiguas_numero(e, campo, c) + contrarias(e, false) + (supuesta ? SE_PUEDE_ELEGIR : "") + ".";
}

}  // namespace

std::vector<std::string> avisos_lectura(const TablaCeldas& normalizado) {
    std::vector<std::string> r;
    if (const auto c = normalizado.atributos.find(ATRIBUTO_CONVENCIONES);
        c != normalizado.atributos.end() && c->second.is_array()) {
        for (const auto& e : c->second) r.push_back(aviso_convencion(e));
    }
    std::set<std::int64_t> fechas_ilegibles;
    if (const auto a = normalizado.atributos.find(ATRIBUTO_ILEGIBLES);
        a != normalizado.atributos.end() && a->second.is_object()) {
        struct Campo {
            const char* clave;
            const char* articulo;
            const char* destino;  // after "se guardará" / "se guardarán"
        };
        for (const Campo& campo :
             {Campo{"fecha", "una fecha", ""}, Campo{"venta_neta", "una venta neta", " sin venta neta"},
              Campo{"cantidad", "una cantidad", " sin cantidad"},
              Campo{"costo_unitario", "un costo unitario", " sin ese costo"},
              Campo{"costo_total", "un costo total", " sin ese costo"}}) {
            if (!a->second.contains(campo.clave)) continue;
            const auto& e = a->second[campo.clave];
            if (!e.contains("filas") || !e["filas"].is_array() || e["filas"].empty()) continue;
            const auto n = static_cast<std::int64_t>(e["filas"].size());
            const bool es_fecha = std::string_view(campo.clave) == "fecha";
            if (es_fecha)
                for (const auto& f : e["filas"]) fechas_ilegibles.insert(f.get<std::int64_t>());
            const std::string destino =
                std::string(es_fecha ? "no " : "") + (n == 1 ? "se guardará" : "se guardarán") + campo.destino;
            r.push_back(nombre_campo(campo.clave) + " (columna '" + texto_json(e, "columna") + "'): " + lineas(n) +
                        (n == 1 ? " tiene " : " tienen ") + campo.articulo + " que no se puede leer (por ejemplo '" +
                        texto_json(e, "ejemplo") + "'); " + (n == 1 ? "esa línea " : "esas líneas ") + destino + ".");
        }
    }
    // Lines of a UTF-8 file holding bytes that are not UTF-8: read with the
    // replacement character in place of each byte.
    if (const auto b = normalizado.atributos.find(core::lector::ATRIBUTO_BYTES_INVALIDOS);
        b != normalizado.atributos.end() && b->second.contains("filas") && b->second["filas"].is_array() &&
        !b->second["filas"].empty()) {
        const auto& filas = b->second["filas"];
        const auto n = static_cast<std::int64_t>(filas.size());
        std::string lista;
        for (std::size_t k = 0; k < filas.size() && k < 10; ++k)
            lista += (k ? ", " : "") + std::to_string(filas[k].get<std::int64_t>());
        if (filas.size() > 10) lista += ", …";
        r.push_back(
            lineas(n) +
            (n == 1 ? " tiene bytes que no son UTF-8 válido (fila " : " tienen bytes que no son UTF-8 válido (filas ") +
            lista + (n == 1 ? "); se leyó" : "); se leyeron") +
            " con el carácter \u00AB\uFFFD\u00BB en lugar de cada byte ilegible.");
    }
    // Lines with no date at all (the unreadable ones are told above).
    if (normalizado.tiene("fecha")) {
        const ColumnaCeldas& fecha = normalizado.columna("fecha");
        std::int64_t sin_fecha = 0;
        for (std::size_t i = 0; i < fecha.filas(); ++i)
            sin_fecha += fecha.es_nulo(i) && !fechas_ilegibles.count(TablaCeldas::fila_origen(i));
        if (sin_fecha > 0)
            r.push_back(lineas(sin_fecha) +
                        (sin_fecha == 1 ? " no tiene fecha; no se guardará." : " no tienen fecha; no se guardarán."));
    }
    return r;
}

void resumen_normalizacion(const TablaCeldas& df) {
    const std::string igual(90, '=');
    const std::size_t n = df.filas();
    imprimir("");
    imprimir(igual);
    imprimir(" ORBEL COMERCIAL - NORMALIZACIÓN");
    imprimir(igual);
    imprimir("");
    imprimir("Filas normalizadas: " + miles_entero(static_cast<std::int64_t>(n)));
    imprimir("");
    imprimir("CAMPOS CLAVE");
    imprimir(std::string(90, '-'));
    for (const char* campo : {"fecha", "id_cliente", "razon_social", "sku", "producto", "cantidad", "venta_neta",
                              "venta_con_impuestos", "impuestos", "costo_total", "vendedor", "segmento"}) {
        const ColumnaCeldas& c = df.columna(campo);
        std::size_t presentes = 0;
        for (std::size_t i = 0; i < n; ++i) presentes += !c.celda(i).falta();
        const double pct = n ? static_cast<double>(presentes) / static_cast<double>(n) * 100.0 : 0.0;
        char linea[160];
        std::snprintf(linea, sizeof linea, "%-22s %12s  (%s%%)", campo,
                      miles_entero(static_cast<std::int64_t>(presentes)).c_str(), fijo(pct, 1).c_str());
        imprimir(linea);
    }
    imprimir("");
    imprimir("MUESTRA NORMALIZADA");
    imprimir(std::string(90, '-'));
    TablaCeldas muestra;
    const std::size_t filas = std::min<std::size_t>(n, 10);
    muestra.fijar_filas(filas);
    for (const char* campo : {"fecha", "documento", "id_cliente", "razon_social", "sku", "producto", "cantidad",
                              "venta_neta", "venta_con_impuestos", "impuestos", "costo_total", "vendedor"}) {
        const ColumnaCeldas& c = df.columna(campo);
        ColumnaCeldas copia(campo);
        for (std::size_t i = 0; i < filas; ++i) copia.agregar(c.celda(i));
        muestra.agregar_columna(std::move(copia));
    }
    imprimir(core::lector::tabla_como_texto(muestra));
    imprimir(igual);
}

}  // namespace core::normalizador
