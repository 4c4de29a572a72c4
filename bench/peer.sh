#!/bin/sh
# The engine against the Lua 5.4 peer, measured in one run on one machine:
# builds the release preset, writes the shared perf inputs (once), times the
# link walk (1 MB, 10 MB), title + strip tags (1 MB) and trimhtm in both,
# prints engine/Lua ratios of the median CPU times, and compares the peak
# memory of `kovra run` over the 10 MB page with Lua doing the same walk.
# Skips with a message when the shared perf folder or lua5.4 is missing.
#
# usage: bench/peer.sh [ITERATIONS] [ROUNDS]
# Each round starts every program afresh (Lua, then the engine): on a shared
# machine one process can run well slower than the next, so the figures are
# the medians over the rounds, with their range, of each round's medians.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
perf="$root/../shared/perf"
iterations=${1:-15}
rounds=${2:-5}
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
round=1
while [ "$round" -le "$rounds" ]; do
  echo "{\"round\": $round}" >>"$out"
  lua5.4 "$perf/lua_peer.lua" find A "$data/page_1m.html" "$iterations" >>"$out"
  lua5.4 "$perf/lua_peer.lua" find A "$data/page_10m.html" $((iterations / 3 + 1)) >>"$out"
  lua5.4 "$perf/lua_peer.lua" find B "$data/page_1m.html" "$iterations" >>"$out"
  build/release/bench/PeerBench "$data" "$iterations" >>"$out"
  round=$((round + 1))
done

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
rounds = []
for line in open(sys.argv[1]):
    if not line.startswith("{"):
        continue
    r = json.loads(line)
    if "round" in r:
        rounds.append({"lua": {}, "kovra": {}, "trim": None})
    elif r.get("peer", "").startswith("lua"):
        rounds[-1]["lua"][(r["task"], r["file"].split("/")[-1])] = statistics.median(r["times_ms"])
    elif r.get("peer") == "kovra":
        rounds[-1]["kovra"][(r["task"], r["file"])] = r["median_ms"]
    elif "trimhtm_gb_per_s" in r:
        rounds[-1]["trim"] = r["trimhtm_gb_per_s"]


def spread(values, unit=""):
    values = sorted(values)
    m = statistics.median(values)
    return f"{m:.2f}{unit} ({values[0]:.2f}-{values[-1]:.2f})"


print(f"{len(rounds)} rounds; medians over the rounds, range in parentheses")
trims = [r["trim"] for r in rounds if r["trim"] is not None]
if trims:
    print(f"trimhtm alone: {spread(trims, ' GB/s')} (1 MB page, decoded)")
one, ten = ("A", "page_1m.html"), ("A", "page_10m.html")
for key, name in [(one, "link walk 1 MB"), (ten, "link walk 10 MB"), (("B", "page_1m.html"), "title + strip tags 1 MB")]:
    both = [r for r in rounds if key in r["lua"] and key in r["kovra"]]
    if both:
        print(f"{name}: kovra {spread([r['kovra'][key] for r in both], ' ms')}, "
              f"lua {spread([r['lua'][key] for r in both], ' ms')}, "
              f"ratio {spread([r['kovra'][key] / r['lua'][key] for r in both])}")
scaled = [r for r in rounds if one in r["kovra"] and ten in r["kovra"]]
if scaled:
    print(f"link walk 10 MB / 1 MB: kovra {spread([r['kovra'][ten] / r['kovra'][one] for r in scaled], 'x')}, "
          f"lua {spread([r['lua'][ten] / r['lua'][one] for r in scaled if one in r['lua'] and ten in r['lua']], 'x')}")
k, l = int(sys.argv[2]), int(sys.argv[3])
print(f"peak memory over the 10 MB page: kovra run {k / 1024:.1f} MB, lua {l / 1024:.1f} MB, ratio {k / l:.2f}")
kb, lb = int(sys.argv[4]), int(sys.argv[5])
print(f"peak memory over a 2-byte page: kovra run {kb / 1024:.1f} MB, lua {lb / 1024:.1f} MB")
PY
