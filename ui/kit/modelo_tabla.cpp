/*
 * Feeds table views from functions kept per column: `data` calls them with the row number on each
 * request, so the model stores no cells of its own. A whole replacement goes through a reset,
 * while `rellenar` and `quitar_fila` announce just the rows that come or go, so indexes of the
 * remaining rows stay valid. Since the functions may read data held elsewhere, the model also
 * keeps shared owners of that data, and these must change together with the columns. Sorting is
 * left to a proxy that reads the raw values through `Qt::UserRole`.
 */
#include "ui/kit/modelo_tabla.hpp"

#include "core/plataforma/formato.hpp"
#include "ui/kit/texto_qt.hpp"

#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace ui::kit {

namespace cp = core::plataforma;

QString texto_predeterminado(const QVariant& valor, const QString& ausente) {
    // Checked before the type, so that a null variant of an integer type reads as missing and not
    // as 0.
    if (!valor.isValid() || valor.isNull()) return ausente;
    switch (valor.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return q(cp::miles_entero(valor.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float: return q(cp::miles(valor.toDouble(), 2));
        case QMetaType::Bool: return valor.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
        default: return valor.toString();
    }
}

ModeloTabla::ModeloTabla(QObject* parent) : QAbstractTableModel(parent) {}

// Resets the model, so views drop their selection and every index taken before is invalid.
void ModeloTabla::fijar(int filas, std::vector<ColumnaTabla> columnas) {
    beginResetModel();
    filas_ = filas;
    columnas_ = std::move(columnas);
    datos_.reset();
    tipo_datos_ = nullptr;
    endResetModel();
}

void ModeloTabla::fijar_tabla(cp::Tabla tabla, std::vector<ColumnaDeTabla> columnas) {
    // The table reaches its final shared place before any pointer into it is taken; moving it
    // later would break the columns' functions.
    auto datos = std::make_shared<const cp::Tabla>(std::move(tabla));
    if (columnas.empty())
        for (const auto& nombre : datos->nombres()) columnas.push_back(ColumnaDeTabla{nombre, {}, {}, {}});
    // The columns are built in full before `fijar` is called, so an unknown name throws with the
    // model still as it was.
    std::vector<ColumnaTabla> cols;
    for (auto& c : columnas) {
        const auto& columna = datos->columna(c.nombre);  // ErrorClave for an unknown name
        const bool numero = columna.tipo() == cp::TipoColumna::entero || columna.tipo() == cp::TipoColumna::real;
        ColumnaTabla col;
        col.titulo = c.titulo.isEmpty() ? q(c.nombre) : c.titulo;
        col.alineacion = c.alineacion ? c.alineacion : (numero ? ALINEAR_NUMERO : ALINEAR_TEXTO);
        // This pointer goes into the shared table. Each function captures `datos` beside it, so
        // the table lives as long as any copy of the function does.
        const cp::Columna* p = &columna;
        col.valor = [datos, p](int i) -> QVariant {
            if (p->tipo() == cp::TipoColumna::fecha) {
                if (!p->valido(static_cast<size_t>(i))) return {};
                return fecha_qt(p->datos<cp::Fecha>()[static_cast<size_t>(i)]);
            }
            return variante(p->valor(static_cast<size_t>(i)));
        };
        if (c.texto) {
            // Called for missing cells too, so the given function must cope with a value that is
            // absent.
            col.texto = [datos, p, f = std::move(c.texto)](int i) { return f(p->valor(static_cast<size_t>(i))); };
        } else if (columna.tipo() == cp::TipoColumna::fecha) {
            col.texto = [datos, p](int i) {
                if (!p->valido(static_cast<size_t>(i))) return QStringLiteral("—");
                return q(cp::texto_dmy(p->datos<cp::Fecha>()[static_cast<size_t>(i)]));
            };
        }
        cols.push_back(std::move(col));
    }
    fijar(static_cast<int>(datos->filas()), std::move(cols));
    // `fijar` clears both members, so they can only be set after it.
    datos_ = datos;
    tipo_datos_ = &typeid(cp::Tabla);
}

// A valid parent is a cell, and cells of a flat table have no children: Qt expects 0 for them.
int ModeloTabla::rowCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : filas_; }

int ModeloTabla::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
}

QVariant ModeloTabla::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= filas_ || indice.column() >= static_cast<int>(columnas_.size())) return {};
    const auto& c = columnas_[static_cast<size_t>(indice.column())];
    const int i = indice.row();
    switch (rol) {
        case Qt::DisplayRole:
            if (c.texto) return c.texto(i);
            return texto_predeterminado(c.valor ? c.valor(i) : QVariant());
        case Qt::UserRole: return c.valor ? c.valor(i) : QVariant();
        case Qt::TextAlignmentRole:
            // A row's own alignment wins only when it is a valid variant; otherwise the column's
            // applies.
            if (c.alinear)
                if (QVariant a = c.alinear(i); a.isValid()) return a;
            return QVariant::fromValue(c.alineacion);
        case Qt::ForegroundRole: return c.color ? c.color(i) : QVariant();
        case Qt::BackgroundRole: return c.fondo ? c.fondo(i) : QVariant();
        case Qt::ToolTipRole: return c.ayuda ? c.ayuda(i) : QVariant();
        case Qt::FontRole: return c.fuente ? c.fuente(i) : QVariant();
        default: return {};
    }
}

