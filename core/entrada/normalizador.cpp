#include "core/entrada/normalizador.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/lector.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/tabla.hpp"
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

// The cells of a number column that hold something and were not read, noted
// as the column is read: a column a consuming normalisation gives up once
// read cannot be looked at again.
struct CeldasIlegibles {
    std::string columna;
    nlohmann::ordered_json ejemplo;  // the first such text
    std::vector<std::size_t> filas;  // indexes of the lines, ascending
};

// The written text of a cell (nothing for a missing or blank one).
std::string texto_escrito(const Celda& v) { return v.falta() ? std::string() : recortar(texto_de(v)); }

// The fields whose source column `valores_ilegibles` reads again (the date
// first); the other number columns note their unread cells as they are read.
constexpr std::array<std::string_view, 5> RELEIDOS = {"fecha", "venta_neta", "cantidad", "costo_unitario",
                                                      "costo_total"};

// Lines whose date or number is written in the file but was not read (the
// normalised cell is missing while the source cell holds something): the
// fields whose source column is read again here, then those noted as they
// were read (`leidas`), less the lines a derivation filled.
nlohmann::ordered_json valores_ilegibles(const TablaCeldas& origen, const Propuestas& propuestas,
                                         const TablaCeldas& normalizado,
                                         const std::map<std::string, CeldasIlegibles>& leidas) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    for (const std::string_view nombre : RELEIDOS) {
        const std::string campo(nombre);
        const ColumnaCeldas* c = origen_de(origen, propuestas, campo);
        if (!c) continue;
        const ColumnaCeldas& leido = normalizado.columna(campo);
        nlohmann::ordered_json filas = nlohmann::ordered_json::array();
        nlohmann::ordered_json ejemplo;
        for (std::size_t i = 0; i < normalizado.filas(); ++i) {
            if (!leido.es_nulo(i)) continue;
            const std::string texto = texto_escrito(c->celda(i));
            if (texto.empty()) continue;
            if (ejemplo.is_null()) ejemplo = texto;
            filas.push_back(TablaCeldas::fila_origen(i));
        }
        r[campo] = {{"columna", c->nombre()}, {"ejemplo", std::move(ejemplo)}, {"filas", std::move(filas)}};
    }
    for (const auto& [campo, celdas] : leidas) {
        const ColumnaCeldas& leido = normalizado.columna(campo);
        nlohmann::ordered_json filas = nlohmann::ordered_json::array();
        for (const std::size_t i : celdas.filas)
            if (leido.es_nulo(i)) filas.push_back(TablaCeldas::fila_origen(i));
        r[campo] = {{"columna", celdas.columna},
                    {"ejemplo", filas.empty() ? nlohmann::ordered_json() : celdas.ejemplo},
                    {"filas", std::move(filas)}};
    }
    return r;
}

// What each reading would store of a number column that waits for the
// user's choice: the cells it reads and their sum, and the cells it refuses.
void opciones_numero(calidad::ConvencionColumna& k, const ColumnaCeldas& c, bool moneda) {
    k.opciones.clear();
    for (const calidad::Lectura l : {calidad::Lectura::punto_decimal, calidad::Lectura::coma_decimal}) {
        calidad::ConvencionColumna elegida;
        elegida.convencion = calidad::convencion_de(l);
        elegida.contrarias_rechazadas = true;
        calidad::OpcionLectura o;
        o.lectura = l;
        SumaCompensada suma;
        for (std::size_t i = 0; i < c.filas(); ++i) {
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            const calidad::Numero x = calidad::leer_numero(c.celda(i), moneda, elegida, &lado);
            if (x.numero) {
                ++o.leidas;
                suma.sumar(*x.numero);
            } else if (lado == calidad::LadoCelda::contraria) {
                ++o.rechazadas;
            }
        }
        o.suma = suma.total();
        k.opciones.push_back(std::move(o));
    }
}

// The same for the date column: the dates each order reads and their period.
void opciones_fecha(calidad::OrdenColumna& k, const ColumnaCeldas& c, const RangoFechas& rango) {
    k.opciones.clear();
    for (const calidad::Lectura l : {calidad::Lectura::dia_primero, calidad::Lectura::mes_primero}) {
        calidad::LectorFechas fechas(calidad::orden_estricto(l));
        const calidad::PruebaFecha contraria =
            l == calidad::Lectura::dia_primero ? calidad::PruebaFecha::mes_primero : calidad::PruebaFecha::dia_primero;
        calidad::OpcionLectura o;
        o.lectura = l;
        for (std::size_t i = 0; i < c.filas(); ++i) {
            if (c.es_nulo(i)) continue;
            const Celda celda = c.celda(i);
            const auto& d = fechas.leer(celda);
            if (d && *d >= rango.desde && *d <= rango.hasta) {
                ++o.leidas;
                if (o.desde.empty() || *d < o.desde) o.desde = *d;
                if (o.hasta.empty() || *d > o.hasta) o.hasta = *d;
            } else if (!d && calidad::probar_fecha(celda) == contraria) {
                ++o.rechazadas;
            }
        }
        k.opciones.push_back(std::move(o));
    }
}

