#!/usr/bin/env bash
# Installs what building, running and testing need. Quiet and quick when
# everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev
  libhidapi-dev libserialport-dev libudev-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  fonts-wqy-microhei qt6-translations-l10n xvfb xauth
  libqt6svg6 breeze-icon-theme desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
