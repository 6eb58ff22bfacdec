#pragma once
// One table model for every screen: columns described as {title, value of a
// row, text of the value, alignment, colours}, over row structs, records or a
// core `Tabla`. The raw value sits under Qt::UserRole, so a sort proxy
// (`ordenable`) sorts numbers as numbers and missing values as missing.
#include "core/plataforma/tabla.hpp"

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QColor>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

class QAbstractItemView;
class QTableView;
class QWidget;

namespace ui::kit {

inline constexpr Qt::Alignment ALINEAR_TEXTO = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment ALINEAR_NUMERO = Qt::AlignRight | Qt::AlignVCenter;

// A column over row indices.
struct ColumnaTabla {
    QString titulo;
    std::function<QVariant(int fila)> valor;  // raw value; an invalid QVariant is missing
    std::function<QString(int fila)> texto;   // shown text; default from the value
    Qt::Alignment alineacion = ALINEAR_TEXTO;
    std::function<QVariant(int fila)> color;    // foreground (QColor), optional
    std::function<QVariant(int fila)> fondo;    // background (QColor), optional
    std::function<QVariant(int fila)> ayuda;    // tooltip, optional
    std::function<QVariant(int fila)> fuente;   // QFont, optional
    std::function<QVariant(int fila)> alinear;  // Qt::Alignment of one cell, over `alineacion`, optional
    std::map<int, QVariant> titulo_roles;       // the title's other roles (tooltip, alignment, font...), optional
};

// A column over one row struct.
template <class Fila>
struct Columna {
    QString titulo;
    std::function<QVariant(const Fila&)> valor;
    std::function<QString(const Fila&)> texto;
    Qt::Alignment alineacion = ALINEAR_TEXTO;
    std::function<QVariant(const Fila&)> color;
    std::function<QVariant(const Fila&)> fondo;
    std::function<QVariant(const Fila&)> ayuda;
    std::function<QVariant(const Fila&)> fuente;
    std::function<QVariant(const Fila&)> alinear;
    std::map<int, QVariant> titulo_roles;
};

// A column of a `Tabla` by name, with an optional text of its value.
struct ColumnaDeTabla {
    std::string nombre;
    QString titulo = {};  // the column's name when empty
    std::function<QString(const core::plataforma::Valor&)> texto;
    Qt::Alignment alineacion = {};  // numbers right, the rest left when unset
};

// Default text of a raw value: "—" for missing, thousands for numbers (two
// decimals for reals), the text itself otherwise.
QString texto_predeterminado(const QVariant& valor, const QString& ausente = QStringLiteral("—"));

class ModeloTabla : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloTabla(QObject* parent = nullptr);

    void fijar(int filas, std::vector<ColumnaTabla> columnas);

    template <class Fila>
    void fijar_filas(std::vector<Fila> filas, std::vector<Columna<Fila>> columnas);

    // Every column of the table when `columnas` is empty.
    void fijar_tabla(core::plataforma::Tabla tabla, std::vector<ColumnaDeTabla> columnas = {});

    void vaciar() { fijar(0, {}); }

