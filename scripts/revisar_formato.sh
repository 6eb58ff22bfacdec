#!/usr/bin/env bash
# Fails when a C++ file of the project is not in the layout .clang-format
# gives it, and names the files. `bash scripts/revisar_formato.sh --aplicar`
# rewrites them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format no está instalado (make deps lo instala)." >&2
  exit 1
fi

mapfile -d '' archivos < <(find app core ui consola tools tests bench \
  -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)

if [[ "${1:-}" == "--aplicar" ]]; then
  clang-format -i "${archivos[@]}"
  exit 0
fi

fuera=()
for f in "${archivos[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    fuera+=("$f")
  fi
done

if [[ ${#fuera[@]} -gt 0 ]]; then
  echo "Archivos fuera del formato de .clang-format (${#fuera[@]}):" >&2
  printf '  %s\n' "${fuera[@]}" >&2
  echo "Corrígelos con: bash scripts/revisar_formato.sh --aplicar" >&2
  exit 1
fi
echo "Formato: ${#archivos[@]} archivos en orden."
