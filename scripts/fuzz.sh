#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/) with clang-14 in build-fuzz and runs each over a copy of
# its seed corpus for SECONDS_PER_TARGET seconds (default 60); naming targets (fuzz_kdi_file ...)
# runs only those. With --merge, the inputs that reached new code are added to the seed corpus in
# the repository. Prints one line per target, "TARGET executions N crashes M", and exits non-zero
# when any target crashed; the crashing inputs stay in build-fuzz/fuzz-run/TARGET/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/fuzz.sh [--merge] [SECONDS_PER_TARGET] [TARGET...]" >&2; exit 2; }
merge=0
seconds=60
chosen=()
for arg in "$@"; do
  case "$arg" in
    --merge) merge=1 ;;
    fuzz_*) chosen+=("$arg") ;;
    ''|*[!0-9]*) usage ;;
    *) seconds=$arg ;;
  esac
done
# A crash stops libFuzzer; it is restarted for the rest of the time, up to this many crashes.
max_crashes=10

packages=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
scripts/setup-debian.sh

build=${VORIX_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVORIX_FUZZ=ON -DVORIX_BUILD_TESTS=OFF -DVORIX_BUILD_BENCH=OFF >/dev/null

# Each line of the list: target name and its seed corpus folder.
names=()
corpora=()
while read -r name corpus; do
  [ -n "$name" ] || continue
  if [ ${#chosen[@]} -gt 0 ] && [[ " ${chosen[*]} " != *" $name "* ]]; then
    continue
  fi
  names+=("$name")
  corpora+=("$corpus")
done <"$build/fuzz_targets.txt"
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets${chosen:+ named ${chosen[*]}}" >&2; exit 1; }
ninja -C "$build" "${names[@]}" >&2

# Allocation stacks cost a third of the speed; run a crashing input again without this for them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}
failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  seeds=${corpora[$i]}
  work=$build/fuzz-run/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts" "$seeds"
  cp -r "$seeds"/. "$work/corpus/"

  executions=0
  crashes=0
  deadline=$((SECONDS + seconds))
  run=0
  while [ $crashes -lt $max_crashes ]; do
    left=$((deadline - SECONDS))
    [ $left -gt 0 ] || break
    run=$((run + 1))
    log=$work/run$run.log
    status=0
    "$build/fuzz/$name" -max_total_time=$left -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" >"$log" 2>&1 || status=$?
    n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    executions=$((executions + ${n:-0}))
    [ $status -eq 0 ] && break
    crashes=$((crashes + 1))
    grep -m 1 -E 'ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$log" >&2 || tail -n 5 "$log" >&2
  done
  if [ $merge -eq 1 ]; then
    "$build/fuzz/$name" -merge=1 "$seeds" "$work/corpus" >"$work/merge.log" 2>&1
  fi
  echo "$name executions $executions crashes $crashes"
  [ $crashes -eq 0 ] || failed=1
done
exit $failed