    // The row struct of row i, when the model was filled with `fijar_filas<Fila>`.
    template <class Fila>
    const Fila* fila(int i) const;
    const ColumnaTabla& columna(int j) const { return columnas_.at(static_cast<size_t>(j)); }

    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    int columnCount(const QModelIndex& padre = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    // A column title's role other than its text (kept until the next `fijar`).
    bool setHeaderData(int seccion, Qt::Orientation orientacion, const QVariant& valor,
                       int rol = Qt::EditRole) override;

private:
    int filas_ = 0;
    std::vector<ColumnaTabla> columnas_;
    std::shared_ptr<const void> datos_;
    const std::type_info* tipo_datos_ = nullptr;

public:
    // For a model over row indices (`fijar`) whose columns read the caller's
    // rows. Rewrites the rows in place, as a table of items does when its row
    // count is set and its cells rewritten: the rows past `filas` go first
    // (over the old rows), then `cambiar` replaces the caller's rows, then the
    // new rows are appended and every row repainted. A view keeps its
    // selection, current row and scroll on the rows that stay.
    void rellenar(int filas, const std::function<void()>& cambiar);
    // Removes row i; `quitar` drops it from the caller's rows.
    void quitar_fila(int i, const std::function<void()>& quitar);
    // Renames the columns in place, keeping rows and the titles' other roles
    // (titles past the column count are ignored).
    void fijar_titulos(const QStringList& titulos);
    // `rellenar` for row structs: like `fijar_filas`, for a table that keeps
    // its columns (another number of columns resets the model). The titles'
    // other roles stay unless the new columns give theirs. `dueno` is what
    // the rows point into: kept alive until the next refill.
    template <class Fila>
    void rellenar_filas(std::vector<Fila> filas, std::vector<Columna<Fila>> columnas,
                        std::shared_ptr<const void> dueno = {});

private:
    void tomar_filas(ModeloTabla& nuevo, std::shared_ptr<const void> dueno);
    std::shared_ptr<const void> dueno_;
};

// Calls `f` when the selection of `vista` changes, except while the view's
// signals are blocked (a table of items' itemSelectionChanged). Connect it
// once the view has its model.
void al_cambiar_seleccion(QAbstractItemView* vista, QObject* contexto, std::function<void()> f);

// A proxy sorting by the raw value (Qt::UserRole); missing values last.
QSortFilterProxyModel* ordenable(ModeloTabla* modelo, QObject* padre = nullptr);

template <class Fila>
void ModeloTabla::fijar_filas(std::vector<Fila> filas, std::vector<Columna<Fila>> columnas) {
    auto datos = std::make_shared<const std::vector<Fila>>(std::move(filas));
    std::vector<ColumnaTabla> cols;
    cols.reserve(columnas.size());
    for (auto& c : columnas) {
        ColumnaTabla col;
        col.titulo = c.titulo;
        col.alineacion = c.alineacion;
        col.titulo_roles = std::move(c.titulo_roles);
        const auto envolver = [&datos](auto f) -> std::function<QVariant(int)> {
            if (!f) return {};
            return [datos, f = std::move(f)](int i) { return QVariant(f((*datos)[static_cast<size_t>(i)])); };
        };
        col.valor = envolver(std::move(c.valor));
        col.color = envolver(std::move(c.color));
        col.fondo = envolver(std::move(c.fondo));
        col.ayuda = envolver(std::move(c.ayuda));
        col.fuente = envolver(std::move(c.fuente));
        col.alinear = envolver(std::move(c.alinear));
        if (c.texto) col.texto = [datos, f = std::move(c.texto)](int i) { return f((*datos)[static_cast<size_t>(i)]); };
        cols.push_back(std::move(col));
    }
    const int n = static_cast<int>(datos->size());
    fijar(n, std::move(cols));
    datos_ = datos;
    tipo_datos_ = &typeid(Fila);
}

template <class Fila>
void ModeloTabla::rellenar_filas(std::vector<Fila> filas, std::vector<Columna<Fila>> columnas,
                                 std::shared_ptr<const void> dueno) {
    ModeloTabla nuevo;
    nuevo.fijar_filas(std::move(filas), std::move(columnas));
    tomar_filas(nuevo, std::move(dueno));
}

template <class Fila>
const Fila* ModeloTabla::fila(int i) const {
    if (!datos_ || !tipo_datos_ || *tipo_datos_ != typeid(Fila) || i < 0 || i >= filas_) return nullptr;
    return &(*static_cast<const std::vector<Fila>*>(datos_.get()))[static_cast<size_t>(i)];
}

// ---- Tables of ready texts ----------------------------------------------------------

// One cell: its shown text (also its raw value, so it sorts by text) and,
// optionally, its foreground, alignment (Qt::Alignment), background, font and
// tooltip.
struct CeldaTexto {
    QString texto;
    QVariant color = {};
    QVariant alinear = {};
    QVariant fondo = {};
    QVariant fuente = {};
    QVariant ayuda = {};
};
using FilaTextos = std::vector<CeldaTexto>;

// One column per title over rows of cells: `celda(fila, j)` gives the j-th
// cell of a row, or null for a row shorter than the titles (an empty cell:
// no text, no value).
template <class Fila>
std::vector<Columna<Fila>> columnas_de_celdas(const QStringList& titulos,
                                              std::function<const CeldaTexto*(const Fila&, int)> celda) {
    std::vector<Columna<Fila>> columnas;
    columnas.reserve(static_cast<size_t>(titulos.size()));
    for (int j = 0; j < titulos.size(); ++j) {
        const auto rol = [celda, j](QVariant CeldaTexto::*campo) {
            return [celda, j, campo](const Fila& f) {
                const CeldaTexto* x = celda(f, j);
                return x ? x->*campo : QVariant();
            };
        };
        Columna<Fila> c;
        c.titulo = titulos[j];
        c.valor = [celda, j](const Fila& f) {
            const CeldaTexto* x = celda(f, j);
            return x ? QVariant(x->texto) : QVariant();
        };
        c.texto = [celda, j](const Fila& f) {
            const CeldaTexto* x = celda(f, j);
            return x ? x->texto : QString();
        };
        c.color = rol(&CeldaTexto::color);
        c.alinear = rol(&CeldaTexto::alinear);
        c.fondo = rol(&CeldaTexto::fondo);
        c.fuente = rol(&CeldaTexto::fuente);
        c.ayuda = rol(&CeldaTexto::ayuda);
        columnas.push_back(std::move(c));
    }
    return columnas;
}

// Fills `modelo` with one column per title over rows of cells; a row shorter
// than the titles leaves the rest of its cells empty (no text, no value).
void fijar_textos(ModeloTabla& modelo, const QStringList& titulos, std::vector<FilaTextos> filas);
// Refills the rows under the model's current titles.
void fijar_textos(ModeloTabla& modelo, std::vector<FilaTextos> filas);
// A table view over a new model (owned by the view) with these titles and no rows.
QTableView* vista_textos(const QStringList& titulos, QWidget* padre = nullptr);
// The model a view shows, through a sort proxy if there is one; null for any other model.
ModeloTabla* modelo_de(const QAbstractItemView* vista);

}  // namespace ui::kit
