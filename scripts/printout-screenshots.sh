#!/usr/bin/env bash
# Prints a settings file with every setting away from its default and every telephone number
# filled, in English and German, through vorixctl into PDF files, and renders the first page, the
# third (relay 2 to the schedule) and the last into docs/screenshots/printout-<language>-p<N>.png.
# KEEP_PDF=DIR keeps the PDF files there.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VORIX_BUILD:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" vorixctl vorix_data >/dev/null
command -v pdftoppm >/dev/null || { echo "pdftoppm and pdfinfo (poppler-utils) are needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/bin/*.lng "$build"/bin/*.ini "$build"/bin/*.jpg "$work"/ 2>/dev/null || true
rm -f "$work/Config.ini"
ctl() { "$build/bin/vorixctl" --folder "$work" "$@"; }

# Model 1 is "Vorix 1-99": 99 buttons, both relays, the code relay.
settings=(
  Dial=1 Mode=0 Prol=1 Hang=1 Edit1=3851
  Edit2=12 Edit3=34 Edit4=21 Edit5=43
  Cmod=3 Kmod=1 Ddac=2 Edit6=20
  RadioButton35=1 Edit7=07 Edit8=56 Edit9=57 Edit10=3 Edit11=2 CheckBox1=0 Exb1=1
  RadioButton41=1 Edit12=12 Edit13=65 Edit14=75 Edit15=8 Edit16=4 CheckBox2=0 Exb2=2
  CheckBox13=1 Edit53=1010 Edit281=0110 Edit291=1100 Edit292=0011 Edit293=1001
  ComboBox17=4 Edit54=4 Edit55=3 Edit56=2 Edit57=4 Edit58=15 ComboBox1=5 ComboBox2=7 ComboBox3=4
  Edit59=120 Edit60=80 Edit61=300 Edit62=1000 ComboBox4=9 ComboBox5=1 ComboBox6=3
  ComboBox7=11 ComboBox8=12 ComboBox9=4 ComboBox10=10 CheckBox3=0 CheckBox4=0
  ComboBox11=3 ComboBox12=3 ComboBox13=0 ComboBox14=2
  CheckBox5=1 ComboBox15=2 CheckBox7=1 CheckBox8=1 CheckBox9=0
  CheckBox6=1 CheckBox10=1 CheckBox11=1 CheckBox12=1 CheckBox14=1 Edit91=2
)
code=17
for validity in 0 1 2 3 4 5; do
  for k in 1 2 3 4 5 6; do
    settings+=("Edit$code=$((validity + 1))${k}$((k + 4))$((code % 10))")
    code=$((code + 1))
  done
done
for d in 0 1 2 3 4 5 6; do
  e=$((63 + 4 * d))
  settings+=("Edit$e=0$((5 + d % 3))" "Edit$((e + 1))=$((10 + 5 * d))" "Edit$((e + 2))=2$((d % 4))" "Edit$((e + 3))=$((45 - 5 * d))")
done
for k in $(seq 1 198); do
  tag=$(printf 'M%03d' "$k")
  settings+=("$tag=00420$((601000000 + k * 937))")
done

ctl --model 1 new -o "$work/base.tvs"
ctl --model 1 set "$work/base.tvs" "${settings[@]}" -o "$work/full.tvs"

mkdir -p docs/screenshots
rm -f docs/screenshots/printout-*.png
for language in English Deutsch; do
  name=$(echo "$language" | tr '[:upper:]' '[:lower:]')
  [ "$name" = deutsch ] && name=german
  ctl --model 1 print "$work/full.tvs" -o "$work/$name.pdf" --lang "$language.lng"
  last=$(pdfinfo "$work/$name.pdf" | awk '/^Pages:/ {print $2}')
  for page in 1 3 "$last"; do
    pdftoppm -r 70 -png -f "$page" -l "$page" -singlefile "$work/$name.pdf" "docs/screenshots/printout-$name-p$page"
  done
  [ -z "${KEEP_PDF:-}" ] || cp "$work/$name.pdf" "$KEEP_PDF/printout-$name.pdf"
done
