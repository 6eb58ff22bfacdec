#include "ui/importacion/validacion.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace ui::validacion {

namespace pf = core::plataforma;
using Json = nlohmann::ordered_json;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(const char* s) { return QString::fromUtf8(s); }

[[noreturn]] void tipo_incorrecto(const std::string& que) {
    throw pf::ErrorTipo("Valor no válido en el resumen de validación: " + que);
}

// The value under `clave`, or `defecto` when the key is absent.
Json leer(const Json& registro, const char* clave, const Json& defecto) {
    if (registro.is_object()) {
        auto it = registro.find(clave);
        if (it != registro.end()) return *it;
    }
    return defecto;
}

double numero(const Json& v, const std::string& que) {
    if (!v.is_number()) tipo_incorrecto(que);
    return v.get<double>();
}

// A value's own text: texts as they are, numbers as digits.
std::string texto(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) return pf::texto_real(v.get<double>());
    if (v.is_null()) return "None";
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return v.dump();
}

QLabel* etiqueta(const QString& texto, const char* nombre = nullptr, bool ajuste = false) {
    auto* l = new QLabel(texto);
    if (nombre) l->setObjectName(QString::fromLatin1(nombre));
    l->setWordWrap(ajuste);
    return l;
}

QFrame* seccion(QVBoxLayout*& layout, int espacio) {
    auto* f = new QFrame;
    f->setObjectName("seccion");
    layout = new QVBoxLayout(f);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(espacio);
    return f;
}

const char* const ESTILO = R"(
QWidget { background-color: #F5F7FA; color: #344054; }
QLabel { background-color: transparent; }
QLabel#tituloValidacion { font-size: 26px; font-weight: 700; color: #172033; }
QLabel#descripcionValidacion { font-size: 14px; color: #667085; }
QFrame#estadoCorrecto { background-color: #ECFDF3; border: 1px solid #ABEFC6; border-radius: 9px; }
QFrame#estadoRevision { background-color: #FFFAEB; border: 1px solid #FEDF89; border-radius: 9px; }
QLabel#estadoTitulo { font-size: 15px; font-weight: 700; color: #172033; }
QFrame#tarjetaResumen { background-color: white; border: 1px solid #EAECF0; border-radius: 9px; }
QLabel#tituloTarjetaResumen { color: #667085; font-size: 12px; }
QLabel#valorTarjetaResumen { color: #172033; font-size: 18px; font-weight: 700; }
QFrame#seccion { background-color: white; border: 1px solid #EAECF0; border-radius: 10px; }
QLabel#tituloSeccion { color: #172033; font-size: 17px; font-weight: 700; }
QLabel#textoSecundario { color: #667085; font-size: 13px; }
QLabel#calidadAlta { color: #027A48; font-weight: 700; }
QLabel#calidadMedia { color: #B54708; font-weight: 700; }
QLabel#calidadBaja { color: #B42318; font-weight: 700; }
QFrame#indicadorMovimiento { background-color: #F8FAFC; border: 1px solid #EAECF0; border-radius: 7px; }
QLabel#nombreMovimiento { color: #667085; font-size: 11px; font-weight: 600; }
QLabel#cantidadMovimiento { color: #172033; font-size: 17px; font-weight: 700; }
QLabel#capacidadDisponible { color: #027A48; font-weight: 600; }
QLabel#capacidadLimitada { color: #B54708; font-weight: 600; }
QTableWidget { background-color: white; alternate-background-color: #F9FAFB; border: 1px solid #EAECF0; border-radius: 7px; gridline-color: #EAECF0; }
QHeaderView::section { background-color: #F2F4F7; color: #344054; border: none; border-bottom: 1px solid #D0D5DD; padding: 8px; font-weight: 600; }
QPushButton#botonPrincipal { background-color: #172033; color: white; border: none; border-radius: 7px; padding: 10px 24px; font-weight: 600; }
QPushButton#botonPrincipal:hover { background-color: #28364F; }
QPushButton#botonPrincipal:disabled { background-color: #D0D5DD; color: #98A2B3; }
QPushButton#botonSecundario { background-color: white; color: #344054; border: 1px solid #D0D5DD; border-radius: 7px; padding: 10px 24px; font-weight: 600; }
QPushButton#botonSecundario:hover { background-color: #F9FAFB; }
)";

}  // namespace

namespace detalle {

std::string cantidad(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            tipo_incorrecto("cantidad fuera de rango");
        }
        return pf::miles_entero(v.get<std::int64_t>());
    }
    if (!v.is_number_float()) tipo_incorrecto("se esperaba una cantidad");
    // A real count keeps its own decimals ("1,234.5", "1,234.0").
    const std::string t = pf::texto_real(v.get<double>());
    const std::size_t inicio = (!t.empty() && t[0] == '-') ? 1 : 0;
    std::size_t fin = inicio;
    while (fin < t.size() && t[fin] >= '0' && t[fin] <= '9') ++fin;
    if (fin == inicio || (fin < t.size() && t[fin] != '.')) return t;  // inf, nan, exponent forms
    std::string r = t.substr(0, inicio);
    for (std::size_t i = inicio; i < fin; ++i) {
        if (i > inicio && (fin - i) % 3 == 0) r += ',';
        r += t[i];
    }
    return r + t.substr(fin);
}

