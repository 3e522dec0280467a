#!/usr/bin/env bash
# Renders Tarnel's two tabs and its secondary windows in Czech and English into
# docs/screenshots/tarnel-<language>-*.png under a virtual X display, and its printout of a
# keypad read from the emulated keypad into docs/screenshots/tarnel-printout-<language>.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
need=()
for p in xvfb xauth fonts-dejavu-core qt6-qpa-plugins poppler-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
fi
build=${VORIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" tarnel-screenshots vorixctl vorix_data >/dev/null
rm -f docs/screenshots/tarnel-*.png
mkdir -p docs/screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/bin/tarnel-screenshots" docs/screenshots Cesky.lng English.lng

# The emulated keypad's memory as an installer leaves it: the door phone wired, codes on both
# relays. vorixctl reads it as Tarnel's Read does, then prints it as Tarnel's Print does.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/bin/*.lng "$work"/
ff="FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"
{
printf '[Keypad]\r\nVersion=12\r\n[Memory]\r\n'
printf '%s\r\n' \
  "1=55 01 00 03 02 02 0F 01 05 04 01 03 01 01 FF FF" \
  "17=$ff" \
  "33=21 43 FF FF 89 67 FF FF 52 A8 FF FF 31 75 F9 FF" \
  "49=$ff" \
  "65=FF FF FF FF 74 11 8A 51 FF FF FF FF FF FF FF FF" \
  "81=55 FF FF FF AA 24 FF FF FF FF FF FF FF FF FF FF" \
  "97=$ff" \
  "113=$ff"
} > "$work/DemoKeypad.ini"
ctl() { "$build/bin/vorixctl" keypad --folder "$work" "$@"; }
ctl --demo read -o "$work/site.kdi"
for language in Cesky English; do
  name=$(echo "$language" | tr '[:upper:]' '[:lower:]')
  ctl print "$work/site.kdi" -o "$work/$name.pdf" --lang "$language.lng"
  pdftoppm -r 70 -png -f 1 -l 1 -singlefile "$work/$name.pdf" "docs/screenshots/tarnel-printout-$name"
  echo "docs/screenshots/tarnel-printout-$name.png"
done
