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
        awk -F, -v c="$c" -v n="$n" 'NR > 1 && $1 ~ /BM_/ { print c, n, $3, $0 }' >>"$out" || true
    done
  done
  echo "round $r done, load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
/usr/bin/python3 - "$out" <<'PY'
import csv, statistics, sys
rows = {}
mem = {}
for line in open(sys.argv[1]):
    case, n, ms, raw = line.split(" ", 3)
    rec = next(csv.reader([raw]))
    rows.setdefault((case, int(n)), []).append(float(ms))
    # counters follow the fixed columns: points, triangles, peak_B_per_point (alphabetical)
    mem.setdefault((case, int(n)), []).append(rec)
print(f"{'case':<16}{'points':>10}{'median ms':>12}{'x CGAL':>8}{'B/point':>9}  runs")
for (case, n) in sorted(rows, key=lambda k: (k[1], k[0])):
    med = statistics.median(rows[(case, n)])
    ref = rows.get(("CgalInsert", n))
    ratio = med / statistics.median(ref) if ref else float("nan")
    recs = mem[(case, n)]
    bpp = statistics.median(float(r[10]) for r in recs) if len(recs[0]) > 10 and recs[0][10] else float("nan")
    print(f"{case:<16}{n:>10}{med:>12.0f}{ratio:>8.2f}{bpp:>9.0f}  {len(rows[(case, n)])}")
PY
rm -f "$out"
