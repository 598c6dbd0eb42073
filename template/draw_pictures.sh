#!/usr/bin/env bash
# Draws the wizard's pictures into template/Binary with ImageMagick: the
# banner across the top of the inner pages (bannrbmp.bmp) and the picture of
# the first and last pages (dlgbmp.bmp). The files are committed; run this
# again only to change the design. Sizes are the controls' sizes in pixels
# at 96 dpi (374 x 44 and 374 x 234 dialog units); the installer stretches
# them to other resolutions. They are plain uncompressed bitmaps (BMP3) of
# 256 colours, which the installer's Bitmap controls load, at a third of
# the bytes of full colour: every package carries them.
set -euo pipefail
cd "$(dirname "$0")/Binary"
convert=convert
command -v magick >/dev/null && convert="magick"

mark() {  # three overlapping tiles, the product-neutral mark, at x,y with size s
  local x=$1 y=$2 s=$3 a=$4
  local d=$((s * 2 / 3))
  echo "fill rgba(255,255,255,$a) roundrectangle $x,$y $((x + s)),$((y + s)) 4,4" \
       "fill rgba(255,196,64,0.85) roundrectangle $((x + d)),$((y + d / 2)) $((x + d + s)),$((y + d / 2 + s)) 4,4" \
       "fill rgba(255,255,255,0.55) roundrectangle $((x + d / 2)),$((y + d)) $((x + d / 2 + s)),$((y + d + s)) 4,4"
}

# Banner: white where the page's title and description stand (up to 305
# dialog units, 407 pixels, where a page's description ends, so that a
# long product name wrapped there never runs over the colour), a narrow
# band of colour with the mark on the right.
$convert -size 499x59 xc:white \
  \( -size 55x59 gradient:'#1f6f8b'-'#2a9d8f' \) -geometry +444+0 -composite \
  \( -size 59x25 gradient:white-'#1f6f8b' -rotate -90 \) -geometry +419+0 -composite \
  -draw "$(mark 453 14 18 0.9)" \
  -fill '#e9c46a' -draw "rectangle 0,56 499,58" \
  -colors 256 -type Palette -compress None BMP3:bannrbmp.bmp

# Page picture: a column of colour on the left, white behind the texts.
$convert -size 499x312 xc:white \
  \( -size 165x312 gradient:'#1f6f8b'-'#2a9d8f' \) -geometry +0+0 -composite \
  -draw "$(mark 48 40 40 0.9)" \
  -fill '#e9c46a' -draw "rectangle 165,0 168,312" \
  -fill 'rgba(255,255,255,0.18)' -draw "circle 40,290 40,210" -draw "circle 150,250 150,215" \
  -colors 256 -type Palette -compress None BMP3:dlgbmp.bmp
