// The historic client universe of the agenda and the filter texts of its records.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <set>

#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"

namespace core::servicios::agenda {

namespace pf = core::plataforma;

namespace {

using Clave = std::pair<std::string, std::string>;

// familia_v3 wins over motor_origen. vestir overwrites familia_v3, so after it this function
// answers "CARTERA HISTÓRICA" and the earlier family survives only in familia_origen.
std::string familia_de(const RegistroAgenda& r) {
    return texto(fijado(r["familia_v3"]) ? r["familia_v3"] : r["motor_origen"]);
}

// Counts code points and not bytes, so text with accents is not cut inside a character.
// "2024-05-17 08:30:00" becomes "2024-05-17", the part that fecha_desde_iso is given; shorter text
// comes back unchanged.
std::string primeros_diez(const std::string& t) {
    const auto cps = pf::a_codigos(t);
    return cps.size() > 10 ? pf::desde_codigos(cps.substr(0, 10)) : t;
}

struct FilaCliente {
    std::int64_t id = 0;
    Valor razon_social, vendedor, fecha_ultima_compra;
};

// Reads the clients of one company that have a last purchase. A given db_path opens that store;
// otherwise the tracking store is used. Any exception ends in an empty list, so a caller cannot
// tell a failed read from a company without clients.
std::vector<FilaCliente> leer_clientes(std::int64_t empresa_id, const std::optional<std::filesystem::path>& db_path) {
    std::vector<FilaCliente> filas;
    try {
        SQLite::Database con =
            db_path ? valor_cliente_agenda_v3::detalle::conectar(db_path) : seguimiento_orbel::conectar(true);
        // date() makes rows with and without a time of day sort by day, and the id settles ties. A
        // date SQLite cannot parse becomes NULL there and sorts last; it is discarded later, when
        // it has to be turned into a date.
        SQLite::Statement s(con,
                            "SELECT cliente_id_orbel, razon_social, vendedor, fecha_ultima_compra FROM clientes "
                            "WHERE empresa_id=? AND fecha_ultima_compra IS NOT NULL "
                            "ORDER BY date(fecha_ultima_compra) DESC, cliente_id_orbel");
        s.bind(1, static_cast<int64_t>(empresa_id));
        // SQLite types each stored value and not the column, so the type is asked cell by cell.
        // What is neither null nor a number is read as text.
        auto valor = [](const SQLite::Column& c) -> Valor {
            if (c.isNull()) return Valor{};
            if (c.isInteger()) return Valor{static_cast<std::int64_t>(c.getInt64())};
            if (c.isFloat()) return Valor{c.getDouble()};
            return Valor{c.getString()};
        };
        // A failure halfway also drops the rows already gathered, so the result is the full list
        // or nothing.
        while (s.executeStep()) {
            filas.push_back(
                {s.getColumn(0).getInt64(), valor(s.getColumn(1)), valor(s.getColumn(2)), valor(s.getColumn(3))});
        }
    } catch (const std::exception&) {
        // A store that cannot be read gives no former clients of the table.
        filas.clear();
    }
    return filas;
}

// Makes an agenda record for a client known only from the table. Group 99, score 0 and ranking
// 999999 equal the defaults that clave_prioridad in agenda_v3_modelo.cpp gives to missing fields,
// so the record carries no priority of its own.
RegistroAgenda sintetico(const FilaCliente& c, std::int64_t dias) {
    RegistroAgenda r;
    Registro& f = r.campos;
    f.poner("cliente_id_orbel", Valor{c.id});
    // A client without a name is shown by its id, for example "Cliente 42".
    f.poner("cliente",
            fijado(c.razon_social) ? Valor{texto(c.razon_social)} : Valor{"Cliente " + std::to_string(c.id)});
    f.poner("responsable_gestion", Valor{std::string()});
    f.poner("vendedor", Valor{fijado(c.vendedor) ? texto(c.vendedor) : std::string()});
    f.poner("ultima_compra", Valor{primeros_diez(texto(c.fecha_ultima_compra))});
    f.poner("dias_sin_compra", Valor{dias});
    f.poner("es_historica_v3", Valor{true});
    f.poner("orden_grupo", Valor{std::int64_t{99}});
    f.poner("score_orbel", Valor{0.0});
    f.poner("ranking_orbel", Valor{std::int64_t{999999}});
    f.poner("monto", Valor{0.0});
    f.poner("importe_referencia", Valor{0.0});
    f.poner("_v67_origen", Valor{std::string("CLIENTES_SIN_AGENDA_OPERATIVA")});
    return r;
}

// Turns a record into its historic form. Family, group, temporal state and four narrative fields
// are overwritten; the meta fields are only completed where they are absent.
void vestir(RegistroAgenda& r) {
    r.historica = true;
    // Must run before familia_v3 is replaced on the next line; afterwards familia_de would return
    // the new label and the original family would be lost.
    r.familia_origen = familia_de(r);
    r.campos.poner("familia_v3", Valor{std::string("CARTERA HISTÓRICA")});
    r.campos.poner("grupo_agenda", Valor{std::string("REACTIVAR CARTERA")});
    agenda_v6_modelo::EstadoTemporal t;
    t.tipo = "HISTORICA";
    t.confianza = "BAJA";
    r.temporal = t;
    // contiene asks whether the key exists, not whether it has content, so a key present with an
    // empty value is left as it is.
    if (!r.meta.contiene("detector")) r.meta.poner("detector", Valor{std::string("CARTERA HISTÓRICA")});
    if (!r.meta.contiene("nivel")) r.meta.poner("nivel", Valor{std::string("CUENTA")});
    if (!r.meta.contiene("importe_referencia")) {
        r.meta.poner("importe_referencia", fijado(r["importe_referencia"]) ? r["importe_referencia"]
                                           : fijado(r["monto"])            ? r["monto"]
                                                                           : Valor{std::int64_t{0}});
    }
    std::string compra = texto(fijado(r["ultima_compra"]) ? r["ultima_compra"] : r["fecha_ultima_compra"]);
    compra = primeros_diez(compra);
    const auto dias = _dias_sin_compra_registro(r);
    std::string detalle;
    // Needs both the date and the number of days. If either is missing, detalle stays empty and
    // the sentence it is appended to still ends properly.
    if (!compra.empty() && dias)
        detalle = " Última compra registrada: " + compra + " (" + pf::cantidad(*dias, "día", "días") +
                  " sin compra al corte).";
    // Starts from the existing narrative, so fields not assigned below keep their content.
    agenda_v6_modelo::Narrativa n = r.narrativa.value_or(agenda_v6_modelo::Narrativa{});
    n.que_pasa =
        "Esta cuenta pertenece a la cartera histórica y ya no forma parte de la agenda operativa actual." + detalle;
    n.por_que_aqui =
        "No está en RECUPERAR ni en otra familia activa; aparece únicamente porque seleccionaste clientes antiguos "
        "para reactivar.";
    n.por_que_importa =
        "Se conserva separada para que puedas decidir si vale la pena intentar una reactivación sin contaminar las "
        "prioridades actuales.";
    n.que_hacer = {"Revisar su última compra y valor histórico antes de contactar.",
                   "Si decides reactivarla, registrar una gestión para incorporarla nuevamente al flujo operativo."};
    r.narrativa = n;
}

}  // namespace

// Gathers former clients from two sources, the records of fuera marked as historic and then the
// client table, leaving out those in activos. A client enters once, with fuera taking precedence
// over the table. The candidates are then ordered, and each one kept is copied and dressed by
// vestir, so the input lists are not modified.
Registros _construir_universo_historico(const Registros& activos, const Registros& fuera,
                                        std::optional<std::int64_t> empresa_id, const Valor& fecha_corte,
                                        const std::optional<std::filesystem::path>& db_path) {
    // activas holds the clients to be excluded; tomadas holds those already accepted, so the
    // second source does not repeat the first.
    std::set<Clave> activas, tomadas;
    for (const auto& r : activos)
        if (auto k = _clave_cliente_universo(r)) activas.insert(*k);

    Registros candidatos;
    // For several records of the same client the first in list order stays. A record without a
    // client key is skipped because it could not be compared with the active ones.
    for (const auto& r : fuera) {
        if (!fijado(r["es_historica_v3"])) continue;
        const auto k = _clave_cliente_universo(r);
        if (!k || activas.count(*k) || tomadas.count(*k)) continue;
        tomadas.insert(*k);
        candidatos.push_back(r);
    }

    // The first valid RECUPERAR record replaces the 365 and later ones can only raise it, so the
    // limit may end up lower than a year. Active records at 200 and 280 days give 280, and a
    // client at 300 days then qualifies; without such records the same client would need more than
    // 365.
    std::int64_t limite = 365;
    bool hay = false;
    for (const auto& r : activos) {
        if (pf::mayusculas(familia_de(r)) != "RECUPERAR") continue;
        const auto d = _dias_sin_compra_registro(r);
        if (!d || *d < 0) continue;
        limite = hay ? std::max(limite, *d) : *d;
        hay = true;
    }

    // Without a company or a readable cut the table is not consulted, and the result comes from
    // fuera alone.
    std::optional<pf::Fecha> corte;
    if (fijado(fecha_corte)) corte = pf::fecha_desde_iso(primeros_diez(texto(fecha_corte)));

    if (empresa_id && corte) {
        for (const auto& c : leer_clientes(*empresa_id, db_path)) {
            // Built by hand in the form the two sets are searched with. It has to match what
            // _clave_cliente_universo returns for a client with an id, or active clients would
            // come in again as historic.
            const Clave k{"ID", std::to_string(c.id)};
            if (activas.count(k) || tomadas.count(k)) continue;
            const auto ultima = pf::fecha_desde_iso(primeros_diez(texto(c.fecha_ultima_compra)));
            if (!ultima) continue;
            // Whole days from the last purchase to the cut. The comparison is strict, so a client
            // exactly at the limit stays out; a purchase later than the cut gives a negative
            // number and stays out too.
            const std::int64_t dias = *corte - *ultima;
            if (dias <= limite) continue;
            candidatos.push_back(sintetico(c, dias));
            tomadas.insert(k);
        }
    }

    const Registros ordenados = ordenar_registros(candidatos, "PRIORIDAD");
    Registros salida;
    std::set<Clave> vistas;
    // Walks the candidates in priority order, so if a key did repeat, the record with the higher
    // priority would remain. Records that yield no key are dropped here.
    for (const auto& r : ordenados) {
        const auto k = _clave_cliente_universo(r);
        if (!k || vistas.count(*k)) continue;
        vistas.insert(*k);
        RegistroAgenda copia = r;
        vestir(copia);
        salida.push_back(std::move(copia));
    }
    return salida;
}

std::string hoy_iso() { return pf::texto_iso(lectura_registros::hoy()); }

// Accepts the id as text, integer or finite decimal; 12.0 gives 12. Anything that yields no number
// throws ErrorValor before a connection is opened.
std::vector<Registro> historial_oportunidad(const Valor& oportunidad_id) {
    std::optional<std::int64_t> id;
    if (const auto* s = std::get_if<std::string>(&oportunidad_id)) id = pf::entero_desde_texto(*s);
    else if (std::holds_alternative<std::int64_t>(oportunidad_id)) id = std::get<std::int64_t>(oportunidad_id);
    else if (const auto* d = std::get_if<double>(&oportunidad_id); d && std::isfinite(*d))
        id = static_cast<std::int64_t>(*d);
    if (!id) throw pf::ErrorValor("La oportunidad no tiene un identificador válido.");
    SQLite::Database con = seguimiento_orbel::conectar(true);
    std::vector<Registro> filas = seguimiento_orbel::consultar_historial(con, *id);
    // A case opened again: its earlier episode's newest action carries why the new one began.
    if (const auto corte = ciclo_casos::corte_de_historial(con, *id, filas); corte && corte->antes_de < filas.size())
        filas[corte->antes_de].poner(NUEVO_EPISODIO, Valor{corte->motivo});
    return filas;
}

// Writes one block per action in the order received, separated by blank lines.
std::string texto_historial(const std::vector<Registro>& filas) {
    if (filas.empty()) return "Esta oportunidad todavía no tiene gestiones.";
    std::vector<std::string> bloques;
    for (const auto& f : filas) {
        // The marker set by historial_oportunidad becomes a block of its own, placed just above
        // the action that carries it.
        if (f.contiene(NUEVO_EPISODIO)) bloques.push_back("Nuevo episodio — " + texto(f[NUEVO_EPISODIO]));
        bloques.push_back(texto(f["fecha"]) + " — " + etiquetas::estado_gestion_visible(texto(f["estado"])) +
                          "\nPróxima fecha: " + texto(f["fecha_proxima_gestion"]) +
                          "\nResultado: " + texto(f["resultado_gestion"]) + "\nComentario: " + texto(f["comentario"]));
    }
    return pf::unir(bloques, "\n\n");
}

// Stores upper case and folded copies of the fields for the interface to filter by. They do not
// follow later changes, so this has to run again after a record is altered, and after vestir for
// historic ones.
void _preparar_indices_ui(Registros& registros) {
    for (auto& r : registros) {
        r.ui_familia = pf::mayusculas(familia_de(r));
        r.ui_grupo = pf::mayusculas(texto(r["grupo_agenda"]));
        // The record's own level comes first, then its family, then its engine of origin.
        const Valor& nivel = fijado(r.meta["nivel"])   ? r.meta["nivel"]
                             : fijado(r["familia_v3"]) ? r["familia_v3"]
                                                       : r["motor_origen"];
        r.ui_nivel = pf::mayusculas(_prioridad_visible(nivel));
        r.ui_motivo = _motivo_agenda_visible(r);
        const std::string que_pasa = r.narrativa ? r.narrativa->que_pasa : std::string();
        const std::string por_que_aqui = r.narrativa ? r.narrativa->por_que_aqui : std::string();
        // Everything a search can find, joined in one line. It is folded with pf::plegar, so a
        // search term has to be folded the same way to match. Of the narrative only these two
        // fields take part, and a record without one adds empty strings.
        const std::vector<std::string> partes{texto(r["cliente"]),
                                              texto(r["producto"]),
                                              texto(r["sku"]),
                                              texto(r.meta["producto_motor"]),
                                              texto(r.meta["sku_motor"]),
                                              texto(r.meta["detector"]),
                                              texto(r["responsable_gestion"]),
                                              texto(r.op["responsable"]),
                                              que_pasa,
                                              por_que_aqui};
        r.ui_search = pf::plegar(pf::unir(partes, " "));
    }
}

}  // namespace core::servicios::agenda
