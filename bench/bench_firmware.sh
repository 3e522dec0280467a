#!/usr/bin/env bash
# Firmware uploads against vorix-emulator on a paced pseudo-terminal (both directions at the
# line's rate), in wall time, set against their floors: every byte on the wire at 9600 8N1
# (960 bytes/s) plus the pauses the protocols mandate.
#   bootloader: a 64 KB image (code from the application start 0x1000 to 0x10000 and the
#               configuration); floor = status poll + hand-over + the 3000 ms and 1000 ms pauses +
#               every request and reply byte.
#   handshake:  a full image (code from byte 8 up to 0x3C00); floor = status poll + one tick
#               before the first "w" + one round trip ("w"/"Y") + one round trip per character.
# Usage: bench/bench_firmware.sh [BUILD_DIR] [RUNS] [bootloader|handshake|both]
set -euo pipefail
build=${1:-build}
runs=${2:-1}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
emu=
trap '[ -n "$emu" ] && kill $emu 2>/dev/null; rm -rf "$work"' EXIT
cp "$bin"/*.lng "$bin"/*.ini "$work"/ 2>/dev/null || true
printf '[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n' > "$work/Config.ini"

# hexfile START END [START END ...] > FILE: pseudo-random bytes over each range, 16 a record,
# with extended linear address records; the configuration area 0x300000 gets its 10 bytes.
hexfile() {
  awk -v ranges="$*" 'function rec(off, type, n, data,   s, i, line) {
      s = n + int(off / 256) + off % 256 + type; line = sprintf(":%02X%04X%02X", n, off, type)
      for (i = 1; i <= n; i++) { line = line sprintf("%02X", data[i]); s += data[i] }
      printf "%s%02X\r\n", line, (256 - s % 256) % 256 }
    BEGIN { srand(7); nr = split(ranges, r, " "); upper = -1
      for (k = 1; k < nr; k += 2) {
        for (a = r[k] + 0; a < r[k + 1] + 0; a += 16) {
          if (int(a / 65536) != upper) { upper = int(a / 65536); d[1] = int(upper / 256); d[2] = upper % 256; rec(0, 4, 2, d) }
          n = r[k + 1] - a; if (n > 16) n = 16
          for (i = 1; i <= n; i++) d[i] = int(rand() * 256)
          rec(a % 65536, 0, n, d) } }
      print ":00000001FF\r" }'
}
hexfile 4096 65536 3145728 3145738 > "$work/boot.hex"
hexfile 8 15360 15360 15376 > "$work/hand.hex"

byte=$(awk 'BEGIN { print 10000 / 9600 }')
pages=$(( (65536 - 4096) / 256 ))
floor_boot=$(awk -v b="$byte" -v p="$pages" 'BEGIN {
  status = (1 + 21) * b; handover = b
  pauses = 3000 + 1000
  bytes = (10 + 26) + (10 + 11) + p * (10 + 256 + 11) + (10 + 10 + 11) + 4 * (10 + 12) + (10 + 11)
  printf "%.0f", status + handover + pauses + bytes * b }')
chars=$(( ((15360 - 8) / 8 + 1) * 10 ))
floor_hand=$(awk -v b="$byte" -v c="$chars" 'BEGIN {
  status = (1 + 20) * b; handover = b
  printf "%.0f", status + handover + 15.625 + 2 * b + c * 2 * b }')

run() { # name model emulator-options... ; prints the wall time in ms
  local name=$1 model=$2; shift 2
  rm -f "$work/emu.out"
  "$bin/vorix-emulator" --pty --paced "$@" > "$work/emu.out" &
  emu=$!
  for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
  local pty start end
  pty=$(head -n 1 "$work/emu.out")
  start=$(date +%s%N)
  "$bin/vorixctl" --folder "$work" --port "$pty" --model "$model" firmware "$work/$name.hex" --yes > "$work/out.txt" \
    || { echo "upload failed: $(tail -n 1 "$work/out.txt")" >&2; exit 1; }
  end=$(date +%s%N)
  kill $emu 2>/dev/null; wait $emu 2>/dev/null || true; emu=
  echo $(( (end - start) / 1000000 ))
}

printf '%-10s %8s %8s %7s\n' upload "wall ms" "floor ms" ratio
which=${3:-both}
for _ in $(seq "$runs"); do
  if [ "$which" != handshake ]; then
    w=$(run boot 3 --chipset)
    awk -v w="$w" -v f="$floor_boot" 'BEGIN { printf "%-10s %8d %8d %7.3f\n", "bootloader", w, f, w / f }'
  fi
  [ "$which" = bootloader ] && continue
  w=$(run hand 1)
  awk -v w="$w" -v f="$floor_hand" 'BEGIN { printf "%-10s %8d %8d %7.3f\n", "handshake", w, f, w / f }'
done
