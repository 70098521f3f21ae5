#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop gets from it: the program
# answers --version with no display at all, the desktop entry and the AppStream metainfo
# validate (the metainfo with the installed tree it points into), the album file type registers its glob, every icon size is there at its size, the user's guide is there for Help.
# Usage: install-smoke.sh <build dir> <application id> <version>
set -euo pipefail
build=$1 id=$2 version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install-smoke: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/velbrin" --version)
[ "$out" = "velbrin $version" ] || fail "velbrin --version printed '$out'"

desktop=$prefix/share/applications/$id.desktop
[ -f "$desktop" ] || fail "no $desktop"
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
for line in "Exec=velbrin %F" "Icon=$id" \
            "MimeType=application/x-velbrin-album;image/jpeg;image/png;"; do
  grep -qxF "$line" "$desktop" || fail "$desktop lacks '$line'"
done

metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no $metainfo"
# The tree, not the file alone: the metainfo's desktop entry must be installed beside it.
appstreamcli validate-tree --no-net "$prefix" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
grep -qF "<id>$id</id>" "$metainfo" || fail "metainfo has another id"

mime=$prefix/share/mime
[ -f "$mime/packages/$id.xml" ] || fail "no MIME package $id.xml"
update-mime-database "$mime" >/dev/null 2>"$work/mime.log" || fail "$(cat "$work/mime.log")"
grep -qxF "application/x-velbrin-album:*.g2a" <(cut -d: -f2- "$mime/globs2") ||
  fail "*.g2a is not registered as application/x-velbrin-album"

png_size() { # width x height from the PNG header
  local bytes
  read -ra bytes < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(( (bytes[2] << 8) | bytes[3] ))x$(( (bytes[6] << 8) | bytes[7] ))"
}
icons=$prefix/share/icons/hicolor
for size in 16 32 48 64 128 256; do
  icon=$icons/${size}x$size/apps/$id.png
  [ -f "$icon" ] || fail "no $icon"
  [ "$(png_size "$icon")" = "${size}x$size" ] || fail "$icon is $(png_size "$icon")"
done
svg=$icons/scalable/apps/$id.svg
[ -f "$svg" ] || fail "no $svg"
xmllint --noout "$svg" || fail "$svg is not well-formed"

# Help opens the guide installed beside the program.
cmp -s "$prefix/share/doc/velbrin/README.md" "$(dirname "$0")/../README.md" ||
  fail "the user's guide is not installed as share/doc/velbrin/README.md"
echo "install-smoke: installed and checked in $prefix"
