#include "core/entrada/calidad_datos.hpp"

#include <SQLiteCpp/Statement.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/plataforma/csv.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/similitud.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/json.hpp"

namespace core::calidad_datos_v3 {

using namespace core::plataforma;

// ---- diagnosis --------------------------------------------------------------

const std::vector<std::string>& CAMPOS_DIAGNOSTICO() {
    static const std::vector<std::string> c = {"venta_neta",  "venta_bruta",    "venta_con_impuestos",
                                               "costo_total", "costo_unitario", "precio_unitario",
                                               "cantidad",    "tipo_cambio",    "fecha"};
    return c;
}

const std::vector<std::string>& ESTADOS_COSTO() {
    static const std::vector<std::string> e = {"COSTO_PRESENTE_VALIDO", "COSTO_CERO", "COSTO_VACIO", "COSTO_INVALIDO",
                                               "COSTO_NEGATIVO"};
    return e;
}

const CampoCalidad* CalidadDatos::campo(std::string_view clave) const {
    for (const auto& [k, v] : campos)
        if (k == clave) return &v;
    return nullptr;
}

nlohmann::ordered_json a_json(const CalidadDatos& c) {
    nlohmann::ordered_json j;
    j["version"] = c.version;
    j["filas_totales"] = c.filas_totales;
    j["fase"] = c.fase;
    nlohmann::ordered_json campos = nlohmann::ordered_json::object();
    for (const auto& [k, f] : c.campos) {
        nlohmann::ordered_json r;
        r["filas_totales"] = f.filas_totales;
        r["presentes"] = f.presentes;
        r["convertibles"] = f.convertibles;
        r["vacios"] = f.vacios;
        r["ceros"] = f.ceros;
        r["negativos"] = f.negativos;
        r["positivos"] = f.positivos;
        r["invalidos"] = f.invalidos;
        r["columna_origen"] = f.columna_origen ? nlohmann::ordered_json(*f.columna_origen) : nlohmann::ordered_json();
        r["mapeado"] = f.mapeado;
        r["muestra_filas_invalidas"] = f.muestra_filas_invalidas;
        r["cobertura_convertible_pct"] = f.cobertura_convertible_pct;
        campos[k] = std::move(r);
    }
    j["campos"] = std::move(campos);
    j["costo_mapeado"] = c.costo_mapeado;
    if (c.finalizado) {
        nlohmann::ordered_json cc = nlohmann::ordered_json::object();
        for (const auto& [k, n] : c.clasificacion_costo) cc[k] = n;
        j["clasificacion_costo"] = std::move(cc);
        j["fecha_corte_archivo"] =
            c.fecha_corte_archivo ? nlohmann::ordered_json(*c.fecha_corte_archivo) : nlohmann::ordered_json();
        j["derivaciones_existentes"] = c.derivaciones_existentes;
    }
    return j;
}

namespace {

const ColumnaCeldas* columna_origen(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                    std::string_view campo) {
    const auto nombre = core::mapeador::columna_mapeada(propuestas, campo);
    return nombre ? origen.buscar(*nombre) : nullptr;
}

}  // namespace

const ConvencionColumna& Convenciones::de(std::string_view campo) const {
    static const ConvencionColumna por_omision;
    for (const auto& [k, c] : numeros)
        if (k == campo) return c;
    return por_omision;
}

ConvencionColumna* Convenciones::numero(std::string_view campo) {
    for (auto& [k, c] : numeros)
        if (k == campo) return &c;
    return nullptr;
}

namespace {

// A few cells against the rest: at most one in PROPORCION_CONTRARIAS.
bool pocas(std::int64_t minoria, std::int64_t total) { return minoria > 0 && minoria * PROPORCION_CONTRARIAS <= total; }

// The reading `m` holds for `campo`, when it is one of the field's kind.
std::optional<Lectura> antecedente(const LecturasCampo* m, std::string_view campo, bool fecha) {
    if (!m) return std::nullopt;
    const auto it = m->find(campo);
    if (it == m->end() || es_fecha(it->second) != fecha) return std::nullopt;
    return it->second;
}

std::int64_t pruebas_de(const ConvencionColumna& k, ConvencionNumero c) {
    return c == ConvencionNumero::punto_decimal ? k.pruebas_punto : k.pruebas_coma;
}

// The reading the shape of a column's cells suggests: thousands grouping
// with the one mark its ambiguous cells carry, when at least MINIMO_FORMA of
// them carry it, none carries the other, and the amounts written without a
// mark are all under 1,000.
std::optional<ConvencionNumero> lectura_de_forma(const ConvencionColumna& k) {
    if (k.sin_marca_menores == 0 || k.sin_marca_mayores > 0) return std::nullopt;
    if (k.ambiguas_punto >= MINIMO_FORMA && k.ambiguas_coma == 0) return ConvencionNumero::coma_decimal;
    if (k.ambiguas_coma >= MINIMO_FORMA && k.ambiguas_punto == 0) return ConvencionNumero::punto_decimal;
    return std::nullopt;
}

// The reading a column's own proofs establish firmly enough to speak for the
// file: proofs of one reading that are not a few cells against many
// ambiguous ones, or a clear majority of proofs.
std::optional<ConvencionNumero> lectura_firme(const ConvencionColumna& k) {
    const std::int64_t p = k.pruebas_punto, c = k.pruebas_coma, total = p + c + k.ambiguas;
    if (p > 0 && c > 0) {
        if (!pocas(std::min(p, c), total)) return std::nullopt;
        return p >= c ? ConvencionNumero::punto_decimal : ConvencionNumero::coma_decimal;
    }
    if (p + c == 0 || (k.ambiguas > 0 && pocas(p + c, total))) return std::nullopt;
    return p > 0 ? ConvencionNumero::punto_decimal : ConvencionNumero::coma_decimal;
}

// What speaks for a column besides its own cells.
struct Respaldo {
    ConvencionNumero convencion;
    FuenteLectura fuente;
    std::string columna, ejemplo;  // the file's column that proved it
};

// The cells proving `c` are the column's contrary ones.
void contrarias_de(ConvencionColumna& k, ConvencionNumero c) {
    const bool punto = c == ConvencionNumero::punto_decimal;
    k.contrarias = punto ? k.pruebas_punto : k.pruebas_coma;
    k.ejemplo_contrario = punto ? k.ejemplo_punto : k.ejemplo_coma;
}

// Under a column's reading an ambiguous cell with its grouping mark ("1,706"
// by the decimal point) is read as thousands. A column whose cells prove
// both readings, that writes its decimals after the other mark and never
// groups its thousands, by its proofs or by its shape, has no such
// thousands: those cells are of the contrary cells' shape and are refused.
void rechazos(ConvencionColumna& k) {
    if (k.convencion == ConvencionNumero::contradictoria) return;
    const bool punto = k.convencion == ConvencionNumero::punto_decimal;
    const std::int64_t decimales = punto ? k.decimales_punto : k.decimales_coma;
    const std::int64_t agrupan = punto ? k.agrupan_coma : k.agrupan_punto;
    const std::int64_t ambiguas = punto ? k.ambiguas_coma : k.ambiguas_punto;
    if (decimales == 0 || agrupan > 0 || ambiguas == 0 || lectura_de_forma(k) == k.convencion) return;
    k.rechaza = punto ? ',' : '.';
    k.rechazadas = ambiguas;
    k.ejemplo_rechazado = punto ? k.ejemplo_ambiguo_coma : k.ejemplo_ambiguo_punto;
}

void aplicar(ConvencionColumna& k, const Respaldo& r) {
    k.convencion = r.convencion;
    k.fuente = r.fuente;
    k.columna_fuente = r.columna;
    k.ejemplo_fuente = r.ejemplo;
}

// The reading of one number column, the user's choice aside: its shape,
// weighed against the proofs of its own cells; its proofs; then, for a
// column they leave unproven (or thin), the file and the company.
void pesar_numero(ConvencionColumna& k, const std::optional<Respaldo>& archivo,
                  const std::optional<Respaldo>& empresa) {
    const std::int64_t p = k.pruebas_punto, c = k.pruebas_coma, total = p + c + k.ambiguas;
    k.fuente = FuenteLectura::columna;
    if (const auto forma = k.forma_desoida ? std::optional<ConvencionNumero>{} : lectura_de_forma(k)) {
        const std::int64_t contra = pruebas_de(k, otra_convencion(*forma)), propias = pruebas_de(k, *forma);
        if (contra == 0 || pocas(contra, total)) {
            // The shape holds: a few proofs against it are slips, each read
            // by the only reading it has.
            k.convencion = *forma;
            if (propias == 0) k.fuente = FuenteLectura::forma;
            if (contra > 0) contrarias_de(k, otra_convencion(*forma));
            return;
        }
        if (contra <= k.ambiguas + propias) {
            k.duda = Duda::forma;
            k.convencion = ConvencionNumero::contradictoria;
            return;
        }
        // A majority of proofs decides, as if the column had no shape.
    }
    if (p > 0 && c > 0) {
        // Both readings proved: a few contrary cells are read by their own
        // proof; beyond a few, the cells that read either way wait for the
        // user, whatever the company did before.
        const ConvencionNumero mayor = p >= c ? ConvencionNumero::punto_decimal : ConvencionNumero::coma_decimal;
        if (pocas(std::min(p, c), total)) {
            k.convencion = mayor;
            contrarias_de(k, otra_convencion(mayor));
            rechazos(k);
            return;
        }
        k.convencion = ConvencionNumero::contradictoria;
        if (k.ambiguas > 0) k.duda = Duda::ambas;
        return;
    }
    if (p + c > 0) {
        const ConvencionNumero propia = p > 0 ? ConvencionNumero::punto_decimal : ConvencionNumero::coma_decimal;
        if (k.ambiguas == 0 || !pocas(p + c, total)) {
            k.convencion = propia;
            return;
        }
        // A few proving cells against many that read either way: what else
        // speaks decides, and nothing decides alone.
        const std::optional<Respaldo>& voz = archivo ? archivo : empresa;
        if (!voz) {
            k.duda = Duda::sola;
            k.convencion = ConvencionNumero::contradictoria;
        } else if (voz->convencion == propia) {
            k.convencion = propia;
        } else {
            contrarias_de(k, propia);
            aplicar(k, *voz);
        }
        return;
    }
    aplicar(k, archivo   ? *archivo
               : empresa ? *empresa
                         : Respaldo{ConvencionNumero::punto_decimal, FuenteLectura::supuesta, "", ""});
}

// A choice needed by the column: its evidence split or thin, or its cells
// that read either way resting on the default or the company's loads.
bool eleccion_necesaria(Duda duda, FuenteLectura fuente, std::int64_t ambiguas) {
    return duda != Duda::ninguna ||
           ((fuente == FuenteLectura::supuesta || fuente == FuenteLectura::empresa) && ambiguas > 0);
}

// The user's choice, always obeyed: every cell that reads either way is
// read by it, and the cells proving the other reading are refused.
void elegir_numero(ConvencionColumna& k, ConvencionNumero e) {
    k.eleccion_necesaria = eleccion_necesaria(k.duda, k.fuente, k.ambiguas);
    k.duda = Duda::ninguna;
    aplicar(k, Respaldo{e, FuenteLectura::eleccion, "", ""});
    k.forma_desoida.reset();
    k.rechaza = '\0';
    k.rechazadas = 0;
    k.ejemplo_rechazado.clear();
    contrarias_de(k, otra_convencion(e));
    k.contrarias_rechazadas = k.contrarias > 0;
}

// The order of the date column, the user's choice aside: its proofs, then,
// for a column they leave unproven, the company.
void pesar_fecha(OrdenColumna& k, std::optional<Lectura> empresa) {
    const std::int64_t d = k.pruebas_dia, m = k.pruebas_mes;
    k.fuente = FuenteLectura::columna;
    if (d > 0 && m > 0) {
        // The file's proofs decide: a few dates of the other order are the
        // errors of their lines, whatever the company did before; beyond a
        // few, the dates that read either way wait for the user.
        const Lectura mayor = d >= m ? Lectura::dia_primero : Lectura::mes_primero;
        k.empresa_desoida = empresa && *empresa != mayor;
        if (pocas(std::min(d, m), d + m)) {
            k.orden = orden_estricto(mayor);
            k.contrarias = std::min(d, m);
            k.ejemplo_contrario = mayor == Lectura::dia_primero ? k.ejemplo_mes : k.ejemplo_dia;
        } else {
            k.orden = OrdenFecha::sin_ambiguas;
            if (k.ambiguas > 0) k.duda = Duda::ambas;
        }
        return;
    }
    if (d > 0 || m > 0) {
        const Lectura propia = d > 0 ? Lectura::dia_primero : Lectura::mes_primero;
        const OrdenFecha orden = orden_de(propia);
        if (k.ambiguas == 0 || !pocas(d + m, d + m + k.ambiguas)) {
            k.orden = orden;
            k.empresa_desoida = empresa && *empresa != propia;
            return;
        }
        // A few proofs among many dates that read either way: against the
        // order the company proved they are the errors of their lines; with
        // nothing else speaking (a first load), the user decides.
        if (!empresa) {
            k.duda = Duda::sola;
            k.orden = OrdenFecha::sin_ambiguas;
        } else if (*empresa == propia) {
            k.orden = orden;
        } else {
            k.orden = orden_estricto(*empresa);
            k.fuente = FuenteLectura::empresa;
            k.contrarias = d + m;
            k.ejemplo_contrario = d > 0 ? k.ejemplo_dia : k.ejemplo_mes;
        }
        return;
    }
    if (empresa) {
        k.orden = orden_de(*empresa);
        k.fuente = FuenteLectura::empresa;
    } else {
        k.orden = OrdenFecha::dia_primero;
        k.fuente = FuenteLectura::supuesta;
    }
}

void elegir_fecha(OrdenColumna& k, Lectura e) {
    k.eleccion_necesaria = eleccion_necesaria(k.duda, k.fuente, k.ambiguas);
    k.duda = Duda::ninguna;
    k.fuente = FuenteLectura::eleccion;
    k.orden = orden_estricto(e);
    k.empresa_desoida = false;
    const bool dia = e == Lectura::dia_primero;
    k.contrarias = dia ? k.pruebas_mes : k.pruebas_dia;
    k.ejemplo_contrario = dia ? k.ejemplo_mes : k.ejemplo_dia;
}

}  // namespace

Convenciones detectar_convenciones(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                   const Antecedentes* antecedentes) {
    Convenciones r;
    for (const auto& clave : CAMPOS_DIAGNOSTICO()) {
        const ColumnaCeldas* col = columna_origen(origen, propuestas, clave);
        if (!col) continue;
        if (clave == "fecha") {
            r.fecha = detectar_orden(*col);
            r.fecha->columna = col->nombre();
        } else {
            r.numeros.emplace_back(clave, detectar_convencion(*col, MONETARIOS.count(clave) > 0));
        }
    }
    const LecturasCampo* empresa = antecedentes ? &antecedentes->empresa : nullptr;
    const LecturasCampo* elecciones = antecedentes ? &antecedentes->elecciones : nullptr;
    // The file's own evidence, before any column is weighed: what each
    // column's proofs establish firmly, and what its shape suggests.
    const std::size_t n = r.numeros.size();
    std::vector<std::optional<ConvencionNumero>> firmes(n), formas(n);
    for (std::size_t j = 0; j < n; ++j) {
        firmes[j] = lectura_firme(r.numeros[j].second);
        formas[j] = lectura_de_forma(r.numeros[j].second);
    }
    // The one reading the file's other columns agree on (`mezcla`: they
    // disagree), with the first column that says it.
    const auto del_archivo = [&](std::size_t j, const std::vector<std::optional<ConvencionNumero>>& lecturas,
                                 bool& mezcla) {
        std::optional<Respaldo> a;
        mezcla = false;
        for (std::size_t o = 0; o < n; ++o) {
            if (o == j || !lecturas[o]) continue;
            if (a && a->convencion != *lecturas[o]) mezcla = true;
            if (a) continue;
            const ConvencionColumna& otra_k = r.numeros[o].second;
            const bool coma = *lecturas[o] == ConvencionNumero::coma_decimal;
            const std::string& ejemplo = firmes[o]
                                             ? (coma ? otra_k.ejemplo_coma : otra_k.ejemplo_punto)
                                             : (coma ? otra_k.ejemplo_ambiguo_punto : otra_k.ejemplo_ambiguo_coma);
            a = Respaldo{*lecturas[o], FuenteLectura::archivo, otra_k.columna, ejemplo};
        }
        if (mezcla) a.reset();
        return a;
    };
    // A shape yields to the proofs of the other mark in the file's other
    // columns (three-decimal costs beside "261.96" are decimals); a column
    // read by its shape speaks, as a proof does, for the columns that have
    // neither proofs nor shape.
    std::vector<std::optional<ConvencionNumero>> voces = firmes;
    for (std::size_t j = 0; j < n; ++j) {
        if (!formas[j]) continue;
        bool mezcla = false;
        if (const auto a = del_archivo(j, firmes, mezcla); a && a->convencion != *formas[j]) {
            ConvencionColumna& k = r.numeros[j].second;
            k.forma_desoida = formas[j];
            k.columna_fuente = a->columna;
            k.ejemplo_fuente = a->ejemplo;
            formas[j].reset();
        } else if (!voces[j]) {
            voces[j] = formas[j];
        }
    }
    bool separador_coma = false;
    if (const auto s = origen.atributos.find(core::plataforma::csv::ATRIBUTO_SEPARADOR);
        s != origen.atributos.end() && s->second.is_string())
        separador_coma = s->second.get<std::string>() == ";";
    for (std::size_t j = 0; j < n; ++j) {
        auto& [campo, k] = r.numeros[j];
        const bool sin_evidencia = k.pruebas_punto + k.pruebas_coma == 0 && !formas[j];
        bool mezcla = false;
        std::optional<Respaldo> archivo = del_archivo(j, sin_evidencia ? voces : firmes, mezcla);
        if (!archivo && !mezcla && separador_coma)
            archivo = Respaldo{ConvencionNumero::coma_decimal, FuenteLectura::separador, "", ""};
        std::optional<Respaldo> de_empresa;
        if (const auto e = antecedente(empresa, campo, false))
            de_empresa = Respaldo{convencion_de(*e), FuenteLectura::empresa, "", ""};
        pesar_numero(k, archivo, de_empresa);
        if (const auto e = antecedente(elecciones, campo, false)) elegir_numero(k, convencion_de(*e));
    }
    if (r.fecha) {
        pesar_fecha(*r.fecha, antecedente(empresa, "fecha", true));
        if (const auto e = antecedente(elecciones, "fecha", true)) elegir_fecha(*r.fecha, *e);
    }
    return r;
}

LecturasCarga lecturas_de_carga(const Convenciones& c) {
    LecturasCarga r;
    for (const auto& [campo, k] : c.numeros) {
        if (k.duda != Duda::ninguna) {
            r.por_elegir.push_back(campo);
            continue;
        }
        const auto lectura = lectura_de(k.convencion);
        const bool probada = (k.fuente == FuenteLectura::columna && k.pruebas_punto + k.pruebas_coma > 0) ||
                             k.fuente == FuenteLectura::forma ||
                             (k.fuente == FuenteLectura::eleccion && k.eleccion_necesaria);
        if (lectura && probada) r.probadas[campo] = *lectura;
    }
    if (c.fecha) {
        const OrdenColumna& k = *c.fecha;
        if (k.duda != Duda::ninguna) {
            r.por_elegir.push_back("fecha");
        } else {
            const auto lectura = lectura_de(k.orden);
            const bool probada = (k.fuente == FuenteLectura::columna && k.pruebas_dia + k.pruebas_mes > 0) ||
                                 (k.fuente == FuenteLectura::eleccion && k.eleccion_necesaria);
            if (lectura && probada) r.probadas["fecha"] = *lectura;
        }
    }
    return r;
}

CalidadDatos diagnosticar_origen(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                 const Convenciones* convenciones) {
    CalidadDatos d;
    d.convenciones = convenciones ? *convenciones : detectar_convenciones(origen, propuestas);
    const std::size_t n = origen.filas();
    d.filas_totales = static_cast<std::int64_t>(n);
    // The field whose row states are kept: the one resumen_calidad() reports.
    const char* campo_costo = columna_origen(origen, propuestas, "costo_total")      ? "costo_total"
                              : columna_origen(origen, propuestas, "costo_unitario") ? "costo_unitario"
                                                                                     : nullptr;
    for (const auto& clave : CAMPOS_DIAGNOSTICO()) {
        CampoCalidad f;
        const ColumnaCeldas* col = columna_origen(origen, propuestas, clave);
        f.filas_totales = static_cast<std::int64_t>(n);
        f.mapeado = col != nullptr;
        if (col) f.columna_origen = col->nombre();
        const bool es_fecha = clave == "fecha";
        LectorFechas fechas(d.convenciones.orden_fecha());
        const bool moneda = MONETARIOS.count(clave) > 0;
        const ConvencionColumna& convencion = d.convenciones.de(clave);
        std::string* estados = campo_costo && clave == campo_costo ? &d.estados_costo : nullptr;
        if (estados) estados->reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            Estado estado;
            double x = 0;
            if (!col) {
                estado = Estado::VACIO;
            } else {
                const Celda c = col->celda(i);
                if (es_fecha) {
                    if (c.falta() || (c.tipo == TipoCelda::texto && recortar_vista(c.texto).empty()))
                        estado = Estado::VACIO;
                    else estado = fechas.leer(c) ? Estado::VALIDO : Estado::INVALIDO;
                } else {
                    const Numero r = leer_numero(c, moneda, convencion);
                    estado = r.estado;
                    if (r.numero) x = *r.numero;
                }
            }
            if (estado == Estado::VACIO) {
                ++f.vacios;
                if (estados) estados->push_back(COSTO_FILA_VACIO);
                continue;
            }
            ++f.presentes;
            if (estado == Estado::INVALIDO) {
                ++f.invalidos;
                if (f.muestra_filas_invalidas.size() < 20)
                    f.muestra_filas_invalidas.push_back(TablaCeldas::fila_origen(i));
                if (estados) estados->push_back(COSTO_FILA_INVALIDO);
                continue;
            }
            ++f.convertibles;
            if (es_fecha) continue;
            char e;
            if (x == 0) ++f.ceros, e = COSTO_FILA_CERO;
            else if (x < 0) ++f.negativos, e = COSTO_FILA_NEGATIVO;
            else ++f.positivos, e = COSTO_FILA_POSITIVO;
            if (estados) estados->push_back(e);
        }
        f.cobertura_convertible_pct =
            n ? core::plataforma::redondear(100.0 * static_cast<double>(f.convertibles) / static_cast<double>(n), 4)
              : 0.0;
        d.campos.emplace_back(clave, std::move(f));
    }
    d.costo_mapeado = d.campo("costo_total")->mapeado || d.campo("costo_unitario")->mapeado;
    return d;
}

