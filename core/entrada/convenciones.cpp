#include "core/entrada/convenciones.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "core/plataforma/fechas.hpp"

namespace core::calidad_datos_v3 {

using namespace core::plataforma;

std::int64_t LecturaColumna::en_contra(Lectura l) const {
    std::int64_t t = 0;
    cada_lectura(clase, [&](const FilaLectura& f) {
        if (f.lectura != l) t += pruebas_de(f.lectura);
    });
    return t;
}

std::int64_t LecturaColumna::con_pruebas() const {
    std::int64_t t = 0;
    for (const Cuenta& c : pruebas) t += c.n;
    return t;
}

std::int64_t LecturaColumna::total() const { return ambiguas.n + con_pruebas(); }

namespace {

// The month of a date "YYYY-MM-DD" as a count of months.
int mes_de(std::string_view fecha) {
    int anio = 0, mes = 0;
    std::from_chars(fecha.data(), fecha.data() + std::min<std::size_t>(4, fecha.size()), anio);
    if (fecha.size() >= 7) std::from_chars(fecha.data() + 5, fecha.data() + 7, mes);
    return anio * 12 + mes;
}

}  // namespace

bool LecturaColumna::en_meses_de_pruebas(std::string_view fecha) const {
    if (pruebas_desde.empty()) return true;
    // A proof writes a day after the 12th: the days up to the 12th of the
    // month before the first proof and after the last may hold no proof.
    const int mes = mes_de(fecha);
    return mes >= mes_de(pruebas_desde) - 1 && mes <= mes_de(pruebas_hasta) + 1;
}

bool LecturaColumna::fuera_de_pruebas(Lectura l) const {
    if (clase != Clase::fecha || pruebas_desde.empty() || ambiguas_desde[indice(l)].empty()) return false;
    return !en_meses_de_pruebas(ambiguas_desde[indice(l)]) || !en_meses_de_pruebas(ambiguas_hasta[indice(l)]);
}

bool ConvencionColumna::forma_ajena(Lectura l, bool empresa, const ConvencionColumna* otra) const {
    const std::size_t i = indice(l);
    bool alguna = false;
    for (const ConvencionColumna* k : {this, otra}) {
        if (!k) continue;
        if (k->sin_marca_menores > 0 || k->sin_marca_mayores > 0) return false;
        if (k->pruebas_de(l) == 0) continue;
        if (k->decimales[i] != k->pruebas_de(l)) return false;
        alguna = true;
    }
    if (empresa && guardada && guardada->lectura == l && guardada->decimales) {
        if (!*guardada->decimales) return false;
        alguna = true;
    }
    return alguna;
}

bool ConvencionColumna::forma_ajena_sin_lazo(Lectura l) const {
    const std::size_t i = indice(l);
    const bool de_la_empresa = guardada && guardada->lectura == l;
    if (pruebas_de(l) > decimales[i] || miles_mostrados[i] > 0 || agrupadas[i].n > agrupadas_redondas[i]) return false;
    if (de_la_empresa && guardada->decimales != true && guardada->agrupa == true) return false;
    return con_pruebas() > 0 || pruebas_en_el_archivo || (de_la_empresa && guardada->decimales == true);
}

bool ConvencionColumna::comparte_por_linea(Lectura l) const { return pruebas_de(l) > 0 && !forma_ajena(l, false); }

bool ConvencionColumna::admite_por_linea(Lectura otra, bool como_miles) const {
    if (!como_miles) return true;
    bool sin_miles = sin_marca_mayores > 0;
    cada_lectura(Clase::numero,
                 [&](const FilaLectura& f) { sin_miles = sin_miles || mayores_sin_miles[indice(f.lectura)] > 0; });
    return agrupan[indice(otra)] > 0 && !sin_miles && comparte_por_linea(otra);
}

bool ConvencionColumna::de_su_linea_admitida(bool como_miles) const {
    if (!por_lineas || !lectura) return false;
    const Lectura otra = lectura_de_su_marca(*lectura);
    // A choice by line reads every cell of the other system's lines as its
    // line; those of a form none of that system's proofs writes are told.
    return linea_elegida || admite_por_linea(otra, como_miles);
}

ConvencionColumna::Agrupadas agrupadas_por(const ConvencionColumna& k, Lectura l, Motivo motivo) {
    using Agrupadas = ConvencionColumna::Agrupadas;
    const std::size_t i = indice(l);
    if (k.agrupadas[i].n == 0 || k.agrupan[i] > 0) return Agrupadas::miles;
    if (k.escribe_miles_sin_marca(l)) return Agrupadas::decimal;
    if (k.agrupa_empresa == false && motivo != Motivo::eleccion) return Agrupadas::decimal;
    return Agrupadas::miles;
}

namespace {

// One more cell of a count; the first one is kept as its example.
template <typename F>
void anotar(Cuenta& c, F&& ejemplo) {
    if (c.n++ == 0) c.ejemplo = ejemplo();
}

// The same for a number proof, where one with decimals after the mark
// `decimal` replaces a first one with thousands only.
template <typename F>
void anotar_numero(Cuenta& c, std::string_view texto, char decimal, F&& ejemplo) {
    if (c.n++ == 0 ||
        (c.ejemplo.texto.find(decimal) == std::string::npos && texto.find(decimal) != std::string_view::npos))
        c.ejemplo = ejemplo();
}

// The reading a column's proofs alone say: the only one they prove, none
// where they prove several, the first of its kind where they prove none.
std::optional<Lectura> lectura_de_pruebas(const LecturaColumna& k) {
    std::optional<Lectura> r;
    int probadas = 0;
    cada_lectura(k.clase, [&](const FilaLectura& f) {
        if (k.pruebas_de(f.lectura) > 0 && ++probadas == 1) r = f.lectura;
    });
    if (probadas > 1) return std::nullopt;
    return r ? r : primera(k.clase);
}

}  // namespace

ConvencionColumna detectar_convencion(const ColumnaCeldas& columna, bool moneda) {
    ConvencionColumna r;
    r.columna = columna.nombre();
    r.clase = Clase::numero;
    for (std::size_t i = 0; i < columna.filas(); ++i) {
        const TipoCelda tipo = columna.tipo(i);
        if (tipo == TipoCelda::entero) {
            (std::abs(columna.entero(i)) < 1000 ? r.sin_marca_menores : r.sin_marca_mayores)++;
            continue;
        }
        if (tipo != TipoCelda::texto) continue;
        const std::string_view t = columna.texto(i);
        const FormaNumero x = forma_de_numero(t, moneda);
        const auto ejemplo = [&] { return ejemplo_de_numero(Celda::de_texto(t), moneda); };
        switch (x.tipo) {
            case FormaNumero::Tipo::nada: break;
            case FormaNumero::Tipo::sin_marca: (x.entero < 1000 ? r.sin_marca_menores : r.sin_marca_mayores)++; break;
            case FormaNumero::Tipo::prueba: {
                const std::size_t l = indice(x.lectura);
                anotar_numero(r.pruebas[l], t, fila(x.lectura).decimal, ejemplo);
                r.agrupan[l] += x.agrupa;
                r.decimales[l] += x.decimales;
                r.mayores_sin_miles[l] += x.mayor_sin_miles;
                cada_lectura(Clase::numero, [&](const FilaLectura& o) {
                    if (x.de_miles[indice(o.lectura)]) anotar(r.refutan[indice(o.lectura)], ejemplo);
                });
                break;
            }
            case FormaNumero::Tipo::ambigua:
                anotar(r.ambiguas, ejemplo);
                cada_lectura(Clase::numero, [&](const FilaLectura& f) {
                    if (!x.de_miles[indice(f.lectura)]) return;
                    anotar(r.agrupadas[indice(f.lectura)], ejemplo);
                    r.agrupadas_redondas[indice(f.lectura)] += x.redondo;
                    if (auto& filas = r.filas_agrupadas[indice(f.lectura)]; filas.size() < FILAS_AVISO)
                        filas.push_back(TablaCeldas::fila_origen(i));
                });
                break;
        }
    }
    // The real literals a CSV reader kept numeric follow the strict grammar.
    if (const PuntosLiterales& literales = columna.puntos_literales(); literales.cuenta > 0) {
        Cuenta& punto = r.pruebas[indice(Lectura::punto_decimal)];
        if (punto.n == 0 || punto.ejemplo.texto.find('.') == std::string::npos) {
            const Celda c = Celda::de_texto(literales.ejemplo);
            if (lecturas_de_celda(c, moneda).estado == Estado::VALIDO) punto.ejemplo = ejemplo_de_numero(c, moneda);
        }
        punto.n += literales.cuenta;
        r.decimales[indice(Lectura::punto_decimal)] += literales.cuenta;
    }

    r.lectura = lectura_de_pruebas(r);
    return r;
}

std::optional<Lectura> lectura_de_forma(const ConvencionColumna& k) {
    if (k.sin_marca_menores == 0 || k.sin_marca_mayores > 0) return std::nullopt;
    std::optional<Lectura> r;
    int formas = 0;
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        if (k.agrupadas[indice(f.lectura)].n == 0) return;
        ++formas;
        if (k.agrupadas[indice(f.lectura)].n >= MINIMO_FORMA && k.refutan[indice(f.lectura)].n == 0) r = f.lectura;
    });
    return formas == 1 ? r : std::nullopt;
}

