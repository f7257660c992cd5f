#!/usr/bin/env bash
# Makes the app's icons again from the front end's logo (frontend/public/vantoro.svg); the results are committed, so
# only this script needs the tools: librsvg2-bin (rsvg-convert), imagemagick (convert) and icnsutils (png2icns).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
logo="$here/../../../frontend/public/vantoro.svg"

for tool in rsvg-convert convert png2icns; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install librsvg2-bin imagemagick icnsutils" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every size is drawn from the vector logo, never scaled from another picture.
render() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio --output "$2" "$logo"; }

render 32 "$here/32x32.png"
render 128 "$here/128x128.png"
render 256 "$here/128x128@2x.png"

# The executable's icon group: nine sizes at 32 bits per pixel (alpha kept), without time stamps so that running
# this again changes nothing.
ico_sizes=(16 20 24 32 40 48 64 128 256)
ico_parts=()
for size in "${ico_sizes[@]}"; do
  render "$size" "$work/$size.png"
  ico_parts+=("$work/$size.png")
done
convert "${ico_parts[@]}" -define png:exclude-chunks=date,time -define bmp:format=bmp4 "$here/icon.ico"

# png2icns takes the sizes that an icns file holds as true colour with a mask.
icns_parts=()
for size in 16 32 128 256 512; do
  render "$size" "$work/icns-$size.png"
  icns_parts+=("$work/icns-$size.png")
done
png2icns "$here/icon.icns" "${icns_parts[@]}" >/dev/null
