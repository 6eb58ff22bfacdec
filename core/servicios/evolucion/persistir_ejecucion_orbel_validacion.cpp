// Run persistence: the schema guard, the multi-row insert, the checks of the
// prioritised output before writing and the counts after writing.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/almacen/esquema.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::persistir_ejecucion_orbel {

namespace pl = core::plataforma;
using core::sqlite_context::citar_identificador;

std::set<std::string> obtener_columnas(SQLite::Database& conexion, std::string_view tabla) {
    return migrar_persistencia_orbel::obtener_columnas(conexion, tabla);
}

// Reads the distinct non-null ids of a catalogue column as 64-bit integers. SQLite types values
// per cell, so one column can hold integers, reals and text; DISTINCT keeps an integer 12 and a
// text '12' apart, and the set merges them once both have become numbers.
std::set<std::int64_t> obtener_ids_catalogo(SQLite::Database& conexion, std::string_view tabla,
                                            std::string_view columna_id) {
    const std::string col = citar_identificador(columna_id);
    // Table and column names cannot be bound as parameters, so they go into the SQL as quoted
    // identifiers.
    SQLite::Statement s(
        conexion, "SELECT DISTINCT " + col + " FROM " + citar_identificador(tabla) + " WHERE " + col + " IS NOT NULL");
    std::set<std::int64_t> ids;
    while (s.executeStep()) {
        const auto c = s.getColumn(0);
        // Integer cells are read directly, without passing through double, which is exact only up
        // to 2^53.
        if (c.isInteger()) {
            ids.insert(c.getInt64());
            continue;
        }
        // A real that has no integer value stops the whole read with an error naming table and
        // column. Skipping it would make the id look absent from the catalogue later on.
        const auto v = c.isFloat() ? entero_o_none(c.getDouble()) : detalle::entero_cliente(c.getString());
        if (!v)
            throw pl::ErrorValor(std::string(tabla) + "." + std::string(columna_id) +
                                 " no es un entero: " + c.getString());
        ids.insert(*v);
    }
    return ids;
}

namespace {

// A table and the columns it must have. The order of the columns does not matter, because
// validar_esquema sorts whatever is missing.
struct Requeridas {
    const char* tabla;
    std::vector<std::string> columnas;
};

// The list is built on the first call and shared afterwards, so it does not depend on the
// initialisation order of other globals.
const std::array<Requeridas, 3>& REQUERIDAS() {
    static const std::array<Requeridas, 3> r{{
        {"ejecuciones_orbel",
         {"ejecucion_id", "empresa_id", "ejecucion_anterior_id", "fecha_corte_datos", "clientes_analizados",
          "productos_analizados", "version_motor", "clientes_con_prioridad", "oportunidades_generadas",
          "validacion_critica", "version_priorizar"}},
        {"resultado_cliente",
         {"ejecucion_id", "cliente_id_orbel", "score_orbel", "nivel_prioridad", "ranking_prioridad_comercial",
          "motor_prioridad", "clase_prioridad", "orden_prioridad", "accion_prioridad",
          "referencia_economica_principal"}},
        {"oportunidades",
         {"ejecucion_id", "cliente_id_orbel", "familia", "detector", "score", "impacto", "confianza", "urgencia",
          "accionabilidad", "clave_oportunidad", "oportunidad_anterior_id", "es_prioridad_principal"}},
    }};
    return r;
}

}  // namespace

// Gathers the missing columns of all three tables before throwing, so that one error describes the
// whole gap, for example "oportunidades: familia, score | resultado_cliente: score_orbel" with the
// tables in the order of REQUERIDAS. Extra columns in the database are accepted.
void validar_esquema(SQLite::Database& conexion) {
    std::vector<std::string> partes;
    for (const Requeridas& r : REQUERIDAS()) {
        const auto existentes = obtener_columnas(conexion, r.tabla);
        std::vector<std::string> faltantes;
        for (const auto& c : r.columnas)
            if (!existentes.count(c)) faltantes.push_back(c);
        if (faltantes.empty()) continue;
        std::sort(faltantes.begin(), faltantes.end());
        partes.push_back(std::string(r.tabla) + ": " + esquema::unir(faltantes, ", "));
    }
    if (!partes.empty())
        throw pl::ErrorEjecucion("Persistencia no migrada correctamente. " + esquema::unir(partes, " | "));
}

