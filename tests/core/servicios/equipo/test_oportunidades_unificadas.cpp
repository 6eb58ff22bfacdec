// The assignment and state service: events of the chain, the follow-up
// movement, its messages and its rollback.
#include <gtest/gtest.h>

#include <string>

#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace ou = core::servicios::oportunidades_unificadas;
using core::plataforma::Valor;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::t;

struct Asignacion : ::testing::Test {
    Almacen a;
    std::int64_t antigua = 0, nueva = 0;
    void SetUp() override {
        antigua = a.oportunidad({.ejecucion = a.ejecucion("2024-05-31")});
        nueva = a.oportunidad({.ejecucion = a.ejecucion("2024-06-30"), .fecha_deteccion = "2024-06-30 10:00:00"});
    }
    std::int64_t eventos() { return a.contar("SELECT COUNT(*) FROM equipo_asignaciones"); }
    std::string ultimo(const std::string& columna) {
        const Valor v = a.valor("SELECT " + columna + " FROM equipo_asignaciones ORDER BY asignacion_id DESC LIMIT 1");
        return std::holds_alternative<std::string>(v)
                   ? std::get<std::string>(v)
                   : (std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<std::int64_t>(v)) : "NULL");
    }
};

TEST_F(Asignacion, CadenaDeEventosYMovimientos) {
    // A first save on the older run's row (a screen that still shows the run
    // before a load): the event and the follow-up both go to the newest row of
    // the key, the episode in force when they are written.
    auto r = ou::guardar_asignacion_y_estado(1, antigua, "  Ana Pérez ", "pendiente", " Llamar el lunes ",
                                             std::string("2024-07-01"));
    EXPECT_EQ(r.responsable, "Ana Pérez");
    EXPECT_EQ(r.estado, "PENDIENTE");
    EXPECT_EQ(r.fecha_proxima_gestion, std::nullopt);  // dropped for any state but POSPUESTO
    EXPECT_TRUE(r.cambio_responsable);
    EXPECT_EQ(r.tipo_movimiento, "ASIGNACION");
    EXPECT_EQ(eventos(), 1);
    EXPECT_EQ(ultimo("oportunidad_id"), std::to_string(nueva));
    EXPECT_EQ(ultimo("nota"), "Llamar el lunes");
    EXPECT_EQ(ultimo("clave_oportunidad"), "1::RECUPERAR");
    EXPECT_EQ(
        a.valor("SELECT oportunidad_id FROM seguimiento WHERE seguimiento_id=" + std::to_string(r.seguimiento_id)),
        Valor{nueva});
    EXPECT_EQ(a.valor("SELECT tipo_contacto || '|' || siguiente_paso FROM seguimiento_detalles"),
              t("ASIGNACION|Llamar el lunes"));
    EXPECT_EQ(a.valor("SELECT usuario FROM seguimiento WHERE seguimiento_id=" + std::to_string(r.seguimiento_id)),
              t("Ana Pérez"));

    // Same person, another state: no event, a GESTION movement mirrored on the newest row.
    r = ou::guardar_asignacion_y_estado(1, nueva, "Ana Pérez", "POSPUESTO", "", std::string("2024-08-01"));
    EXPECT_FALSE(r.cambio_responsable);
    EXPECT_EQ(r.tipo_movimiento, "GESTION");
    EXPECT_EQ(r.fecha_proxima_gestion, "2024-08-01");
    EXPECT_EQ(eventos(), 1);
    EXPECT_EQ(a.valor("SELECT estado || '|' || fecha_proxima_gestion FROM oportunidades WHERE oportunidad_id=" +
                      std::to_string(nueva)),
              t("POSPUESTO|2024-08-01"));

    // Other letter case is another name; a first save in EN_GESTION is a GESTION movement.
    r = ou::guardar_asignacion_y_estado(1, nueva, "ana pérez", "EN_GESTION");
    EXPECT_TRUE(r.cambio_responsable);
    EXPECT_EQ(r.tipo_movimiento, "GESTION");
    EXPECT_EQ(eventos(), 2);

    // Withdrawal: always appended, also for a case left without an owner;
    // default note, state untouched; the same person afterwards is a new
    // assignment.
    EXPECT_TRUE(ou::retirar_responsable(1, nueva));
    EXPECT_TRUE(ou::retirar_responsable(1, nueva));
    EXPECT_EQ(eventos(), 4);
    EXPECT_EQ(ultimo("accion"), "RETIRAR");
    EXPECT_EQ(ultimo("responsable"), "NULL");
    EXPECT_EQ(ultimo("nota"), ou::NOTA_RETIRO);
    EXPECT_EQ(a.valor("SELECT estado FROM oportunidades WHERE oportunidad_id=" + std::to_string(nueva)),
              t("EN_GESTION"));
    r = ou::guardar_asignacion_y_estado(1, nueva, "ana pérez", "PENDIENTE");
    EXPECT_TRUE(r.cambio_responsable);
    EXPECT_EQ(r.tipo_movimiento, "ASIGNACION");
    EXPECT_EQ(eventos(), 5);
}

