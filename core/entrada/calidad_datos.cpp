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

// The choices refused by the weighing: each field with its sentence.
using Rechazos = std::vector<std::pair<std::string, std::string>>;

// A few cells against the rest: at most one in PROPORCION_CONTRARIAS.
bool pocas(std::int64_t minoria, std::int64_t total) { return minoria > 0 && minoria * PROPORCION_CONTRARIAS <= total; }

// The reading `m` holds for `campo`, when it is one of the field's kind.
std::optional<Lectura> antecedente(const LecturasCampo* m, std::string_view campo, bool fecha) {
    if (!m) return std::nullopt;
    const auto it = m->find(campo);
    if (it == m->end() || es_fecha(it->second) != fecha) return std::nullopt;
    return it->second;
}

constexpr Lectura otra(Lectura l) { return fila(l).otra; }

// What a column's own cells say before the file speaks: a reading they
// decide (firme), evidence split between the two (dividida, forma_dividida:
// `lectura` is the one suggested), both proved with nothing to decide
// (mezcla), a few proofs among many cells read either way (escasa), a
// shape and nothing else (forma), cells read either way and no proof
// (ambiguas), or nothing to decide (nada).
enum class Voz : std::uint8_t { firme, dividida, forma_dividida, mezcla, escasa, forma, ambiguas, nada };
struct Propia {
    Voz voz = Voz::nada;
    std::optional<Lectura> lectura;
};

// The cells of both kinds' readings, first of the two.
Propia propia(const LecturaColumna& k, Lectura primera, std::optional<Lectura> forma) {
    const Lectura segunda = otra(primera);
    const std::int64_t a = k.pruebas_de(primera), b = k.pruebas_de(segunda), total = k.total();
    if (forma) {
        // Against its shape, a few proofs of the other reading are slips, a
        // majority of proofs decides, anything between is split.
        const std::int64_t contra = k.pruebas_de(otra(*forma)), propias = k.pruebas_de(*forma);
        if (contra == 0 || pocas(contra, total)) return {propias > 0 ? Voz::firme : Voz::forma, *forma};
        if (contra <= k.ambiguas + propias) return {Voz::forma_dividida, *forma};
    }
    if (a > 0 && b > 0) {
        const Lectura mayor = a >= b ? primera : segunda;
        if (pocas(std::min(a, b), total)) return {Voz::firme, mayor};
        return {k.ambiguas > 0 ? Voz::dividida : Voz::mezcla, mayor};
    }
    if (a + b > 0) {
        const Lectura l = a > 0 ? primera : segunda;
        return {k.ambiguas == 0 || !pocas(a + b, total) ? Voz::firme : Voz::escasa, l};
    }
    return {k.ambiguas > 0 ? Voz::ambiguas : Voz::nada, std::nullopt};
}

// Whether most of a column's proofs contradict reading `l`: the cells
// proving the other reading outnumber those standing for `l` (its proofs,
// and the cells of a shape suggesting it), and are more than a few.
bool contradicha(const LecturaColumna& k, Lectura l, std::int64_t forma_a_favor) {
    const std::int64_t contra = k.pruebas_de(otra(l));
    return contra > k.pruebas_de(l) + forma_a_favor && !pocas(contra, k.total());
}

std::int64_t forma_a_favor(const ConvencionColumna& k, Lectura l) { return lectura_de_forma(k) == l ? k.ambiguas : 0; }

void decidir(LecturaColumna& k, Motivo m, std::optional<Lectura> l) {
    k.motivo = m;
    k.lectura = l;
}

void esperar(LecturaColumna& k, Motivo m, Lectura sugerida, Sugerencia por_que) {
    decidir(k, m, std::nullopt);
    k.sugerida = sugerida;
    k.sugerencia = por_que;
}

// The cells proving the reading other than `leida` are the column's
// contrary ones.
void contrarias_de(LecturaColumna& k, Lectura leida) {
    k.contrarias = k.pruebas_de(otra(leida));
    k.ejemplo_contrario = k.ejemplo_de(otra(leida));
}