namespace {

// How the road of `k` proposes to read an ambiguous cell whose text is `s`
// and whose readings are `d` (see proponer_ambigua).
PropuestaCelda propuesta(std::string_view s, const LecturasDeCelda& d, const ConvencionColumna& k, bool otra_linea) {
    PropuestaCelda p;
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        if (const auto v = d.valor[indice(f.lectura)]) {
            if (p.baja == 0 && p.alta == 0) p.baja = p.alta = *v;
            else if (std::fabs(*v) > std::fabs(p.alta)) p.alta = *v;
            else if (std::fabs(*v) < std::fabs(p.baja)) p.baja = *v;
        }
    });
    if (!k.lectura) {
        // Waiting for the choice, or read each by its only reading.
        p.lado = LadoCelda::rechazada;
        return p;
    }
    const bool agrupada = s.find(fila(*k.lectura).miles) != std::string_view::npos;
    using Agrupadas = ConvencionColumna::Agrupadas;
    // The other reading takes for thousands the mark this one reads as decimal.
    const bool miles_de_la_otra = s.find(fila(*k.lectura).decimal) != std::string_view::npos;
    Lectura por = *k.lectura;
    if (otra_linea && k.de_su_linea_admitida(miles_de_la_otra)) {
        // Its line proves the other system in more than a slip, and its own
        // column admits that reading of its form, or a choice by line reads
        // it so.
        por = lectura_de_su_marca(*k.lectura);
        p.lado = miles_de_la_otra && k.lee_ajenas_de_su_linea && !k.comparte_por_linea(por) ? LadoCelda::otra_forma
                                                                                            : LadoCelda::linea;
    } else if (agrupada && k.agrupadas_leidas == Agrupadas::rechazo) {
        p.lado = LadoCelda::rechazada;
    } else if (agrupada && k.agrupadas_leidas == Agrupadas::decimal) {
        p.lado = LadoCelda::sin_miles;
        por = lectura_de_su_marca(*k.lectura);
    } else {
        p.lado = agrupada && k.lee_ajenas_propias ? LadoCelda::otra_forma : LadoCelda::ambigua;
    }
    p.por = por;
    p.leido = d.valor[indice(por)];
    if (p.lado != LadoCelda::rechazada) p.x = p.leido;
    return p;
}

}  // namespace

