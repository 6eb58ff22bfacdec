// The isolated margin run: gate, containment, integrity check and the
// thread-local capture of its diagnostic.
#include "core/motores/proteger/proteger_margen_aislado.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <set>

#include "core/motores/proteger/proteger_detalle.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/json.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::motores::proteger {

namespace {

// Runs the margin step so that its failure does not stop the other analyses. The current window is
// measured first, and the step is called only when some usable row has a positive cost; otherwise
// the result explains why margin is unavailable. An exception becomes an ERROR diagnostic,
// provided the database can be opened and passes its checks. The diagnostic is then published to
// this pointer, which holds the innermost active capture of the thread, or nothing.
thread_local std::shared_ptr<nlohmann::ordered_json> captura_actual;

const char* const MENSAJE_EJECUTA = "Análisis de margen ejecutado con las filas admitidas por la lógica existente.";
const char* const MENSAJE_SIN_COSTOS =
    "El análisis de margen no está disponible porque esta carga no contiene información de costos.";
const char* const MENSAJE_COSTOS_NO_UTILIZABLES =
    "La información de costos existe, pero no hay registros utilizables suficientes para calcular margen.";
const char* const MENSAJE_SIN_COSTOS_VALIDOS =
    "El análisis de margen no está disponible porque no se encontraron costos válidos suficientes.";
const char* const MENSAJE_ERROR =
    "El análisis de margen tuvo un error técnico. El detalle quedó registrado; los demás análisis continuaron.";

// The accessors return references, so the empty table must outlive the call; a local one would
// leave them dangling.
const Tabla& tabla_vacia() {
    static const Tabla t;
    return t;
}

std::filesystem::path ruta_de(const ContextoAnalisis& ctx) {
    return ctx.ruta_bd().empty() ? obtener_ruta_base_datos() : ctx.ruta_bd();
}

// The gate and the step on a context; `paso` names the work under way.
void medir_y_ejecutar(const PasoMargen& ejecutar, const ContextoAnalisis& ctx, const ConfigProteger& config,
                      ResultadoMargenAislado& r, std::string& paso) {
    // The step name is set before each call, because after an exception it is the only trace of
    // where the work stood.
    paso = "ejecutar_proteger";
    const auto base = ejecutar_proteger(ctx);
    paso = "ventana de margen";
    const Fecha corte = base->fecha_corte;
    // This is the same window as in preparar_periodos_margen and must change with it, or the gate
    // would judge other rows than the step uses.
    const Fecha inicio = corte - static_cast<std::int32_t>(config.dias_margen_actual - 1);
    const Tabla& datos = base->movimientos;
    const auto fecha = datos.fechas(base->columnas.fecha);
    const auto valido = datos.booleanos("margen_valido");
    const auto costo = datos.reales("_costo_total");
    core::plataforma::Mascara actual(datos.filas());
    DiagnosticoMargen& d = r.diagnostico_margen;
    d = DiagnosticoMargen{};
    d.estado = "EJECUTA";
    d.medido = true;
    d.fecha_corte = core::plataforma::texto_iso(corte);
    bool algun_costo = false;
    for (std::size_t i = 0; i < datos.filas(); ++i) {
        if (!fecha.valido(i) || fecha[i] < inicio || corte < fecha[i]) continue;
        actual.fijar(i, true);
        ++d.filas_periodo;
        // Any recorded cost in the window counts here, even zero or on a row without a valid
        // margin, so it is updated before the filter below.
        algun_costo = algun_costo || costo.valido(i);
        if (!(valido.valido(i) && valido[i])) continue;
        ++d.filas_margen_utilizables;
        // Negative costs enter neither counter. Usable rows with costs 5, 0 and -2 give three
        // usable, one positive and one zero.
        if (costo.valido(i) && costo[i] > 0) ++d.filas_costo_positivo;
        if (costo.valido(i) && costo[i] == 0) ++d.filas_costo_cero;
    }
    // Zero costs alone do not open the gate: ten usable rows that all cost 0 stop here.
    if (d.filas_costo_positivo == 0) {
        paso = "costo_informado";
        // The loads behind the window's rows are asked about; when the window is empty, those of
        // the whole history are used instead.
        const std::optional<bool> informado = d.filas_periodo > 0 ? costo_informado(datos.filtrar(actual), ruta_de(ctx))
                                                                  : costo_informado(datos, ruta_de(ctx));
        // An unknown answer is an empty optional and does not equal false, so it is never reported
        // as absence. Costs are called absent only if the loads say so and no row of the window
        // carries one.
        const bool ausente = informado == false && !algun_costo;
        d.estado = ausente ? "NO_DISPONIBLE" : "SIN_DATOS_VALIDOS";
        d.mensaje = ausente ? MENSAJE_SIN_COSTOS
                            : (informado == true ? MENSAJE_COSTOS_NO_UTILIZABLES : MENSAJE_SIN_COSTOS_VALIDOS);
        // The signal stays empty, so the accessors return the empty table.
        return;
    }
    paso = "ejecutar_proteger_margen_senal";
    r.senal = ejecutar(ctx, config);
    d.mensaje = MENSAJE_EJECUTA;
}

// The guarded run: `cuerpo` fills the result; a failure is logged, the store
// is checked and the result becomes the ERROR diagnostic with empty tables.
ResultadoMargenAislado aislar(const std::function<void(ResultadoMargenAislado&, std::string&)>& cuerpo,
                              const std::function<std::filesystem::path()>& ruta) {
    ResultadoMargenAislado r;
    std::string paso = "inicio";
    try {
        cuerpo(r, paso);
    } catch (const std::exception& e) {
        const std::string error = core::plataforma::describir(e);
        const std::string traza = "Paso: " + paso + "\n" + error;
        std::fprintf(stderr, "ERROR:%s:ERROR técnico de margen; se conserva la traza:\n%s\n", LOGGER_MARGEN,
                     traza.c_str());
        std::string integridad;
        bool claves_rotas = false;
        {
            // The path is resolved only after a failure. If this or the opening throws, that
            // exception leaves the function instead of becoming a diagnostic.
            SQLite::Database con = core::sqlite_context::abrir_solo_lectura(ruta());
            SQLite::Statement q(con, "PRAGMA integrity_check");
            // SQLite answers with the single row "ok" when it finds no problem, so the first row
            // is enough.
            if (q.executeStep()) integridad = q.getColumn(0).getString();
            SQLite::Statement fk(con, "PRAGMA foreign_key_check");
            // The integrity check does not cover foreign keys. This one returns a row per
            // violation, so a first row already means broken references.
            claves_rotas = fk.executeStep();
        }
        // A damaged store must stop the whole analysis, so this is the one diagnosed condition
        // that is thrown onwards, with the original failure nested inside.
        if (integridad != "ok" || claves_rotas)
            std::throw_with_nested(core::plataforma::ErrorEjecucion(
                "Integridad SQLite comprometida; no se continúa el análisis parcial."));
        r.senal.reset();
        // Only the state and the texts are replaced. Counts measured before the failure remain and
        // still appear in the JSON.
        DiagnosticoMargen& d = r.diagnostico_margen;
        d.estado = "ERROR";
        d.error = error;
        d.traceback = traza;
        d.mensaje = MENSAJE_ERROR;
    }
    // Reached after a normal run and after a contained failure, but not when the store check
    // throws.
    publicar_margen(r.diagnostico_margen);
    return r;
}

}  // namespace

