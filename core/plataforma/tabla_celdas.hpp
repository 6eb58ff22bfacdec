#pragma once
// The table of a sales file as read: one column per file column, one row per
// data row, each cell typed and nullable (missing, text, integer, real,
// boolean, date-time). Columns store a one-byte tag and an 8-byte payload per
// cell; texts live in one buffer per column. Row i of the table is row i + 2
// of the source sheet (the header is row 1): fila_origen(i).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plataforma/fechas.hpp"

namespace core::plataforma {

namespace detalle {

// Memory of the large column buffers: blocks of 2 MiB and more are aligned to
// 2 MiB and offered to the kernel as huge pages, which spares most page
// faults and TLB misses when a table of millions of cells is built.
void* reservar_bloque(std::size_t bytes);
void liberar_bloque(void* p) noexcept;

template <class T>
struct AsignadorGrande {
    using value_type = T;
    AsignadorGrande() = default;
    template <class U>
    AsignadorGrande(const AsignadorGrande<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(reservar_bloque(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { liberar_bloque(p); }
    template <class U>
    bool operator==(const AsignadorGrande<U>&) const noexcept {
        return true;
    }
};

}  // namespace detalle

enum class TipoCelda : std::uint8_t { nulo, texto, entero, real, booleano, fecha_hora };

// A date and time of day without zone: microseconds since 1970-01-01 00:00.
struct FechaHora {
    std::int64_t microsegundos = 0;
    Fecha fecha() const;
    // "YYYY-MM-DD" when the time is midnight, else "YYYY-MM-DD HH:MM:SS[.ffffff]".
    std::string texto() const;
    auto operator<=>(const FechaHora&) const = default;
    static FechaHora desde(Fecha f, std::int64_t microsegundos_del_dia = 0);
};

// One cell value, a light view (texts point into the owning column).
struct Celda {
    TipoCelda tipo = TipoCelda::nulo;
    std::int64_t entero = 0;
    double real = 0.0;
    bool booleano = false;
    FechaHora fecha_hora{};
    std::string_view texto{};

    static Celda nula() { return {}; }
    static Celda de_texto(std::string_view t) {
        Celda c;
        c.tipo = TipoCelda::texto;
        c.texto = t;
        return c;
    }
    static Celda de_entero(std::int64_t v) {
        Celda c;
        c.tipo = TipoCelda::entero;
        c.entero = v;
        return c;
    }
    static Celda de_real(double v) {
        Celda c;
        c.tipo = TipoCelda::real;
        c.real = v;
        return c;
    }
    static Celda de_booleano(bool v) {
        Celda c;
        c.tipo = TipoCelda::booleano;
        c.booleano = v;
        return c;
    }
    static Celda de_fecha_hora(FechaHora v) {
        Celda c;
        c.tipo = TipoCelda::fecha_hora;
        c.fecha_hora = v;
        return c;
    }

    // Missing: null, or a real not-a-number.
    bool falta() const;
};

// The text form of a cell: texts as they are, integers as digits, reals in
// their shortest round-trip form ("1234.5", "0.1", "1e-05"), booleans
// "True"/"False", date-times as FechaHora::texto(); missing gives "".
std::string texto_de(const Celda& c);

// What a column holds, inferred from its cells.
enum class TipoInferido : std::uint8_t { vacia, entero, real, texto, booleano, fecha_hora, mixta };
std::string_view nombre_tipo_inferido(TipoInferido t);

// What a text reader saw in the literals of a column it kept numeric: how
// many real literals wrote a decimal point ("261.96": a reading of their own
// that the typed cells no longer show) and the first of them.
struct PuntosLiterales {
    std::int64_t cuenta = 0;
    std::string ejemplo;
};

class ColumnaCeldas {
public:
    explicit ColumnaCeldas(std::string nombre = {}) : nombre_(std::move(nombre)) {}

    const std::string& nombre() const { return nombre_; }
    void renombrar(std::string nombre) { nombre_ = std::move(nombre); }
    std::size_t filas() const { return tipos_.size(); }

    TipoCelda tipo(std::size_t i) const { return tipos_[i]; }
    bool es_nulo(std::size_t i) const { return tipos_[i] == TipoCelda::nulo; }
    std::int64_t entero(std::size_t i) const { return static_cast<std::int64_t>(datos_[i]); }
    double real(std::size_t i) const;
    bool booleano(std::size_t i) const { return datos_[i] != 0; }
    FechaHora fecha_hora(std::size_t i) const { return FechaHora{static_cast<std::int64_t>(datos_[i])}; }
    std::string_view texto(std::size_t i) const;
    Celda celda(std::size_t i) const;
    // A numeric cell (integer or real) as a double; NaN for anything else.
    double real_o_nan(std::size_t i) const;

    void agregar_nulo() {
        tipos_.push_back(TipoCelda::nulo);
        datos_.push_back(0);
    }
    void agregar_texto(std::string_view t);
    void agregar_entero(std::int64_t v) {
        tipos_.push_back(TipoCelda::entero);
        datos_.push_back(static_cast<std::uint64_t>(v));
    }
    void agregar_real(double v);
    void agregar_booleano(bool v) {
        tipos_.push_back(TipoCelda::booleano);
        datos_.push_back(v ? 1 : 0);
    }
    void agregar_fecha_hora(FechaHora v) {
        tipos_.push_back(TipoCelda::fecha_hora);
        datos_.push_back(static_cast<std::uint64_t>(v.microsegundos));
    }
    void agregar(const Celda& c);
    void reservar(std::size_t filas, std::size_t bytes_texto = 0);

    TipoInferido tipo_inferido() const;
    // Bytes held by the column's texts.
    std::size_t bytes_texto() const { return textos_.size(); }
    // Set by the CSV reader on a column it kept numeric.
    const PuntosLiterales& puntos_literales() const { return puntos_; }
    void fijar_puntos_literales(PuntosLiterales p) { puntos_ = std::move(p); }

    // Longest text a cell may hold (16 MiB - 1).
    static constexpr std::size_t MAX_TEXTO = (std::size_t{1} << 24) - 1;

private:
    std::string nombre_;
    std::vector<TipoCelda, detalle::AsignadorGrande<TipoCelda>> tipos_;
    // int bits, double bits, bool, microseconds, or text offset<<24 | length
    std::vector<std::uint64_t, detalle::AsignadorGrande<std::uint64_t>> datos_;
    std::basic_string<char, std::char_traits<char>, detalle::AsignadorGrande<char>> textos_;
    PuntosLiterales puntos_;
};

// Header labels as the readers give them to a table: each label trimmed of
// white space, "Unnamed: i" for an empty one (i = its position from 0), and
// repeated labels told apart as "X", "X.1", "X.2".
std::vector<std::string> etiquetas_unicas(std::vector<std::string> etiquetas);

class TablaCeldas {
public:
    TablaCeldas() = default;

    std::size_t filas() const { return filas_; }
    std::size_t num_columnas() const { return columnas_.size(); }
    const std::vector<ColumnaCeldas>& columnas() const { return columnas_; }
    std::vector<std::string> nombres() const;

    bool tiene(std::string_view nombre) const { return buscar(nombre) != nullptr; }
    const ColumnaCeldas* buscar(std::string_view nombre) const;
    // The column of that name; a missing column raises ErrorClave naming it.
    const ColumnaCeldas& columna(std::string_view nombre) const;
    const ColumnaCeldas& columna(std::size_t indice) const { return columnas_[indice]; }
    ColumnaCeldas& columna_mutable(std::size_t indice) { return columnas_[indice]; }

    // Adds a column at the end, or replaces the column of the same name in
    // place. Its length must match the table's rows (the first column of an
    // empty table without a fixed row count sets it).
    void agregar_columna(ColumnaCeldas c);
    // Fixes the number of rows of a table without columns.
    void fijar_filas(std::size_t n);

    // Source row number of row i: position + 2 (the header is row 1).
    static std::int64_t fila_origen(std::size_t i) { return static_cast<std::int64_t>(i) + 2; }

    // Table attributes kept with the table (the intake keeps its
    // source-quality record under "calidad_datos_v3").
    std::map<std::string, nlohmann::ordered_json> atributos;

private:
    std::size_t filas_ = 0;
    bool filas_fijadas_ = false;
    std::vector<ColumnaCeldas> columnas_;
};

}  // namespace core::plataforma
