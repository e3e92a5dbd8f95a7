#!/usr/bin/env bash
# Where the time of one PICT (13 JPEG bands) -> BMP conversion goes, on 4 cores: the
# process's CPU time and how much of the 4 cores it keeps busy (perf stat), its CPU
# time by kind of work (perf record: the band decode, the kernel's page-cache writes
# and the zeroing of their new pages, the first touch of the image block, the
# release of the replaced output's cached pages), and the system calls that take
# the wall time (strace -c, and -T for the serial tail after the last band).
#
#   bench/profile_bmp.sh [BUILD_DIR] [CORES]      (default: build, 0-3)
#
# Needs perf (linux-perf) and strace. The output is written twice first, so that the
# measured run replaces an existing output, as a batch that is run again does.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cores=${2:-0-3}
bin=$build/bin
jobs=$(($(taskset -c "$cores" nproc)))
for tool in perf strace; do
  command -v "$tool" >/dev/null 2>&1 || { echo "profile_bmp.sh: $tool is not installed" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config
mkdir -p "$XDG_CONFIG_HOME" "$tmp/out"
"$bin/bench_pictures" "$tmp" >/dev/null
run=(taskset -c "$cores" "$bin/vexo-convert" -q -j "$jobs" --ext bmp -d "$tmp/out" "$tmp/picture.pct")
"${run[@]}"
"${run[@]}"

echo "== perf stat (cores $cores, -j $jobs)"
perf stat -e task-clock,page-faults,context-switches -- "${run[@]}" 2>&1 | grep -E "task-clock|page-faults|context|elapsed"

echo
echo "== CPU time by kind of work (share of all samples)"
perf record -q -F 10000 -g -o "$tmp/perf.data" -- "${run[@]}" 2>/dev/null
perf report -i "$tmp/perf.data" --children --sort symbol -g none 2>/dev/null >"$tmp/report.txt" || true
# The inclusive share of the first line naming the symbol (followed by blanks or the end).
share() {
  awk -v sym="$2" -v label="$1" '{ line = $0 " " } index(line, " " sym " ") > 0 {
    gsub("%", "", $1); printf "  %-52s %6.1f %%\n", label, $1; found = 1; exit }
    END { if (!found) printf "  %-52s %8s\n", label, "none" }' "$tmp/report.txt"
}
share "band decode (DecodeBand, inclusive)" "JpegBandDecoder::DecodeBand"
share "  of which the MCU loop with its output (inclusive)" "(anonymous namespace)::DecodeMcuBlocks"
share "pwrite of the bands into the page cache" "__x64_sys_pwrite64"
share "  of which new page-cache pages (ext4_da_write_begin)" "ext4_da_write_begin"
share "first touch of the image block (page faults)" "asm_exc_page_fault"
share "replaced output's cached pages let go (fadvise)" "__x64_sys_fadvise64"
share "pages zeroed as allocated (init_pages_in_batches)" "init_pages_in_batches"

echo
echo "== system calls, all threads (strace -c)"
strace -f -c -o "$tmp/calls.txt" "${run[@]}"
head -14 "$tmp/calls.txt"

echo
echo "== after the last band's pwrite, on the run's thread (strace -T)"
strace -f -T -o "$tmp/trace.txt" -e trace=pwrite64,fsync,rename,newfstatat,openat,close,futex "${run[@]}"
last=$(grep -n "pwrite64(.*= [0-9]*" "$tmp/trace.txt" | tail -1 | cut -d: -f1)
tail -n +"$last" "$tmp/trace.txt" | grep -E "fsync|rename|newfstatat|close\(|FUTEX_WAIT_BITSET\|FUTEX_CLOCK_REALTIME, [0-9]+" |
  sed -E 's/^([0-9]+) +([a-z0-9_]+)\(([^,)]*).*<([0-9.]+)>$/  \2(\3) \4 s/' | grep -v "^[0-9]" | head -12
