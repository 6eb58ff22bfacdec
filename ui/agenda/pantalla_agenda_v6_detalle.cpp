// The AGENDA screen: day list, undated list, detail panel and detail actions.
#include <QBrush>
#include <QDialog>
#include <QSignalBlocker>
#include <QFrame>
#include <QHeaderView>
#include <QMetaObject>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"
#include "ui/agenda/agenda_qt.hpp"
#include "ui/agenda/paleta.hpp"
#include "ui/agenda/dialogos.hpp"
#include "ui/agenda/pantalla_agenda_v6.hpp"

namespace ui::agenda {

namespace ag = core::servicios::agenda;
namespace pf = core::plataforma;
using core::plataforma::Valor;

namespace {

// Turns the held alternative into a QVariant so that a record field can travel in a
// ReferenciaOportunidad. get_if yields a pointer for the held type alone, so at most one branch
// returns; a value that is none of the four, such as a null, ends as an invalid QVariant.
QVariant variante(const Valor& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    // The integer is named as qlonglong because std::int64_t is plain long on some platforms,
    // which QVariant's constructors do not take without ambiguity.
    if (const auto* i = std::get_if<std::int64_t>(&v)) return QVariant::fromValue<qlonglong>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* t = std::get_if<std::string>(&v)) return q(*t);
    return {};
}

// The comparison is exact, case included, so callers pass the type in upper case. A type without
// an entry in COLORES falls back to MORADO.
QColor color_tipo(const std::string& tipo) {
    for (const auto& [k, c] : CalendarioComercial::COLORES())
        if (q(tipo) == k) return c;
    return QColor(paleta::MORADO);
}

// A reason already prepared in `ui_motivo` wins; it is worked out from the record only when that
// field is empty. Both lists reach it through motivo_visible, so the same record reads the same in
// each.
std::string motivo_de(const ag::RegistroAgenda& r) {
    return r.ui_motivo.empty() ? ag::_motivo_agenda_visible(r) : r.ui_motivo;
}

// The record's operative priority in its tray's colours.
CeldaAgenda prioridad_de(const ag::RegistroAgenda& r) {
    // Upper-cased once and used for both the label and the colours, so the two cannot be derived
    // from different spellings of the group.
    const Valor grupo{pf::mayusculas(ag::texto(r["grupo_agenda"]))};
    return celda_prioridad(q(ag::_marca_visible(Valor{ag::_prioridad_operativa_visible(grupo)})), grupo);
}

CeldaAgenda cuenta_de(const ag::RegistroAgenda& r) { return {q(ag::_marca_visible(r["cliente"]))}; }

CeldaAgenda motivo_visible(const ag::RegistroAgenda& r) { return {q(ag::_marca_visible(Valor{motivo_de(r)}))}; }

}  // namespace

// ---- lists ------------------------------------------------------------------------------------

ColumnasAgenda<PantallaAgendaV6::Registro> PantallaAgendaV6::columnas_dia(const Valor& gestion) {
    // The returned columns outlive this call, which is why the action's lambda captures `gestion`
    // by value: a captured reference would dangle by the time a row is built.
    return {
        {QStringLiteral("PRIORIDAD"), prioridad_de, AnchoColumna::fijo(80), Qt::AlignCenter},
        {QStringLiteral("ACCIÓN"),
         [gestion](const Registro& r) {
             CeldaAgenda accion{q(ag::_marca_visible(Valor{ag::accion_calendario(r, gestion)}))};
             accion.color = QBrush(color_tipo(pf::mayusculas(r.tipo_temporal())));
             return accion;
         },
         AnchoColumna::fijo(86)},
        // The account and the reason share the rest: the reason, also in the detail, is the one cut first.
        {QStringLiteral("CUENTA"), cuenta_de, AnchoColumna::estirado(80)},
        {QStringLiteral("MOTIVO"), motivo_visible, AnchoColumna::estirado(24)},
    };
}

