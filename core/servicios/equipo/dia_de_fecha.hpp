#pragma once
// date(<stored date>) of a sales line without calling date() per line: the
// passes over a whole sales table read a million dates, mostly repeated and
// mostly plain "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS". Those give their first
// ten characters, as date() does for a valid day and time; any other value is
// handed to SQLite's own date() once per run of equal values.
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "core/sentencia_cruda.hpp"
#include "core/servicios/equipo/dias_documentos.hpp"

namespace core::servicios::dia_de_fecha {

class DiaDeFecha {
public:
    explicit DiaDeFecha(SQLite::Database& con) : fecha_(con, "SELECT date(?1)") {}

    // date() of column `i` of the current row of `q` as yyyymmdd; -1 when date() gives NULL.
    int dia(sqlite3_stmt* q, int i) {
        const int tipo = sqlite3_column_type(q, i);
        if (tipo == SQLITE_NULL) return -1;
        if (tipo != SQLITE_TEXT) return evaluar(sqlite3_column_value(q, i));
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
        const std::string_view v(t, static_cast<std::size_t>(sqlite3_column_bytes(q, i)));
        if (hay_anterior_ && v == anterior_) return dia_anterior_;
        int d = rapido(v);
        if (d == NO_RAPIDO) d = evaluar(sqlite3_column_value(q, i));
        anterior_.assign(v);
        dia_anterior_ = d;
        hay_anterior_ = true;
        return d;
    }

    // The same for a text "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" with a valid day and time; NO_RAPIDO otherwise.
    static constexpr int NO_RAPIDO = -2;
    static int rapido(std::string_view v) {
        if (v.size() != 10 && !(v.size() == 19 && v[10] == ' ')) return NO_RAPIDO;
        const auto digitos = [&](std::size_t a, std::size_t n, int& r) {
            r = 0;
            for (std::size_t k = a; k < a + n; ++k) {
                if (v[k] < '0' || v[k] > '9') return false;
                r = r * 10 + (v[k] - '0');
            }
            return true;
        };
        int anio = 0, mes = 0, dia = 0;
        if (v[4] != '-' || v[7] != '-' || !digitos(0, 4, anio) || !digitos(5, 2, mes) || !digitos(8, 2, dia))
            return NO_RAPIDO;
        if (mes < 1 || mes > 12 || dia < 1) return NO_RAPIDO;
        static constexpr int DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
        if (dia > DIAS[mes - 1] + (mes == 2 && bisiesto ? 1 : 0)) return NO_RAPIDO;
        if (v.size() == 19) {
            int h = 0, m = 0, s = 0;
            if (v[13] != ':' || v[16] != ':' || !digitos(11, 2, h) || !digitos(14, 2, m) || !digitos(17, 2, s))
                return NO_RAPIDO;
            if (h > 23 || m > 59 || s > 59) return NO_RAPIDO;
        }
        return anio * 10000 + mes * 100 + dia;
    }

private:
    core::SentenciaCruda fecha_;
    std::string anterior_;
    int dia_anterior_ = -1;
    bool hay_anterior_ = false;

    int evaluar(sqlite3_value* valor) {
        sqlite3_reset(fecha_.q);
        if (const int rc = sqlite3_bind_value(fecha_.q, 1, valor); rc != SQLITE_OK) throw SQLite::Exception(fecha_.db, rc);
        if (!fecha_.paso() || sqlite3_column_type(fecha_.q, 0) == SQLITE_NULL) return -1;
        return dias_documentos::dia_numero(reinterpret_cast<const char*>(sqlite3_column_text(fecha_.q, 0)));
    }
};

}  // namespace core::servicios::dia_de_fecha
