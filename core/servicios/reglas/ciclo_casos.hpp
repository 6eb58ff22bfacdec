#pragma once
// A case's life across runs. The follow-up of an opportunity key runs in
// episodes: open states, owners and comments carry from run to run; a closing
// state (HECHO, PERDIDO) ends the episode. A key that a run made after the
// system's closure detects again starts a new, open episode, and so does a
// person's movement after that closure (an assignment, a management, a
// comment) with no person's closure since; a person's HECHO or PERDIDO right
// after the system's closure opens nothing (it is a word on the closed
// episode); a person's closure holds while the key stays detected with
// nothing new, and ends when a later load reads the key worse (EMPEORO) or
// when the key comes back after a run without it.
// Every reader of a case's state (the agenda, the boards, the team's
// opportunities, the summaries, the loads' evaluation and credit, the
// automatic closures) asks this rule, and the open cases of a run are counted
// by `contar_abiertos` alone.
//
// The rule walks a key's history once, in the order things happened: its
// actions by id, each assignment after the action it followed, each run
// before the actions stored on it. That walk is the key's table of episodes:
// the episode in force at a run, the one a load read, and the episode each
// action or assignment belongs to all come from it.
//
// "A run made after an action" is read from the order of writes, never from
// clocks: an action is stored on the key's newest opportunity at the time, so
// a run that detects the key and is newer than that opportunity's run was
// made after the action.
//
// Each job has its file, under this one namespace:
//   ciclo_casos_recorrido     the walk of a key's movements into episodes
//   ciclo_casos_lector        the store's reader of a company's cases
//   ciclo_casos_carga         a load's view of a case
//   ciclo_casos_cuentas       the open and closed cases the screens count
//   ciclo_casos_historial     the cut of a case's history between episodes
//   ciclo_casos_responsables  the owner in force and the writer of assignment events
//   ciclo_casos_decision      what a movement does, decided before it is written
//   ciclo_casos_credito       who a management and its result are credited to
#include "core/servicios/reglas/ciclo_casos_carga.hpp"
#include "core/servicios/reglas/ciclo_casos_cuentas.hpp"
#include "core/servicios/reglas/ciclo_casos_decision.hpp"
#include "core/servicios/reglas/ciclo_casos_historial.hpp"
#include "core/servicios/reglas/ciclo_casos_lector.hpp"
#include "core/servicios/reglas/ciclo_casos_recorrido.hpp"
#include "core/servicios/reglas/ciclo_casos_responsables.hpp"
