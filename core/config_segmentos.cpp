/*
 * Maps the free-text segment names of a company to canonical names and records whether each
 * segment is to be used. Each spelling is reduced to a normalised key, and the table holds one row
 * per company and key, so variants of a name share their settings. Applying the configuration to a
 * column of values first registers the unknown segments, then reads all the rows back and resolves
 * each value against them. Registration never overwrites an existing row; only actualizar_segmento
 * and its three wrappers change the flag or the canonical name.
 */
#include "core/config_segmentos.hpp"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>

#include "core/config_comun.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"

namespace core::config_segmentos {

namespace {

using plataforma::imprimir;

// Unicode text helpers kept private until core/plataforma/texto is available
// to this module: the white space set of the original scripts (Unicode
// White_Space plus the four ASCII separators), full upper-casing.
bool es_espacio(UChar32 c) { return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F); }

// Gives one element per code point, so the helpers below can test and drop characters without
// cutting a multi-byte one in half. Malformed UTF-8 turns into the replacement character U+FFFD.
std::u32string a_codigos(std::string_view texto) {
    const auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    std::u32string r;
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        r.push_back(static_cast<char32_t>(c));
        // A character outside the basic plane takes two UTF-16 units, so the step is 1 or 2; a
        // fixed step of 1 would visit its second half as a separate character.
        i += U16_LENGTH(c);
    }
    return r;
}

std::string desde_codigos(const std::u32string& codigos) {
    icu::UnicodeString u;
    for (char32_t c : codigos) u.append(static_cast<UChar32>(c));
    std::string r;
    u.toUTF8String(r);
    return r;
}

// Upper-casing can change the length, as when ß becomes SS, so it works on the whole text. The
// root locale keeps the result independent of the machine's language settings, which matters
// because it ends up in stored keys.
std::string mayusculas(std::string_view texto) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string r;
    u.toUTF8String(r);
    return r;
}

// Text made only of white space moves a to the end, so both indexes meet and the result is empty.
std::u32string recortar(std::u32string t) {
    std::size_t a = 0, b = t.size();
    while (a < b && es_espacio(static_cast<UChar32>(t[a]))) ++a;
    while (b > a && es_espacio(static_cast<UChar32>(t[b - 1]))) --b;
    return t.substr(a, b - a);
}

std::string recortar(std::string_view texto) { return desde_codigos(recortar(a_codigos(texto))); }

// Drops the white space on both sides of every `signo`.
std::u32string pegar_alrededor(const std::u32string& t, char32_t signo) {
    std::u32string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Spaces before the sign are already in the output and are popped from it; those after it
        // are skipped in the input. So "A / B" becomes "A/B".
        if (t[i] == signo) {
            while (!r.empty() && es_espacio(static_cast<UChar32>(r.back()))) r.pop_back();
            r.push_back(signo);
            while (i + 1 < t.size() && es_espacio(static_cast<UChar32>(t[i + 1]))) ++i;
        } else {
            r.push_back(t[i]);
        }
    }
    return r;
}

// Treats null and a not-a-number double as a missing segment. An empty text is not absent here,
// but it normalises to the same empty key.
bool es_ausente(const Valor& v) {
    if (plataforma::es_nulo(v)) return true;
    if (auto* d = std::get_if<double>(&v)) return std::isnan(*d);
    return false;
}

// Counts code points by skipping UTF-8 continuation bytes: "CAFÉ" has 5 bytes and counts as 4.
std::size_t longitud(std::string_view texto) {
    std::size_t n = 0;
    for (unsigned char c : texto)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

SQLite::Database conectar() { return config_comun::conectar_almacen(); }

// Shared by the bulk registration and the single update. Both bind the normalised key as the
// canonical name too, so a new segment starts as its own canonical and usable. A key already
// present is ignored and keeps its settings.
const char* const INSERTAR =
    "INSERT OR IGNORE INTO config_segmentos (empresa_id, segmento_origen, segmento_normalizado, segmento_canonico, "
    "usar_crecer) VALUES (?, ?, ?, ?, 1)";

}  // namespace

