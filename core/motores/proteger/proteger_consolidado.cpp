// VIZAZIZO consolidation: normalisation of the three signal families, the
// unified detail, the client table, the company summaries, the step and its
// report.
#include "core/motores/proteger/proteger_consolidado.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/motores/recuperar/recuperar_detalle.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"

namespace core::motores::proteger {

using core::plataforma::Mascara;
using detalle::Id;

namespace {

using OptId = std::optional<std::int64_t>;

// A missing cell gives nullopt before any conversion is tried, so a null client or product stays
// missing and does not turn into an id such as 0.
OptId id_en(const Columna& c, std::size_t i) {
    if (!c.valido(i)) return std::nullopt;
    return core::plataforma::entero_desde_valor(c.valor(i));
}

// Looks the column up by name on each call and keeps a missing cell as nullopt, so nulls survive
// the copy into the detail and client tables. Use valor_texto instead where a missing text should
// compare as empty.
std::optional<std::string> texto_en(const Tabla& t, const std::string& columna, std::size_t i) {
    const Columna& c = t.columna(columna);
    if (!c.valido(i)) return std::nullopt;
    return core::plataforma::texto_valor(c.valor(i));
}

// The detail rows of one family, column by column.
struct Filas {
    // Parallel vectors: position i of each one describes the same row, so code that goes on to
    // call tabla() must push to all twelve per row, missing values included. consolidar_clientes
    // also borrows this struct as plain storage; it fills only some of the vectors and never calls
    // tabla() on it.
    std::vector<OptId> cliente, producto, contexto;
    std::vector<std::optional<std::string>> familia, senal, subtipo, confianza, tipo_impacto, accion, explicacion;
    std::vector<std::optional<double>> impacto;
    std::vector<std::optional<bool>> observado;

    // The column names and their order must stay equal to COLUMNAS_DETALLE. With nothing pushed it
    // still yields all twelve columns with zero rows, which is how detalle_vacio gets its shape.
    Tabla tabla() const {
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(cliente));
        t.agregar_columna("producto_id_orbel", Columna(producto));
        t.agregar_columna("producto_contexto", Columna(contexto));
        t.agregar_columna("familia", Columna(familia));
        t.agregar_columna("senal", Columna(senal));
        t.agregar_columna("subtipo", Columna(subtipo));
        t.agregar_columna("confianza", Columna(confianza));
        t.agregar_columna("tipo_impacto", Columna(tipo_impacto));
        t.agregar_columna("impacto_economico", Columna(impacto));
        t.agregar_columna("impacto_es_observado", Columna(observado));
        t.agregar_columna("accion_recomendada", Columna(accion));
        t.agregar_columna("explicacion", Columna(explicacion));
        return t;
    }
};

// How one family's signal table maps onto the detail row.
struct Mapeo {
    // Written unchanged into every row of the family. The priority, level and component functions
    // compare it literally with PRECIO, MARGEN and EROSION, so a new spelling here has to be
    // matched there.
    const char* familia;
    std::string cliente;
    std::optional<std::string> producto;  // none: missing product (erosion)
    std::string contexto;                 // the product giving the context
    const char* subtipo;
    std::optional<std::string> tipo_impacto;  // fixed kind, else the row's `tipo_impacto`
    const char* impacto;
    std::optional<bool> observado;  // fixed flag, else the row's `observado_columna`
    const char* observado_columna = "";
};

// Walks the signal table row by row and reads each detail field from the column the mapping names,
// or from the mapping's fixed value. A table without rows returns before any column lookup, so an
// empty signal table need not carry the mapped columns.
Tabla normalizar(const Tabla& s, const Mapeo& m) {
    if (s.filas() == 0) return detalle_vacio();
    Filas f;
    const Columna& cli = s.columna(m.cliente);
    const Columna& ctx = s.columna(m.contexto);
    const Columna& imp = s.columna(m.impacto);
    for (std::size_t i = 0; i < s.filas(); ++i) {
        f.cliente.push_back(id_en(cli, i));
        // Without a mapped product column the product is missing on every row, while the context
        // product on the next line is still read. An erosion row therefore has a context product
        // but no product of its own.
        f.producto.push_back(m.producto ? id_en(s.columna(*m.producto), i) : std::nullopt);
        f.contexto.push_back(id_en(ctx, i));
        f.familia.emplace_back(m.familia);
        f.senal.push_back(texto_en(s, "senal", i));
        f.subtipo.push_back(texto_en(s, m.subtipo, i));
        f.confianza.push_back(texto_en(s, "confianza", i));
        // The fixed kind wins when the mapping has one; the row's own column is looked up only
        // otherwise, so a price table does not need a tipo_impacto column.
        f.tipo_impacto.push_back(m.tipo_impacto ? m.tipo_impacto : texto_en(s, "tipo_impacto", i));
        // A missing impact stays missing at this stage. construir_detalle_unificado later turns it
        // into 0.0 for all families together.
        f.impacto.push_back(imp.valido(i) ? core::plataforma::real_desde_valor(imp.valor(i)) : std::nullopt);
        // observado_columna is consulted only when no fixed flag is given. Its default is an empty
        // name, so a mapping that leaves observado unset must also name the column.
        if (m.observado) f.observado.push_back(m.observado);
        else f.observado.push_back(s.booleanos(m.observado_columna).opcional(i));
        f.accion.push_back(texto_en(s, "accion_recomendada", i));
        f.explicacion.push_back(texto_en(s, "explicacion", i));
    }
    return f.tabla();
}

// Turns a missing text into an empty string, so it fails every comparison with a family, signal or
// subtype name and falls to the default branches instead of needing a null check at each use.
std::string valor_texto(const core::plataforma::VistaTextos& v, std::size_t i) { return v.valido(i) ? v[i] : ""; }

}  // namespace

