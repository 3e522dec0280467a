#!/usr/bin/env bash
# write-all --changed-only against write-all, against vorix-emulator on a paced pseudo-terminal,
# in wall time. The file written with --changed-only differs from what the intercom holds in two
# telephone numbers: the intercom is read whole to compare, the two records are written and read
# back. Each run first writes the whole of the other file, so that the two numbers differ again.
# Since --changed-only always verifies, write-all --verify is shown beside them.
# Usage: bench/bench_changed_only.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'kill $emu 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$bin"/*.lng "$bin"/*.ini "$work"/ 2>/dev/null || true
rm -f "$work/Config.ini"
printf '[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n' > "$work/Config.ini"

"$bin/vorix-emulator" --pty --paced --received "$work/received.txt" > "$work/emu.out" &
emu=$!
for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/emu.out")
ctl() { "$bin/vorixctl" --folder "$work" --port "$pty" "$@"; }
"$bin/vorixctl" --folder "$work" new -o "$work/base.tvs"
"$bin/vorixctl" --folder "$work" set "$work/base.tvs" Edit7=1 Edit12=1 Edit92=0123456789 Edit290=123 -o "$work/a.tvs"
"$bin/vorixctl" --folder "$work" set "$work/a.tvs" Edit93=555 Edit200=666 -o "$work/b.tvs"

measure() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-24s %8s %8s %7s\n' exchange "wall ms" "records" ratio
for _ in $(seq "$runs"); do
  : > "$work/received.txt"
  full=$(measure ctl write-all "$work/a.tvs" --yes)
  full_records=$(grep -c '^wrote record' "$work/received.txt" || true)
  : > "$work/received.txt"
  changed=$(measure ctl write-all "$work/b.tvs" --yes --changed-only)
  changed_records=$(grep -c '^wrote record' "$work/received.txt" || true)
  verified=$(measure ctl write-all "$work/a.tvs" --yes --verify)
  awk -v f="$full" -v fr="$full_records" -v c="$changed" -v cr="$changed_records" -v v="$verified" 'BEGIN {
    printf "%-24s %8d %8d %7s\n", "write-all", f, fr, "1.000"
    printf "%-24s %8d %8d %7.3f\n", "write-all --changed-only", c, cr, c / f
    printf "%-24s %8d %8d %7.3f\n", "write-all --verify", v, fr, v / f }'
done
