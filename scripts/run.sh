#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the programs and runs them.
# Until the main window lands this writes the selected model's defaults to a settings file
# and lists them, which is what an installer can already do without a window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
build=${VORIX_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORIX_BUILD_TESTS=OFF -DVORIX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" >/dev/null

out=${1:-$PWD/defaults.tvs}
"$build/bin/vorixctl" new -o "$out"
echo "Wrote $out:" >&2
"$build/bin/vorixctl" show "$out"
