#!/usr/bin/env bash
# Runs the model checks on the example survey with the installed vexmont command: checks the
# drawing, draws the points' outline, builds the model, checks its faces,
# marks its summits and pits, writes its statistics and turns it into a
# solid, then draws a picture.
#   examples/run_checks_example.sh [OUTPUT_FOLDER]   (default: ./checks-output)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$PWD/checks-output}"
vexmont="${VEXMONT:-vexmont}"
mkdir -p "$out"
cp "$here/survey.dxf" "$out/survey.dxf"

mode=(--batch)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${VEXMONT_UI:-}" ]; then mode=(); fi

# The survey first: points closer than 5 cm, crossing break lines.
"$vexmont" settings verifdessin --set points=1 --set checkpdoub=1 --set rayrech=0.05 --set keepbas=1 \
  --set markpoint=1 --set checkinterpol=1 --set markint=1 --set taillemark=15 >/dev/null
"$vexmont" verify "$out/survey.dxf" "${mode[@]}"
# The outline of the points, dug until no edge is longer than 250 m.
"$vexmont" settings contourmnt --set points=1 --set calquecont=CONTOUR >/dev/null
"$vexmont" outline "$out/survey.dxf" "${mode[@]}" --max-edge 250

"$vexmont" settings triangulation \
  --set cbSelPoints=1 --set points=1 --set cbFiltCalqPoints=1 --set edCalqPoints=TOPO_POINTS \
  --set cbSelRup=1 --set cbFiltCalqRup=1 --set edCalqRup=BREAKLINES \
  --set cbUseCont=1 --set cbUseTrous=1 --set edCalqTri=MNT --set cbDelCalq=1 --set cbRapport=0 >/dev/null
"$vexmont" triangulate "$out/survey.dxf" "${mode[@]}" --outline-layer OUTLINE --hole-layer HOLES

# Faces steeper than 60 %, then the summits and pits in circles of 25 m.
"$vexmont" settings controlemnt --set calque1=MNT --set superpose=1 --set pentemax=1 --set pentemaxval=60 \
  --set calque=MNT_ERREURS >/dev/null
"$vexmont" check "$out/survey.dxf" "${mode[@]}"
"$vexmont" settings pthautbas --set calque1=MNT --set chhaut=1 --set chbas=1 --set rayon=25 --set effcalq=1 >/dev/null
"$vexmont" summits "$out/survey.dxf" "${mode[@]}"
"$vexmont" settings stats --set calque1=MNT --set ecritfic=1 >/dev/null
"$vexmont" stats "$out/survey.dxf" "${mode[@]}"
"$vexmont" settings acis --set calque1=MNT --set volunique=1 >/dev/null
"$vexmont" solid "$out/survey.dxf" "${mode[@]}" --base 250 -o "$out/survey_solid.stl"
"$vexmont" render "$out/survey.dxf" -o "$out/survey_checks.png"
echo "Drawing:    $out/survey.dxf"
echo "Statistics: $out/survey_faces.txt"
echo "Solid:      $out/survey_solid.stl"
echo "Picture:    $out/survey_checks.png"
