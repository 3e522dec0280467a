#!/usr/bin/env bash
# Builds the Debian package vorixset_VERSION_ARCH.deb in build-package/ with Debian's hardening
# flags. With --check it then unpacks the package into a scratch root and runs the programs
# from there, so a broken install layout fails.
set -euo pipefail
cd "$(dirname "$0")/.."

check=no
[ "${1:-}" = "--check" ] && check=yes

scripts/setup-debian.sh --package
build=${VORIX_PACKAGE_BUILD:-build-package}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVORIX_BUILD_TESTS=OFF -DVORIX_BUILD_BENCH=OFF -DVORIX_INSTALLED_PROGRAM_FOLDER=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
ninja -C "$build"
rm -f "$build"/vorixset_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vorixset_*.deb)
echo "$deb"
[ "$check" = yes ] || exit 0

root=$(mktemp -d)
home=$(mktemp -d)
trap 'chmod -R u+w "$root"; rm -rf "$root" "$home"' EXIT
dpkg-deb -x "$deb" "$root"
export HOME=$home XDG_DATA_HOME=$home/.local/share QT_QPA_PLATFORM=offscreen
bin=$root/usr/bin
for f in usr/share/applications/org.vorixset.VorixSet.desktop usr/share/applications/org.vorixset.Tarnel.desktop \
         usr/share/mime/packages/vorixset.xml lib/udev/rules.d/70-vorixset-cables.rules \
         usr/share/man/man1/vorixctl.1.gz usr/share/bash-completion/completions/vorixctl; do
  [ -e "$root/$f" ] || { echo "missing from the package: /$f" >&2; exit 1; }
done
# The program folder is read-only once installed (even for root, who runs CI): the per-user
# folder must take over.
chmod -R a-w "$root/usr/lib/vorixset"
before=$(cd "$root/usr/lib/vorixset" && ls | sort | md5sum)
"$bin/vorixctl" new -o "$home/site.tvs"
"$bin/vorixctl" show "$home/site.tvs" | head -3
for program in VorixSet Tarnel; do
  set +e
  timeout 5 "$bin/$program" --demo >"$home/$program.log" 2>&1
  rc=$?
  set -e
  # Still running after five seconds (timeout's 124) is what a working program does.
  if [ "$rc" -ne 124 ]; then
    cat "$home/$program.log" >&2
    echo "$program --demo ended with status $rc from the unpacked package" >&2
    exit 1
  fi
  echo "$program --demo runs from the unpacked package"
done
[ "$(cd "$root/usr/lib/vorixset" && ls | sort | md5sum)" = "$before" ] || { echo "the programs wrote into their folder" >&2; exit 1; }
[ -f "$XDG_DATA_HOME/VorixSet/Config.ini" ] || { echo "VorixSet kept no Config.ini in the per-user folder" >&2; exit 1; }
