#!/usr/bin/env bash
# Every prefix (in steps) of a few real pictures through vexo-convert, as a file cut
# short by a failed copy or download would be. For each picture and output form, the
# prefixes go to one run; the checks:
#  - the run ends (a time limit on each run, not inside the program);
#  - its exit status is 0, 1 or 2;
#  - every line on standard error is "PATH: MESSAGE" about one of the prefixes;
#  - no temporary file (.vexo.*.tmp) is left in the destination;
#  - every .jpg written decodes with libjpeg-turbo's djpeg without a warning; bands
#    written as stored (multi) whose data the cut leaves short are written as far as
#    it goes, and for a prefix the converter warned about ("picture data ends early")
#    djpeg may warn that the data ends early too, but never fail.
# Usage: prefix_run.sh VEXO-CONVERT CORPUS-DIR (VEXO_CORPUS overrides the folder).
# Exit 77 (skipped) with a message when the corpus or djpeg is missing.
set -euo pipefail
converter=$1
corpus=${VEXO_CORPUS:-$2}

# Compressed pictures (JPEG in three bands and in one, QuickTime raw) and pixel maps
# of each packing.
pictures=(tm_J19.pict tm_qt_mire.pict tm_qt_jpeg.pict tm_FLAG_B24.PCT tm_16bit.pict tm_mire32.pict tm_VENUS.PCT tm_TRU256.PCT
          ms_intro8bitmask.pict tm_1.pict tm_u2.pict)
# Prefixes per picture: enough to land in every record and in many rows of each.
steps=200

if [ ! -d "$corpus" ]; then
  echo "SKIPPED: corpus folder '$corpus' not found (set VEXO_CORPUS)" >&2
  exit 77
fi
if ! command -v djpeg >/dev/null; then
  echo "SKIPPED: djpeg (libjpeg-turbo-progs) is not installed" >&2
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

runs=0
for name in "${pictures[@]}"; do
  source="$corpus/$name"
  if [ ! -f "$source" ]; then
    echo "SKIPPED: corpus file $name not found" >&2
    exit 77
  fi
  size=$(stat -c %s "$source")
  step=$(( (size + steps - 1) / steps ))
  [ "$step" -ge 1 ] || step=1
  in="$work/in/${name%.*}"
  mkdir -p "$in"
  for ((n = 0; n <= size; n += step)); do
    head -c "$n" "$source" > "$in/$(printf 'p%08d.pct' "$n")"
  done
  # The last bytes too: the whole file but one, and the whole file.
  head -c $((size - 1)) "$source" > "$in/$(printf 'p%08d.pct' $((size - 1)))"
  cp "$source" "$in/$(printf 'p%08d.pct' "$size")"

  for form in single multi bmp; do
    case $form in
      single) options=(--jpeg single) ;;
      multi) options=(--jpeg multi) ;;
      bmp) options=(--ext bmp) ;;
    esac
    out="$work/out/${name%.*}-$form"
    mkdir -p "$out"
    status=0
    timeout 300 "$converter" "${options[@]}" -d "$out" "$in" > "$work/stdout" 2> "$work/stderr" || status=$?
    runs=$((runs + 1))
    case $status in
      0 | 1 | 2) ;;
      124) fail "$name ($form): the run did not end within 300 s" ;;
      *) fail "$name ($form): exit status $status" ;;
    esac
    while IFS= read -r line; do
      case $line in
        "$in"/p*.pct:\ ?*) ;;
        *) fail "$name ($form): a message not of the form PATH: MESSAGE: $line" ;;
      esac
    done < "$work/stderr"
    left=$(find "$out" -name '.vexo.*.tmp' | head -5)
    [ -z "$left" ] || fail "$name ($form): temporaries left: $left"
    for jpg in "$out"/*.jpg; do
      [ -e "$jpg" ] || continue
      djpeg_status=0
      djpeg "$jpg" > /dev/null 2> "$work/djpeg" || djpeg_status=$?
      prefix=$(basename "$jpg" .jpg)
      short=no
      if [ "$form" = multi ] && grep -qF "$in/$prefix.pct: picture data ends early: " "$work/stderr"; then short=yes; fi
      if [ "$djpeg_status" -eq 2 ] && [ "$short" = yes ] && grep -q "premature end of data segment" "$work/djpeg" &&
         ! grep -qv "premature end of data segment" "$work/djpeg"; then
        :  # a stream the cut leaves short, and said so
      elif [ "$djpeg_status" -ne 0 ]; then
        fail "$name ($form): $(basename "$jpg") does not decode: $(head -c 200 "$work/djpeg")"
      elif [ -s "$work/djpeg" ]; then
        fail "$name ($form): $(basename "$jpg") decodes with a warning: $(head -c 200 "$work/djpeg")"
      fi
    done
  done
done

echo "$runs runs over ${#pictures[@]} pictures, $failures failures"
[ "$failures" -eq 0 ]
