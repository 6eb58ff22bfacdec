#include "core/entrada/calidad_datos.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <cmath>
#include <cstdio>

#include "core/entrada/lectura_lineas.hpp"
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

using core::mapeador::columna_de;

namespace {

// The choices refused by the weighing: each field with its sentence.
using Rechazos = std::vector<std::pair<std::string, std::string>>;

// The error of a choice whose cells their lines refute beyond a handful.
std::string refutada_elegida(const std::string& campo, const ConvencionColumna& k) {
    const std::int64_t n = k.refutadas.n;
    const bool una = n == 1;
    return core::mapeador::nombre_campo(campo) + " (columna '" + k.columna + "'): no se puede leer " +
           (k.linea_elegida ? std::string("por línea") : "con " + std::string(fila(*k.lectura).palabras)) +
           ", la lectura elegida: " + core::plataforma::miles_entero(n) + (una ? " valor" : " valores") + " como '" +
           k.refutadas.ejemplo.texto + "'" + en_lineas(k.filas_refutadas, n) + (una ? " se leería" : " se leerían") +
           " con " + std::string(fila(k.lectura_refutada).palabras) + ", y " + diferirian(una, k.lazo_refutado) +
           ": más que unos pocos deslices.";
}

// The error of a choice that would read as thousands more than a handful of
// cells of a form none of the proofs standing for it shares, where no line
// shows them read so (ConvencionColumna::otra_forma of the choice).
std::string ajenas_elegidas_sin_leer(const std::string& campo, const ConvencionColumna& k) {
    const std::int64_t n = k.otra_forma;
    const bool una = n == 1;
    const Lectura l = *k.lectura;
    // The first of them, and their lines where none of their kind was read
    // by its line.
    // Those no tie of their line speaks of are counted by their own.
    const bool propias = k.lee_ajenas_propias, sin_lazo = k.otra_forma_sin_lazo;
    const Ejemplo& x = sin_lazo           ? k.sin_lazo.sin_leer.ejemplo
                       : !k.linea_elegida ? k.agrupadas[indice(l)].ejemplo
                       : propias          ? k.miles_propia_linea.ejemplo
                                          : k.ejemplo_miles_otra_linea;
    const std::vector<std::int64_t>& filas = sin_lazo           ? k.sin_lazo.filas
                                             : !k.linea_elegida ? k.filas_agrupadas[indice(l)]
                                             : propias          ? k.filas_miles_propia_linea
                                                                : k.filas_miles_otra_linea;
    const std::string lineas = sin_lazo || (k.ajenas_por_su_linea == 0 && !(propias && k.lee_ajenas_de_su_linea))
                                   ? en_lineas(filas, n)
                                   : std::string();
    return core::mapeador::nombre_campo(campo) + " (columna '" + k.columna + "'): no se puede leer " +
           (k.linea_elegida ? std::string("por línea") : "con " + std::string(fila(l).palabras)) +
           ", la lectura elegida: " + core::plataforma::miles_entero(n) + (una ? " valor" : " valores") + " como '" +
           x.texto + "'" + lineas + (una ? " tiene" : " tienen") +
           " una forma que ninguna de las pruebas de esa lectura comparte, y " +
           (una ? "su línea no muestra" : "sus líneas no muestran") + " que " + (una ? "sea miles" : "sean miles") +
           ": la lectura elegida no " + (una ? "lo lee" : "los lee") + ", y son más que unos pocos.";
}

// A few cells against the rest: at most one in PROPORCION_CONTRARIAS.
bool pocas(std::int64_t minoria, std::int64_t total) { return minoria > 0 && minoria * PROPORCION_CONTRARIAS <= total; }

// The reading `m` holds for `campo`, when it is one of the field's kind.
template <typename Mapa>
auto antecedente(const Mapa* m, std::string_view campo, Clase clase) -> std::optional<typename Mapa::mapped_type> {
    if (!m) return std::nullopt;
    const auto it = m->find(campo);
    if (it == m->end()) return std::nullopt;
    if constexpr (std::is_same_v<typename Mapa::mapped_type, Lectura>) {
        if (fila(it->second).clase != clase) return std::nullopt;
    } else {
        if (fila(it->second.lectura).clase != clase) return std::nullopt;
    }
    return it->second;
}

// What a column's own cells say before the file speaks: a reading they
// decide (firme), evidence split between readings (dividida,
// forma_dividida: `lectura` is the one with the more evidence), several
// proved with nothing to decide (mezcla), a few proofs among many cells read
// either way (escasa), a shape and nothing else (forma), cells read either
// way and no proof (ambiguas), or nothing to decide (nada).
enum class Voz : std::uint8_t { firme, dividida, forma_dividida, mezcla, escasa, forma, ambiguas, nada };
struct Propia {
    Voz voz = Voz::nada;
    std::optional<Lectura> lectura;
    // dividida: its readings are proved by as many cells each.
    bool empate = false;
};

// The readings a column's cells prove: the most proved (the first of the
// table on a tie), how many, and whether another is proved as often.
struct MasProbada {
    std::optional<Lectura> lectura;
    int probadas = 0;
    bool empate = false;
};

MasProbada mas_probada(const LecturaColumna& k) {
    MasProbada r;
    cada_lectura(k.clase, [&](const FilaLectura& f) {
        const std::int64_t n = k.pruebas_de(f.lectura);
        if (n == 0) return;
        ++r.probadas;
        if (r.lectura && n == k.pruebas_de(*r.lectura)) r.empate = true;
        else if (!r.lectura || n > k.pruebas_de(*r.lectura)) r.lectura = f.lectura, r.empate = false;
    });
    return r;
}

Propia propia(const LecturaColumna& k, std::optional<Lectura> forma) {
    const std::int64_t total = k.total();
    if (forma) {
        // Against its shape, a few proofs of another reading are slips, a
        // majority of proofs decides, anything between is split.
        const std::int64_t contra = k.en_contra(*forma), propias = k.pruebas_de(*forma);
        if (contra == 0 || pocas(contra, total)) return {propias > 0 ? Voz::firme : Voz::forma, *forma};
        if (contra <= k.ambiguas.n + propias) return {Voz::forma_dividida, *forma};
    }
    const auto [mayor, probadas, empate] = mas_probada(k);
    if (probadas > 1) {
        // Among cells read either way, contrary proofs beyond a handful may
        // be a second system's lines, whose ambiguous cells look like the
        // rest: the column is split, and read unasked only where its lines
        // tell each cell's system (Balanza::por_sus_celdas).
        const std::int64_t contra = k.en_contra(*mayor);
        if (pocas(contra, total) && (k.ambiguas.n == 0 || contra <= DESLICES)) return {Voz::firme, mayor};
        return {k.ambiguas.n > 0 ? Voz::dividida : Voz::mezcla, mayor, empate};
    }
    if (probadas == 1) return {k.ambiguas.n == 0 || !pocas(k.con_pruebas(), total) ? Voz::firme : Voz::escasa, mayor};
    return {k.ambiguas.n > 0 ? Voz::ambiguas : Voz::nada, std::nullopt};
}

// Whether the column's proofs contradict reading `l`: the cells proving
// other readings are more than a few slips, outnumber those standing for `l`
// (its proofs, and the cells of a shape suggesting it), and these are at
// most one in PROPORCION_UNICA of the two together. Between that and a
// majority the column is split, and each of its readings may be chosen.
// The cells whose lines refute `l` (`refutadas`) stand against
// it as proofs of the other reading do: each has one reading left.
bool contradicha(const LecturaColumna& k, Lectura l, std::int64_t forma_a_favor, std::int64_t refutadas = 0) {
    const std::int64_t contra = k.en_contra(l) + refutadas, a_favor = k.pruebas_de(l) + forma_a_favor;
    return contra > a_favor && !pocas(contra, k.total()) && a_favor * PROPORCION_UNICA <= contra + a_favor;
}

std::optional<Lectura> forma_de(const LecturaColumna& k) {
    return k.clase == Clase::numero ? lectura_de_forma(static_cast<const ConvencionColumna&>(k)) : std::nullopt;
}

bool admitida(const LecturaColumna& k, Lectura l, std::int64_t refutadas = 0) {
    return !contradicha(k, l, forma_de(k) == l ? k.ambiguas.n - refutadas : 0, refutadas);
}

// The reading most of the column's proofs prove, nothing on a tie or without proofs.
std::optional<Lectura> mayoria(const LecturaColumna& k) {
    const MasProbada m = mas_probada(k);
    return m.empate ? std::nullopt : m.lectura;
}

// The ambiguous cells `l` would read as its thousands group ("731.940") of
// a form none of the proofs standing for `l` shares
// (ConvencionColumna::forma_ajena): the column's own, and with `empresa`
// the forms of the company's loads read by `l`. Those its lines read by the
// other reading (`por_lineas`, where the column reads by them) are not
// counted.
std::int64_t de_otra_forma(const ConvencionColumna& k, Lectura l, bool por_lineas, bool empresa,
                           const ConvencionColumna* otra = nullptr) {
    if (!k.forma_ajena(l, empresa, otra)) return 0;
    // Those their line reads alone, or the system their line proves, are
    // no doubt.
    std::int64_t n = k.agrupadas[indice(l)].n - (k.lectura == l ? k.miles_por_su_linea + k.sin_lazo.por_su_linea : 0);
    if (por_lineas && k.de_su_linea_admitida(false)) n -= k.ambiguas_otra_linea - k.miles_otra_linea;
    return std::max<std::int64_t>(n, 0);
}

// Whether read by `l` the column would take for thousands groups cells of
// the form its contrary proofs, more than a handful, write decimals in
// ("22.368" beside "261.96" for the decimal comma): amounts a thousand times
// the rest. (Cells of a form none of its proofs shares are the form rule's,
// asked on every road once the column is read.)
bool miles_contra_decimales(const LecturaColumna& k, Lectura l) {
    if (k.clase != Clase::numero) return false;
    return miles_contra_decimales(static_cast<const ConvencionColumna&>(k), l, Motivo::unica) > 0;
}

// A reading the file's own proofs contradict: dates in months its proofs
// do not show, amounts a thousand times the rest, beyond a handful of cells
// of a form none of its proofs shares. It is never read unasked nor
// suggested.
bool contra_el_archivo(const LecturaColumna& k, Lectura l) {
    return k.fuera_de_pruebas(l) || miles_contra_decimales(k, l);
}

// Whether the column's contrary proofs against `l` are a handful of slips.
bool deslices(const LecturaColumna& k, Lectura l) {
    const std::int64_t contra = k.en_contra(l);
    return contra <= DESLICES && contra * PROPORCION_UNICA <= k.con_pruebas();
}

// Whether `l` reads every ambiguous cell of the column as the other reading
// does: all are written as its thousands group, which the column's bare
// thousands read as decimals ("109.522" beside "2573,82"). Either system's
// lines are then read alike, and nothing is left to ask.
bool como_la_otra(const LecturaColumna& k, Lectura l) {
    if (k.clase != Clase::numero) return false;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    return n.ambiguas.n > 0 && n.agrupadas[indice(l)].n == n.ambiguas.n &&
           agrupadas_por(n, l, Motivo::unica) == ConvencionColumna::Agrupadas::decimal;
}

// Whether every reading reads each ambiguous cell of the number column as
// the others do: each reading takes the cells of its own thousands form by
// their decimal reading, since the column writes its amounts from 1,000
// without that mark ("22,368" and "22.368" beside "1706.5" and "2573,82").
bool leen_igual(const LecturaColumna& k) {
    if (k.clase != Clase::numero || k.ambiguas.n == 0) return false;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    bool igual = true;
    cada_lectura(Clase::numero, [&](const FilaLectura& f) {
        igual = igual && (n.agrupadas[indice(f.lectura)].n == 0 ||
                          agrupadas_por(n, f.lectura, Motivo::eleccion) == ConvencionColumna::Agrupadas::decimal);
    });
    return igual;
}

// Whether every line holding one of the column's ambiguous cells tells its
// system in its other number cells, `l` is the reading its lines are weighed
// against (the one most of its proofs prove), and the column's own cells
// admit the other reading of each cell its lines read so.
bool resuelta_por_lineas(const LecturaColumna& k, Lectura l) {
    if (k.clase != Clase::numero) return false;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    return n.ambiguas_sin_linea == 0 && mayoria(k) == l &&
           (n.miles_otra_linea == 0 || n.admite_por_linea(lectura_de_su_marca(l), true));
}

// A number column read by `l` reads its ambiguous cells on the other
// system's lines as those lines prove, whatever decided it (its own proofs,
// the file's other columns, the company's kept reading, agreeing weak
// evidence): where `l` is the reading its lines are weighed against
// (ConvencionColumna::sistema), and its own cells admit that system's
// reading of their form.
void por_sus_lineas(LecturaColumna& k, Lectura l) {
    if (k.clase != Clase::numero) return;
    auto& n = static_cast<ConvencionColumna&>(k);
    n.por_lineas = n.ambiguas_otra_linea > 0 && n.sistema == l &&
                   (n.miles_otra_linea < n.ambiguas_otra_linea || n.admite_por_linea(lectura_de_su_marca(l), true));
}

void decidir(LecturaColumna& k, Motivo m, std::optional<Lectura> l) {
    k.motivo = m;
    k.lectura = l;
}

void esperar(LecturaColumna& k, Motivo m, std::optional<Lectura> sugerida, Sugerencia por_que) {
    decidir(k, m, std::nullopt);
    k.sugerida = sugerida;
    k.sugerencia = por_que;
}

// The cells proving a reading other than `leida` are the column's contrary
// ones, with the first of the most proved as their example.
void contrarias_de(LecturaColumna& k, Lectura leida) {
    k.contrarias = {};
    std::int64_t mayor = 0;
    cada_lectura(k.clase, [&](const FilaLectura& f) {
        if (f.lectura == leida) return;
        const Cuenta& c = k.pruebas[indice(f.lectura)];
        k.contrarias.n += c.n;
        if (c.n > mayor) mayor = c.n, k.contrarias.ejemplo = c.ejemplo;
    });
}

// The user's choice, admitted: every cell read either way is read by it, and
// the cells proving another reading by their only reading. A cell on a line
// whose other cells prove the other system is no cell nothing contradicts:
// the choice does not reach it, its line reads it (por_sus_lineas).
void elegir(LecturaColumna& k, Lectura e) {
    decidir(k, Motivo::eleccion, e);
    contrarias_de(k, e);
    por_sus_lineas(k, e);
}

// The error of a choice most of its column's proofs contradict: their
// count, and an example of the reading most of them prove.
std::string texto_contradicha(const std::string& campo, const LecturaColumna& k, Lectura elegida) {
    std::optional<Lectura> probada;
    cada_lectura(k.clase, [&](const FilaLectura& f) {
        if (f.lectura != elegida && (!probada || k.pruebas_de(f.lectura) > k.pruebas_de(*probada))) probada = f.lectura;
    });
    const std::int64_t n = k.en_contra(elegida);
    const bool fecha = es_fecha(elegida);
    return core::mapeador::nombre_campo(campo) + " (columna '" + k.columna + "'): no se puede leer con " +
           std::string(fila(elegida).palabras) + (fecha ? ", el orden elegido: " : ", la lectura elegida: ") +
           core::plataforma::miles_entero(n) +
           (fecha ? (n == 1 ? " fecha" : " fechas") : (n == 1 ? " valor" : " valores")) + " como '" +
           k.ejemplo_de(*probada).texto + "' " + (n == 1 ? "prueba " : "prueban ") +
           std::string(fila(*probada).articulo) + ".";
}

// The reading of a kind the files separated by `separador` usually write.
std::optional<Lectura> de_separador(Clase clase, char separador) {
    std::optional<Lectura> r;
    cada_lectura(clase, [&](const FilaLectura& f) {
        if (!r && separador != '\0' && f.separador == separador) r = f.lectura;
    });
    return r;
}

// A column of the file as the weighing sees it: its field, its record, its
// shape and what its own cells say.
struct Pesada {
    std::string campo;
    LecturaColumna* k = nullptr;
    std::optional<Lectura> forma;
    Propia propia;
    // Still to be decided by the file, the company or weak evidence agreeing.
    bool pendiente = false;
    // Its own weak evidence: its shape or its few proofs.
    std::optional<Lectura> debil() const {
        return propia.voz == Voz::escasa || propia.voz == Voz::forma ? propia.lectura : std::nullopt;
    }
};

// A column's reading as the file's evidence for the others: what decided
// it, nothing where it decided nothing the others can lean on.
struct Voto {
    Lectura lectura;
    std::size_t columna;
    Fuente fuente;
    bool debil = false;  // the column's shape or few proofs, which decide nothing alone
};

std::optional<Voto> voto(const LecturaColumna& k, std::size_t j, bool empresa) {
    if (!k.lectura) return std::nullopt;
    if (k.motivo == Motivo::propias || k.motivo == Motivo::unica) return Voto{*k.lectura, j, Fuente::pruebas};
    // A choice by line reads the column by what most of its proofs prove.
    if (k.motivo == Motivo::eleccion && k.clase == Clase::numero &&
        static_cast<const ConvencionColumna&>(k).linea_elegida)
        return Voto{*k.lectura, j, Fuente::pruebas};
    if (k.motivo == Motivo::eleccion) return Voto{*k.lectura, j, Fuente::eleccion};
    if (empresa && k.motivo == Motivo::empresa && k.ambiguas.n > 0) return Voto{*k.lectura, j, Fuente::empresa};
    return std::nullopt;
}

// The readings heard for one column, with the first voice of each.
struct Voces {
    std::vector<Lectura> lecturas;
    void oir(Lectura l) {
        if (std::find(lecturas.begin(), lecturas.end(), l) == lecturas.end()) lecturas.push_back(l);
    }
    bool una() const { return lecturas.size() == 1; }
};

// Whether read by the company's kept reading `e` the column's cells would be
// thousands groups that nothing shows, where the company or the column
// writes its amounts from 1,000 without any mark: the company's reading and
// its own way of writing then point two ways. Where the company's kept
// forms write every amount with its decimals, a handful of such cells are a
// form none of them shares, the form rule's (left unread), no second voice.
bool miles_que_la_empresa_no_escribe(const LecturaColumna& k, const LecturaGuardada& e) {
    if (k.clase != Clase::numero) return false;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    const std::size_t i = indice(e.lectura);
    const std::int64_t pocas = e.decimales == true && !n.escribe_miles_sin_marca(e.lectura) ? DESLICES : 0;
    return n.agrupadas[i].n > pocas && n.agrupan[i] == 0 && (e.agrupa != true || n.escribe_miles_sin_marca(e.lectura));
}

// Whether a column's own proofs are none or a few (at most one in
// PROPORCION_CONTRARIAS of its cells proving or read either way): its lines
// are weighed against the file's system, not against them.
bool pocas_propias(const LecturaColumna& k) { return k.con_pruebas() == 0 || pocas(k.con_pruebas(), k.total()); }

// Whether a number column proving nothing, or a few cells only, has every
// ambiguous cell on a line that proves its system in its other cells, some
// of them the other system's: read as the file's system, each of those
// cells as its line, its few proofs by their only reading. Its few proofs
// are then no voice of their own.
bool sin_pruebas_por_sus_lineas(const LecturaColumna& k) {
    if (k.clase != Clase::numero || !pocas_propias(k)) return false;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    return n.sistema && n.ambiguas_sin_linea == 0 && n.ambiguas_otra_linea > 0;
}

// The columns of one kind of the file, weighed together (the date column
// alone is its kind), in the steps below, each of which leaves pending the
// columns it cannot decide:
// 1. preparar: each column's shape and what its own cells say;
// 2. por_sus_celdas: the user's choices (one most of its column's proofs
//    contradict is refused into `rechazos`), then the columns their own
//    proofs decide, those that mix readings, and those split beyond a few
//    slips (read by the one reading their proofs admit, else asked);
// 3. oir_archivo_y_empresa: each pending column hears, all before any is
//    decided, the file's columns its choices and proofs decided, the
//    company's kept reading and the weak evidence (shape, few proofs) of its
//    own and the other pending columns: one reading heard decides it, two
//    make it wait; a slip of its own never outweighs the company's reading;
// 4. por_columnas_de_la_empresa: the columns the company's reading decided
//    speak for the columns still pending;
// 5. por_evidencia_debil: a few proofs in one column and a shape or a few
//    proofs in another, agreeing, decide together; every other column
//    waits, its readings in the order its shape, another column's shape, a
//    ";" separator or the default suggest.
class Balanza {
public:
    Balanza(std::vector<Pesada>& columnas, const LecturasEmpresa* empresa, const LecturasCampo* elecciones,
            char separador, Rechazos& rechazos)
        : columnas_(columnas), empresa_(empresa), elecciones_(elecciones), separador_(separador), rechazos_(rechazos) {}

