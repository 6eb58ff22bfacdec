#pragma once
// Puts the direction panel V3 on the "03 · DIRECCIÓN" tab of a MI EQUIPO
// screen that carries the PANORAMA link, with the screen as its host.
#include "ui/equipo/direccion_v3.hpp"
#include "ui/equipo/panorama_integrado.hpp"

namespace ui::equipo::direccion_v3 {

// The host side of the panel over the MI EQUIPO screen.
class AnfitrionMiEquipo : public AnfitrionDireccion {
public:
    explicit AnfitrionMiEquipo(ui::equipo::mi_equipo::PantallaMiEquipo& p) : p_(p) {}
    const std::vector<Fila>* oportunidades() const override;
    std::vector<Fila> casos_abiertos() const override;
    std::vector<std::string> nombres_vendedores() const override;
    std::int64_t empresa() const override { return p_.empresa_id; }
    core::plataforma::Fecha hoy() const override { return p_.servicios.hoy(); }
    void explicar(const Fila& op) override { p_._dialogo_explicacion_v3(&op); }
    void cargar() override { p_.cargar(); }
    void abrir_oportunidad(const Fila& op) override;
    void ver_senal(const QString& clave, const QString& familia_contexto) override;
    void registrar_asignacion(std::int64_t oportunidad_id, const std::string& responsable,
                              const std::string& nota) override;
    std::vector<core::servicios::equipo_gerencial::FilaHistorialAsignacion> historial(
        const std::string& clave) override;

private:
    ui::equipo::mi_equipo::PantallaMiEquipo& p_;
};

// Replaces the DIRECCIÓN page (kept alive and hidden: the root still paints
// into it) by the panel, in the tab widget and in the navigation bar; the
// panel repaints when its tab becomes current and when data arrives while it
// is. A refusal warns "DIRECCIÓN no integrada" and keeps the earlier page;
// the result is then null.
PanelDireccionV3* instalar_direccion_v3(ui::equipo::panorama_integrado_v1::PantallaMiEquipo& p);

}  // namespace ui::equipo::direccion_v3
