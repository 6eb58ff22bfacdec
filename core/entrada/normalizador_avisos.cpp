// The notices of how a file was read, worded from the record of each column
// (calidad_datos_v3::LecturaColumna: its counts, its examples with what each
// reading makes of them, what decided it) and from the readings' table
// (LECTURAS): no example is read again to be told.
#include <algorithm>
#include <cctype>
#include <set>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/formato.hpp"

namespace core::normalizador {

using namespace core::plataforma;
namespace calidad = core::calidad_datos_v3;

namespace {

using calidad::Clase;
using calidad::Ejemplo;
using calidad::Fuente;
using calidad::Lectura;
using calidad::LecturaColumna;
using calidad::Motivo;
using core::mapeador::nombre_campo;

std::string lineas(std::int64_t n) { return miles_entero(n) + (n == 1 ? " línea" : " líneas"); }

std::string texto_json(const nlohmann::ordered_json& j, const char* clave) {
    return j.contains(clave) && j[clave].is_string() ? j[clave].get<std::string>() : std::string();
}

std::string palabras(Lectura l) { return std::string(calidad::fila(l).palabras); }
std::string articulo(Lectura l) { return std::string(calidad::fila(l).articulo); }

// The verbs of a notice: what will be done with the file, or, for a file of
// which nothing will be stored, what would be.
struct Verbos {
    Tiempo tiempo = Tiempo::antes;
    bool condicional() const { return tiempo == Tiempo::condicional; }
    std::string leera(bool una) const {
        return condicional() ? (una ? "se leería" : "se leerían") : (una ? "se leerá" : "se leerán");
    }
    std::string guardara(bool una) const {
        return condicional() ? (una ? "se guardaría" : "se guardarían") : (una ? "se guardará" : "se guardarán");
    }
};

std::string valores(std::int64_t n, const char* uno, const char* varios) {
    return miles_entero(n) + " " + (n == 1 ? uno : varios);
}
std::string celdas(std::int64_t n, bool fecha) {
    return fecha ? valores(n, "fecha", "fechas") : valores(n, "valor", "valores");
}
const char* prueba(std::int64_t n) { return n == 1 ? "prueba " : "prueban "; }

// "22.368 o 22368", "2017-01-12 o 2017-12-01": an example by each reading
// of its kind that reads it.
std::string por_cada_lectura(const Ejemplo& e, Clase clase) {
    std::string r;
    calidad::cada_lectura(clase, [&](const calidad::FilaLectura& f) {
        if (!e.por(f.lectura).empty()) r += (r.empty() ? "" : " o ") + e.por(f.lectura);
    });
    return r;
}

// What an example is by the first other reading that reads it.
std::string por_otra(const Ejemplo& e, Clase clase, Lectura l) {
    std::string r;
    calidad::cada_lectura(clase, [&](const calidad::FilaLectura& f) {
        if (r.empty() && f.lectura != l) r = e.por(f.lectura);
    });
    return r;
}

// The one reading a column's proofs show, where they show one.
std::optional<Lectura> probada(const LecturaColumna& k) {
    std::optional<Lectura> r;
    calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
        if (!r && k.pruebas_de(f.lectura) > 0) r = f.lectura;
    });
    return r;
}

// The reading other than `l` that most of the column's proofs show.
Lectura mas_probada_salvo(const LecturaColumna& k, Lectura l) {
    std::optional<Lectura> r;
    calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
        if (f.lectura != l && (!r || k.pruebas_de(f.lectura) > k.pruebas_de(*r))) r = f.lectura;
    });
    return r.value_or(l);
}

using calidad::en_lineas;

// " --leer fecha=mes_primero": the console's option for one reading.
std::string opcion_leer(const std::string& campo, Lectura l) {
    return " --leer " + campo + "=" + std::string(calidad::fila(l).nombre);
}

// "10 valores como '52.991' de líneas que prueban coma decimal": the
// ambiguous cells of the other system's lines an offer reads otherwise than
// their line.
std::string de_otras_lineas(const calidad::OpcionLectura& o) {
    return valores(o.otras_lineas, "valor", "valores") + " como '" + o.ejemplo_otras_lineas + "' " +
           (o.otras_lineas == 1 ? "de una línea que prueba " : "de líneas que prueban ") +
           std::string(calidad::fila(o.de_las_lineas).palabras);
}

// The console's option for one offer, by line or by a reading; a reading
// that reads the other system's lines otherwise than they prove says how
// many: " --leer costo_unitario=punto_decimal, que leería con punto decimal
// 10 valores como '52.991' de líneas que prueban coma decimal".
std::string opcion_leer(const std::string& campo, const calidad::OpcionLectura& o) {
    if (o.por_linea) return " --leer " + campo + "=" + std::string(calidad::POR_LINEA);
    return opcion_leer(campo, o.lectura) +
           (o.otras_lineas > 0 ? ", que leería con " + palabras(o.lectura) + " " + de_otras_lineas(o) : "");
}

// An offer's name after "Con", "Leer": "punto decimal", "por línea".
std::string nombre_opcion(const calidad::OpcionLectura& o) {
    return o.por_linea ? std::string("por línea") : "con " + palabras(o.lectura);
}

// The company's kept reading as a clause: "la que probó la última carga de
// la empresa", "el orden que se eligió en la última carga de la empresa".
std::string de_la_empresa(const calidad::LecturaGuardada& e) {
    const bool fecha = calidad::es_fecha(e.lectura);
    return std::string(fecha ? "el orden que " : "la que ") +
           (e.elegida ? "se eligió en la última carga de la empresa" : "probó la última carga de la empresa");
}

// The same as the subject of a sentence: "la última carga de la empresa
// probó el punto decimal", "en la última carga de la empresa se eligió …".
std::string empresa_dice(const calidad::LecturaGuardada& e) {
    return e.elegida ? "en la última carga de la empresa se eligió " + articulo(e.lectura)
                     : "la última carga de la empresa probó " + articulo(e.lectura);
}

// How another column of the file spoke for this one, after "se leerá con …".
std::string voz_de_otra(const LecturaColumna& k) {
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

// The same as the subject of a sentence: "la columna 'Costo' del archivo
// escribe los decimales con punto ('220.0464')".
std::string otra_dice(const LecturaColumna& k, const Verbos& t) {
    const Lectura l = *k.lectura_fuente;
    switch (k.fuente) {
        case Fuente::eleccion: return "la lectura elegida para la columna '" + k.columna_fuente + "' es " + palabras(l);
        case Fuente::empresa:
            return "la columna '" + k.columna_fuente + "' " + t.leera(true) + " con " + palabras(l) +
                   ", la que probó la última carga de la empresa";
        case Fuente::forma:
            return "la forma de la columna '" + k.columna_fuente + "' del archivo sugiere " + palabras(l) + " ('" +
                   k.ejemplo_fuente + "')";
        case Fuente::pruebas: break;
    }
    if (k.fuente_debil)
        return "unos pocos valores de la columna '" + k.columna_fuente + "' del archivo prueban " + articulo(l) +
               " ('" + k.ejemplo_fuente + "')";
    return "la columna '" + k.columna_fuente + "' del archivo escribe " + std::string(calidad::fila(l).escribe) +
           " ('" + k.ejemplo_fuente + "')";
}

// "todos los valores con punto llevan tres cifras después (60 valores como
// '1.706') y los 20 valores escritos sin punto son menores que 1,000": the
// shape of a column's cells as thousands grouping read by `l`.
std::string forma_de(const calidad::ConvencionColumna& k, Lectura l) {
    const calidad::FilaLectura& f = calidad::fila(l);
    const std::string marca(f.nombre_miles);
    const calidad::Cuenta& agrupadas = k.agrupadas[calidad::indice(l)];
    return "todos los valores con " + marca + " llevan tres cifras después (" +
           valores(agrupadas.n, "valor", "valores") + " como '" + agrupadas.ejemplo.texto + "') y los " +
           valores(k.sin_marca_menores, "valor", "valores") + " escritos sin " + marca + " son menores que 1,000";
}
std::string como_miles(Lectura l) {
    return ", como se escriben los miles con " + std::string(calidad::fila(l).nombre_miles);
}

// "la columna escribe valores con punto decimal (39 valores como '261.96')
// y con coma decimal (1 valor como '957,5775'), más que unos pocos de cada
// una": the readings a column's split proofs show.
std::string pruebas_divididas(const LecturaColumna& k) {
    const bool fecha = k.clase == Clase::fecha;
    std::string r = std::string("la columna escribe ") + (fecha ? "fechas" : "valores");
    bool primera = true;
    calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
        const std::int64_t n = k.pruebas_de(f.lectura);
        if (n == 0) return;
        r += std::string(primera ? " con " : " y con ") + std::string(f.palabras) + " (" + celdas(n, fecha) +
             " como '" + k.ejemplo_de(f.lectura).texto + "')";
        primera = false;
    });
    return r + (fecha ? ", más que unas pocas de cada orden" : ", más que unos pocos de cada una");
}