    void pesar() {
        preparar();
        por_sus_celdas();
        oir_archivo_y_empresa();
        por_columnas_de_la_empresa();
        por_evidencia_debil();
    }

private:
    std::vector<Pesada>& columnas_;
    const LecturasEmpresa* empresa_;
    const LecturasCampo* elecciones_;
    char separador_;
    Rechazos& rechazos_;

    std::optional<LecturaGuardada> de_empresa(const Pesada& c) const {
        return antecedente(empresa_, c.campo, c.k->clase);
    }

    // Whether the file's columns prove only readings other than `l`: a
    // suggestion never contradicts a proof the file holds.
    bool contradicha_por_el_archivo(Lectura l) const {
        bool de_l = false, de_otra = false;
        for (const Pesada& c : columnas_) {
            de_l = de_l || c.k->pruebas_de(l) > 0;
            de_otra = de_otra || c.k->en_contra(l) > 0;
        }
        return de_otra && !de_l;
    }

    void preparar() {
        for (Pesada& c : columnas_) {
            LecturaColumna& k = *c.k;
            k.motivo = Motivo::nada;
            k.lectura.reset();
            k.sugerida.reset();
            k.contradicha.reset();
            k.sugerencia = Sugerencia::omision;
            k.columna_fuente.clear();
            k.ejemplo_fuente.clear();
            k.lectura_fuente.reset();
            k.fuente_debil = false;
            k.empresa.reset();
            k.empresa_desoida = false;
            k.debil.reset();
            k.debil_forma = false;
            k.contrarias = {};
            if (k.clase == Clase::numero) {
                auto& n = static_cast<ConvencionColumna&>(k);
                n.agrupadas_leidas = ConvencionColumna::Agrupadas::miles;
                n.empresa_sin_miles = false;
                n.por_lineas = false;
                n.linea_elegida = false;
                n.otra_forma = 0;
                n.otra_forma_empresa = false;
                n.otra_forma_columna.clear();
                n.otra_forma_sin_lazo = false;
                n.lee_ajenas_propias = n.lee_ajenas_de_su_linea = false;
                n.lineas_leidas.reset();
                static_cast<LineasDeColumna&>(n) = {};
                const auto e = de_empresa(c);
                n.agrupa_empresa = e ? e->agrupa : std::optional<bool>();
                n.guardada = e;
            }
            c.forma = forma_de(k);
            c.propia = propia(k, c.forma);
            c.pendiente = false;
        }
    }

