#include "core/entrada/normalizador.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/lectura_lineas.hpp"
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

using calidad::Motivo;

using core::mapeador::columna_de;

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

// The cells of a column that hold something and were not read, noted as
// the column is read: a column a consuming normalisation gives up once read
// cannot be looked at again. `rechazadas` are those among them its reading
// refused (its own notice tells them), `refutadas` those of them left unread
// where their line refutes them and cannot tell which of its cells is wrong,
// `indecisas` those left unread where their line admits several readings of
// them.
struct CeldasIlegibles {
    std::string columna;
    nlohmann::ordered_json ejemplo;  // the first such text, one not refused where there is one
    bool ejemplo_rechazado = false;
    std::vector<std::size_t> filas, rechazadas, refutadas, indecisas;  // indexes of the lines, ascending

    void anotar(std::size_t i, std::string texto, bool rechazada, calidad::LadoCelda lado) {
        if (ejemplo.is_null() || (ejemplo_rechazado && !rechazada)) {
            ejemplo = std::move(texto);
            ejemplo_rechazado = rechazada;
        }
        filas.push_back(i);
        if (rechazada) rechazadas.push_back(i);
        if (rechazada && lado == calidad::LadoCelda::refutada) refutadas.push_back(i);
        if (rechazada && lado == calidad::LadoCelda::indecisa) indecisas.push_back(i);
    }
};

// The written text of a cell (nothing for a missing or blank one).
std::string texto_escrito(const Celda& v) { return v.falta() ? std::string() : recortar(texto_de(v)); }

// The fields a derivation fills where the file leaves them missing, with the
// formula as a notice says it.
struct Derivado {
    std::string_view campo, formula;
};
constexpr std::array<Derivado, 3> DERIVADOS = {
    Derivado{"precio_unitario", "con el precio calculado como venta neta ÷ cantidad"},
    Derivado{"costo_unitario", "con el costo unitario calculado como costo total ÷ cantidad"},
    Derivado{"costo_total", "con el costo total calculado como costo unitario × cantidad"}};

// Lines whose date or number is written in the file but was not read,
// noted as each field was read (`leidas`), with the lines among them a
// derivation filled ("derivadas") and those their column's reading refused
// for their form ("rechazadas").
nlohmann::ordered_json valores_ilegibles(const TablaCeldas& normalizado,
                                         const std::map<std::string, CeldasIlegibles>& leidas) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    const auto lista = [](const std::vector<std::size_t>& v) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const std::size_t i : v) a.push_back(TablaCeldas::fila_origen(i));
        return a;
    };
    for (const char* campo : {"fecha"})
        if (const auto it = leidas.find(campo); it != leidas.end()) {
            const CeldasIlegibles& celdas = it->second;
            nlohmann::ordered_json e = {
                {"columna", celdas.columna}, {"ejemplo", celdas.ejemplo}, {"filas", lista(celdas.filas)}};
            if (!celdas.rechazadas.empty()) e["rechazadas"] = lista(celdas.rechazadas);
            r[campo] = std::move(e);
        }
    for (const auto& [campo, celdas] : leidas) {
        if (campo == "fecha") continue;
        const ColumnaCeldas& leido = normalizado.columna(campo);
        std::vector<std::size_t> derivadas;
        for (const std::size_t i : celdas.filas)
            if (!leido.es_nulo(i)) derivadas.push_back(i);
        nlohmann::ordered_json e = {{"columna", celdas.columna},
                                    {"ejemplo", celdas.filas.empty() ? nlohmann::ordered_json() : celdas.ejemplo},
                                    {"filas", lista(celdas.filas)}};
        if (!derivadas.empty()) e["derivadas"] = lista(derivadas);
        if (!celdas.rechazadas.empty()) e["rechazadas"] = lista(celdas.rechazadas);
        if (!celdas.refutadas.empty()) e["refutadas"] = lista(celdas.refutadas);
        if (!celdas.indecisas.empty()) e["indecisas"] = lista(celdas.indecisas);
        r[campo] = std::move(e);
    }
    return r;
}

