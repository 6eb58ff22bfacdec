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
# DORVA_BENCH_SEGUIMIENTO=<n> records, before each monthly load after the
# first and before the last month, n follow-ups in the monthly store, as a
# team works between loads: three sellers in turn, the states EN_GESTION,
# HECHO, PERDIDO and PENDIENTE in turn (so cases close by hand and open again
# across the loads), on opportunities of the newest run's managed clients
# chosen anew at each load, a comment with each.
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

seguimientos() {  # folder load-number → n follow-ups (DORVA_BENCH_SEGUIMIENTO)
    local n=${DORVA_BENCH_SEGUIMIENTO:-0} db=$1/data/orbel_comercial.db i=0 id
    [ "$n" -gt 0 ] || return 0
    local estados=(EN_GESTION HECHO PERDIDO PENDIENTE)
    # A walk-in label's opportunities are no case; the order mixes the run's
    # opportunities by the load so that each load touches other keys, and
    # some again.
    for id in $(sqlite3 "$db" "SELECT o.oportunidad_id FROM oportunidades o JOIN clientes c ON \
        c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM \
        ejecuciones_orbel) AND UPPER(c.razon_social) NOT LIKE 'PUBLICO%' AND UPPER(c.razon_social) NOT LIKE \
        '%MOSTRADOR%' AND UPPER(c.razon_social) NOT LIKE 'CONSUMIDOR FINAL%' AND UPPER(c.razon_social) NOT LIKE \
        'CLIENTE GENERICO%' ORDER BY (o.cliente_id_orbel * 7919 + $2 * 104729) % 1009, o.oportunidad_id LIMIT $n"); do
        DORVA_BASE_DIR=$1 "$consola" oportunidad asignar 1 "$id" "VENDEDOR BENCH $((i % 3 + 1))" \
            "${estados[$(((i + $2) % 4))]}" "Seguimiento $2.$i" >>"$1/seguimiento.log" 2>&1 ||
            echo "  el seguimiento falló: $(tail -n 1 "$1/seguimiento.log")"
        i=$((i + 1))
    done
    [ "$n" -gt 0 ] && sleep 1  # the store keeps times to the second: the load starts after them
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
    [ "$i" -gt "$inicio" ] && seguimientos "$trabajo/mensual" $((i - inicio + 1))
    importar "$trabajo/mensual" "$trabajo/mes.csv" "carga $((i - inicio + 1)) ${lista[$i]%.csv}"
done

# The last month into each store, one after the other. In place: a copy of a
# store is a file its integrity record does not vouch for, and would be
# checked in full first.
juntar "$trabajo/ultimo.csv" "$ultimo"
seguimientos "$trabajo/mensual" $((meses + 1))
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