    // Decided by its own proofs: the company's other reading is outweighed.
    void por_sus_pruebas(Pesada& c, Motivo m, Lectura l) {
        LecturaColumna& k = *c.k;
        decidir(k, m, l);
        contrarias_de(k, l);
        // Its ambiguous cells on the other system's lines are that system's,
        // where its own cells admit that system's reading of them
        // (ConvencionColumna::de_su_linea_admitida).
        por_sus_lineas(k, l);
        if (const auto e = de_empresa(c); e && e->lectura != l) k.empresa = e, k.empresa_desoida = true;
    }

    void por_sus_celdas() {
        for (Pesada& c : columnas_) {
            LecturaColumna& k = *c.k;
            const Propia& p = c.propia;
            if (elecciones_ && elecciones_->por_linea.count(c.campo) > 0) {
                por_linea(c);
                continue;
            }
            if (const auto e = antecedente(elecciones_, c.campo, k.clase)) {
                if (contradicha(k, *e, c.forma == *e ? k.ambiguas.n : 0))
                    rechazos_.push_back({c.campo, texto_contradicha(c.campo, k, *e)});
                else elegir(k, *e);
                continue;
            }
            switch (p.voz) {
                case Voz::firme: por_sus_pruebas(c, Motivo::propias, *p.lectura); break;
                case Voz::mezcla: decidir(k, Motivo::mezcla, std::nullopt); break;
                case Voz::dividida:
                case Voz::forma_dividida: {
                    // Split proofs whose contrary side is a handful of slips,
                    // or whose every ambiguous cell sits on a line that tells
                    // its system, are read by the one reading they admit,
                    // unless the file's proofs contradict it; beyond slips the
                    // contrary proofs are a second system's lines, and the
                    // column is asked however the majority falls.
                    std::vector<Lectura> admitidas;
                    cada_lectura(k.clase, [&](const FilaLectura& f) {
                        if (admitida(k, f.lectura)) admitidas.push_back(f.lectura);
                    });
                    // Every cell read either way reads the same by each
                    // reading (the column groups no thousands with either
                    // mark): nothing is left to ask.
                    if (leen_igual(k) && !admitidas.empty()) {
                        const std::optional<Lectura> m = mayoria(k);
                        por_sus_pruebas(c, Motivo::unica, m && admitida(k, *m) ? *m : admitidas[0]);
                        break;
                    }
                    if (admitidas.size() == 1 && !contra_el_archivo(k, admitidas[0]) &&
                        (deslices(k, admitidas[0]) || resuelta_por_lineas(k, admitidas[0]) ||
                         como_la_otra(k, admitidas[0]))) {
                        por_sus_pruebas(c, Motivo::unica, admitidas[0]);
                        break;
                    }
                    // Dates of two orders beyond slips: either order misdates
                    // the other system's dates read either way, so none is
                    // suggested as if the file were of one.
                    const bool dos_sistemas = k.clase == Clase::fecha && p.voz == Voz::dividida && k.ambiguas.n > 0 &&
                                              p.lectura && k.en_contra(*p.lectura) > DESLICES;
                    const bool inclina = p.lectura && !(p.voz == Voz::dividida && p.empate) && !dos_sistemas;
                    const bool contra = inclina && contra_el_archivo(k, *p.lectura);
                    const std::optional<Lectura> sugerida = inclina && !contra ? p.lectura : std::nullopt;
                    if (p.voz == Voz::dividida) esperar(k, Motivo::dividida, sugerida, Sugerencia::pruebas);
                    else esperar(k, Motivo::forma_dividida, sugerida, Sugerencia::forma);
                    if (contra) k.contradicha = p.lectura;
                    break;
                }
                case Voz::nada: break;
                default: c.pendiente = true; break;
            }
        }
    }

