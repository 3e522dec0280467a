#!/usr/bin/env bash
# Prints a 24-name label sheet in every layout and a picture-label file in every size with
# vorixctl, and renders the PDFs into docs/screenshots/ (labels-layout-*.png,
# picture-labels-size-*.png).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for p in poppler-utils imagemagick fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ] && ! { command -v pdftoppm && command -v convert; } >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
fi
build=${VORIX_BUILD:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" vorixctl vorix_data >/dev/null
vorixctl=$PWD/$build/bin/vorixctl
out=$PWD/docs/screenshots
mkdir -p "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A program folder whose model list holds the label codes the shipped models lack:
# position 1 "2", 2 "1", 3 "3", 5 "5" (any other code).
mkdir prog
cp "$OLDPWD/$build"/bin/*.lng "$OLDPWD/$build"/bin/*.ini "$OLDPWD/$build"/bin/*.jpg prog/
rm -f prog/Config.ini
for code in 1 3 5; do sed "s/^Labels=.*/Labels=$code/" prog/vorix99.ini > "prog/labels$code.ini"; done
sed -i 's/^2=vorix10\.ini/2=labels1.ini/; s/^3=vorixcs\.ini/3=labels3.ini/; s/^5=vorixmini\.ini/5=labels5.ini/' prog/English.lng
printf '[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n' > prog/Config.ini

names=("Nováková Marie" "Dvořák Jan" "Svoboda Petr" "Černý Tomáš" "Procházka Karel" "Kučera Josef"
       "Veselý Martin" "Horák Pavel" "Němec Jiří" "Pokorný Lukáš" "Marek Ondřej" "Pospíšil Jakub"
       "Hájek David" "Jelínek Michal" "Král Vojtěch" "Růžička Adam" "Beneš Filip" "Fiala Daniel"
       "Sedláček Matěj" "Doležal Štěpán" "Zeman Roman" "Kolář Miroslav" "Navrátil Zdeněk" "Čermák Václav")
{
  printf '[N]\r\n'
  for i in "${!names[@]}"; do printf '%d=%s\r\n' $((i + 1)) "${names[$i]}"; done
} | iconv -f UTF-8 -t CP1250 > sheet.tvl

for layout in "1:2:" "2:1-one-button:--one-button" "2:1-two-buttons:" "3:3:" "5:other:"; do
  IFS=: read -r model name flag <<< "$layout"
  "$vorixctl" --folder prog labels sheet.tvl -o "labels-layout-$name.pdf" --model "$model" $flag
  pdftoppm -r 70 -png -singlefile "labels-layout-$name.pdf" "$out/labels-layout-$name"
done

# Two pictures within the 220 x 80 pixels a label takes: one named by its full path, one beside
# the file.
convert -size 220x80 gradient:'#1d4e89-#7fb8e6' -gravity center -fill white -pointsize 30 -annotate 0 VORIX logo.bmp
convert -size 120x60 xc:'#f4c542' -fill '#7a3e00' -draw 'circle 60,30 60,8' bell.png
{
  printf '[N]\r\n'
  i=1
  for line in "Nováková Marie" "Novák Jan" "Byt 12" "2. patro" "Novákovi" "Byt 12" \
              "Dvořák Jan" "Dvořáková Eva" "Byt 14" "3. patro" "Dvořákovi" "Byt 14" \
              "Svoboda Petr" "Svobodová Jana" "Byt 21" "" "Svobodovi" "" \
              "Černý Tomáš" "Ordinace MUDr. Černá" "Přízemí" "Po-Pá 8-16" "Ordinace" "Zvonit 2x"; do
    printf '%d=%s\r\n' $i "$line"
    i=$((i + 1))
  done
  printf '[R]\r\n1=3\r\n[F]\r\n1=%s\r\n2=\r\n3=bell.png\r\n4=\r\n' "$PWD/logo.bmp"
} | iconv -f UTF-8 -t CP1250 > door.idl

for size in 1 2 3 4; do
  "$vorixctl" --folder prog labels door.idl -o "picture-labels-size-$size.pdf" --size "$size"
  pdftoppm -r 70 -png -singlefile "picture-labels-size-$size.pdf" "$out/picture-labels-size-$size"
done
ls "$out"/labels-layout-*.png "$out"/picture-labels-size-*.png