// ---------------------------------------------------------------- normalisation

const std::vector<std::string>& COLUMNAS_DETALLE() {
    // Built once on first use and returned by reference for the life of the program. The order
    // repeats that of Filas::tabla(), and a column added to one must be added to the other.
    static const std::vector<std::string> c{"cliente_id_orbel",
                                            "producto_id_orbel",
                                            "producto_contexto",
                                            "familia",
                                            "senal",
                                            "subtipo",
                                            "confianza",
                                            "tipo_impacto",
                                            "impacto_economico",
                                            "impacto_es_observado",
                                            "accion_recomendada",
                                            "explicacion"};
    return c;
}

Tabla detalle_vacio() { return Filas{}.tabla(); }

// The row check must come before the mapping is built: cliente and producto are optional columns
// and are dereferenced without a test, so price signals presuppose that both were resolved. The
// same precondition holds for margin, and for the client column in erosion.
Tabla normalizar_precio(const ResultadoPrecioSenal& r) {
    if (r.senales.filas() == 0) return detalle_vacio();
    const ColumnasInternas& c = r.actual->precio->columnas;
    // The product column is passed twice because a price signal's own product is also its context.
    // Kind and flag are fixed: each price impact is a reference amount, never an observed one.
    return normalizar(r.senales,
                      {"PRECIO", *c.cliente, *c.producto, *c.producto, "subtipo_precio",
                       std::string("IMPACTO ECONOMICO DE REFERENCIA"), "impacto_economico_referencia", false});
}

Tabla normalizar_margen(const ResultadoMargenAislado& r) {
    if (r.senales().filas() == 0) return detalle_vacio();
    const ColumnasInternas& c = r.senal->validacion->margen->columnas;
    // Margin mixes observed losses and reference amounts, so neither the kind nor the observed
    // flag is fixed here; both are read from each row.
    return normalizar(r.senales(), {"MARGEN", *c.cliente, *c.producto, *c.producto, "subtipo_margen", std::nullopt,
                                    "impacto_economico", std::nullopt, "impacto_es_perdida_observada"});
}

Tabla normalizar_erosion(const ResultadoErosionSenal& r) {
    if (r.senales.filas() == 0) return detalle_vacio();
    const ColumnasInternas& c = r.erosion->columnas;
    // Erosion signals are recorded per client without a product of their own, so the context comes
    // from the main erosion product, and the impact is flagged as observed on every row.
    return normalizar(r.senales, {"EROSION", *c.cliente, std::nullopt, "producto_principal_erosion", "subtipo_erosion",
                                  std::nullopt, "impacto_economico", true});
}

// Lower numbers come first, and the number decides which row represents a client. Negative margin
// is tested by signal before any subtype, so a MARGEN row with signal MARGEN NEGATIVO gets 1 even
// if its subtype is DETERIORO ALTO, which would otherwise give 7. A subtype unknown to its family
// drops through the remaining tests to 99 and sorts last.
std::int64_t prioridad_proteger(const std::string& familia, const std::string& senal, const std::string& subtipo) {
    if (familia == "MARGEN" && senal == "MARGEN NEGATIVO") return 1;
    if (familia == "EROSION") {
        if (subtipo == EROSION_CRITICA) return 2;
        if (subtipo == EROSION_ALTA) return 3;
        if (subtipo == EROSION_A_REVISAR) return 4;
        if (subtipo == AJUSTE_SIN_VENTA_ACTUAL) return 5;
    }
    if (familia == "MARGEN") {
        if (subtipo == "DETERIORO CRITICO") return 6;
        if (subtipo == "DETERIORO ALTO") return 7;
        if (subtipo == "MARGEN DETERIORADO") return 8;
    }
    if (familia == "PRECIO") {
        if (subtipo == "EXCEPCION PUNTUAL") return 9;
        if (subtipo == "CONDICION HABITUAL BAJA") return 10;
        if (subtipo == "BRECHA SIN HISTORIAL PROPIO") return 11;
    }
    return 99;
}

