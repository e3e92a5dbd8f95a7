#!/usr/bin/env bash
# The speed table: every figure is a ratio against its yardstick, both measured in
# this one run, on 1 core and on 4 cores (taskset), and on all of the machine's
# threads with the default job count. The best of ROUNDS runs counts.
#
#   bench/run_ratios.sh [BUILD_DIR] [ROUNDS]      (default: build 5)
#
# Needs a Release build with the benchmarks (VEXO_BENCH=ON, the default). The
# yardsticks: libjpeg-turbo in-process (decoding, joining), and as whole processes
# djpeg and jpegtran (libjpeg-turbo-progs) and gm mogrify (graphicsmagick); a
# missing program's row says so and the rest still runs. The corpus comes from
# VEXO_CORPUS, else ../shared/corpus beside the checkout; its files are copied to a
# temporary folder, never into the tree.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
rounds=${2:-5}
bin=$build/bin
corpus=${VEXO_CORPUS:-$here/../shared/corpus}

for program in vexo-convert jpeg_decode_bench jpeg_join_bench bench_pictures; do
  if [ ! -x "$bin/$program" ]; then
    echo "run_ratios.sh: $bin/$program is not built (cmake --build $build)" >&2
    exit 1
  fi
done
have() { command -v "$1" >/dev/null 2>&1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config   # no user profile changes the work
mkdir -p "$XDG_CONFIG_HOME" "$tmp/out"

# Best wall time of `rounds` runs of the command, in nanoseconds.
best_ns() {
  local best=0 start end t r
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    t=$((end - start))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.0f ms", a / 1e6 }'; }

echo "machine: $(nproc) threads, $(lscpu | sed -n 's/^Model name: *//p' | head -1)"
echo "writing the 4000 x 3000 4:2:0 q90 picture (13 JPEG bands, and as one JPEG)..."
"$bin/bench_pictures" "$tmp"
pict=$tmp/picture.pct
jpeg=$tmp/picture.jpg

# 195 corpus files (the corpus repeated), named .pct so that a folder operand takes them.
mkdir -p "$tmp/corpus195"
corpus_files=0
if [ -d "$corpus" ]; then
  mapfile -t names < <(find "$corpus" -maxdepth 1 -type f ! -name '*.md' -printf '%f\n' | sort)
  if [ "${#names[@]}" -gt 0 ]; then
    for ((i = 0; corpus_files < 195; i++)); do
      name=${names[$((i % ${#names[@]}))]}
      cp "$corpus/$name" "$tmp/corpus195/r$((i / ${#names[@]}))_${name}.pct"
      corpus_files=$((corpus_files + 1))
    done
  fi
fi

declare -A cell corpus_ours corpus_gm
threads=$(nproc)
for cores in 1 4 all; do
  # "all": every thread the machine gives, with the program's default job count.
  case $cores in
    1) run=(taskset -c 0); jobs=1 ;;
    4) run=(taskset -c 0-3); jobs=4 ;;
    *) run=(env); jobs=$threads ;;
  esac

  # DecodeBand on one band, in-process against libjpeg-turbo: one thread either way,
  # each sampling layout the bands use.
  decoded=$("${run[@]}" "$bin/jpeg_decode_bench" "$rounds")
  for layout in 4:2:0 4:2:2 4:4:4 grey; do
    r=$(sed -n "s/^ratio (DecodeBand \/ libjpeg-turbo) $layout: //p" <<<"$decoded")
    cell[decode$layout,$cores]="${r:-?} (MP/s ours / theirs)"
  done

  # The whole PICT to BMP, as a process, against djpeg -bmp of the same picture as one JPEG.
  ours=$(best_ns "${run[@]}" "$bin/vexo-convert" -q -j "$jobs" --ext bmp -d "$tmp/out" "$pict")
  if have djpeg; then
    theirs=$(best_ns "${run[@]}" djpeg -bmp -outfile "$tmp/djpeg.bmp" "$jpeg")
    cell[bmp,$cores]="$(div "$ours" "$theirs")x the time ($(ms "$ours") / $(ms "$theirs"))"
  else
    cell[bmp,$cores]="djpeg not installed ($(ms "$ours"))"
  fi

  # The join in-process against libjpeg-turbo's jpegtran path, for both kinds of band.
  mapfile -t joins < <("${run[@]}" "$bin/jpeg_join_bench" "$rounds" | sed -n 's/^ *ratio ours \/ libjpeg-turbo: *//p')
  cell[copy,$cores]="${joins[0]:-?} (MB/s ours / theirs)"
  cell[reencode,$cores]="${joins[1]:-?} (MB/s ours / theirs)"

  # The joined JPEG as a whole process against jpegtran -copy none of the one JPEG.
  ours=$(best_ns "${run[@]}" "$bin/vexo-convert" -q -j "$jobs" -d "$tmp/out" "$pict")
  if have jpegtran; then
    theirs=$(best_ns "${run[@]}" jpegtran -copy none -outfile "$tmp/jpegtran.jpg" "$jpeg")
    cell[joinproc,$cores]="$(div "$theirs" "$ours")x as fast ($(ms "$ours") / $(ms "$theirs"))"
  else
    cell[joinproc,$cores]="jpegtran not installed ($(ms "$ours"))"
  fi

  # 195 corpus files to BMP in one run against gm mogrify on a copy of the same files.
  if [ "$corpus_files" -eq 0 ]; then
    cell[corpus,$cores]="corpus not found at $corpus"
  else
    ours=$(best_ns "${run[@]}" "$bin/vexo-convert" -q -j "$jobs" --ext bmp -d "$tmp/out195" "$tmp/corpus195")
    if have gm; then
      rm -rf "$tmp/gm195" && cp -r "$tmp/corpus195" "$tmp/gm195"
      theirs=$(best_ns "${run[@]}" sh -c "cd '$tmp/gm195' && gm mogrify -format bmp *.pct")
      cell[corpus,$cores]="$(div "$theirs" "$ours")x as fast ($(ms "$ours") / $(ms "$theirs"))"
      corpus_ours[$cores]=$ours
      corpus_gm[$cores]=$theirs
    else
      cell[corpus,$cores]="gm not installed ($(ms "$ours"))"
    fi
  fi
done

echo
printf '| %-58s | %-40s | %-40s | %-40s |\n' "work (ratio: ours against the yardstick)" "1 core" "4 cores" "all $threads threads"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..42})"
row() { printf '| %-58s | %-40s | %-40s | %-40s |\n' "$1" "${cell[$2,1]}" "${cell[$2,4]}" "${cell[$2,all]}"; }
for layout in 4:2:0 4:2:2 4:4:4 grey; do
  row "DecodeBand, one $layout band, vs libjpeg-turbo (SIMD)" "decode$layout"
done
row "PICT (13 bands) -> BMP, whole process, vs djpeg -bmp" bmp
row "join, same tables (codes copied), vs libjpeg-turbo" copy
row "join, own optimised tables (re-encoded), vs libjpeg-turbo" reencode
row "PICT -> joined JPEG, whole process, vs jpegtran -copy none" joinproc
row "$corpus_files corpus files -> BMP, whole run, vs gm mogrify" corpus
# gm mogrify is fastest on one core here; against that time, not its own on as many.
if [ -n "${corpus_gm[1]:-}" ] && [ -n "${corpus_ours[all]:-}" ]; then
  echo
  echo "$corpus_files corpus files, ours on all $threads threads against gm mogrify on 1 core: $(div "${corpus_gm[1]}" "${corpus_ours[all]}")x as fast ($(ms "${corpus_ours[all]}") / $(ms "${corpus_gm[1]}"))"
fi

# Memory and system calls of one PICT -> BMP (one file, one thread, and 4 threads).
echo
file_bytes=$(stat -c %s "$pict")
bmp_bytes=$(stat -c %s "$tmp/out/picture.bmp")
limit_kb=$(((file_bytes + bmp_bytes) / 1024 + 8192))
for jobs in 1 4; do
  if [ -x /usr/bin/time ]; then
    peak_kb=$(/usr/bin/time -f %M "$bin/vexo-convert" -q -j "$jobs" --ext bmp -d "$tmp/out" "$pict" 2>&1 >/dev/null | tail -1)
    echo "peak memory, PICT -> BMP, -j $jobs: $((peak_kb / 1024)) MB (file $((file_bytes / 1048576)) MB + BMP $((bmp_bytes / 1048576)) MB + 8 MB = $((limit_kb / 1024)) MB)"
  fi
done
if have strace; then
  strace -f -o "$tmp/trace" -e trace=read,write,pwrite64 "$bin/vexo-convert" -q -j 1 --ext bmp -d "$tmp/out" "$pict" >/dev/null 2>&1 || true
  whole_reads=$(grep -c "read(.*= $file_bytes\$" "$tmp/trace" || true)
  # The bands' rows go out as each band is decoded (pwrite at their offsets).
  big_writes=$(awk '/write(64)?\(/ { n = $NF; if (n + 0 >= 65536) c++ } END { print c + 0 }' "$tmp/trace")
  echo "system calls: the picture read by $whole_reads read() of all $file_bytes bytes; the BMP written by $big_writes write()/pwrite() of 64 KB or more"
fi
