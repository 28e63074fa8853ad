#!/usr/bin/env bash
# Installs what is missing, builds and starts a program:
#   scripts/run.sh            VX-Programmer
#   scripts/run.sh ide        TZ-IDE
# Without programmer or emulator hardware the simulated ones answer
# (QUENLOR_SIMULATE=1); set QUENLOR_SIMULATE=0 to use real USB devices.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
export QUENLOR_SIMULATE="${QUENLOR_SIMULATE:-1}"
case "${1:-programmer}" in
  ide) exe=build/release/bin/tz-ide ;;
  *)   exe=build/release/bin/vx-programmer ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$exe"
fi
exec "$exe"