// "la columna escribe el día antes del mes (58 fechas como '25/12/2017'),
// salvo 2 deslices": a column read by the one reading its proofs admit whose
// contrary proofs are a handful of slips, each told below with its line
// ("" where they are more than slips).
std::string salvo_deslices(const LecturaColumna& k, Lectura l) {
    const std::int64_t c = k.en_contra(l);
    if (c > calidad::DESLICES) return "";
    const bool fecha = k.clase == Clase::fecha;
    return "la columna escribe " + std::string(calidad::fila(l).escribe) + " (" + celdas(k.pruebas_de(l), fecha) +
           " como '" + k.ejemplo_de(l).texto + "'), salvo " +
           (c == 1 ? std::string("un desliz") : valores(c, "", "deslices"));
}

// "9 valores como '22.368' admiten las dos lecturas (22.368 o 22368)".
std::string ambiguas_admiten(const LecturaColumna& k) {
    const bool fecha = k.clase == Clase::fecha;
    return celdas(k.ambiguas.n, fecha) + " como '" + k.ambiguas.ejemplo.texto + "'" +
           (k.ambiguas.n == 1 ? " admite" : " admiten") + (fecha ? " los dos órdenes" : " las dos lecturas") + " (" +
           por_cada_lectura(k.ambiguas.ejemplo, k.clase) + ")";
}

// "solo 1 fecha como '13/12/2017' prueba el día primero, contra 55 fechas
// que admiten los dos órdenes (como '12/01/2017': 2017-01-12 o 2017-12-01)".
std::string pocas_pruebas(const LecturaColumna& k, Lectura l, bool como_escribe, bool con_ejemplo = true) {
    const bool fecha = k.clase == Clase::fecha;
    const std::int64_t n = k.pruebas_de(l);
    return "solo " + celdas(n, fecha) + " como '" + k.ejemplo_de(l).texto + "' " + prueba(n) +
           (como_escribe && !fecha ? std::string("cómo escribe los decimales") : articulo(l)) + ", contra " +
           (fecha ? valores(k.ambiguas.n, "fecha que", "fechas que")
                  : valores(k.ambiguas.n, "valor que", "valores que")) +
           (k.ambiguas.n == 1 ? " admite" : " admiten") + (fecha ? " los dos órdenes" : " las dos lecturas") +
           (con_ejemplo
                ? " (como '" + k.ambiguas.ejemplo.texto + "': " + por_cada_lectura(k.ambiguas.ejemplo, k.clase) + ")"
                : std::string());
}

std::string ninguna_prueba(Clase clase) {
    return clase == Clase::fecha ? "ninguna fecha de la columna prueba si escribe primero el día o el mes"
                                 : "ninguna celda de la columna prueba cómo escribe los decimales";
}

// A column whose evidence speaks for two readings: each voice (its shape or
// few proofs, the file's other column, the company), those of the first
// voice's reading, then the others.
std::string voces_discordes(const LecturaColumna& k, const Verbos& t) {
    struct Voz {
        Lectura lectura;
        std::string texto;
    };
    std::vector<Voz> voces;
    const bool fecha = k.clase == Clase::fecha;
    std::string r;
    if (k.debil && k.debil_forma) {
        const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
        voces.push_back({*k.debil, forma_de(n, *k.debil) + como_miles(*k.debil)});
    } else if (k.debil) {
        voces.push_back({*k.debil, pocas_pruebas(k, *k.debil, false)});
    } else {
        r = ninguna_prueba(k.clase) + " y " + ambiguas_admiten(k) + "; ";
    }
    if (k.lectura_fuente) voces.push_back({*k.lectura_fuente, otra_dice(k, t)});
    if (k.empresa && k.fuente != Fuente::eleccion) voces.push_back({k.empresa->lectura, empresa_dice(*k.empresa)});
    if (k.empresa && k.clase == Clase::numero) {
        const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
        if (n.empresa_sin_miles) {
            const Lectura l = k.empresa->lectura;
            const std::string marca(calidad::fila(l).nombre_miles);
            const calidad::Cuenta& agrupadas = n.agrupadas[calidad::indice(l)];
            // What stands against the kept reading: the column's bare
            // thousands, the company's, or a store that does not record
            // whether the company groups them.
            const std::string quien =
                n.escribe_miles_sin_marca(l) ? "la columna escribe sin " + marca + " sus importes desde 1,000"
                : k.empresa->agrupa == false
                    ? "las cargas de la empresa escriben sin " + marca + " sus importes desde 1,000"
                    : "nada guardado dice si la empresa escribe " + marca + " de miles";
            voces.push_back({calidad::lectura_de_su_marca(l),
                             quien + ", y leídos con " + palabras(l) + " " + valores(agrupadas.n, "valor", "valores") +
                                 " como '" + agrupadas.ejemplo.texto + "' serían miles que nada muestra"});
        }
    }
    if (voces.empty()) return r;
    const Lectura primera = voces.front().lectura;
    std::string a, b;
    for (const Voz& v : voces) {
        std::string& lado = v.lectura == primera ? a : b;
        lado += (lado.empty() ? "" : " y ") + v.texto;
    }
    return r + a + (b.empty() ? "" : ", pero " + b) + ": la evidencia no es una, y no se sugiere " +
           (fecha ? "ningún orden" : "ninguna lectura");
}

// ", en un archivo que junta líneas de dos sistemas": said of cells of a
// form none of the proofs of a column shares where the file's lines show a
// second system ("" elsewhere).
std::string de_dos_sistemas(const calidad::ConvencionColumna& k) {
    return k.dos_sistemas ? ", en un archivo que junta líneas de dos sistemas" : "";
}

// Why a column waits for the user's choice, as its cells and the evidence
// around them say it.
std::string por_que_espera(const LecturaColumna& k, const Verbos& t) {
    const bool fecha = k.clase == Clase::fecha;
    switch (k.motivo) {
        case Motivo::dividida: return pruebas_divididas(k) + ", y " + ambiguas_admiten(k);
        case Motivo::escasa:
            return pocas_pruebas(k, *probada(k), true) + ", y nada más en el archivo ni en las cargas anteriores " +
                   (fecha ? "dice el orden" : "lo dice");
        case Motivo::discorde: return voces_discordes(k, t);
        case Motivo::otra_forma: {
            const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
            const Lectura l = n.lectura_otra_forma;
            const calidad::FilaLectura& f = calidad::fila(l);
            const Ejemplo& x =
                n.otra_forma_sin_lazo ? n.sin_lazo.sin_leer.ejemplo : n.agrupadas[calidad::indice(l)].ejemplo;
            const std::string forma = celdas(n.otra_forma, false) + " como '" + x.texto + "' " +
                                      (n.otra_forma == 1 ? "lleva" : "llevan") + " solo " +
                                      (f.miles == '.' ? "un punto" : "una coma") + " y tres cifras, una forma que ";
            // No tie of their lines speaks of them: the column's own proofs
            // alone stand for the reading, whatever the file's other columns
            // prove.
            if (n.otra_forma_sin_lazo)
                return (k.pruebas_de(l) > 0
                            ? "sus pruebas escriben " + std::string(f.escribe) + " (" + celdas(k.pruebas_de(l), false) +
                                  " como '" + k.ejemplo_de(l).texto + "')"
                            : ninguna_prueba(Clase::numero)) +
                       ", y " + celdas(n.otra_forma, false) + " como '" + x.texto + "'" +
                       en_lineas(n.sin_lazo.filas, n.otra_forma) + (n.otra_forma == 1 ? " lleva" : " llevan") +
                       " solo " + (f.miles == '.' ? "un punto" : "una coma") +
                       " y tres cifras, una forma que ninguna prueba de la propia columna comparte (" +
                       por_cada_lectura(x, Clase::numero) + "), y ningún otro importe de " +
                       (n.otra_forma == 1 ? "su línea" : "sus líneas") +
                       " dice cuál de las dos es: nada muestra que sean miles, lo prueben o no las otras columnas "
                       "del archivo";
            if (!n.otra_forma_columna.empty())
                return (k.con_pruebas() == 0 ? ninguna_prueba(Clase::numero) + " y " : std::string()) + "la columna '" +
                       n.otra_forma_columna + "', cuya lectura seguiría, escribe " + std::string(f.escribe) +
                       " en todos sus importes ('" + k.ejemplo_fuente + "'), pero " + forma +
                       "ninguna de esas pruebas comparte (" + por_cada_lectura(x, Clase::numero) +
                       "): nada muestra que sean miles";
            if (n.otra_forma_empresa)
                return (k.con_pruebas() == 0 ? ninguna_prueba(Clase::numero) + " y " : std::string()) +
                       empresa_dice(*n.guardada) + ", pero las cargas de la empresa escriben " +
                       std::string(f.escribe) + " en todos sus importes, y " + forma +
                       "ninguna de esas pruebas comparte (" + por_cada_lectura(x, Clase::numero) +
                       "): nada muestra que sean miles";
            return "todas sus pruebas escriben " + std::string(f.escribe) + " (" + celdas(k.pruebas_de(l), false) +
                   " como '" + k.ejemplo_de(l).texto + "'), pero " + forma + "ninguna de sus pruebas comparte" +
                   de_dos_sistemas(n) + " (" + por_cada_lectura(x, Clase::numero) + "): nada muestra que sean miles";
        }
        case Motivo::refutada: {
            const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
            const bool una = n.refutadas.n == 1;
            const Lectura l = n.lectura_refutada;
            // What the rest of the column proves, where it proves that reading.
            const std::string resto = k.pruebas_de(l) > 0
                                          ? "la columna escribe " + std::string(calidad::fila(l).escribe) + " (" +
                                                celdas(k.pruebas_de(l), false) + " como '" + k.ejemplo_de(l).texto +
                                                "'), pero "
                                          : std::string();
            return resto + celdas(n.refutadas.n, false) + " como '" + n.refutadas.ejemplo.texto + "'" +
                   en_lineas(n.filas_refutadas, n.refutadas.n) + ": " + (una ? "leído" : "leídos") + " con " +
                   palabras(n.lectura_refutada) + ", " + calidad::diferirian(una, n.lazo_refutado) +
                   ", más que unos pocos deslices";
        }
        default: break;
    }
    if (fecha)
        return ninguna_prueba(k.clase) + " y " + ambiguas_admiten(k) + "; nada en las cargas anteriores dice el orden";
    const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
    if (k.motivo == Motivo::forma_dividida) {
        // The shape's reading, suggested or withheld against the file's proofs.
        const Lectura forma =
            k.sugerida.value_or(k.contradicha.value_or(calidad::lectura_de_forma(n).value_or(Lectura::punto_decimal)));
        const Lectura contra = mas_probada_salvo(k, forma);
        const std::int64_t c = k.en_contra(forma);
        return forma_de(n, forma) + como_miles(forma) + ", pero " + celdas(c, false) + " como '" +
               k.ejemplo_de(contra).texto + "' " + prueba(c) + articulo(contra) +
               ": más que un desliz y menos que los de esa forma";
    }
    // Nothing proves a reading: what the cells show, and that a shape does
    // not decide alone.
    if (k.sugerencia == calidad::Sugerencia::forma) {
        const Lectura forma = *k.sugerida;
        std::string r = forma_de(n, forma) + como_miles(forma);
        if (k.contrarias.n > 0)
            r += ", y solo " + celdas(k.contrarias.n, false) + " como '" + k.contrarias.ejemplo.texto + "' " +
                 prueba(k.contrarias.n) + articulo(mas_probada_salvo(k, forma)) + ", un desliz";
        return r +
               "; pero la forma sola no decide cómo escribe los decimales, y nada más en el archivo ni en las "
               "cargas anteriores lo prueba";
    }
    return ninguna_prueba(k.clase) + " y " + ambiguas_admiten(k) +
           "; nada en el archivo ni en las cargas anteriores decide cuál";
}