// The readings a column offers before the commit: every reading of its
// kind where it waits, the suggested one first; the other readings its
// proofs admit where something other than its own cells decided it and a
// cell would be read otherwise (the file's weak evidence, the company's
// earlier loads, a choice, the file's other columns by a choice or a
// reading the company decided), and where cells no tie of their line
// speaks of were left unread for their form. None elsewhere.
std::vector<calidad::Lectura> ofrecidas(const calidad::LecturaColumna& k, std::int64_t ambiguas) {
    std::vector<calidad::Lectura> r;
    if (k.espera()) {
        if (k.sugerida) r.push_back(*k.sugerida);
        calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
            if (f.lectura != k.sugerida) r.push_back(f.lectura);
        });
        return r;
    }
    // Cells no tie of their line speaks of, left unread for a form no proof
    // of their column shares: another reading may read them, whatever
    // decided the column.
    const bool sin_lazo = k.clase == calidad::Clase::numero &&
                          static_cast<const calidad::ConvencionColumna&>(k).otra_forma_sin_lazo &&
                          static_cast<const calidad::ConvencionColumna&>(k).rechazadas() > 0;
    const bool por_otra_cosa = k.motivo == Motivo::acuerdo || k.motivo == Motivo::empresa ||
                               k.motivo == Motivo::eleccion ||
                               (k.motivo == Motivo::archivo && k.fuente != calidad::Fuente::pruebas) || sin_lazo;
    if (!k.lectura || (ambiguas <= 0 && !sin_lazo) || !por_otra_cosa) return r;
    calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
        if (f.lectura != *k.lectura && calidad::lectura_admitida(k, f.lectura)) r.push_back(f.lectura);
    });
    return r;
}

// A reading as an offer: whether the column's proofs admit it, whether it is
// the one suggested, and the cells proving another reading.
calidad::OpcionLectura opcion(const calidad::LecturaColumna& k, calidad::Lectura l, bool admitida) {
    calidad::OpcionLectura o;
    o.lectura = l;
    o.admitida = admitida;
    o.sugerida = k.espera() && k.sugerida == l && admitida;
    o.contrarias = k.en_contra(l);
    std::int64_t mayor = 0;
    calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
        if (f.lectura != l && k.pruebas_de(f.lectura) > mayor)
            mayor = k.pruebas_de(f.lectura), o.contraria = f.lectura,
            o.ejemplo_contrario = k.ejemplo_de(f.lectura).texto;
    });
    return o;
}

// One more line for a notice: the first FILAS_AVISO are kept.
void anotar_fila(std::vector<std::int64_t>& filas, std::size_t i) {
    if (filas.size() < calidad::FILAS_AVISO) filas.push_back(TablaCeldas::fila_origen(i));
}

