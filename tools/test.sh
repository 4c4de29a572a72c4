#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: the normal
# build (warnings are errors), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the 32-bit engine's calling conventions under
# qemu-i386, every fuzzer of fuzz/targets.txt for a bounded time, the
# formatting of the tree and a configure run of every option combination.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
kovra_install_deps

jobs=$(nproc)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

# Runs ctest with the given preset and keeps its closing count.
run_ctest() {
  ctest --preset "$1" -j "$jobs" | tee -a "$summary"
}

echo "== Formatting (.clang-format)"
git ls-files -z '*.cpp' '*.h' '*.c' ':!:tests/data/**' | xargs -0 clang-format --dry-run -Werror

echo "== Every option combination configures"
matrix=$(mktemp -d)
for option in KOVRA_WITH_CLI KOVRA_WITH_WINDOWS KOVRA_WITH_EDITOR KOVRA_WITH_HTTP; do
  cmake -S . -B "$matrix/$option" -G Ninja -D"$option"=OFF >"$matrix/log" 2>&1 ||
    { cat "$matrix/log"; echo "configure with $option=OFF failed"; exit 1; }
  echo "$option=OFF configures"
done
rm -rf "$matrix"

echo "== Build and test (RelWithDebInfo)"
cmake --preset default
cmake --build --preset default -j "$jobs"
run_ctest default

echo "== Recorded cases of the example library (kovra test)"
build/default/cli/kovra test --scripts examples/Scripts

echo "== Build and test under ASan + UBSan"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
run_ctest asan

echo "== 32-bit x86 engine and host under qemu-i386"
cmake --preset i386
cmake --build --preset i386 -j "$jobs"
run_ctest i386

echo "== Fuzzers (fuzz/targets.txt)"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work" "$summary"' EXIT
# Inputs that make a fuzzer fail are kept here for a look afterwards.
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
# One line of targets.txt; writes $work/RUN.log and $work/RUN.rc.
fuzz_one() {
  local run=$1 target=$2 seeds=$3
  shift 3
  local corpus="$work/$run"
  mkdir -p "$corpus"
  if [ "$seeds" != "-" ]; then cp -r "fuzz/$seeds/." "$corpus/"; fi
  if "build/fuzz/fuzz/$target" -max_total_time="${KOVRA_FUZZ_SECONDS:-60}" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$@" "$corpus" \
    >"$work/$run.log" 2>&1; then
    echo 0 >"$work/$run.rc"
  else
    echo 1 >"$work/$run.rc"
  fi
}
# The runs are single-threaded: as many at once as there are cores.
run=0
while read -r target seeds options; do
  case "$target" in ''|'#'*) continue ;; esac
  run=$((run + 1))
  echo "$target $options" >"$work/$run.title"
  # shellcheck disable=SC2086
  fuzz_one "$run" "$target" "$seeds" $options </dev/null &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done < fuzz/targets.txt
wait
fuzz_failed=0
for ((r = 1; r <= run; r++)); do
  echo "-- $(cat "$work/$r.title")"
  if [ "$(cat "$work/$r.rc" 2>/dev/null)" = 0 ]; then
    tail -n 12 "$work/$r.log"
  else
    tail -n 60 "$work/$r.log"
    echo "fuzzer $(cut -d' ' -f1 "$work/$r.title") failed"
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" = 0 ] || exit 1

# One closing line for every test run above.
awk '/tests failed out of/ { failed += $4; total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$summary"
