#!/usr/bin/env bash
# Installs what is missing, builds and runs every benchmark; each prints its figures beside a
# reference measured in the same run. Pass names to run only some: scripts/bench.sh prepare upload
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
scripts/build.sh
build=${VELBRIN_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
status=0
for bench in "$build"/bench/bench_*; do
  [ -x "$bench" ] && [ -f "$bench" ] || continue
  name=$(basename "$bench"); name=${name#bench_}
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  "$bench" || status=1
done
exit $status