// Under a column's reading an ambiguous cell with its grouping mark ("1,706"
// by the decimal point) is read as thousands. A column whose cells prove
// both readings, that writes its decimals after the other mark and never
// groups its thousands, by its proofs or by its shape, has no such
// thousands: those cells are of the contrary cells' shape and are refused.
void rechazos(ConvencionColumna& k) {
    if (!k.lectura) return;
    const bool punto = *k.lectura == Lectura::punto_decimal;
    const std::int64_t decimales = punto ? k.decimales_punto : k.decimales_coma;
    const std::int64_t agrupan = punto ? k.agrupan_coma : k.agrupan_punto;
    const std::int64_t ambiguas = punto ? k.ambiguas_coma : k.ambiguas_punto;
    if (decimales == 0 || agrupan > 0 || ambiguas == 0 || lectura_de_forma(k) == k.lectura) return;
    k.rechaza = punto ? ',' : '.';
    k.rechazadas = ambiguas;
    k.ejemplo_rechazado = punto ? k.ejemplo_ambiguo_coma : k.ejemplo_ambiguo_punto;
}

// The user's choice, admitted: every cell read either way is read by it, and
// the cells proving the other reading by their only reading.
void elegir(LecturaColumna& k, Lectura e) {
    decidir(k, Motivo::eleccion, e);
    contrarias_de(k, e);
}

// The error of a choice most of its column's proofs contradict.
std::string texto_contradicha(const std::string& campo, const LecturaColumna& k, Lectura elegida) {
    const Lectura o = otra(elegida);
    const std::int64_t n = k.pruebas_de(o);
    const bool fecha = es_fecha(elegida);
    return core::mapeador::nombre_campo(campo) + " (columna '" + k.columna + "'): no se puede leer con " +
           std::string(fila(elegida).palabras) + (fecha ? ", el orden elegido: " : ", la lectura elegida: ") +
           core::plataforma::miles_entero(n) +
           (fecha ? (n == 1 ? " fecha" : " fechas") : (n == 1 ? " valor" : " valores")) + " como '" + k.ejemplo_de(o) +
           "' " + (n == 1 ? "prueba " : "prueban ") + std::string(fila(o).articulo) + ".";
}

// A column's reading as the file's evidence for the others, with its
// example: what decided it, nothing where it decided nothing the others can
// lean on.
struct Voto {
    Lectura lectura;
    std::size_t columna;
    Fuente fuente;
};

std::optional<Voto> voto(const ConvencionColumna& k, std::size_t j, bool empresa) {
    if (!k.lectura) return std::nullopt;
    if (k.motivo == Motivo::propias) return Voto{*k.lectura, j, Fuente::pruebas};
    if (k.motivo == Motivo::eleccion) return Voto{*k.lectura, j, Fuente::eleccion};
    if (empresa && k.motivo == Motivo::empresa && k.ambiguas > 0) return Voto{*k.lectura, j, Fuente::empresa};
    return std::nullopt;
}