TablaCeldas& finalizar_diagnostico(TablaCeldas& normalizado, const TablaCeldas& origen,
                                   const core::mapeador::Propuestas& propuestas, CalidadDatos& diagnostico) {
    const std::size_t n = normalizado.filas();
    const ColumnaCeldas& costo = normalizado.columna("costo_total");
    const ColumnaCeldas& fecha = normalizado.columna("fecha");
    const ColumnaCeldas* origen_total = columna_origen(origen, propuestas, "costo_total");
    const ColumnaCeldas* origen_unitario = columna_origen(origen, propuestas, "costo_unitario");
    std::int64_t cuentas[5] = {0, 0, 0, 0, 0};  // in ESTADOS_COSTO order
    ColumnaCeldas estados("estado_costo_v3");
    estados.reservar(n, n * 12);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = costo.real_o_nan(i);
        int k;
        if (!std::isnan(x)) {
            k = x > 0 ? 0 : x == 0 ? 1 : 4;
        } else {
            bool invalido = false;
            for (const auto& [c, convencion] :
                 {std::pair{origen_total, &diagnostico.convenciones.de("costo_total")},
                  std::pair{origen_unitario, &diagnostico.convenciones.de("costo_unitario")}}) {
                const Celda v = c && i < c->filas() ? c->celda(i) : Celda::nula();
                invalido = invalido || leer_numero(v, true, *convencion).estado == Estado::INVALIDO;
            }
            k = invalido ? 3 : 2;
        }
        ++cuentas[k];
        estados.agregar_texto(ESTADOS_COSTO()[static_cast<std::size_t>(k)]);
    }
    normalizado.agregar_columna(std::move(estados));
    diagnostico.clasificacion_costo.clear();
    for (std::size_t k = 0; k < 5; ++k) diagnostico.clasificacion_costo.emplace_back(ESTADOS_COSTO()[k], cuentas[k]);
    std::optional<std::string_view> maxima;
    for (std::size_t i = 0; i < n; ++i)
        if (fecha.tipo(i) == TipoCelda::texto && (!maxima || fecha.texto(i) > *maxima)) maxima = fecha.texto(i);
    diagnostico.fecha_corte_archivo =
        maxima ? std::optional<std::string>(std::string(maxima->substr(0, 10))) : std::nullopt;
    diagnostico.derivaciones_existentes = std::string(DERIVACIONES);
    diagnostico.finalizado = true;
    normalizado.atributos["calidad_datos_v3"] = a_json(diagnostico);
    if (!diagnostico.estados_costo.empty()) normalizado.atributos[ATRIBUTO_ESTADOS_COSTO] = diagnostico.estados_costo;
    return normalizado;
}

