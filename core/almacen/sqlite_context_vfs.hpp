#pragma once
// What the openers of core::sqlite_context take from the program's file layer
// (sqlite_context_vfs.cpp): its name, and the commit hook that starts the
// watch of a commit (`fijar_vigia_confirmaciones`).
namespace core::sqlite_context::detalle {

inline constexpr const char* NOMBRE_VFS = "dorva";

// True once `instalar_vfs` registered the layer.
bool vfs_instalado();

// SQLite's commit hook of a connection of the layer (`conexion` is its
// sqlite3*): announces each file of a write-ahead store the commit writes.
// Lets the commit go on.
int al_empezar_confirmacion(void* conexion);

}  // namespace core::sqlite_context::detalle