// Why a waiting column offers first the reading it suggests, or why it
// suggests none.
std::string sugerencia(const LecturaColumna& k) {
    const bool fecha = k.clase == Clase::fecha;
    if (k.motivo == Motivo::discorde) return "";
    if (std::any_of(k.opciones.begin(), k.opciones.end(),
                    [](const calidad::OpcionLectura& o) { return o.por_linea && o.sugerida; }))
        return " Se sugiere leerla por línea: cada valor que admite las dos lecturas está en una línea que prueba su "
               "sistema en sus otras columnas.";
    if (k.motivo == Motivo::otra_forma)
        return " No se sugiere ninguna lectura: esos valores parecen de otro sistema, y ninguna lectura de la "
               "columna los lee por lo que el archivo prueba.";
    if (k.motivo == Motivo::refutada)
        return " No se sugiere ninguna lectura: las líneas de esos valores no cuadran con la lectura del resto de la "
               "columna.";
    // Read by line, it would read as thousands cells of a form none of their
    // system's proofs writes, and the reading its proofs lean to reads those
    // lines' cells otherwise than their line: neither is suggested.
    const auto por_linea_con_ajenas = std::find_if(
        k.opciones.begin(), k.opciones.end(), [](const auto& o) { return o.por_linea && o.admitida && o.ajenas > 0; });
    if (k.sugerida && por_linea_con_ajenas != k.opciones.end())
        return " No se sugiere ninguna lectura: por línea leería como miles valores de una forma que ninguna de las "
               "pruebas de su sistema comparte, y " +
               palabras(*k.sugerida) + " leería valores de líneas que prueban " +
               palabras(por_linea_con_ajenas->de_las_lineas) + " con otra lectura.";
    // The reading its evidence leans to would read as thousands cells of a
    // form none of its proofs shares: the choice is the user's, unsuggested.
    if (k.sugerida && std::any_of(k.opciones.begin(), k.opciones.end(), [&](const calidad::OpcionLectura& o) {
            return !o.por_linea && o.lectura == *k.sugerida && o.admitida && o.ajenas > 0;
        }))
        return " No se sugiere ninguna lectura: " + palabras(*k.sugerida) +
               ", a la que se inclina la evidencia, leería como miles valores de una forma que ninguna de sus pruebas "
               "comparte.";
    if (!k.sugerida) {
        if (k.contradicha)
            return std::string(" No se sugiere ") + (fecha ? "ningún orden: " : "ninguna lectura: ") +
                   palabras(*k.contradicha) +
                   (fecha ? ", que prueban más fechas, pondría fechas en meses que sus "
                            "pruebas no muestran."
                          : ", que prueban más valores, leería como miles valores de la "
                            "forma en que sus celdas contrarias escriben decimales.");
        if (calidad::dos_ordenes(k))
            return " No se sugiere ningún orden: la columna junta fechas de dos órdenes, y cualquiera pondría en "
                   "otro día las fechas del otro que admiten los dos.";
        if (k.motivo == Motivo::escasa)
            return std::string(" No se sugiere ") + (fecha ? "ningún orden" : "ninguna lectura") +
                   ": tan pocas pruebas no pesan contra tantas " +
                   (fecha ? "fechas que admiten los dos órdenes." : "celdas que admiten las dos lecturas.");
        return fecha ? " No se sugiere ningún orden: tantas fechas prueban uno como otro."
                     : " No se sugiere ninguna lectura: tantos valores prueban una como otra.";
    }
    const Lectura l = *k.sugerida;
    std::string por_que;
    switch (k.sugerencia) {
        case calidad::Sugerencia::pruebas: por_que = "la prueban más valores"; break;
        case calidad::Sugerencia::forma: por_que = "es la que sugiere su forma"; break;
        case calidad::Sugerencia::archivo:
            por_que =
                "es la que sugiere la forma de la columna '" + k.columna_fuente + "' ('" + k.ejemplo_fuente + "')";
            break;
        case calidad::Sugerencia::separador:
            por_que = "el archivo separa sus columnas con '" + std::string(1, calidad::fila(l).separador) +
                      "', como suelen hacerlo los que escriben " + articulo(l);
            break;
        case calidad::Sugerencia::omision:
            por_que = fecha ? "es el orden por omisión" : "es la lectura por omisión";
            break;
    }
    return " Se sugiere " + palabras(l) + ": " + por_que + ".";
}

// "5 valores como '7.749' (líneas 53, …) llevan solo un punto y tres
// cifras, una forma que ninguna de sus pruebas comparte": the cells an offer
// leaves unread for their form; by line, the proofs are those of each
// cell's system.
std::string ajenas_opcion(const std::string& campo, const calidad::OpcionLectura& o) {
    const bool una = o.ajenas == 1;
    const std::string forma = o.por_linea ? std::string(una ? " tiene una forma" : " tienen una forma") +
                                                " que ninguna de las pruebas de su sistema en la columna comparte"
                                          : std::string(una ? " lleva solo " : " llevan solo ") +
                                                (calidad::fila(o.lectura).miles == '.' ? "un punto" : "una coma") +
                                                " y tres cifras, una forma que ninguna de sus pruebas comparte";
    return valores(o.ajenas, "valor", "valores") + " como '" + o.ejemplo_ajeno + "'" +
           en_lineas(o.filas_ajenas, o.ajenas) + forma + ", pero " +
           (una ? "su línea muestra que es miles" : "sus líneas muestran que son miles") + ": " +
           (una ? "se lee" : "se leen") + " como miles, " + (una ? "suma " : "suman ") +
           (calidad::MONETARIOS.count(campo) ? dinero(o.suma_ajenas) : miles(o.suma_ajenas, 2));
}

// "149 valores como '25.000' (líneas 9, …): con coma decimal, cantidad ×
// precio unitario y la venta neta de sus líneas diferirían en un factor de
// mil": the cells an offer would read whose lines refute it, read by their
// other reading where they are a handful.
std::string refutadas_opcion(const calidad::OpcionLectura& o) {
    if (o.refutadas == 0) return "";
    const bool una = o.refutadas == 1;
    const std::string r = valores(o.refutadas, "valor", "valores") + " como '" + o.ejemplo_refutado + "'" +
                          en_lineas(o.filas_refutadas, o.refutadas) + ": con " + palabras(o.lectura_refutada) + ", " +
                          calidad::diferirian(una, o.lazo_refutado);
    if (!o.admitida) return r;
    return r + (una ? ", y se lee con " : ", y se leen con ") +
           palabras(calidad::lectura_de_su_marca(o.lectura_refutada));
}

