#include "core/servicios/evolucion/analisis_pendiente.hpp"

#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "core/database.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas_v1.hpp"
#include "core/sqlite_context.hpp"

namespace core::servicios::analisis_pendiente {

namespace {

std::optional<std::string> texto_unico(SQLite::Database& con, const char* sql, std::int64_t empresa_id) {
    SQLite::Statement s(con, sql);
    s.bind(1, static_cast<int64_t>(empresa_id));
    if (s.executeStep() && !s.getColumn(0).isNull()) return s.getColumn(0).getString();
    return std::nullopt;
}

std::filesystem::path ruta_candado() { return core::database::DB_PATH().string() + ".analisis"; }

}  // namespace

AnalisisEnCurso::AnalisisEnCurso() {
    // Without the lock file (a read-only folder) the analysis still runs; its
    // load may then be taken up again by a start made meanwhile.
    fd_ = ::open(ruta_candado().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_SH) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

AnalisisEnCurso::~AnalisisEnCurso() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool hay_analisis_en_curso() {
    const int fd = ::open(ruta_candado().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool libre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !libre;
}

EstadoAnalisis leer_estado_analisis(std::int64_t empresa_id) {
    EstadoAnalisis r;
    const std::filesystem::path ruta = core::database::DB_PATH();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ruta, ec)) return r;
    SQLite::Database con = core::sqlite_context::abrir_lector(ruta);
    bool hay_analisis = false;
    {
        SQLite::Statement s(con, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='analisis_cargas'");
        hay_analisis = s.executeStep();
    }
    if (hay_analisis) {
        // A load left PROCESANDO with no analysis running was cut short.
        const bool procesando_abandonadas = !hay_analisis_en_curso();
        SQLite::Statement s(con,
                            "SELECT carga_id FROM analisis_cargas WHERE empresa_id=? AND (estado_analisis "
                            "IN ('PENDIENTE','ERROR') OR (? AND estado_analisis='PROCESANDO')) ORDER BY carga_id");
        s.bind(1, static_cast<int64_t>(empresa_id));
        s.bind(2, procesando_abandonadas ? 1 : 0);
        while (s.executeStep()) {
            if (!s.getColumn(0).isNull()) r.cargas_pendientes.push_back(s.getColumn(0).getInt64());
        }
    }
    // The recalculation cuts at the latest real sale: a cancelled or bonus line
    // after it must not call for a new run at every start.
    r.ultima_venta = texto_unico(con,
                                 ("SELECT MAX(date(v.fecha)) FROM ventas v WHERE v.empresa_id=? AND " +
                                  clasificacion_comercial_ventas_v1::clausula_venta_real("v"))
                                     .c_str(),
                                 empresa_id);
    r.ultimo_corte =
        texto_unico(con, "SELECT MAX(date(fecha_corte_datos)) FROM ejecuciones_orbel WHERE empresa_id=?", empresa_id);
    return r;
}

bool corte_atrasado(const EstadoAnalisis& estado) {
    if (!estado.ultima_venta) return false;
    return !estado.ultimo_corte || estado.ultima_venta->substr(0, 10) > estado.ultimo_corte->substr(0, 10);
}

}  // namespace core::servicios::analisis_pendiente
