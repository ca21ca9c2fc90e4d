#!/usr/bin/env bash
# Draws the tray glyphs and the application icons into icons/ with ImageMagick.
# Linux panels do not tint tray icons, and they come dark or light: the tray glyphs are
# white with a dark outline and dark dots, so they read on both. The application icon is a
# green rounded square with a white speech bubble.
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/icons}"
mkdir -p "$out"

# A speech bubble: a rounded body with a tail at the lower left, in a box of `size`
# pixels whose upper-left corner is (x, y). Prints ImageMagick draw primitives.
bubble() {
  local x=$1 y=$2 size=$3
  awk -v x="$x" -v y="$y" -v s="$size" 'BEGIN {
    bx0 = x; by0 = y; bx1 = x + s; by1 = y + s * 0.74; r = s * 0.24
    printf "roundrectangle %.2f,%.2f %.2f,%.2f %.2f,%.2f ", bx0, by0, bx1, by1, r, r
    printf "polygon %.2f,%.2f %.2f,%.2f %.2f,%.2f", \
      x + s * 0.18, by1 - s * 0.06, x + s * 0.10, y + s, x + s * 0.46, by1 - s * 0.02
  }'
}

# Three dots inside the bubble, in `colour`.
dots() {
  local x=$1 y=$2 size=$3
  awk -v x="$x" -v y="$y" -v s="$size" 'BEGIN {
    cy = y + s * 0.37; r = s * 0.075
    for (i = 0; i < 3; i++) {
      cx = x + s * (0.28 + 0.22 * i)
      printf "circle %.2f,%.2f %.2f,%.2f ", cx, cy, cx + r, cy
    }
  }'
}

# The tray glyph: the bubble in white over the same shape drawn thicker in a dark colour,
# which makes the outline; the three dots in the dark colour. The unread dot is red (at
# least 3:1 against both dark and light panels) in the same outline.
tray() {
  local file=$1 x=$2 y=$3 size=$4 with_dot=$5
  local dark="#141414" outline=3.2 dot="circle 29,7 29,1.9"
  local args=(-fill "$dark" -stroke "$dark" -strokewidth "$outline" -draw "$(bubble "$x" "$y" "$size")"
    -stroke none -fill white -draw "$(bubble "$x" "$y" "$size")"
    -fill "$dark" -draw "$(dots "$x" "$y" "$size")")
  if [[ $with_dot == yes ]]; then
    args+=(-fill "$dark" -stroke "$dark" -strokewidth "$outline" -draw "$dot"
      -stroke none -fill "#e53935" -draw "$dot")
  fi
  convert -size 36x36 xc:none "${args[@]}" -define png:color-type=6 "PNG32:$file"
}

app_icon() {
  local file=$1 px=$2
  local s m r
  s=$(awk -v p="$px" 'BEGIN { printf "%.2f", p * 0.56 }')
  m=$(awk -v p="$px" 'BEGIN { printf "%.2f", p * 0.22 }')
  r=$(awk -v p="$px" 'BEGIN { printf "%.2f", p * 0.22 }')
  local edge=$((px - 1))
  convert -size "${px}x${px}" xc:none \
    -fill "#25a55f" -draw "roundrectangle 0,0 $edge,$edge $r,$r" \
    -fill white -draw "$(bubble "$m" "$m" "$s")" \
    -fill "#25a55f" -draw "$(dots "$m" "$m" "$s")" \
    -define png:color-type=6 "PNG32:$file"
}

tray "$out/tray-normal.png" 3.5 4 29 no
tray "$out/tray-unread.png" 2.5 11 22 yes
app_icon "$out/32x32.png" 32
app_icon "$out/128x128.png" 128
app_icon "$out/128x128@2x.png" 256