// The level is decided separately from the priority number and does not rise and fall with it:
// EROSION_ALTA has priority 3 and level ALTO, while DETERIORO CRITICO has priority 6 and level
// CRITICO. Change both functions when a subtype is added; one that is unknown here becomes MEDIO.
std::string nivel_proteger(const std::string& familia, const std::string& senal, const std::string& subtipo) {
    if ((familia == "MARGEN" && senal == "MARGEN NEGATIVO") || (familia == "EROSION" && subtipo == EROSION_CRITICA) ||
        (familia == "MARGEN" && subtipo == "DETERIORO CRITICO"))
        return "CRITICO";
    // These subtypes are matched without looking at the family, unlike the critical cases above,
    // so the same text under another family would also give ALTO.
    if (subtipo == "EXCEPCION PUNTUAL" || subtipo == "DETERIORO ALTO" || subtipo == EROSION_ALTA ||
        subtipo == AJUSTE_SIN_VENTA_ACTUAL)
        return "ALTO";
    return "MEDIO";
}

// Trims and upper-cases first, so " alta " ranks 3 like "ALTA". Missing and unrecognised texts
// share rank 0 and therefore sort after BAJA when the rank is used in descending order.
std::int64_t rank_confianza(const std::optional<std::string>& valor) {
    if (!valor) return 0;
    const std::string v = core::plataforma::mayusculas(core::plataforma::recortar(*valor));
    if (v == "ALTA") return 3;
    if (v == "MEDIA") return 2;
    if (v == "BAJA") return 1;
    return 0;
}

Tabla construir_detalle_unificado(const ResultadoPrecioSenal& precio, const ResultadoMargenAislado& margen,
                                  const ResultadoErosionSenal& erosion) {
    // Each family contributes the same twelve columns even when it has no signals, so the three
    // parts line up when they are concatenated.
    std::vector<Tabla> partes;
    partes.push_back(normalizar_precio(precio));
    partes.push_back(normalizar_margen(margen));
    partes.push_back(normalizar_erosion(erosion));
    Tabla t = core::plataforma::concatenar(std::move(partes));
    // This empty result lacks the priority, level and rank columns added below, so callers must
    // check the row count before reading them, as consolidar_clientes does.
    if (t.filas() == 0) return detalle_vacio();
    const std::size_t n = t.filas();
    // Has to run before the sort and the client step, so that a signal without an amount ranks and
    // adds up as zero instead of as a null. The row itself is kept and still counts as a signal.
    t.rellenar_nulos("impacto_economico", 0.0);
    const auto familia = t.textos("familia");
    const auto senal = t.textos("senal");
    const auto subtipo = t.textos("subtipo");
    const auto confianza = t.textos("confianza");
    std::vector<std::int64_t> prioridad(n), rank(n);
    std::vector<std::string> nivel(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The three texts are taken with missing as empty, and both classifiers receive the same
        // values, so a row's priority and level always come from the same reading of it.
        const std::string f = valor_texto(familia, i), s = valor_texto(senal, i), st = valor_texto(subtipo, i);
        prioridad[i] = prioridad_proteger(f, s, st);
        nivel[i] = nivel_proteger(f, s, st);
        rank[i] = rank_confianza(confianza.opcional(i));
    }
    t.agregar_columna("prioridad_proteger", Columna(std::move(prioridad)));
    t.agregar_columna("nivel_proteger", Columna(std::move(nivel)));
    t.agregar_columna("_rank_confianza", Columna(std::move(rank)));
    namespace p = core::plataforma;
    // Within a client the most urgent row comes first, then the highest confidence, then the
    // largest amount. Confidence is sorted by its numeric rank because the texts would order
    // alphabetically, putting BAJA between ALTA and MEDIA.
    t.ordenar({p::asc("cliente_id_orbel"), p::asc("prioridad_proteger"), p::desc("_rank_confianza"),
               p::desc("impacto_economico")});
    return t;
}

// ---------------------------------------------------------------- client consolidation