// Trims, upper-cases, collapses white space and then closes up slashes and hyphens. For example "
// moda /  hogar - niño " passes through "MODA / HOGAR - NIÑO" and ends as "MODA/HOGAR-NIÑO". The
// result is the lookup key in the table, so changing any step would stop stored rows from
// matching.
std::string normalizar_segmento(std::string_view valor) {
    std::u32string t = a_codigos(mayusculas(desde_codigos(recortar(a_codigos(valor)))));
    std::u32string colapsado;
    for (char32_t c : t) {
        if (es_espacio(static_cast<UChar32>(c))) {
            // A run of mixed white space, such as a tab and two spaces, becomes one plain space.
            if (colapsado.empty() || colapsado.back() != U' ') colapsado.push_back(U' ');
        } else {
            colapsado.push_back(c);
        }
    }
    return desde_codigos(pegar_alrededor(pegar_alrededor(colapsado, U'/'), U'-'));
}

std::string normalizar_segmento(const Valor& valor) {
    if (es_ausente(valor)) return "";
    // The view points at text that lives until the end of this full expression, long enough for
    // the call; it must not be kept in a variable.
    return normalizar_segmento(std::string_view(config_comun::texto_valor(valor)));
}

// The UNIQUE pair is what makes INSERT OR IGNORE skip known segments. It covers the normalised
// key, not the original text, so segmento_origen keeps the first spelling registered.
void asegurar_tabla_config_segmentos() {
    auto con = conectar();
    con.exec(
        "CREATE TABLE IF NOT EXISTS config_segmentos ("
        "config_segmento_id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "empresa_id INTEGER NOT NULL, "
        "segmento_origen TEXT NOT NULL, "
        "segmento_normalizado TEXT NOT NULL, "
        "segmento_canonico TEXT NOT NULL, "
        "usar_crecer INTEGER NOT NULL DEFAULT 1, "
        "fecha_actualizacion TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "UNIQUE (empresa_id, segmento_normalizado))");
}

// Returns how many rows were new. Blank and absent values are never stored.
std::int64_t sincronizar_segmentos_empresa(std::int64_t empresa_id, const std::vector<Valor>& segmentos) {
    asegurar_tabla_config_segmentos();
    std::vector<Valor> distintos;
    // Keeps the first of each distinct value. Absent values are compared through es_ausente
    // because not-a-number differs even from itself and would otherwise be added each time.
    for (const auto& v : segmentos) {
        bool visto = false;
        for (const auto& d : distintos)
            if (d == v || (es_ausente(d) && es_ausente(v))) visto = true;
        if (!visto) distintos.push_back(v);
    }

    auto con = conectar();
    SQLite::Transaction transaccion(con);
    SQLite::Statement insercion(con, INSERTAR);
    std::int64_t creados = 0;
    for (const auto& v : distintos) {
        // Different values can still share a key: "Moda" and "MODA " both give "MODA", so the
        // second insert is ignored and adds 0 to the count.
        const std::string normalizado = normalizar_segmento(v);
        if (normalizado.empty()) continue;
        const std::string origen = es_ausente(v) ? std::string() : recortar(config_comun::texto_valor(v));
        // A statement that has run must be reset before SQLite accepts new bindings.
        insercion.reset();
        insercion.bind(1, empresa_id);
        insercion.bind(2, origen);
        insercion.bind(3, normalizado);
        insercion.bind(4, normalizado);
        creados += insercion.exec();
    }
    // All the new rows appear together; an exception before this point rolls them back when the
    // transaction is destroyed.
    transaccion.commit();
    return creados;
}