ColumnasAgenda<PantallaAgendaV6::Registro> PantallaAgendaV6::columnas_sin_fecha() {
    return {
        {QStringLiteral("PRIORIDAD"), prioridad_de, AnchoColumna::fijo(98), Qt::AlignCenter},
        {QStringLiteral("CUENTA"), cuenta_de, AnchoColumna::estirado(95)},
        {QStringLiteral("SITUACIÓN COMERCIAL"), motivo_visible, AnchoColumna::estirado(55)},
        {QStringLiteral("IMPACTO"),
         [](const Registro& r) {
             // The reference amount is used when it exists and is not null, otherwise `monto`.
             // With a null reference and a `monto` of 500, 500 is what gets formatted.
             const Valor impacto = r.meta.contiene("importe_referencia") && !pf::es_nulo(r.meta["importe_referencia"])
                                       ? r.meta["importe_referencia"]
                                       : r["monto"];
             return CeldaAgenda{q(ag::_importe_breve(impacto))};
         },
         AnchoColumna::fijo(72), Qt::AlignCenter},
        {QStringLiteral("NIVEL"),
         [](const Registro& r) {
             // The first of the three that counts as set is shown: the level in `meta`, then
             // `familia_v3`, then `motor_origen`, which is taken without a check as the last
             // resort.
             const Valor& nivel_ = ag::fijado(r.meta["nivel"])   ? r.meta["nivel"]
                                   : ag::fijado(r["familia_v3"]) ? r["familia_v3"]
                                                                 : r["motor_origen"];
             return CeldaAgenda{q(ag::_marca_visible(Valor{ag::_prioridad_visible(nivel_)}))};
         },
         AnchoColumna::fijo(70), Qt::AlignCenter},
    };
}

// Each row stores its index in _sin_fecha_filtrado, and _seleccionar_desde_sin_fecha reads it
// back. The table must therefore be repainted whenever that list changes, before any selection is
// taken from it.
void PantallaAgendaV6::_pintar_sin_fecha() {
    const auto columnas = columnas_sin_fecha();
    std::vector<FilaAgenda> filas;
    filas.reserve(_sin_fecha_filtrado.size());
    for (int i = 0; i < static_cast<int>(_sin_fecha_filtrado.size()); ++i)
        filas.push_back(fila_agenda(columnas, *_sin_fecha_filtrado[i], i));
    // The table's own signals stay silent during the refill, so that a handler connected to them
    // does not take it for a choice by the user.
    const QSignalBlocker bloqueo(tabla_sin_fecha);
    tabla_sin_fecha->fijar(std::move(filas));
}

// Turning the calendar's page carries the chosen day into the month now shown, so that the day
// list never stays on a month that is out of sight.
void PantallaAgendaV6::_cambio_pagina_calendario(int anio, int mes) {
    // Selecting a date in another month turns the page too. Such changes arrive with the flag
    // raised and are dropped here; the code that raised it calls _cambio_fecha itself afterwards,
    // so the day is painted once.
    if (_sincronizando_calendario) return;
    const QDate actual = calendario->selectedDate();
    if (actual.year() == anio && actual.month() == mes) {
        _cambio_fecha();
        return;
    }
    const int dias = QDate(anio, mes, 1).daysInMonth();
    // The day is kept where the month has it and cut to its last day otherwise: from 31 January to
    // February 2023 gives the 28th. The lower bound of 1 covers an invalid selected date, whose
    // day() is 0.
    const QDate destino(anio, mes, std::min(std::max(1, actual.day()), dias));
    _sincronizando_calendario = true;
    calendario->setSelectedDate(destino);
    _sincronizando_calendario = false;
    _cambio_fecha();
}

