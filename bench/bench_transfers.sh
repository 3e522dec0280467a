#!/usr/bin/env bash
# Read all and Write all against vorix-emulator on a paced pseudo-terminal, in wall time,
# set against the floor: the bytes on the wire at 9600 8N1 plus the pauses the protocol
# mandates (2 ms after each byte sent, the sequence brackets of 1005 ms at each end and the
# 50 ms before each end).
# Usage: bench/bench_transfers.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'kill $emu 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$bin"/*.lng "$bin"/*.ini "$work"/ 2>/dev/null || true
rm -f "$work/Config.ini"
printf '[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n' > "$work/Config.ini"

"$bin/vorix-emulator" --pty --paced > "$work/emu.out" &
emu=$!
for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/emu.out")
ctl() { "$bin/vorixctl" --folder "$work" --port "$pty" "$@"; }
"$bin/vorixctl" --folder "$work" new -o "$work/base.tvs"
"$bin/vorixctl" --folder "$work" set "$work/base.tvs" Edit7=1 Edit12=1 Edit92=0123456789 Edit290=123 -o "$work/w.tvs"

# Floors in milliseconds.
byte=$(awk 'BEGIN { print 10000 / 9600 }')
floor_read=$(awk -v b="$byte" 'BEGIN {
  brackets = 2 * (1005 + 1005 + 50)
  params = 2 + b + 256 * b               # "R" pause, "P" on the wire, the block
  numbers = 198 * (2 * 2 + b + 24 * b)   # "R" "T" pauses, n on the wire, the record
  printf "%.0f", brackets + params + numbers }')
floor_write=$(awk -v b="$byte" 'BEGIN {
  brackets = 2 * (1005 + 1005 + 50)
  params = 257 * 2 + 2 * b               # "W" "P" and 255 bytes, each followed by its pause; the last "Z"
  numbers = 198 * (27 * 2 + 2 * b)       # "W" "T" n and 24 bytes, each with its pause; the "Z"
  printf "%.0f", brackets + params + numbers }')

measure() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-10s %8s %8s %7s\n' exchange "wall ms" "floor ms" ratio
for _ in $(seq "$runs"); do
  w=$(measure ctl write-all "$work/w.tvs" --yes)
  r=$(measure ctl read-all -o "$work/r.tvs")
  awk -v w="$w" -v fw="$floor_write" -v r="$r" -v fr="$floor_read" 'BEGIN {
    printf "%-10s %8d %8d %7.3f\n", "write-all", w, fw, w / fw
    printf "%-10s %8d %8d %7.3f\n", "read-all", r, fr, r / fr }'
done
"$bin/vorixctl" diff "$work/w.tvs" "$work/r.tvs" > /dev/null || echo "note: the file read differs from the file written in normalised values" >&2
