#pragma once
// AGENDA centrada en dos universos: con fecha defendible y sin fecha precisa.
// The screen loads the agenda in a background loader, shows four counters,
// the filters, a month calendar with the chosen day's actions, the undated
// priorities and a detail panel of the selected record, whose buttons open
// the client's evidence, the products reading, the follow-up history and the
// case in MI EQUIPO > OPORTUNIDADES.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/servicios/agenda/agenda_carga.hpp"
#include "ui/agenda/calendario_comercial.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/cargadores.hpp"
#include "ui/contratos_pantallas.hpp"
#include "ui/kit/avisos.hpp"

class QFrame;
class QVBoxLayout;

namespace ui::agenda {

class PantallaAgendaV6 : public PantallaAgendaBase {
    Q_OBJECT
public:
    using Registro = core::servicios::agenda::RegistroAgenda;
    using Par = std::pair<QFrame*, QLabel*>;
    // (company, client, cut)
    using ClaveEvidencia = std::tuple<std::int64_t, std::int64_t, std::string>;

    explicit PantallaAgendaV6(
        std::int64_t empresa_id = 1, QWidget* parent = nullptr, bool auto_cargar = true,
        core::servicios::agenda::ServiciosCarga servicios = core::servicios::agenda::ServiciosCarga::predeterminados(),
        ServicioEvidencia evidencia = servicio_evidencia_predeterminado());
    ~PantallaAgendaV6() override;

    // What the window needs.
    QComboBox* vista() const override { return vista_; }
    QComboBox* bandeja() const override { return bandeja_; }
    bool cargador_activo() const override { return _cargador->activa(); }
    bool cargador_evidencia_activo() const override { return _cargador_evidencia->activa(); }

    // Message boxes and modal dialogs go through these (tests replace them).
    std::function<void(QMessageBox::Icon icono, const QString& titulo, const QString& texto)> avisar;
    std::function<void(QDialog* dialogo)> mostrar_dialogo;

    // ---- loading
    void cargar(bool forzar = false);
    void cancelar_carga();
    void recibir_agenda(ResultadoCargaPtr resultado);
    void recibir_error(const QString& mensaje);
    void recibir_sin_ejecucion(MotivoSinEjecucion motivo, std::int64_t cargas);
    void recibir_cancelacion();
    void finalizar_carga();
    // A finished analysis or a recorded follow-up: reload now when shown, else at the next show.
    void marcar_obsoleta();
    // Connects the window's change notifier (may be null).
    void conectar_avisos(ui::kit::AvisosDatos* avisos);

    // ---- filters
    void filtrar();
    void aplicar_filtro_direccion(const QString& clave, const QString& familia_contexto = QString());
    void buscar_cliente(const QString& cliente, const QString& clave = {}, qint64 oportunidad_id = 0) override;
    // The jump's signal removed (its indicator's click): every case again,
    // and the clients shown before the jump.
    void quitar_senal_direccion();
    void _mostrar_senal_direccion();
    // A jump's own filter undone: the clients shown before it come back.
    void _deshacer_salto();
    void _recordar_cartera_del_salto();
    core::servicios::agenda::FiltrosAgenda filtros_actuales() const;

    // ---- lists and detail
    // The day list's columns (the action reads `gestion`, the management date) and the undated list's.
    static ColumnasAgenda<Registro> columnas_dia(const core::plataforma::Valor& gestion = {});
    static ColumnasAgenda<Registro> columnas_sin_fecha();
    std::optional<Registro> seleccion() const { return _seleccion_actual; }
    void _mostrar_detalle(const std::optional<Registro>& fila);
    void _habilitar_detalle(bool habilitado);

    // ---- detail actions
    void abrir_productos();
    void abrir_evidencia();
    void recibir_evidencia(std::int64_t cliente_id, const QString& cliente, EvidenciaPtr datos);
    void error_evidencia(std::int64_t cliente_id, const QString& mensaje);
    void finalizar_evidencia();
    void ver_historial();
    void _mostrar_historial(const std::vector<core::plataforma::Registro>& filas);
    void abrir_en_oportunidades();

    // The screen's state, readable by tests and by the superseded agenda screen.
    const std::int64_t empresa_id;
    std::shared_ptr<core::servicios::agenda::ResultadoCargaAgenda> resultado;
    std::optional<Registro> _seleccion_actual;
    // The filtered lists point into the result they were made from, kept alive with them.
    core::servicios::agenda::Vista _calendario_filtrado;
    core::servicios::agenda::Vista _sin_fecha_filtrado;
    CargadorAgenda* _cargador = nullptr;
    CargadorEvidencia* _cargador_evidencia = nullptr;
    CargadorHistorial* _cargador_historial = nullptr;
    std::optional<Registro> _contexto_evidencia;
    std::map<ClaveEvidencia, EvidenciaPtr> _cache_evidencia;
    bool _cerrar_al_terminar = false;
    bool _primera_fecha_ajustada = false;
    bool _sincronizando_calendario = false;
    bool _construyendo_filtros = false;
    QString _filtro_direccion;
    QString _filtro_direccion_familia;
    // The clients shown before a jump (from DIRECCIÓN or OPORTUNIDADES) chose
    // its own; none outside a jump. Undoing the jump's filter (every signal,
    // or an empty search after a client's jump) brings them back.
    std::optional<QString> _cartera_antes_del_salto;
    bool _salto_por_cliente = false;
    // The first line of the header, set by each load; the second counts what the filters show.
    QString _contexto_carga;
    // The family of a jump from DIRECCIÓN not yet listed in the combo (no load yet).
    QString _familia_pendiente;
    // The case a client's jump was made from while no load had delivered the
    // cases it lists (the first jump after a start) or one was running: the
    // load's filtering pass selects it. Its key, else its id.
    std::optional<std::pair<QString, qint64>> _caso_pendiente;
    // The client of the latest jump to a case, named by the notice when the
    // agenda does not list that case.
    QString _cliente_del_salto;
    std::int64_t filtrados = 0;  // filter passes run, for tests