    // The user's choice of reading the column by its lines, admitted where
    // every one of its ambiguous cells sits on a line that proves its system
    // (por_linea_admitida): the cells on the other system's lines by that
    // system's reading, the rest by the reading most of its proofs prove.
    void por_linea(Pesada& c) {
        LecturaColumna& k = *c.k;
        if (const std::string no = por_linea_rechazada(c.campo, k); !no.empty()) {
            rechazos_.push_back({c.campo, no});
            return;
        }
        auto& n = static_cast<ConvencionColumna&>(k);
        const Lectura l = *n.sistema;
        decidir(k, Motivo::eleccion, l);
        contrarias_de(k, l);
        n.por_lineas = n.ambiguas_otra_linea > 0;
        n.linea_elegida = true;
    }

    // Decided by `l` from outside its cells: its few proofs of `l` make it its own.
    void por(Pesada& c, Motivo m, Lectura l) {
        if (m != Motivo::acuerdo && c.propia.voz == Voz::escasa && c.propia.lectura == l) m = Motivo::propias;
        decidir(*c.k, m, l);
        contrarias_de(*c.k, l);
        // Its cells on the other system's lines are read as those lines
        // prove, whether or not it has proofs of its own.
        por_sus_lineas(*c.k, l);
        c.pendiente = false;
    }

    void fuente_de(Pesada& c, const Voto& v) {
        LecturaColumna& k = *c.k;
        const LecturaColumna& o = *columnas_[v.columna].k;
        k.columna_fuente = o.columna;
        k.lectura_fuente = v.lectura;
        k.fuente = v.fuente;
        k.fuente_debil = v.debil;
        k.ejemplo_fuente = o.pruebas_de(v.lectura) > 0 ? o.ejemplo_de(v.lectura).texto : o.ambiguas.ejemplo.texto;
    }

    // Evidence for two readings: the column waits, neither suggested.
    void discorde(Pesada& c, const std::optional<Voto>& v) {
        if (v) fuente_de(c, *v);
        c.k->debil = c.debil();
        c.k->debil_forma = c.propia.voz == Voz::forma;
        esperar(*c.k, Motivo::discorde, std::nullopt, Sugerencia::omision);
        c.pendiente = false;
    }

    // Whether the column's few proofs are a slip the company's kept reading
    // `e` outweighs: not where, read by `e`, its cells would be thousands
    // groups nothing shows (neither its cells nor the company's loads group
    // thousands), since then its proofs may be the file's own way of writing.
    static bool desliz_ante(const Pesada& c, const LecturaGuardada& e) {
        if (c.propia.voz != Voz::escasa) return false;
        if (c.k->clase != Clase::numero) return true;
        const auto& n = static_cast<const ConvencionColumna&>(*c.k);
        const std::size_t i = indice(e.lectura);
        return n.agrupadas[i].n == 0 || n.agrupan[i] > 0 || e.agrupa == true;
    }

    Voto voto_debil(std::size_t o) const {
        return Voto{*columnas_[o].debil(), o, columnas_[o].propia.voz == Voz::forma ? Fuente::forma : Fuente::pruebas,
                    true};
    }

    // The weak evidence of the file's other undecided columns (their shape,
    // their few proofs) decides nothing alone, but stands against a reading:
    // heard into `v`, the first voice saying other than `excepto` (or the
    // first) returned.
    std::optional<Voto> debiles_de_otras(std::size_t j, Voces& v, std::optional<Lectura> excepto) const {
        std::optional<Voto> r;
        for (std::size_t o = 0; o < columnas_.size(); ++o) {
            if (o == j || !columnas_[o].pendiente || sin_pruebas_por_sus_lineas(*columnas_[o].k)) continue;
            const auto d = columnas_[o].debil();
            // A slip the company's reading of its own column outweighs
            // stands against nothing.
            if (!d) continue;
            if (const auto e = de_empresa(columnas_[o]); e && desliz_ante(columnas_[o], *e)) continue;
            v.oir(*d);
            if (!r || (excepto && r->lectura == *excepto && *d != *excepto)) r = voto_debil(o);
        }
        return r;
    }

