/*
 * Finds the company and data cut that a card's evidence is read with, and rearranges the card's
 * context into the record shape the agenda uses. _empresa_corte works outwards from the context
 * and stops at the first answer, opening the store read-only when the context brings no cut.
 * contexto_agenda reads nothing but the context. The two share no state, so they can be called in
 * either order.
 */
#include "core/servicios/seguimiento/seguimiento_evidencia_agenda.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::seguimiento_evidencia_agenda_v18 {

namespace pf = core::plataforma;
namespace rr = reglas_resolucion_oportunidades_v18;
using core::plataforma::Valor;

std::filesystem::path DB() { return core::database::DB_PATH(); }

namespace {
bool fijado(const Valor& v) { return rr::presente(v); }
// An unset company means company 1, while a set value that is no whole number throws ErrorValor
// instead of falling back to 1.
std::int64_t entero_o_1(const Valor& v) {
    if (!fijado(v)) return 1;
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (auto e = pf::entero_desde_texto(*s)) return *e;
        throw pf::ErrorValor("La empresa no es un número entero: " + *s);
    }
    if (auto e = pf::entero_desde_valor(v)) return *e;
    throw pf::ErrorValor("La empresa no es un número entero.");
}
// Cuts by code points rather than bytes, so no character is split: "2026-10-31 08:00" gives
// "2026-10-31".
std::string diez(const std::string& t) {
    const auto c = pf::a_codigos(t);
    return c.size() > 10 ? pf::desde_codigos(c.substr(0, 10)) : t;
}
}  // namespace

std::pair<std::int64_t, std::optional<std::string>> _empresa_corte(const Registro& ctx,
                                                                   const std::filesystem::path& db) {
    Valor empresa = ctx["empresa_id"];
    const Valor& corte = ctx["corte"];
    // On this path the opportunity is not consulted, so a context without a company gets company 1
    // even if its opportunity belongs to another.
    if (fijado(corte)) return {entero_o_1(empresa), diez(rr::como_texto(corte))};
    std::error_code ec;
    if (!std::filesystem::exists(db, ec)) return {entero_o_1(empresa), std::nullopt};
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(db);
    // The opportunity's run names the company only when the context has none; a company given
    // there is never overridden.
    if (!ctx.contiene("empresa_id") || pf::es_nulo(ctx["empresa_id"])) {
        const Valor& oid = ctx["oportunidad_id"];
        const auto* s = std::get_if<std::string>(&oid);
        if (!pf::es_nulo(oid) && !(s && s->empty()) && rr::exists(con, "oportunidades")) {
            SQLite::Statement st(con,
                                 "SELECT e.empresa_id FROM oportunidades o JOIN ejecuciones_orbel e "
                                 "ON e.ejecucion_id = o.ejecucion_id WHERE o.oportunidad_id = ? LIMIT 1");
            lectura_registros::enlazar(st, 1, oid);
            if (st.executeStep()) empresa = lectura_registros::valor_columna(st.getColumn(0));
        }
    }
    const std::int64_t id = entero_o_1(empresa);
    // Only the run with the highest ejecucion_id is looked at. If its cut is unset the result has
    // no cut, and older runs are not tried.
    SQLite::Statement st(con,
                         "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id = ? "
                         "ORDER BY ejecucion_id DESC LIMIT 1");
    st.bind(1, static_cast<int64_t>(id));
    if (st.executeStep()) {
        const Valor c = lectura_registros::valor_columna(st.getColumn(0));
        if (fijado(c)) return {id, diez(rr::como_texto(c))};
    }
    return {id, std::nullopt};
}

agenda::RegistroAgenda contexto_agenda(const Registro& ctx) {
    auto primero = [&](std::initializer_list<const char*> claves) -> Valor {
        for (const char* k : claves)
            if (fijado(ctx[k])) return ctx[k];
        return Valor{};
    };
    // A null signal becomes empty text, so the record, its meta and its op all carry the same
    // non-null value.
    const Valor senal = [&] {
        const Valor v = primero({"detector", "senal"});
        return pf::es_nulo(v) ? Valor{std::string()} : v;
    }();
    const Valor producto = fijado(ctx["objetivo_producto_id"]) ? ctx["objetivo_producto_id"] : ctx["producto_id_orbel"];
    auto o_vacio = [](Valor v) { return pf::es_nulo(v) ? Valor{std::string()} : v; };

    agenda::RegistroAgenda r;
    r.campos = ctx;
    // Written after the whole context is copied, so these two values replace the context's own
    // under the same keys.
    r.campos.poner("producto_id_orbel", producto);
    r.campos.poner("senal_origen", senal);
    r.meta = Registro{{"detector", senal},
                      {"producto_id_orbel", producto},
                      {"producto_motor", o_vacio(primero({"objetivo_producto", "producto"}))},
                      {"sku_motor", o_vacio(primero({"objetivo_sku", "sku"}))}};
    r.op = Registro{{"oportunidad_id", ctx["oportunidad_id"]},
                    {"clave_oportunidad", ctx["clave_oportunidad"]},
                    {"cliente_id_orbel", ctx["cliente_id_orbel"]},
                    {"cliente", ctx["cliente"]},
                    {"familia", ctx["familia"]},
                    {"detector", senal},
                    {"producto_id_orbel", producto}};
    return r;
}

}  // namespace core::servicios::seguimiento_evidencia_agenda_v18