std::vector<SegmentoConfigurado> obtener_config_segmentos(std::int64_t empresa_id) {
    // Lets a first read return an empty list instead of failing on a missing table.
    asegurar_tabla_config_segmentos();
    auto con = conectar();
    SQLite::Statement consulta(con,
                               "SELECT config_segmento_id, empresa_id, segmento_origen, segmento_normalizado, "
                               "segmento_canonico, usar_crecer, fecha_actualizacion FROM config_segmentos "
                               "WHERE empresa_id = ? ORDER BY segmento_canonico, segmento_normalizado");
    consulta.bind(1, empresa_id);
    std::vector<SegmentoConfigurado> filas;
    while (consulta.executeStep()) {
        SegmentoConfigurado s;
        s.config_segmento_id = consulta.getColumn(0).getInt64();
        s.empresa_id = consulta.getColumn(1).getInt64();
        s.segmento_origen = consulta.getColumn(2).getString();
        s.segmento_normalizado = consulta.getColumn(3).getString();
        s.segmento_canonico = consulta.getColumn(4).getString();
        // Read as a real number, so any value other than zero counts as true; an integer read
        // would cut 0.5 down to 0.
        s.usar_crecer = consulta.getColumn(5).getDouble() != 0;
        s.fecha_actualizacion = consulta.getColumn(6).getString();
        filas.push_back(std::move(s));
    }
    return filas;
}

// An empty optional leaves that setting untouched. A segment not yet known is registered first, so
// the updates always have a row to act on.
void actualizar_segmento(std::int64_t empresa_id, std::string_view segmento, std::optional<bool> usar_crecer,
                         std::optional<std::string> segmento_canonico) {
    asegurar_tabla_config_segmentos();
    const std::string normalizado = normalizar_segmento(segmento);
    if (normalizado.empty()) throw plataforma::ErrorValor("El segmento no puede estar vacío.");

    auto con = conectar();
    // One transaction: a refused canonical name discards the registration and
    // the usable flag of the same call.
    SQLite::Transaction transaccion(con);
    SQLite::Statement insercion(con, INSERTAR);
    insercion.bind(1, empresa_id);
    insercion.bind(2, recortar(segmento));
    insercion.bind(3, normalizado);
    insercion.bind(4, normalizado);
    insercion.exec();

    if (usar_crecer) {
        SQLite::Statement cambio(con,
                                 "UPDATE config_segmentos SET usar_crecer = ?, fecha_actualizacion = CURRENT_TIMESTAMP "
                                 "WHERE empresa_id = ? AND segmento_normalizado = ?");
        cambio.bind(1, static_cast<std::int64_t>(*usar_crecer ? 1 : 0));
        cambio.bind(2, empresa_id);
        cambio.bind(3, normalizado);
        cambio.exec();
    }
    if (segmento_canonico) {
        // The canonical name gets the same normalisation as the keys, so "moda / hogar" is stored
        // as "MODA/HOGAR". It does not need to exist as a segment of its own.
        const std::string canonico = normalizar_segmento(std::string_view(*segmento_canonico));
        if (canonico.empty()) throw plataforma::ErrorValor("El segmento canónico no puede estar vacío.");
        SQLite::Statement cambio(con,
                                 "UPDATE config_segmentos SET segmento_canonico = ?, "
                                 "fecha_actualizacion = CURRENT_TIMESTAMP "
                                 "WHERE empresa_id = ? AND segmento_normalizado = ?");
        cambio.bind(1, canonico);
        cambio.bind(2, empresa_id);
        cambio.bind(3, normalizado);
        cambio.exec();
    }
    transaccion.commit();
}

void excluir_segmento(std::int64_t empresa_id, std::string_view segmento) {
    actualizar_segmento(empresa_id, segmento, false);
}

void incluir_segmento(std::int64_t empresa_id, std::string_view segmento) {
    actualizar_segmento(empresa_id, segmento, true);
}

// Leaves the usable flag alone, so an excluded segment stays excluded after it is given another
// canonical name.
void definir_equivalencia(std::int64_t empresa_id, std::string_view segmento, std::string_view segmento_canonico) {
    actualizar_segmento(empresa_id, segmento, std::nullopt, std::string(segmento_canonico));
}