ComponentesCliente calcular_componentes(const Tabla& d, std::span<const std::size_t> filas) {
    // Only the rows listed in filas are read, so the function works on one client's slice of the
    // full detail without copying it.
    const auto familia = d.textos("familia");
    const auto senal = d.textos("senal");
    const auto impacto = d.reales("impacto_economico");
    core::plataforma::SumaCompensada precio, perdida, referencia, erosion;
    for (const std::size_t i : filas) {
        const std::string f = valor_texto(familia, i), s = valor_texto(senal, i);
        const double v = impacto.opcional(i).value_or(0.0);
        // The branches exclude each other, so a row adds to at most one component. A MARGEN row
        // whose signal is neither of the two named here adds to none, though consolidar_clientes
        // still counts it as a margin signal.
        if (f == "PRECIO") precio.sumar(v);
        else if (f == "MARGEN" && s == "MARGEN NEGATIVO") perdida.sumar(v);
        else if (f == "MARGEN" && s == "MARGEN DETERIORADO") referencia.sumar(v);
        else if (f == "EROSION") erosion.sumar(v);
    }
    // The values are assigned by position, so this order must follow the field order of
    // ComponentesCliente; all four are doubles and a swap would compile silently.
    return {precio.total(), perdida.total(), referencia.total(), erosion.total()};
}

std::tuple<double, std::string, std::string> obtener_impacto_principal(const Tabla& d,
                                                                       std::span<const std::size_t> filas) {
    // Picks the largest single component rather than the sum, since the families can describe the
    // same money. The amount is the total of that component over the client's rows, not the impact
    // of one signal.
    const ComponentesCliente c = calcular_componentes(d, filas);
    // The order settles ties, because a later candidate must be strictly greater to replace an
    // earlier one. With an observed loss of 500 and an erosion of 500 the loss is kept; with a
    // loss of 300 and a price impact of 800 the price impact wins, although it is only a reference
    // amount.
    const std::tuple<double, const char*, const char*> candidatos[] = {
        {c.perdida_margen_observada, "PERDIDA ECONOMICA OBSERVADA", "MARGEN"},
        {c.impacto_erosion_observado, "IMPACTO ECONOMICO OBSERVADO", "EROSION"},
        {c.impacto_margen_referencia, "IMPACTO ECONOMICO DE REFERENCIA", "MARGEN"},
        {c.impacto_precio_referencia, "IMPACTO ECONOMICO DE REFERENCIA", "PRECIO"}};
    const std::tuple<double, const char*, const char*>* mejor = nullptr;
    for (const auto& x : candidatos)
        if (std::get<0>(x) > 0 && (!mejor || std::get<0>(x) > std::get<0>(*mejor))) mejor = &x;
    if (mejor) return {std::get<0>(*mejor), std::get<1>(*mejor), std::get<2>(*mejor)};
    // Reached when no component is above zero. The first row then supplies amount, kind and
    // family, so filas must not be empty and must already be sorted with the main row in front.
    const std::size_t p = filas.front();
    return {d.reales("impacto_economico").opcional(p).value_or(0.0), valor_texto(d.textos("tipo_impacto"), p),
            valor_texto(d.textos("familia"), p)};
}

std::string construir_otras_senales(const Tabla& d, std::span<const std::size_t> filas) {
    const auto familia = d.textos("familia");
    const auto subtipo = d.textos("subtipo");
    // Signals count as the same when family and subtype agree, whatever their product or amount.
    auto clave = [&](std::size_t i) { return valor_texto(familia, i) + ": " + valor_texto(subtipo, i); };
    // Takes the first row as the main signal, which needs a non-empty list already in priority
    // order.
    const std::string principal = clave(filas.front());
    std::vector<std::string> vistas;
    std::string s;
    for (const std::size_t i : filas) {
        const std::string k = clave(i);
        // Skips every row sharing the main key, not just the first row, and each repeat of a key
        // already listed. For keys A, B, A, C, B the result is "B | C"; a client with one kind of
        // signal gets an empty text.
        if (k == principal || std::find(vistas.begin(), vistas.end(), k) != vistas.end()) continue;
        vistas.push_back(k);
        s += (s.empty() ? "" : " | ") + k;
    }
    return s;
}