// The number columns of the file, weighed together. `elecciones`: the
// user's choices (a choice most of its column's proofs contradict is
// refused: its error is added to `rechazos`).
void pesar_numeros(std::vector<std::pair<std::string, ConvencionColumna>>& numeros, const LecturasCampo* empresa,
                   const LecturasCampo* elecciones, bool separador_coma, Rechazos& rechazos_eleccion) {
    const std::size_t n = numeros.size();
    std::vector<Propia> propias(n);
    for (std::size_t j = 0; j < n; ++j) {
        ConvencionColumna& k = numeros[j].second;
        propias[j] = propia(k, Lectura::punto_decimal, lectura_de_forma(k));
        k.motivo = Motivo::nada;
        k.lectura.reset();
        k.sugerida.reset();
    }
    const auto pendiente = [&](std::size_t j) {
        const ConvencionColumna& k = numeros[j].second;
        return k.motivo == Motivo::nada && !k.espera() &&
               (propias[j].voz == Voz::escasa || propias[j].voz == Voz::forma || propias[j].voz == Voz::ambiguas ||
                propias[j].voz == Voz::nada);
    };
    // The column's own cells, and the user's choices.
    for (std::size_t j = 0; j < n; ++j) {
        auto& [campo, k] = numeros[j];
        const Propia& p = propias[j];
        if (const auto e = antecedente(elecciones, campo, false)) {
            if (contradicha(k, *e, forma_a_favor(k, *e)))
                rechazos_eleccion.push_back({campo, texto_contradicha(campo, k, *e)});
            else elegir(k, *e);
            continue;
        }
        switch (p.voz) {
            case Voz::firme:
                decidir(k, Motivo::propias, p.lectura);
                contrarias_de(k, *p.lectura);
                if (k.contrarias > 0 && k.pruebas_de(*p.lectura) > 0 && lectura_de_forma(k) != p.lectura) rechazos(k);
                break;
            case Voz::mezcla: decidir(k, Motivo::mezcla, std::nullopt); break;
            case Voz::dividida: esperar(k, Motivo::dividida, *p.lectura, Sugerencia::pruebas); break;
            case Voz::forma_dividida: esperar(k, Motivo::forma_dividida, *p.lectura, Sugerencia::forma); break;
            default: break;
        }
    }
    // What the file's other columns say with one voice to a column that is
    // not decided yet (`mezcla`: they disagree).
    const auto voz_del_archivo = [&](std::size_t j, bool empresa, bool& mezcla) -> std::optional<Voto> {
        std::optional<Voto> v;
        mezcla = false;
        for (std::size_t o = 0; o < n; ++o) {
            if (o == j) continue;
            const auto w = voto(numeros[o].second, o, empresa);
            if (!w) continue;
            if (v && v->lectura != w->lectura) mezcla = true;
            if (!v) v = w;
        }
        if (mezcla) v.reset();
        return v;
    };
    // Decided by `l`: a shape against it yields to it, a few proofs against it
    // are read by their only reading.
    const auto por = [&](std::size_t j, Motivo m, Lectura l) {
        ConvencionColumna& k = numeros[j].second;
        const Propia& p = propias[j];
        if (m != Motivo::acuerdo && p.voz == Voz::escasa && p.lectura == l) m = Motivo::propias;
        if (p.voz == Voz::forma && p.lectura != l) k.forma_desoida = p.lectura;
        decidir(k, m, l);
        contrarias_de(k, l);
    };
    const auto fuente_de = [&](std::size_t j, const Voto& v) {
        ConvencionColumna& k = numeros[j].second;
        const ConvencionColumna& o = numeros[v.columna].second;
        k.columna_fuente = o.columna;
        k.fuente = v.fuente;
        k.ejemplo_fuente = o.pruebas_de(v.lectura) > 0 ? o.ejemplo_de(v.lectura) : o.ejemplo_ambiguo;
    };
    std::vector<bool> mezcla_fuerte(n, false);
    // What the file's decided columns say to those still pending, all heard
    // before any is decided: those decided by their own proofs or by a
    // choice, then (`empresa`) also those the company's reading decided.
    const auto oir_al_archivo = [&](bool empresa) {
        std::vector<std::pair<std::size_t, Voto>> del_archivo;
        for (std::size_t j = 0; j < n; ++j) {
            if (!pendiente(j) || mezcla_fuerte[j]) continue;
            bool mezcla = false;
            if (const auto v = voz_del_archivo(j, empresa, mezcla)) del_archivo.emplace_back(j, *v);
            mezcla_fuerte[j] = mezcla;
        }
        for (const auto& [j, v] : del_archivo) {
            por(j, Motivo::archivo, v.lectura);
            fuente_de(j, v);
        }
    };
    oir_al_archivo(false);
    // The company's kept reading, for a column the file leaves undecided.
    for (std::size_t j = 0; j < n; ++j)
        if (pendiente(j))
            if (const auto e = antecedente(empresa, numeros[j].first, false)) por(j, Motivo::empresa, *e);
    oir_al_archivo(true);
    // A few proofs in one column and a shape (or a few proofs) in another,
    // agreeing with nothing against them, decide together; alone, neither
    // does.
    std::vector<std::size_t> debiles;
    bool una_voz = true, con_pruebas = false;
    for (std::size_t j = 0; j < n; ++j) {
        if (!pendiente(j) || mezcla_fuerte[j]) continue;
        const Propia& p = propias[j];
        if (p.voz != Voz::escasa && p.voz != Voz::forma) continue;
        if (!debiles.empty() && propias[debiles.front()].lectura != p.lectura) una_voz = false;
        con_pruebas = con_pruebas || p.voz == Voz::escasa;
        debiles.push_back(j);
    }
    const bool acuerdo = una_voz && con_pruebas && debiles.size() >= 2;
    for (std::size_t j = 0; j < n; ++j) {
        if (!pendiente(j)) continue;
        ConvencionColumna& k = numeros[j].second;
        const Propia& p = propias[j];
        // Another column's weak evidence: the one deciding with this, or
        // suggesting a reading to it.
        std::optional<Voto> otra_debil;
        for (const std::size_t o : debiles) {
            if (o == j) continue;
            if (una_voz)
                otra_debil =
                    Voto{*propias[o].lectura, o, propias[o].voz == Voz::forma ? Fuente::forma : Fuente::pruebas};
            break;
        }
        if (acuerdo && p.voz != Voz::nada && otra_debil) {
            por(j, Motivo::acuerdo, otra_debil->lectura);
            fuente_de(j, *otra_debil);
            continue;
        }
        switch (p.voz) {
            case Voz::escasa: esperar(k, Motivo::escasa, *p.lectura, Sugerencia::pruebas); break;
            case Voz::forma:
                esperar(k, Motivo::sin_pruebas, *p.lectura, Sugerencia::forma);
                contrarias_de(k, *p.lectura);
                break;
            case Voz::ambiguas:
                if (otra_debil && !mezcla_fuerte[j]) {
                    esperar(k, Motivo::sin_pruebas, otra_debil->lectura, Sugerencia::archivo);
                    fuente_de(j, *otra_debil);
                } else {
                    esperar(k, Motivo::sin_pruebas, separador_coma ? Lectura::coma_decimal : Lectura::punto_decimal,
                            separador_coma ? Sugerencia::separador : Sugerencia::omision);
                }
                break;
            default: break;  // nothing to decide
        }
    }
    for (auto& [campo, k] : numeros)
        k.convencion = k.lectura ? convencion_de(*k.lectura) : ConvencionNumero::contradictoria;
}

