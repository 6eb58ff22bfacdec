#pragma once
// The one commit of a classified sales file, shared by the console import and
// the interface's import: the checks around the file's digest, the Demo gate,
// the write lock, the duplicate lookup, the masters, the load row, the sales,
// the quality record, the Demo provenance, the commit and the stored-count
// check. Each road adds only its own printing and records.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/entrada/importador.hpp"
#include "core/entrada/lecturas_empresa.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::importador {

// The road that commits: the texts of its refusals differ.
enum class Via { consola, interfaz };

// What a road hears while the commit runs (each may be empty).
struct AvisosConfirmacion {
    std::function<void()> creando_maestros;
    std::function<void(std::size_t clientes, std::size_t productos)> maestros_guardados;
    std::function<void()> guardando_ventas;
    std::function<void()> validando;
};

// What the commit stored, read back after it.
struct CargaConfirmada {
    std::int64_t empresa_id = 0;
    std::int64_t carga_id = 0;
    std::string tipo_carga;
    std::int64_t filas_archivo = 0;
    std::int64_t filas_excluidas = 0;
    ResultadoVentas ventas;
    FilaValidacion fila;
    // Required fields with some unreadable values: how many lines, which column.
    std::vector<std::string> avisos_lectura;
    // Lines not stored for an unreadable date, already told in `avisos_lectura`.
    std::int64_t filas_fecha_ilegible = 0;
    // New lines that match stored lines but for how names or codes are
    // written (see detalle::contar_lineas_reescritas).
    std::int64_t lineas_reescritas = 0;
};

// One commit in two steps. The constructor runs everything up to the
// duplicate lookup: the file's digest before the transaction (checked against
// `hash_validado` when given, then against the Demo gate), the schema, the
// write connection, "BEGIN IMMEDIATE", the digest at the start of the
// transaction (the Demo gate inside it, the duplicate lookup), the company.
// A duplicate rolls back at once and `duplicado()` says which load it is;
// otherwise `guardar()` stores the classified table and commits. Anything
// raised before the commit rolls the transaction back. On the console's road
// the page check of a vouched store runs beside all this and the commit waits
// for its answer: the constructor refuses a damaged store whatever else
// failed in it (and reports a duplicate only from a sound store); on an error
// of `guardar` or of its own before the commit the caller asks
// `exigir_base_sana()`.
class ConfirmacionCarga {
public:
    ConfirmacionCarga(Via via, const std::filesystem::path& ruta, const std::string& nombre_empresa,
                      const std::optional<std::string>& hash_validado = std::nullopt);
    ConfirmacionCarga(const ConfirmacionCarga&) = delete;
    ConfirmacionCarga& operator=(const ConfirmacionCarga&) = delete;

    const std::optional<CargaExistente>& duplicado() const { return duplicado_; }
    // The load once its commit happened (an error raised after it leaves the
    // lines stored); empty before.
    std::optional<std::int64_t> carga_confirmada() const { return confirmada_; }
    std::int64_t empresa_id() const { return empresa_id_; }

    // Returns when the store proved sound; raises its refusal otherwise. The
    // console import's store may still be under its page check until the
    // commit: on an error before it (its own or one `guardar` raised) the
    // caller asks first, so that a damaged store is reported as such.
    void exigir_base_sana();
    // The same after the caller's own `error` (see ComprobacionEnCurso::exigir).
    void exigir_base_sana(const std::exception& error);

    // The readings the company's earlier loads proved (lecturas_empresa::leer).
    lecturas_empresa::Lecturas lecturas_de_empresa();

    // Stores `clasificado` (with "calidad_datos_v3" among its attributes) as
    // one load of `filas_archivo` source lines, commits, and checks the stored
    // count after the commit (the load stays stored if that check fails). The
    // file's digest is taken again just before the commit: a file that
    // changed during the load is refused.
    // The table is taken by value: a caller that hands it over (std::move)
    // lets the commit turn it into the importable lines in place and release
    // it once they are stored. `lecturas` (validador::Validacion::lecturas):
    // the readings kept for the company's next loads; a file with a column
    // still waiting for the user's choice is refused before anything is
    // written.
    CargaConfirmada guardar(TablaCeldas clasificado, const Propuestas& propuestas, std::int64_t filas_archivo,
                            const calidad_datos_v3::LecturasCarga& lecturas, const AvisosConfirmacion& avisos = {});

private:
    Via via_;
    std::filesystem::path ruta_;
    // The store's check, left running beside the transaction on the console's
    // road: the commit waits for its answer.
    bootstrap_bd::ComprobacionEnCurso comprobacion_;
    SQLite::Database conexion_;
    sqlite_context::Transaccion transaccion_;
    std::string digest_;  // at the start of the transaction
    std::int64_t empresa_id_ = 0;
    std::optional<CargaExistente> duplicado_;
    std::optional<std::int64_t> confirmada_;
};

}  // namespace core::importador