// Rebuilds everything that depends on the chosen day: title, count, rows and, through the first
// row, the detail. It reads _calendario_filtrado, so a filtering pass must have updated that list
// first.
void PantallaAgendaV6::_cambio_fecha() {
    const QString clave = calendario->selectedDate().toString(QStringLiteral("yyyy-MM-dd"));
    titulo_dia->setText(q(ag::titulo_dia(s(clave))));
    ag::Vista del_dia;
    // Only the first ten characters of the date are compared, so a time part does not matter:
    // "2024-03-05T10:00" belongs to the day "2024-03-05".
    for (const auto* r : _calendario_filtrado)
        if (q(r->fecha_temporal()).left(10) == clave) del_dia.push_back(r);
    // The order is fixed before the rows are built, because each row keeps its index in this list.
    // The entries are pointers to records held elsewhere, valid only while their result is kept
    // alive.
    registros_dia_ = ag::ordenar_vista(std::move(del_dia), "PRIORIDAD");
    resumen_dia->setText(q(pf::cantidad(static_cast<std::int64_t>(registros_dia_.size()), "acción", "acciones")));
    tabla_dia->setVisible(!registros_dia_.empty());
    vacio_dia->setVisible(registros_dia_.empty());
    {
        const auto columnas = columnas_dia(resultado ? Valor{resultado->fecha_gestion()} : Valor{});
        std::vector<FilaAgenda> filas;
        filas.reserve(registros_dia_.size());
        for (int i = 0; i < static_cast<int>(registros_dia_.size()); ++i)
            filas.push_back(fila_agenda(columnas, *registros_dia_[i], i));
        const QSignalBlocker bloqueo(tabla_dia);
        tabla_dia->fijar(std::move(filas));
    }
    if (!registros_dia_.empty()) {
        {
            // Blocked so that selecting the row does not also run a connected handler; the
            // explicit call below does the work exactly once.
            const QSignalBlocker bloqueo(tabla_dia);
            tabla_dia->selectRow(0);
        }
        // Row 0 may already have been the selected row, which emits nothing: select its record explicitly.
        _seleccionar_desde_dia();
    } else if (_seleccion_actual && std::ranges::any_of(_calendario_filtrado, [this](const Registro* r) {
                   return *r == *_seleccion_actual;
               })) {
        // Reached when the day is empty and the selected record is one of the dated ones, which
        // then is no longer on view. A selection from the undated list is not among them and keeps
        // its detail when the user moves to an empty day.
        _seleccion_actual.reset();
        _mostrar_detalle(std::nullopt);
    }
}

void PantallaAgendaV6::_seleccionar_desde_dia() {
    const auto* fila = tabla_dia->fila(tabla_dia->currentIndex().row());
    if (!fila) return;
    // The index stored in the row, not the row's position, leads to the record. It is checked
    // against the list's present size before use.
    const int i = fila->indice;
    if (i < 0 || i >= static_cast<int>(registros_dia_.size())) return;
    {
        // Only one list shows a highlight at a time. The other is cleared with its signals
        // blocked, or its handler could react to the clearing and compete for the selection.
        const QSignalBlocker bloqueo(tabla_sin_fecha);
        tabla_sin_fecha->clearSelection();
    }
    // The record is copied, not pointed to, so the selection and its detail survive a reload that
    // releases the result behind registros_dia_.
    _seleccion_actual = *registros_dia_[i];
    _mostrar_detalle(_seleccion_actual);
}

// Counterpart of _seleccionar_desde_dia for the undated list: same index check, same clearing of
// the other table, same copy of the record. Without a current row the selection stays as it was.
void PantallaAgendaV6::_seleccionar_desde_sin_fecha() {
    const auto* fila = tabla_sin_fecha->fila(tabla_sin_fecha->fila_actual());
    if (!fila) return;
    const int i = fila->indice;
    if (i < 0 || i >= static_cast<int>(_sin_fecha_filtrado.size())) return;
    {
        const QSignalBlocker bloqueo(tabla_dia);
        tabla_dia->clearSelection();
    }
    _seleccion_actual = *_sin_fecha_filtrado[i];
    _mostrar_detalle(_seleccion_actual);
}

bool PantallaAgendaV6::_seleccionar_caso(const QString& clave, qint64 oportunidad_id) {
    const std::string k = s(clave);
    const auto es_el_caso = [&](const Registro* r) {
        // A key decides alone: when one is given and matches nothing, the id is not tried as a
        // second chance.
        if (!k.empty()) return ag::texto((*r)["clave_oportunidad"]) == k;
        // The id is compared as a double, which is exact for whole numbers up to 2^53. The -1.0
        // stands in where the record has no readable number.
        return ag::_numero((*r)["oportunidad_id"], -1.0) == static_cast<double>(oportunidad_id);
    };
    // Dated records are tried first, so a case listed in both places is selected on its day. A
    // matching record whose date cannot be parsed is passed over and the search goes on.
    for (const auto* r : _calendario_filtrado) {
        if (!es_el_caso(r)) continue;
        const QDate dia = QDate::fromString(q(r->fecha_temporal()).left(10), QStringLiteral("yyyy-MM-dd"));
        if (!dia.isValid()) continue;
        // The flag keeps the page change set off by the new date from running _cambio_fecha as
        // well; it is called once, just below.
        _sincronizando_calendario = true;
        calendario->setSelectedDate(dia);
        _sincronizando_calendario = false;
        _cambio_fecha();
        // _cambio_fecha has just rebuilt and sorted registros_dia_ and selected its first row, so
        // the record is searched again by value to find its row. If a case sorts third that day,
        // the selection moves from row 0 to row 2.
        for (int i = 0; i < static_cast<int>(registros_dia_.size()); ++i) {
            if (!(*registros_dia_[i] == *r)) continue;
            {
                const QSignalBlocker bloqueo(tabla_dia);
                tabla_dia->selectRow(i);
            }
            _seleccionar_desde_dia();
            _sincronizar_sin_fecha();
            return true;
        }
    }
    for (int i = 0; i < static_cast<int>(_sin_fecha_filtrado.size()); ++i) {
        if (!es_el_caso(_sin_fecha_filtrado[i])) continue;
        {
            const QSignalBlocker bloqueo(tabla_sin_fecha);
            tabla_sin_fecha->selectRow(i);
        }
        _seleccionar_desde_sin_fecha();
        return true;
    }
    return false;
}