Tabla consolidar_clientes(const Tabla& d) {
    // The empty result has no columns at all, which is why the summaries and the report test
    // filas() before they ask for a column by name.
    if (d.filas() == 0) return Tabla();
    const Columna& cliente = d.columna("cliente_id_orbel");
    const auto prioridad = d.enteros("prioridad_proteger");
    const auto rank = d.enteros("_rank_confianza");
    const auto impacto = d.reales("impacto_economico");
    const auto familia = d.textos("familia");
    const auto contexto = d.columna("producto_contexto");
    std::map<Id, std::vector<std::size_t>> grupos;  // ascending client id, missing last
    for (std::size_t i = 0; i < d.filas(); ++i) {
        const OptId c = id_en(cliente, i);
        // Rows without a client id share the default key, so together they form one group and
        // count as a single client in all later figures.
        grupos[c ? Id{false, *c} : Id{}].push_back(i);
    }
    Filas principal;  // the main row's copied fields
    std::vector<std::optional<std::string>> nivel;
    std::vector<std::int64_t> prio, n_fam, n_sen, s_pre, s_mar, s_ero, productos;
    std::vector<double> imp_principal, c_pre, c_per, c_ref, c_ero;
    std::vector<std::string> tipo_principal, familia_impacto, activas, otras;
    std::vector<bool> t_pre, t_mar, t_ero;
    for (auto& [id, filas] : grupos) {
        // Repeats the detail's ordering inside the group, so the main row does not depend on how
        // the input was sorted; full ties keep their input order. Priority outweighs money: a
        // priority 1 row of 50 goes ahead of a priority 9 row of 5000. The calls below that use
        // filas.front() rely on this sort.
        std::stable_sort(filas.begin(), filas.end(), [&](std::size_t a, std::size_t b) {
            if (prioridad[a] != prioridad[b]) return prioridad[a] < prioridad[b];
            if (rank[a] != rank[b]) return rank[a] > rank[b];
            return impacto.opcional(a).value_or(0.0) > impacto.opcional(b).value_or(0.0);
        });
        const std::size_t p = filas.front();
        // Turns the group key back into a nullable id, so the group without a client shows a
        // missing id.
        principal.cliente.push_back(id.opcional());
        principal.familia.push_back(texto_en(d, "familia", p));
        principal.senal.push_back(texto_en(d, "senal", p));
        principal.subtipo.push_back(texto_en(d, "subtipo", p));
        principal.confianza.push_back(texto_en(d, "confianza", p));
        principal.contexto.push_back(id_en(contexto, p));
        principal.accion.push_back(texto_en(d, "accion_recomendada", p));
        principal.explicacion.push_back(texto_en(d, "explicacion", p));
        nivel.push_back(texto_en(d, "nivel_proteger", p));
        prio.push_back(prioridad[p]);
        // The main impact may belong to another family than the main signal. With a negative
        // margin of 300 and a price impact of 800, familia_principal is MARGEN while
        // familia_impacto_principal is PRECIO, hence the separate column.
        const auto [monto, tipo, fam] = obtener_impacto_principal(d, filas);
        imp_principal.push_back(monto);
        tipo_principal.push_back(tipo);
        familia_impacto.push_back(fam);
        const ComponentesCliente c = calcular_componentes(d, filas);
        c_pre.push_back(c.impacto_precio_referencia);
        c_per.push_back(c.perdida_margen_observada);
        c_ref.push_back(c.impacto_margen_referencia);
        c_ero.push_back(c.impacto_erosion_observado);
        std::int64_t np = 0, nm = 0, ne = 0;
        std::vector<std::string> orden_familias;
        std::set<std::int64_t> distintos;
        for (const std::size_t i : filas) {
            const std::string f = valor_texto(familia, i);
            np += f == "PRECIO";
            nm += f == "MARGEN";
            ne += f == "EROSION";
            // Families are listed in order of first appearance in the sorted rows, so the main
            // signal's family is always first in familias_activas.
            if (std::find(orden_familias.begin(), orden_familias.end(), f) == orden_familias.end())
                orden_familias.push_back(f);
            // Counts distinct context products and ignores missing ones: rows with products 7, 7,
            // 9 and none give 2.
            if (const OptId x = id_en(contexto, i)) distintos.insert(*x);
        }
        t_pre.push_back(np > 0);
        t_mar.push_back(nm > 0);
        t_ero.push_back(ne > 0);
        // Each comparison contributes 0 or 1, so the value is the number of families present, from
        // 1 to 3 for rows built by the normalisers. calcular_solapamientos depends on it matching
        // the three flags.
        n_fam.push_back((np > 0) + (nm > 0) + (ne > 0));
        n_sen.push_back(static_cast<std::int64_t>(filas.size()));
        s_pre.push_back(np);
        s_mar.push_back(nm);
        s_ero.push_back(ne);
        productos.push_back(static_cast<std::int64_t>(distintos.size()));
        std::string a;
        for (const auto& f : orden_familias) a += (a.empty() ? "" : ", ") + f;
        activas.push_back(a);
        otras.push_back(construir_otras_senales(d, filas));
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(principal.cliente));
    t.agregar_columna("nivel_proteger", Columna(nivel));
    t.agregar_columna("familia_principal", Columna(principal.familia));
    t.agregar_columna("senal_principal", Columna(principal.senal));
    t.agregar_columna("subtipo_principal", Columna(principal.subtipo));
    t.agregar_columna("confianza_principal", Columna(principal.confianza));
    t.agregar_columna("prioridad_interna_proteger", Columna(std::move(prio)));
    t.agregar_columna("producto_contexto_principal", Columna(principal.contexto));
    t.agregar_columna("accion_principal", Columna(principal.accion));
    t.agregar_columna("explicacion_principal", Columna(principal.explicacion));
    t.agregar_columna("impacto_principal", Columna(std::move(imp_principal)));
    t.agregar_columna("tipo_impacto_principal", Columna(std::move(tipo_principal)));
    t.agregar_columna("familia_impacto_principal", Columna(std::move(familia_impacto)));
    t.agregar_columna("impacto_precio_referencia", Columna(std::move(c_pre)));
    t.agregar_columna("perdida_margen_observada", Columna(std::move(c_per)));
    t.agregar_columna("impacto_margen_referencia", Columna(std::move(c_ref)));
    t.agregar_columna("impacto_erosion_observado", Columna(std::move(c_ero)));
    t.agregar_columna("tiene_precio", Columna(t_pre));
    t.agregar_columna("tiene_margen", Columna(t_mar));
    t.agregar_columna("tiene_erosion", Columna(t_ero));
    t.agregar_columna("numero_familias", Columna(std::move(n_fam)));
    t.agregar_columna("numero_senales", Columna(std::move(n_sen)));
    t.agregar_columna("senales_precio", Columna(std::move(s_pre)));
    t.agregar_columna("senales_margen", Columna(std::move(s_mar)));
    t.agregar_columna("senales_erosion", Columna(std::move(s_ero)));
    t.agregar_columna("productos_contexto", Columna(std::move(productos)));
    t.agregar_columna("familias_activas", Columna(std::move(activas)));
    t.agregar_columna("otras_senales", Columna(std::move(otras)));
    // The report's top list takes its order from here: urgency first, and money only among clients
    // with equal priority.
    t.ordenar({core::plataforma::asc("prioridad_interna_proteger"), core::plataforma::desc("impacto_principal")});
    return t;
}

