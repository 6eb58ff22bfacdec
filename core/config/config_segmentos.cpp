/*
 * Maintains, per company, a register of customer segment names and uses it to give each client a
 * canonical segment and a usable flag. The normalised spelling, together with the company, is the
 * key that joins registration, updates and lookups. For a client table the path is: normalise
 * every segment, register the new ones, read the register back, then look each client up in it.
 * Changes to a segment register it first and run in one transaction. No state is held in memory
 * between calls; each operation opens its own connection.
 */
#include "core/config/config_segmentos.hpp"

#include <SQLiteCpp/Statement.h>
#include "core/almacen/sqlite_context.hpp"

#include <cmath>
#include <map>
#include <set>

#include "core/config/config_comun.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::config_segmentos {

namespace {

using plataforma::imprimir;

using plataforma::es_espacio;

// Drops the white space on both sides of every `signo`.
std::u32string pegar_alrededor(const std::u32string& t, char32_t signo) {
    // Works on code points, so a multi-byte blank is recognised as one character. White space
    // before the sign has already been copied and is taken back from the end of r; white space
    // after it is skipped ahead. For "A / B", r is "A " when the sign arrives, shrinks to "A",
    // becomes "A/", and the next blank is jumped over, giving "A/B".
    std::u32string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == signo) {
            while (!r.empty() && es_espacio(r.back())) r.pop_back();
            r.push_back(signo);
            while (i + 1 < t.size() && es_espacio(t[i + 1])) ++i;
        } else {
            r.push_back(t[i]);
        }
    }
    return r;
}

// Absent means null or a floating-point NaN. Empty text is not absent here, but it also normalises
// to "", so both end up unregistered.
bool es_ausente(const Valor& v) {
    if (plataforma::es_nulo(v)) return true;
    if (auto* d = std::get_if<double>(&v)) return std::isnan(*d);
    return false;
}

SQLite::Database conectar() { return config_comun::conectar_almacen(); }

// One row of config_segmentos, in column order.
struct SegmentoConfigurado {
    std::int64_t config_segmento_id = 0;
    std::int64_t empresa_id = 0;
    // The trimmed spelling under which the segment was first registered; later spellings do not
    // replace it.
    std::string segmento_origen;
    // The lookup key, unique within a company.
    std::string segmento_normalizado;
    // Equal to segmento_normalizado until an equivalence is defined.
    std::string segmento_canonico;
    bool usar_crecer = true;
    // Filled in by SQLite's CURRENT_TIMESTAMP, which is UTC, on insertion and on each update of
    // the flag or the canonical name.
    std::string fecha_actualizacion;
};

// When the company already has the normalised name, the UNIQUE constraint makes SQLite skip the
// row, so an existing flag and canonical name survive. The id and the date come from the table
// definition.
const char* const INSERTAR =
    "INSERT OR IGNORE INTO config_segmentos (empresa_id, segmento_origen, segmento_normalizado, segmento_canonico, "
    "usar_crecer) VALUES (?, ?, ?, ?, 1)";

std::vector<SegmentoConfigurado> leer_segmentos(std::int64_t empresa_id) {
    // Lets a read on a store without this table return no rows instead of failing.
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
        // The indices follow the order of the SELECT list; change both together.
        s.config_segmento_id = consulta.getColumn(0).getInt64();
        s.empresa_id = consulta.getColumn(1).getInt64();
        s.segmento_origen = consulta.getColumn(2).getString();
        s.segmento_normalizado = consulta.getColumn(3).getString();
        s.segmento_canonico = consulta.getColumn(4).getString();
        // Any non-zero number counts as true. Reading it as a real keeps a fraction such as 0.5
        // from being cut to 0.
        s.usar_crecer = consulta.getColumn(5).getDouble() != 0;
        s.fecha_actualizacion = consulta.getColumn(6).getString();
        filas.push_back(std::move(s));
    }
    return filas;
}

}  // namespace

// Upper-casing and collapsing come first, then the blanks around each sign go: "norte  / sur"
// becomes "NORTE / SUR" and finally "NORTE/SUR". Accents and other spelling differences are left
// alone, so such variants stay separate segments until an equivalence joins them.
std::string normalizar_segmento(std::string_view valor) {
    const std::u32string colapsado =
        plataforma::a_codigos(plataforma::colapsar_espacios(plataforma::mayusculas(valor)));
    return plataforma::desde_codigos(pegar_alrededor(pegar_alrededor(colapsado, U'/'), U'-'));
}

std::string normalizar_segmento(const Valor& valor) {
    if (es_ausente(valor)) return "";
    // The cast selects the text overload. A std::string converts equally well to Valor, so without
    // it the call would be ambiguous.
    return normalizar_segmento(std::string_view(plataforma::texto_valor(valor)));
}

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