void PantallaAgendaV6::_sincronizar_sin_fecha() {
    bool en_dia = false;
    if (_seleccion_actual)
        for (const QModelIndex& m : tabla_dia->selectionModel()->selectedRows()) {
            // The highlighted rows are looked up and compared with the selection by value, since
            // the selection is a copy and shares no address with the listed records.
            const auto* f = tabla_dia->fila(m.row());
            const int i = f ? f->indice : -1;
            en_dia = en_dia || (i >= 0 && i < static_cast<int>(registros_dia_.size()) &&
                                *registros_dia_[i] == *_seleccion_actual);
        }
    int fila = -1;
    if (_seleccion_actual && !en_dia)
        for (int i = 0; i < static_cast<int>(_sin_fecha_filtrado.size()) && fila < 0; ++i)
            if (*_sin_fecha_filtrado[i] == *_seleccion_actual) fila = i;
    const QSignalBlocker bloqueo(tabla_sin_fecha);
    if (fila >= 0) {
        tabla_sin_fecha->selectRow(fila);
        return;
    }
    tabla_sin_fecha->clearSelection();
    // clearSelection leaves Qt's current index where it was, so it is dropped separately;
    // otherwise the table would still have a current row that nobody chose.
    tabla_sin_fecha->setCurrentIndex(QModelIndex());
    if (_seleccion_actual && !en_dia) {
        // Emptying the detail along with the selection also disables its buttons, so none of them
        // can act on a record the filters now hide.
        _seleccion_actual.reset();
        _mostrar_detalle(std::nullopt);
    }
}

// ---- detail panel ------------------------------------------------------------------------------

void PantallaAgendaV6::_habilitar_detalle(bool habilitado) {
    for (QPushButton* b : {ver_evidencia, ver_productos, historial, abrir_oportunidad}) b->setEnabled(habilitado);
}