// What each reading offered would store of a number column, as a choice of
// it would read it: the cells it reads and their sum, the cells proving
// another reading, read by their only one, the ambiguous cells on lines
// proving the other system that it reads otherwise than their line, and the
// cells it leaves unread for a form none of the proofs standing for it
// shares (beyond a handful, it is not admitted). A waiting column whose
// every ambiguous cell sits on a line that proves its system offers first
// its reading by line (calidad::POR_LINEA).
void opciones_numero(calidad::ConvencionColumna& k, const ColumnaCeldas& c, bool moneda,
                     const calidad::Convenciones& convenciones) {
    k.opciones.clear();
    // The reading the column's lines are weighed against: by line, the rest
    // is read by it.
    const std::optional<calidad::Lectura> mayor = k.sistema;
    const calidad::Lectura de_las_lineas =
        calidad::lectura_de_su_marca(mayor.value_or(calidad::Lectura::punto_decimal));
    // The cells each offer reads, as a choice of it reads the column
    // (calidad::como_eleccion): its thousands groups where the column shows
    // grouping, the decimal reading where it does not, those of a form no
    // proof standing for it shares told; by line, the cells of the other
    // system's lines as their line; those their line refutes by
    // their other reading.
    const auto como_eleccion = [&](calidad::Lectura l, bool por_linea) {
        return calidad::como_eleccion(k, l, por_linea);
    };
    const calidad::ConvencionColumna de_la_mayoria = como_eleccion(mayor.value_or(de_las_lineas), false);
    const auto igual = [](const calidad::Numero& a, const calidad::Numero& b) {
        return a.numero && b.numero && *a.numero == *b.numero;
    };
    // The cells of the other system's lines counted: by line, those it
    // reads as their line, unlike the column's reading; by a reading, those it
    // reads otherwise than their line. Those it leaves unread for their form,
    // with the first of them and their lines.
    const auto sumar = [&](calidad::OpcionLectura& o, const calidad::ConvencionColumna& e) {
        SumaCompensada suma, ajenas;
        for (std::size_t i = 0; i < c.filas(); ++i) {
            const bool otra = convenciones.de_otra_linea(i);
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            const calidad::Numero x = calidad::leer_numero(c.celda(i), moneda, e, &lado, otra, i);
            if (x.numero) ++o.leidas, suma.sumar(*x.numero);
            if (lado == calidad::LadoCelda::otra_forma) {
                if (o.ajenas++ == 0) o.ejemplo_ajeno = std::string(c.texto(i));
                anotar_fila(o.filas_ajenas, i);
                if (x.numero) ajenas.sumar(*x.numero);
            } else if (lado == calidad::LadoCelda::rechazada) {
                // Of a form no proof shares, and no line shows it read so.
                if (o.sin_respaldo++ == 0) o.ejemplo_sin_respaldo = std::string(c.texto(i));
                anotar_fila(o.filas_sin_respaldo, i);
            } else if (lado == calidad::LadoCelda::aritmetica || lado == calidad::LadoCelda::refutada ||
                       lado == calidad::LadoCelda::indecisa) {
                if (o.refutadas++ == 0) {
                    o.ejemplo_refutado = std::string(c.texto(i));
                    o.lazo_refutado = calidad::lazo_de(e, i);
                    // The reading refuted is the one it was not read by.
                    o.lectura_refutada = e.lectura.value_or(o.lectura);
                    if (lado == calidad::LadoCelda::aritmetica && x.numero)
                        calidad::cada_lectura(calidad::Clase::numero, [&](const calidad::FilaLectura& f) {
                            const auto v = calidad::interpretar_numero(c.celda(i), moneda, f.lectura).numero;
                            if (v && *v != *x.numero) o.lectura_refutada = f.lectura;
                        });
                }
                anotar_fila(o.filas_refutadas, i);
            }
            if (!otra || c.tipo(i) != TipoCelda::texto ||
                calidad::probar_numero(c.celda(i), moneda).tipo != calidad::Prueba::Tipo::ambigua)
                continue;
            const calidad::Numero linea = o.por_linea ? calidad::leer_numero(c.celda(i), moneda, de_la_mayoria)
                                                      : calidad::interpretar_numero(c.celda(i), moneda, de_las_lineas);
            if (igual(x, linea)) continue;
            if (o.otras_lineas++ == 0) {
                o.ejemplo_otras_lineas = std::string(c.texto(i));
                o.como_la_opcion = x.numero ? texto_codigo(*x.numero) : "";
                o.como_su_linea = linea.numero ? texto_codigo(*linea.numero) : "";
            }
        }
        o.de_las_lineas = de_las_lineas;
        o.suma = suma.total();
        o.suma_ajenas = ajenas.total();
        // The cells its lines refute stand against it as
        // contrary proofs do.
        o.admitida =
            o.admitida && calidad::lectura_admitida(k, o.lectura, o.refutadas) && o.sin_respaldo <= calidad::DESLICES;
    };
    if (k.espera() && k.ambiguas_otra_linea > 0 && k.ambiguas_sin_linea == 0 && mayor) {
        calidad::OpcionLectura o = opcion(k, *mayor, true);
        o.por_linea = true;
        sumar(o, como_eleccion(*mayor, true));
        k.opciones.push_back(std::move(o));
    }
    for (const calidad::Lectura l : ofrecidas(k, k.ambiguas.n - k.rechazadas() - k.sin_miles())) {
        calidad::OpcionLectura o = opcion(k, l, calidad::lectura_admitida(k, l));
        o.fuera = calidad::miles_contra_decimales(k, l, Motivo::eleccion);
        sumar(o, como_eleccion(l, false));
        // The suggested reading by line is suggested in its place.
        o.sugerida = o.sugerida && o.admitida && o.ajenas == 0 &&
                     (k.opciones.empty() || !k.opciones.front().por_linea || !k.opciones.front().admitida);
        k.opciones.push_back(std::move(o));
    }
    // The reading by line is suggested where it reads the rest by the
    // suggested reading and is admitted.
    if (!k.opciones.empty() && k.opciones.front().por_linea)
        k.opciones.front().sugerida =
            k.opciones.front().admitida && k.opciones.front().ajenas == 0 && k.sugerida == mayor;
}