// Prepares one INSERT and runs it once per row. The cells of a row are matched to columnas by
// position alone, so both must follow the same order. No transaction is opened here: if a row
// fails, exec throws and the rows before it stay inserted unless the caller's transaction is
// rolled back.
void insertar_multiples(SQLite::Database& conexion, std::string_view tabla, std::span<const std::string> columnas,
                        const Registros& registros) {
    if (registros.empty()) return;
    std::string nombres, marcas;
    for (const auto& c : columnas) {
        if (!nombres.empty()) {
            nombres += ", ";
            marcas += ", ";
        }
        nombres += citar_identificador(c);
        marcas += "?";
    }
    SQLite::Statement s(conexion,
                        "INSERT INTO " + citar_identificador(tabla) + " (" + nombres + ") VALUES (" + marcas + ")");
    for (const auto& fila : registros) {
        // SQLite refuses new bindings on a statement that has run and not been reset. A reset
        // keeps the old values, so they are cleared too; otherwise a row with fewer cells would
        // inherit the last values of the row before it instead of NULL.
        s.reset();
        s.clearBindings();
        for (std::size_t j = 0; j < fila.size(); ++j) {
            // SQLite numbers parameters from 1, so cell 0 goes to parameter 1.
            const int i = static_cast<int>(j) + 1;
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // An empty cell becomes NULL; the other alternatives are bound with their own
                    // type.
                    if constexpr (std::is_same_v<T, std::monostate>) s.bind(i);
                    else if constexpr (std::is_same_v<T, std::int64_t>) s.bind(i, static_cast<int64_t>(v));
                    else s.bind(i, v);
                },
                fila[j]);
        }
        s.exec();
    }
}

// An ordered_json keeps the keys in the order they are assigned, so moving these lines changes the
// serialised output.
nlohmann::ordered_json ValidacionPost::a_json() const {
    nlohmann::ordered_json j;
    j["resultado_cliente"] = resultado_cliente;
    j["oportunidades"] = oportunidades;
    j["prioridades_principales"] = prioridades_principales;
    j["clientes_en_oportunidades"] = clientes_en_oportunidades;
    j["claves_duplicadas"] = claves_duplicadas;
    return j;
}

nlohmann::ordered_json ValidacionPrevia::a_json() const {
    nlohmann::ordered_json j;
    j["clientes_finales"] = clientes_finales;
    j["oportunidades"] = oportunidades;
    j["prioridades_principales"] = prioridades_principales;
    j["clientes_fk_correctos"] = clientes_fk_correctos;
    j["productos_fk_correctos"] = productos_fk_correctos;
    return j;
}

