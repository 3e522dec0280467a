#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds VorixSet and starts it. With none of the maker's
# USB cables or a USB serial port attached it runs on the built-in emulated intercom.
# Arguments are passed on to VorixSet (for example a settings file to open).
# `scripts/run.sh --tarnel [ARGS]` builds and starts Tarnel, the keypad configurator, instead:
# on the built-in emulated keypad when no cable is attached.
set -euo pipefail
cd "$(dirname "$0")/.."

program=VorixSet
if [ "${1:-}" = "--tarnel" ]; then
  program=Tarnel
  shift
fi

scripts/setup-debian.sh
build=${VORIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" "$program" vorixctl vorix-emulator vorix_data >/dev/null

cable=no
for v in /sys/bus/usb/devices/*/idVendor; do
  [ -r "$v" ] && [ "$(cat "$v")" = "0403" ] && cable=yes
done
compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null && cable=yes

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start $program on a desktop (or under xvfb-run)." >&2
  exit 1
fi
if [ "$cable" = yes ]; then
  exec "$build/bin/$program" "$@"
fi
if [ "$program" = Tarnel ]; then
  echo "No keypad cable found: running on the built-in emulated keypad." >&2
else
  echo "No intercom cable found: running on the built-in emulated intercom." >&2
fi
exec "$build/bin/$program" --demo "$@"
