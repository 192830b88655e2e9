#!/bin/sh
# Builds the libFuzzer targets with clang 14 (AddressSanitizer and
# UndefinedBehaviorSanitizer, the library instrumented for coverage) in
# build/fuzz and runs each target for FUZZ_SECONDS seconds (default 60).
# New inputs go to build/fuzz/corpus/<target>; inputs that crash or fail a
# check are written to tests/fuzz/corpus/<target>/ as crash-* files, to be
# renamed repro-* once the fault is understood and kept for the replay.
#
#   FUZZ_SECONDS=600 make fuzz        ten minutes per target
#   FUZZ_TARGETS=virtual make fuzz    one target only
#   FUZZ_JOBS=2 make fuzz             parallel workers per target
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"virtual native"}
jobs=${FUZZ_JOBS:-1}
cc=${FUZZ_CC:-clang}
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "run.sh: $cxx not found; install clang 14 (apt-get install -y clang-14)" >&2
  exit 1
fi
# libFuzzer's runtime ships in Debian's compiler-rt package.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer - -o /tmp/jolte_fuzz_probe.$$ >/dev/null 2>&1; then
  echo "run.sh: libFuzzer's runtime is missing; install it with:" >&2
  echo "    apt-get install -y libclang-rt-14-dev" >&2
  exit 1
fi
rm -f /tmp/jolte_fuzz_probe.$$

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DJOLTE_SANITIZE=ON -DJOLTE_FUZZ=ON \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
for t in $targets; do
  cmake --build "$build" --target "fuzz_$t" -j"${FUZZ_BUILD_JOBS:-2}"
done

status=0
for t in $targets; do
  exe=$(find "$build" -name "fuzz_$t" -type f -perm -u+x | head -n 1)
  work="$build/corpus/$t"
  keep="$root/tests/fuzz/corpus/$t"
  mkdir -p "$work" "$keep"
  env=""
  if [ "$t" = native ]; then env="NUQS_NATIVE=1"; fi
  env="$env LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp"
  par=""
  if [ "$jobs" -gt 1 ]; then par="-jobs=$jobs -workers=$jobs"; fi
  echo "== fuzz_$t for ${seconds}s"
  # -timeout: a single input may not run longer than 20 s (a hang is a fault).
  if ! env $env "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 $par \
      -artifact_prefix="$keep/" "$work" "$keep"; then
    echo "== fuzz_$t found a fault; the input is in $keep/crash-*" >&2
    status=1
  fi
done
exit $status
