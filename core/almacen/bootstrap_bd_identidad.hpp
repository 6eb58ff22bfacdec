#pragma once
// Which store stands at the store's path, against the one its record names.
// The store's header carries its identity (its application id, drawn at
// random by DORVA's first counted commit) and the count of DORVA's commits
// it still holds (its user version); the record names the store it vouches
// for by that id and the count it expects (registro::Sello). A store in its
// place whose id is another, or none, is not the recorded store, however
// sound: another folder's store copied in, a copy from before the store
// counted DORVA's commits put back. It is refused as a store that lost
// commits is, until the user accepts it (`verificar --aceptar-copia`); the
// record is never rewritten to name it in silence. A store DORVA itself
// begins anew is recorded as it begins (`Guardia::reconocer_nueva`).
//
// Two copies of one folder share the store's id and the counts made before
// they parted. Each counted commit leaves a value drawn at random in the
// store and announces it in the record of the folder it is made in before
// its frames are written: the recorded store holds the record's count with
// the record's value, and every commit it counts past that one is announced
// in this record (a crash cut its record: it is still this folder's own,
// wherever the folder was copied, restored or moved since). A copy that went
// on apart holds values this record never saw.
#include <filesystem>
#include <optional>
#include <string>

#include "core/almacen/bootstrap_bd_registro.hpp"

namespace core::bootstrap_bd::identidad {

enum class Cual {
    sin_comparar,   // the record names no store (none, or one from before the count), or the header is unread
    la_registrada,  // the store the record names, with every commit it counted
    con_menos,      // the store the record names, holding fewer of DORVA's commits than it counted
    otra,           // not the store the record names
};

// Which store the header's `cuenta` is, against the record's `sello`, and
// what tells it from the recorded one when it is another (`otra`).
struct Juicio {
    Cual cual = Cual::sin_comparar;
    registro::Diferencia diferencia = registro::Diferencia::ninguna;
};
Juicio comparar(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta);
inline Cual cual_es(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta) {
    return comparar(sello, cuenta).cual;
}

// True when the header's `cuenta` is not the recorded store as its record
// counted it (`con_menos`, `otra`): the store `rechazo` refuses.
bool rechazada(const std::optional<registro::Sello>& sello, const std::optional<registro::Cuenta>& cuenta);

// The refusal of the store `bd` whose header holds `cuenta`, when it is not
// the recorded store as its record counted it (`con_menos`, `otra`); nothing
// otherwise. It says what the store holds now and what DORVA had saved.
std::optional<std::string> rechazo(const std::filesystem::path& bd, const std::optional<registro::Sello>& sello,
                                   const std::optional<registro::Cuenta>& cuenta);

}  // namespace core::bootstrap_bd::identidad
