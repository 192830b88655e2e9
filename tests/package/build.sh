#!/bin/sh
# How the tree builds for others and how make test reports:
#  - a plain configure (a user's or a distribution's build) compiles nothing
#    with -Werror, the C header check included; JOLTE_WERROR=ON adds it, and
#    the development targets (make test, make clang) turn it on;
#  - the ctest runner of make test names each skipped test with its reason.
#   build.sh <source dir>
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
cmake -S "$src" -B "$tmp/plain" -DCMAKE_BUILD_TYPE=Release > "$tmp/plain.log" 2>&1 ||
  fail "configure: $(cat "$tmp/plain.log")"
grep -q 'c_header_check' "$tmp/plain/compile_commands.json" || fail "the plain configure has no C header check"
if grep -q -e '-Werror\b' -e '-Werror ' "$tmp/plain/compile_commands.json"; then
  fail "a plain configure compiles with -Werror: $(grep -m 1 -o '"file": "[^"]*"' "$tmp/plain/compile_commands.json")"
fi
cmake "$tmp/plain" -DJOLTE_WERROR=ON > "$tmp/werror.log" 2>&1 || fail "configure: $(cat "$tmp/werror.log")"
[ "$(grep -c '"command"' "$tmp/plain/compile_commands.json")" = "$(grep '"command"' "$tmp/plain/compile_commands.json" | grep -c -e '-Werror')" ] ||
  fail "JOLTE_WERROR=ON leaves files without -Werror"
for target in test clang; do
  make -n -C "$src" "$target" 2>/dev/null | grep -q -e '-DJOLTE_WERROR=ON' ||
    fail "make $target does not configure with JOLTE_WERROR=ON"
done
for target in release install deb; do
  if make -n -C "$src" "$target" 2>/dev/null | grep -q -e 'JOLTE_WERROR=ON' -e '-Werror'; then
    fail "make $target turns warnings into errors"
  fi
done
echo "-Werror: off by default, on with JOLTE_WERROR=ON and in make test and make clang"

# The runner on a project whose one test skips with a reason.
mkdir "$tmp/skip"
cat > "$tmp/skip/CMakeLists.txt" << 'END'
cmake_minimum_required(VERSION 3.20)
project(skip NONE)
enable_testing()
add_test(NAME skipper COMMAND sh -c "echo 'SKIPPED: the tool it needs is missing'; exit 77")
set_tests_properties(skipper PROPERTIES SKIP_RETURN_CODE 77)
END
cmake -S "$tmp/skip" -B "$tmp/skip/b" > "$tmp/skip.log" 2>&1 || fail "configure: $(cat "$tmp/skip.log")"
sh "$src/tests/run_ctest.sh" "$tmp/skip/b" > "$tmp/skip-run.log" 2>&1 || fail "the runner failed: $(cat "$tmp/skip-run.log")"
grep -qx 'skipped skipper: the tool it needs is missing' "$tmp/skip-run.log" ||
  fail "the runner does not give the skip reason: $(cat "$tmp/skip-run.log")"
grep -q 'run_ctest.sh build/debug' "$src/Makefile" || fail "make test does not run its tests through run_ctest.sh"
echo "skipped tests are named with their reason: $(grep '^skipped' "$tmp/skip-run.log")"
