#!/usr/bin/env bash
# The thumbnailer's whole process against gdk-pixbuf's on a PNG of the same size, as a
# file manager runs them: `vexo-thumbnailer -s 256` on typical corpus pictures (a
# JPEG-band photo and a pixel map), `gdk-pixbuf-thumbnailer -s 256` on each picture
# as a PNG (written by vexo-convert, so the same pixels and size). Rounds of the two
# in turn; the median of each counts, and their ratio is the figure (goal: at most 2).
#
#   bench/thumbnailer_ratio.sh [BUILD_DIR] [ROUNDS]     (defaults build, 30)
set -euo pipefail
build=${1:-build}
rounds=${2:-30}
corpus=${VEXO_CORPUS:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}
thumbnailer=$build/bin/vexo-thumbnailer
converter=$build/bin/vexo-convert
for program in "$thumbnailer" "$converter"; do
  [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
command -v gdk-pixbuf-thumbnailer >/dev/null || { echo "gdk-pixbuf-thumbnailer is not installed (libgdk-pixbuf2.0-bin)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nanoseconds of one run of a command, its output thrown away.
time_ns() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-22s %10s %14s %22s %8s\n' picture size "vexo (ms)" "gdk-pixbuf, PNG (ms)" ratio
for name in tm_J19.pict tm_MARBLES.PCT tm_qt_jpeg.pict; do
  picture=$corpus/$name
  [ -f "$picture" ] || { echo "$picture not found (set VEXO_CORPUS)" >&2; exit 1; }
  "$converter" -q --ext bmp --format png -d "$work" "$picture"
  png=$work/${name%.*}.png
  size=$( (file -b "$png" 2>/dev/null || true) | sed -n 's/.*, \([0-9]* x [0-9]*\),.*/\1/p')
  : > "$work/vexo.times"
  : > "$work/gdk.times"
  for ((i = 0; i < rounds; i++)); do
    time_ns "$thumbnailer" -s 256 "$picture" "$work/vexo.png" >> "$work/vexo.times"
    time_ns gdk-pixbuf-thumbnailer -s 256 "$png" "$work/gdk.png" >> "$work/gdk.times"
  done
  vexo=$(median < "$work/vexo.times")
  gdk=$(median < "$work/gdk.times")
  awk -v n="$name" -v s="$size" -v a="$vexo" -v b="$gdk" \
    'BEGIN { printf "%-22s %10s %14.2f %22.2f %8.2f\n", n, s, a / 1e6, b / 1e6, a / b }'
done
