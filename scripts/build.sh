#!/usr/bin/env bash
# Configures and builds Velbrin into ./build (or $VELBRIN_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELBRIN_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="${VELBRIN_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j"$(nproc)"
