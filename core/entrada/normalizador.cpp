#include "core/entrada/normalizador.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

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

// The fields whose source column `valores_ilegibles` reads again: the date,
// read last; the number columns note their unread cells as they are read.
constexpr std::array<std::string_view, 1> RELEIDOS = {"fecha"};

// The fields a derivation fills where the file leaves them missing, with the
// formula as a notice says it.
struct Derivado {
    std::string_view campo, formula;
};
constexpr std::array<Derivado, 3> DERIVADOS = {
    Derivado{"precio_unitario", "con el precio calculado como venta neta ÷ cantidad"},
    Derivado{"costo_unitario", "con el costo unitario calculado como costo total ÷ cantidad"},
    Derivado{"costo_total", "con el costo total calculado como costo unitario × cantidad"}};

// Lines whose date or number is written in the file but was not read: the
// date, read again from its source column (its normalised cell is missing
// while the source cell holds something), then the number fields noted as
// they were read (`leidas`), each with the lines among them a derivation
// filled ("derivadas").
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
        nlohmann::ordered_json filas = nlohmann::ordered_json::array(), derivadas = nlohmann::ordered_json::array();
        for (const std::size_t i : celdas.filas) {
            filas.push_back(TablaCeldas::fila_origen(i));
            if (!leido.es_nulo(i)) derivadas.push_back(TablaCeldas::fila_origen(i));
        }
        nlohmann::ordered_json e = {{"columna", celdas.columna},
                                    {"ejemplo", filas.empty() ? nlohmann::ordered_json() : celdas.ejemplo},
                                    {"filas", std::move(filas)}};
        if (!derivadas.empty()) e["derivadas"] = std::move(derivadas);
        r[campo] = std::move(e);
    }
    return r;
}

// The readings of a waiting column, the suggested one first.
std::vector<calidad::Lectura> en_orden(const calidad::LecturaColumna& k, calidad::Lectura primera) {
    const calidad::Lectura una = k.sugerida.value_or(primera);
    return {una, calidad::fila(una).otra};
}

// What each reading would store of a number column that waits for the
// user's choice, as the choice would read it: the cells it reads and their
// sum, and the cells proving the other reading, read by their only one.
void opciones_numero(calidad::ConvencionColumna& k, const ColumnaCeldas& c, bool moneda) {
    k.opciones.clear();
    for (const calidad::Lectura l : en_orden(k, calidad::Lectura::punto_decimal)) {
        calidad::ConvencionColumna elegida;
        elegida.convencion = calidad::convencion_de(l);
        calidad::OpcionLectura o;
        o.lectura = l;
        o.admitida = calidad::lectura_admitida(k, l);
        o.ejemplo_contrario = k.ejemplo_de(calidad::fila(l).otra);
        SumaCompensada suma;
        for (std::size_t i = 0; i < c.filas(); ++i) {
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            const calidad::Numero x = calidad::leer_numero(c.celda(i), moneda, elegida, &lado);
            if (!x.numero) continue;
            ++o.leidas;
            suma.sumar(*x.numero);
        }
        o.contrarias = k.pruebas_de(calidad::fila(l).otra);
        o.suma = suma.total();
        k.opciones.push_back(std::move(o));
    }
}