// Paints the panel and leaves _seleccion_actual alone: callers set or reset the selection first,
// then pass the matching value here. The detail buttons act on the selection, not on what is
// painted.
void PantallaAgendaV6::_mostrar_detalle(const std::optional<Registro>& fila) {
    const bool hay = fila.has_value();
    // A running agenda load keeps the buttons disabled even with a record on show.
    _habilitar_detalle(hay && !cargador_activo());
    const std::pair<QFrame*, QLabel*>* tarjetas[] = {&que_pasa, &por_que_aqui, &por_que_importa, &que_hacer};
    if (!hay) {
        detalle_titulo->setText(QStringLiteral("Selecciona una cuenta"));
        detalle_meta->setText(QStringLiteral("Selecciona una fecha o una prioridad para ver la lectura comercial."));
        ver_evidencia->setText(QStringLiteral("Ver evidencia"));
        for (const auto* t : tarjetas) t->second->setText(QStringLiteral("—"));
        // Put off to the next turn of the event loop, so that the labels are measured after the
        // layout has taken in the new texts.
        QTimer::singleShot(0, this, [this] { _ajustar_altura_detalle(); });
        return;
    }
    const Registro& r = *fila;
    const std::string motivo = ag::motivo_comercial(r);
    // The management's own responsible person comes first, then the opportunity's, then a fixed
    // text.
    std::string responsable = ag::texto(r["responsable_gestion"]);
    if (responsable.empty()) responsable = ag::texto(r.op["responsable"]);
    if (responsable.empty()) responsable = "Sin asignar";
    std::string momento;
    // Tested before the date, so a historical record reads as unscheduled even when it carries
    // one.
    if (ag::_es_historico_visual(r)) momento = "Cartera histórica · sin fecha programada";
    else if (r.fecha_temporal().empty()) momento = "Sin fecha suficientemente precisa";
    else
        momento = ag::accion_calendario(r, resultado ? Valor{resultado->fecha_gestion()} : Valor{}) + " · " +
                  core::servicios::agenda_v6_modelo::fecha_legible(Valor{r.fecha_temporal()});
    std::string titulo = ag::texto(r["cliente"]);
    if (titulo.empty()) titulo = "Cuenta sin nombre";
    detalle_titulo->setText(q(ag::_marca_visible(Valor{titulo})));
    detalle_meta->setText(q(ag::_marca_visible(Valor{motivo + " · " + momento + " · Responsable: " + responsable})));
    // Both actions start from the opportunity, and this record has no id for it. The step must
    // follow _habilitar_detalle, which has just enabled all four buttons.
    if (ag::_es_historico_visual(r) && !ag::fijado(r["oportunidad_id"])) {
        historial->setEnabled(false);
        abrir_oportunidad->setEnabled(false);
    }
    std::string detector = ag::texto(r.meta["detector"]);
    if (detector.empty()) detector = ag::texto(r.op["detector"]);
    // Searched in upper case and as a part of the text, so "Margen negativo en cliente" also gets
    // the longer label. Either branch replaces the "Consultando…" left by abrir_evidencia.
    ver_evidencia->setText(pf::mayusculas(detector).find("MARGEN NEGATIVO") != std::string::npos
                               ? QStringLiteral("Ver facturas y productos")
                               : QStringLiteral("Ver evidencia"));
    // The narrative may be absent or have empty parts; each block then shows its own default
    // sentence, so none stays blank or keeps the previous record's text.
    const auto& n = r.narrativa;
    auto o = [](const std::string& v, const char* defecto) { return v.empty() ? std::string(defecto) : v; };
    que_pasa.second->setText(
        q(ag::_html(Valor{o(n ? n->que_pasa : "", "Revisar la situación comercial registrada.")})));
    por_que_aqui.second->setText(
        q(ag::_html(Valor{o(n ? n->por_que_aqui : "", "La oportunidad permanece vigente en el último corte.")})));
    por_que_importa.second->setText(
        q(ag::_html(Valor{o(n ? n->por_que_importa : "", "Revisar el impacto comercial.")})));
    std::vector<std::string> acciones = n ? n->que_hacer : std::vector<std::string>{};
    if (acciones.empty()) acciones = {"Revisar el caso con el cliente."};
    std::string lista = "<ul style='margin:0;padding-left:16px'>";
    // Each action passes through _html on its own, while the list tags are added around it as they
    // are, because they must reach the label as markup.
    for (const auto& a : acciones) lista += "<li>" + ag::_html(Valor{a}) + "</li>";
    lista += "</ul>";
    que_hacer.second->setText(q(lista));
    QTimer::singleShot(0, this, [this] { _ajustar_altura_detalle(); });
}

// Gives the four cards one common height, that of the longest text. It runs after the layout has
// settled, and a second deferred step then fits the panel around the result.
void PantallaAgendaV6::_ajustar_altura_detalle() {
    int max_texto = 0;
    for (const auto* t : {&que_pasa, &por_que_aqui, &por_que_importa, &que_hacer}) {
        QLabel* l = t->second;
        // A label not yet laid out can be very narrow, which would make the wrapped text look far
        // too tall; 180 is the least width used for measuring.
        const int ancho = std::max(180, l->width());
        int h = l->heightForWidth(ancho);
        // heightForWidth answers -1 when the label's height does not depend on its width.
        if (h < 0) h = l->sizeHint().height();
        h = std::max(48, h + 6);
        l->setMinimumHeight(h);
        max_texto = std::max(max_texto, h);
    }
    // 48 is added to the tallest text for the rest of the card. A text of 100 counts as 106 and
    // gives 154; a text of 30 counts as 48, gives 96 and is raised to 112.
    const int alto = std::max(112, max_texto + 48);
    for (QFrame* f : _tarjetas_detalle) f->setFixedHeight(alto);
    if (_detalle_contenido) {
        // The minimum is released before adjustSize, or the content could not shrink after a
        // record with longer texts.
        _detalle_contenido->setMinimumHeight(0);
        _detalle_contenido->adjustSize();
    }
    if (_panel_detalle) QTimer::singleShot(0, this, [this] { _ajustar_panel_detalle_a_contenido(); });
}