// ---------------------------------------------------------------- company summaries

std::optional<Solapamientos> calcular_solapamientos(const Tabla& clientes) {
    // No value, rather than a set of zeros, lets the report leave the figures out, and it avoids
    // reading columns that the empty client table does not have.
    if (clientes.filas() == 0) return std::nullopt;
    Solapamientos s;
    const auto p = clientes.booleanos("tiene_precio");
    const auto m = clientes.booleanos("tiene_margen");
    const auto e = clientes.booleanos("tiene_erosion");
    const auto n = clientes.enteros("numero_familias");
    for (std::size_t i = 0; i < clientes.filas(); ++i) {
        const bool P = p[i], M = m[i], E = e[i];
        ++s.clientes;
        // The seven combinations exclude each other, so each client with a signal falls into
        // exactly one and they add up to s.clientes. A client with price and margin adds one to
        // precio_margen and, through numero_familias, one to dos_familias; the last three counters
        // are thus a second grouping of the same clients and must not be added to the seven.
        s.solo_precio += P && !M && !E;
        s.solo_margen += M && !P && !E;
        s.solo_erosion += E && !P && !M;
        s.precio_margen += P && M && !E;
        s.precio_erosion += P && E && !M;
        s.margen_erosion += M && E && !P;
        s.tres_familias += P && M && E;
        s.una_familia += n.valido(i) && n[i] == 1;
        s.dos_familias += n.valido(i) && n[i] == 2;
        s.tres_familias_total += n.valido(i) && n[i] == 3;
    }
    return s;
}

Tabla construir_resumen_principal(const Tabla& clientes) {
    if (clientes.filas() == 0) return Tabla();
    namespace p = core::plataforma;
    // Each client enters exactly one group, that of its main signal, so the client counts add up
    // to the size of the table. The medians tell how many signals and families such a client
    // typically has.
    Tabla t =
        clientes.agrupar({"nivel_proteger", "familia_principal", "subtipo_principal", "confianza_principal"}, true)
            .agregar({p::tamano().como("clientes"), p::suma("impacto_principal").como("impacto_principal"),
                      p::mediana("numero_senales").como("senales_mediana"),
                      p::mediana("numero_familias").como("familias_mediana")});
    // Groups are ordered by money and then by number of clients, not by level, so a MEDIO group
    // can stand above a CRITICO one.
    t.ordenar({p::desc("impacto_principal"), p::desc("clientes")});
    return t;
}

