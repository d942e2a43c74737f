#!/usr/bin/env bash
# The readers of outside input under AddressSanitizer and UndefinedBehaviorSanitizer, built by
# clang: the unit tests run once, then every libFuzzer target for a bounded time, side by side.
# Fails on a crash, a sanitizer report, an input that takes over 10 s (60 s in the closure target,
# which reads and writes a state at the size limit a dozen times), a target over its part of the
# memory, or a violated property (closure, what a loaded state plays, its cost per block).
#   FUZZ_SECONDS  each target's time (default 150); the targets run at the same time.
#   FUZZ_UNIT=0   skips the sanitized unit tests.
# Does its own set-up on a fresh Debian 12 machine (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-150}
jobs=$(nproc)
targets=(FuzzHostState FuzzPresetFile FuzzSettingsFile FuzzReaderDifferential FuzzStateClosure FuzzStateAudio)
# The targets run side by side and share the machine: each may take an equal part of its memory
# once a quarter (at least 4 GiB) is left to the system, the build's leftovers and the X server.
# libFuzzer stops a target that passes its part and reports it as a finding.
memoryMb=$(awk '/^MemTotal:/ {print int($2 / 1024)}' /proc/meminfo)
reserveMb=$(( memoryMb / 4 > 4096 ? memoryMb / 4 : 4096 ))
rssLimitMb=$(( (memoryMb - reserveMb) / ${#targets[@]} ))
if (( rssLimitMb < 1024 )); then
  echo "fuzz.sh: ${memoryMb} MB of memory leaves ${rssLimitMb} MB per target; 1024 MB are needed" >&2
  exit 1
fi
# Inputs may grow to the state's own limit (8 MiB): libFuzzer otherwise stops at the largest seed.
maxLen=$(( 8 * 1024 * 1024 ))

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORLINTH_FUZZ=ON -DQUORLINTH_HOST_TOOLS=OFF
cmake --build build-fuzz --parallel "$jobs" --target QuorlinthTests FuzzSeeds "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
screen=(xvfb-run -a -s "-screen 0 1280x1024x24")

if [[ ${FUZZ_UNIT:-1} != 0 ]]; then
  "${screen[@]}" ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs"
fi

# A home of the run's own: instances read and write the settings file there.
work=$(mktemp -d /tmp/quorlinth-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
build-fuzz/tests/fuzz/FuzzSeeds "$work/seeds" >/dev/null

corpusOf() {
  case $1 in
    FuzzPresetFile) echo "$work/seeds/presets" ;;
    FuzzSettingsFile) echo "$work/seeds/settings" ;;
    *) echo "$work/seeds/states" ;;
  esac
}

# A state at the size limit goes through the closure target a dozen times whole (read, applied,
# written, by the editor's instance and a new one) under the sanitizers: 6 to 10 s, and up to 26 s
# on a machine running three times as many processes as it has cores.
timeoutOf() {
  case $1 in
    FuzzStateClosure) echo 60 ;;
    *) echo 10 ;;
  esac
}

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus-$t" "$work/found-$t"
  echo "$t: up to ${rssLimitMb} MB, inputs up to ${maxLen} bytes"
  (cd "$work/found-$t" &&
     "${screen[@]}" "$OLDPWD/build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -timeout="$(timeoutOf "$t")" \
       -rss_limit_mb="$rssLimitMb" -max_len="$maxLen" -print_final_stats=1 "$work/corpus-$t" "$(corpusOf "$t")" \
       >"$work/$t.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$t: $(grep -m1 'stat::number_of_executed_units' "$work/$t.log" | awk '{print $2}') inputs, nothing found"
  else
    failed=1
    echo "FAIL: $t"
    tail -40 "$work/$t.log"
    mkdir -p out/fuzz-findings
    cp -r "$work/found-$t" "out/fuzz-findings/$t" 2>/dev/null || true
  fi
done
exit "$failed"