std::int64_t sincronizar_segmentos_empresa(std::int64_t empresa_id, const std::vector<Valor>& segmentos) {
    asegurar_tabla_config_segmentos();
    // Removes repeats before any normalisation, since a client table passes one value per client.
    // The search is linear in the distinct values, which suits a short list of segments.
    std::vector<Valor> distintos;
    for (const auto& v : segmentos) {
        bool visto = false;
        // NaN never equals itself, so comparison alone would keep every missing number as a new
        // value; the second test folds all absent values into one.
        for (const auto& d : distintos)
            if (d == v || (es_ausente(d) && es_ausente(v))) visto = true;
        if (!visto) distintos.push_back(v);
    }

    auto con = conectar();
    // Only segments not registered yet are inserted: an ignored insert still
    // moves the table's id sequence, so a read that meets no new segment
    // would write to the store on every call.
    std::set<std::string> registrados;
    {
        SQLite::Statement consulta(con, "SELECT segmento_normalizado FROM config_segmentos WHERE empresa_id = ?");
        consulta.bind(1, empresa_id);
        while (consulta.executeStep()) registrados.insert(consulta.getColumn(0).getString());
    }
    // Points into distintos, which must not change from here on.
    std::vector<const Valor*> nuevos;
    for (const auto& v : distintos) {
        const std::string normalizado = normalizar_segmento(v);
        // The insertion into the set tests and records in one step. It fails for names already
        // stored and for names met earlier in this call, so of "Norte" and " NORTE " only the
        // first is kept. Names that normalise to nothing are never registered.
        if (!normalizado.empty() && registrados.insert(normalizado).second) nuevos.push_back(&v);
    }
    if (nuevos.empty()) return 0;
    // Takes the write lock at the start. Another connection may have registered the same name
    // since the read above; the ignored insert then covers that case.
    sqlite_context::Transaccion transaccion(con, sqlite_context::Transaccion::Modo::inmediata);
    SQLite::Statement insercion(con, INSERTAR);
    std::int64_t creados = 0;
    for (const Valor* p : nuevos) {
        const Valor& v = *p;
        const std::string normalizado = normalizar_segmento(v);
        const std::string origen = es_ausente(v) ? std::string() : plataforma::recortar(plataforma::texto_valor(v));
        // SQLite rejects new bindings on a statement that has been run and not reset.
        insercion.reset();
        insercion.bind(1, empresa_id);
        insercion.bind(2, origen);
        insercion.bind(3, normalizado);
        insercion.bind(4, normalizado);
        // Adds 1 for an inserted row and 0 for an ignored one, so the result counts only the rows
        // this call created.
        creados += insercion.exec();
    }
    transaccion.confirmar();
    return creados;
}

// Turns the rows into one vector per column. A company without segments still gets all seven
// columns, each of length zero.
plataforma::Tabla obtener_config_segmentos(std::int64_t empresa_id) {
    const auto filas = leer_segmentos(empresa_id);
    std::vector<std::int64_t> ids, empresas;
    std::vector<std::string> origen, normalizado, canonico, fecha;
    std::vector<bool> usar;
    for (const auto& f : filas) {
        ids.push_back(f.config_segmento_id);
        empresas.push_back(f.empresa_id);
        origen.push_back(f.segmento_origen);
        normalizado.push_back(f.segmento_normalizado);
        canonico.push_back(f.segmento_canonico);
        usar.push_back(f.usar_crecer);
        fecha.push_back(f.fecha_actualizacion);
    }
    plataforma::Tabla t;
    t.agregar_columna("config_segmento_id", plataforma::Columna(std::move(ids)));
    t.agregar_columna("empresa_id", plataforma::Columna(std::move(empresas)));
    t.agregar_columna("segmento_origen", plataforma::Columna(std::move(origen)));
    t.agregar_columna("segmento_normalizado", plataforma::Columna(std::move(normalizado)));
    t.agregar_columna("segmento_canonico", plataforma::Columna(std::move(canonico)));
    t.agregar_columna("usar_crecer", plataforma::Columna(usar));
    t.agregar_columna("fecha_actualizacion", plataforma::Columna(std::move(fecha)));
    return t;
}

void actualizar_segmento(std::int64_t empresa_id, std::string_view segmento, std::optional<bool> usar_crecer,
                         std::optional<std::string> segmento_canonico) {
    asegurar_tabla_config_segmentos();
    const std::string normalizado = normalizar_segmento(segmento);
    // Also refuses text made only of white space, which normalises to nothing.
    if (normalizado.empty()) throw plataforma::ErrorValor("El segmento no puede estar vacío.");

    auto con = conectar();
    // One transaction: a refused canonical name discards the registration and
    // the usable flag of the same call.
    sqlite_context::Transaccion transaccion(con, sqlite_context::Transaccion::Modo::inmediata);
    SQLite::Statement insercion(con, INSERTAR);
    insercion.bind(1, empresa_id);
    insercion.bind(2, plataforma::recortar(segmento));
    insercion.bind(3, normalizado);
    insercion.bind(4, normalizado);
    // Does nothing when the segment is already registered; the updates below then act on the
    // existing row.
    insercion.exec();

    // An option left out keeps its stored value, so the flag and the canonical name can be changed
    // independently.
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
        // The canonical name gets the same normalisation but need not be a registered segment.
        // Equivalences are not followed in a chain: with A mapped to B and B mapped to C, clients
        // of A are given B.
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
    transaccion.confirmar();
}

