#!/usr/bin/env bash
# A short, bounded fuzz run: fuzzer, seconds, then seed folders that may be absent.
# New inputs go to a scratch folder, so read-only seed folders stay untouched.
set -euo pipefail
fuzzer=$1; seconds=$2; shift 2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
seeds=()
for d in "$@"; do [ -d "$d" ] && seeds+=("$d"); done
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -artifact_prefix="$(pwd)/crash-$(basename "$fuzzer")-" "$work" "${seeds[@]}"
