#!/usr/bin/env bash
# Water on a site made from real elevation data: drop paths from a few
# points, the water lines of a level 8 m above a pick, and the crossing
# lines of the ground with a design platform, with pictures, using the
# installed vexmont command.
#   examples/run_hydrology_example.sh [OUTPUT_FOLDER]      (default: ./example-output)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$PWD/example-output}"
vexmont="${VEXMONT:-vexmont}"
mkdir -p "$out"
/usr/bin/python3 "$here/make_volumes_example.py" -o "$out/site.dxf" >/dev/null

mode=(--batch)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${VEXMONT_UI:-}" ]; then mode=(); fi

"$vexmont" settings ecoulement --set calque1=GROUND --set calquelig=FLOW --set effcalqlig=1 >/dev/null
"$vexmont" settings inonde --set calque1=GROUND --set calquelig=WATER --set effcalqlig=1 >/dev/null
"$vexmont" settings intermnt --set calque1=GROUND --set calque2=DESIGN --set calquelig=CROSSING \
  --set lig2d=0 --set lig3d=1 >/dev/null

cp "$out/site.dxf" "$out/site_flow.dxf"
"$vexmont" flow "$out/site_flow.dxf" "${mode[@]}" --at 1000300,2000300 --at 1001400,2000500 --at 1000500,2000900
"$vexmont" render "$out/site_flow.dxf" -o "$out/site_flow.png" --layers GROUND,FLOW

cp "$out/site.dxf" "$out/site_flood.dxf"
"$vexmont" flood "$out/site_flood.dxf" "${mode[@]}" --at 1000300,2000300 --height 8
"$vexmont" render "$out/site_flood.dxf" -o "$out/site_flood.png" --layers GROUND,WATER

cp "$out/site.dxf" "$out/site_crossing.dxf"
"$vexmont" intersect "$out/site_crossing.dxf" "${mode[@]}"
"$vexmont" render "$out/site_crossing.dxf" -o "$out/site_crossing.png" --layers GROUND,DESIGN,CROSSING
echo "Pictures: $out/site_flow.png $out/site_flood.png $out/site_crossing.png"
