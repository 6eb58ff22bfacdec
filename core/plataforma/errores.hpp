#pragma once
// The program's error hierarchy. Every error carries the user-facing Spanish
// message as what() and a type name that screens show as "Tipo: mensaje".
#include <stdexcept>
#include <string>

namespace core::plataforma {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& mensaje) : std::runtime_error(mensaje) {}
    // Name shown before the message in status texts and error boxes.
    virtual const char* tipo() const noexcept { return "Exception"; }
};

// Bad input or missing data.
class ErrorValor : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "ValueError"; }
};

// A file that adds nothing: every line of it is stored already. Screens tell
// it as a notice, not as a failure.
class ErrorCargaRepetida : public ErrorValor {
public:
    using ErrorValor::ErrorValor;
};

// A failed check or a missing schema.
class ErrorEjecucion : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "RuntimeError"; }
};

// A file (database, sales file, asset) that should exist and does not.
class ErrorArchivoNoEncontrado : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "FileNotFoundError"; }
};

// Wrong argument type or shape given by a caller.
class ErrorTipo : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "TypeError"; }
};

// A lookup of a key that does not exist.
class ErrorClave : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "KeyError"; }
};

// An operating-system failure (permissions, disk).
class ErrorSistema : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "OSError"; }
};

// Not enough room on the disk for a write about to begin (nothing of it
// written): the message says how much is needed and how much is missing.
class ErrorEspacio : public ErrorSistema {
public:
    using ErrorSistema::ErrorSistema;
    const char* tipo() const noexcept override { return "EspacioInsuficiente"; }
};

// SQLite failures keep the names users and logs know them by.
class ErrorOperacionalBD : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "OperationalError"; }
};

class ErrorIntegridadBD : public Error {
public:
    using Error::Error;
    const char* tipo() const noexcept override { return "IntegrityError"; }
};

// The error for a text given where a number is wanted:
// "No se puede convertir a número: 'mil'".
ErrorValor no_es_numero(const std::string& texto);
// The error for a text given where a day is wanted, also for a day not on the
// calendar: "Fecha inválida: '2005-02-31'; se espera el formato AAAA-MM-DD."
ErrorValor no_es_fecha(const std::string& texto);
// The same for a month: "Mes inválido: '2005-13'; se espera el formato AAAA-MM."
ErrorValor no_es_mes(const std::string& texto);

// "Tipo: mensaje" for any exception; non-program exceptions are mapped to the
// closest name (SQLite errors by their code, others as "Exception").
std::string tipo_de(const std::exception& e);
std::string describir(const std::exception& e);

}  // namespace core::plataforma
