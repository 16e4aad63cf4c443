#!/usr/bin/env bash
# Draws every picture and icon of the program from the vector sources beside
# this script (ImageMagick draw commands, *.mvg) into res/images/. The results
# are committed, so a build needs no ImageMagick; run this again after changing
# a source. Usage: res/art/draw.sh [output folder]
set -euo pipefail
art=$(cd "$(dirname "$0")" && pwd)
out=${1:-$art/../images}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The colour the button and list drawing treat as see-through.
key='#ff00ff'
# The face of a dark button: soft edges are blended into it before the
# see-through colour takes the rest, so edges stay smooth on the dark theme.
matte='#3c3c3c'
# Pixels less opaque than this become see-through.
cut=45%

# The outline that goes with each fill of palette.mvg.
outline_of() {
  case $1 in
    green) echo '#1f5a14' ;;
    blue) echo '#133d78' ;;
    red) echo '#6e100a' ;;
    gold) echo '#7a5410' ;;
    *) echo '#4a5566' ;;
  esac
}

# Prints the draw commands of a picture made of fragments, each "name" or
# "name:colour" (the colour fills the fragment's @FILL@ and @LINE@).
commands() {
  cat "$art/palette.mvg"
  local fragment name colour
  for fragment in "$@"; do
    name=${fragment%%:*}
    colour=
    [[ $fragment == *:* ]] && colour=${fragment#*:}
    sed -e "s/@FILL@/$colour/g" -e "s/@LINE@/$(outline_of "$colour")/g" "$art/$name.mvg"
  done
}

# render SIZE OUT.png FRAGMENT...: drawn on the 96 px design canvas, then
# scaled down, which smooths every edge.
render() {
  local size=$1 png=$2
  shift 2
  # Pictures larger than the canvas are drawn on a canvas grown by a whole
  # factor, so that they are scaled down too, never up.
  local factor=$(((size + 95) / 96))
  convert -size "$((96 * factor))x$((96 * factor))" xc:none \
    -draw "scale $factor,$factor $(commands "$@")" -resize "${size}x${size}" "$png"
}

# glow IN.png OUT.png: the hot look, a brighter picture in a pale blue halo.
glow() {
  convert \( "$1" -alpha extract -blur 0x1.1 -level 0%,65% \) \
    \( +clone -fill '#bfe4ff' -colorize 100 \) +swap -alpha off \
    -compose CopyOpacity -composite \
    \( "$1" -modulate 112,118 \) -compose Over -composite "$2"
}

# keyed IN.png OUT.bmp: a 24-bit picture with the see-through colour where
# the drawing is (nearly) transparent.
keyed() {
  convert \( "$1" -fill "$key" -colorize 100 -alpha off \) \
    \( "$1" -background "$matte" -alpha remove \) \
    \( "$1" -alpha extract -threshold "$cut" \) \
    -composite -alpha off -type TrueColor "bmp3:$2"
}

# The scales (percent of 96 DPI) every bitmap is drawn at besides 100%: the
# program picks the largest not above the screen's (ui/Dpi.h), so Windows
# display scaling of 125, 150 and 200% gets pictures drawn at their size
# rather than stretched. The 100% pictures stay in images/, the others go to
# images/<percent>/.
scales=(125 150 200)
pct=100
dest=$out
# at N: N pixels at the scale being drawn.
at() { echo $(($1 * pct / 100)); }

# button NORMAL HOT FRAGMENT...: a 24 px button picture and its hot twin.
button() {
  local normal=$1 hot=$2
  shift 2
  render "$(at 24)" "$tmp/$normal.png" "$@"
  glow "$tmp/$normal.png" "$tmp/$hot.png"
  keyed "$tmp/$normal.png" "$dest/$normal.bmp"
  keyed "$tmp/$hot.png" "$dest/$hot.bmp"
}

# icon ID FRAGMENT...: a 32-bit icon with alpha holding the 16 px (small
# icon) and 32 px (large icon) images at every scale.
icon_sizes=(64 48 40 32 24 20 16)
# The program's own icon also holds what Explorer, the taskbar and the
# installer show at large sizes and scales.
app_icon_sizes=(256 "${icon_sizes[@]}")
icon() {
  local id=$1 size images=() sizes=("${icon_sizes[@]}")
  shift
  [ "$id" = 128 ] && sizes=("${app_icon_sizes[@]}")
  for size in "${sizes[@]}"; do
    render "$size" "$tmp/$id-$size.png" "$@"
    images+=("$tmp/$id-$size.png")
  done
  # 8 bits a channel: the 256 px image is stored as PNG, and Windows reads
  # no PNG icon of 16.
  convert "${images[@]}" -depth 8 "$out/$id.ico"
}

# The bitmaps at the scale in pct, into dest.
bitmaps() {
  button 136 137 flip arrow:blue
  button 143 144 power:red
  button 146 148 disc:blue qmark:blue
  button 149 150 house
  button 154 155 arrow:green
  button 159 160 stop:red
  button 164 165 page lines badge:green plus
  button 166 167 page lines badge:red minus
  button 168 169 magnifier
  button 157 158 stack page lines badge:red cross
  button 171 172 disk

  # The list's images, 16 px each, side by side: a ZIP archive (the one every
  # row shows), a folder, a document, a good entry and a damaged one.
  local strip=() n=0 picture
  for picture in "page zipper" "folder:gold" "page lines" "check:green" "page lines badge:red cross"; do
    # shellcheck disable=SC2086 # each picture is a list of fragments
    render "$(at 16)" "$tmp/list$n.png" $picture
    keyed "$tmp/list$n.png" "$tmp/list$n.bmp"
    strip+=("$tmp/list$n.bmp")
    n=$((n + 1))
  done
  convert "${strip[@]}" +append -alpha off -type TrueColor "bmp3:$dest/170.bmp"

  # The About box's OK picture is 20 px.
  render "$(at 20)" "$tmp/156.png" check:green
  keyed "$tmp/156.png" "$dest/156.bmp"

  # The header across the top of every page: the glossy dark band of the
  # look, split in a lighter upper and a darker lower half, a blue rule at the
  # foot, the program's icon and its name. Everything right of the name is
  # plain, so the corner buttons sit on plain band wherever the page ends: a
  # page is 680 pixels wide with the usual dialog font and about 800 with
  # Wine's (at 100%), and the window clips what lies beyond.
  local width half
  width=$(at 1040)
  half=$(at 40)
  render "$(at 56)" "$tmp/logo.png" page zipper plaster
  convert \
    \( -size "${width}x$half" gradient:'#585858'-'#383838' \) \
    \( -size "${width}x$half" gradient:'#1e1e1e'-'#2c2c2c' \) -append \
    -fill '#6aa6e8' -draw "rectangle 0,$(at 77) $((width - 1)),$(($(at 78) - 1))" \
    -fill '#2f6fc0' -draw "rectangle 0,$(at 78) $((width - 1)),$(($(at 80) - 1))" \
    "$tmp/logo.png" -geometry "+$(at 16)+$(at 12)" -compose Over -composite \
    -font DejaVu-Sans-Bold -pointsize "$(at 26)" \
    -fill '#101010' -annotate "+$(at 85)+$(at 43)" 'QuendaTools Zip Repair' \
    -fill '#f4f4f4' -annotate "+$(at 84)+$(at 42)" 'QuendaTools Zip Repair' \
    -font DejaVu-Sans -pointsize "$(at 13)" \
    -fill '#a8cdf2' -annotate "+$(at 86)+$(at 64)" 'Find and recover what is left of damaged ZIP archives' \
    -alpha off -type TrueColor "bmp3:$dest/163.bmp"
}

bitmaps
for pct in "${scales[@]}"; do
  dest=$out/$pct
  mkdir -p "$dest"
  bitmaps
done
pct=100
dest=$out

icon 128 page zipper plaster
icon 141 xmark:silver
icon 142 tile:red xmark:paper
icon 152 bar:silver
icon 153 tile:blue bar:paper
icon 145 disc:blue imark

# Each file must be what the resource script and the drawing code take it for.
expect() {
  local file=$out/$1 want=$2 got
  got=$(file -b "$file")
  if [[ $got != *"$want"* ]]; then
    echo "draw: $file is \"$got\", not \"$want\"" >&2
    exit 1
  fi
}
expect_keyed() {
  local corner
  corner=$(convert "$out/$1" -format '%[hex:p{0,0}]' info:)
  if [ "$corner" != FF00FF ]; then
    echo "draw: $out/$1 has $corner, not the see-through colour, in its corner" >&2
    exit 1
  fi
}
for pct in 100 "${scales[@]}"; do
  folder=
  [ "$pct" = 100 ] || folder=$pct/
  for id in 136 137 143 144 146 148 149 150 154 155 159 160 164 165 166 167 168 169 157 158 171 172; do
    expect "$folder$id.bmp" "Windows 3.x format, $(at 24) x $(at 24) x 24"
    expect_keyed "$folder$id.bmp"
  done
  expect "${folder}156.bmp" "Windows 3.x format, $(at 20) x $(at 20) x 24"
  expect_keyed "${folder}156.bmp"
  expect "${folder}163.bmp" "Windows 3.x format, $(at 1040) x $(at 80) x 24"
  expect "${folder}170.bmp" "Windows 3.x format, $(at 80) x $(at 16) x 24"
  expect_keyed "${folder}170.bmp"
done
pct=100
expect 128.ico '8 icons, 256x256'
for id in 141 142 145 152 153; do
  expect "$id.ico" '7 icons, 64x64, 32 bits/pixel, 48x48, 32 bits/pixel'
done
