#!/usr/bin/env bash
# Installs whatever Velbrin needs to build, run and test on Debian 12, and nothing twice.
# Usage: scripts/install-deps.sh [--test] [--bench]
set -euo pipefail

pkgs=(cmake g++ make pkg-config
      qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
      libexiv2-dev qtkeychain-qt6-dev libsodium-dev libturbojpeg0-dev libpng-dev
      libjpeg-dev  # the tests write large JPEG fixtures row by row
      qt6-image-formats-plugins fonts-dejavu-core
      qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
for arg in "$@"; do
  case "$arg" in
    --test) pkgs+=(exiv2 dbus gnome-keyring xvfb xauth clang-format git openssl
                   desktop-file-utils appstream shared-mime-info libxml2-utils
                   clang libclang-rt-14-dev) ;;  # sanitizers and libFuzzer
    --bench) pkgs+=(exiv2 time curl) ;;  # curl -F is a reference in bench_upload
    --demo) pkgs+=(imagemagick) ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