// ---- stored record ----------------------------------------------------------

void actualizar_detalle(SQLite::Database& con, std::int64_t carga_id, const std::string& campo,
                        const nlohmann::ordered_json& valor) {
    nlohmann::ordered_json detalle = nlohmann::ordered_json::object();
    {
        SQLite::Statement leer(con, "SELECT detalle_json FROM analisis_cargas WHERE carga_id=?");
        leer.bind(1, static_cast<int64_t>(carga_id));
        if (leer.executeStep() && !leer.getColumn(0).isNull()) {
            const std::string texto_guardado = leer.getColumn(0).getString();
            if (!texto_guardado.empty()) {
                detalle = leer_json(texto_guardado);
                if (!detalle.is_object())
                    throw ErrorValor("El detalle guardado de la carga " + std::to_string(carga_id) +
                                     " no es un objeto JSON.");
            }
        }
    }
    detalle[campo] = valor;
    SQLite::Statement escribir(con, "UPDATE analisis_cargas SET detalle_json=? WHERE carga_id=?");
    escribir.bind(1, json_por_defecto(detalle));
    escribir.bind(2, static_cast<int64_t>(carga_id));
    escribir.exec();
}

void registrar_calidad(SQLite::Database& con, std::int64_t carga_id, std::int64_t empresa_id,
                       const nlohmann::ordered_json& calidad) {
    if (calidad.is_null()) return;
    core::migrar_evolucion_comercial_v1::asegurar_esquema(con);
    SQLite::Statement fila(
        con, "INSERT OR IGNORE INTO analisis_cargas(carga_id,empresa_id,estado_analisis) VALUES (?,?,'PENDIENTE')");
    fila.bind(1, static_cast<int64_t>(carga_id));
    fila.bind(2, static_cast<int64_t>(empresa_id));
    fila.exec();
    actualizar_detalle(con, carga_id, "calidad_datos", calidad);
}

