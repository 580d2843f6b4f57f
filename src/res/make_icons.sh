#!/bin/sh
# Draws the application icon, a pinhole camera with its viewing frustum, at 16 x 16 and 32 x 32
# pixels as 24-bit PNGs (no alpha). Needs ImageMagick's convert. Run from any directory:
#   sh src/res/make_icons.sh
set -eu
cd "$(dirname "$0")"

# The 32 x 32 drawing; the 16 x 16 one is the same glyph scaled by one half.
draw() {
  size=$1
  out=$2
  s() { echo $(($1 * size / 32)); }
  convert -size "${size}x${size}" xc:'#1e3a5f' \
    -fill '#f2c14e' -stroke none \
    -draw "polygon $(s 14),$(s 16) $(s 31),$(s 4) $(s 31),$(s 28)" \
    -fill '#e8eef5' \
    -draw "rectangle $(s 2),$(s 9) $(s 16),$(s 23)" \
    -fill '#1e3a5f' \
    -draw "circle $(s 9),$(s 16) $(s 12),$(s 16)" \
    -fill '#e8eef5' \
    -draw "rectangle $(s 4),$(s 6) $(s 8),$(s 8)" \
    -define png:color-type=2 -define png:bit-depth=8 -strip "PNG24:$out"
}

draw 32 quorvista_32.png
draw 16 quorvista_16.png
