#!/usr/bin/env bash
# Tries Velbrin without a Gallery2 server: starts the test gallery on a free loopback port with a
# few albums (one with tag support), and Velbrin with a scratch config.ini (--config) that points
# at it, so the user's own settings stay untouched. Uploads land in <scratch>/uploads. Expects a
# built tree (scripts/run.sh demo does that).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELBRIN_BUILD_DIR:-build}
top=$(pwd)

scratch=$(mktemp -d /tmp/velbrin-demo.XXXXXX)
mkdir -p "$scratch/uploads" "$scratch/photos"
url_file="$scratch/testgallery.url"

"$top/$build/tools/testgallery/testgallery" --port 0 --user demo --password demo \
  --store "$scratch/uploads" >"$url_file" 2>"$scratch/testgallery.log" &
gallery_pid=$!
trap 'kill "$gallery_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -s "$url_file" ] && break
  sleep 0.1
done
url=$(head -n 1 "$url_file")
[ -n "$url" ] || { echo "The test gallery did not start; see $scratch/testgallery.log" >&2; exit 1; }

# A demo password for a throwaway loopback server; Velbrin stores it protected once Ok is pressed.
cat >"$scratch/config.ini" <<INI
[General]
g2url=$url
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
Test gallery: $url   (login demo, password demo)
Scratch folder: $scratch
Connect (Ctrl+Shift+C), pick an album, add photos from $scratch/photos (Ctrl+N), send (Ctrl+G).
Uploads are stored in $scratch/uploads.
TXT
(cd "$scratch" && "$top/$build/src/velbrin" --config "$scratch/config.ini" "$@")
echo "Uploads stored in $scratch/uploads:"
ls -l "$scratch/uploads"
