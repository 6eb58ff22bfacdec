#!/usr/bin/env bash
# One console import timed step by step, from the lines the console prints as
# it goes:
#
#   bench/pasos_de_la_carga.sh <dorva-consola> <carpeta_app> <archivo>
#
# Prints one line: the seconds before the first step (a check of the store
# the gate owes, on a copy of a folder), then, from "1. Preparando base de
# datos", each step's: reading, mapping, normalising, classifying and the
# masters; saving the lines and the commit; preparing the analysis (bonus
# classification, last real sale); the operational base (the lines' copy,
# the context, the portfolio, the restarts); the engines and the run's
# write; the comparison before and after; the evaluation, the evolution, the
# closures and their commit. Then the whole import's wall and CPU seconds and
# its peak memory. The timed output stays in <carpeta_app>/pasos.log.
set -u
consola=$1 carpeta=$2 archivo=$3
DORVA_BASE_DIR=$carpeta /usr/bin/time -f '%M %U %S %e' -o "$carpeta/tiempo" stdbuf -oL "$consola" importar "$archivo" 1 2>&1 |
    perl -MTime::HiRes=time -ne 'BEGIN { $t0 = time } printf "%8.3f %s", time - $t0, $_' >"$carpeta/pasos.log"
read -r pico usuario sistema pared <"$carpeta/tiempo"
awk -v cpu="$(echo "$usuario + $sistema" | bc)" -v pared="$pared" -v pico="$pico" '
    / 1\. Preparando base de datos/ { p = $1 }
    / 7\. Guardando ventas/ { a = $1 }
    / 9\. Recalculando motores/ { b = $1 }
    /Recalculando motores comerciales/ { c = $1 }
    /Cartera operativa para motores/ { d = $1 }
    /Comparando oportunidades antes/ { f = $1 }
    /Guardando impacto y seguimiento/ { g = $1 }
    { e = $1 }
    END {
        printf "antes %.2f | leer..maestros %.2f | guardar+confirmar %.2f | preparar %.2f | base %.2f | motores %.2f | ", p, a - p, b - a, c - b, d - c, f - d
        printf "comparar %.2f | evaluar..fin %.2f | %.2f s  CPU %.2f s  pico %d MiB\n", g - f, e - g, pared, cpu, pico / 1024
    }' "$carpeta/pasos.log"
