#include <gtest/gtest.h>

#include "core/servicios/reglas/gestion_previa.hpp"

namespace {

namespace gp = core::servicios::gestion_previa;
using core::plataforma::Fecha;
using core::plataforma::Valor;

Valor t(const char* s) { return s ? Valor{std::string(s)} : Valor{}; }

// Prior to the load means recorded before its commit; the sale's day decides
// only for a load without a commit time.
TEST(GestionPrevia, AntesDeConfirmarLaCarga) {
    const struct {
        const char* movimiento;
        const char* confirmacion;
        std::optional<Fecha> evidencia;
        bool previa;
    } casos[] = {
        // A past period's sale (2017) and today's management: the commit decides.
        {"2026-12-01 09:00:00", "2026-12-01 10:00:00", Fecha(2017, 11, 10), true},
        {"2026-12-01 10:00:01", "2026-12-01 10:00:00", Fecha(2017, 11, 10), false},
        // The commit's own second is after it, at any resolution of either clock.
        {"2026-12-01 10:00:00", "2026-12-01 10:00:00", std::nullopt, false},
        {"2026-12-01 10:00:00.900", "2026-12-01 10:00:00.100", std::nullopt, false},
        {"2026-12-01T09:59:59.500", "2026-12-01 10:00:00", std::nullopt, true},
        {"2026-12-01", "2026-12-01 10:00:00", std::nullopt, true},  // a bare day: at midnight
        {"2026-12-02", "2026-12-01 10:00:00", std::nullopt, false},
        {"ayer", "2026-12-01 10:00:00", std::nullopt, true},  // an unreadable time is never left out
        {nullptr, "2026-12-01 10:00:00", std::nullopt, true},
        // No readable commit time: on or before the evidence day.
        {"2024-06-08 18:00:00", nullptr, Fecha(2024, 6, 8), true},
        {"2024-06-09 08:00:00", "", Fecha(2024, 6, 8), false},
        {"2024-06-09 08:00:00", nullptr, std::nullopt, true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(gp::es_previa(t(c.movimiento), {t(c.confirmacion), c.evidencia}), c.previa)
            << (c.movimiento ? c.movimiento : "null") << " / " << (c.confirmacion ? c.confirmacion : "null");
}

TEST(GestionPrevia, SoloLaGestionDeUnaPersona) {
    const struct {
        const char* usuario;
        const char* origen;
        const char* tipo;
        const char* estado;
        bool gestion;
    } casos[] = {
        {"TORVANE (AUTOMÁTICO)", "VENTA_IMPORTADA", nullptr, "HECHO", false},
        {"torvane", "MANUAL", "LLAMADA", "EN_GESTION", false},
        {"ANA", " venta_importada ", nullptr, "HECHO", false},
        {"ANA", "MANUAL", "Asignación ", "EN_GESTION", false},  // a bare assignment
        {"ANA", "MANUAL", "LLAMADA", "PENDIENTE", true},        // a contact of any kind
        {"ANA", "MANUAL", nullptr, "Sin fecha próxima", true},
        {"ANA", "MANUAL", nullptr, "PENDIENTE", false},
        {"ANA", nullptr, nullptr, nullptr, false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(gp::es_gestion(t(c.usuario), t(c.origen), t(c.tipo), t(c.estado)), c.gestion)
            << c.usuario << " / " << (c.tipo ? c.tipo : "null") << " / " << (c.estado ? c.estado : "null");
}

}  // namespace