// One more line for a notice: the first FILAS_AVISO are kept.
void anotar_fila(std::vector<std::int64_t>& filas, std::size_t i) {
    if (filas.size() < calidad::FILAS_AVISO) filas.push_back(TablaCeldas::fila_origen(i));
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
                       const calidad::Antecedentes* antecedentes, calidad::Convenciones* lecturas) {
    Liberador liberador(consumible, propuestas);
    calidad::Convenciones convenciones = calidad::detectar_convenciones(dataframe, propuestas, antecedentes);
    calidad::CalidadDatos diagnostico = calidad::diagnosticar_origen(dataframe, propuestas, &convenciones);
    const std::size_t n = dataframe.filas();
    const double NaN = std::nan("");

    // numbers first: the document defaults depend on the net sale
    std::map<std::string, std::vector<double>> num;
    std::map<std::string, CeldasIlegibles> ilegibles;
    for (const auto& campo : campos_numericos) {
        std::vector<double> v(n, NaN);
        if (const ColumnaCeldas* c = origen_de(dataframe, propuestas, campo)) {
            CeldasIlegibles* sin_leer =
                std::find(RELEIDOS.begin(), RELEIDOS.end(), campo) != RELEIDOS.end() ? nullptr : &ilegibles[campo];
            if (sin_leer) sin_leer->columna = c->nombre();
            const bool moneda = calidad::MONETARIOS.count(campo) > 0;
            calidad::ConvencionColumna& k = *convenciones.numero(campo);
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            // The CSV reader keeps a column of plain literals numeric; its
            // "261.96" prove the point, so a comma chosen for the column
            // refuses them as it refuses the same cells written as text.
            const bool puntos_contrarios = k.contrarias_rechazadas && c->puntos_literales().cuenta > 0 &&
                                           k.convencion == calidad::ConvencionNumero::coma_decimal;
            for (std::size_t i = 0; i < n; ++i) {
                switch (c->tipo(i)) {
                    case TipoCelda::nulo: break;
                    case TipoCelda::entero:
                        if (const double x = static_cast<double>(c->entero(i)); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    case TipoCelda::real:
                        if (puntos_contrarios) anotar_fila(k.filas_contrarias, i);
                        else if (const double x = c->real(i); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    default:
                        if (auto x = calidad::leer_numero(c->celda(i), moneda, k, &lado).numero) v[i] = *x;
                        if (lado == calidad::LadoCelda::contraria) anotar_fila(k.filas_contrarias, i);
                        else if (lado == calidad::LadoCelda::rechazada) anotar_fila(k.filas_rechazadas, i);
                }
                if (sin_leer && std::isnan(v[i]) && c->tipo(i) != TipoCelda::nulo) {
                    std::string texto = texto_escrito(c->celda(i));
                    if (texto.empty()) continue;
                    if (sin_leer->filas.empty()) sin_leer->ejemplo = std::move(texto);
                    sin_leer->filas.push_back(i);
                }
            }
            if (k.duda != calidad::Duda::ninguna) opciones_numero(k, *c, moneda);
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
                const Celda celda = c->celda(i);
                const auto& d = fechas.leer(celda);
                if (d && *d >= rango.desde && *d <= rango.hasta) {
                    f.agregar_texto(*d);
                    continue;
                }
                f.agregar_nulo();
                // A date the column's order refuses: one proving the other
                // order, or an ambiguous one of a column proving both.
                calidad::OrdenColumna& k = *convenciones.fecha;
                const bool mixta = k.orden == calidad::OrdenFecha::sin_ambiguas;
                if (!d && (k.contrarias > 0 || mixta)) {
                    const calidad::PruebaFecha prueba = calidad::probar_fecha(celda);
                    if (mixta ? prueba == calidad::PruebaFecha::ambigua
                              : prueba != calidad::PruebaFecha::ninguna && calidad::interpretar_fecha_dia(celda))
                        anotar_fila(k.filas_rechazadas, i);
                }
            }
            if (convenciones.fecha->duda != calidad::Duda::ninguna) opciones_fecha(*convenciones.fecha, *c, rango);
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
    r.atributos[ATRIBUTO_ILEGIBLES] = valores_ilegibles(dataframe, propuestas, r, ilegibles);
    if (const auto b = dataframe.atributos.find(core::lector::ATRIBUTO_BYTES_INVALIDOS); b != dataframe.atributos.end())
        r.atributos[core::lector::ATRIBUTO_BYTES_INVALIDOS] = b->second;
    calidad::finalizar_diagnostico(r, dataframe, propuestas, diagnostico);
    if (lecturas) *lecturas = std::move(convenciones);
    return r;
}

}  // namespace

TablaCeldas normalizar_dataframe(const TablaCeldas& dataframe, const Propuestas& propuestas,
                                 const calidad::Antecedentes* antecedentes, calidad::Convenciones* lecturas) {
    return normalizar(dataframe, propuestas, nullptr, antecedentes, lecturas);
}

TablaCeldas normalizar_dataframe(TablaCeldas&& dataframe, const Propuestas& propuestas,
                                 const calidad::Antecedentes* antecedentes, calidad::Convenciones* lecturas) {
    TablaCeldas r = normalizar(dataframe, propuestas, &dataframe, antecedentes, lecturas);
    dataframe = TablaCeldas{};
    return r;
}

namespace {

using core::mapeador::nombre_campo;

std::string lineas(std::int64_t n) { return miles_entero(n) + (n == 1 ? " línea" : " líneas"); }

std::string texto_json(const nlohmann::ordered_json& j, const char* clave) {
    return j.contains(clave) && j[clave].is_string() ? j[clave].get<std::string>() : std::string();
}

using calidad::ConvencionNumero;
using calidad::Duda;
using calidad::FuenteLectura;
using calidad::Lectura;
using calidad::OrdenFecha;

// The reading of one example under a convention ("22.368"), "" when none.
std::string lectura(const std::string& ejemplo, const std::string& campo, ConvencionNumero c) {
    const auto x = calidad::interpretar_numero(ejemplo, calidad::MONETARIOS.count(campo) > 0, c).numero;
    return x ? texto_codigo(*x) : std::string();
}

std::string fecha_de(const std::string& t, OrdenFecha o) { return calidad::interpretar_fecha(t, o).value_or(""); }

std::string valores(std::int64_t n, const char* uno, const char* varios) {
    return miles_entero(n) + " " + (n == 1 ? uno : varios);
}

// " (línea 12)", " (líneas 4, 17, …)": the first lines of `n` cells.
std::string en_lineas(const std::vector<std::int64_t>& filas, std::int64_t n) {
    if (filas.empty()) return "";
    std::string r = filas.size() == 1 && n == 1 ? " (línea " : " (líneas ";
    for (std::size_t i = 0; i < filas.size(); ++i) r += (i ? ", " : "") + std::to_string(filas[i]);
    if (static_cast<std::int64_t>(filas.size()) < n) r += ", …";
    return r + ")";
}

using calidad::otra_convencion;

// How a number convention is named: "punto decimal", "coma decimal".
std::string_view nombre_lectura(ConvencionNumero c) {
    return calidad::fila(calidad::lectura_de(c).value_or(Lectura::punto_decimal)).palabras;
}

bool mes_primero(OrdenFecha o) { return calidad::lectura_de(o) == Lectura::mes_primero; }

// What an unproven column's reading came from, after "se leyó con ...".
std::string razon(FuenteLectura fuente, const std::string& columna_fuente, const std::string& ejemplo_fuente,
                  bool fecha) {
    switch (fuente) {
        case FuenteLectura::archivo:
            return ", como la columna '" + columna_fuente + "' del archivo ('" + ejemplo_fuente + "')";
        case FuenteLectura::separador: return ", la de un archivo que separa sus columnas con ';'";
        case FuenteLectura::empresa:
            return fecha ? ", el orden que probó la última carga de la empresa"
                         : ", la que probó la última carga de la empresa";
        case FuenteLectura::eleccion: return fecha ? ", el orden elegido" : ", la lectura elegida";
        default:
            return fecha ? ", el orden por omisión: nada en el archivo ni en las cargas anteriores lo prueba"
                         : ", la lectura por omisión: nada en el archivo ni en las cargas anteriores la prueba";
    }
}

// " --leer fecha=mes_primero": the console's option for one reading.
std::string opcion_leer(const std::string& campo, Lectura l) {
    return " --leer " + campo + "=" + std::string(calidad::fila(l).nombre);
}

// The offer of the other reading, where it is made: the window lets the
// user choose it before the commit; the console names its option (and,
// where nothing but the default decided, stores nothing until it is given).
std::string oferta(const LecturaOfrecida& o, Oferta donde) {
    if (donde == Oferta::consola) {
        if (o.elegida) return "";
        if (o.supuesta)
            return " (elige cómo leerla con" + opcion_leer(o.campo, o.lectura) + " o" + opcion_leer(o.campo, o.otra) +
                   ")";
        return " (para leerla con " + o.nombre_otra + ":" + opcion_leer(o.campo, o.otra) + ")";
    }
    return o.supuesta ? " (se puede elegir la otra lectura antes de confirmar)" : "";
}

// What each reading would store of a column that waits for the choice, and
// how the choice is made.
std::string opciones(const std::string& campo, const std::vector<calidad::OpcionLectura>& ops, Oferta donde) {
    std::string t = ".";
    for (const calidad::OpcionLectura& o : ops) t += " C" + texto_opcion(campo, o).substr(1) + ".";
    if (donde == Oferta::consola && ops.size() == 2)
        return t + " Nada se guarda hasta elegir una:" + opcion_leer(campo, ops[0].lectura) + " o" +
               opcion_leer(campo, ops[1].lectura) + ".";
    return t + " Elige cómo leer la columna antes de importar.";
}

// "; 3 valores como '1.706' se leyeron como 1.706, no como 1706": the
// ambiguous cells the column's reading read ("" without any).
std::string ambiguas_numero(const calidad::ConvencionColumna& k, const std::string& campo) {
    const std::int64_t n = k.ambiguas - k.rechazadas;
    if (n <= 0) return "";
    const ConvencionNumero c = k.convencion;
    const std::string ambiguo =
        k.rechazadas == 0 ? k.ejemplo_ambiguo : (k.rechaza == ',' ? k.ejemplo_ambiguo_punto : k.ejemplo_ambiguo_coma);
    const ConvencionNumero otra =
        c == ConvencionNumero::coma_decimal ? ConvencionNumero::punto_decimal : ConvencionNumero::coma_decimal;
    return "; " + valores(n, "valor", "valores") + " como '" + ambiguo + "' se " + (n == 1 ? "leyó" : "leyeron") +
           " como " + lectura(ambiguo, campo, c) + ", no como " + lectura(ambiguo, campo, otra);
}

// The contrary cells, read by their own proof (or refused, against the
// user's choice), and the ambiguous cells of their shape, refused: each
// counted with its first lines.
std::string contrarias_numero(const calidad::ConvencionColumna& k, const std::string& campo) {
    std::string t;
    if (k.contrarias > 0) {
        const bool una = k.contrarias == 1;
        t += "; " + valores(k.contrarias, "valor", "valores") + " como '" + k.ejemplo_contrario + "' " +
             (una ? "prueba" : "prueban") + " la otra lectura contra el resto de la columna y ";
        if (k.contrarias_rechazadas)
            t += std::string(una ? "no se leyó" : "no se leyeron") + en_lineas(k.filas_contrarias, k.contrarias) +
                 ": la lectura elegida no " + (una ? "lo" : "los") + " admite";
        else
            t += std::string(una ? "se leyó con la única que admite" : "se leyeron con la única que admiten") +
                 en_lineas(k.filas_contrarias, k.contrarias);
    }
    if (k.rechazadas > 0) {
        const bool una = k.rechazadas == 1;
        const std::string& x = k.ejemplo_rechazado;
        t += "; " + valores(k.rechazadas, "valor", "valores") + " como '" + x + "' " + (una ? "admite" : "admiten") +
             " las dos lecturas (" + lectura(x, campo, ConvencionNumero::coma_decimal) + " o " +
             lectura(x, campo, ConvencionNumero::punto_decimal) + ") y la columna no escribe los miles con " +
             (k.rechaza == ',' ? "coma" : "punto") + ": no se " + (una ? "leyó" : "leyeron") +
             en_lineas(k.filas_rechazadas, k.rechazadas);
    }
    return t;
}

// "todos los valores con punto llevan tres cifras después (60 valores como
// '1.706') y los 20 valores escritos sin punto son menores que 1,000": the
// shape a column's cells have, as thousands grouping by `c`.
std::string forma_de(const calidad::ConvencionColumna& k, ConvencionNumero c) {
    const bool coma = c == ConvencionNumero::coma_decimal;  // thousands with a point
    const char* marca = coma ? "punto" : "coma";
    const std::int64_t n = coma ? k.ambiguas_punto : k.ambiguas_coma;
    return std::string("todos los valores con ") + marca + " llevan tres cifras después (" +
           valores(n, "valor", "valores") + " como '" + (coma ? k.ejemplo_ambiguo_punto : k.ejemplo_ambiguo_coma) +
           "') y los " + valores(k.sin_marca_menores, "valor", "valores") + " escritos sin " + marca +
           " son menores que 1,000";
}

// Why a number column waits for the user's choice.
std::string duda_numero(const calidad::ConvencionColumna& k, const std::string& campo) {
    const std::string& x = k.ejemplo_ambiguo;
    const std::string lecturas = "(" + lectura(x, campo, ConvencionNumero::punto_decimal) + " o " +
                                 lectura(x, campo, ConvencionNumero::coma_decimal) + ")";
    switch (k.duda) {
        case Duda::ambas:
            return "la columna escribe valores con punto decimal (" + valores(k.pruebas_punto, "valor", "valores") +
                   " como '" + k.ejemplo_punto + "') y con coma decimal (" +
                   valores(k.pruebas_coma, "valor", "valores") + " como '" + k.ejemplo_coma +
                   "'), más que unos pocos de cada una, y " + valores(k.ambiguas, "valor", "valores") + " como '" + x +
                   "' " + (k.ambiguas == 1 ? "admite" : "admiten") + " las dos lecturas " + lecturas;
        case Duda::forma: {
            const ConvencionNumero forma =
                k.ambiguas_punto > 0 ? ConvencionNumero::coma_decimal : ConvencionNumero::punto_decimal;
            const bool punto = forma == ConvencionNumero::coma_decimal;  // proofs against it prove the point
            const std::int64_t contra = punto ? k.pruebas_punto : k.pruebas_coma;
            return forma_de(k, forma) + ", como se escriben los miles con " + (punto ? "punto" : "coma") + ", pero " +
                   valores(contra, "valor", "valores") + " como '" + (punto ? k.ejemplo_punto : k.ejemplo_coma) + "' " +
                   (contra == 1 ? "prueba el " : "prueban el ") + std::string(nombre_lectura(otra_convencion(forma))) +
                   ": más que un desliz y menos que los de esa forma";
        }
        default: {
            const bool punto = k.pruebas_punto > 0;
            const std::int64_t n = k.pruebas_punto + k.pruebas_coma;
            return "solo " + valores(n, "valor", "valores") + " como '" + (punto ? k.ejemplo_punto : k.ejemplo_coma) +
                   "' " + (n == 1 ? "prueba" : "prueban") + " cómo escribe los decimales, contra " +
                   valores(k.ambiguas, "valor que admite", "valores que admiten") + " las dos lecturas (como '" + x +
                   "': " + lectura(x, campo, ConvencionNumero::punto_decimal) + " o " +
                   lectura(x, campo, ConvencionNumero::coma_decimal) +
                   "), y nada más en el archivo ni en las cargas anteriores lo dice";
        }
    }
}

std::string aviso_numero(const std::string& campo, const calidad::ConvencionColumna& k,
                         const std::optional<LecturaOfrecida>& ofrecida, Oferta donde) {
    std::string t = nombre_campo(campo) + " (columna '" + k.columna + "'): ";
    if (k.duda != Duda::ninguna) return t + duda_numero(k, campo) + opciones(campo, k.opciones, donde);
    if (k.convencion == ConvencionNumero::contradictoria) {
        t += "la columna mezcla coma decimal ('" + k.ejemplo_coma + "') y punto decimal ('" + k.ejemplo_punto + "')";
        return t + "; cada valor se leyó con la única lectura que admite.";
    }
    const bool coma = k.convencion == ConvencionNumero::coma_decimal;
    const std::string lectura_entera(calidad::fila(coma ? Lectura::coma_decimal : Lectura::punto_decimal).entera);
    const std::string ofrece = ofrecida ? oferta(*ofrecida, donde) : "";
    if (k.fuente == FuenteLectura::eleccion) {
        t += k.pruebas_punto + k.pruebas_coma == 0 ? "ninguna celda de la columna prueba cómo escribe los decimales; "
                                                   : "";
        t += std::string("se leyó con ") + std::string(nombre_lectura(k.convencion)) + ", la lectura elegida";
        return t + ambiguas_numero(k, campo) + contrarias_numero(k, campo) + ofrece + ".";
    }
    if (k.forma_desoida) {
        t += forma_de(k, *k.forma_desoida) + ", pero la columna '" + k.columna_fuente + "' del archivo escribe " +
             std::string(calidad::fila(coma ? Lectura::coma_decimal : Lectura::punto_decimal).escribe) + " ('" +
             k.ejemplo_fuente + "'): se leyó con " + std::string(nombre_lectura(k.convencion));
        return t + ambiguas_numero(k, campo) + contrarias_numero(k, campo) + ofrece + ".";
    }
    if (k.fuente == FuenteLectura::columna) {
        // What the proof shows: decimals after the mark, or thousands only.
        const std::string& ejemplo = coma ? k.ejemplo_coma : k.ejemplo_punto;
        const std::int64_t pruebas = coma ? k.pruebas_coma : k.pruebas_punto;
        const bool decimales = ejemplo.find(coma ? ',' : '.') != std::string::npos;
        t += "la columna escribe " +
             std::string(decimales ? calidad::fila(*calidad::lectura_de(k.convencion)).escribe
                                   : (coma ? "los miles con punto" : "los miles con coma")) +
             " (" + valores(pruebas, "valor", "valores") + " como '" + ejemplo + "') y se leyó con " +
             (decimales ? std::string(nombre_lectura(k.convencion)) : lectura_entera);
    } else if (k.fuente == FuenteLectura::forma) {
        t += forma_de(k, k.convencion) + ": se leyó con " + lectura_entera;
        return t + contrarias_numero(k, campo) + ofrece + ".";
    } else if (k.contrarias > 0) {
        // A few proving cells against many ambiguous ones prove nothing for
        // the rest of the column; each is read by its own reading.
        const bool una = k.contrarias == 1;
        t += "solo " + valores(k.contrarias, "valor", "valores") + " como '" + k.ejemplo_contrario + "' " +
             (una ? "prueba" : "prueban") + " cómo escribe los decimales, contra el resto de la columna, y se " +
             (una ? "leyó con la única lectura que admite" : "leyeron con la única lectura que admiten") +
             en_lineas(k.filas_contrarias, k.contrarias) + "; el resto se leyó con " +
             std::string(nombre_lectura(k.convencion)) + razon(k.fuente, k.columna_fuente, k.ejemplo_fuente, false);
        return t + ambiguas_numero(k, campo) + ofrece + ".";
    } else {
        t += std::string("ninguna celda de la columna prueba cómo escribe los decimales; se leyó con ") +
             std::string(nombre_lectura(k.convencion)) + razon(k.fuente, k.columna_fuente, k.ejemplo_fuente, false);
    }
    return t + ambiguas_numero(k, campo) + contrarias_numero(k, campo) + ofrece + ".";
}

// Why the date column waits for the user's choice.
std::string duda_fecha(const calidad::OrdenColumna& k) {
    const std::string& x = k.ejemplo_ambiguo;
    const std::string ordenes = fecha_de(x, OrdenFecha::dia_primero) + " o " + fecha_de(x, OrdenFecha::mes_primero);
    if (k.duda == Duda::ambas)
        return "la columna escribe fechas con el día primero (" + valores(k.pruebas_dia, "fecha", "fechas") +
               " como '" + k.ejemplo_dia + "') y con el mes primero (" + valores(k.pruebas_mes, "fecha", "fechas") +
               " como '" + k.ejemplo_mes + "'), más que unas pocas de cada orden, y " +
               valores(k.ambiguas, "fecha", "fechas") + " como '" + x + "' " +
               (k.ambiguas == 1 ? "admite" : "admiten") + " los dos órdenes (" + ordenes + ")";
    const bool dia = k.pruebas_dia > 0;
    const std::int64_t n = k.pruebas_dia + k.pruebas_mes;
    return "solo " + valores(n, "fecha", "fechas") + " como '" + (dia ? k.ejemplo_dia : k.ejemplo_mes) + "' " +
           (n == 1 ? "prueba " : "prueban ") +
           std::string(calidad::fila(dia ? Lectura::dia_primero : Lectura::mes_primero).palabras) + ", contra " +
           valores(k.ambiguas, "fecha que admite", "fechas que admiten") + " los dos órdenes (como '" + x +
           "': " + ordenes + "), y nada más en el archivo ni en las cargas anteriores dice el orden";
}

std::string aviso_fecha(const calidad::OrdenColumna& k, const std::optional<LecturaOfrecida>& ofrecida, Oferta donde) {
    std::string t = nombre_campo("fecha") + " (columna '" + k.columna + "'): ";
    if (k.duda != Duda::ninguna) return t + duda_fecha(k) + opciones("fecha", k.opciones, donde);
    const bool una = k.ambiguas == 1;
    if (k.orden == OrdenFecha::sin_ambiguas)
        return t + "la columna mezcla fechas con el día primero ('" + k.ejemplo_dia + "') y con el mes primero ('" +
               k.ejemplo_mes + "'); cada fecha se leyó con el único orden que admite.";
    const bool mes = mes_primero(k.orden);
    const OrdenFecha orden = mes ? OrdenFecha::mes_primero : OrdenFecha::dia_primero;
    const OrdenFecha otro_orden = mes ? OrdenFecha::dia_primero : OrdenFecha::mes_primero;
    const bool propia = k.fuente == FuenteLectura::columna;
    if (propia) {
        t += "la columna escribe " + std::string(calidad::fila(*calidad::lectura_de(k.orden)).escribe) + " (" +
             valores(mes ? k.pruebas_mes : k.pruebas_dia, "fecha", "fechas") + " como '" +
             (mes ? k.ejemplo_mes : k.ejemplo_dia) + "')";
        if (k.empresa_desoida) t += ", contra el orden que probó la última carga de la empresa";
    } else if (k.fuente == FuenteLectura::empresa && k.contrarias > 0) {
        const bool sola = k.contrarias == 1;
        t += "solo " + valores(k.contrarias, "fecha", "fechas") + " como '" + k.ejemplo_contrario + "' " +
             (sola ? "prueba " : "prueban ") +
             std::string(calidad::fila(mes ? Lectura::dia_primero : Lectura::mes_primero).palabras) + ", contra " +
             valores(k.ambiguas, "fecha", "fechas") +
             " que admiten los dos órdenes y contra el orden que probó la última carga de la empresa; no se " +
             (sola ? "leyó" : "leyeron") + en_lineas(k.filas_rechazadas, k.contrarias) + ": " +
             (sola ? "esa línea no se guardará" : "esas líneas no se guardarán") + "; el resto se leyó con " +
             (mes ? "el mes" : "el día") + " primero";
    } else if (k.fuente == FuenteLectura::eleccion) {
        t += k.pruebas_dia + k.pruebas_mes == 0
                 ? "ninguna fecha de la columna prueba si escribe primero el día o el mes; "
                 : "";
        t += std::string("se leyeron con ") + (mes ? "el mes" : "el día") + " primero, el orden elegido";
    } else {
        t += std::string("ninguna fecha de la columna prueba si escribe primero el día o el mes; se leyeron con ") +
             (mes ? "el mes" : "el día") + " primero" + razon(k.fuente, "", "", true);
    }
    if (k.ambiguas > 0 && (mes || !propia || k.empresa_desoida)) {
        t += "; " + valores(k.ambiguas, "fecha", "fechas") + " como '" + k.ejemplo_ambiguo + "' se " +
             (una ? "leyó" : "leyeron") + (mes ? " con el mes primero (" : " con el día primero (") +
             fecha_de(k.ejemplo_ambiguo, orden) + "), no como " + fecha_de(k.ejemplo_ambiguo, otro_orden);
    }
    if ((propia || k.fuente == FuenteLectura::eleccion) && k.contrarias > 0) {
        const bool sola = k.contrarias == 1;
        t += "; " + valores(k.contrarias, "fecha", "fechas") + " como '" + k.ejemplo_contrario + "' " +
             (sola ? "prueba" : "prueban") + " el otro orden contra " +
             (propia ? "el resto de la columna" : "el orden elegido") + " y no se " + (sola ? "leyó" : "leyeron") +
             en_lineas(k.filas_rechazadas, k.contrarias) + ": " +
             (sola ? "esa línea no se guardará" : "esas líneas no se guardarán");
    }
    return t + (ofrecida ? oferta(*ofrecida, donde) : "") + ".";
}

}  // namespace

std::vector<LecturaOfrecida> lecturas_ofrecidas(const calidad::Convenciones& c) {
    std::vector<LecturaOfrecida> r;
    // Where the column's own proofs did not decide: the default, the
    // company's loads, a choice, or a shape (kept or outweighed by the file).
    const auto ofrecer = [](FuenteLectura f, std::int64_t ambiguas) {
        return ambiguas > 0 && (f == FuenteLectura::supuesta || f == FuenteLectura::eleccion ||
                                f == FuenteLectura::empresa || f == FuenteLectura::forma);
    };
    for (const auto& [campo, k] : c.numeros) {
        const auto leida = calidad::lectura_de(k.convencion);
        if (k.duda != Duda::ninguna || !leida) continue;
        if (!ofrecer(k.fuente, k.ambiguas - k.rechazadas) && !(k.forma_desoida && k.ambiguas > 0)) continue;
        const Lectura otra = calidad::fila(*leida).otra;
        const auto x = calidad::interpretar_numero(k.ejemplo_ambiguo, calidad::MONETARIOS.count(campo) > 0,
                                                   calidad::convencion_de(otra))
                           .numero;
        r.push_back({campo, k.columna, *leida, otra, std::string(calidad::fila(otra).palabras),
                     k.fuente == FuenteLectura::supuesta, k.fuente == FuenteLectura::eleccion, k.ejemplo_ambiguo,
                     x ? texto_codigo(*x) : std::string("—")});
    }
    if (c.fecha && c.fecha->duda == Duda::ninguna) {
        const calidad::OrdenColumna& k = *c.fecha;
        const auto leida = calidad::lectura_de(k.orden);
        if (leida && ofrecer(k.fuente, k.ambiguas)) {
            const Lectura otra = calidad::fila(*leida).otra;
            r.push_back({"fecha", k.columna, *leida, otra, std::string(calidad::fila(otra).palabras),
                         k.fuente == FuenteLectura::supuesta, k.fuente == FuenteLectura::eleccion, k.ejemplo_ambiguo,
                         fecha_de(k.ejemplo_ambiguo, calidad::orden_estricto(otra))});
        }
    }
    return r;
}

std::vector<LecturaPorElegir> lecturas_por_elegir(const calidad::Convenciones& c, Oferta donde) {
    std::vector<LecturaPorElegir> r;
    const std::vector<LecturaOfrecida> ofrecidas = lecturas_ofrecidas(c);
    const auto supuesta = [&](const std::string& campo) {
        return donde == Oferta::consola && std::any_of(ofrecidas.begin(), ofrecidas.end(),
                                                       [&](const auto& o) { return o.campo == campo && o.supuesta; });
    };
    for (const auto& [campo, k] : c.numeros) {
        if (k.duda != Duda::ninguna)
            r.push_back({campo, k.columna, Lectura::punto_decimal, Lectura::coma_decimal, k.opciones});
        else if (supuesta(campo))
            r.push_back({campo,
                         k.columna,
                         *calidad::lectura_de(k.convencion),
                         calidad::fila(*calidad::lectura_de(k.convencion)).otra,
                         {}});
    }
    if (c.fecha && c.fecha->duda != Duda::ninguna)
        r.push_back({"fecha", c.fecha->columna, Lectura::dia_primero, Lectura::mes_primero, c.fecha->opciones});
    else if (c.fecha && supuesta("fecha"))
        r.push_back({"fecha", c.fecha->columna, Lectura::dia_primero, Lectura::mes_primero, {}});
    return r;
}

std::string texto_opcion(const std::string& campo, const calidad::OpcionLectura& o) {
    const bool fecha = campo == "fecha";
    std::string palabras(calidad::fila(o.lectura).palabras);
    std::string t = "con " + palabras + ": ";
    if (fecha) t += valores(o.leidas, "fecha", "fechas") + (o.leidas > 0 ? ", del " + o.desde + " al " + o.hasta : "");
    else t += "suma " + (calidad::MONETARIOS.count(campo) ? dinero(o.suma) : miles(o.suma, 2));
    if (o.rechazadas > 0)
        t += "; " + valores(o.rechazadas, fecha ? "fecha" : "valor", fecha ? "fechas" : "valores") +
             (o.rechazadas == 1 ? " que prueba la otra lectura no se leerá"
                                : " que prueban la otra lectura no se leerán");
    return t;
}

std::string rechazo_por_elegir(const std::vector<LecturaPorElegir>& columnas) {
    std::string nombres, opciones_leer;
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        const LecturaPorElegir& p = columnas[i];
        const char* union_ = i == 0 ? "" : i + 1 == columnas.size() ? " y " : ", ";
        nombres += union_ + ("'" + p.columna + "'");
        opciones_leer += std::string(i == 0 ? "" : "; ") + opcion_leer(p.campo, p.una).substr(1) + " o" +
                         opcion_leer(p.campo, p.otra);
    }
    const bool una = columnas.size() == 1;
    return std::string(una ? "la columna " : "las columnas ") + nombres + (una ? " admite" : " admiten") +
           " dos lecturas y nada en el archivo ni en las cargas anteriores decide cuál (ver los avisos): elígela al "
           "importar con " +
           opciones_leer + ".";
}

std::vector<std::string> avisos_lectura(const TablaCeldas& normalizado, const calidad::Convenciones& lecturas,
                                        Oferta donde) {
    std::vector<std::string> r;
    const std::vector<LecturaOfrecida> ofrecidas = lecturas_ofrecidas(lecturas);
    const auto ofrecida = [&](const std::string& campo) -> std::optional<LecturaOfrecida> {
        for (const auto& o : ofrecidas)
            if (o.campo == campo) return o;
        return std::nullopt;
    };
    std::set<std::string> por_elegir;  // told by their own notice, not as unreadable cells
    for (const auto& [campo, k] : lecturas.numeros) {
        const bool propia = k.fuente == FuenteLectura::columna;
        if (k.duda != Duda::ninguna) por_elegir.insert(campo);
        if (k.duda != Duda::ninguna ||
            (propia && (k.convencion != ConvencionNumero::punto_decimal || k.ambiguas > 0)) ||
            k.fuente == FuenteLectura::forma || k.forma_desoida || k.contrarias > 0 || k.rechazadas > 0 ||
            (!propia && k.ambiguas > 0))
            r.push_back(aviso_numero(campo, k, ofrecida(campo), donde));
    }
    if (lecturas.fecha) {
        const calidad::OrdenColumna& k = *lecturas.fecha;
        const bool propia = k.fuente == FuenteLectura::columna;
        if (k.duda != Duda::ninguna) por_elegir.insert("fecha");
        if (k.duda != Duda::ninguna || (propia && (mes_primero(k.orden) || k.empresa_desoida)) ||
            k.orden == OrdenFecha::sin_ambiguas || k.contrarias > 0 || (!propia && k.ambiguas > 0))
            r.push_back(aviso_fecha(k, ofrecida("fecha"), donde));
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
              Campo{"costo_total", "un costo total", " sin ese costo"},
              Campo{"venta_bruta", "una venta bruta", " sin venta bruta"},
              Campo{"venta_con_impuestos", "una venta con impuestos", " sin venta con impuestos"},
              Campo{"precio_unitario", "un precio unitario", " sin ese precio"},
              Campo{"tipo_cambio", "un tipo de cambio", " sin tipo de cambio"}}) {
            if (!a->second.contains(campo.clave)) continue;
            const auto& e = a->second[campo.clave];
            if (!e.contains("filas") || !e["filas"].is_array() || e["filas"].empty()) continue;
            const auto n = static_cast<std::int64_t>(e["filas"].size());
            const bool es_fecha = std::string_view(campo.clave) == "fecha";
            if (es_fecha)
                for (const auto& f : e["filas"]) fechas_ilegibles.insert(f.get<std::int64_t>());
            if (por_elegir.count(campo.clave)) continue;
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
