#!/usr/bin/env bash
# Builds the terrain model and the contour lines of the example survey and
# draws a picture of it, with the installed vexmont command.
#   examples/run_example.sh [OUTPUT_FOLDER]      (default: ./example-output)
# Dialogs are real windows when a display is available; without one the
# choices set below are used as they are.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$PWD/example-output}"
vexmont="${VEXMONT:-vexmont}"
mkdir -p "$out"
# The example stays as shipped: the work happens on a copy.
cp "$here/survey.dxf" "$out/survey.dxf"

mode=(--batch)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${VEXMONT_UI:-}" ]; then mode=(); fi

# What a surveyor would pick in the triangulation dialog: the survey points
# and break lines by layer, the outline and the pond as a hole, the faces on
# layer MNT.
"$vexmont" settings triangulation \
  --set cbSelPoints=1 --set points=1 --set cbFiltCalqPoints=1 --set edCalqPoints=TOPO_POINTS \
  --set cbSelRup=1 --set cbFiltCalqRup=1 --set edCalqRup=BREAKLINES \
  --set cbUseCont=1 --set cbUseTrous=1 --set edCalqTri=MNT --set cbDelCalq=1 --set cbRapport=0 >/dev/null
# Two contour orders: index contours every 25 m, intermediate ones every 5 m.
"$vexmont" settings 'courbes\modeles' \
  --set "Exemple 25/5=1|25.000|CN_MAITRESSES|1|0.500|1|5.000|CN_INTERMEDIAIRES|8|0.000|0|1.000|cdn|3|0.000|0|1.000|cdn|4|0.000|0|1.000|cdn|5|0.000|" >/dev/null
# The dialog remembers the model last used once it has been confirmed; before
# that it opens on the first model by name, which is this one.
"$vexmont" settings courbes --set "modele=Exemple 25/5" >/dev/null 2>&1 || true
"$vexmont" settings selectionmnt --set calque1=MNT >/dev/null

"$vexmont" triangulate "$out/survey.dxf" "${mode[@]}" --outline-layer OUTLINE --hole-layer HOLES
"$vexmont" contours "$out/survey.dxf" "${mode[@]}" --faces-layer MNT
"$vexmont" render "$out/survey.dxf" -o "$out/survey.png"

# The model painted in ten altitude classes with its legend, an arrow down
# the slope of every face, and a 50 m mesh with its altitudes as a GeoTIFF.
# The arrows' classes are equal ranges up to the slope that leaves the
# steepest 5% of the faces (the scarps along the break lines, up to 700%)
# to the last class: ten equal ranges over the whole span would put nearly
# every face in the first.
"$vexmont" settings coloration --set calque=COLORATION --set effcalqcol=1 --set insleg=1 >/dev/null
"$vexmont" settings fpentes --set calque=FLECHES --set echfleche=40 --set effcalq=1 \
  --set rbLibre=0 --set rbInterv=1 --set rbQuant=0 --set pcent=5 >/dev/null
"$vexmont" settings mailles --set calque=MAILLE --set m2x=50 --set m2y=50 >/dev/null
"$vexmont" colour "$out/survey.dxf" "${mode[@]}" --by altitude --faces-layer MNT
"$vexmont" arrows "$out/survey.dxf" "${mode[@]}" --faces-layer MNT
"$vexmont" mesh "$out/survey.dxf" "${mode[@]}" --faces-layer MNT --geotiff "$out/survey_grid.tif"
"$vexmont" render "$out/survey.dxf" -o "$out/survey_colour.png" --layers COLORATION,BREAKLINES,OUTLINE
"$vexmont" render "$out/survey.dxf" -o "$out/survey_arrows.png" --layers FLECHES,OUTLINE --dpi 250
"$vexmont" render "$out/survey.dxf" -o "$out/survey_mesh.png" --layers MAILLE,OUTLINE
echo "Drawing with the model and its contours: $out/survey.dxf"
echo "Triangulation log:                       $out/survey_log.txt"
echo "Picture:                                 $out/survey.png"
echo "Colouring, arrows, mesh:                 $out/survey_colour.png, survey_arrows.png, survey_mesh.png"
echo "Mesh altitudes (GeoTIFF):                $out/survey_grid.tif"