void PantallaAgendaV6::_ajustar_panel_detalle_a_contenido() {
    if (!_panel_detalle || !_detalle_contenido) return;
    // A content hint of 200 gives a panel between 216 and 224 high; a hint of 100 gives 134,
    // raised to 150, with 158 as the maximum.
    const int alto = std::max(150, _detalle_contenido->sizeHint().height() + 16);
    _panel_detalle->setMinimumHeight(alto);
    _panel_detalle->setMaximumHeight(alto + 8);
}

// ---- detail actions --------------------------------------------------------------------------------

PantallaAgendaV6::ClaveEvidencia PantallaAgendaV6::clave_evidencia(std::int64_t cliente_id) const {
    // The key identifies evidence by company, client and the first ten characters of the cut, so
    // cuts that differ only in their time share an entry. A load with a later day changes the key,
    // and older entries stop being found.
    return {empresa_id, cliente_id, resultado ? s(q(resultado->fecha_corte()).left(10)) : std::string()};
}

void PantallaAgendaV6::abrir_productos() {
    if (!_seleccion_actual) return;
    const Registro& r = *_seleccion_actual;
    const Valor corte = resultado ? Valor{resultado->fecha_corte()} : Valor{};
    // A borrowed pointer, null when the record has no management or no diagnosis. It is used only
    // for the call below, while the record is still in place.
    const auto* diagnostico = r.gestion ? r.gestion->capa.diagnostico_productos_v32.get() : nullptr;
    const std::string html = core::servicios::agenda_seguimiento_explicable::productos_html(r.op, diagnostico, corte);
    // The dialog lives on the stack and is destroyed on return, so mostrar_dialogo has to finish
    // with it before returning and must not keep the pointer.
    DialogoTexto dialogo(QStringLiteral("Productos — ") + q(ag::texto(r["cliente"])), q(html), this);
    mostrar_dialogo(&dialogo);
}

// Shows cached evidence at once or starts a background read, whose answer arrives in
// recibir_evidencia or error_evidencia; finalizar_evidencia then clears the request's state.
void PantallaAgendaV6::abrir_evidencia() {
    // Selecting another record enables the button again while a read is still running. This check
    // keeps it to one request at a time, which the single set of request fields relies on.
    if (!_seleccion_actual || cargador_evidencia_activo()) return;
    // A copy, because the dialog receives its address and the selection may change while the
    // dialog is open.
    const Registro r = *_seleccion_actual;
    const Valor& id = r["cliente_id_orbel"];
    if (pf::es_nulo(id)) return;
    const auto cliente_id = ag::producto_foco(id, Valor{});  // the same whole-number reading
    if (!cliente_id) return;
    const QString cliente = q(ag::texto(r["cliente"]));
    const ClaveEvidencia clave = clave_evidencia(*cliente_id);
    if (const auto it = _cache_evidencia.find(clave); it != _cache_evidencia.end()) {
        DialogoEvidencia dialogo(cliente, it->second, this, &r);
        mostrar_dialogo(&dialogo);
        return;
    }
    // The record is remembered with the request, so the answer opens with the case it was asked
    // for even if the user has selected another meanwhile.
    _contexto_evidencia = r;
    clave_pedida_ = clave;
    ver_evidencia->setEnabled(false);
    ver_evidencia->setText(QStringLiteral("Consultando…"));
    std::optional<std::string> corte;
    if (resultado) corte = resultado->fecha_corte();
    // The request's fields are all set before the read starts, so they are in place whenever its
    // answer comes.
    cliente_pedido_ = cliente;
    _cargador_evidencia->leer(empresa_id, *cliente_id, corte);
}

void PantallaAgendaV6::recibir_evidencia(std::int64_t cliente_id, const QString& cliente, EvidenciaPtr datos) {
    // Cached under the key of the request: a reload meanwhile must not make old evidence look current.
    const ClaveEvidencia clave = clave_pedida_.value_or(clave_evidencia(cliente_id));
    // Stored only while the request's key is still the current one. If the read began with the cut
    // 2024-03-05 and a reload brought 2024-03-06, the evidence is shown but not kept.
    if (clave == clave_evidencia(cliente_id)) _cache_evidencia[clave] = datos;
    // Copied before the dialog opens: finalizar_evidencia resets _contexto_evidencia, and the
    // dialog holds a pointer to this record.
    const std::optional<Registro> contexto_ = _contexto_evidencia ? _contexto_evidencia : _seleccion_actual;
    if (_cerrar_al_terminar) return;
    DialogoEvidencia dialogo(cliente, std::move(datos), this, contexto_ ? &*contexto_ : nullptr);
    mostrar_dialogo(&dialogo);
}

