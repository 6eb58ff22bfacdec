#!/usr/bin/env bash
# Installs the Debian 12 packages that DORVA needs to build, test and run.
# Idempotent: asks dpkg first and only calls apt-get when something is missing.
set -euo pipefail

PAQUETES=(
  build-essential cmake ninja-build pkg-config ccache git clang-format
  qt6-base-dev qt6-base-private-dev libgl-dev qt6-translations-l10n qt6-image-formats-plugins
  libsqlite3-dev libsqlitecpp-dev
  nlohmann-json3-dev libfmt-dev libicu-dev libssl-dev zlib1g-dev
  libzip-dev libexpat1-dev libxlsxwriter-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-color-emoji fonts-open-sans
  xvfb xauth faketime
)

faltan=()
for p in "${PAQUETES[@]}"; do
  estado=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$estado" != "install ok installed" ]]; then
    faltan+=("$p")
  fi
done

if [[ ${#faltan[@]} -eq 0 ]]; then
  exit 0
fi

echo "Instalando paquetes que faltan: ${faltan[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${faltan[@]}"