// The date column: its proofs, the user's choice, then the company.
void pesar_fecha(OrdenColumna& k, std::optional<Lectura> empresa, std::optional<Lectura> eleccion,
                 Rechazos& rechazos_eleccion) {
    const Propia p = propia(k, Lectura::dia_primero, std::nullopt);
    k.motivo = Motivo::nada;
    k.lectura.reset();
    k.sugerida.reset();
    k.orden = OrdenFecha::sin_ambiguas;
    if (eleccion) {
        if (contradicha(k, *eleccion, 0)) {
            rechazos_eleccion.push_back({"fecha", texto_contradicha("fecha", k, *eleccion)});
            return;
        }
        elegir(k, *eleccion);
        k.orden = orden_de(*eleccion);
        return;
    }
    const bool ambas = k.pruebas_de(Lectura::dia_primero) > 0 && k.pruebas_de(Lectura::mes_primero) > 0;
    switch (p.voz) {
        case Voz::firme:
            // A few dates of the other order are the errors of their lines,
            // whatever the company did before.
            decidir(k, Motivo::propias, p.lectura);
            k.orden = ambas ? orden_estricto(*p.lectura) : orden_de(*p.lectura);
            contrarias_de(k, *p.lectura);
            k.contrarias_rechazadas = k.contrarias > 0;
            k.empresa_desoida = empresa && *empresa != *p.lectura;
            return;
        case Voz::mezcla: decidir(k, Motivo::mezcla, std::nullopt); return;
        case Voz::dividida: esperar(k, Motivo::dividida, *p.lectura, Sugerencia::pruebas); return;
        case Voz::escasa:
            // A few proofs among many dates read either way: against the
            // order the company proved they are the errors of their lines.
            if (!empresa) {
                esperar(k, Motivo::escasa, *p.lectura, Sugerencia::pruebas);
            } else if (*empresa == *p.lectura) {
                decidir(k, Motivo::propias, empresa);
                k.orden = orden_de(*empresa);
            } else {
                decidir(k, Motivo::empresa, empresa);
                k.orden = orden_estricto(*empresa);
                contrarias_de(k, *empresa);
                k.contrarias_rechazadas = true;
            }
            return;
        case Voz::ambiguas:
            if (empresa) {
                decidir(k, Motivo::empresa, empresa);
                k.orden = orden_de(*empresa);
            } else {
                esperar(k, Motivo::sin_pruebas, Lectura::dia_primero, Sugerencia::omision);
            }
            return;
        default: k.orden = orden_de(empresa.value_or(Lectura::dia_primero)); return;
    }
}

