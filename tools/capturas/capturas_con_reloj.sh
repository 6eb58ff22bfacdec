#!/usr/bin/env bash
# The screens of a store worked on current data, captured on the days a
# month is lived, each with the data ending the day before:
#
#   2026-12-02  the month just begun (data to 12-01), its sellers' goals
#               registered that morning and five cases taken;
#   2026-12-09  the month in progress (data to 12-08), three more cases taken;
#   2026-12-16  the month half done (data to 12-15);
#   2027-01-02  December over and loaded whole (data to 12-31), January
#               without a sale yet;
#   2027-01-04  the next month begun (data to 01-03).
#
#   tools/capturas/capturas_con_reloj.sh <carpeta_build> <carpeta_salida> [nombre...]
#
# The loads, goals and managements are written by dorva-consola under
# faketime, at 09:00, 09:30 and 10:00 of each day, so that the store dates
# them as a distributor's would be; the screens are rendered by
# `dorva-capturas --hoy <día>` (the program's clock set to that day) into
# <carpeta_salida>/<día>/. Without names it renders RESUMEN, OPERACIÓN,
# PANORAMA, OBJETIVOS, DIRECCIÓN, AGENDA and PRONÓSTICO. The store is kept in
# <carpeta_salida>/app. Needs faketime (apt-get install -y faketime).
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "Uso: $0 <carpeta_build> <carpeta_salida> [nombre...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
mkdir -p "$2"
salida=$(cd "$2" && pwd)
shift 2
if [ $# -gt 0 ]; then capturas=("$@"); else
    capturas=(resumen resumen/mes resumen/pulso resultados/operacion resultados/operacion/meta resultados/panorama
        equipo equipo/objetivos equipo/direccion equipo/direccion/mes_actual agenda pronostico)
fi
command -v faketime >/dev/null || {
    echo "Falta faketime: apt-get install -y faketime" >&2
    exit 2
}
app=$salida/app
if [ -e "$app" ]; then
    echo "$app ya existe: usa otra carpeta de salida" >&2
    exit 2
fi
mkdir -p "$app"
cp "$build/dorva-consola" "$app/"
[ -d "$build/assets" ] && cp -r "$build/assets" "$app/"

# The history, then one file per stretch of days (ISO limits, both included).
historial=$salida/historial.csv
"$build/dorva-generar" --tamano S --lineas 20000 --meses 18 --fecha-fin 03/01/2027 --semilla 7 \
    --salida "$historial" >/dev/null
tramo() {  # archivo desde hasta
    {
        head -n 1 "$historial"
        tail -n +2 "$historial" | awk -F, -v a="$2" -v b="$3" \
            '{ d = substr($1, 7, 4) "-" substr($1, 4, 2) "-" substr($1, 1, 2); if (d >= a && d <= b) print }'
    } >"$1"
}

consola() {  # cuándo, then the console's arguments
    local cuando=$1
    shift
    (cd "$app" && faketime -f "@$cuando" ./dorva-consola "$@")
}

# Up to n open RECUPERAR cases nobody owns, each taken by a seller of the team.
tomar_casos() {  # día n
    local dia=$1 n=$2 vendedores ids i=0
    mapfile -t vendedores < <(consola "$dia 09:55:00" equipo resumen 1 | sed -n 's/^  \(.*\): venta .*/\1/p')
    mapfile -t ids < <(consola "$dia 09:55:00" equipo oportunidades 1 |
        grep ' familia=RECUPERAR ' | grep ' responsable=— ' | grep ' estado=PENDIENTE ' |
        sed -n 's/^  oportunidad_id=\([0-9]*\) .*/\1/p')
    for id in "${ids[@]}"; do
        [ "$i" -ge "$n" ] && break
        # A walk-in client's case is refused: the next one is taken.
        if consola "$dia 10:00:00" oportunidad asignar 1 "$id" "${vendedores[$((i % ${#vendedores[@]}))]}" \
            EN_GESTION "Llamada al cliente" >/dev/null 2>&1; then i=$((i + 1)); fi
    done
}

capturar() {  # día
    mkdir -p "$salida/$1"
    "$build/dorva-capturas" --hoy "$1" "$app" "$salida/$1" "${capturas[@]}" >"$salida/$1.log" 2>&1 ||
        echo "$1: dorva-capturas terminó con error (ver $salida/$1.log)" >&2
    echo "$1: $(ls "$salida/$1" | grep -c '\.png$') imágenes"
}

dia() {  # día desde hasta: the load of those days on that day
    tramo "$salida/carga_$1.csv" "$2" "$3"
    consola "$1 09:00:00" importar "$salida/carga_$1.csv" VIVO >"$salida/carga_$1.log" 2>&1 || {
        echo "$1: la carga falló (ver $salida/carga_$1.log)" >&2
        exit 1
    }
}

dia 2026-12-02 0000-00-00 2026-12-01
mapfile -t vendedores < <(consola "2026-12-02 09:30:00" equipo resumen 1 | sed -n 's/^  \(.*\): venta .*/\1/p')
metas=(160000 150000 150000 140000)  # the month's goals: $600,000 among four of the sellers
for i in 0 1 2 3; do
    consola "2026-12-02 09:30:00" objetivos registrar 2026-12 "${vendedores[$i]}" VENTAS "${metas[$i]}" 1 >/dev/null
done
tomar_casos 2026-12-02 5
capturar 2026-12-02
dia 2026-12-09 2026-12-02 2026-12-08
tomar_casos 2026-12-09 3
capturar 2026-12-09
dia 2026-12-16 2026-12-09 2026-12-15
capturar 2026-12-16
dia 2027-01-02 2026-12-16 2026-12-31
capturar 2027-01-02
dia 2027-01-04 2027-01-01 2027-01-03
capturar 2027-01-04