// What one reading would store, after its name: "suma $27,026.50", "61
// fechas, del 2017-12-01 al 2017-12-13, en un solo mes", or why it is not
// admitted.
std::string cuerpo_opcion(const std::string& campo, const calidad::OpcionLectura& o) {
    const bool fecha = calidad::es_fecha(o.lectura);
    // Short: a button's text does not wrap; the cells are told beneath it.
    if (!o.admitida && o.refutadas > calidad::DESLICES) return "no se admite, sus líneas la refutan";
    if (!o.admitida && o.sin_respaldo > calidad::DESLICES)
        return "no se admite, nada muestra que " + valores(o.sin_respaldo, "valor", "valores") + " como '" +
               o.ejemplo_sin_respaldo + "' " + (o.sin_respaldo == 1 ? "sea miles" : "sean miles");
    if (!o.admitida && o.refutadas > 0 && o.contrarias == 0) return "no se admite, sus líneas la refutan";
    if (!o.admitida)
        return "no se admite, " + celdas(o.contrarias, fecha) + " como '" + o.ejemplo_contrario + "' " +
               prueba(o.contrarias) + articulo(o.contraria);
    if (fecha)
        return valores(o.leidas, "fecha", "fechas") + (o.leidas > 0 ? ", del " + o.desde + " al " + o.hasta : "") +
               (o.un_solo_mes ? ", en un solo mes" : "") +
               (o.fuera > 0 ? ", " + valores(o.fuera, "fecha", "fechas") + " en meses que sus pruebas no muestran"
                            : "");
    return "suma " + (calidad::MONETARIOS.count(campo) ? dinero(o.suma) : miles(o.suma, 2)) +
           (o.fuera > 0 ? ", " + valores(o.fuera, "valor leído", "valores leídos") +
                              " como miles de la forma en que sus celdas contrarias escriben decimales"
                        : "");
}

// The cells of the other system's lines an offer reads: by line, as their
// line ("10 valores como '52.991' de líneas que prueban coma decimal se leen
// con coma decimal, como 52991"); by a reading, otherwise than their line
// ("... se leen como 52.991 y no como 52991"); "" without any.
std::string lineas_opcion(const calidad::OpcionLectura& o) {
    if (!o.admitida || o.otras_lineas <= 0) return "";
    const std::string se_leen = o.otras_lineas == 1 ? " se lee" : " se leen";
    if (o.por_linea)
        return de_otras_lineas(o) + se_leen + " con " + palabras(o.de_las_lineas) + ", como " + o.como_la_opcion;
    return de_otras_lineas(o) + se_leen + " como " +
           (o.como_la_opcion.empty() ? std::string("nada") : o.como_la_opcion) + " y no como " + o.como_su_linea;
}

// The cells an admitted reading reads by another, the only one they have:
// "1 valor como '12.5' se lee con punto decimal, la única lectura que
// admite" ("" without any).
std::string contrarias_opcion(const calidad::OpcionLectura& o) {
    if (!o.admitida || o.contrarias <= 0) return "";
    const bool fecha = calidad::es_fecha(o.lectura), una = o.contrarias == 1;
    std::string r = celdas(o.contrarias, fecha) + " como '" + o.ejemplo_contrario + "' " +
                    (una ? "se lee" : "se leen") + " con " + palabras(o.contraria) +
                    (fecha ? ", el único orden que " : ", la única lectura que ") + (una ? "admite" : "admiten");
    // Those are the other system's dates that prove their order; its dates
    // read either way are read by this one.
    if (o.dos_ordenes)
        r += ", pero las fechas que admiten los dos órdenes del sistema que escribe " + palabras(o.contraria) +
             " caen en otro día (el archivo tiene " + celdas(o.contrarias, true) + " de ese sistema que " +
             (una ? "lo prueba)" : "lo prueban)");
    return r;
}

// "2 valores como '7.749' (líneas 53, 71) tienen una forma que ninguna de
// sus pruebas comparte, y sus líneas no muestran que sean miles: no se
// leen": the cells an offer leaves unread, a handful ("" without any).
std::string sin_respaldo_opcion(const calidad::OpcionLectura& o) {
    if (!o.admitida || o.sin_respaldo <= 0) return "";
    const bool una = o.sin_respaldo == 1;
    return valores(o.sin_respaldo, "valor", "valores") + " como '" + o.ejemplo_sin_respaldo + "'" +
           en_lineas(o.filas_sin_respaldo, o.sin_respaldo) + (una ? " tiene" : " tienen") +
           " una forma que ninguna de sus pruebas comparte, y " +
           (una ? "su línea no muestra que sea miles: no se lee" : "sus líneas no muestran que sean miles: no se leen");
}

// What an offer reads besides its own reading: the other system's lines and
// the cells proving another reading, joined ("" without any).
std::string detalle_opcion(const std::string& campo, const calidad::OpcionLectura& o) {
    std::string r;
    for (const std::string& parte :
         {refutadas_opcion(o), lineas_opcion(o), contrarias_opcion(o),
          o.ajenas == 0 || !o.admitida ? std::string() : ajenas_opcion(campo, o), sin_respaldo_opcion(o)})
        if (!parte.empty()) r += (r.empty() ? "" : "; ") + parte;
    return r;
}

// What each reading would store of a waiting column, and how the choice is
// made.
std::string opciones(const std::string& campo, const LecturaColumna& k, Oferta donde, const Verbos& t) {
    std::string r = sugerencia(k);
    std::vector<const calidad::OpcionLectura*> admitidas;
    for (const calidad::OpcionLectura& o : k.opciones) {
        const std::string contrarias = detalle_opcion(campo, o);
        r += (o.por_linea ? " Por línea, con " + palabras(o.lectura) + " salvo en las líneas que prueban " +
                                palabras(o.de_las_lineas)
                          : " Con " + palabras(o.lectura)) +
             ": " + cuerpo_opcion(campo, o) + (contrarias.empty() ? "" : "; ") + contrarias + ".";
        if (o.admitida) admitidas.push_back(&o);
    }
    if (admitidas.empty() && !k.opciones.empty())
        return r + (t.condicional() ? " Nada se guardará así:" : " Nada se guarda así:") +
               " ninguna lectura de la columna se admite.";
    if (donde == Oferta::consola && !admitidas.empty()) {
        std::string leer;
        for (const calidad::OpcionLectura* o : admitidas) leer += (leer.empty() ? "" : " o") + opcion_leer(campo, *o);
        return r + (t.condicional() ? " Nada se guardará hasta elegir" : " Nada se guarda hasta elegir") +
               (admitidas.size() == 1 ? " con" : " una:") + leer + ".";
    }
    return r + " Elige cómo leer la columna antes de importar.";
}

// The other readings a decided column offers, where the console names
// them: " (para leerla con coma decimal: --leer venta_neta=coma_decimal)".
std::string oferta(const std::string& campo, const LecturaColumna& k, Oferta donde) {
    if (donde != Oferta::consola || k.motivo == Motivo::eleccion || k.espera() || k.opciones.empty()) return "";
    std::string nombres, leer;
    for (const calidad::OpcionLectura& o : k.opciones) {
        if (!o.admitida) continue;
        nombres += (nombres.empty() ? "" : " o ") + palabras(o.lectura);
        leer += (leer.empty() ? "" : " o") + opcion_leer(campo, o.lectura);
    }
    return leer.empty() ? "" : " (para leerla con " + nombres + ":" + leer + ")";
}

// What becomes of `filas` lines whose value of `campo` was not read,
// `derivadas` of them filled by a derivation: "esa línea se guardará sin
// venta neta", "de esas líneas, 1 se guardará con el precio calculado …".
struct Destino {
    const char* clave;
    const char* articulo;
    const char* sin_valor;  // after "se guardará" / "se guardarán"
};
constexpr Destino DESTINOS[] = {
    {"fecha", "una fecha", ""},
    {"venta_neta", "una venta neta", " sin venta neta"},
    {"cantidad", "una cantidad", " sin cantidad"},
    {"costo_unitario", "un costo unitario", " sin ese costo"},
    {"costo_total", "un costo total", " sin ese costo"},
    {"venta_bruta", "una venta bruta", " sin venta bruta"},
    {"venta_con_impuestos", "una venta con impuestos", " sin venta con impuestos"},
    {"precio_unitario", "un precio unitario", " sin ese precio"},
    {"tipo_cambio", "un tipo de cambio", " sin tipo de cambio"},
};

const Destino* destino_de(std::string_view campo) {
    for (const Destino& d : DESTINOS)
        if (campo == d.clave) return &d;
    return nullptr;
}