// The whole file weighed with the choices given.
void pesar(Convenciones& r, const LecturasCampo* empresa, const LecturasCampo* elecciones, bool separador_coma,
           Rechazos& rechazos_eleccion) {
    pesar_numeros(r.numeros, empresa, elecciones, separador_coma, rechazos_eleccion);
    if (r.fecha)
        pesar_fecha(*r.fecha, antecedente(empresa, "fecha", true), antecedente(elecciones, "fecha", true),
                    rechazos_eleccion);
}

}  // namespace

bool lectura_admitida(const ConvencionColumna& k, Lectura l) { return !contradicha(k, l, forma_a_favor(k, l)); }
bool lectura_admitida(const OrdenColumna& k, Lectura l) { return !contradicha(k, l, 0); }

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
    const LecturasCampo* elecciones =
        antecedentes && !antecedentes->elecciones.empty() ? &antecedentes->elecciones : nullptr;
    bool separador_coma = false;
    if (const auto s = origen.atributos.find(core::plataforma::csv::ATRIBUTO_SEPARADOR);
        s != origen.atributos.end() && s->second.is_string())
        separador_coma = s->second.get<std::string>() == ";";
    Rechazos rechazos_eleccion;
    if (elecciones) {
        // A choice is kept for the company only where its column needed it:
        // where the file, weighed without any choice, leaves it waiting or
        // read by something other than its own cells.
        Convenciones sin_elegir = r;
        pesar(sin_elegir, empresa, nullptr, separador_coma, rechazos_eleccion);
        pesar(r, empresa, elecciones, separador_coma, rechazos_eleccion);
        const auto necesaria = [](const LecturaColumna& elegida, const LecturaColumna& sin) {
            return elegida.motivo == Motivo::eleccion && sin.motivo != Motivo::propias &&
                   sin.motivo != Motivo::mezcla && sin.motivo != Motivo::nada;
        };
        for (std::size_t j = 0; j < r.numeros.size(); ++j)
            r.numeros[j].second.eleccion_necesaria = necesaria(r.numeros[j].second, sin_elegir.numeros[j].second);
        if (r.fecha) r.fecha->eleccion_necesaria = necesaria(*r.fecha, *sin_elegir.fecha);
    } else {
        pesar(r, empresa, nullptr, separador_coma, rechazos_eleccion);
    }
    if (!rechazos_eleccion.empty()) {
        std::string t;
        std::vector<std::string> campos;
        for (const auto& [campo, texto] : rechazos_eleccion) {
            t += (t.empty() ? "" : " ") + texto;
            campos.push_back(campo);
        }
        throw EleccionRechazada(t, std::move(campos));
    }
    return r;
}

LecturasCarga lecturas_de_carga(const Convenciones& c) {
    LecturasCarga r;
    const auto anotar = [&](const std::string& campo, const LecturaColumna& k) {
        if (k.espera()) r.por_elegir.push_back(campo);
        else if (k.lectura &&
                 (k.motivo == Motivo::propias || (k.motivo == Motivo::acuerdo && k.pruebas_de(*k.lectura) > 0) ||
                  (k.motivo == Motivo::eleccion && k.eleccion_necesaria)))
            r.probadas[campo] = *k.lectura;
    };
    for (const auto& [campo, k] : c.numeros) anotar(campo, k);
    if (c.fecha) anotar("fecha", *c.fecha);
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
