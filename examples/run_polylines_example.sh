#!/usr/bin/env bash
# Cleans up the field line work of examples/broken_polylines.dxf with the
# installed vexmont command, as a surveyor would: repeated vertices out,
# the pieces joined into whole lines, their vertices snapped onto the
# surveyed points (which gives them the points' altitudes), the vertices
# that the snapping made repeat taken out, then a model from the points and
# the planned track draped on it as 3D polylines; pictures before and after.
#   examples/run_polylines_example.sh [OUTPUT_FOLDER]   (default: ./polylines-output)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$PWD/polylines-output}"
vexmont="${VEXMONT:-vexmont}"
mkdir -p "$out"
cp "$here/broken_polylines.dxf" "$out/broken_polylines.dxf"
dxf="$out/broken_polylines.dxf"

mode=(--batch)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${VEXMONT_UI:-}" ]; then mode=(); fi

"$vexmont" render "$dxf" -o "$out/before.png"
# Vertices within a millimetre of the one before them are repeats.
"$vexmont" settings epurer --set precisepu=0.00100 >/dev/null
"$vexmont" thin "$dxf" "${mode[@]}" --layer LINEWORK
# Pieces whose ends are within a tenth of a millimetre are one line.
"$vexmont" settings joint3d --set precis=0.00010 --set modejonction=0 >/dev/null
"$vexmont" join "$dxf" "${mode[@]}" --layer LINEWORK
# A vertex within 10 cm of a surveyed point stands for it.
"$vexmont" settings reposition --set points=1 --set blocs=0 --set pointsblocs=0 --set rayrech=0.100 >/dev/null
"$vexmont" snap "$dxf" "${mode[@]}" --layer LINEWORK --points-layer TOPO_POINTS
"$vexmont" thin "$dxf" "${mode[@]}" --layer LINEWORK

"$vexmont" settings triangulation \
  --set cbSelPoints=1 --set points=1 --set cbFiltCalqPoints=1 --set edCalqPoints=TOPO_POINTS \
  --set cbSelRup=0 --set cbUseCont=0 --set cbUseTrous=0 --set edCalqTri=MNT --set cbDelCalq=1 --set cbRapport=0 >/dev/null
"$vexmont" triangulate "$dxf" "${mode[@]}"
# Arcs cut into chords within a centimetre of them.
"$vexmont" settings pol2d3d --set calque=TRACK_3D --set fleche=0.01000 >/dev/null
"$vexmont" to3d "$dxf" "${mode[@]}" --layer PLAN --faces-layer MNT
"$vexmont" render "$dxf" -o "$out/after.png" --layers TOPO_POINTS,LINEWORK,TRACK_3D
echo "Drawing with the joined lines and the 3D track: $dxf"
echo "Pictures:                                       $out/before.png, $out/after.png"
