#!/usr/bin/env bash
# Refreshes seeds/ with the answers of both test servers to the commands Velbrin sends, good
# and refused. Usage: tests/fuzz/capture-seeds.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
server=${1:?build folder}/tools/testgallery/testgallery
seeds=$here/seeds
jar=$(mktemp)
pids=()
trap 'rm -f "$jar"; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

start() { # kind port
  "$server" --kind "$1" --port "$2" --user demo --password demo >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$2/" && return; sleep 0.1; done
}
save() { # name, curl arguments...
  local name=$1; shift
  curl -s -b "$jar" -c "$jar" -o "$seeds/$name" "$@"
}

start gallery2 18731
g2=http://127.0.0.1:18731/gallery2/main.php
form=(-F g2_controller=remote:GalleryRemote -F g2_form[protocol_version]=2.14)
save g2-login-refused "$g2" "${form[@]}" -F g2_form[cmd]=login -F g2_form[uname]=demo \
  -F g2_form[password]=wrong
save g2-login "$g2" "${form[@]}" -F g2_form[cmd]=login -F g2_form[uname]=demo \
  -F g2_form[password]=demo
token=$(sed -n 's/^auth_token=//p' "$seeds/g2-login")
save g2-albums "$g2" "${form[@]}" -F g2_form[cmd]=fetch-albums-prune \
  -F g2_form[no_perms]=no -F g2_authToken="$token"
save g2-add-item "$g2" "${form[@]}" -F g2_form[cmd]=add-item -F g2_form[set_albumName]=7 \
  -F g2_form[caption]=Seed -F g2_authToken="$token" -F "g2_userfile=@$here/fuzz_answers.cpp"
save g2-new-album-refused "$g2" "${form[@]}" -F g2_form[cmd]=new-album \
  -F g2_form[set_albumName]=999999 -F g2_authToken="$token"
save g2-unknown-command "$g2" "${form[@]}" -F g2_form[cmd]=nothing
save g2-front-page "$g2"

start piwigo 18732
ws="http://127.0.0.1:18732/piwigo/ws.php?format=json&method"
rm -f "$jar"
save pwg-status "$ws=pwg.session.getStatus" -X POST
save pwg-login-refused "$ws=pwg.session.login" -d username=demo -d password=wrong
save pwg-login "$ws=pwg.session.login" -d username=demo -d password=demo
save pwg-status-admin "$ws=pwg.session.getStatus" -X POST
save pwg-albums "$ws=pwg.categories.getList" -d recursive=true -d fullname=false
save pwg-tags "$ws=pwg.tags.getAdminList" -X POST
save pwg-unknown-method "$ws=pwg.nothing" -X POST
ls "$seeds"