std::string dinero(const Json& v) { return pf::dinero_signo_tras(numero(v, "se esperaba un importe"), 2); }

std::string porcentaje(const Json& v) { return pf::porcentaje(numero(v, "se esperaba un porcentaje"), 1); }

const char* nivel_calidad(double valor) {
    if (valor >= 99) return "calidadAlta";
    if (valor >= 95) return "calidadMedia";
    return "calidadBaja";
}

int altura_tabla(int filas) { return std::min(420, std::max(180, 34 * filas + 45)); }

}  // namespace detalle

PantallaValidacion::PantallaValidacion(Json resumen_, Json movimientos_)
    : PantallaValidacionBase(nullptr), resumen(std::move(resumen_)), movimientos(std::move(movimientos_)) {
    if (!resumen.is_object()) tipo_incorrecto("el resumen no es un registro");
    if (!movimientos.is_array()) tipo_incorrecto("la tabla de movimientos no es una lista");
    // Every value is checked before any widget exists, so a wrong value
    // leaves nothing half built.
    for (const char* clave : {"filas_archivo", "clientes", "productos", "lineas_venta", "lineas_ajuste",
                              "lineas_excluir", "lineas_revisar", "errores_criticos"}) {
        detalle::cantidad(leer(resumen, clave, 0));
    }
    for (const char* clave : {"venta_neta", "fechas_validas_pct", "clientes_validos_pct", "productos_validos_pct",
                              "venta_valida_pct"}) {
        numero(leer(resumen, clave, 0), clave);
    }
    // null: the file has no such column
    if (const Json v = leer(resumen, "venta_con_impuestos", 0); !v.is_null()) numero(v, "venta_con_impuestos");
    if (!leer(resumen, "capacidades", Json::object()).is_object()) tipo_incorrecto("capacidades no es un registro");
    for (const Json& m : movimientos) {
        if (!m.is_object()) tipo_incorrecto("una fila de movimientos no es un registro");
        detalle::cantidad(leer(m, "lineas", 0));
    }
    construir_interfaz();
}

PantallaValidacion::PantallaValidacion(const core::validador::ResumenValidacion& r,
                                       const std::vector<core::validador::FilaMovimientos>& m)
    : PantallaValidacion(core::validador::a_json(r), core::validador::a_json(m)) {}

void PantallaValidacion::construir_interfaz() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(16);
    layout->addWidget(etiqueta(q("Validación de datos"), "tituloValidacion"));
    layout->addWidget(etiqueta(q("Orbel revisó la estructura y calidad del archivo antes de incorporarlo al histórico."),
                               "descripcionValidacion", true));
    layout->addWidget(crear_estado_general());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* contenido = new QWidget;
    auto* lc = new QVBoxLayout(contenido);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(18);
    lc->addWidget(crear_tarjetas_resumen());
    lc->addWidget(crear_seccion_calidad());
    lc->addWidget(crear_seccion_movimientos());
    lc->addWidget(crear_seccion_capacidades());
    lc->addStretch();
    scroll->setWidget(contenido);
    layout->addWidget(scroll);

    auto* botones = new QHBoxLayout;
    boton_volver = new QPushButton(q("Volver al mapeo"));
    boton_volver->setObjectName("botonSecundario");
    boton_importar = new QPushButton(q("Importar al histórico"));
    boton_importar->setObjectName("botonPrincipal");
    botones->addWidget(boton_volver);
    botones->addStretch();
    botones->addWidget(boton_importar);
    layout->addLayout(botones);
    connect(boton_volver, &QPushButton::clicked, this, [this] { emit volver_solicitado(); });
    connect(boton_importar, &QPushButton::clicked, this, [this] { emit continuar_solicitado(); });

    // Confirm rule: no import while lines remain to review.
    if (numero(leer(resumen, "lineas_revisar", 0), "lineas_revisar") > 0) {
        boton_importar->setEnabled(false);
        boton_importar->setToolTip(q("Primero deben clasificarse los movimientos pendientes."));
    } else {
        boton_importar->setEnabled(true);
        boton_importar->setToolTip(QString());
    }

    aplicar_estilos();
}

