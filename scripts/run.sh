#!/usr/bin/env bash
# Installs what is missing, builds and starts Velbrin.
#   scripts/run.sh [ARGS] the program with the user's settings (~/.config/velbrin/config.ini);
#                         ARGS as for velbrin, e.g. --config FILE or photos to open
#   scripts/run.sh demo [piwigo]  the program against local test servers, set up for the
#                         Gallery2 one or, with piwigo, the Piwigo one (see scripts/demo.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = demo ]; then
  shift
  scripts/install-deps.sh --demo
  scripts/build.sh
  exec scripts/demo.sh "$@"
fi
start_dir=$OLDPWD
scripts/install-deps.sh
scripts/build.sh
top=$(pwd)
cd "$start_dir"
exec "$top/${VELBRIN_BUILD_DIR:-build}/src/velbrin" "$@"