// Recounts what the run left in the database and throws at the first figure that differs. With 10
// clients and 25 opportunities expected, it needs 10 rows in resultado_cliente, 25 in
// oportunidades, 10 of those marked as main, 10 distinct clients among them and no repeated key.
// It has to run after both inserts, on a connection that can see them.
ValidacionPost validar_persistencia(SQLite::Database& conexion, std::int64_t ejecucion_id,
                                    std::int64_t esperados_clientes, std::int64_t esperadas_oportunidades) {
    // Each query must take the run id as its single parameter. COUNT yields one row even when
    // nothing matches, so an empty run reads as 0.
    const auto contar = [&](const char* sql) {
        SQLite::Statement s(conexion, sql);
        s.bind(1, static_cast<int64_t>(ejecucion_id));
        s.executeStep();
        return static_cast<std::int64_t>(s.getColumn(0).getInt64());
    };
    ValidacionPost r;
    r.resultado_cliente = contar("SELECT COUNT(*) FROM resultado_cliente WHERE ejecucion_id = ?");
    r.oportunidades = contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id = ?");
    r.prioridades_principales =
        contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id = ? AND es_prioridad_principal = 1");
    // The number of main marks alone can hide an absent client: with 3 clients expected, one
    // marked twice and one absent still give 3 marks, but only 2 distinct clients.
    r.clientes_en_oportunidades =
        contar("SELECT COUNT(DISTINCT cliente_id_orbel) FROM oportunidades WHERE ejecucion_id = ?");
    // Counts the keys that repeat, not the surplus rows: a key stored three times adds 1. GROUP BY
    // puts NULL keys in one group, so two of them also count as a repeated key.
    r.claves_duplicadas = contar(
        "SELECT COUNT(*) FROM (SELECT clave_oportunidad FROM oportunidades WHERE ejecucion_id = ? "
        "GROUP BY clave_oportunidad HAVING COUNT(*) > 1)");

    const auto conteo = [](const char* tabla, std::int64_t esperado, std::int64_t guardado) {
        return std::string("Conteo incorrecto en ") + tabla + ". Esperado=" + std::to_string(esperado) +
               ", guardado=" + std::to_string(guardado);
    };
    if (r.resultado_cliente != esperados_clientes)
        throw pl::ErrorEjecucion(conteo("resultado_cliente", esperados_clientes, r.resultado_cliente));
    if (r.oportunidades != esperadas_oportunidades)
        throw pl::ErrorEjecucion(conteo("oportunidades", esperadas_oportunidades, r.oportunidades));
    if (r.prioridades_principales != esperados_clientes)
        throw pl::ErrorEjecucion("Cantidad incorrecta de prioridades principales en oportunidades. Esperado=" +
                                 std::to_string(esperados_clientes) +
                                 ", guardado=" + std::to_string(r.prioridades_principales));
    if (r.clientes_en_oportunidades != esperados_clientes)
        throw pl::ErrorEjecucion("No todos los clientes finales tienen oportunidad persistida.");
    if (r.claves_duplicadas != 0)
        throw pl::ErrorEjecucion("Se detectaron claves de oportunidad duplicadas después del INSERT.");
    return r;
}

// ---------------------------------------------------------------- output checks

namespace {

// A cell as a comparable text (type-tagged), missing values equal to each other.
std::string firma(const ValorCelda& v) {
    // The case numbers follow the order of the alternatives in ValorSql and must change with it.
    // The leading letter keeps types apart: the integer 42 gives "i42" and the text "42" gives
    // "t42".
    const ValorSql s = sqlite_valor(v);
    switch (s.index()) {
        case 0: return "n";
        case 1: return "i" + std::to_string(std::get<std::int64_t>(s));
        case 2: {
            // The 9.2e18 limit keeps the cast inside the range of a 64-bit integer, outside which
            // it is undefined. Fractions such as 2.5, infinities and NaN fail the test and take
            // the "r" form.
            const double d = std::get<double>(s);
            // 42.0 equals 42, as numbers compare
            if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return "i" + std::to_string(static_cast<std::int64_t>(d));
            return "r" + pl::texto_real(d);
        }
        default: return "t" + std::get<std::string>(s);
    }
}

// Joins at most the first 20 ids, to keep error messages short; the rest are dropped without a
// mark.
std::string lista_ids(const std::vector<std::int64_t>& ids) {
    std::string r;
    for (std::size_t i = 0; i < ids.size() && i < 20; ++i) {
        if (i) r += ", ";
        r += std::to_string(ids[i]);
    }
    return r;
}

}  // namespace

