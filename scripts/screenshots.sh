#!/usr/bin/env bash
# Renders every page of the main window and every secondary window, in English and German,
# into docs/screenshots/ under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
need=()
for p in xvfb xauth fonts-dejavu-core qt6-qpa-plugins; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
fi
build=${VORIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" vorix-screenshots vorix_data >/dev/null
rm -f docs/screenshots/english-*.png docs/screenshots/deutsch-*.png
mkdir -p docs/screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/bin/vorix-screenshots" docs/screenshots English.lng Deutsch.lng
