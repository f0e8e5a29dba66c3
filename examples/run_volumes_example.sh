#!/usr/bin/env bash
# Volumes on a site made from real elevation data: the volume of the ground
# above and below a level, and the cut and fill between the ground and a
# design platform (raw, then balanced), with pictures, using the installed
# vexmont command.
#   examples/run_volumes_example.sh [OUTPUT_FOLDER]      (default: ./example-output)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$PWD/example-output}"
vexmont="${VEXMONT:-vexmont}"
mkdir -p "$out"
/usr/bin/python3 "$here/make_volumes_example.py" -o "$out/site.dxf" >/dev/null

mode=(--batch)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${VEXMONT_UI:-}" ]; then mode=(); fi

# Zones in red (above / cut), blue (below / fill) and green (level), the
# crossing lines in 3D, each on a layer of its own, emptied before a run.
"$vexmont" settings volumes --set calque1=GROUND --set crecol=1 --set calquecol=VOLUME_ZONES \
  --set ncoul0=1 --set ncoul1=5 --set ncoul2=3 --set effcalqcol=1 \
  --set crelig=1 --set calquelig=VOLUME_LINES --set lig2d=0 --set lig3d=1 --set effcalqlig=1 >/dev/null
"$vexmont" settings cubatures --set crecol=1 --set calquecol=CUTFILL_ZONES \
  --set ncoul0=1 --set ncoul1=5 --set ncoul2=3 --set effcalqcol=1 \
  --set crelig=1 --set calquelig=CUTFILL_LINES --set lig2d=0 --set lig3d=1 --set effcalqlig=1 >/dev/null

cp "$out/site.dxf" "$out/site_volume.dxf"
"$vexmont" volume "$out/site_volume.dxf" "${mode[@]}" --plane 380
"$vexmont" render "$out/site_volume.dxf" -o "$out/site_volume.png" --layers VOLUME_ZONES,VOLUME_LINES

cp "$out/site.dxf" "$out/site_cutfill.dxf"
"$vexmont" cutfill "$out/site_cutfill.dxf" "${mode[@]}" --model1-layer GROUND --model2-layer DESIGN --raw
"$vexmont" render "$out/site_cutfill.dxf" -o "$out/site_cutfill.png" --layers CUTFILL_ZONES,CUTFILL_LINES

cp "$out/site.dxf" "$out/site_balanced.dxf"
"$vexmont" cutfill "$out/site_balanced.dxf" "${mode[@]}" --balance --tolerance 1
"$vexmont" render "$out/site_balanced.dxf" -o "$out/site_balanced.png" --layers CUTFILL_ZONES,CUTFILL_LINES
echo "Reports:  $out/site_volume_volume.txt $out/site_cutfill_cutfill.txt $out/site_balanced_cutfill.txt"
echo "Pictures: $out/site_volume.png $out/site_cutfill.png $out/site_balanced.png"