    // Widgets.
    QLabel* contexto = nullptr;
    QLabel* fase = nullptr;
    QProgressBar* progreso = nullptr;
    QPushButton* cancelar = nullptr;
    QPushButton* actualizar = nullptr;
    Par kpi_actual, kpi_fecha, kpi_sin_fecha, kpi_programadas;
    QLineEdit* buscar = nullptr;
    QComboBox* familia = nullptr;
    QComboBox* cartera = nullptr;
    QComboBox* orden = nullptr;
    QComboBox* nivel = nullptr;
    // The management signal a jump from DIRECCIÓN filters by, shown while it
    // is in force; its click removes it.
    QPushButton* senal = nullptr;
    // Shown when a jump asks for a case the agenda does not list: it says so
    // instead of leaving another of the client's actions selected unnamed.
    QLabel* aviso_caso = nullptr;
    QLabel* ayuda_cartera = nullptr;
    QScrollArea* _scroll_cuerpo = nullptr;
    QSplitter* _zona_principal = nullptr;
    CalendarioComercial* calendario = nullptr;
    QLabel* titulo_dia = nullptr;
    QLabel* resumen_dia = nullptr;
    TablaAgenda* tabla_dia = nullptr;
    QLabel* vacio_dia = nullptr;
    QLabel* contador_sin = nullptr;
    TablaAgenda* tabla_sin_fecha = nullptr;
    QFrame* _panel_detalle = nullptr;
    QWidget* _detalle_contenido = nullptr;
    QLabel* detalle_titulo = nullptr;
    QLabel* detalle_meta = nullptr;
    QPushButton* ver_evidencia = nullptr;
    QPushButton* ver_productos = nullptr;
    QPushButton* historial = nullptr;
    QPushButton* abrir_oportunidad = nullptr;
    Par que_pasa, por_que_aqui, por_que_importa, que_hacer;
    QTimer* _timer_filtro = nullptr;
    QTimer* _timer_busqueda = nullptr;

    static Par _crear_kpi(const QString& valor, const QString& etiqueta, const QString& descripcion,
                          const QString& color);
    static void _configurar_tabla(TablaAgenda* tabla);
    static Par _crear_bloque_detalle(const QString& titulo, const QString& color);
    void aplicar_estilos();

signals:
    // Each filtering pass, after the lists were painted.
    void filtrado();

protected:
    void closeEvent(QCloseEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    // The constructor's sections, in the screen's order.
    void _construir_cabecera(QVBoxLayout* raiz);
    void _construir_filtros(QVBoxLayout* raiz);
    QVBoxLayout* _construir_cuerpo(QVBoxLayout* raiz);
    QFrame* _construir_calendario();
    QFrame* _construir_sin_fecha();
    void _construir_detalle(QVBoxLayout* capa_cuerpo);
    void _conectar();
    void _programar_filtrado();
    void _programar_busqueda();
    void _actualizar_ayuda_clientes();
    std::vector<QWidget*> _controles() const;
    void _pintar_sin_fecha();
    void _cambio_pagina_calendario(int anio, int mes);
    void _cambio_fecha();
    void _seleccionar_desde_dia();
    void _seleccionar_desde_sin_fecha();
    // Selects the listed record of the case (its `clave_oportunidad`, else
    // its `oportunidad_id`), on its day or among the undated; false when
    // the filters do not list it.
    bool _seleccionar_caso(const QString& clave, qint64 oportunidad_id);
    // Says whether the jump's case is listed: the notice when it is not.
    void _avisar_si_no_esta(bool listado);
    // After a filtering pass: the undated list highlights the selected record
    // where it lists it and the day list does not; a selection neither list
    // shows is dropped.
    void _sincronizar_sin_fecha();
    void _ajustar_altura_detalle();
    void _ajustar_panel_detalle_a_contenido();
    void _rellenar_combos();
    ClaveEvidencia clave_evidencia(std::int64_t cliente_id) const;

    core::servicios::agenda::ServiciosCarga servicios_;
    QString cliente_pedido_;     // the client whose evidence is being read
    QString cliente_historial_;  // the client whose history is being read
    QComboBox* vista_ = nullptr;
    QComboBox* bandeja_ = nullptr;
    bool obsoleta_ = false;
    std::optional<ClaveEvidencia> clave_pedida_;
    std::vector<QFrame*> _tarjetas_detalle;
    core::servicios::agenda::Vista registros_dia_;  // the rows of tabla_dia
    std::shared_ptr<core::servicios::agenda::ResultadoCargaAgenda> resultado_filtrado_;
};

}  // namespace ui::agenda
