#!/usr/bin/env bash
# Tries Velbrin without a gallery server: starts both test servers on free loopback ports, a
# Gallery2 one and a Piwigo one, each with a few albums, and Velbrin with a scratch config.ini
# (--config) that points at the Gallery2 one, or with "piwigo" as first argument at the Piwigo
# one, so the user's own settings stay untouched. Uploads land in <scratch>/uploads (Gallery2) and
# <scratch>/piwigo-uploads. Expects a built tree (scripts/run.sh demo [piwigo] does that).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELBRIN_BUILD_DIR:-build}
top=$(pwd)

scratch=$(mktemp -d /tmp/velbrin-demo.XXXXXX)
mkdir -p "$scratch/uploads" "$scratch/piwigo-uploads" "$scratch/photos"
kind=gallery2
case "${1:-}" in
  piwigo | gallery2) kind=$1; shift ;;
esac

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
# Starts one test server and waits until it prints its URL.
start_server() {
  local name=$1 store=$2
  shift 2
  "$top/$build/tools/testgallery/testgallery" "$@" --port 0 --user demo --password demo \
    --store "$store" >"$scratch/$name.url" 2>"$scratch/$name.log" &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$scratch/$name.url" ] && break
    sleep 0.1
  done
  local url
  url=$(head -n 1 "$scratch/$name.url")
  [ -n "$url" ] || { echo "The $name test server did not start; see $scratch/$name.log" >&2; exit 1; }
}
start_server gallery2 "$scratch/uploads" --kind gallery2
start_server piwigo "$scratch/piwigo-uploads" --kind piwigo
gallery2_url=$(head -n 1 "$scratch/gallery2.url")
piwigo_url=$(head -n 1 "$scratch/piwigo.url")
url=$gallery2_url
[ "$kind" = piwigo ] && url=$piwigo_url

# A demo password for a throwaway loopback server; Velbrin stores it protected once Ok is pressed.
cat >"$scratch/config.ini" <<INI
[General]
g2url=$url
server_type=auto
login=demo
password=demo
show_tree=true
img_path=$scratch/photos
INI

# A few photos to send, if ImageMagick is at hand.
if command -v convert >/dev/null 2>&1; then
  for n in 1 2 3; do
    convert -size 1600x1200 plasma:fractal -blur 0x2 "$scratch/photos/sample_$n.jpg" 2>/dev/null || true
  done
fi

cat <<TXT
Gallery2 test server: $gallery2_url   (login demo, password demo)
Piwigo test server:   $piwigo_url   (login demo, password demo)
Velbrin is set up for: $url
Scratch folder: $scratch
Connect (Ctrl+Shift+C), pick an album, add photos from $scratch/photos (Ctrl+N), send (Ctrl+G).
Uploads are stored in $scratch/uploads (Gallery2) and $scratch/piwigo-uploads (Piwigo).
TXT
(cd "$scratch" && "$top/$build/src/velbrin" --config "$scratch/config.ini" "$@")
echo "Uploads stored in $scratch/uploads and $scratch/piwigo-uploads:"
ls -l "$scratch/uploads" "$scratch/piwigo-uploads"