void PantallaAgendaV6::error_evidencia(std::int64_t, const QString& mensaje) {
    if (_cerrar_al_terminar) return;
    avisar(QMessageBox::Critical, QStringLiteral("No se pudo consultar la evidencia"), mensaje);
}

void PantallaAgendaV6::finalizar_evidencia() {
    _contexto_evidencia.reset();
    clave_pedida_.reset();
    cliente_pedido_.clear();
    // A close requested during the reads is carried out here, once the agenda load is no longer
    // running either.
    if (_cerrar_al_terminar && !cargador_activo()) {
        close();
        return;
    }
    _habilitar_detalle(_seleccion_actual.has_value());
    // Repaints the detail to bring back the button's label and the limits of a historical record,
    // which the plain enabling above does not know about.
    if (_seleccion_actual) _mostrar_detalle(_seleccion_actual);
}

void PantallaAgendaV6::ver_historial() {
    if (!_seleccion_actual || _cargador_historial->activa()) return;
    const Registro r = *_seleccion_actual;
    // The name is kept for the dialog's title, since the selection may have moved on by the time
    // the history arrives.
    cliente_historial_ = q(ag::texto(r["cliente"]));
    historial->setEnabled(false);
    _cargador_historial->leer(r["oportunidad_id"]);
}

void PantallaAgendaV6::_mostrar_historial(const std::vector<core::plataforma::Registro>& filas) {
    if (_cerrar_al_terminar) return;
    QDialog dialogo(this);
    dialogo.setWindowTitle(QStringLiteral("Historial — ") + cliente_historial_);
    dialogo.resize(720, 520);
    auto* capa = new QVBoxLayout(&dialogo);
    auto* texto = new QTextBrowser(&dialogo);
    texto->setOpenLinks(false);
    // Set as plain text, so any markup typed into a follow-up is shown literally and not rendered.
    texto->setPlainText(q(ag::texto_historial(filas)));
    capa->addWidget(texto);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), &dialogo);
    connect(cerrar, &QPushButton::clicked, &dialogo, &QDialog::accept);
    capa->addWidget(cerrar);
    mostrar_dialogo(&dialogo);
}

void PantallaAgendaV6::abrir_en_oportunidades() {
    if (!_seleccion_actual) return;
    const Registro& r = *_seleccion_actual;
    ReferenciaOportunidad ref;
    // With an opportunity behind the record, all its fields are handed over under their own names.
    // Otherwise a smaller reference is put together from the row: the identifying fields and a
    // family, `familia_v3` or else `motor_origen`.
    if (!r.op.vacio()) {
        for (const auto& [k, v] : r.op) ref.insert(q(k), variante(v));
    } else {
        for (const char* k : {"oportunidad_id", "clave_oportunidad", "cliente_id_orbel", "cliente"})
            ref.insert(QString::fromLatin1(k), variante(r[k]));
        ref.insert(QStringLiteral("familia"),
                   variante(ag::fijado(r["familia_v3"]) ? r["familia_v3"] : r["motor_origen"]));
    }
    QWidget* ventana = window();
    // The slot is looked up by name at run time, so renaming it or changing its parameter compiles
    // and only shows up as the notice below. A screen that is its own window has nobody to ask.
    // The direct connection runs the slot before returning, and true means that it was called, not
    // that the case was found.
    const bool hecho = ventana && ventana != this &&
                       QMetaObject::invokeMethod(ventana, "abrir_oportunidad_desde_seguimiento", Qt::DirectConnection,
                                                 Q_ARG(ui::ReferenciaOportunidad, ref));
    if (!hecho)
        avisar(
            QMessageBox::Information, QStringLiteral("Abrir en Oportunidades"),
            QStringLiteral("La navegación directa no está disponible en esta instalación. El caso sigue disponible en "
                           "MI EQUIPO > OPORTUNIDADES."));
}

}  // namespace ui::agenda