std::optional<ComponentesGlobales> componentes_globales(const Tabla& clientes) {
    if (clientes.filas() == 0) return std::nullopt;
    // suma_columna expects a row mask; an all-true one makes the totals cover every client.
    const Mascara todas(clientes.filas(), true);
    ComponentesGlobales c;
    c.precio_referencia = detalle::suma_columna(clientes, "impacto_precio_referencia", todas);
    c.margen_observado = detalle::suma_columna(clientes, "perdida_margen_observada", todas);
    c.margen_referencia = detalle::suma_columna(clientes, "impacto_margen_referencia", todas);
    c.erosion_observada = detalle::suma_columna(clientes, "impacto_erosion_observado", todas);
    // Sums one amount per client, so it generally differs from the four components added together.
    // If client A has a loss of 300 and a price impact of 800, and client B an erosion of 200, the
    // components add up to 1300 but this total is 1000.
    c.principal_consolidado = detalle::suma_columna(clientes, "impacto_principal", todas);
    return c;
}

// ---------------------------------------------------------------- step

std::shared_ptr<const ResultadoConsolidado> ejecutar_proteger_consolidado(const ContextoAnalisis& ctx,
                                                                          const ConfigProteger& config) {
    // The key joins the price, margin and erosion parts of the configuration, because the result
    // depends on all three chains. A new setting that alters any of them must enter one of these
    // key functions, or a result computed under other settings could be returned from the memo.
    const std::string clave = detalle::clave_precio("proteger.consolidado", config) + "|" +
                              detalle::clave_margen("", config) + "|" + detalle::clave_erosion("", config);
    auto r = ctx.memo<ResultadoConsolidado>(clave, [&] {
        ResultadoConsolidado r;
        r.empresa_id = ctx.empresa_id();
        r.version = VERSION_MODULO_CONSOLIDADO;
        r.precio = ejecutar_proteger_precio_senal(ctx, config);
        // The margin step is handed over as a callable, so ejecutar_margen_aislado controls how it
        // is run.
        const PasoMargen paso = [](const ContextoAnalisis& c, const ConfigProteger& k) {
            return ejecutar_proteger_margen_senal(c, k);
        };
        r.margen = ejecutar_margen_aislado(paso, ctx, config);
        r.erosion = ejecutar_proteger_erosion_senal(ctx, config);
        // From here each step consumes the output of an earlier one: the detail needs all three
        // families, the client table needs the detail, and the last three summaries read only the
        // client table.
        r.detalle_senales = construir_detalle_unificado(*r.precio, r.margen, *r.erosion);
        r.clientes = consolidar_clientes(r.detalle_senales);
        r.solapamientos = calcular_solapamientos(r.clientes);
        r.resumen_principal = construir_resumen_principal(r.clientes);
        r.componentes = componentes_globales(r.clientes);
        return r;
    });
    publicar_margen(r->margen.diagnostico_margen);  // also when the result came from the memo
    return r;
}

std::shared_ptr<const ResultadoConsolidado> ejecutar_proteger_consolidado(std::int64_t empresa_id,
                                                                          std::optional<Fecha> fecha_corte) {
    const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
    // The loaded context is a temporary that lives until the call returns; the caller keeps only
    // the shared result.
    return ejecutar_proteger_consolidado(*cargar_contexto_proteger(empresa_id, fecha_corte), config);
}

// ---------------------------------------------------------------- console report

