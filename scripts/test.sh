#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs every test. The secret-store
# test needs a D-Bus session with an unlocked keyring: both are started here and stopped at the
# end. Then the gallery client's tests run once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and its answer readers and the album file reader are fuzzed for a
# minute together (scripts/sanitize.sh; VELBRIN_SANITIZE=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/check-format.sh
scripts/build.sh
dbus-run-session -- scripts/with-keyring.sh \
  ctest --test-dir "${VELBRIN_BUILD_DIR:-build}" --output-on-failure -j2 "$@"
if [ "${VELBRIN_SANITIZE:-1}" != 0 ]; then
  scripts/sanitize.sh
fi
