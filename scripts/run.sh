#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds VorixSet and starts it. With none of the maker's
# USB cables or a USB serial port attached it runs on the built-in emulated intercom.
# Arguments are passed on to VorixSet (for example a settings file to open).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
build=${VORIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" VorixSet vorixctl vorix-emulator vorix_data >/dev/null

cable=no
for v in /sys/bus/usb/devices/*/idVendor; do
  [ -r "$v" ] && [ "$(cat "$v")" = "0403" ] && cable=yes
done
compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null && cable=yes

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start VorixSet on a desktop (or under xvfb-run)." >&2
  exit 1
fi
if [ "$cable" = yes ]; then
  exec "$build/bin/VorixSet" "$@"
fi
echo "No intercom cable found: running on the built-in emulated intercom." >&2
exec "$build/bin/VorixSet" --demo "$@"