    void oir_archivo_y_empresa() {
        const std::size_t n = columnas_.size();
        // Each pending column with the file's first voice and the first voice
        // of another column's weak evidence against the rest.
        struct Oida {
            std::size_t j;
            std::optional<Voto> v, debil;
        };
        std::vector<Oida> oidas;
        std::vector<Voces> voces(n);
        for (std::size_t j = 0; j < n; ++j) {
            Pesada& c = columnas_[j];
            if (!c.pendiente) continue;
            Voces elegidas, probadas;
            std::optional<Voto> por_eleccion, por_pruebas;
            for (std::size_t o = 0; o < n; ++o) {
                if (o == j) continue;
                const auto w = voto(*columnas_[o].k, o, false);
                if (!w) continue;
                if (w->fuente == Fuente::eleccion) {
                    elegidas.oir(w->lectura);
                    if (!por_eleccion) por_eleccion = w;
                } else {
                    probadas.oir(w->lectura);
                    if (!por_pruebas) por_pruebas = w;
                }
            }
            // Its lines tell each of its cells' system: the file's proving
            // columns speak for it, those that mix both systems too.
            if (!por_eleccion && !por_pruebas && sin_pruebas_por_sus_lineas(*c.k)) {
                const Lectura l = *static_cast<const ConvencionColumna&>(*c.k).sistema;
                for (std::size_t o = 0; o < n && !por_pruebas; ++o)
                    if (o != j && columnas_[o].k->clase == Clase::numero && mayoria(*columnas_[o].k) == l)
                        por_pruebas = Voto{l, o, Fuente::pruebas}, probadas.oir(l);
            }
            Voces& todas = voces[j];
            for (const Lectura l : elegidas.lecturas) todas.oir(l);
            for (const Lectura l : probadas.lecturas) todas.oir(l);
            // A choice for another column sets the company's reading aside.
            std::optional<LecturaGuardada> e;
            if (!por_eleccion) e = de_empresa(c);
            if (e) c.k->empresa = e;
            // A slip of its own (a few proofs, at most one in
            // PROPORCION_CONTRARIAS) never outweighs the company's reading:
            // read by it, the slip is a contrary cell.
            if (const auto d = c.debil(); d && !(e && desliz_ante(c, *e)) && !sin_pruebas_por_sus_lineas(*c.k))
                todas.oir(*d);
            if (e) {
                todas.oir(e->lectura);
                // Read by the company's reading its cells would group
                // thousands the company, or the column, does not write.
                if (miles_que_la_empresa_no_escribe(*c.k, *e)) {
                    static_cast<ConvencionColumna&>(*c.k).empresa_sin_miles = true;
                    todas.oir(lectura_de_su_marca(e->lectura));
                }
            }
            const std::optional<Lectura> aparte = e ? std::optional<Lectura>(e->lectura) : c.debil();
            const std::optional<Voto> debil = debiles_de_otras(j, todas, aparte);
            oidas.push_back({j, por_eleccion ? por_eleccion : por_pruebas, debil});
        }
        for (const auto& [j, v, debil] : oidas) {
            Pesada& c = columnas_[j];
            if (voces[j].lecturas.size() > 1) {
                discorde(c, v ? v : debil);
            } else if (v) {
                por(c, Motivo::archivo, v->lectura);
                fuente_de(c, *v);
                // The company's other reading, set aside by a choice.
                if (const auto e = de_empresa(c); e && e->lectura != v->lectura)
                    c.k->empresa = e, c.k->empresa_desoida = true;
            } else if (c.k->empresa) {
                por(c, Motivo::empresa, c.k->empresa->lectura);
            }
        }
    }

    void por_columnas_de_la_empresa() {
        const std::size_t n = columnas_.size();
        std::vector<std::pair<std::size_t, Voto>> de_la_empresa;
        for (std::size_t j = 0; j < n; ++j) {
            Pesada& c = columnas_[j];
            if (!c.pendiente) continue;
            Voces oidas;
            std::optional<Voto> primera_voz;
            for (std::size_t o = 0; o < n; ++o) {
                if (o == j) continue;
                if (const auto w = voto(*columnas_[o].k, o, true); w && w->fuente == Fuente::empresa) {
                    oidas.oir(w->lectura);
                    if (!primera_voz) primera_voz = w;
                }
            }
            if (!primera_voz) continue;
            if (const auto d = c.debil()) oidas.oir(*d);
            debiles_de_otras(j, oidas, std::nullopt);
            if (oidas.una()) de_la_empresa.emplace_back(j, *primera_voz);
            else discorde(c, primera_voz);
        }
        for (const auto& [j, v] : de_la_empresa) {
            por(columnas_[j], Motivo::archivo, v.lectura);
            fuente_de(columnas_[j], v);
        }
    }