std::optional<PropuestaCelda> proponer_ambigua(std::string_view texto, const LecturasDeCelda& d,
                                               const ConvencionColumna& k, bool otra_linea) {
    if (d.prueba.tipo != Prueba::Tipo::ambigua) return std::nullopt;
    return propuesta(texto, d, k, otra_linea);
}

std::optional<PropuestaCelda> proponer_ambigua(const Celda& valor, bool moneda, const ConvencionColumna& k,
                                               bool otra_linea) {
    if (valor.tipo != TipoCelda::texto) return std::nullopt;
    return proponer_ambigua(valor.texto, lecturas_de_celda(valor, moneda), k, otra_linea);
}

LecturaColumna detectar_orden(const ColumnaCeldas& columna) {
    LecturaColumna r;
    r.columna = columna.nombre();
    r.clase = Clase::fecha;
    // A history repeats a few thousand date texts over its lines.
    std::unordered_map<std::string_view, Prueba> vistas;
    for (std::size_t i = 0; i < columna.filas(); ++i) {
        if (columna.tipo(i) != TipoCelda::texto) continue;
        const std::string_view t = columna.texto(i);
        auto it = vistas.find(t);
        if (it == vistas.end()) {
            const LecturasDeFecha d = lecturas_de_fecha(t);
            it = vistas.emplace(t, d.prueba).first;
            // Each distinct text is weighed once: its example is taken here.
            const auto ejemplo = [&] { return ejemplo_de_fecha(t, d); };
            if (d.prueba.tipo == Prueba::Tipo::una && r.pruebas_de(d.prueba.lectura) == 0)
                r.pruebas[indice(d.prueba.lectura)].ejemplo = ejemplo();
            else if (d.prueba.tipo == Prueba::Tipo::ambigua && r.ambiguas.n == 0) r.ambiguas.ejemplo = ejemplo();
            // The span its proofs show, and what each reading makes of its
            // ambiguous dates.
            const auto extender = [](std::string& desde, std::string& hasta, const std::optional<Fecha>& f) {
                if (!f) return;
                const std::string x = texto_iso(*f);
                if (desde.empty() || x < desde) desde = x;
                if (hasta.empty() || x > hasta) hasta = x;
            };
            if (d.prueba.tipo == Prueba::Tipo::una) {
                extender(r.pruebas_desde, r.pruebas_hasta, d.fecha(std::nullopt));
            } else if (d.prueba.tipo == Prueba::Tipo::ambigua) {
                cada_lectura(Clase::fecha, [&](const FilaLectura& f) {
                    extender(r.ambiguas_desde[indice(f.lectura)], r.ambiguas_hasta[indice(f.lectura)],
                             d.fecha(f.lectura));
                });
            }
        }
        const Prueba& p = it->second;
        if (p.tipo == Prueba::Tipo::una) ++r.pruebas[indice(p.lectura)].n;
        else if (p.tipo == Prueba::Tipo::ambigua) ++r.ambiguas.n;
    }
    r.lectura = lectura_de_pruebas(r);
    return r;
}

const ConvencionColumna& Convenciones::de(std::string_view campo) const {
    static const ConvencionColumna por_omision = [] {
        ConvencionColumna k;
        k.lectura = primera(Clase::numero);
        return k;
    }();
    for (const auto& [k, c] : numeros)
        if (k == campo) return c;
    return por_omision;
}

ConvencionColumna* Convenciones::numero(std::string_view campo) {
    for (auto& [k, c] : numeros)
        if (k == campo) return &c;
    return nullptr;
}

bool Convenciones::de_otra_linea(std::size_t i) const { return i < lineas.size() && lineas[i] == LINEA_OTRA; }

const LecturaColumna* Convenciones::columna(std::string_view campo) const {
    if (campo == "fecha") return fecha ? &*fecha : nullptr;
    for (const auto& [k, c] : numeros)
        if (k == campo) return &c;
    return nullptr;
}

}  // namespace core::calidad_datos_v3
