#!/usr/bin/env bash
# Builds the gallery library, the test servers and the tests that use only them with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (Debug), runs those tests once, then fuzzes
# the answer readers and the album file reader for a fixed time (VELBRIN_FUZZ_SECONDS, 60 by
# default, two thirds for the answers) from the answers of the test servers and albums as the
# program writes them. Any report fails the script. Build folder: $VELBRIN_SANITIZE_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELBRIN_SANITIZE_BUILD_DIR:-build-sanitize}
seconds=${VELBRIN_FUZZ_SECONDS:-60}
tests=(tst_answers tst_httpengine tst_gallerysession tst_piwigoclient tst_piwigoanswer
       tst_piwigoserver)

# -O1, as AddressSanitizer's documentation suggests: at -O0 the tests of large album lists
# alone took over two minutes.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DVELBRIN_SANITIZE=ON -DVELBRIN_FUZZ=ON \
  -DVELBRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}" fuzz_answers fuzz_albumfile

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
regex="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R "$regex"

# The corpus grows in a scratch folder; the committed seeds stay as they are.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
log=$corpus.log
trap 'rm -rf "$corpus" "$log"' EXIT
album_seconds=$((seconds / 3))
fuzz() { # target, seconds, seeds, what
  echo "Fuzzing $4 for $2 s"
  rm -rf "$corpus" && mkdir "$corpus"
  if ! "$build/tests/fuzz/$1" -max_total_time="$2" -max_len=65536 \
       -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$corpus" "$3" >"$log" 2>&1
  then
    cat "$log"
    echo "The fuzz run found a fault; the input that shows it is named above." >&2
    exit 1
  fi
  grep -E '^(INFO: Seed|#[0-9]+\s+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log"
}
fuzz fuzz_answers $((seconds - album_seconds)) tests/fuzz/seeds "the answer readers"
fuzz fuzz_albumfile "$album_seconds" tests/fuzz/album-seeds "the album file reader"
