#!/usr/bin/env bash
# Runs a command with a private, unlocked gnome-keyring on the current D-Bus session bus
# (start it under dbus-run-session). Only the keyring started here is stopped at the end.
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "with-keyring.sh: no D-Bus session bus; run it as: dbus-run-session -- $0 <command>" >&2
  exit 2
fi

keyring_home=$(mktemp -d)
daemon_pid=
cleanup() {
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
  fi
  rm -rf "$keyring_home"
}
trap cleanup EXIT

export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# In the foreground the daemon stays our child, so its pid is known and nobody else's
# keyring is touched. The password creates and unlocks a fresh login keyring.
printf '%s' velbrin-test | gnome-keyring-daemon --foreground --unlock --components=secrets \
  --control-directory="$XDG_RUNTIME_DIR/keyring" >"$keyring_home/daemon.out" 2>&1 &
daemon_pid=$!

has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
for _ in $(seq 100); do
  has_owner && break
  if ! kill -0 "$daemon_pid" 2>/dev/null; then
    echo "with-keyring.sh: gnome-keyring-daemon failed:" >&2
    cat "$keyring_home/daemon.out" >&2
    exit 1
  fi
  sleep 0.1
done
if ! has_owner; then
  echo "with-keyring.sh: the keyring did not appear on the session bus" >&2
  exit 1
fi

"$@"