// The counts are written only once measured; otherwise their zeros would look like real results.
nlohmann::ordered_json DiagnosticoMargen::a_json() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["estado"] = estado;
    if (medido) {
        j["fecha_corte"] = fecha_corte;
        j["filas_periodo"] = filas_periodo;
        j["filas_costo_positivo"] = filas_costo_positivo;
        j["filas_costo_cero"] = filas_costo_cero;
        j["filas_margen_utilizables"] = filas_margen_utilizables;
        j["politica_cero"] = POLITICA_CERO;
    }
    if (error) j["error"] = *error;
    if (traceback) j["traceback"] = *traceback;
    if (mensaje) j["mensaje"] = *mensaje;
    return j;
}

// The previous capture is saved before this one takes its place, which allows nesting. The data
// stay an empty object until something is published.
CapturaMargen::CapturaMargen()
    : datos_(std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::object())), anterior_(captura_actual) {
    captura_actual = datos_;
}

// Captures must end in reverse order of creation and on the same thread, or the wrong one would be
// restored.
CapturaMargen::~CapturaMargen() { captura_actual = anterior_; }

// Each publication replaces the one before, and without an active capture it does nothing.
void publicar_margen(const DiagnosticoMargen& diagnostico) {
    if (captura_actual) *captura_actual = diagnostico.a_json();
}