std::string destino(std::string_view campo, std::int64_t filas, std::int64_t derivadas, const Verbos& t) {
    const Destino* d = destino_de(campo);
    if (!d || filas <= 0) return "";
    const bool una = filas == 1;
    const std::int64_t sin_valor = filas - derivadas;
    const std::string quienes = derivadas > 0 && sin_valor > 0 ? "de esas líneas, "
                                : una                          ? "esa línea "
                                                               : "esas líneas ";
    if (campo == "fecha") return quienes + "no " + t.guardara(una);
    if (derivadas == 0) return quienes + t.guardara(una) + d->sin_valor;
    if (sin_valor == 0) return quienes + t.guardara(una) + " " + std::string(derivacion(campo));
    return quienes + miles_entero(derivadas) + " " + t.guardara(derivadas == 1) + " " + std::string(derivacion(campo)) +
           " y " + miles_entero(sin_valor) + d->sin_valor;
}

// The lines of a field's unreadable cells the normaliser noted, as a count.
struct Ilegibles {
    std::int64_t filas = 0, derivadas = 0, rechazadas = 0, rechazadas_derivadas = 0, refutadas_derivadas = 0,
                 indecisas_derivadas = 0;
};

Ilegibles contar_ilegibles(const nlohmann::ordered_json& e) {
    Ilegibles r;
    const auto filas_de = [&](const char* clave) {
        std::set<std::int64_t> s;
        if (e.contains(clave) && e[clave].is_array())
            for (const auto& f : e[clave]) s.insert(f.get<std::int64_t>());
        return s;
    };
    const std::set<std::int64_t> filas = filas_de("filas"), derivadas = filas_de("derivadas"),
                                 rechazadas = filas_de("rechazadas"), refutadas = filas_de("refutadas"),
                                 indecisas = filas_de("indecisas");
    r.filas = static_cast<std::int64_t>(filas.size());
    r.derivadas = static_cast<std::int64_t>(derivadas.size());
    r.rechazadas = static_cast<std::int64_t>(rechazadas.size());
    for (const std::int64_t f : rechazadas) r.rechazadas_derivadas += derivadas.count(f);
    for (const std::int64_t f : refutadas) r.refutadas_derivadas += derivadas.count(f);
    for (const std::int64_t f : indecisas) r.indecisas_derivadas += derivadas.count(f);
    return r;
}

const nlohmann::ordered_json* registro_ilegibles(const TablaCeldas& normalizado, std::string_view campo) {
    const auto a = normalizado.atributos.find(ATRIBUTO_ILEGIBLES);
    if (a == normalizado.atributos.end() || !a->second.is_object() || !a->second.contains(campo)) return nullptr;
    return &a->second[std::string(campo)];
}

// "; 3 valores como '1.706' se leerán como 1.706, no como 1706": the
// ambiguous cells the column's reading reads, one of them as the example
// ("" without any); where its lines read others, with their first lines.
std::string ambiguas_numero(const calidad::ConvencionColumna& k, const Verbos& t) {
    const std::int64_t n = k.leidas_ambiguas.n;
    if (n <= 0 || !k.lectura) return "";
    const Lectura l = *k.lectura;
    const Ejemplo& x = k.leidas_ambiguas.ejemplo;
    return "; " + valores(n, "valor", "valores") + " como '" + x.texto + "' " + t.leera(n == 1) + " como " + x.por(l) +
           ", no como " + por_otra(x, Clase::numero, l) +
           (k.por_lineas ? en_lineas(k.filas_leidas_ambiguas, n) : std::string());
}

// The contrary cells, read by their only reading, and the ambiguous cells
// of their shape, refused: each counted with its first lines, and what
// becomes of the lines refused.
std::string contrarias_numero(const calidad::ConvencionColumna& k, const std::string& campo,
                              const TablaCeldas& normalizado, const Verbos& t) {
    std::string r;
    Ilegibles ilegibles;
    if (const auto* e = registro_ilegibles(normalizado, campo)) ilegibles = contar_ilegibles(*e);
    if (k.contrarias.n > 0) {
        // A handful against the rest are slips, and said so.
        const bool una = k.contrarias.n == 1;
        r += "; " +
             (k.contrarias.n <= calidad::DESLICES ? valores(k.contrarias.n, "desliz", "deslices")
                                                  : valores(k.contrarias.n, "valor", "valores")) +
             " como '" + k.contrarias.ejemplo.texto + "' " + prueba(k.contrarias.n) +
             "otra lectura contra el resto de la columna y " + t.leera(una) +
             (una ? " con la única que admite" : " con la única que admiten") +
             en_lineas(k.filas_contrarias, k.contrarias.n);
    }
    if (const std::int64_t n = k.de_su_linea.n; n > 0 && k.lectura) {
        // Cells read either way on lines whose other cells prove the other
        // system: read as the rest of their line.
        const bool una = n == 1;
        const Lectura otra = calidad::lectura_de_su_marca(*k.lectura);
        const std::string& x = k.de_su_linea.ejemplo.por(otra);
        r += "; " + valores(n, "valor", "valores") + " como '" + k.de_su_linea.ejemplo.texto + "' " +
             (una ? "está en una línea que prueba " : "están en líneas que prueban ") + palabras(otra) +
             " en sus otras columnas: " + t.leera(una) + " con " + palabras(otra) + (x.empty() ? "" : ", como " + x) +
             en_lineas(k.filas_de_su_linea, n);
    }
    if (const std::int64_t n = k.otra_forma_leidas.n; n > 0 && k.lectura) {
        // A choice reads the cells of a form no proof standing for it
        // shares only where their lines show them read so: told with their
        // sum.
        const bool una = n == 1;
        const Ejemplo& x = k.otra_forma_leidas.ejemplo;
        const std::string suma =
            calidad::MONETARIOS.count(campo) ? dinero(k.suma_otra_forma_leidas) : miles(k.suma_otra_forma_leidas, 2);
        r += "; " + valores(n, "valor", "valores") + " como '" + x.texto + "'" +
             en_lineas(k.filas_otra_forma_leidas, n) + (una ? " tiene" : " tienen") +
             " una forma que ninguna de las pruebas de su lectura comparte (" + por_cada_lectura(x, Clase::numero) +
             "), pero " + (una ? "su línea muestra que es miles" : "sus líneas muestran que son miles") + ": " +
             t.leera(una) + " como miles, como " + k.como_otra_forma +
             ", por la lectura elegida: " + (una ? "suma " : "suman ") + suma;
    }
    if (const std::int64_t n = k.aritmetica_leidas.n; n > 0 && k.lectura) {
        // Refuted by their line: read by the reading it leaves.
        const bool una = n == 1;
        const Ejemplo& x = k.aritmetica_leidas.ejemplo;
        const Lectura refutada = k.aritmetica_refutada, leida = calidad::lectura_de_su_marca(refutada);
        r += "; " + (n <= calidad::DESLICES ? valores(n, "desliz", "deslices") : valores(n, "valor", "valores")) +
             " como '" + x.texto + "'" + en_lineas(k.filas_aritmetica, n) + ": " + (una ? "leído" : "leídos") +
             " con " + palabras(refutada) + ", " + calidad::diferirian(una, k.lazo_aritmetica) + ", y " + t.leera(una) +
             " con " + palabras(leida) + (x.por(leida).empty() ? "" : ", como " + x.por(leida));
    }
    if (const std::int64_t n = k.aritmetica_sin_leer.n; n > 0) {
        // Refuted with another cell of their line: which is wrong no line says.
        const bool una = n == 1;
        const Ejemplo& x = k.aritmetica_sin_leer.ejemplo;
        r += "; " + valores(n, "valor", "valores") + " como '" + x.texto + "'" +
             en_lineas(k.filas_aritmetica_sin_leer, n) + ": " + (una ? "leído" : "leídos") + " así, " +
             calidad::diferirian(una, k.lazo_sin_leer) + ", y " + (una ? "su línea" : "sus líneas") +
             " no dice cuál de sus valores lo causa: no " + t.leera(una) + ": " +
             destino(campo, n, ilegibles.refutadas_derivadas, t);
    }
    if (const std::int64_t n = k.indecisas_leidas.n; n > 0) {
        // Beside a cell of a form no proof shares, their line admits more
        // than one reading of both: it says nothing sure of either.
        const bool una = n == 1;
        const Ejemplo& x = k.indecisas_leidas.ejemplo;
        r += "; " + valores(n, "valor", "valores") + " como '" + x.texto + "'" + en_lineas(k.filas_indecisas, n) +
             ": " + calidad::lados(k.lazo_indecisas) + " de " + (una ? "su línea" : "sus líneas") +
             " cuadran con más de una lectura de sus valores, y otro de ellos tiene una forma que ninguna de sus "
             "pruebas comparte: no " +
             t.leera(una) + ": " + destino(campo, n, ilegibles.indecisas_derivadas, t);
    }
    if (const std::int64_t n = k.sin_miles(); n > 0) {
        // Cells a thousands group would read, in a column or a company that
        // writes its amounts from 1,000 bare: read by their decimal reading.
        const bool una = n == 1;
        const Ejemplo& x = k.sin_miles_leidas.ejemplo;
        const calidad::FilaLectura& f = calidad::fila(*k.lectura);
        const Lectura decimal = calidad::lectura_de_su_marca(*k.lectura);
        const std::string quien =
            k.escribe_miles_sin_marca(*k.lectura) ? "la columna escribe" : "las cargas de la empresa escriben";
        r += "; " + valores(n, "valor", "valores") + " como '" + x.texto + "' " + (una ? "admite" : "admiten") +
             " las dos lecturas (" + por_cada_lectura(x, Clase::numero) + "), pero " + quien + " sin " +
             std::string(f.nombre_miles) + " sus importes desde 1,000, y nada muestra miles con " +
             std::string(f.nombre_miles) + ": " + t.leera(una) + " con " + palabras(decimal) + ", como " +
             x.por(decimal) + en_lineas(k.filas_sin_miles, n);
    }
    if (const std::int64_t n = k.rechazadas(); n > 0) {
        const bool una = n == 1;
        const Ejemplo& x = k.rechazadas_leidas.ejemplo;
        const calidad::FilaLectura& f = calidad::fila(*k.lectura);
        // Why they are refused, true of the column: a form none of the proofs
        // standing for its reading shares, its contrary cells write decimals
        // after that mark, or it writes no thousands with that mark.
        const std::string por_que =
            k.otra_forma > 0 && k.otra_forma_sin_lazo
                ? "), una forma que ninguna prueba de la propia columna comparte, y ningún otro importe de " +
                      std::string(una ? "su línea" : "sus líneas") + " dice cuál de las dos es"
            : k.otra_forma > 0 && !k.otra_forma_columna.empty()
                ? "), una forma que ninguna de las pruebas de la columna '" + k.otra_forma_columna +
                      "' comparte: escribe " + std::string(f.escribe) + " en todos sus importes"
            : k.otra_forma > 0 && k.otra_forma_empresa
                ? "), una forma que ninguna de las pruebas de la empresa comparte: sus cargas escriben " +
                      std::string(f.escribe) + " en todos sus importes"
            : k.otra_forma > 0
                ? "), una forma que ninguna de sus pruebas comparte: todas escriben " + std::string(f.escribe) + " ('" +
                      k.ejemplo_de(*k.lectura).texto + "')" + de_dos_sistemas(k)
            : k.agrupan[calidad::indice(*k.lectura)] > 0
                ? ") y las celdas contrarias de la columna escriben decimales tras " +
                      (f.miles == ',' ? std::string("la coma") : std::string("el punto")) + " ('" +
                      k.contrarias.ejemplo.texto + "')"
                : ") y la columna no escribe los miles con " + std::string(f.nombre_miles);
        r += "; " + valores(n, "valor", "valores") + " como '" + x.texto + "' " + (una ? "admite" : "admiten") +
             " las dos lecturas (" + por_cada_lectura(x, Clase::numero) + por_que + ": no " + t.leera(una) +
             en_lineas(k.filas_rechazadas, n) + ": " +
             destino(campo, n,
                     ilegibles.rechazadas_derivadas - ilegibles.refutadas_derivadas - ilegibles.indecisas_derivadas, t);
    }
    return r;
}

