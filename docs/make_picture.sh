#!/usr/bin/env bash
# Makes docs/example.png, the README's picture: the bundled example's merge
# file beside the sheet it makes, enlarged, every cel's rectangle from the
# include file outlined and named. Runs the example first; needs ImageMagick
# and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target plenkart >/dev/null
(cd examples && ../build/plenkart hero.mrg >/dev/null)

scale=4
# ImageMagick 6's own binary, not a wrapper of the same name earlier on PATH.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
# Each cel's four constants become a rectangle and its name, drawn.
draw=$(tr -d '\r' < build/hero.INC | awk -v s=$scale '
  /_CEL_[0-9]+_LEFT/   { l = $3 + 0; n = $1; sub(/_LEFT$/, "", n) }
  /_CEL_[0-9]+_TOP/    { t = $3 + 0 }
  /_CEL_[0-9]+_WIDTH/  { w = $3 + 0 }
  /_CEL_[0-9]+_HEIGHT/ { h = $3 + 0
    printf "stroke #ff00ff fill none rectangle %d,%d %d,%d ", l * s, t * s, (l + w) * s - 1, (t + h) * s - 1
    printf "stroke none fill white text %d,%d \x27%s\x27 ", l * s + 4, (t + h) * s - 6, n }')
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$convert" build/hero.TGA -auto-orient -filter point -resize "$((scale * 100))%" \
  -font "$font" -pointsize 11 -strokewidth 2 -draw "$draw" "$tmp/sheet.png"
height=$("$convert" "$tmp/sheet.png" -format '%h' info:)
"$convert" -background '#f4f4f4' -fill '#202020' -font "$font" -pointsize 13 \
  label:"$(tr -d '\r' < examples/hero.mrg)" -bordercolor '#f4f4f4' -border 12 \
  -gravity north -extent "x$height" "$tmp/merge.png"
"$convert" -background white -font "$font" -pointsize 22 -fill '#606060' \
  -size "48x$height" -gravity center label:'→' "$tmp/arrow.png"
"$convert" "$tmp/merge.png" "$tmp/arrow.png" "$tmp/sheet.png" -background white \
  -gravity center +append -define png:exclude-chunks=date,time -strip docs/example.png
echo "wrote docs/example.png"