// Gives three answers: true if any load reports a mapped cost, false if every load with quality
// data reports false, and empty when that cannot be told.
std::optional<bool> costo_informado(const Tabla& movimientos, const std::filesystem::path& ruta_bd) {
    std::set<std::int64_t> ids;
    if (movimientos.tiene_columna("carga_id")) {
        const Columna& c = movimientos.columna("carga_id");
        // The set keeps each load once, so thousands of rows from one load cost a single query.
        for (std::size_t i = 0; i < movimientos.filas(); ++i)
            if (c.valido(i))
                if (auto v = core::plataforma::real_desde_valor(c.valor(i)))
                    ids.insert(core::plataforma::truncar_a_entero(*v));
    }
    if (ids.empty()) return std::nullopt;
    SQLite::Database con = core::sqlite_context::abrir_solo_lectura(ruta_bd);
    SQLite::Statement q(con, "SELECT detalle_json FROM analisis_cargas WHERE carga_id=?");
    std::size_t entradas = 0, falsas = 0;
    bool verdadera = false;
    for (const std::int64_t id : ids) {
        // SQLite rejects a new binding on a statement that has been stepped and not reset.
        q.reset();
        q.bind(1, static_cast<std::int64_t>(id));
        if (!q.executeStep()) continue;  // no row: absent
        const std::string texto = q.getColumn(0).isNull() ? "" : q.getColumn(0).getString();
        const nlohmann::ordered_json detalle = core::plataforma::leer_json(texto.empty() ? "{}" : texto);
        if (!detalle.is_object() || !detalle.contains("calidad_datos")) continue;
        const auto& calidad = detalle["calidad_datos"];
        if (calidad.is_null() || calidad.empty()) continue;
        // Counted before the flag is looked for, so a load with quality data but no flag prevents
        // a false answer: two false and one missing give 3 entries against 2 and the result is
        // empty.
        ++entradas;
        if (!calidad.is_object() || !calidad.contains("costo_mapeado")) continue;  // an absent entry
        const auto& v = calidad["costo_mapeado"];
        // A numeric 1 counts as true, but only a boolean false counts as false; other values leave
        // the answer undecided.
        if ((v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1.0)) verdadera = true;
        else if (v.is_boolean()) ++falsas;
    }
    if (verdadera) return true;
    if (entradas > 0 && falsas == entradas) return false;
    return std::nullopt;
}

const Tabla& ResultadoMargenAislado::senales() const { return senal ? senal->senales : tabla_vacia(); }
const Tabla& ResultadoMargenAislado::resumen() const { return senal ? senal->resumen : tabla_vacia(); }
const Tabla& ResultadoMargenAislado::drivers() const { return senal ? senal->drivers : tabla_vacia(); }

ResultadoMargenAislado ejecutar_margen_aislado(const PasoMargen& ejecutar, const ContextoAnalisis& ctx,
                                               const ConfigProteger& config) {
    return aislar(
        [&](ResultadoMargenAislado& r, std::string& paso) { medir_y_ejecutar(ejecutar, ctx, config, r, paso); },
        [&] { return ruta_de(ctx); });
}

ResultadoMargenAislado ejecutar_margen_aislado(const PasoMargen& ejecutar, std::int64_t empresa_id,
                                               std::optional<Fecha> fecha_corte) {
    return aislar(
        [&](ResultadoMargenAislado& r, std::string& paso) {
            // Loading the context and the configuration inside the guarded body turns their
            // failures into a diagnostic too. The context does not exist outside it, so the store
            // check uses the default path.
            paso = "ejecutar_proteger";
            const auto ctx = cargar_contexto_proteger(empresa_id, fecha_corte);
            paso = "obtener_config_proteger";
            const ConfigProteger config = core::config_proteger::obtener_config_proteger(empresa_id);
            medir_y_ejecutar(ejecutar, *ctx, config, r, paso);
        },
        [] { return obtener_ruta_base_datos(); });
}

void mostrar_resultados(const ResultadoMargenAislado& r) {
    const DiagnosticoMargen& d = r.diagnostico_margen;
    std::string s = "\nDiagnóstico de margen: " + d.estado + "\n";
    if (d.mensaje) s += *d.mensaje + "\n";
    if (d.error) s += "Error: " + *d.error + "\n";
    detalle::escribir(s);
    // The signal report is printed only if the step ran; otherwise the diagnostic above is the
    // whole output.
    if (r.senal) mostrar_resultados(*r.senal);
}

}  // namespace core::motores::proteger
