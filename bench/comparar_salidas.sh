#!/usr/bin/env bash
# Compares what two builds of the console print for the screen services on
# the same analysed store: a change meant only to make them faster must leave
# every line as it was.
#
#   bench/comparar_salidas.sh <dorva-consola anterior> <dorva-consola nueva> <carpeta_app> [empresa]
#
# The folder holds data/orbel_comercial.db (e.g. after
# `DORVA_BASE_DIR=<carpeta> dorva-consola importar <historial.csv> 1`). Each
# service runs with each build, timed; the exit status is the number of
# services whose output differs.
set -u
anterior=$1 nueva=$2 carpeta=$3 empresa=${4:-1}
salida=$(mktemp -d)
trap 'rm -rf "$salida"' EXIT
diferencias=0
# The reference of the same run: one GROUP BY client, product, month pass over ventas.
if command -v sqlite3 >/dev/null; then
    t0=$(date +%s.%N)
    sqlite3 "file:$carpeta/data/orbel_comercial.db?mode=ro" "SELECT COUNT(*) FROM (SELECT cliente_id_orbel, \
        producto_id_orbel, substr(fecha,1,7), SUM(venta_neta), SUM(cantidad) FROM ventas GROUP BY 1,2,3)" >/dev/null
    printf '%-34s %-9s %6.2f s\n' "referencia GROUP BY" "" "$(echo "$(date +%s.%N) - $t0" | bc)"
fi
# One seller of the store for the filtered panorama (quoted in the list below).
vendedor=TODOS
if command -v sqlite3 >/dev/null; then
    vendedor=$(sqlite3 "file:$carpeta/data/orbel_comercial.db?mode=ro" "SELECT TRIM(vendedor) FROM ventas \
        WHERE empresa_id=$empresa AND TRIM(COALESCE(vendedor,''))<>'' ORDER BY fecha DESC LIMIT 1")
fi
while IFS= read -r orden; do
    [ -z "$orden" ] && continue
    nombre=$(echo "$orden" | tr -c 'A-Za-z0-9_\n-' '_')
    # Words as the shell splits them; a quoted seller stays one argument.
    eval "args=($orden)"
    t0=$(date +%s.%N); DORVA_BASE_DIR=$carpeta "$anterior" "${args[@]}" >"$salida/$nombre.a" 2>&1; t1=$(date +%s.%N)
    DORVA_BASE_DIR=$carpeta "$nueva" "${args[@]}" >"$salida/$nombre.b" 2>&1; t2=$(date +%s.%N)
    if cmp -s "$salida/$nombre.a" "$salida/$nombre.b"; then estado=igual; else estado=DISTINTO; diferencias=$((diferencias + 1)); fi
    printf '%-34s %-9s antes %6.2f s  después %6.2f s\n' "$orden" "$estado" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)"
done <<LISTA
panorama $empresa
panorama $empresa MES_CORTE
panorama $empresa YTD
panorama $empresa ULTIMOS_30
panorama $empresa TRIMESTRE_CORTE
panorama $empresa MES_ANTERIOR
panorama $empresa MES_ACTUAL
panorama $empresa MES_CORTE '$vendedor'
panorama $empresa YTD '$vendedor'
operacion $empresa
operacion $empresa --periodo YTD
operacion $empresa --periodo MES_ANTERIOR
operacion $empresa --periodo ULTIMOS_30
operacion $empresa --periodo TRIMESTRE_CORTE
operacion $empresa --periodo MES_ACTUAL
agenda $empresa
resultados impacto $empresa
resultados periodo $empresa
objetivos consultar $empresa
equipo resumen $empresa
equipo meses $empresa
equipo resumen $empresa 0
equipo clientes $empresa -1
equipo oportunidades $empresa
equipo supervision $empresa
equipo v3 $empresa
equipo diagnostico $empresa
equipo cierre $empresa
equipo direccion $empresa
equipo panorama $empresa
equipo panorama $empresa 30
equipo panorama $empresa 365
equipo panorama $empresa 0
tablero $empresa
resumen
seguimiento tablero $empresa
seguimiento vigentes
LISTA
exit "$diferencias"