// Checks the prioritised output before it is written and throws at the first broken rule. The
// checks in memory come first and the two catalogue reads last, so an inconsistent output fails
// without a query. The connection is used only for those reads.
ValidacionPrevia validar_salida_orbel(SQLite::Database& conexion, const ResultadoPriorizar& resultado) {
    const Tabla& clientes = resultado.clientes;
    const Tabla& base = resultado.base_motor_cliente;
    if (!resultado.validacion_critica_correcta()) throw pl::ErrorEjecucion("PRIORIZAR no pasó su validación crítica.");

    {
        // insert reports false when the signature was already present. Two rows without a client
        // id share the signature "n" and count as duplicates.
        std::unordered_set<std::string> vistos;
        for (std::size_t i = 0; i < clientes.filas(); ++i)
            if (!vistos.insert(firma(celda(clientes, "cliente_id_orbel", i))).second)
                throw pl::ErrorEjecucion("La salida consolidada contiene clientes duplicados.");
    }
    {
        std::unordered_set<std::string> vistos;
        // The '\x1f' character marks where the client ends and the motor begins, so that two
        // different pairs do not run together into the same text.
        for (std::size_t i = 0; i < base.filas(); ++i)
            if (!vistos.insert(firma(celda(base, "cliente_id_orbel", i)) + '\x1f' + firma(celda(base, "motor", i)))
                     .second)
                throw pl::ErrorEjecucion("La base Motor+Cliente contiene duplicados.");
    }
    {
        std::unordered_set<std::string> claves;
        // Tests the built key itself, which also catches two different pairs that yield the same
        // key.
        for (std::size_t i = 0; i < base.filas(); ++i)
            if (!claves.insert(construir_clave_oportunidad(celda(base, "cliente_id_orbel", i), celda(base, "motor", i)))
                     .second)
                throw pl::ErrorEjecucion("Existen claves de oportunidad duplicadas.");
    }

    ValidacionPrevia r;
    r.clientes_finales = static_cast<std::int64_t>(clientes.filas());
    r.oportunidades = static_cast<std::int64_t>(base.filas());
    {
        // Maps each client to its chosen motor, then counts the base rows that match it. With 7 ->
        // "A" and 8 -> "B", the rows (7,A), (7,C), (8,B) give 2 main opportunities for 2 clients;
        // without (8,B) the count is 1 and the check throws.
        std::unordered_map<std::int64_t, ValorCelda> elegido;
        for (std::size_t i = 0; i < clientes.filas(); ++i)
            elegido[detalle::entero_cliente(celda(clientes, "cliente_id_orbel", i))] =
                celda(clientes, "motor_prioridad", i);
        for (std::size_t i = 0; i < base.filas(); ++i) {
            const auto it = elegido.find(detalle::entero_cliente(celda(base, "cliente_id_orbel", i)));
            // A base row whose client is not in the consolidated output adds nothing to the count.
            if (it == elegido.end()) continue;
            const ValorCelda motor = celda(base, "motor", i);
            // Only two equal texts match. A client with no chosen motor therefore gets no main
            // opportunity, even against a row whose motor is also missing, and the total falls
            // short.
            const auto* a = std::get_if<std::string>(&motor);
            const auto* b = std::get_if<std::string>(&it->second);
            if (a && b && *a == *b) ++r.prioridades_principales;
        }
        if (r.prioridades_principales != r.clientes_finales)
            throw pl::ErrorEjecucion("No existe exactamente una oportunidad principal por cliente. Principales=" +
                                     std::to_string(r.prioridades_principales) +
                                     ", clientes=" + std::to_string(r.clientes_finales));
    }

    // Returns the used ids that the catalogue lacks: {3, 7, 9} against {3, 9} gives 7. Catalogue
    // ids that the output does not use are no error.
    const auto faltantes = [](const std::set<std::int64_t>& usados, const std::set<std::int64_t>& catalogo) {
        std::vector<std::int64_t> f;
        for (std::int64_t id : usados)
            if (!catalogo.count(id)) f.push_back(id);  // ascending: a set
        return f;
    };
    {
        std::set<std::int64_t> usados;
        for (std::size_t i = 0; i < base.filas(); ++i) {
            const ValorCelda id = celda(base, "cliente_id_orbel", i);
            if (!std::holds_alternative<std::monostate>(sqlite_valor(id))) usados.insert(detalle::entero_cliente(id));
        }
        const auto f = faltantes(usados, obtener_ids_catalogo(conexion, "clientes", "cliente_id_orbel"));
        if (!f.empty())
            throw pl::ErrorEjecucion("Hay clientes Orbel inexistentes en el catálogo clientes: " + lista_ids(f));
    }
    // The product column is optional, and so is its value: a cell that yields no integer is left
    // out of the check. Without the column the products catalogue is not read at all.
    if (base.tiene_columna("producto_principal_id")) {
        std::set<std::int64_t> usados;
        for (std::size_t i = 0; i < base.filas(); ++i)
            if (const auto id = entero_o_none(celda(base, "producto_principal_id", i))) usados.insert(*id);
        const auto f = faltantes(usados, obtener_ids_catalogo(conexion, "productos", "producto_id_orbel"));
        if (!f.empty())
            throw pl::ErrorEjecucion("Hay productos Orbel inexistentes en el catálogo productos: " + lista_ids(f));
    }
    return r;
}

}  // namespace core::persistir_ejecucion_orbel