QWidget* PantallaValidacion::crear_estado_general() {
    const double revisar = numero(leer(resumen, "lineas_revisar", 0), "lineas_revisar");
    const double errores = numero(leer(resumen, "errores_criticos", 0), "errores_criticos");
    auto* marco = new QFrame;
    auto* l = new QVBoxLayout(marco);
    l->setContentsMargins(18, 14, 18, 14);
    if (revisar == 0 && errores == 0) {
        marco->setObjectName("estadoCorrecto");
        l->addWidget(etiqueta(q("✓ Archivo listo para continuar"), "estadoTitulo"));
        l->addWidget(
            etiqueta(q("Los campos principales fueron identificados y no existen movimientos pendientes."), nullptr, true));
    } else {
        marco->setObjectName("estadoRevision");
        l->addWidget(etiqueta(q("\u26A0 El archivo requiere revisión"), "estadoTitulo"));
        l->addWidget(etiqueta(q("Existen datos o movimientos que deben revisarse antes de continuar."), nullptr, true));
    }
    return marco;
}

QWidget* PantallaValidacion::crear_tarjetas_resumen() {
    auto* w = new QWidget;
    auto* rejilla = new QGridLayout(w);
    rejilla->setContentsMargins(0, 0, 0, 0);
    rejilla->setSpacing(12);
    const std::pair<const char*, std::string> tarjetas[] = {
        {"Filas del archivo", detalle::cantidad(leer(resumen, "filas_archivo", 0))},
        {"Clientes identificados", detalle::cantidad(leer(resumen, "clientes", 0))},
        {"Productos identificados", detalle::cantidad(leer(resumen, "productos", 0))},
        {"Periodo", texto(leer(resumen, "fecha_minima", "-")) + "\na " + texto(leer(resumen, "fecha_maxima", "-"))},
        {"Venta sin impuestos", detalle::dinero(leer(resumen, "venta_neta", 0))},
        {"Venta con impuestos", leer(resumen, "venta_con_impuestos", 0).is_null()
                                    ? std::string("No disponible")
                                    : detalle::dinero(leer(resumen, "venta_con_impuestos", 0))},
    };
    int posicion = 0;
    for (const auto& [titulo, valor] : tarjetas) {
        rejilla->addWidget(crear_tarjeta(q(titulo), q(valor)), posicion / 3, posicion % 3);
        ++posicion;
    }
    return w;
}

QWidget* PantallaValidacion::crear_tarjeta(const QString& titulo, const QString& valor) {
    auto* tarjeta = new QFrame;
    tarjeta->setObjectName("tarjetaResumen");
    auto* l = new QVBoxLayout(tarjeta);
    l->setContentsMargins(18, 16, 18, 16);
    l->addWidget(etiqueta(titulo, "tituloTarjetaResumen"));
    l->addWidget(etiqueta(valor, "valorTarjetaResumen", true));
    return tarjeta;
}

QWidget* PantallaValidacion::crear_seccion_calidad() {
    QVBoxLayout* l = nullptr;
    QFrame* f = seccion(l, 10);
    l->addWidget(etiqueta(q("Calidad de los datos"), "tituloSeccion"));
    const std::pair<const char*, const char*> filas[] = {
        {"Fechas válidas", "fechas_validas_pct"},
        {"Clientes identificados", "clientes_validos_pct"},
        {"Productos identificados", "productos_validos_pct"},
        {"Venta neta válida", "venta_valida_pct"},
    };
    for (const auto& [nombre, clave] : filas) {
        const Json v = leer(resumen, clave, 0);
        const double valor = numero(v, clave);
        auto* fila = new QHBoxLayout;
        fila->addWidget(etiqueta(q(nombre)));
        fila->addStretch();
        fila->addWidget(etiqueta(q(detalle::porcentaje(v)), detalle::nivel_calidad(valor)));
        l->addLayout(fila);
    }
    return f;
}

