#!/usr/bin/env bash
# Whether the cost of one more month grows with the loads already made.
#
#   bench/cargas_mensuales.sh <dorva-consola> <historial.csv> [meses]
#
# Two stores receive the same lines before the same last month of the file:
#   una:      everything but the last month in one load;
#   mensual:  everything but the last `meses`+1 months (24 by default) in one
#             load, then each of those months as a load of its own.
# Then the last month is loaded into each, one right after the other, so that
# the month after the monthly loads has the month after one load, measured in
# the same run, beside it (repeat the whole run for a second figure). Prints
# wall seconds, CPU seconds and peak memory of every load (the curve of the
# monthly loads) and the ratios of the last month.
# DORVA_BENCH_CARPETA=<carpeta> works there and keeps the two stores.
set -u
consola=$1 historial=$2 meses=${3:-24}
if [ -n "${DORVA_BENCH_CARPETA:-}" ]; then
    trabajo=$DORVA_BENCH_CARPETA
    if [ -e "$trabajo" ] && [ -n "$(ls -A "$trabajo")" ]; then
        echo "$trabajo no está vacía" >&2
        exit 2
    fi
    mkdir -p "$trabajo"
else
    trabajo=$(mktemp -d)
    trap 'rm -rf "$trabajo"' EXIT
fi

# One file per month, named yyyymm, each with the header.
mkdir -p "$trabajo/meses"
head -n 1 "$historial" >"$trabajo/cabecera.csv"
tail -n +2 "$historial" | awk -F, -v d="$trabajo/meses" '{ print > (d "/" substr($1, 7, 4) substr($1, 4, 2) ".csv") }'
mapfile -t lista < <(ls "$trabajo/meses" | sort)
total=${#lista[@]}
if [ "$total" -lt $((meses + 2)) ]; then
    echo "el historial tiene $total meses: hacen falta al menos $((meses + 2))" >&2
    exit 2
fi
ultimo=${lista[$((total - 1))]}

juntar() {  # output file, then month files
    local salida=$1
    shift
    cp "$trabajo/cabecera.csv" "$salida"
    for m in "$@"; do cat "$trabajo/meses/$m" >>"$salida"; done
}

importar() {  # folder file label → one line of figures
    local t0 t1 pico usuario sistema estado
    t0=$(date +%s.%N)
    DORVA_BASE_DIR=$1 /usr/bin/time -f '%M %U %S' -o "$1/pico" "$consola" importar "$2" 1 >"$1/ultima.log" 2>&1
    estado=$?
    t1=$(date +%s.%N)
    read -r pico usuario sistema < <(tail -n 1 "$1/pico")
    printf '  %-18s %7.2f s  CPU %7.2f s  pico %6d MiB  estado %d  base %5d MiB\n' "$3" "$(echo "$t1 - $t0" | bc)" \
        "$(echo "$usuario + $sistema" | bc)" "$((pico / 1024))" "$estado" \
        "$(($(stat -c %s "$1/data/orbel_comercial.db") / 1048576))"
}

# una: one load of everything before the last month.
juntar "$trabajo/una.csv" "${lista[@]:0:$((total - 1))}"
echo "una carga:"
mkdir -p "$trabajo/una"
importar "$trabajo/una" "$trabajo/una.csv" "historial"
rm -f "$trabajo/una.csv"

# mensual: the earlier history in one load, then month by month.
inicio=$((total - 1 - meses))
juntar "$trabajo/base.csv" "${lista[@]:0:$inicio}"
echo "cargas mensuales:"
mkdir -p "$trabajo/mensual"
importar "$trabajo/mensual" "$trabajo/base.csv" "historial"
rm -f "$trabajo/base.csv"
for ((i = inicio; i < total - 1; i++)); do
    juntar "$trabajo/mes.csv" "${lista[$i]}"
    importar "$trabajo/mensual" "$trabajo/mes.csv" "carga $((i - inicio + 1)) ${lista[$i]%.csv}"
done

# The last month into each store, one after the other. In place: a copy of a
# store is a file its integrity record does not vouch for, and would be
# checked in full first.
juntar "$trabajo/ultimo.csv" "$ultimo"
echo "el mes ${ultimo%.csv}:"
for lado in una mensual; do
    importar "$trabajo/$lado" "$trabajo/ultimo.csv" "$lado 1" | tee -a "$trabajo/ultimos"
done
echo "cociente mensual / una (pared, CPU, pico):"
awk '{ lado = $1; r = $2; pared[lado, r] = $3; cpu[lado, r] = $6; pico[lado, r] = $9 }
     END { for (r = 1; (("una", r) in pared); r++)
               printf "  %d  %.2fx  %.2fx  %.2fx\n", r, pared["mensual", r] / pared["una", r],
                      cpu["mensual", r] / cpu["una", r], pico["mensual", r] / pico["una", r] }' "$trabajo/ultimos"
rm -rf "$trabajo/meses" "$trabajo/ultimo.csv" "$trabajo/mes.csv" "$trabajo/ultimos"
