#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs every test. The secret-store
# test needs a D-Bus session with an unlocked keyring: both are started here and stopped at the
# end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/check-format.sh
scripts/build.sh
exec dbus-run-session -- scripts/with-keyring.sh \
  ctest --test-dir "${VELBRIN_BUILD_DIR:-build}" --output-on-failure -j2 "$@"
