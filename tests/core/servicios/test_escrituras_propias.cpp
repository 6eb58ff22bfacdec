// The team's writes between two loads are the program's own: the record
// beside the store keeps vouching for it, and the next process's import needs
// no full check; a write by another program still brings it back.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/config/config_anticipar.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace bd = core::bootstrap_bd;
namespace ou = core::servicios::oportunidades_unificadas;
using core::plataforma::Valor;

TEST(EscriturasPropias, LasEscriturasDelEquipoEntreDosCargasDejanLaBaseAvalada) {
    struct Caso {
        const char* nombre;
        std::function<void(std::int64_t oportunidad)> escribir;
        bool propia;
    };
    const std::vector<Caso> casos{
        {"seguimiento con comentario",
         [](std::int64_t id) { ou::guardar_asignacion_y_estado(1, id, "Ana Pérez", "EN_GESTION", "Llamar el lunes"); },
         true},
        {"asignación y retiro",
         [](std::int64_t id) {
             core::servicios::equipo_gerencial::registrar_asignacion(1, id, std::string("Ana Pérez"));
             ou::retirar_responsable(1, id, "Ya no atiende la zona");
         },
         true},
        {"objetivo del mes",
         [](std::int64_t) {
             core::servicios::objetivos_ritmo_v1::registrar(core::database::DB_PATH(), 1, "2024-06", "VENDEDOR", "ANA",
                                                            "VENTAS", Valor{std::string("1000")});
         },
         true},
        {"parámetros de un motor",
         [](std::int64_t) {
             core::config_anticipar::actualizar_config_anticipar(1, {{"min_dias_ventana", Valor{std::int64_t{3}}}});
         },
         true},
        {"otro programa",
         [](std::int64_t) {
             SQLite::Database ajena(core::database::DB_PATH().string(), SQLite::OPEN_READWRITE);
             ajena.exec("INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (99, 1, 'OTRO')");
         },
         false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::seguimiento::Almacen a;
        a.linea({.fecha = "2024-05-10", .vendedor = std::string("ANA")});
        const std::int64_t oportunidad = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31")});
        // A later process writes, after its check, as the console and the window do.
        bd::detalle::olvidar_verificaciones();
        const int completas = bd::detalle::verificaciones_completas();
        ASSERT_EQ(bd::asegurar_base_actual().integrity_check, "ok");
        ASSERT_EQ(bd::detalle::verificaciones_completas(), completas);  // the fixture's writes were vouched for
        caso.escribir(oportunidad);
        // The next load's process.
        bd::detalle::olvidar_verificaciones();
        ASSERT_EQ(bd::asegurar_base_actual().integrity_check, "ok");
        EXPECT_EQ(bd::detalle::verificaciones_completas() - completas, caso.propia ? 0 : 1);
    }
}

}  // namespace
