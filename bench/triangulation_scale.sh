#!/usr/bin/env bash
# Triangulation at 1M, 4M and 10M uniform points beside CGAL's insertion:
# each case in a process of its own (peak memory is process-wide), rounds
# interleaved so that the load of the machine falls on every case alike;
# medians, ratios against CGAL and peak bytes per point.
#   bench/triangulation_scale.sh [rounds] [sizes...]   (default: 5 rounds; 1000000 4000000 10000000)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/bench/bench_triangulation_scale
rounds=${1:-5}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000000 4000000 10000000)
cases=(CgalInsert Steps113And116 BuildModel Engine)
out=$(mktemp)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; ++r)); do
  for n in "${sizes[@]}"; do
    for c in "${cases[@]}"; do
      "$exe" --benchmark_filter="^BM_${c}/${n}/" --benchmark_format=csv 2>/dev/null |
        /usr/bin/python3 -c '
import csv, json, sys
rows = [r for r in csv.reader(sys.stdin)]
head = next(i for i, r in enumerate(rows) if r and r[0] == "name")
for r in rows[head + 1:]:
    print(json.dumps(dict(zip(rows[head], r))))' >>"$out" || true
    done
  done
  echo "round $r done, load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
/usr/bin/python3 - "$out" <<'PY'
import json, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    r = json.loads(line)
    case, n = r["name"].split("/")[0][3:], int(r["name"].split("/")[1])
    if r.get("error_occurred") == "true":
        print("error:", r["name"], r.get("error_message"))
        continue
    runs.setdefault((case, n), []).append(r)
def med(rs, key):
    vals = [float(r[key]) for r in rs if r.get(key)]
    return statistics.median(vals) if vals else float("nan")
print(f"{'case':<16}{'points':>10}{'median ms':>11}{'x CGAL':>8}{'B/point':>9}{'113 ms':>8}{'116 ms':>8}  runs")
for (case, n) in sorted(runs, key=lambda k: (k[1], k[0])):
    rs = runs[(case, n)]
    ms = med(rs, "real_time")
    ref = runs.get(("CgalInsert", n))
    ratio = ms / med(ref, "real_time") if ref else float("nan")
    print(f"{case:<16}{n:>10}{ms:>11.0f}{ratio:>8.2f}{med(rs, 'peak_B_per_point'):>9.0f}"
          f"{med(rs, 'ms_step113'):>8.0f}{med(rs, 'ms_step116'):>8.0f}  {len(rs)}")
PY
rm -f "$out"