// The same for the date column: the dates each order reads and their period.
void opciones_fecha(calidad::OrdenColumna& k, const ColumnaCeldas& c, const RangoFechas& rango) {
    k.opciones.clear();
    for (const calidad::Lectura l : en_orden(k, calidad::Lectura::dia_primero)) {
        calidad::LectorFechas fechas(calidad::orden_de(l));
        calidad::OpcionLectura o;
        o.lectura = l;
        o.admitida = calidad::lectura_admitida(k, l);
        o.contrarias = k.pruebas_de(calidad::fila(l).otra);
        o.ejemplo_contrario = k.ejemplo_de(calidad::fila(l).otra);
        for (std::size_t i = 0; i < c.filas(); ++i) {
            if (c.es_nulo(i)) continue;
            const auto& d = fechas.leer(c.celda(i));
            if (!d || *d < rango.desde || *d > rango.hasta) continue;
            ++o.leidas;
            if (o.desde.empty() || *d < o.desde) o.desde = *d;
            if (o.hasta.empty() || *d > o.hasta) o.hasta = *d;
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
        // (the date) and the final diagnosis (costs).
        for (const char* campo : {"fecha", "costo_total", "costo_unitario"}) {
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
            CeldasIlegibles& sin_leer = ilegibles[campo];
            sin_leer.columna = c->nombre();
            const bool moneda = calidad::MONETARIOS.count(campo) > 0;
            calidad::ConvencionColumna& k = *convenciones.numero(campo);
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            // The CSV reader keeps a column of plain literals numeric; its
            // "261.96" prove the point, so a column read with the comma reads
            // them as the contrary cells they are.
            const bool puntos_contrarios =
                c->puntos_literales().cuenta > 0 && k.convencion == calidad::ConvencionNumero::coma_decimal;
            for (std::size_t i = 0; i < n; ++i) {
                switch (c->tipo(i)) {
                    case TipoCelda::nulo: break;
                    case TipoCelda::entero:
                        if (const double x = static_cast<double>(c->entero(i)); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    case TipoCelda::real:
                        if (puntos_contrarios) anotar_fila(k.filas_contrarias, i);
                        if (const double x = c->real(i); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    default:
                        if (auto x = calidad::leer_numero(c->celda(i), moneda, k, &lado).numero) v[i] = *x;
                        if (lado == calidad::LadoCelda::contraria) anotar_fila(k.filas_contrarias, i);
                        else if (lado == calidad::LadoCelda::rechazada) anotar_fila(k.filas_rechazadas, i);
                }
                if (std::isnan(v[i]) && c->tipo(i) != TipoCelda::nulo) {
                    std::string texto = texto_escrito(c->celda(i));
                    if (texto.empty()) continue;
                    if (sin_leer.filas.empty()) sin_leer.ejemplo = std::move(texto);
                    sin_leer.filas.push_back(i);
                }
            }
            if (k.espera()) opciones_numero(k, *c, moneda);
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
            calidad::OrdenColumna& k = *convenciones.fecha;
            calidad::LectorFechas fechas(k.orden);
            const RangoFechas rango = rango_fechas_admitidas();
            // The dates proving the order the column is not read by: read by
            // their only order (a choice) or refused; their first lines are
            // told. A column proving both refuses its ambiguous dates.
            const bool mixta = k.orden == calidad::OrdenFecha::sin_ambiguas;
            const calidad::PruebaFecha contraria = k.lectura == calidad::Lectura::mes_primero
                                                       ? calidad::PruebaFecha::dia_primero
                                                       : calidad::PruebaFecha::mes_primero;
            std::unordered_map<std::string_view, calidad::PruebaFecha> pruebas;
            const auto prueba_de = [&](const Celda& celda) {
                if (celda.tipo != TipoCelda::texto) return calidad::probar_fecha(celda);
                auto it = pruebas.find(celda.texto);
                if (it == pruebas.end()) it = pruebas.emplace(celda.texto, calidad::probar_fecha(celda)).first;
                return it->second;
            };
            for (std::size_t i = 0; i < n; ++i) {
                if (c->es_nulo(i)) {
                    f.agregar_nulo();
                    continue;
                }
                const Celda celda = c->celda(i);
                const auto& d = fechas.leer(celda);
                const bool admitida = d && *d >= rango.desde && *d <= rango.hasta;
                if (admitida) f.agregar_texto(*d);
                else f.agregar_nulo();
                if (k.contrarias > 0 && k.filas_contrarias.size() < calidad::FILAS_AVISO &&
                    prueba_de(celda) == contraria && (admitida || (!d && calidad::interpretar_fecha_dia(celda))))
                    anotar_fila(k.filas_contrarias, i);
                else if (mixta && !d && prueba_de(celda) == calidad::PruebaFecha::ambigua)
                    anotar_fila(k.filas_rechazadas, i);
            }
            if (k.espera()) opciones_fecha(k, *c, rango);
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
using calidad::ConvencionNumero;
using calidad::Fuente;
using calidad::Lectura;
using calidad::Motivo;
using calidad::OrdenFecha;

std::string lineas(std::int64_t n) { return miles_entero(n) + (n == 1 ? " línea" : " líneas"); }

std::string texto_json(const nlohmann::ordered_json& j, const char* clave) {
    return j.contains(clave) && j[clave].is_string() ? j[clave].get<std::string>() : std::string();
}

std::string palabras(Lectura l) { return std::string(calidad::fila(l).palabras); }
Lectura otra(Lectura l) { return calidad::fila(l).otra; }

// The verbs of a notice: what was done with the file ("se leyó") or, for a
// file of which nothing will be stored, what would be ("se leería").
struct Tiempo {
    bool condicional = false;
    std::string leyo(bool una) const {
        return condicional ? (una ? "se leería" : "se leerían") : (una ? "se leyó" : "se leyeron");
    }
    std::string guardara(bool una) const {
        return condicional ? (una ? "se guardaría" : "se guardarían") : (una ? "se guardará" : "se guardarán");
    }
};

// The reading of one example by a number reading ("22.368"), "" when none.
std::string lectura(const std::string& ejemplo, const std::string& campo, Lectura l) {
    const auto x =
        calidad::interpretar_numero(ejemplo, calidad::MONETARIOS.count(campo) > 0, calidad::convencion_de(l)).numero;
    return x ? texto_codigo(*x) : std::string();
}

std::string fecha_de(const std::string& t, Lectura l) {
    return calidad::interpretar_fecha(t, calidad::orden_estricto(l)).value_or("");
}

// "22.368 o 22368", "2017-01-12 o 2017-12-01": an example by both readings of its kind.
std::string dos_lecturas(const std::string& x, const std::string& campo, Lectura una) {
    return calidad::es_fecha(una) ? fecha_de(x, una) + " o " + fecha_de(x, otra(una))
                                  : lectura(x, campo, una) + " o " + lectura(x, campo, otra(una));
}

std::string valores(std::int64_t n, const char* uno, const char* varios) {
    return miles_entero(n) + " " + (n == 1 ? uno : varios);
}
std::string celdas(std::int64_t n, bool fecha) {
    return fecha ? valores(n, "fecha", "fechas") : valores(n, "valor", "valores");
}

// " (línea 12)", " (líneas 4, 17, …)": the first lines of `n` cells.
std::string en_lineas(const std::vector<std::int64_t>& filas, std::int64_t n) {
    if (filas.empty()) return "";
    std::string r = filas.size() == 1 && n == 1 ? " (línea " : " (líneas ";
    for (std::size_t i = 0; i < filas.size(); ++i) r += (i ? ", " : "") + std::to_string(filas[i]);
    if (static_cast<std::int64_t>(filas.size()) < n) r += ", …";
    return r + ")";
}

// " --leer fecha=mes_primero": the console's option for one reading.
std::string opcion_leer(const std::string& campo, Lectura l) {
    return " --leer " + campo + "=" + std::string(calidad::fila(l).nombre);
}

// The offer of the other reading of a column that something other than its
// own cells decided, where it is made: the window offers it by a button of
// its own; the console names its option.
std::string oferta(const LecturaOfrecida& o, Oferta donde) {
    if (donde != Oferta::consola || o.elegida) return "";
    return " (para leerla con " + o.nombre_otra + ":" + opcion_leer(o.campo, o.otra) + ")";
}

// How another column of the file spoke for this one, after "se leyó con …".
std::string voz_de_otra(const calidad::LecturaColumna& k) {
    switch (k.fuente) {
        case Fuente::eleccion: return ", como la lectura elegida para la columna '" + k.columna_fuente + "'";
        case Fuente::empresa:
            return ", como la columna '" + k.columna_fuente + "', leída con la que probó la última carga de la empresa";
        case Fuente::forma:
            return ", como sugiere la forma de la columna '" + k.columna_fuente + "' del archivo ('" +
                   k.ejemplo_fuente + "')";
        case Fuente::pruebas: break;
    }
    return ", como la columna '" + k.columna_fuente + "' del archivo ('" + k.ejemplo_fuente + "')";
}

// "; 3 valores como '1.706' se leyeron como 1.706, no como 1706": the
// ambiguous cells the column's reading read ("" without any).
std::string ambiguas_numero(const calidad::ConvencionColumna& k, const std::string& campo, const Tiempo& t) {
    const std::int64_t n = k.ambiguas - k.rechazadas;
    if (n <= 0 || !k.lectura) return "";
    const std::string ambiguo =
        k.rechazadas == 0 ? k.ejemplo_ambiguo : (k.rechaza == ',' ? k.ejemplo_ambiguo_punto : k.ejemplo_ambiguo_coma);
    return "; " + valores(n, "valor", "valores") + " como '" + ambiguo + "' " + t.leyo(n == 1) + " como " +
           lectura(ambiguo, campo, *k.lectura) + ", no como " + lectura(ambiguo, campo, otra(*k.lectura));
}

// The contrary cells, read by their only reading, and the ambiguous cells
// of their shape, refused: each counted with its first lines.
std::string contrarias_numero(const calidad::ConvencionColumna& k, const std::string& campo, const Tiempo& t) {
    std::string r;
    if (k.contrarias > 0) {
        const bool una = k.contrarias == 1;
        r += "; " + valores(k.contrarias, "valor", "valores") + " como '" + k.ejemplo_contrario + "' " +
             (una ? "prueba" : "prueban") + " la otra lectura contra el resto de la columna y " + t.leyo(una) +
             (una ? " con la única que admite" : " con la única que admiten") +
             en_lineas(k.filas_contrarias, k.contrarias);
    }
    if (k.rechazadas > 0) {
        const bool una = k.rechazadas == 1;
        const std::string& x = k.ejemplo_rechazado;
        r += "; " + valores(k.rechazadas, "valor", "valores") + " como '" + x + "' " + (una ? "admite" : "admiten") +
             " las dos lecturas (" + lectura(x, campo, Lectura::coma_decimal) + " o " +
             lectura(x, campo, Lectura::punto_decimal) + ") y la columna no escribe los miles con " +
             (k.rechaza == ',' ? "coma" : "punto") + ": no " + t.leyo(una) +
             en_lineas(k.filas_rechazadas, k.rechazadas);
    }
    return r;
}

// "todos los valores con punto llevan tres cifras después (60 valores como
// '1.706') y los 20 valores escritos sin punto son menores que 1,000": the
// shape of a column's cells as thousands grouping read by `l`.
std::string forma_de(const calidad::ConvencionColumna& k, Lectura l) {
    const bool coma = l == Lectura::coma_decimal;  // thousands with a point
    const char* marca = coma ? "punto" : "coma";
    const std::int64_t n = coma ? k.ambiguas_punto : k.ambiguas_coma;
    return std::string("todos los valores con ") + marca + " llevan tres cifras después (" +
           valores(n, "valor", "valores") + " como '" + (coma ? k.ejemplo_ambiguo_punto : k.ejemplo_ambiguo_coma) +
           "') y los " + valores(k.sin_marca_menores, "valor", "valores") + " escritos sin " + marca +
           " son menores que 1,000";
}

// The reading a number column's proof shows: its decimals after the mark,
// or its thousands only.
std::string escribe_numero(const calidad::ConvencionColumna& k, Lectura l, bool& decimales) {
    const std::string& ejemplo = k.ejemplo_de(l);
    const bool coma = l == Lectura::coma_decimal;
    decimales = ejemplo.find(coma ? ',' : '.') != std::string::npos;
    return decimales ? std::string(calidad::fila(l).escribe) : (coma ? "los miles con punto" : "los miles con coma");
}

// Why a column waits for the user's choice, as its cells say it: numbers
// and dates alike where their proofs are split or thin, the shape and what
// nothing proves as each kind says it.
std::string por_que_espera(const std::string& campo, const calidad::LecturaColumna& k) {
    const bool fecha = campo == "fecha";
    const Lectura primera = fecha ? Lectura::dia_primero : Lectura::punto_decimal, segunda = otra(primera);
    const std::string& x = k.ejemplo_ambiguo;
    const std::string ambas = dos_lecturas(x, campo, primera);
    const std::string admiten =
        std::string(k.ambiguas == 1 ? " admite" : " admiten") + (fecha ? " los dos órdenes" : " las dos lecturas");
    switch (k.motivo) {
        case Motivo::dividida:
            return std::string("la columna escribe ") + (fecha ? "fechas con " : "valores con ") + palabras(primera) +
                   " (" + celdas(k.pruebas_de(primera), fecha) + " como '" + k.ejemplo_de(primera) + "') y con " +
                   palabras(segunda) + " (" + celdas(k.pruebas_de(segunda), fecha) + " como '" + k.ejemplo_de(segunda) +
                   "'), " + (fecha ? "más que unas pocas de cada orden, y " : "más que unos pocos de cada una, y ") +
                   celdas(k.ambiguas, fecha) + " como '" + x + "'" + admiten + " (" + ambas + ")";
        case Motivo::escasa: {
            const Lectura l = *k.sugerida;
            const std::int64_t n = k.pruebas_de(l);
            return "solo " + celdas(n, fecha) + " como '" + k.ejemplo_de(l) + "' " + (n == 1 ? "prueba " : "prueban ") +
                   (fecha ? palabras(l) : std::string("cómo escribe los decimales")) + ", contra " +
                   (fecha ? valores(k.ambiguas, "fecha que", "fechas que")
                          : valores(k.ambiguas, "valor que", "valores que")) +
                   admiten + " (como '" + x + "': " + ambas +
                   "), y nada más en el archivo ni en las cargas anteriores " + (fecha ? "dice el orden" : "lo dice");
        }
        default: break;
    }
    if (fecha)
        return "ninguna fecha de la columna prueba si escribe primero el día o el mes y " + celdas(k.ambiguas, true) +
               " como '" + x + "'" + admiten + " (" + ambas + "); nada en las cargas anteriores dice el orden";
    const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
    if (k.motivo == Motivo::forma_dividida) {
        const Lectura forma = *k.sugerida, contra = otra(forma);
        const std::int64_t c = k.pruebas_de(contra);
        return forma_de(n, forma) + ", como se escriben los miles con " +
               (forma == Lectura::coma_decimal ? "punto" : "coma") + ", pero " + celdas(c, false) + " como '" +
               k.ejemplo_de(contra) + "' " + (c == 1 ? "prueba " : "prueban ") +
               std::string(calidad::fila(contra).articulo) + ": más que un desliz y menos que los de esa forma";
    }
    // Nothing proves a reading: what the cells show, and that a shape does
    // not decide alone.
    if (k.sugerencia == calidad::Sugerencia::forma) {
        const Lectura forma = *k.sugerida;
        std::string t = forma_de(n, forma) + ", como se escriben los miles con " +
                        (forma == Lectura::coma_decimal ? "punto" : "coma");
        if (k.contrarias > 0)
            t += ", y solo " + celdas(k.contrarias, false) + " como '" + k.ejemplo_contrario + "' " +
                 (k.contrarias == 1 ? "prueba " : "prueban ") + std::string(calidad::fila(otra(forma)).articulo) +
                 ", un desliz";
        return t +
               "; pero la forma sola no decide cómo escribe los decimales, y nada más en el archivo ni en las "
               "cargas anteriores lo prueba";
    }
    return "ninguna celda de la columna prueba cómo escribe los decimales y " + celdas(k.ambiguas, false) + " como '" +
           x + "'" + admiten + " (" + ambas + "); nada en el archivo ni en las cargas anteriores decide cuál";
}

// Why a waiting column offers first the reading it suggests.
std::string sugerencia(const calidad::LecturaColumna& k) {
    const Lectura l = *k.sugerida;
    const bool fecha = calidad::es_fecha(l);
    std::string por_que;
    switch (k.sugerencia) {
        case calidad::Sugerencia::pruebas:
            if (k.motivo != Motivo::dividida) por_que = "es la de sus pocas pruebas";
            else if (k.pruebas_de(l) > k.pruebas_de(otra(l))) por_que = "la prueban más valores";
            else por_que = "la prueban tantos valores como a la otra";
            break;
        case calidad::Sugerencia::forma: por_que = "es la que sugiere su forma"; break;
        case calidad::Sugerencia::archivo:
            por_que = (k.fuente == Fuente::forma ? "es la que sugiere la forma de la columna '"
                                                 : "es la que prueban unos pocos valores de la columna '") +
                      k.columna_fuente + "' ('" + k.ejemplo_fuente + "')";
            break;
        case calidad::Sugerencia::separador:
            por_que = "el archivo separa sus columnas con ';', como suelen hacerlo los que escriben la coma decimal";
            break;
        case calidad::Sugerencia::omision:
            por_que = fecha ? "es el orden por omisión" : "es la lectura por omisión";
            break;
    }
    return " Se sugiere " + palabras(l) + ": " + por_que + ".";
}

// What each reading would store of a waiting column, and how the choice is
// made.
std::string opciones(const std::string& campo, const calidad::LecturaColumna& k, Oferta donde, const Tiempo& t) {
    std::string r = sugerencia(k);
    std::vector<Lectura> admitidas;
    for (const calidad::OpcionLectura& o : k.opciones) {
        r += " C" + texto_opcion(campo, o).substr(1) + ".";
        if (o.admitida) admitidas.push_back(o.lectura);
    }
    const std::string nada = t.condicional ? " Nada se guardará hasta elegir" : " Nada se guarda hasta elegir";
    if (donde == Oferta::consola) {
        if (admitidas.size() == 1) return r + nada + " con" + opcion_leer(campo, admitidas[0]) + ".";
        if (admitidas.size() == 2)
            return r + nada + " una:" + opcion_leer(campo, admitidas[0]) + " o" + opcion_leer(campo, admitidas[1]) +
                   ".";
    }
    return r + " Elige cómo leer la columna antes de importar.";
}

std::string aviso_numero(const std::string& campo, const calidad::ConvencionColumna& k,
                         const std::optional<LecturaOfrecida>& ofrecida, Oferta donde, const Tiempo& t) {
    std::string r = nombre_campo(campo) + " (columna '" + k.columna + "'): ";
    if (k.espera()) return r + por_que_espera(campo, k) + "." + opciones(campo, k, donde, t);
    if (k.motivo == Motivo::mezcla)
        return r + "la columna mezcla coma decimal ('" + k.ejemplo_de(Lectura::coma_decimal) + "') y punto decimal ('" +
               k.ejemplo_de(Lectura::punto_decimal) + "'); cada valor " + t.leyo(true) +
               " con la única lectura que admite.";
    const Lectura l = *k.lectura;
    const std::string entera(calidad::fila(l).entera);
    const std::string ofrece = ofrecida ? oferta(*ofrecida, donde) : "";
    const bool sin_pruebas = k.pruebas_de(Lectura::punto_decimal) + k.pruebas_de(Lectura::coma_decimal) == 0;
    const std::string ninguna = "ninguna celda de la columna prueba cómo escribe los decimales; ";
    switch (k.motivo) {
        case Motivo::eleccion:
            r += (sin_pruebas ? ninguna : "") + t.leyo(true) + " con " + palabras(l) + ", la lectura elegida";
            break;
        case Motivo::propias: {
            bool decimales = false;
            const std::string escribe = escribe_numero(k, l, decimales);
            r += "la columna escribe " + escribe + " (" + valores(k.pruebas_de(l), "valor", "valores") + " como '" +
                 k.ejemplo_de(l) + "') y " + t.leyo(true) + " con " + (decimales ? palabras(l) : entera);
            break;
        }
        case Motivo::archivo:
        case Motivo::acuerdo:
        case Motivo::empresa: {
            const std::string razon =
                k.motivo == Motivo::empresa ? ", la que probó la última carga de la empresa" : voz_de_otra(k);
            if (k.forma_desoida && k.motivo != Motivo::empresa) {
                std::string voz;
                switch (k.fuente) {
                    case Fuente::eleccion:
                        voz = "la lectura elegida para la columna '" + k.columna_fuente + "' es " + palabras(l);
                        break;
                    case Fuente::empresa:
                        voz = "la columna '" + k.columna_fuente + "' " + t.leyo(true) + " con " + palabras(l) +
                              ", la que probó la última carga de la empresa";
                        break;
                    default:
                        voz = "la columna '" + k.columna_fuente + "' del archivo escribe " +
                              std::string(calidad::fila(l).escribe) + " ('" + k.ejemplo_fuente + "')";
                }
                r += forma_de(k, *k.forma_desoida) + ", pero " + voz + ": " + t.leyo(true) + " con " + palabras(l);
            } else if (calidad::lectura_de_forma(k) == l) {
                r += forma_de(k, l) + ": " + t.leyo(true) + " con " + entera + razon;
            } else if (k.motivo == Motivo::acuerdo && k.pruebas_de(l) > 0) {
                const std::int64_t n = k.pruebas_de(l);
                r += "solo " + valores(n, "valor", "valores") + " como '" + k.ejemplo_de(l) + "' " +
                     (n == 1 ? "prueba" : "prueban") + " cómo escribe los decimales, contra " +
                     valores(k.ambiguas, "valor que admite", "valores que admiten") + " las dos lecturas, y " +
                     (k.fuente == Fuente::forma ? "la forma de la columna '" + k.columna_fuente +
                                                      "' del archivo dice lo mismo ('" + k.ejemplo_fuente + "')"
                                                : "la columna '" + k.columna_fuente +
                                                      "' del archivo también lo prueba ('" + k.ejemplo_fuente + "')") +
                     ": " + t.leyo(true) + " con " + palabras(l);
            } else if (k.contrarias > 0) {
                // A few proving cells against many ambiguous ones prove nothing
                // for the rest of the column; each is read by its own reading.
                const bool una = k.contrarias == 1;
                r += "solo " + valores(k.contrarias, "valor", "valores") + " como '" + k.ejemplo_contrario + "' " +
                     (una ? "prueba" : "prueban") + " cómo escribe los decimales, contra el resto de la columna, y " +
                     t.leyo(una) + (una ? " con la única lectura que admite" : " con la única lectura que admiten") +
                     en_lineas(k.filas_contrarias, k.contrarias) + "; el resto " + t.leyo(true) + " con " +
                     palabras(l) + razon;
                return r + ambiguas_numero(k, campo, t) + ofrece + ".";
            } else {
                r += ninguna + t.leyo(true) + " con " + palabras(l) + razon;
            }
            break;
        }
        default: break;
    }
    return r + ambiguas_numero(k, campo, t) + contrarias_numero(k, campo, t) + ofrece + ".";
}

std::string aviso_fecha(const calidad::OrdenColumna& k, const std::optional<LecturaOfrecida>& ofrecida, Oferta donde,
                        const Tiempo& t) {
    std::string r = nombre_campo("fecha") + " (columna '" + k.columna + "'): ";
    if (k.espera()) return r + por_que_espera("fecha", k) + "." + opciones("fecha", k, donde, t);
    if (k.motivo == Motivo::mezcla)
        return r + "la columna mezcla fechas con el día primero ('" + k.ejemplo_de(Lectura::dia_primero) +
               "') y con el mes primero ('" + k.ejemplo_de(Lectura::mes_primero) + "'); cada fecha " + t.leyo(true) +
               " con el único orden que admite.";
    const Lectura l = *k.lectura;
    const bool mes = l == Lectura::mes_primero, propias = k.motivo == Motivo::propias;
    const std::string ninguna = "ninguna fecha de la columna prueba si escribe primero el día o el mes; ";
    const std::string con_orden = std::string(" con ") + (mes ? "el mes" : "el día") + " primero";
    if (propias) {
        r += "la columna escribe " + std::string(calidad::fila(l).escribe) + " (" +
             valores(k.pruebas_de(l), "fecha", "fechas") + " como '" + k.ejemplo_de(l) + "')";
        if (k.empresa_desoida) r += ", contra el orden que probó la última carga de la empresa";
    } else if (k.motivo == Motivo::empresa && k.contrarias > 0) {
        const bool sola = k.contrarias == 1;
        r += "solo " + valores(k.contrarias, "fecha", "fechas") + " como '" + k.ejemplo_contrario + "' " +
             (sola ? "prueba " : "prueban ") + palabras(otra(l)) + ", contra " +
             valores(k.ambiguas, "fecha", "fechas") +
             " que admiten los dos órdenes y contra el orden que probó la última carga de la empresa; no " +
             t.leyo(sola) + en_lineas(k.filas_contrarias, k.contrarias) + ": " +
             (sola ? "esa línea no " : "esas líneas no ") + t.guardara(sola) + "; el resto " + t.leyo(true) + con_orden;
    } else if (k.motivo == Motivo::eleccion) {
        r += (k.pruebas_de(Lectura::dia_primero) + k.pruebas_de(Lectura::mes_primero) == 0 ? ninguna : "") +
             t.leyo(false) + con_orden + ", el orden elegido";
    } else {
        r += ninguna + t.leyo(false) + con_orden + ", el orden que probó la última carga de la empresa";
    }
    if (k.ambiguas > 0 && (mes || !propias || k.empresa_desoida)) {
        r += "; " + valores(k.ambiguas, "fecha", "fechas") + " como '" + k.ejemplo_ambiguo + "' " +
             t.leyo(k.ambiguas == 1) + con_orden + " (" + fecha_de(k.ejemplo_ambiguo, l) + "), no como " +
             fecha_de(k.ejemplo_ambiguo, otra(l));
    }
    if ((propias || k.motivo == Motivo::eleccion) && k.contrarias > 0) {
        const bool sola = k.contrarias == 1;
        r += "; " + valores(k.contrarias, "fecha", "fechas") + " como '" + k.ejemplo_contrario + "' " +
             (sola ? "prueba" : "prueban") + " el otro orden contra " +
             (propias ? "el resto de la columna" : "el orden elegido");
        if (k.contrarias_rechazadas)
            r += " y no " + t.leyo(sola) + en_lineas(k.filas_contrarias, k.contrarias) + ": " +
                 (sola ? "esa línea no " : "esas líneas no ") + t.guardara(sola);
        else
            r += " y " + t.leyo(sola) + (sola ? " con el único que admite" : " con el único que admiten") +
                 en_lineas(k.filas_contrarias, k.contrarias);
    }
    return r + (ofrecida ? oferta(*ofrecida, donde) : "") + ".";
}

// Whether a column's reading is worth a notice.
bool se_dice(const calidad::ConvencionColumna& k) {
    const bool propias = k.motivo == Motivo::propias;
    return k.espera() || k.motivo == Motivo::mezcla ||
           (propias && (k.lectura != Lectura::punto_decimal || k.ambiguas > 0)) || k.forma_desoida ||
           k.contrarias > 0 || k.rechazadas > 0 || (!propias && k.motivo != Motivo::nada && k.ambiguas > 0);
}

bool se_dice(const calidad::OrdenColumna& k) {
    const bool propias = k.motivo == Motivo::propias;
    return k.espera() || k.motivo == Motivo::mezcla ||
           (propias && (k.lectura == Lectura::mes_primero || k.empresa_desoida)) || k.contrarias > 0 ||
           (!propias && k.motivo != Motivo::nada && k.ambiguas > 0);
}

// The columns of the file in the order of its notices, each with its field.
template <typename F>
void cada_columna(const calidad::Convenciones& c, F&& f) {
    for (const auto& [campo, k] : c.numeros) f(campo, static_cast<const calidad::LecturaColumna&>(k));
    if (c.fecha) f(std::string("fecha"), static_cast<const calidad::LecturaColumna&>(*c.fecha));
}

// What became of a field's unreadable cells: none was filled, or some were
// by a derivation (`derivadas` of them).
struct Ilegibles {
    std::int64_t filas = 0, derivadas = 0;
};

Ilegibles contar_ilegibles(const nlohmann::ordered_json& e) {
    Ilegibles r;
    if (e.contains("filas") && e["filas"].is_array()) r.filas = static_cast<std::int64_t>(e["filas"].size());
    if (e.contains("derivadas") && e["derivadas"].is_array())
        r.derivadas = static_cast<std::int64_t>(e["derivadas"].size());
    return r;
}

}  // namespace

std::string_view derivacion(std::string_view campo) {
    for (const Derivado& d : DERIVADOS)
        if (d.campo == campo) return d.formula;
    return {};
}

std::vector<LecturaOfrecida> lecturas_ofrecidas(const calidad::Convenciones& c) {
    std::vector<LecturaOfrecida> r;
    // Where something other than the proofs of the file decided a column and
    // a cell reads either way: the company's loads, a choice (made for the
    // column or another), weak evidence agreeing, or the file against the
    // column's shape.
    const auto ofrecer = [](const calidad::LecturaColumna& k, std::int64_t ambiguas) {
        return ambiguas > 0 && k.lectura &&
               (k.motivo == Motivo::acuerdo || k.motivo == Motivo::empresa || k.motivo == Motivo::eleccion ||
                (k.motivo == Motivo::archivo && k.fuente != Fuente::pruebas));
    };
    for (const auto& [campo, k] : c.numeros) {
        if (!ofrecer(k, k.ambiguas - k.rechazadas) && !(k.motivo == Motivo::archivo && k.forma_desoida)) continue;
        const Lectura o = otra(*k.lectura);
        if (!calidad::lectura_admitida(k, o)) continue;
        const std::string x = lectura(k.ejemplo_ambiguo, campo, o);
        r.push_back({campo, k.columna, *k.lectura, o, palabras(o), k.motivo == Motivo::eleccion, k.ejemplo_ambiguo,
                     x.empty() ? std::string("—") : x});
    }
    if (c.fecha && ofrecer(*c.fecha, c.fecha->ambiguas)) {
        const calidad::OrdenColumna& k = *c.fecha;
        const Lectura o = otra(*k.lectura);
        if (calidad::lectura_admitida(k, o))
            r.push_back({"fecha", k.columna, *k.lectura, o, palabras(o), k.motivo == Motivo::eleccion,
                         k.ejemplo_ambiguo, fecha_de(k.ejemplo_ambiguo, o)});
    }
    return r;
}

std::vector<LecturaPorElegir> lecturas_por_elegir(const calidad::Convenciones& c) {
    std::vector<LecturaPorElegir> r;
    cada_columna(c, [&](const std::string& campo, const calidad::LecturaColumna& k) {
        if (k.espera())
            r.push_back({campo, k.columna, nombre_campo(campo) + " (columna '" + k.columna + "')", k.opciones});
    });
    return r;
}

std::string texto_opcion(const std::string& campo, const calidad::OpcionLectura& o, bool sugerida) {
    const bool fecha = campo == "fecha";
    std::string t = "con " + palabras(o.lectura) + (sugerida ? " (sugerida)" : "") + ": ";
    if (!o.admitida)
        return t + "no se admite, " + celdas(o.contrarias, fecha) + " como '" + o.ejemplo_contrario + "' " +
               (o.contrarias == 1 ? "prueba " : "prueban ") + std::string(calidad::fila(otra(o.lectura)).articulo);
    if (fecha) t += valores(o.leidas, "fecha", "fechas") + (o.leidas > 0 ? ", del " + o.desde + " al " + o.hasta : "");
    else t += "suma " + (calidad::MONETARIOS.count(campo) ? dinero(o.suma) : miles(o.suma, 2));
    if (o.contrarias > 0) {
        const bool una = o.contrarias == 1;
        t += "; " + celdas(o.contrarias, fecha) + " como '" + o.ejemplo_contrario + "' " +
             (una ? "se lee" : "se leen") + " con " + palabras(otra(o.lectura)) +
             (fecha ? (una ? ", el único orden que admite" : ", el único orden que admiten")
                    : (una ? ", la única lectura que admite" : ", la única lectura que admiten"));
    }
    return t;
}

std::string rechazo_por_elegir(const std::vector<LecturaPorElegir>& columnas) {
    std::string nombres, opciones_leer;
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        const LecturaPorElegir& p = columnas[i];
        const char* union_ = i == 0 ? "" : i + 1 == columnas.size() ? " y " : ", ";
        nombres += union_ + ("'" + p.columna + "'");
        std::string leer;
        for (const calidad::OpcionLectura& o : p.opciones)
            if (o.admitida) leer += (leer.empty() ? "" : " o") + opcion_leer(p.campo, o.lectura);
        opciones_leer += std::string(i == 0 ? "" : ";") + leer;
    }
    const bool una = columnas.size() == 1;
    return std::string(una ? "la columna " : "las columnas ") + nombres + (una ? " admite" : " admiten") +
           " dos lecturas y nada en el archivo ni en las cargas anteriores decide cuál (ver los avisos): " +
           (una ? "elígela" : "elígelas") + " al importar con" + opciones_leer + ".";
}

std::vector<std::string> avisos_lectura(const TablaCeldas& normalizado, const calidad::Convenciones& lecturas,
                                        Oferta donde, bool condicional) {
    const Tiempo t{condicional};
    std::vector<std::string> r;
    const std::vector<LecturaOfrecida> ofrecidas = lecturas_ofrecidas(lecturas);
    const auto ofrecida = [&](const std::string& campo) -> std::optional<LecturaOfrecida> {
        for (const auto& o : ofrecidas)
            if (o.campo == campo) return o;
        return std::nullopt;
    };
    std::set<std::string> por_elegir;  // told by their own notice, not as unreadable cells
    for (const auto& [campo, k] : lecturas.numeros) {
        if (k.espera()) por_elegir.insert(campo);
        if (se_dice(k)) r.push_back(aviso_numero(campo, k, ofrecida(campo), donde, t));
    }
    if (lecturas.fecha) {
        if (lecturas.fecha->espera()) por_elegir.insert("fecha");
        if (se_dice(*lecturas.fecha)) r.push_back(aviso_fecha(*lecturas.fecha, ofrecida("fecha"), donde, t));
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
            const Ilegibles n = contar_ilegibles(e);
            if (n.filas == 0) continue;
            const bool es_fecha = std::string_view(campo.clave) == "fecha";
            if (es_fecha)
                for (const auto& f : e["filas"]) fechas_ilegibles.insert(f.get<std::int64_t>());
            if (por_elegir.count(campo.clave)) continue;
            // What becomes of those lines: stored without the value, or with
            // the value a derivation gives them, said with its formula.
            const std::int64_t sin_valor = n.filas - n.derivadas;
            std::string destino;
            if (es_fecha) destino = "no " + t.guardara(n.filas == 1);
            else if (n.derivadas == 0) destino = t.guardara(n.filas == 1) + campo.destino;
            else if (sin_valor == 0) destino = t.guardara(n.filas == 1) + " " + std::string(derivacion(campo.clave));
            else
                destino = miles_entero(n.derivadas) + " " + t.guardara(n.derivadas == 1) + " " +
                          std::string(derivacion(campo.clave)) + " y " + miles_entero(sin_valor) + campo.destino;
            const bool una = n.filas == 1;
            r.push_back(nombre_campo(campo.clave) + " (columna '" + texto_json(e, "columna") +
                        "'): " + lineas(n.filas) + (una ? " tiene " : " tienen ") + campo.articulo +
                        " que no se puede leer (por ejemplo '" + texto_json(e, "ejemplo") + "'); " +
                        (n.derivadas > 0 && sin_valor > 0 ? "de esas líneas, "
                         : una                            ? "esa línea "
                                                          : "esas líneas ") +
                        destino + ".");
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
            lista + "); " + t.leyo(n == 1) + " con el carácter \u00AB\uFFFD\u00BB en lugar de cada byte ilegible.");
    }
    // Lines with no date at all (the unreadable ones are told above).
    if (normalizado.tiene("fecha")) {
        const ColumnaCeldas& fecha = normalizado.columna("fecha");
        std::int64_t sin_fecha = 0;
        for (std::size_t i = 0; i < fecha.filas(); ++i)
            sin_fecha += fecha.es_nulo(i) && !fechas_ilegibles.count(TablaCeldas::fila_origen(i));
        if (sin_fecha > 0)
            r.push_back(lineas(sin_fecha) + (sin_fecha == 1 ? " no tiene fecha; no " : " no tienen fecha; no ") +
                        t.guardara(sin_fecha == 1) + ".");
    }
    return r;
}

std::int64_t valores_ilegibles_de(const TablaCeldas& normalizado, const calidad::Convenciones& lecturas) {
    std::int64_t n = 0;
    const auto a = normalizado.atributos.find(ATRIBUTO_ILEGIBLES);
    if (a == normalizado.atributos.end() || !a->second.is_object()) return 0;
    for (const auto& [campo, e] : a->second.items()) {
        const calidad::LecturaColumna* k = nullptr;
        cada_columna(lecturas, [&](const std::string& c, const calidad::LecturaColumna& l) {
            if (c == campo) k = &l;
        });
        if (k && k->espera()) continue;
        n += contar_ilegibles(e).filas;
    }
    return n;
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