void mostrar_resultados(const ResultadoConsolidado& r) {
    using core::plataforma::miles;
    using core::plataforma::miles_entero;
    using detalle::derecha;
    using detalle::dinero_informe;
    using detalle::izquierda;
    const std::string regla = detalle::regla(145);
    auto cuenta = [](std::int64_t v) { return miles_entero(v) + "\n"; };
    const Tabla& clientes = r.clientes;
    std::string s = "\n" + regla + "\n ORBEL COMERCIAL - VIZAZIZO / CONSOLIDADO\n" + regla + "\n\n";
    s += std::string("Versión: ") + VERSION_MODULO_CONSOLIDADO + "\n";
    // The cut is read from the economic base reached through the price chain, so it shows the date
    // actually resolved even when none was requested.
    s += "Fecha de corte: " + core::plataforma::texto_iso(r.precio->actual->precio->fecha_corte) + "\n";
    s += "\nIMPORTANTE:\nLa prioridad interna de VIZAZIZO NO es el Score Orbel 0-100.\n"
         "Los impactos de Precio, Margen y Erosión NO deben sumarse entre sí porque pueden representar fenómenos "
         "económicos superpuestos.\n";

    s += detalle::seccion(regla, " UNIVERSO CONSOLIDADO");
    s += "Clientes únicos con alguna señal: " + cuenta(static_cast<std::int64_t>(clientes.filas()));
    s += "Señales individuales conservadas: " + cuenta(static_cast<std::int64_t>(r.detalle_senales.filas()));
    // The guard is needed because a client table without rows has no nivel_proteger column to
    // read.
    if (clientes.filas() > 0) {
        const auto nivel = clientes.textos("nivel_proteger");
        // Counts clients by the level of their main signal, so a client with several signals
        // appears under one level only.
        for (const char* n : {"CRITICO", "ALTO", "MEDIO"})
            s += std::string("Clientes ") + n + ": " +
                 cuenta(static_cast<std::int64_t>(nivel.igual(std::string(n)).contar()));
    }

    s += detalle::seccion(regla, " SOLAPAMIENTO ENTRE FAMILIAS");
    // The heading is already written at this point; without any client only the figures below it
    // are left out.
    if (const auto& o = r.solapamientos) {
        s += "Solo Precio: " + cuenta(o->solo_precio);
        s += "Solo Margen: " + cuenta(o->solo_margen);
        s += "Solo Erosión: " + cuenta(o->solo_erosion);
        s += "Precio + Margen: " + cuenta(o->precio_margen);
        s += "Precio + Erosión: " + cuenta(o->precio_erosion);
        s += "Margen + Erosión: " + cuenta(o->margen_erosion);
        s += "Las tres familias: " + cuenta(o->tres_familias);
        s += "\nCon una familia: " + cuenta(o->una_familia);
        s += "Con dos familias: " + cuenta(o->dos_familias);
        s += "Con tres familias: " + cuenta(o->tres_familias_total);
    }

    s += detalle::seccion(regla, " COMPONENTES ECONÓMICOS - NO SUMAR ENTRE SÍ");
    if (const auto& c = r.componentes) {
        s += "Precio - impacto de referencia: " + dinero_informe(c->precio_referencia) + "\n";
        s += "Margen negativo - pérdida observada: " + dinero_informe(c->margen_observado) + "\n";
        s += "Margen deteriorado - impacto de referencia: " + dinero_informe(c->margen_referencia) + "\n";
        s += "Erosión - impacto observado: " + dinero_informe(c->erosion_observada) + "\n";
        s += "\nImpacto principal consolidado (una referencia por cliente): " +
             dinero_informe(c->principal_consolidado) + "\n";
    }

    s += detalle::seccion(regla, " PROBLEMA PRINCIPAL POR CLIENTE");
    const Tabla& rp = r.resumen_principal;
    if (rp.filas() == 0) s += "Sin señales.\n";
    for (std::size_t i = 0; i < rp.filas(); ++i) {
        auto texto = [&](const char* c) { return valor_texto(rp.textos(c), i); };
        // The texts and numbers are padded to fixed widths so that the rows line up as columns.
        s += izquierda(texto("nivel_proteger"), 8) + " " + izquierda(texto("familia_principal"), 8) + " " +
             izquierda(texto("subtipo_principal"), 30) + " " + izquierda(texto("confianza_principal"), 6) + "   " +
             derecha(miles_entero(rp.enteros("clientes")[i]), 4) + " clientes   impacto principal " +
             derecha(core::plataforma::dinero(rp.reales("impacto_principal")[i]), 13) + "\n";
    }

    if (clientes.filas() > 0) {
        // The clients arrive already sorted by consolidar_clientes, so the first rows shown are
        // the most urgent ones and no sorting is needed here.
        s += detalle::seccion(regla, " TOP 40 CLIENTES VIZAZIZO");
        s += core::motores::recuperar::detalle::texto_tabla(
            clientes,
            {"cliente_id_orbel", "nivel_proteger", "familia_principal", "subtipo_principal", "confianza_principal",
             "producto_contexto_principal", "impacto_principal", "tipo_impacto_principal", "familia_impacto_principal",
             "numero_familias", "numero_senales", "impacto_precio_referencia", "perdida_margen_observada",
             "impacto_margen_referencia", "impacto_erosion_observado", "otras_senales"},
            40);
    }
    s += "\nNOTA:\nTodos los componentes permanecen disponibles en detalle. El impacto principal evita sumar dinero "
         "potencialmente duplicado dentro del mismo cliente.\n\n";
    // The whole report is gathered in one string and handed over in a single call, so a failure
    // while building it leaves no partial report.
    detalle::escribir(s);
}

}  // namespace core::motores::proteger
