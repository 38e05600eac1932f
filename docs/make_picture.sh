#!/usr/bin/env bash
# Makes docs/example.png, the README's picture: the bundled example's merged
# image, enlarged, with every cel's rectangle from the include file outlined.
# Runs the example first; needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target plenkart >/dev/null
(cd examples && ../build/plenkart hero.mrg >/dev/null)

scale=4
# ImageMagick 6's own binary, not a wrapper of the same name earlier on PATH.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
# Each cel's four constants become one "rectangle x0,y0 x1,y1" draw command.
draw=$(tr -d '\r' < build/hero.INC | awk -v s=$scale '
  /_CEL_[0-9]+_LEFT/   { l = $3 + 0 }
  /_CEL_[0-9]+_TOP/    { t = $3 + 0 }
  /_CEL_[0-9]+_WIDTH/  { w = $3 + 0 }
  /_CEL_[0-9]+_HEIGHT/ { h = $3 + 0
    printf "rectangle %d,%d %d,%d ", l * s, t * s, (l + w) * s - 1, (t + h) * s - 1 }')
"$convert" build/hero.TGA -auto-orient -filter point -resize "$((scale * 100))%" \
  -fill none -stroke '#ff00ff' -strokewidth 2 -draw "$draw" \
  -define png:exclude-chunks=date,time -strip docs/example.png
echo "wrote docs/example.png"