    void por_evidencia_debil() {
        const std::size_t n = columnas_.size();
        std::vector<std::size_t> debiles;
        bool una_voz = true, con_pruebas = false;
        for (std::size_t j = 0; j < n; ++j) {
            const Pesada& c = columnas_[j];
            if (!c.pendiente || !c.debil()) continue;
            if (!debiles.empty() && columnas_[debiles.front()].debil() != c.debil()) una_voz = false;
            con_pruebas = con_pruebas || c.propia.voz == Voz::escasa;
            debiles.push_back(j);
        }
        const bool acuerdo = una_voz && con_pruebas && debiles.size() >= 2;
        for (std::size_t j = 0; j < n; ++j) {
            Pesada& c = columnas_[j];
            if (!c.pendiente) continue;
            LecturaColumna& k = *c.k;
            const Propia& p = c.propia;
            // Another column's weak evidence: the one deciding with this, or
            // suggesting a reading to it.
            std::optional<Voto> otra_debil;
            for (const std::size_t o : debiles) {
                if (o == j) continue;
                if (una_voz) otra_debil = voto_debil(o);
                break;
            }
            if (acuerdo && otra_debil) {
                por(c, Motivo::acuerdo, otra_debil->lectura);
                fuente_de(c, *otra_debil);
                continue;
            }
            c.pendiente = false;
            switch (p.voz) {
                // A few proofs alone against many cells read either way suggest nothing.
                case Voz::escasa: esperar(k, Motivo::escasa, std::nullopt, Sugerencia::pruebas); break;
                case Voz::forma:
                    esperar(k, Motivo::sin_pruebas, *p.lectura, Sugerencia::forma);
                    contrarias_de(k, *p.lectura);
                    break;
                default:
                    // Another column's shape suggests; its few proofs, too
                    // weak for its own column, suggest nothing to another.
                    if (otra_debil && otra_debil->fuente == Fuente::forma) {
                        esperar(k, Motivo::sin_pruebas, otra_debil->lectura, Sugerencia::archivo);
                        fuente_de(c, *otra_debil);
                    } else if (const auto por_separador = de_separador(k.clase, separador_);
                               por_separador && !contradicha_por_el_archivo(*por_separador)) {
                        esperar(k, Motivo::sin_pruebas, *por_separador, Sugerencia::separador);
                    } else if (const Lectura omision = primera(k.clase); !contradicha_por_el_archivo(omision)) {
                        esperar(k, Motivo::sin_pruebas, omision, Sugerencia::omision);
                    } else {
                        esperar(k, Motivo::sin_pruebas, std::nullopt, Sugerencia::omision);
                    }
                    break;
            }
        }
    }
};

// What the reading of a decided number column does with its ambiguous cells
// written as its own thousands group (ConvencionColumna::Agrupadas): no cell
// is read as a thousands group that nothing shows.
void decidir_agrupadas(ConvencionColumna& k) {
    using Agrupadas = ConvencionColumna::Agrupadas;
    k.agrupadas_leidas = Agrupadas::miles;
    if (!k.lectura) return;
    const Lectura l = *k.lectura;
    k.agrupadas_leidas = agrupadas_por(k, l, k.motivo);
    if (k.agrupadas_leidas != Agrupadas::miles) return;
    // Nothing but its own proofs reads the column, and its contrary cells
    // write the decimals after the mark its reading takes for thousands: a
    // cell of that form is theirs as much as the column's, and is refused.
    const std::size_t i = indice(l);
    if (k.motivo == Motivo::propias && k.contrarias.n > 0 && k.pruebas_de(l) > 0 && k.decimales[i] > 0 &&
        k.agrupadas[i].n > 0 && lectura_de_forma(k) != l) {
        k.agrupadas_leidas = Agrupadas::rechazo;
        k.otra_forma = 0;  // refused as its contrary cells' form, and told so
        return;
    }
    // A handful of cells of a form none of its proofs shares (a choice's
    // are read as their lines read them; those no tie of their line speaks
    // of, by their line alone).
    if (k.otra_forma > 0 && !k.otra_forma_sin_lazo && k.motivo != Motivo::eleccion)
        k.agrupadas_leidas = Agrupadas::rechazo;
}

// The cells a choice would read as thousands of a form none of the proofs
// standing for it shares (the column's, the company's kept forms): a choice
// reads only what nothing contradicts, so its line reads each of them
// (core/entrada/lectura_lineas), told with their count, sum and lines where
// it shows them read so, left unread elsewhere. Read by line: those of its
// own reading's thousands form on its own lines, and, on the other system's
// lines, those of a form none of that system's proofs in the column writes.
void leer_ajenas_elegidas(ConvencionColumna& k) {
    using Agrupadas = ConvencionColumna::Agrupadas;
    const Lectura l = *k.lectura;
    const bool miles = agrupadas_por(k, l, Motivo::eleccion) == Agrupadas::miles;
    if (k.linea_elegida) {
        k.lee_ajenas_propias = miles && k.miles_propia_linea.n > 0 && k.forma_ajena(l, true);
        k.lee_ajenas_de_su_linea = k.miles_otra_linea > 0 && !k.comparte_por_linea(lectura_de_su_marca(l));
        return;
    }
    k.lee_ajenas_propias = miles && k.agrupadas[indice(l)].n > 0 && k.forma_ajena(l, true);
}

// How many cells a choice would read as thousands of a form no proof shares
// (leer_ajenas_elegidas).
std::int64_t ajenas_elegidas(const ConvencionColumna& k) {
    if (k.linea_elegida)
        return (k.lee_ajenas_propias ? k.miles_propia_linea.n : 0) +
               (k.lee_ajenas_de_su_linea ? k.miles_otra_linea : 0);
    if (!k.lee_ajenas_propias) return 0;
    // Those on the other system's lines are read as their line.
    const std::int64_t de_sus_lineas = k.de_su_linea_admitida(false) ? k.ambiguas_otra_linea - k.miles_otra_linea : 0;
    return std::max<std::int64_t>(k.agrupadas[indice(*k.lectura)].n - de_sus_lineas, 0);
}

// The reading of lines on every road (core/entrada/lectura_lineas): each
// line holding a cell of its tied amounts that reads two ways is read whole,
// by the combination of its cells' readings its amounts admit, as the
// columns read so far propose them. The cells of a column its lines refute
// are read by the reading their line leaves, or left unread where the line
// cannot tell which of its cells is wrong; a handful in a column are slips,
// told with their lines; more make it wait (Motivo::refutada), or refuse
// the choice they outweigh as contrary proofs would. A column waiting for
// it keeps what refuted its reading. Real exports carry no such factor.
// Returns whether a column came to wait, which changes what the others'
// lines say.
bool pesar_lineas_leidas(Convenciones& r, const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                         Rechazos& rechazos, bool decidir) {
    const std::vector<LineasDeColumna> cuentas = leer_lineas(r, origen, propuestas);
    bool cambio = false;
    for (std::size_t j = 0; j < r.numeros.size(); ++j) {
        auto& [campo, x] = r.numeros[j];
        if (!campo_de_linea(campo) || x.motivo == Motivo::refutada) continue;
        // A column that came to wait for its cells no tie speaks of keeps
        // those it was read against.
        const SinLazo sin_lazo = x.sin_lazo;
        static_cast<LineasDeColumna&>(x) = cuentas[j];
        if (!x.lectura) x.sin_lazo = sin_lazo;
        if (!decidir || x.espera() || x.refutadas.n <= DESLICES) continue;
        // A choice reads the cells its lines refute by the reading they
        // leave, as it reads contrary proofs by their only one: refused only
        // where they, with its contrary proofs, contradict it.
        if (x.motivo == Motivo::eleccion) {
            if (!admitida(x, *x.lectura, x.refutadas.n)) rechazos.push_back({campo, refutada_elegida(campo, x)});
            continue;
        }
        esperar(x, Motivo::refutada, std::nullopt, Sugerencia::omision);
        x.contrarias = {};
        x.por_lineas = false;
        cambio = true;
    }
    return cambio;
}

// The whole file weighed with the choices given.
void pesar(Convenciones& r, const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
           const LecturasEmpresa* empresa, const LecturasCampo* elecciones, char separador,
           Rechazos& rechazos_eleccion) {
    std::vector<Pesada> numeros;
    for (auto& [campo, k] : r.numeros) {
        k.dos_sistemas = r.segundo_sistema;
        numeros.push_back(Pesada{campo, &k, {}, {}, false});
    }
    Balanza(numeros, empresa, elecciones, separador, rechazos_eleccion).pesar();
    if (r.fecha) {
        std::vector<Pesada> fecha = {Pesada{"fecha", &*r.fecha, {}, {}, false}};
        Balanza(fecha, empresa, elecciones, separador, rechazos_eleccion).pesar();
    }
    // A column nothing needed to decide reads by what its proofs say.
    for (auto& [campo, k] : r.numeros)
        if (k.motivo == Motivo::nada) k.lectura = primera(Clase::numero);
    if (r.fecha && r.fecha->motivo == Motivo::nada) r.fecha->lectura = primera(Clase::fecha);
    // One rule for the cells of a form none of the proofs standing for the
    // column's reading shares, whatever road reads it: its own proofs (whether
    // or not they group their amounts), the company's kept reading (whose
    // proofs are the forms of the company's loads), the file's other columns,
    // its lines. They are no thousands of that reading: a handful are refused
    // and told, more make the column wait. A choice reads them only where
    // their lines show them read so (leer_ajenas_elegidas); the rest it
    // leaves unread, refused beyond a handful.
    // The file's other column whose reading decided a column: its proofs
    // stand for that reading.
    const auto fuente = [&](const ConvencionColumna& k) -> const ConvencionColumna* {
        if (k.motivo != Motivo::archivo && k.motivo != Motivo::acuerdo) return nullptr;
        for (const auto& [campo, o] : r.numeros)
            if (&o != &k && o.columna == k.columna_fuente) return &o;
        return nullptr;
    };
    for (auto& [campo, k] : r.numeros)
        if (k.lectura && k.motivo == Motivo::eleccion) leer_ajenas_elegidas(k);
    // What the lines say of each reading proposed.
    pesar_lineas_leidas(r, origen, propuestas, rechazos_eleccion, false);
    for (auto& [campo, k] : r.numeros) {
        if (!k.lectura || k.motivo == Motivo::nada) continue;
        if (k.motivo == Motivo::eleccion) {
            // Those its lines do not read are left unread: beyond a handful
            // the choice is refused. Where no proof of the file stands
            // against the form, the cells no tie of their line speaks of
            // still are of a form no proof of their own column shares.
            std::int64_t sin_leer = std::max<std::int64_t>(ajenas_elegidas(k) - k.ajenas_por_su_linea, 0);
            if (sin_leer == 0 && agrupadas_por(k, *k.lectura, Motivo::eleccion) == ConvencionColumna::Agrupadas::miles)
                sin_leer = k.sin_lazo.sin_leer.n, k.otra_forma_sin_lazo = sin_leer > 0;
            if (sin_leer == 0) continue;
            k.otra_forma = sin_leer;
            k.lectura_otra_forma = *k.lectura;
            if (k.pruebas_de(*k.lectura) == 0) k.otra_forma_empresa = true;
            if (sin_leer > DESLICES) rechazos_eleccion.push_back({campo, ajenas_elegidas_sin_leer(campo, k)});
            continue;
        }
        const Lectura l = *k.lectura;
        if (agrupadas_por(k, l, k.motivo) != ConvencionColumna::Agrupadas::miles) continue;
        std::int64_t otra = de_otra_forma(k, l, true, true, fuente(k));
        // A cell no tie of its line speaks of is read by its own column's
        // proofs only: the thousands the file's other columns, or its bare
        // whole amounts, would read in it are no form its column shows.
        if (otra == 0 && k.sin_lazo.sin_leer.n > 0) otra = k.sin_lazo.sin_leer.n, k.otra_forma_sin_lazo = true;
        if (otra == 0) continue;
        k.otra_forma = otra;
        k.lectura_otra_forma = l;
        if (k.pruebas_de(l) == 0 && !k.otra_forma_sin_lazo) {
            const ConvencionColumna* o = fuente(k);
            if (o && o->pruebas_de(l) > 0) k.otra_forma_columna = o->columna;
            else k.otra_forma_empresa = true;
        }
        if (otra <= DESLICES) continue;
        esperar(k, Motivo::otra_forma, std::nullopt, Sugerencia::omision);
        k.contrarias = {};
        k.por_lineas = false;
    }
    for (auto& [campo, k] : r.numeros) decidir_agrupadas(k);
    // A column the arithmetic makes wait reads none of its ambiguous cells:
    // the others' lines are weighed again without them.
    for (int vez = 0; vez < 3 && pesar_lineas_leidas(r, origen, propuestas, rechazos_eleccion, true); ++vez) {
    }
}

// What each line's number cells prove, against the reading most proofs of
// each column prove, and where each column's ambiguous cells lie: on lines
// of that reading, of the other, or on lines that tell neither. Weighed only
// where a column proves both readings: elsewhere no line tells a second
// system. A line proves the other system only by more than one of its cells,
// or where more than DESLICES lines prove it: a single cell typed the other
// way is a slip of that cell, and tells nothing of the line.
void pesar_lineas(Convenciones& r, const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas) {
    const bool dos = std::any_of(r.numeros.begin(), r.numeros.end(), [](const auto& c) {
        return c.second.pruebas_de(Lectura::punto_decimal) > 0 && c.second.pruebas_de(Lectura::coma_decimal) > 0;
    });
    if (!dos) return;
    // A column without proofs, or with a few only, is weighed against the
    // reading every other proving column of the file proves most, where they
    // agree on one.
    std::array<bool, CUANTAS_LECTURAS> mayores{};
    int cuantas = 0;
    for (const auto& [campo, k] : r.numeros)
        if (const auto m = mayoria(k); m && !pocas_propias(k) && !mayores[indice(*m)])
            mayores[indice(*m)] = true, ++cuantas;
    std::optional<Lectura> del_archivo;
    if (cuantas == 1)
        cada_lectura(Clase::numero, [&](const FilaLectura& f) {
            if (mayores[indice(f.lectura)]) del_archivo = f.lectura;
        });
    const std::size_t n = origen.filas();
    // Per line, its cells proving their column's reading and those proving the other.
    std::vector<std::uint8_t> propias(n, 0), otras(n, 0);
    // Per column, its ambiguous cells, each with whether the reading other
    // than its column's would read it as a thousands group.
    std::vector<std::vector<std::pair<std::uint32_t, bool>>> ambiguas(r.numeros.size());
    for (std::size_t j = 0; j < r.numeros.size(); ++j) {
        auto& [campo, k] = r.numeros[j];
        const ColumnaCeldas* c = columna_de(origen, propuestas, campo);
        const std::optional<Lectura> mayor = pocas_propias(k) && del_archivo ? del_archivo : mayoria(k);
        k.sistema = mayor;
        if (!c) continue;
        const bool moneda = MONETARIOS.count(campo) > 0;
        // A CSV reader keeps numeric a column of plain literals: its real
        // cells were written with a decimal point ("261.96"), each a proof
        // of the point as much as a text cell would be.
        const bool literales = c->puntos_literales().cuenta > 0;
        for (std::size_t i = 0; i < n && i < c->filas(); ++i) {
            Prueba p;
            if (c->tipo(i) == TipoCelda::real && literales) p = {Prueba::Tipo::una, Lectura::punto_decimal};
            else if (c->tipo(i) == TipoCelda::texto) p = probar_numero(c->celda(i), moneda);
            else continue;
            if (p.tipo == Prueba::Tipo::ambigua) {
                const bool miles = mayor && c->texto(i).find(fila(*mayor).decimal) != std::string_view::npos;
                ambiguas[j].emplace_back(static_cast<std::uint32_t>(i), miles);
            } else if (p.tipo == Prueba::Tipo::una && mayor) {
                std::uint8_t& cuenta = p.lectura == *mayor ? propias[i] : otras[i];
                if (cuenta < 2) ++cuenta;
            }
        }
    }
    std::int64_t de_la_otra = 0;
    for (std::size_t i = 0; i < n; ++i) de_la_otra += propias[i] == 0 && otras[i] > 0;
    r.segundo_sistema = de_la_otra > DESLICES;
    r.lineas.assign(n, LINEA_NADA);
    for (std::size_t i = 0; i < n; ++i) {
        if (propias[i] > 0) r.lineas[i] = otras[i] > 0 ? LINEA_MIXTA : LINEA_PROPIA;
        else if (otras[i] > 1 || (otras[i] == 1 && r.segundo_sistema)) r.lineas[i] = LINEA_OTRA;
    }
    for (std::size_t j = 0; j < r.numeros.size(); ++j) {
        ConvencionColumna& k = r.numeros[j].second;
        k.ambiguas_sin_linea = 0;
        k.ambiguas_otra_linea = 0;
        k.miles_otra_linea = 0;
        k.ejemplo_sin_linea.clear();
        k.ejemplo_miles_otra_linea = {};
        k.filas_miles_otra_linea.clear();
        k.miles_propia_linea = {};
        k.filas_miles_propia_linea.clear();
        const ColumnaCeldas* c = columna_de(origen, propuestas, r.numeros[j].first);
        const bool moneda = MONETARIOS.count(r.numeros[j].first) > 0;
        const auto anotar = [&](std::vector<std::int64_t>& filas, std::size_t i) {
            if (filas.size() < FILAS_AVISO) filas.push_back(TablaCeldas::fila_origen(i));
        };
        for (const auto& [i, miles] : ambiguas[j]) {
            const std::uint8_t l = r.lineas[i];
            if (l == LINEA_OTRA) {
                ++k.ambiguas_otra_linea;
                if (miles && k.miles_otra_linea++ == 0)
                    k.ejemplo_miles_otra_linea = ejemplo_de_numero(c->celda(i), moneda);
                if (miles) anotar(k.filas_miles_otra_linea, i);
            } else if (l == LINEA_PROPIA) {
                // Written as the thousands group of its column's reading.
                if (miles) continue;
                if (k.miles_propia_linea.n++ == 0)
                    k.miles_propia_linea.ejemplo = ejemplo_de_numero(c->celda(i), moneda);
                anotar(k.filas_miles_propia_linea, i);
            } else if (k.ambiguas_sin_linea++ == 0) {
                k.ejemplo_sin_linea = std::string(c->texto(i));
            }
        }
    }
}

}  // namespace