// The title text comes from `titulo` and other horizontal roles from `titulo_roles`. What neither
// answers goes to the base class, which numbers the vertical header from 1.
QVariant ModeloTabla::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion == Qt::Horizontal && rol == Qt::DisplayRole && seccion >= 0 &&
        seccion < static_cast<int>(columnas_.size()))
        return columnas_[static_cast<size_t>(seccion)].titulo;
    if (orientacion == Qt::Horizontal && seccion >= 0 && seccion < static_cast<int>(columnas_.size())) {
        const auto& roles = columnas_[static_cast<size_t>(seccion)].titulo_roles;
        if (const auto it = roles.find(rol); it != roles.end()) return it->second;
    }
    return QAbstractTableModel::headerData(seccion, orientacion, rol);
}

// The text roles are refused because `headerData` takes the title from `titulo`: a text stored
// among the roles would never be displayed. `fijar_titulos` changes it.
bool ModeloTabla::setHeaderData(int seccion, Qt::Orientation orientacion, const QVariant& valor, int rol) {
    if (orientacion != Qt::Horizontal || rol == Qt::DisplayRole || rol == Qt::EditRole || seccion < 0 ||
        seccion >= static_cast<int>(columnas_.size()))
        return false;
    columnas_[static_cast<size_t>(seccion)].titulo_roles[rol] = valor;
    emit headerDataChanged(orientacion, seccion, seccion);
    return true;
}

// Moves the content out of `nuevo`, which must not be used as a table afterwards. With the same
// number of columns the rows change through `rellenar` and the surviving ones keep their indexes;
// a different number needs a full reset.
void ModeloTabla::tomar_filas(ModeloTabla& nuevo, std::shared_ptr<const void> dueno) {
    if (nuevo.columnas_.size() != columnas_.size()) {
        beginResetModel();
        filas_ = nuevo.filas_;
        columnas_ = std::move(nuevo.columnas_);
        datos_ = std::move(nuevo.datos_);
        tipo_datos_ = nuevo.tipo_datos_;
        dueno_ = std::move(dueno);
        endResetModel();
        return;
    }
    bool titulos = false;
    rellenar(nuevo.filas_, [&] {
        for (size_t j = 0; j < columnas_.size(); ++j) {
            auto& c = nuevo.columnas_[j];
            auto& antes = columnas_[j];
            titulos = titulos || c.titulo != antes.titulo;
            // Roles set earlier on a heading carry over unless the new column brings its own, so a
            // refresh does not lose them.
            if (c.titulo_roles.empty()) c.titulo_roles = std::move(antes.titulo_roles);
            else titulos = titulos || c.titulo_roles != antes.titulo_roles;
        }
        // The old functions go before the owners of their data, so none is left in the model over
        // data already released.
        columnas_ = std::move(nuevo.columnas_);
        datos_ = std::move(nuevo.datos_);
        tipo_datos_ = nuevo.tipo_datos_;
        dueno_ = std::move(dueno);
    });
    if (titulos && !columnas_.empty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columnas_.size()) - 1);
}

namespace {

// Sorts by the raw value: numbers as numbers, texts by code point, missing
// values after every present one whatever the direction.
class ProxyOrdenable : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        const QVariant va = a.data(Qt::UserRole);
        const QVariant vb = b.data(Qt::UserRole);
        const bool falta_a = !va.isValid() || va.isNull();
        const bool falta_b = !vb.isValid() || vb.isNull();
        // Qt sorts downwards by calling this with the arguments swapped, so a missing value must
        // be the greater one ascending and the lesser one descending to end last in both. Two
        // missing values are equal, as a strict order requires.
        if (falta_a || falta_b) {
            if (falta_a == falta_b) return false;
            // Missing goes last in both directions.
            return sortOrder() == Qt::AscendingOrder ? falta_b : falta_a;
        }
        // Values that cannot be ordered, such as a NaN, count as not less.
        return QVariant::compare(va, vb) == QPartialOrdering::Less;
    }
};

}  // namespace

