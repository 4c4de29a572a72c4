#!/bin/sh
# The engine against the Lua 5.4 peer, measured in one run on one machine:
# builds the release preset, writes the shared perf inputs (once), times the
# link walk (1 MB, 10 MB), title + strip tags (1 MB) and trimhtm in both,
# prints engine/Lua ratios of the median CPU times, and compares the peak
# memory of `kovra run` over the 10 MB page with Lua doing the same walk.
# Skips with a message when the shared perf folder or lua5.4 is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
perf="$root/../shared/perf"
iterations=${1:-15}
if [ ! -f "$perf/gen_data.py" ]; then
  echo "peer.sh skipped: no shared perf folder at $perf"
  exit 0
fi
if ! command -v lua5.4 >/dev/null 2>&1; then
  echo "peer.sh skipped: lua5.4 is not installed"
  exit 0
fi
cd "$root"
cmake --preset release >/dev/null
cmake --build build/release --target PeerBench kovra -j2 >/dev/null
data="$root/build/release/perf-data"
if [ ! -f "$data/page_10m.html" ]; then
  mkdir -p "$data"
  python3 "$perf/gen_data.py" "$data" >/dev/null
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
lua5.4 "$perf/lua_peer.lua" find A "$data/page_1m.html" "$iterations" >>"$out"
lua5.4 "$perf/lua_peer.lua" find A "$data/page_10m.html" $((iterations / 3 + 1)) >>"$out"
lua5.4 "$perf/lua_peer.lua" find B "$data/page_1m.html" "$iterations" >>"$out"
build/release/bench/PeerBench "$data" "$iterations" >>"$out"

# Peak resident memory (KB) of the same walk over a page, in kovra and in Lua;
# over a 2-byte page it is what each costs before any data.
peak_kb() {
  { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -1
}
tiny="$data/page_2b.html"
printf 'hi' >"$tiny"
kovra_kb=$(peak_kb build/release/cli/kovra run "$perf/linkwalk.ks" "$data/page_10m.html")
lua_kb=$(peak_kb lua5.4 "$perf/lua_peer.lua" find A "$data/page_10m.html" 1)
kovra_base_kb=$(peak_kb build/release/cli/kovra run "$perf/linkwalk.ks" "$tiny")
lua_base_kb=$(peak_kb lua5.4 "$perf/lua_peer.lua" find A "$tiny" 1)

python3 - "$out" "$kovra_kb" "$lua_kb" "$kovra_base_kb" "$lua_base_kb" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.startswith("{")]
lua = {}
kovra = {}
for r in rows:
    if r.get("peer", "").startswith("lua"):
        lua[(r["task"], r["file"].split("/")[-1])] = statistics.median(r["times_ms"])
    elif r.get("peer") == "kovra":
        kovra[(r["task"], r["file"])] = r["median_ms"]
    elif "trimhtm_gb_per_s" in r:
        print(f"trimhtm alone: {r['trimhtm_gb_per_s']:.2f} GB/s (1 MB page, decoded)")
for key, name in [(("A", "page_1m.html"), "link walk 1 MB"), (("A", "page_10m.html"), "link walk 10 MB"),
                  (("B", "page_1m.html"), "title + strip tags 1 MB")]:
    if key in lua and key in kovra:
        print(f"{name}: kovra {kovra[key]:.2f} ms, lua {lua[key]:.2f} ms, ratio {kovra[key] / lua[key]:.2f}")
if ("A", "page_1m.html") in kovra and ("A", "page_10m.html") in kovra:
    print(f"link walk 10 MB / 1 MB (kovra): {kovra[('A', 'page_10m.html')] / kovra[('A', 'page_1m.html')]:.1f}x")
k, l = int(sys.argv[2]), int(sys.argv[3])
print(f"peak memory over the 10 MB page: kovra run {k / 1024:.1f} MB, lua {l / 1024:.1f} MB, ratio {k / l:.2f}")
kb, lb = int(sys.argv[4]), int(sys.argv[5])
print(f"peak memory over a 2-byte page: kovra run {kb / 1024:.1f} MB, lua {lb / 1024:.1f} MB")
PY
