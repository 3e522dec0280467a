#!/usr/bin/env bash
# Keypad read and write in wall time, set against their floor: the bytes on the wire at
# 2400 bit/s 8N1 (240 bytes/s) plus the pauses the cable's open mandates. Both commands identify
# the keypad first; a write waits for each byte's acknowledgement, so its block crosses the line
# twice. Two roads: the emulated keypad behind the emulated FTDI cable (vorixctl --demo, which
# opens the cable for each of its two conversations, 2 x 40 ms), and vorix-emulator --keypad on a
# paced pseudo-terminal (a serial port, no pauses). The goal is a ratio within 1.10.
# Usage: bench/bench_keypad.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'kill $emu 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/vorix-emulator" --keypad --pty --paced > "$work/emu.out" &
emu=$!
for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/emu.out")
ctl() { "$bin/vorixctl" --folder "$work" keypad "$@"; }
ctl new -o "$work/site.kdi"

# Floors in milliseconds.
floor() { # $1 open pauses, $2 bytes on the wire
  awk -v o="$1" -v n="$2" 'BEGIN { printf "%.0f", o + n * 10000 / 2400 }'
}
identify=9                      # 0x42 and the 8-byte reply
read_bytes=$((identify + 2 + 128))
write_bytes=$((identify + 2 + 2 * 128))

measure() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-8s %-8s %8s %8s %7s\n' exchange road "wall ms" "floor ms" ratio
row() { awk -v e="$1" -v r="$2" -v w="$3" -v f="$4" 'BEGIN { printf "%-8s %-8s %8d %8d %7.3f\n", e, r, w, f, w / f }'; }
for _ in $(seq "$runs"); do
  row write cable "$(measure ctl --demo write "$work/site.kdi" --yes)" "$(floor 80 $write_bytes)"
  row read cable "$(measure ctl --demo read -o "$work/demo.kdi")" "$(floor 80 $read_bytes)"
  row write serial "$(measure ctl --port "$pty" write "$work/site.kdi" --yes)" "$(floor 0 $write_bytes)"
  row read serial "$(measure ctl --port "$pty" read -o "$work/back.kdi")" "$(floor 0 $read_bytes)"
done
cmp -s "$work/site.kdi" "$work/back.kdi" || echo "note: the file read back differs from the file written" >&2