void excluir_segmento(std::int64_t empresa_id, std::string_view segmento) {
    // Also registers a segment not seen before, so it can be excluded ahead of its first client.
    // Its canonical name is left as it is.
    actualizar_segmento(empresa_id, segmento, false);
}

void incluir_segmento(std::int64_t empresa_id, std::string_view segmento) {
    actualizar_segmento(empresa_id, segmento, true);
}

void definir_equivalencia(std::int64_t empresa_id, std::string_view segmento, std::string_view segmento_canonico) {
    // Passing no flag keeps an earlier exclusion in force.
    actualizar_segmento(empresa_id, segmento, std::nullopt, std::string(segmento_canonico));
}

plataforma::Tabla aplicar_configuracion_segmentos(const plataforma::Tabla& clientes, std::int64_t empresa_id) {
    if (!clientes.tiene_columna("segmento"))
        throw plataforma::ErrorValor("La tabla de clientes debe contener la columna 'segmento'.");
    plataforma::Tabla r = clientes.copia();
    // Refers to the caller's table, not to the copy, so adding columns to r cannot disturb it.
    const plataforma::Columna& segmento = clientes.columna("segmento");
    const std::size_t n = segmento.size();

    std::vector<Valor> originales;
    originales.reserve(n);
    std::vector<std::string> normalizado;
    normalizado.reserve(n);
    // Clients repeat few segments: normalise each distinct text once.
    std::map<std::string, std::string> normalizados;
    for (std::size_t i = 0; i < n; ++i) {
        originales.push_back(segmento.valor(i));
        // The reference stays valid because originales reserved its full size beforehand.
        const Valor& v = originales.back();
        if (auto* texto = std::get_if<std::string>(&v)) {
            auto it = normalizados.find(*texto);
            if (it == normalizados.end()) it = normalizados.emplace(*texto, normalizar_segmento(v)).first;
            normalizado.push_back(it->second);
        } else {
            // Numbers and absent values bypass the cache, whose key is text.
            normalizado.push_back(normalizar_segmento(v));
        }
    }

    // Must run before the read below, so that segments met for the first time are already in the
    // configuration.
    sincronizar_segmentos_empresa(empresa_id, originales);
    const auto configuracion = leer_segmentos(empresa_id);

    std::vector<std::string> canonico;
    std::vector<bool> usar;
    if (configuracion.empty()) {
        canonico = normalizado;
        usar.assign(n, true);
    } else {
        // Holds pointers into configuracion, which therefore has to outlive the lookups.
        std::map<std::string, const SegmentoConfigurado*> por_segmento;
        for (const auto& fila : configuracion) por_segmento.emplace(fila.segmento_normalizado, &fila);
        canonico.reserve(n);
        usar.reserve(n);
        for (const auto& nombre : normalizado) {
            const auto it = por_segmento.find(nombre);
            // A client without a segment gets an empty canonical name and is not usable, since
            // there is no row that could allow it.
            if (nombre.empty()) {
                canonico.emplace_back();
                usar.push_back(false);
            } else if (it == por_segmento.end()) {
                // A name without a row, for instance one deleted after the registration, stands
                // for itself and is usable, as a newly registered one would be.
                canonico.push_back(nombre);
                usar.push_back(true);
            } else {
                canonico.push_back(it->second->segmento_canonico);
                // The flag belongs to the client's own segment. Excluding a canonical segment does
                // not exclude the others mapped to it.
                usar.push_back(it->second->usar_crecer);
            }
        }
    }
    r.agregar_columna("segmento_original", segmento);
    r.agregar_columna("segmento_normalizado", plataforma::Columna(std::move(normalizado)));
    r.agregar_columna("segmento_canonico", plataforma::Columna(std::move(canonico)));
    r.agregar_columna("usar_crecer_segmento", plataforma::Columna(usar));
    return r;
}

void mostrar_configuracion(std::int64_t empresa_id) {
    const auto filas = leer_segmentos(empresa_id);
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
        if (f.segmento_canonico != f.segmento_normalizado) nombre += " -> " + f.segmento_canonico;
        const std::size_t n = plataforma::longitud(nombre);
        // Pads to 65 characters so the last word lines up: a 5-character name gets 60 blanks. The
        // test also keeps the unsigned subtraction from wrapping on longer names.
        if (n < 65) nombre += std::string(65 - n, ' ');
        imprimir(nombre + (f.usar_crecer ? "USAR" : "EXCLUIR"));
    }
}

}  // namespace core::config_segmentos