std::int64_t miles_contra_decimales(const ConvencionColumna& k, Lectura l, Motivo motivo) {
    if (agrupadas_por(k, l, motivo) == ConvencionColumna::Agrupadas::decimal) return 0;
    // Cells of a form none of its proofs shares are told as such (left
    // unread, or read by a choice and told with their sum).
    if (de_otra_forma(k, l, false, true) > 0) return 0;
    return k.decimales[indice(lectura_de_su_marca(l))] > DESLICES ? k.agrupadas[indice(l)].n : 0;
}

bool dos_ordenes(const LecturaColumna& k) {
    if (k.clase != Clase::fecha || k.motivo != Motivo::dividida || k.ambiguas.n == 0) return false;
    bool dos = true;
    cada_lectura(Clase::fecha, [&](const FilaLectura& f) { dos = dos && k.pruebas_de(f.lectura) > DESLICES; });
    return dos;
}

bool por_linea_admitida(const LecturaColumna& k) {
    if (k.clase != Clase::numero) return false;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    return n.ambiguas_sin_linea == 0 && n.sistema.has_value();
}

std::string por_linea_rechazada(const std::string& campo, const LecturaColumna& k) {
    if (por_linea_admitida(k)) return "";
    const std::string r =
        core::mapeador::nombre_campo(campo) + " (columna '" + k.columna + "'): no se puede leer " + "por línea: ";
    if (k.clase != Clase::numero) return r + "solo se lee por línea un campo numérico.";
    const auto& n = static_cast<const ConvencionColumna&>(k);
    if (n.ambiguas_sin_linea < 0)
        return r +
               "ninguna columna del archivo tiene a la vez valores que prueban el punto decimal y valores que prueban "
               "la coma decimal, así que ninguna línea prueba en sus otras columnas un sistema distinto del resto.";
    if (!n.sistema)
        return r + (n.con_pruebas() > 0
                        ? "tantos valores de la columna prueban una lectura como otra, así que nada dice cuál es el "
                          "sistema del resto de sus líneas."
                        : "la columna no prueba ninguna lectura y las columnas del archivo no prueban la misma, así "
                          "que nada dice cuál es el sistema del resto de sus líneas.");
    const bool una = n.ambiguas_sin_linea == 1;
    return r + core::plataforma::miles_entero(n.ambiguas_sin_linea) + (una ? " valor" : " valores") + " como '" +
           n.ejemplo_sin_linea + "' " + (una ? "está en una línea que no prueba" : "están en líneas que no prueban") +
           " su sistema en sus otras columnas.";
}