// The notice of a column read by no one reading: one that waits for the
// choice, or one whose cells prove several readings and none reads either
// way, each cell read by its only reading. Nothing for another column.
std::optional<std::string> aviso_sin_lectura(const std::string& campo, const LecturaColumna& k, Oferta donde,
                                             const Verbos& t) {
    const std::string r = nombre_campo(campo) + " (columna '" + k.columna + "'): ";
    if (k.espera()) return r + por_que_espera(k, t) + "." + opciones(campo, k, donde, t);
    if (k.motivo != Motivo::mezcla) return std::nullopt;
    const bool fecha = k.clase == Clase::fecha;
    std::string mezcla;
    calidad::cada_lectura(k.clase, [&](const calidad::FilaLectura& f) {
        if (k.pruebas_de(f.lectura) > 0)
            mezcla += (mezcla.empty() ? (fecha ? "fechas con " : "") : (fecha ? " y con " : " y ")) +
                      std::string(f.palabras) + " ('" + k.ejemplo_de(f.lectura).texto + "')";
    });
    return r + "la columna mezcla " + mezcla + (fecha ? "; cada fecha " : "; cada valor ") + t.leera(true) +
           (fecha ? " con el único orden que admite." : " con la única lectura que admite.");
}

std::string aviso_numero(const std::string& campo, const calidad::ConvencionColumna& k, const TablaCeldas& normalizado,
                         Oferta donde, const Verbos& t) {
    if (auto r = aviso_sin_lectura(campo, k, donde, t)) return *r;
    std::string r = nombre_campo(campo) + " (columna '" + k.columna + "'): ";
    const Lectura l = *k.lectura;
    const std::string entera(calidad::fila(l).entera);
    const bool sin_pruebas = k.con_pruebas() == 0;
    const std::string ninguna = ninguna_prueba(Clase::numero) + "; ";
    switch (k.motivo) {
        case Motivo::eleccion:
            if (k.linea_elegida)
                r += t.leera(true) + " por línea, la lectura elegida: con " + palabras(l) +
                     " salvo en las líneas que prueban " + palabras(calidad::lectura_de_su_marca(l));
            else r += (sin_pruebas ? ninguna : "") + t.leera(true) + " con " + palabras(l) + ", la lectura elegida";
            break;
        case Motivo::propias: {
            const Ejemplo& e = k.ejemplo_de(l);
            const bool decimales = e.texto.find(calidad::fila(l).decimal) != std::string::npos;
            const std::string escribe = decimales ? std::string(calidad::fila(l).escribe)
                                                  : "los miles con " + std::string(calidad::fila(l).nombre_miles);
            r += "la columna escribe " + escribe + " (" + valores(k.pruebas_de(l), "valor", "valores") + " como '" +
                 e.texto + "')" + (k.empresa_desoida ? ", contra " + de_la_empresa(*k.empresa) + "," : "") + " y " +
                 t.leera(true) + " con " + (decimales ? palabras(l) : entera);
            break;
        }
        case Motivo::unica:
            if (const std::string d = salvo_deslices(k, l); !d.empty())
                r += d + ": " + t.leera(true) + " con " + palabras(l);
            else if (calidad::lectura_admitida(k, mas_probada_salvo(k, l)))
                r += pruebas_divididas(k) + ", pero cada valor que admite las dos lecturas se lee igual con " +
                     "cualquiera: " + t.leera(true) + " con " + palabras(l);
            else
                r += pruebas_divididas(k) + ", y la mayoría de sus pruebas no admite otra lectura: " + t.leera(true) +
                     " con " + palabras(l) + ", la única que admite";
            break;
        case Motivo::archivo:
        case Motivo::acuerdo:
        case Motivo::empresa: {
            std::string razon = k.motivo == Motivo::empresa ? ", " + de_la_empresa(*k.empresa) : voz_de_otra(k);
            if (k.motivo != Motivo::empresa && k.empresa_desoida) razon += ", y no con " + de_la_empresa(*k.empresa);
            if (calidad::lectura_de_forma(k) == l) {
                r += forma_de(k, l) + ": " + t.leera(true) + " con " + entera + razon;
            } else if (k.motivo == Motivo::acuerdo && k.pruebas_de(l) > 0) {
                r += pocas_pruebas(k, l, true, false) + ", y " +
                     (k.fuente == Fuente::forma ? "la forma de la columna '" + k.columna_fuente +
                                                      "' del archivo dice lo mismo ('" + k.ejemplo_fuente + "')"
                                                : "la columna '" + k.columna_fuente +
                                                      "' del archivo también lo prueba ('" + k.ejemplo_fuente + "')") +
                     ": " + t.leera(true) + " con " + palabras(l);
            } else {
                r += (sin_pruebas ? ninguna : std::string()) + t.leera(true) + " con " + palabras(l) + razon;
            }
            break;
        }
        default: break;
    }
    return r + ambiguas_numero(k, t) + contrarias_numero(k, campo, normalizado, t) + oferta(campo, k, donde) + ".";
}

