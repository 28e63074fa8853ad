#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers on and runs every test,
# then the threaded tests of the plain C++ libraries under ThreadSanitizer.
# Arguments go to the first ctest (e.g. -R name) and skip the second run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Paths in the compiler cache relative to the checkout, so that another
# clone of the tree (a worktree, CI's fresh clone) finds what this one built.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The include-link check reads CMake's code model, written only when asked
# for before the configure.
mkdir -p build/dev/.cmake/api/v1/query && touch build/dev/.cmake/api/v1/query/codemodel-v2
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev "$@"
if (($# == 0)); then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan
  ctest --preset tsan
fi