TEST_F(Asignacion, RechazosAntesDeEscribir) {
    const std::string n90(90, 'x');
    struct Caso {
        std::string responsable, estado, comentario;
        std::optional<std::string> fecha;
        const char* error;
    };
    const Caso casos[] = {
        {"  ", "PENDIENTE", "", {}, "Selecciona el responsable que atenderá la oportunidad."},
        {"sin vendedor identificado", "PENDIENTE", "", {}, "SIN VENDEDOR no puede asignarse como responsable."},
        {n90 + "y", "PENDIENTE", "", {}, "El responsable no puede superar 90 caracteres."},
        {"Ana", "ABIERTO", "", {}, "Selecciona un estado válido para la gestión."},
        {"Ana", "PENDIENTE", std::string(501, 'c'), {}, "El comentario no puede superar 500 caracteres."},
        {"Ana", "POSPUESTO", "", std::string("  "), "POSPUESTO requiere una próxima fecha de gestión."},
        // The registry's own refusal rolls back the ASIGNAR event as well.
        {"Ana", "POSPUESTO", "", std::string("5/1/2025"), "La fecha debe tener formato AAAA-MM-DD."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(error_de([&] {
                      ou::guardar_asignacion_y_estado(1, nueva, c.responsable, c.estado, c.comentario, c.fecha);
                  }),
                  c.error);
    }
    EXPECT_EQ(eventos(), 0);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM seguimiento"), 0);

    // Limits count characters after trimming; part of the reserved label is a name.
    EXPECT_NO_THROW(ou::guardar_asignacion_y_estado(1, nueva, " " + n90 + " ", "PENDIENTE", std::string(500, 'c')));
    EXPECT_NO_THROW(ou::guardar_asignacion_y_estado(1, nueva, "SIN VENDEDOR", "PENDIENTE"));
    EXPECT_NO_THROW(ou::guardar_asignacion_y_estado(1, nueva, "Ana", "POSPUESTO", "", std::string("2020-01-01")));

    // Another company's run, or an opportunity without key.
    const auto sin_clave = a.oportunidad({.ejecucion = a.ejecucion("2024-07-31"), .sin_clave = true});
    for (const std::int64_t empresa_oid : {nueva, sin_clave}) {
        const std::int64_t empresa = empresa_oid == nueva ? 2 : 1;
        EXPECT_EQ(error_de([&] { ou::guardar_asignacion_y_estado(empresa, empresa_oid, "Ana", "PENDIENTE"); }),
                  "La oportunidad no existe o no posee clave estable.");
        EXPECT_EQ(error_de([&] { ou::retirar_responsable(empresa, empresa_oid); }),
                  "La oportunidad no existe o no posee clave estable.");
    }
    a.con.exec("DROP TABLE equipo_asignaciones");
    EXPECT_EQ(error_de([&] { ou::guardar_asignacion_y_estado(1, nueva, "Ana", "PENDIENTE"); }),
              "Falta la tabla gerencial de asignaciones.");
}

}  // namespace