// The same for the date column: the dates each order reads and their
// period; where one period lies in a single month and another does not, the
// offer says so.
void opciones_fecha(calidad::LecturaColumna& k, const ColumnaCeldas& c, const RangoFechas& rango) {
    k.opciones.clear();
    const bool dos_ordenes = calidad::dos_ordenes(k);
    for (const calidad::Lectura l : ofrecidas(k, k.ambiguas.n)) {
        calidad::LectorFechas fechas(l);
        calidad::OpcionLectura o = opcion(k, l, calidad::lectura_admitida(k, l));
        o.dos_ordenes = dos_ordenes && o.contrarias > 0;
        for (std::size_t i = 0; i < c.filas(); ++i) {
            if (c.es_nulo(i)) continue;
            const auto& d = fechas.leer(c.celda(i));
            if (!d || *d < rango.desde || *d > rango.hasta) continue;
            ++o.leidas;
            o.fuera += !k.en_meses_de_pruebas(*d);
            if (o.desde.empty() || *d < o.desde) o.desde = *d;
            if (o.hasta.empty() || *d > o.hasta) o.hasta = *d;
        }
        k.opciones.push_back(std::move(o));
    }
    const auto un_mes = [](const calidad::OpcionLectura& o) {
        return o.leidas > 0 && o.desde.compare(0, 7, o.hasta, 0, 7) == 0;
    };
    const bool alguna_no = std::any_of(k.opciones.begin(), k.opciones.end(),
                                       [&](const calidad::OpcionLectura& o) { return o.leidas > 0 && !un_mes(o); });
    if (k.opciones.size() > 1 && alguna_no)
        for (calidad::OpcionLectura& o : k.opciones) o.un_solo_mes = un_mes(o);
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
        // Read again after the fields are built: the final diagnosis (costs).
        for (const char* campo : {"costo_total", "costo_unitario"}) {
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
    // The written cells left unread that read two ways, by field, with their
    // two readings.
    struct SinLeer {
        std::size_t fila;
        double una, otra;
    };
    std::map<std::string, std::vector<SinLeer>, std::less<>> lecturas_sin_leer;
    for (const auto& campo : campos_numericos) {
        std::vector<double> v(n, NaN);
        if (const ColumnaCeldas* c = columna_de(dataframe, propuestas, campo)) {
            CeldasIlegibles& sin_leer = ilegibles[campo];
            sin_leer.columna = c->nombre();
            const bool moneda = calidad::MONETARIOS.count(campo) > 0;
            calidad::ConvencionColumna& k = *convenciones.numero(campo);
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            // The CSV reader keeps a column of plain literals numeric; its
            // "261.96" prove the point, so a column read otherwise reads them
            // as the contrary cells they are.
            const bool puntos_contrarios =
                c->puntos_literales().cuenta > 0 && k.lectura && *k.lectura != calidad::Lectura::punto_decimal;
            for (std::size_t i = 0; i < n; ++i) {
                lado = calidad::LadoCelda::propia;
                switch (c->tipo(i)) {
                    case TipoCelda::nulo: break;
                    case TipoCelda::entero:
                        if (const double x = static_cast<double>(c->entero(i)); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    case TipoCelda::real:
                        if (puntos_contrarios) anotar_fila(k.filas_contrarias, i);
                        if (const double x = c->real(i); calidad::numero_plausible(x)) v[i] = x;
                        break;
                    default: {
                        const bool de_otra = convenciones.de_otra_linea(i);
                        const auto x = calidad::leer_numero(c->celda(i), moneda, k, &lado, de_otra, i).numero;
                        if (x) v[i] = *x;
                        // Each count keeps one of its own cells as its example.
                        const auto contar = [&](calidad::Cuenta& cuenta, std::vector<std::int64_t>* filas) {
                            if (cuenta.n++ == 0) cuenta.ejemplo = calidad::ejemplo_de_numero(c->celda(i), moneda);
                            if (filas) anotar_fila(*filas, i);
                        };
                        if (lado == calidad::LadoCelda::contraria) anotar_fila(k.filas_contrarias, i);
                        else if (lado == calidad::LadoCelda::ambigua)
                            contar(k.leidas_ambiguas, &k.filas_leidas_ambiguas);
                        else if (lado == calidad::LadoCelda::linea) {
                            contar(k.de_su_linea, &k.filas_de_su_linea);
                            k.agrupadas_de_su_linea +=
                                c->texto(i).find(calidad::fila(*k.lectura).miles) != std::string_view::npos;
                        } else if (lado == calidad::LadoCelda::sin_miles)
                            contar(k.sin_miles_leidas, &k.filas_sin_miles);
                        else if (lado == calidad::LadoCelda::rechazada && k.lectura)
                            contar(k.rechazadas_leidas, &k.filas_rechazadas);
                        else if (lado == calidad::LadoCelda::otra_forma) {
                            if (k.otra_forma_leidas.n == 0 && x) k.como_otra_forma = texto_codigo(*x);
                            contar(k.otra_forma_leidas, &k.filas_otra_forma_leidas);
                            if (x) k.suma_otra_forma_leidas += *x;
                        } else if (lado == calidad::LadoCelda::aritmetica) {
                            // Read by the reading its line leaves it: the other
                            // one was refuted.
                            if (k.aritmetica_leidas.n == 0 && x) {
                                calidad::cada_lectura(calidad::Clase::numero, [&](const calidad::FilaLectura& f) {
                                    const auto y = calidad::interpretar_numero(c->celda(i), moneda, f.lectura).numero;
                                    if (y && *y != *x) k.aritmetica_refutada = f.lectura;
                                });
                                k.lazo_aritmetica = calidad::lazo_de(k, i);
                            }
                            contar(k.aritmetica_leidas, &k.filas_aritmetica);
                        } else if (lado == calidad::LadoCelda::refutada) {
                            if (k.aritmetica_sin_leer.n == 0) k.lazo_sin_leer = calidad::lazo_de(k, i);
                            contar(k.aritmetica_sin_leer, &k.filas_aritmetica_sin_leer);
                        } else if (lado == calidad::LadoCelda::indecisa) {
                            if (k.indecisas_leidas.n == 0) k.lazo_indecisas = calidad::lazo_de(k, i);
                            contar(k.indecisas_leidas, &k.filas_indecisas);
                        }
                    }
                }
                if (std::isnan(v[i]) && c->tipo(i) != TipoCelda::nulo) {
                    std::string texto = texto_escrito(c->celda(i));
                    const bool por_su_linea =
                        lado == calidad::LadoCelda::refutada || lado == calidad::LadoCelda::indecisa;
                    if (!texto.empty())
                        sin_leer.anotar(i, std::move(texto),
                                        (lado == calidad::LadoCelda::rechazada && k.lectura) || por_su_linea, lado);
                    // A derivation never stands where both readings of the
                    // written cell contradict it.
                    if (c->tipo(i) == TipoCelda::texto && lado != calidad::LadoCelda::propia)
                        if (const auto d = calidad::lecturas_de_celda(c->celda(i), moneda);
                            d.prueba.tipo == calidad::Prueba::Tipo::ambigua) {
                            std::vector<double> dos;
                            for (const auto& y : d.valor)
                                if (y) dos.push_back(*y);
                            if (dos.size() == 2) lecturas_sin_leer[campo].push_back({i, dos[0], dos[1]});
                        }
                }
            }
            opciones_numero(k, *c, moneda, convenciones);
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
    // A value derived from a line's other cells never stands where both
    // readings of its own written cell contradict it.
    for (const char* campo : {"precio_unitario", "costo_unitario", "costo_total"}) {
        const auto it = lecturas_sin_leer.find(campo);
        if (it == lecturas_sin_leer.end()) continue;
        std::vector<double>& v = num[campo];
        for (const SinLeer& x : it->second)
            if (!std::isnan(v[x.fila]) && !calidad::derivado_admitido(v[x.fila], x.una, x.otra)) v[x.fila] = NaN;
    }

    std::map<std::string, ColumnaCeldas> columnas;
    {
        ColumnaCeldas f("fecha");
        f.reservar(n, n * 10);
        if (const ColumnaCeldas* c = columna_de(dataframe, propuestas, "fecha")) {
            calidad::LecturaColumna& k = *convenciones.fecha;
            calidad::LectorFechas fechas(k.lectura);
            const RangoFechas rango = rango_fechas_admitidas();
            CeldasIlegibles& sin_leer = ilegibles["fecha"];
            sin_leer.columna = c->nombre();
            // The dates proving an order the column is not read by are read
            // by their only order, their first lines told; a column proving
            // several orders refuses its ambiguous dates.
            calidad::LadoCelda lado = calidad::LadoCelda::propia;
            for (std::size_t i = 0; i < n; ++i) {
                if (c->es_nulo(i)) {
                    f.agregar_nulo();
                    continue;
                }
                const Celda celda = c->celda(i);
                const auto& d = fechas.leer(celda, &lado);
                const bool admitida = d && *d >= rango.desde && *d <= rango.hasta;
                if (admitida) f.agregar_texto(*d);
                else f.agregar_nulo();
                if (lado == calidad::LadoCelda::contraria && admitida) anotar_fila(k.filas_contrarias, i);
                else if (lado == calidad::LadoCelda::rechazada && !d) anotar_fila(k.filas_rechazadas, i);
                if (!admitida) {
                    std::string texto = texto_escrito(celda);
                    if (!texto.empty())
                        sin_leer.anotar(i, std::move(texto), lado == calidad::LadoCelda::rechazada && !d, lado);
                }
            }
            opciones_fecha(k, *c, rango);
            liberador.liberar(c);
        } else {
            for (std::size_t i = 0; i < n; ++i) f.agregar_nulo();
        }
        columnas.emplace("fecha", std::move(f));
    }
    for (const auto& campo : campos_texto) {
        const ColumnaCeldas* c = columna_de(dataframe, propuestas, campo);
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
    r.atributos[ATRIBUTO_ILEGIBLES] = valores_ilegibles(r, ilegibles);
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

std::string_view derivacion(std::string_view campo) {
    for (const Derivado& d : DERIVADOS)
        if (d.campo == campo) return d.formula;
    return {};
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