ConvencionColumna como_eleccion(const ConvencionColumna& k, Lectura l, bool por_linea) {
    ConvencionColumna e = k;
    e.opciones.clear();
    e.lectura = l;
    e.motivo = Motivo::eleccion;
    e.agrupadas_leidas = agrupadas_por(k, l, Motivo::eleccion);
    e.por_lineas = e.linea_elegida = por_linea;
    if (!por_linea) por_sus_lineas(e, l);
    leer_ajenas_elegidas(e);
    return e;
}

std::string lados(Lazo lazo) {
    switch (lazo) {
        case Lazo::precio: return "cantidad × precio unitario y la venta neta";
        case Lazo::costo: return "costo unitario × cantidad y el costo total";
        case Lazo::margen: return "el costo y la venta neta";
    }
    return "";
}

std::string diferirian(bool una, Lazo lazo) {
    return lados(lazo) + " de " + (una ? "su línea" : "sus líneas") + " diferirían en un factor de mil";
}

bool lectura_admitida(const ConvencionColumna& k, Lectura l, std::int64_t refutadas) {
    return admitida(k, l, refutadas);
}
bool lectura_admitida(const LecturaColumna& k, Lectura l) { return admitida(k, l); }

Convenciones detectar_convenciones(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                   const Antecedentes* antecedentes) {
    Convenciones r;
    for (const auto& clave : CAMPOS_DIAGNOSTICO()) {
        const ColumnaCeldas* col = columna_de(origen, propuestas, clave);
        if (!col) continue;
        if (clave == "fecha") r.fecha = detectar_orden(*col);
        else r.numeros.emplace_back(clave, detectar_convencion(*col, MONETARIOS.count(clave) > 0));
    }
    pesar_lineas(r, origen, propuestas);
    r.lineas_del_archivo = leer_lineas_del_archivo(origen, propuestas, r);
    const LecturasEmpresa* empresa = antecedentes ? &antecedentes->empresa : nullptr;
    const LecturasCampo* elecciones =
        antecedentes && !antecedentes->elecciones.empty() ? &antecedentes->elecciones : nullptr;
    char separador = '\0';
    if (const auto s = origen.atributos.find(core::plataforma::csv::ATRIBUTO_SEPARADOR);
        s != origen.atributos.end() && s->second.is_string() && s->second.get<std::string>().size() == 1)
        separador = s->second.get<std::string>()[0];
    Rechazos rechazos_eleccion;
    if (elecciones) {
        // A choice is kept for the company only where its column needed it:
        // where the file, weighed without any choice, leaves it waiting or
        // read by something other than its own cells.
        Convenciones sin_elegir = r;
        pesar(sin_elegir, origen, propuestas, empresa, nullptr, separador, rechazos_eleccion);
        pesar(r, origen, propuestas, empresa, elecciones, separador, rechazos_eleccion);
        const auto necesaria = [](const LecturaColumna& elegida, const LecturaColumna& sin) {
            return elegida.motivo == Motivo::eleccion && sin.motivo != Motivo::propias && sin.motivo != Motivo::unica &&
                   sin.motivo != Motivo::mezcla && sin.motivo != Motivo::nada;
        };
        const auto anotar = [&](LecturaColumna& elegida, const LecturaColumna& sin) {
            // A choice by line is for its file only.
            if (elegida.clase == Clase::numero && static_cast<const ConvencionColumna&>(elegida).linea_elegida) return;
            elegida.eleccion_necesaria = necesaria(elegida, sin);
            elegida.eleccion_probada = elegida.motivo == Motivo::eleccion &&
                                       (sin.motivo == Motivo::propias || sin.motivo == Motivo::unica) &&
                                       sin.lectura == elegida.lectura;
        };
        for (std::size_t j = 0; j < r.numeros.size(); ++j) anotar(r.numeros[j].second, sin_elegir.numeros[j].second);
        if (r.fecha) anotar(*r.fecha, *sin_elegir.fecha);
    } else {
        pesar(r, origen, propuestas, empresa, nullptr, separador, rechazos_eleccion);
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

namespace {

// Whether a load's column shows that the company groups thousands: it
// grouped them (a cell only grouping reads, or its groups read as such where
// its own cells or a choice showed grouping), or it wrote its amounts from
// 1,000 without any mark; nothing where it showed neither.
std::optional<bool> agrupa(const LecturaColumna& k) {
    if (k.clase != Clase::numero || !k.lectura) return std::nullopt;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    const std::size_t i = indice(*k.lectura);
    if (n.agrupan[i] > 0) return true;
    if (n.escribe_miles_sin_marca(*k.lectura)) return false;
    if (n.agrupadas[i].n > 0 && n.agrupadas_leidas == ConvencionColumna::Agrupadas::miles &&
        (k.motivo == Motivo::eleccion || lectura_de_forma(n) == k.lectura))
        return true;
    return std::nullopt;
}

// Whether a load's column, read by its reading, wrote every amount with its
// decimals after the reading's mark ("1.706,18", "706,18"): false where it
// wrote whole amounts (bare, a proof without decimals, or a cell read as a
// thousands group but by a choice), nothing where no proof of its reading
// showed either.
std::optional<bool> escribe_decimales(const LecturaColumna& k) {
    if (k.clase != Clase::numero || !k.lectura) return std::nullopt;
    const auto& n = static_cast<const ConvencionColumna&>(k);
    const Lectura l = *k.lectura;
    const std::size_t i = indice(l);
    if (n.sin_marca_menores > 0 || n.sin_marca_mayores > 0 || n.decimales[i] < n.pruebas_de(l)) return false;
    // The thousands a choice read are its own, no form of the company's: a
    // later file of that form is asked again, as this one was.
    if (k.motivo != Motivo::eleccion && n.agrupadas_leidas == ConvencionColumna::Agrupadas::miles &&
        n.agrupadas[i].n > n.agrupadas_de_su_linea)
        return false;
    if (n.pruebas_de(l) > 0) return true;
    return std::nullopt;
}

}  // namespace

LecturasCarga lecturas_de_carga(const Convenciones& c) {
    LecturasCarga r;
    const auto anotar = [&](const std::string& campo, const LecturaColumna& k) {
        if (k.espera()) r.por_elegir.push_back(campo);
        else if (!k.lectura) return;
        else if (k.motivo == Motivo::propias || k.motivo == Motivo::unica || k.eleccion_probada ||
                 (k.motivo == Motivo::acuerdo && k.pruebas_de(*k.lectura) > 0))
            r.guardadas[campo] = LecturaGuardada(*k.lectura, false, agrupa(k), escribe_decimales(k));
        else if (k.motivo == Motivo::eleccion && k.eleccion_necesaria)
            r.guardadas[campo] = LecturaGuardada(*k.lectura, true, agrupa(k), escribe_decimales(k));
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
    const char* campo_costo = columna_de(origen, propuestas, "costo_total")      ? "costo_total"
                              : columna_de(origen, propuestas, "costo_unitario") ? "costo_unitario"
                                                                                 : nullptr;
    for (const auto& clave : CAMPOS_DIAGNOSTICO()) {
        CampoCalidad f;
        const ColumnaCeldas* col = columna_de(origen, propuestas, clave);
        f.filas_totales = static_cast<std::int64_t>(n);
        f.mapeado = col != nullptr;
        if (col) f.columna_origen = col->nombre();
        const bool es_fecha = clave == "fecha";
        LectorFechas fechas(d.convenciones.lectura_fecha());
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
                    const Numero r = leer_numero(c, moneda, convencion, nullptr, d.convenciones.de_otra_linea(i), i);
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
    const ColumnaCeldas* origen_total = columna_de(origen, propuestas, "costo_total");
    const ColumnaCeldas* origen_unitario = columna_de(origen, propuestas, "costo_unitario");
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
                invalido =
                    invalido ||
                    leer_numero(v, true, *convencion, nullptr, diagnostico.convenciones.de_otra_linea(i), i).estado ==
                        Estado::INVALIDO;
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