// Returns four columns parallel to the input, one entry per value in the same order. It also
// writes to the store, since segments seen for the first time are registered.
ColumnasSegmento aplicar_configuracion_segmentos(const std::vector<Valor>& segmento, std::int64_t empresa_id) {
    ColumnasSegmento r;
    r.segmento_original = segmento;
    r.segmento_normalizado.reserve(segmento.size());
    // Clients repeat few segments: normalise each distinct text once.
    std::map<std::string, std::string> normalizados;
    for (const auto& v : segmento) {
        if (auto* texto = std::get_if<std::string>(&v)) {
            auto it = normalizados.find(*texto);
            if (it == normalizados.end()) it = normalizados.emplace(*texto, normalizar_segmento(v)).first;
            r.segmento_normalizado.push_back(it->second);
        } else {
            r.segmento_normalizado.push_back(normalizar_segmento(v));
        }
    }

    // Must run before the read below, so that new segments are already among the rows it returns.
    sincronizar_segmentos_empresa(empresa_id, r.segmento_original);
    const auto configuracion = obtener_config_segmentos(empresa_id);

    // Reached when no value had any text and the company has no earlier rows. Every entry is then
    // marked usable, whereas the loop below marks blank entries as not usable.
    if (configuracion.empty()) {
        r.segmento_canonico = r.segmento_normalizado;
        r.usar_crecer_segmento.assign(segmento.size(), true);
        return r;
    }
    // Holds pointers into configuracion, which therefore must stay alive and unchanged until the
    // loop ends.
    std::map<std::string, const SegmentoConfigurado*> por_segmento;
    for (const auto& fila : configuracion) por_segmento.emplace(fila.segmento_normalizado, &fila);
    r.segmento_canonico.reserve(segmento.size());
    r.usar_crecer_segmento.reserve(segmento.size());
    for (const auto& normalizado : r.segmento_normalizado) {
        const auto it = por_segmento.find(normalizado);
        if (normalizado.empty()) {
            r.segmento_canonico.push_back("");
            r.usar_crecer_segmento.push_back(false);
        } else if (it == por_segmento.end()) {
            // Gives the same result that a newly registered row would: its own key as canonical,
            // and usable.
            r.segmento_canonico.push_back(normalizado);
            r.usar_crecer_segmento.push_back(true);
        } else {
            // Resolved in one step: if A points to B and B points to C, a value of A gives B, not
            // C.
            r.segmento_canonico.push_back(it->second->segmento_canonico);
            r.usar_crecer_segmento.push_back(it->second->usar_crecer);
        }
    }
    return r;
}

// Shows only what is already stored, as it registers no segments.
void mostrar_configuracion(std::int64_t empresa_id) {
    const auto filas = obtener_config_segmentos(empresa_id);
    const std::string banda(90, '=');
    imprimir(banda);
    imprimir(" ORBEL COMERCIAL - CONFIGURACIÓN DE SEGMENTOS");
    imprimir(banda);
    imprimir("Empresa: " + std::to_string(empresa_id));
    if (filas.empty()) {
        imprimir("No existen segmentos configurados.");
        return;
    }
    for (const auto& f : filas) {
        std::string nombre = f.segmento_normalizado;
        // The arrow appears only where a segment has been given a different canonical name.
        if (f.segmento_canonico != f.segmento_normalizado) nombre += " -> " + f.segmento_canonico;
        // Padding is counted in code points because std::string counts bytes, and accented names
        // would shift the second column. "CAFÉ" counts as 4 and gets 61 spaces.
        const std::size_t n = longitud(nombre);
        if (n < 65) nombre += std::string(65 - n, ' ');
        imprimir(nombre + (f.usar_crecer ? "USAR" : "EXCLUIR"));
    }
}

}  // namespace core::config_segmentos