nlohmann::ordered_json costos_de_carga(std::string_view estados) {
    std::int64_t cuentas[5] = {0, 0, 0, 0, 0};  // vacío, inválido, cero, negativo, positivo
    for (const char e : estados) {
        switch (e) {
            case COSTO_FILA_VACIO: ++cuentas[0]; break;
            case COSTO_FILA_INVALIDO: ++cuentas[1]; break;
            case COSTO_FILA_CERO: ++cuentas[2]; break;
            case COSTO_FILA_NEGATIVO: ++cuentas[3]; break;
            default: ++cuentas[4]; break;
        }
    }
    const std::int64_t convertibles = cuentas[2] + cuentas[3] + cuentas[4];
    nlohmann::ordered_json r;
    r["lineas"] = static_cast<std::int64_t>(estados.size());
    r["presentes"] = convertibles + cuentas[1];
    r["convertibles"] = convertibles;
    r["vacios"] = cuentas[0];
    r["ceros"] = cuentas[2];
    r["negativos"] = cuentas[3];
    r["invalidos"] = cuentas[1];
    return r;
}

std::string resumen_calidad(const nlohmann::ordered_json& calidad) {
    if (calidad.is_null() || calidad.empty()) return "";
    const nlohmann::ordered_json* registro = nullptr;
    if (calidad.is_object() && calidad.contains(CLAVE_COSTOS_CARGA) && calidad[CLAVE_COSTOS_CARGA].is_object()) {
        registro = &calidad[CLAVE_COSTOS_CARGA];
    } else if (calidad.contains("campos")) {
        const auto& campos = calidad["campos"];
        for (const char* clave : {"costo_total", "costo_unitario"}) {
            if (campos.contains(clave) && campos[clave].value("mapeado", false)) {
                registro = &campos[clave];
                break;
            }
        }
    }
    if (!registro) return "Calidad de esta carga: no hay una columna de costos incorporada al análisis.";
    auto n = [&](const char* k) { return core::plataforma::miles_entero(registro->at(k).get<std::int64_t>()); };
    return "Calidad de costos de esta carga: " + n("presentes") + " presentes, " + n("convertibles") +
           " convertibles, " + n("ceros") + " ceros, " + n("vacios") + " vacíos, " + n("negativos") + " negativos y " +
           n("invalidos") + " inválidos.";
}

}  // namespace core::calidad_datos_v3
