#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz preset for a while, a few at a time,
# each from its committed seeds into a scratch folder of its own, where its
# log and anything it finds (crash-*, leak-*, timeout-*) stay.
#   scripts/fuzz_campaign.sh [seconds per target] [targets at once]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-4}
out=${FUZZ_CAMPAIGN_DIR:-/tmp/quenlor-fuzz-campaign}
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

run() {
  local target=$1 name seeds
  name=$(basename "$target")
  seeds=$(find "$root" -path "$root/build" -prune -o -type d -path "*/corpus/${name%_fuzz}" -print | head -1)
  mkdir -p "$out/$name"
  (cd "$out/$name" && "$target" . ${seeds:+"$seeds"} -max_total_time="$seconds" -timeout=10 >run.log 2>&1) &&
    echo "$name: clean" || echo "$name: found something, see $out/$name"
}

for target in "$root"/build/fuzz/fuzz/*_fuzz; do
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n; done
  run "$target" &
done
wait
