#pragma once
// Target field catalogue of a sales line and the proposal that matches the
// columns of a sales file to it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::mapeador {

using core::plataforma::ColumnaCeldas;
using core::plataforma::TablaCeldas;

struct CampoOrbel {
    std::string clave;
    std::string nombre;
    bool obligatorio = false;
    std::string tipo;  // "fecha", "numero", "texto"
    std::vector<std::string> aliases;
};

// The 29 target fields in catalogue order (the normalised table's column
// order without `impuestos`).
const std::vector<CampoOrbel>& CAMPOS_ORBEL();
// The order in which the proposal assigns columns (and orders its entries).
const std::vector<std::string>& ORDEN_MAPEO();
// The catalogue record of one key; nullptr for an unknown key.
const CampoOrbel* campo_orbel(std::string_view clave);
// The name a user reads for a key ("Venta Neta / Sin Impuestos"); the key itself when unknown.
std::string nombre_campo(std::string_view clave);

struct Propuesta {
    std::string campo_orbel;
    std::string nombre_orbel;
    bool obligatorio = false;
    std::optional<std::string> campo_origen;
    double confianza = 0.0;
    std::optional<bool> confirmado_usuario;  // set only when the user's choices are applied
    // Not part of the record: when other columns of the file would have been
    // accepted for this field too, the sentence that names them and says why
    // `campo_origen` was taken ("" when no column competed).
    std::string competencia;
};

// The proposal record: one entry per target field, in ORDEN_MAPEO order.
using Propuestas = std::vector<Propuesta>;

Propuesta* buscar(Propuestas& propuestas, std::string_view campo);
const Propuesta* buscar(const Propuestas& propuestas, std::string_view campo);
// The mapped source column of a field: present and not empty, else nothing.
std::optional<std::string> columna_mapeada(const Propuestas& propuestas, std::string_view campo);
// The column of `tabla` mapped to a field, nothing where none is.
const core::plataforma::ColumnaCeldas* columna_de(const core::plataforma::TablaCeldas& tabla,
                                                  const Propuestas& propuestas, std::string_view campo);

// JSON form: {"fecha": {"campo_orbel": ..., "nombre_orbel": ..., "obligatorio": ...,
// "campo_origen": ..., "confianza": ..., ["confirmado_usuario": ...]}, ...}
nlohmann::ordered_json a_json(const Propuestas& propuestas);
Propuestas desde_json(const nlohmann::ordered_json& j);

std::string normalizar_texto(std::string_view texto);
// Type fit of one sample column (nullptr: no column) to "fecha", "numero" or "texto".
double puntuacion_tipo(const ColumnaCeldas* serie, std::string_view tipo_esperado);
double puntuacion_encabezado(std::string_view columna, const std::vector<std::string>& aliases);
Propuestas proponer_mapeo(const std::vector<std::string>& columnas, const TablaCeldas* muestra);
std::string nivel_confianza(double puntuacion);
std::vector<std::string> validar_mapeo_minimo(const Propuestas& propuestas);
void mostrar_mapeo(const Propuestas& propuestas);

}  // namespace core::mapeador