std::string aviso_fecha(const LecturaColumna& k, Oferta donde, const Verbos& t) {
    if (auto r = aviso_sin_lectura("fecha", k, donde, t)) return *r;
    std::string r = nombre_campo("fecha") + " (columna '" + k.columna + "'): ";
    const Lectura l = *k.lectura;
    const bool propias = k.motivo == Motivo::propias, suyas = propias || k.motivo == Motivo::unica;
    const std::string con_orden = " con " + palabras(l);
    if (propias) {
        r += "la columna escribe " + std::string(calidad::fila(l).escribe) + " (" +
             valores(k.pruebas_de(l), "fecha", "fechas") + " como '" + k.ejemplo_de(l).texto + "')";
        if (k.empresa_desoida) r += ", contra " + de_la_empresa(*k.empresa);
    } else if (k.motivo == Motivo::unica) {
        if (const std::string d = salvo_deslices(k, l); !d.empty()) r += d + ": " + t.leera(false) + con_orden;
        else
            r += pruebas_divididas(k) + ", y la mayoría de sus pruebas no admite otro orden: " + t.leera(false) +
                 con_orden + ", el único que admite";
    } else if (k.motivo == Motivo::eleccion) {
        r += (k.con_pruebas() == 0 ? ninguna_prueba(Clase::fecha) + "; " : "") + t.leera(false) + con_orden +
             ", el orden elegido";
    } else {
        // A slip against the kept order is told below, with its line.
        r += (k.con_pruebas() == 0 ? ninguna_prueba(Clase::fecha) + "; " : std::string()) + t.leera(false) + con_orden +
             ", " + de_la_empresa(*k.empresa);
    }
    if (k.ambiguas.n > 0 && (l != calidad::primera(Clase::fecha) || !propias || k.empresa_desoida)) {
        const Ejemplo& x = k.ambiguas.ejemplo;
        r += "; " + valores(k.ambiguas.n, "fecha", "fechas") + " como '" + x.texto + "' " + t.leera(k.ambiguas.n == 1) +
             con_orden + " (" + x.por(l) + "), no como " + por_otra(x, Clase::fecha, l);
    }
    if (k.contrarias.n > 0) {
        const bool sola = k.contrarias.n == 1;
        r += "; " + valores(k.contrarias.n, "fecha", "fechas") + " como '" + k.contrarias.ejemplo.texto + "' " +
             prueba(k.contrarias.n) + "otro orden contra " +
             (suyas                          ? std::string("el resto de la columna")
              : k.motivo == Motivo::eleccion ? std::string("el orden elegido")
                                             : de_la_empresa(*k.empresa)) +
             " y " + t.leera(sola) + (sola ? " con el único que admite" : " con el único que admiten") +
             en_lineas(k.filas_contrarias, k.contrarias.n);
    }
    return r + oferta("fecha", k, donde) + ".";
}

// Whether a column's reading is worth a notice.
bool se_dice(const LecturaColumna& k) {
    const bool propias = k.motivo == Motivo::propias;
    if (k.espera() || k.motivo == Motivo::mezcla || k.motivo == Motivo::unica || k.contrarias.n > 0) return true;
    if (k.clase == Clase::numero) {
        const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
        if (n.sin_miles() > 0 || n.de_su_linea.n > 0 || n.otra_forma_leidas.n > 0 || n.aritmetica_leidas.n > 0 ||
            n.aritmetica_sin_leer.n > 0 || n.indecisas_leidas.n > 0)
            return true;
    }
    if (propias) {
        const bool ambiguas_dichas = k.clase == Clase::numero && k.ambiguas.n > 0;
        return k.lectura != calidad::primera(k.clase) || ambiguas_dichas || k.empresa_desoida;
    }
    if (k.clase == Clase::numero && static_cast<const calidad::ConvencionColumna&>(k).rechazadas() > 0) return true;
    return k.motivo != Motivo::nada && k.ambiguas.n > 0;
}

// The columns of the file in the order of its notices, each with its field.
template <typename F>
void cada_columna(const calidad::Convenciones& c, F&& f) {
    for (const auto& [campo, k] : c.numeros) f(campo, static_cast<const LecturaColumna&>(k));
    if (c.fecha) f(std::string("fecha"), static_cast<const LecturaColumna&>(*c.fecha));
}

LecturaOfrecida ofrecida(const std::string& campo, const LecturaColumna& k) {
    LecturaOfrecida r;
    r.campo = campo;
    r.columna = k.columna;
    r.titulo = nombre_campo(campo) + " (columna '" + k.columna + "')";
    r.espera = k.espera();
    r.discorde = k.motivo == Motivo::discorde;
    r.dividida = k.motivo == Motivo::dividida || k.motivo == Motivo::forma_dividida;
    r.otra_forma = k.motivo == Motivo::otra_forma;
    r.refutada = k.motivo == Motivo::refutada;
    if (k.clase == Clase::numero) r.lazo_refutado = static_cast<const calidad::ConvencionColumna&>(k).lazo_refutado;
    if (r.otra_forma) {
        // Its cells differ from the company's earlier loads only: the file
        // itself shows one system.
        const auto& n = static_cast<const calidad::ConvencionColumna&>(k);
        r.otra_que_la_empresa = n.otra_forma_empresa && !n.dos_sistemas && n.con_pruebas() == 0;
    }
    r.pendientes = k.espera() ? k.ambiguas.n : 0;
    r.aplicada = k.lectura;
    r.elegida = k.motivo == Motivo::eleccion;
    r.ejemplo = k.ambiguas.ejemplo;
    r.opciones = k.opciones;
    return r;
}

// Whether a waiting column offers no reading the user may choose.
bool sin_lectura_admitida(const LecturaOfrecida& columna) {
    return columna.espera && std::none_of(columna.opciones.begin(), columna.opciones.end(),
                                          [](const calidad::OpcionLectura& x) { return x.admitida; });
}

// What every admitted reading of a column would do against its proofs
// ("" where one reads none of its cells so), or why none is admitted.
std::string contra_sus_pruebas(const LecturaOfrecida& columna) {
    const auto& o = columna.opciones;
    const bool alguna = std::any_of(o.begin(), o.end(), [](const calidad::OpcionLectura& x) { return x.admitida; });
    const auto refutada = std::find_if(o.begin(), o.end(),
                                       [](const calidad::OpcionLectura& x) { return x.refutadas > calidad::DESLICES; });
    if (sin_lectura_admitida(columna) && refutada != o.end())
        return "ninguna lectura se admite: las que sus pruebas no contradicen leerían más que unos pocos valores que "
               "sus líneas refutan, con " +
               calidad::lados(refutada->lazo_refutado) + " diferentes en un factor de mil";
    // Every reading its proofs admit would read as thousands cells of a
    // form none of them shares, which no line shows read so.
    if (sin_lectura_admitida(columna) && std::any_of(o.begin(), o.end(), [](const calidad::OpcionLectura& x) {
            return x.sin_respaldo > calidad::DESLICES;
        }))
        return "ninguna lectura se admite: las que sus pruebas no contradicen leerían como miles más que unos pocos "
               "valores de una forma que ninguna de sus pruebas comparte, y nada muestra que lo sean";
    // Cells whose lines refute the reading the rest of the column takes:
    // not loading the file is offered.
    if (columna.espera && columna.refutada && alguna)
        return "algunos de sus valores, leídos como el resto de la columna, no cuadran con su línea: " +
               calidad::lados(columna.lazo_refutado) + " diferirían en un factor de mil";
    // Cells of a form none of its proofs shares: any reading that reads them
    // does so by a guess of the user's, and not loading the file is offered.
    if (columna.espera && columna.otra_forma && alguna)
        return "algunos de sus valores tienen una forma que ninguna de sus pruebas comparte, y ninguna lectura los "
               "lee por lo que el archivo prueba";
    // By a reading, the cells of lines that prove the other system read
    // otherwise than their line.
    const auto contra_sus_lineas = [](const calidad::OpcionLectura& x) { return !x.por_linea && x.otras_lineas > 0; };
    const bool todas_fuera = std::all_of(o.begin(), o.end(), [&](const calidad::OpcionLectura& x) {
        return !x.admitida || x.fuera > 0 || contra_sus_lineas(x) || x.ajenas > 0;
    });
    if (columna.espera && alguna && !todas_fuera && columna.campo == "fecha" && columna.dividida &&
        std::any_of(o.begin(), o.end(), [](const calidad::OpcionLectura& x) { return x.admitida && x.dos_ordenes; }))
        return "las fechas vienen en dos órdenes: cualquiera pondría en otro día las fechas del otro que admiten los "
               "dos";
    if (!columna.espera || !alguna || !todas_fuera) return "";
    if (columna.campo == "fecha")
        return "ningún orden deja todas las fechas en los meses que muestran sus pruebas: cualquiera fecharía líneas "
               "en otros meses";
    // Some reading reads as thousands cells of a form none of the proofs
    // of their system shares: a choice may, told, but the file says nothing
    // of them.
    if (std::any_of(o.begin(), o.end(), [](const calidad::OpcionLectura& x) { return x.admitida && x.ajenas > 0; }))
        return "ninguna lectura lee todos sus valores por lo que prueba el archivo: cualquiera leería valores de "
               "líneas que prueban " +
               palabras(o.front().de_las_lineas) +
               " con otra lectura, o como miles valores de una forma que ninguna de las pruebas de su sistema "
               "comparte";
    if (std::none_of(o.begin(), o.end(), [](const calidad::OpcionLectura& x) { return x.admitida && x.fuera > 0; }))
        return "ninguna lectura lee todos sus valores como los prueban sus líneas: cualquiera leería valores de "
               "líneas que prueban " +
               palabras(o.front().de_las_lineas) + " con otra lectura";
    return "ninguna lectura lee todos sus valores como los escriben sus pruebas: cualquiera leería como miles valores "
           "de la forma en que sus celdas contrarias escriben decimales";
}

}  // namespace

std::vector<LecturaOfrecida> lecturas_ofrecidas(const calidad::Convenciones& c) {
    std::vector<LecturaOfrecida> r;
    cada_columna(c, [&](const std::string& campo, const LecturaColumna& k) {
        if (!k.espera() && std::any_of(k.opciones.begin(), k.opciones.end(),
                                       [](const calidad::OpcionLectura& o) { return o.admitida; }))
            r.push_back(ofrecida(campo, k));
    });
    return r;
}

