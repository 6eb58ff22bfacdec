#!/usr/bin/env bash
# Compares what two builds of the console store when they import the same
# history: a change meant only to make the import and its analysis faster or
# smaller must leave every stored row as it was (runs, client results,
# opportunities, evidence, evolution, follow-up...).
#
#   bench/comparar_analisis.sh <dorva-consola anterior> <dorva-consola nueva> <historial.csv> [mes_final]
#
# Each build imports into a fresh folder of its own the history without its
# last month (`mes_final`, "mm/yyyy" as the file writes its dates, by default
# the month of the file's last line) and then that month as a second load, so
# that the first run, the next-load run and the before/after comparison are
# all compared. A file that is not a CSV (the Demo workbook) is imported
# whole as one load. Every table is dumped sorted, with the wall-clock times it
# holds (when a run, load, detection or closure happened: a date with a time
# of day other than midnight) masked. Prints each build's seconds (wall and
# CPU) and peak memory per import, and the month's wall time over the first
# import's; the exit status is the number of tables that differ.
#
# DORVA_BENCH_SEGUIMIENTO=1 records, between the two loads, a follow-up of
# the first opportunity of a managed client (`oportunidad asignar`), as a team does between two
# months: the month must cost what a month costs, with no full check of the
# store before it.
set -u
anterior=$1 nueva=$2 historial=$3
mes=${4:-$(tail -n 1 "$historial" | tr -d "\000" | cut -c4-10)}
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT

cargas=()
case "$historial" in
*.csv | *.CSV)
    head -n 1 "$historial" >"$trabajo/base.csv"
    cp "$trabajo/base.csv" "$trabajo/mes.csv"
    tail -n +2 "$historial" | grep -v "^[0-9][0-9]/$mes," >>"$trabajo/base.csv"
    tail -n +2 "$historial" | grep "^[0-9][0-9]/$mes," >>"$trabajo/mes.csv"
    echo "historial $(($(wc -l <"$trabajo/base.csv") - 1)) líneas, mes $mes $(($(wc -l <"$trabajo/mes.csv") - 1)) líneas"
    cargas=("$trabajo/base.csv" "$trabajo/mes.csv")
    ;;
*) cargas=("$historial") ;;
esac

importar() {  # build folder file
    local t0 t1 pico cpu
    t0=$(date +%s.%N)
    DORVA_BASE_DIR=$2 /usr/bin/time -f '%M %U %S' -o "$2/pico" "$1" importar "$3" 1 >"$2/$(basename "$3").log" 2>&1
    t1=$(date +%s.%N)
    read -r pico usuario sistema < <(tail -n 1 "$2/pico")
    cpu=$(echo "$usuario + $sistema" | bc)
    printf '  %-10s %7.2f s  CPU %7.2f s  pico %6d MiB\n' "$(basename "$3")" "$(echo "$t1 - $t0" | bc)" "$cpu" \
        "$((pico / 1024))"
    echo "$t1 - $t0" | bc >>"$2/paredes"
}

seguimiento() {  # build folder
    local id
    # A client the team manages: a walk-in label's opportunities are no case.
    id=$(sqlite3 "$2/data/orbel_comercial.db" "SELECT MIN(o.oportunidad_id) FROM oportunidades o JOIN clientes c ON \
        c.cliente_id_orbel=o.cliente_id_orbel WHERE UPPER(c.razon_social) NOT LIKE 'PUBLICO%' AND \
        UPPER(c.razon_social) NOT LIKE '%MOSTRADOR%' AND UPPER(c.razon_social) NOT LIKE 'CONSUMIDOR FINAL%' AND \
        UPPER(c.razon_social) NOT LIKE 'CLIENTE GENERICO%'")
    DORVA_BASE_DIR=$2 "$1" oportunidad asignar 1 "$id" "RESPONSABLE BENCH" EN_GESTION "Llamar el lunes" \
        >"$2/seguimiento.log" 2>&1 || echo "  el seguimiento falló: $(tail -n 1 "$2/seguimiento.log")"
    echo "  seguimiento de la oportunidad $id"
    sleep 1  # the store keeps times to the second: the load starts after the follow-up
}

volcar() {  # folder → one sorted file per table
    local db=$1/data/orbel_comercial.db
    mkdir -p "$1/volcado"
    for tabla in $(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"); do
        consulta="SELECT * FROM \"$tabla\""
        # The store's identity, the revision of its lines, the marks of its inserts and the token of what a
        # snapshot of its sales reads are random by design.
        [ "$tabla" = ventas_revision ] && consulta="SELECT fila, typeof(identidad), typeof(revision) FROM ventas_revision"
        [ "$tabla" = ventas_marcas ] && consulta="SELECT orden, typeof(marca) FROM ventas_marcas"
        [ "$tabla" = ventas_lectura ] && consulta="SELECT fila, typeof(cambio) FROM ventas_lectura"
        # What each load keeps: the state it is kept under holds the store's random identity and token.
        [ "$tabla" = cargas_lineas ] && consulta="SELECT carga_id, empresa_id, typeof(estado), lineas_antes, \
            ultima_antes, fechas_iso_antes, lineas_carga, primera_carga, ultima_carga, fecha_desde, fecha_hasta, \
            fechas_texto_carga, fechas_iso_carga FROM cargas_lineas"
        sqlite3 -csv "$db" "$consulta" |
            perl -pe 's/\d{4}-\d\d-\d\d[ T](?!00:00:00)\d\d:\d\d:\d\d(\.\d+)?/<reloj>/g' | LC_ALL=C sort >"$1/volcado/$tabla.csv"
    done
}

for lado in anterior nueva; do
    mkdir -p "$trabajo/$lado"
    consola=$anterior
    [ "$lado" = nueva ] && consola=$nueva
    echo "$lado:"
    for carga in "${cargas[@]}"; do
        [ "$carga" != "${cargas[0]}" ] && [ "${DORVA_BENCH_SEGUIMIENTO:-0}" = 1 ] && seguimiento "$consola" "$trabajo/$lado"
        importar "$consola" "$trabajo/$lado" "$carga"
    done
    [ "${#cargas[@]}" -gt 1 ] && awk 'NR == 1 { p = $1 } NR == 2 { printf "  el mes / la primera carga: %.2fx\n", $1 / p }' \
        "$trabajo/$lado/paredes"
    volcar "$trabajo/$lado"
done

diferencias=0
for f in "$trabajo/anterior/volcado/"*.csv; do
    tabla=$(basename "$f" .csv)
    if cmp -s "$f" "$trabajo/nueva/volcado/$tabla.csv"; then
        printf '%-40s igual (%d filas)\n' "$tabla" "$(wc -l <"$f")"
    else
        printf '%-40s DISTINTO\n' "$tabla"
        diff "$f" "$trabajo/nueva/volcado/$tabla.csv" | head -n 6
        diferencias=$((diferencias + 1))
    fi
done
exit "$diferencias"
