#pragma once
// What the gate's files share (bootstrap_bd_guardia.cpp: the trust and the
// predicate; bootstrap_bd_identidad.cpp: which store this is and its count;
// bootstrap_bd_comprobaciones.cpp: whether it is sound; bootstrap_bd_aval.cpp:
// what the record vouches for). Not for any other module.
#include <filesystem>
#include <optional>
#include <utility>

#include "core/almacen/bootstrap_bd_guardia.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/bootstrap_bd_wal.hpp"

namespace core::bootstrap_bd::detalle_guardia {

bool mismo_archivo(const Archivo& a, const Archivo& b);

// True when the store file exists with something in it (a new store has
// nothing to check before its first write).
bool hay_base();

// The store's file when `abierto` (a path just opened) is it.
std::optional<Archivo> si_es_la_base(const char* abierto);

// A log SQLite cannot read at all: the store as its frames leave it, and
// what it lacks of the commits the record named; nothing when it lacks none.
std::optional<std::pair<registro::EstadoBase, wal::Falta>> falta_sin_indice(
    const std::filesystem::path& bd, const std::optional<registro::Confirmado>& confirmado);

// The count the COMMIT running on this thread raised the store's to, until
// it returns (`Guardia::contar_confirmacion`), and its end.
std::optional<registro::Sello> sello_del_hilo();
// The store's count as that COMMIT leaves it, with its latest values drawn.
std::optional<registro::Cuenta> cuenta_del_hilo();
void soltar_sello_del_hilo();

// The store's states right before and right after the last commit this
// thread made to it, as that commit's watch read them while it still held
// the write lock; nothing when the watch read none. Taken once.
std::optional<std::pair<registro::EstadoBase, registro::EstadoBase>> confirmada_del_hilo();

}  // namespace core::bootstrap_bd::detalle_guardia

namespace core::bootstrap_bd {
// The record's names, as the gate's files spell them.
using registro::Aval;
using registro::CandadoRegistro;
using registro::Confirmado;
using registro::EstadoBase;
using registro::EstadoWal;
using registro::Lectura;
using registro::Nombra;
using registro::Cuenta;
using registro::Periodo;
using registro::Sello;
using registro::Verificacion;
using Modo = registro::CandadoRegistro::Modo;
using namespace detalle_guardia;
}  // namespace core::bootstrap_bd