std::vector<LecturaOfrecida> lecturas_por_elegir(const calidad::Convenciones& c) {
    std::vector<LecturaOfrecida> r;
    cada_columna(c, [&](const std::string& campo, const LecturaColumna& k) {
        if (k.espera()) r.push_back(ofrecida(campo, k));
    });
    return r;
}

std::string texto_boton(const LecturaOfrecida& columna, const calidad::OpcionLectura& o) {
    if (columna.espera)
        return "Leer " + nombre_opcion(o) + (o.sugerida ? " (sugerida)" : "") + ": " + cuerpo_opcion(columna.campo, o);
    const std::string& x = columna.ejemplo.por(o.lectura);
    return "Leer '" + columna.columna + "' con " + palabras(o.lectura) + " ('" + columna.ejemplo.texto + "' es " +
           (x.empty() ? std::string("—") : x) + "): " + cuerpo_opcion(columna.campo, o);
}

std::string detalle_boton(const LecturaOfrecida& columna, const calidad::OpcionLectura& o) {
    const std::string r = detalle_opcion(columna.campo, o);
    return r.empty() ? r : r + ".";
}

std::string ninguna_lectura_fiel(const LecturaOfrecida& columna) {
    std::string r = contra_sus_pruebas(columna);
    if (r.empty()) return r;
    r[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
    if (sin_lectura_admitida(columna))
        return r +
               ". El archivo parece juntar líneas de dos sistemas: así no se puede cargar; pide una exportación "
               "de uno solo.";
    if (columna.otra_que_la_empresa)
        return r +
               ". El archivo parece de otro sistema que las cargas anteriores de la empresa; puedes no cargarlo y "
               "pedir una exportación como esas.";
    return r +
           ". El archivo parece juntar líneas de dos sistemas; puedes no cargarlo y pedir una exportación de uno "
           "solo.";
}

std::string rechazo_por_elegir(const std::vector<LecturaOfrecida>& columnas) {
    std::string nombres, opciones_leer;
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        const LecturaOfrecida& p = columnas[i];
        const char* union_ = i == 0 ? "" : i + 1 == columnas.size() ? " y " : ", ";
        nombres += union_ + ("'" + p.columna + "'");
        std::string leer;
        for (const calidad::OpcionLectura& o : p.opciones)
            if (o.admitida) leer += (leer.empty() ? "" : " o") + opcion_leer(p.campo, o);
        opciones_leer += std::string(i == 0 ? "" : ";") + leer;
    }
    const bool una = columnas.size() == 1;
    // Where the file or the company speak, they speak two ways: nothing of
    // them decides, though something spoke.
    const bool discordes =
        std::all_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) { return p.discorde; });
    const bool alguna =
        std::any_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) { return p.discorde; });
    const bool divididas =
        std::all_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) { return p.dividida; });
    const bool de_otra_forma =
        std::all_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) { return p.otra_forma; });
    const bool refutadas =
        std::all_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) { return p.refutada; });
    const bool una_u_otra = std::all_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) {
        return p.otra_forma || p.dividida || p.refutada;
    });
    const std::string por_que =
        de_otra_forma ? std::string(
                            " dos lecturas y algunos de sus valores tienen una forma que ninguna de sus "
                            "pruebas comparte")
        : refutadas ? std::string(
                          " dos lecturas y más que unos pocos de sus valores, leídos como el resto, no cuadran con su "
                          "línea")
        : discordes ? std::string(" dos lecturas y su evidencia no es una")
        : divididas ? std::string(" dos lecturas y sus pruebas se dividen entre ellas más allá de unos pocos deslices")
        : una_u_otra
            ? std::string(
                  " dos lecturas y sus pruebas se dividen entre ellas más allá de unos pocos deslices, o algunos de "
                  "sus valores tienen una forma que ninguna de sus pruebas comparte o no cuadran con su línea")
        : alguna ? std::string(" dos lecturas y la evidencia no decide cuál")
                 : std::string(" dos lecturas y nada en el archivo ni en las cargas anteriores decide cuál");
    // A column every admitted reading would read against its proofs, or
    // that admits none, says so, as the window does beside its buttons.
    // Columns that say the same are named together.
    std::vector<std::pair<std::string, std::vector<std::string>>> contras;
    for (const LecturaOfrecida& p : columnas)
        if (const std::string contra = contra_sus_pruebas(p); !contra.empty()) {
            auto it = std::find_if(contras.begin(), contras.end(), [&](const auto& c) { return c.first == contra; });
            if (it == contras.end()) it = contras.insert(contras.end(), {contra, {}});
            it->second.push_back(p.columna);
        }
    std::string sin_orden;
    for (const auto& [contra, cols] : contras) {
        std::string quienes;
        for (std::size_t i = 0; i < cols.size(); ++i)
            quienes += std::string(i == 0 ? "" : i + 1 == cols.size() ? " y " : ", ") + "'" + cols[i] + "'";
        sin_orden +=
            std::string(cols.size() == 1 ? " En la columna " : " En las columnas ") + quienes + " " + contra + ".";
    }
    const std::string cuales =
        std::string(una ? "la columna " : "las columnas ") + nombres + (una ? " admite" : " admiten") + por_que;
    // A column that admits no reading leaves no way to store the file.
    if (std::any_of(columnas.begin(), columnas.end(), sin_lectura_admitida))
        return cuales + " (ver los avisos)." + sin_orden +
               " El archivo parece juntar líneas de dos sistemas: así no se puede cargar; lo más seguro es no cargarlo "
               "y pedir una exportación de uno solo.";
    if (sin_orden.empty())
        return cuales + " (ver los avisos): " + (una ? "elígela" : "elígelas") + " al importar con" + opciones_leer +
               ".";
    // Where every choice would store lines wrong, the first way on is to
    // leave the file unloaded. A file wholly of a form other than the
    // company's earlier loads is no file of two systems.
    const bool de_otro_sistema = std::all_of(columnas.begin(), columnas.end(), [](const LecturaOfrecida& p) {
        return contra_sus_pruebas(p).empty() || p.otra_que_la_empresa;
    });
    return cuales + " (ver los avisos)." + sin_orden +
           (de_otro_sistema ? " El archivo parece de otro sistema que las cargas anteriores de la empresa: lo más "
                              "seguro es no cargarlo y pedir una exportación como esas; para cargarlo aun así, "
                            : " El archivo parece juntar líneas de dos sistemas: lo más seguro es no cargarlo y pedir "
                              "una exportación de uno solo; para cargarlo aun así, ") +
           (una ? "elígela" : "elígelas") + " al importar con" + opciones_leer + ".";
}

std::vector<std::string> avisos_lectura(const TablaCeldas& normalizado, const calidad::Convenciones& lecturas,
                                        Oferta donde, Tiempo tiempo) {
    const Verbos t{tiempo};
    std::vector<std::string> r;
    std::set<std::string> por_elegir;  // told by their own notice, not as unreadable cells
    for (const auto& [campo, k] : lecturas.numeros) {
        if (k.espera()) por_elegir.insert(campo);
        if (se_dice(k)) r.push_back(aviso_numero(campo, k, normalizado, donde, t));
    }
    if (lecturas.fecha) {
        if (lecturas.fecha->espera()) por_elegir.insert("fecha");
        if (se_dice(*lecturas.fecha)) r.push_back(aviso_fecha(*lecturas.fecha, donde, t));
    }
    std::set<std::int64_t> fechas_ilegibles;
    for (const Destino& campo : DESTINOS) {
        const nlohmann::ordered_json* e = registro_ilegibles(normalizado, campo.clave);
        if (!e) continue;
        const Ilegibles n = contar_ilegibles(*e);
        if (n.filas == 0) continue;
        if (std::string_view(campo.clave) == "fecha")
            for (const auto& f : (*e)["filas"]) fechas_ilegibles.insert(f.get<std::int64_t>());
        if (por_elegir.count(campo.clave)) continue;
        // The cells a column's own notice refused are told there; the rest
        // here, with what becomes of their lines: stored without the value,
        // or with the value a derivation gives them, said with its formula.
        const std::int64_t filas = n.filas - n.rechazadas, derivadas = n.derivadas - n.rechazadas_derivadas;
        if (filas <= 0) continue;
        const bool una = filas == 1;
        r.push_back(nombre_campo(campo.clave) + " (columna '" + texto_json(*e, "columna") + "'): " + lineas(filas) +
                    (una ? " tiene " : " tienen ") + campo.articulo + " que no se puede leer (por ejemplo '" +
                    texto_json(*e, "ejemplo") + "'); " + destino(campo.clave, filas, derivadas, t) + ".");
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
            lista + "); " + t.leera(n == 1) + " con el carácter \u00AB\uFFFD\u00BB en lugar de cada byte ilegible.");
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
        const LecturaColumna* k = lecturas.columna(campo);
        if (k && k->espera()) continue;
        n += contar_ilegibles(e).filas;
    }
    return n;
}

}  // namespace core::normalizador