// `cambiar` swaps the data while the model shows only rows that both the old and the new data
// have. From 5 rows to 3, rows 3 and 4 are removed first and it runs with 3; from 3 to 5 it also
// runs with 3, and rows 3 and 4 are inserted afterwards. A negative count is taken as 0.
void ModeloTabla::rellenar(int filas, const std::function<void()>& cambiar) {
    filas = std::max(filas, 0);
    if (filas < filas_) {
        beginRemoveRows(QModelIndex(), filas, filas_ - 1);
        filas_ = filas;
        endRemoveRows();
    }
    if (cambiar) cambiar();
    if (filas > filas_) {
        beginInsertRows(QModelIndex(), filas_, filas - 1);
        filas_ = filas;
        endInsertRows();
    }
    // Every cell is rewritten, the new rows' too: a view sizes its columns to
    // their contents again.
    if (filas_ > 0 && !columnas_.empty())
        emit dataChanged(index(0, 0), index(filas_ - 1, static_cast<int>(columnas_.size()) - 1));
}

// `quitar` must drop row `i` from the data the columns read, so that the rows after it move up by
// one. It runs between the two notices, and not at all when `i` is out of range.
void ModeloTabla::quitar_fila(int i, const std::function<void()>& quitar) {
    if (i < 0 || i >= filas_) return;
    beginRemoveRows(QModelIndex(), i, i);
    if (quitar) quitar();
    --filas_;
    endRemoveRows();
}

// The view must already have its model, and a later `setModel` brings a new selection model that
// this connection does not follow.
void al_cambiar_seleccion(QAbstractItemView* vista, QObject* contexto, std::function<void()> f) {
    QObject::connect(vista->selectionModel(), &QItemSelectionModel::selectionChanged, contexto,
                     [vista, f = std::move(f)] {
                         // Blocking the view's signals does not silence its selection model, which
                         // is a separate object, so the block is honoured here.
                         if (!vista->signalsBlocked()) f();
                     });
}

QSortFilterProxyModel* ordenable(ModeloTabla* modelo, QObject* padre) {
    // Without `padre` the source model owns the proxy, and both go together.
    auto* proxy = new ProxyOrdenable(padre ? padre : modelo);
    proxy->setSourceModel(modelo);
    proxy->setSortRole(Qt::UserRole);
    return proxy;
}

// Surplus titles are ignored and columns past the list keep theirs: 2 titles on 4 columns change
// columns 0 and 1.
void ModeloTabla::fijar_titulos(const QStringList& titulos) {
    const int n = std::min(static_cast<int>(titulos.size()), columnCount());
    for (int j = 0; j < n; ++j) columnas_[static_cast<size_t>(j)].titulo = titulos[j];
    if (n > 0) emit headerDataChanged(Qt::Horizontal, 0, n - 1);
}

namespace {

void llenar_textos(ModeloTabla& modelo, const QStringList& titulos, std::vector<std::map<int, QVariant>> roles,
                   std::vector<FilaTextos> filas) {
    auto columnas = columnas_de_celdas<FilaTextos>(titulos, [](const FilaTextos& f, int j) -> const CeldaTexto* {
        // A row shorter than the titles gives null for the cells it lacks, instead of a read past
        // its end.
        return j < static_cast<int>(f.size()) ? &f[static_cast<size_t>(j)] : nullptr;
    });
    for (size_t j = 0; j < columnas.size() && j < roles.size(); ++j) columnas[j].titulo_roles = std::move(roles[j]);
    modelo.fijar_filas(std::move(filas), std::move(columnas));
}

}  // namespace

void fijar_textos(ModeloTabla& modelo, const QStringList& titulos, std::vector<FilaTextos> filas) {
    llenar_textos(modelo, titulos, {}, std::move(filas));
}

// Replaces the rows under the present headings: titles and header roles are copied out first,
// because the columns are built anew.
void fijar_textos(ModeloTabla& modelo, std::vector<FilaTextos> filas) {
    QStringList titulos;
    std::vector<std::map<int, QVariant>> roles;
    for (int j = 0; j < modelo.columnCount(); ++j) {
        titulos << modelo.columna(j).titulo;
        roles.push_back(modelo.columna(j).titulo_roles);
    }
    llenar_textos(modelo, titulos, std::move(roles), std::move(filas));
}

QTableView* vista_textos(const QStringList& titulos, QWidget* padre) {
    auto* vista = new QTableView(padre);
    // `setModel` does not take ownership, so the view is made the model's parent.
    auto* modelo = new ModeloTabla(vista);
    fijar_textos(*modelo, titulos, {});
    vista->setModel(modelo);
    return vista;
}

// Looks through one sorting proxy, such as the one `ordenable` makes. The result is null for a
// null view, a view without a model or a model of another class, so callers must check it.
ModeloTabla* modelo_de(const QAbstractItemView* vista) {
    QAbstractItemModel* m = vista ? vista->model() : nullptr;
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(m)) m = proxy->sourceModel();
    return qobject_cast<ModeloTabla*>(m);
}

}  // namespace ui::kit