QWidget* PantallaValidacion::crear_seccion_movimientos() {
    QVBoxLayout* l = nullptr;
    QFrame* f = seccion(l, 12);
    l->addWidget(etiqueta(q("Movimientos detectados"), "tituloSeccion"));
    l->addWidget(etiqueta(q("VENTA genera actividad comercial. AJUSTE afecta el resultado económico sin generar una "
                            "nueva compra. EXCLUIR no se incorporará al histórico."),
                          "textoSecundario", true));
    auto* indicadores = new QHBoxLayout;
    const std::pair<const char*, const char*> tipos[] = {
        {"VENTA", "lineas_venta"}, {"AJUSTE", "lineas_ajuste"}, {"EXCLUIR", "lineas_excluir"}, {"REVISAR", "lineas_revisar"}};
    for (const auto& [nombre, clave] : tipos) {
        indicadores->addWidget(crear_indicador_movimiento(q(nombre), q(detalle::cantidad(leer(resumen, clave, 0)))));
    }
    l->addLayout(indicadores);

    auto* tabla = new QTableWidget(0, 4);
    tabla->setHorizontalHeaderLabels({q("Tipo de documento"), q("Estado"), q("Tratamiento"), q("Líneas")});
    tabla->setRowCount(static_cast<int>(movimientos.size()));
    int fila = 0;
    for (const Json& m : movimientos) {
        if (!m.is_object()) tipo_incorrecto("una fila de movimientos no es un registro");
        const QString celdas[4] = {q(texto(leer(m, "tipo_documento", ""))), q(texto(leer(m, "estado_documento", ""))),
                                   q(texto(leer(m, "tratamiento", ""))), q(detalle::cantidad(leer(m, "lineas", 0)))};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(celdas[c]);
            if (c == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tabla->setItem(fila, c, item);
        }
        ++fila;
    }
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setAlternatingRowColors(true);
    QHeaderView* h = tabla->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c : {1, 2, 3}) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    tabla->setMinimumHeight(detalle::altura_tabla(tabla->rowCount()));
    l->addWidget(tabla);
    return f;
}

QWidget* PantallaValidacion::crear_indicador_movimiento(const QString& nombre, const QString& cantidad) {
    auto* marco = new QFrame;
    marco->setObjectName("indicadorMovimiento");
    auto* l = new QVBoxLayout(marco);
    l->setContentsMargins(12, 10, 12, 10);
    l->addWidget(etiqueta(nombre, "nombreMovimiento"));
    l->addWidget(etiqueta(cantidad, "cantidadMovimiento"));
    return marco;
}

QWidget* PantallaValidacion::crear_seccion_capacidades() {
    QVBoxLayout* l = nullptr;
    QFrame* f = seccion(l, 10);
    l->addWidget(etiqueta(q("Capacidades disponibles"), "tituloSeccion"));
    l->addWidget(etiqueta(q("Orbel habilita sus análisis según la información real encontrada en el archivo."),
                          "textoSecundario", true));
    const Json capacidades = leer(resumen, "capacidades", Json::object());
    if (!capacidades.is_object()) tipo_incorrecto("capacidades no es un registro");
    const std::pair<const char*, const char*> motores[] = {
        {"recuperar", "\U0001F534 RECUPERAR"},
        {"crecer", "\U0001F7E2 CRECER"},
        {"proteger", "\U0001F7E0 VIZAZIZO"},
        {"anticipar", "\U0001F535 ANTICIPAR"},
    };
    for (const auto& [clave, nombre] : motores) {
        const Json v = leer(capacidades, clave, false);
        const bool disponible = (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() != 0) ||
                                (v.is_string() && !v.get<std::string>().empty());
        auto* fila = new QHBoxLayout;
        fila->addWidget(etiqueta(q(nombre)));
        fila->addStretch();
        fila->addWidget(disponible ? etiqueta(q("Disponible"), "capacidadDisponible")
                                   : etiqueta(q("Limitado por datos disponibles"), "capacidadLimitada"));
        l->addLayout(fila);
    }
    return f;
}

void PantallaValidacion::aplicar_estilos() {
    // The screen paints its own background, so its labels sit on one colour.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(q(ESTILO));
}

}  // namespace ui::validacion
