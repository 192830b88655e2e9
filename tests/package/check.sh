#!/bin/sh
# Installs the build into a temporary prefix and checks it as a packager and
# a host would:
#  - both shared libraries carry versioned SONAMEs and export only their C
#    interfaces (exports.txt for libjolte458, the functions of jolba458.h and
#    nuqs.h for libjolba458);
#  - the CMake package refuses a release the SONAME calls incompatible and
#    names no path of the build machine;
#  - a C program built four ways (CMake shared and static, pkg-config shared
#    and --static) runs and reads its text back;
#  - the samples of README.md compile as written and run.
#   check.sh <build dir> <source dir> <extra C flags>
set -eu
build=$1
src=$2
flags=${3:-}
here=$src/tests/package
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
cc=${CC:-cc}
# The pkg-config found at configure time ("" when there was none).
pkgconfig=${JOLTE_PKG_CONFIG-$(command -v pkg-config || true)}
cmake --install "$build" --prefix "$tmp/prefix" > "$tmp/install.log"
prefix=$tmp/prefix
libdir=$(dirname "$(ls "$prefix"/lib*/libjolte458.so | head -n 1)")
inc=$prefix/include/jolte458

# ---- Version and SONAMEs ------------------------------------------------------
ver() { sed -n "s/^#define JOLTE458_VERSION_$1 \([0-9][0-9]*\)$/\1/p" "$src/include/jolte458.h"; }
major=$(ver MAJOR)
minor=$(ver MINOR)
patch=$(ver PATCH)
if [ "$major" -eq 0 ]; then sover=$major.$minor; else sover=$major; fi
for lib in jolte458 jolba458; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.$sover" ] || fail "lib$lib.so has SONAME '$soname', not lib$lib.so.$sover"
  [ -f "$libdir/lib$lib.so.$major.$minor.$patch" ] || fail "lib$lib.so.$major.$minor.$patch is not installed"
done
readelf -d "$libdir/libjolte458.so" | grep -q "(NEEDED).*\[libjolba458.so.$sover\]" ||
  fail "libjolte458.so does not depend on libjolba458.so.$sover"
echo "SONAMEs: libjolte458.so.$sover, libjolba458.so.$sover"

# ---- Exported symbols -----------------------------------------------------------
dynsyms() { nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRVWiu]$/ { print $3 }' | sort -u; }
grep -v '^#' "$here/exports.txt" | sort -u > "$tmp/tx-expected"
grep -E '^JOLTE_API ' "$src/include/jolte458.h" |
  sed -E 's/^[^(]*[ *](nuqv_tx_[a-z0-9_]+)\(.*/\1/' | sort -u > "$tmp/tx-header"
diff "$tmp/tx-expected" "$tmp/tx-header" > "$tmp/diff" ||
  fail "jolte458.h and exports.txt differ:$(cat "$tmp/diff")"
dynsyms "$libdir/libjolte458.so" > "$tmp/tx-exported"
diff "$tmp/tx-expected" "$tmp/tx-exported" > "$tmp/diff" ||
  fail "libjolte458.so exports other symbols than exports.txt lists:$(cat "$tmp/diff")"
# The functions declared by the stand-in's two headers, comments left out.
cat "$inc/jolba458.h" "$inc/nuqs.h" | sed -e 's://.*$::' | tr '\n' ' ' |
  sed -e 's:/\*[^*]*\*\+\([^/*][^*]*\*\+\)*/: :g' |
  grep -oE '\bnuq[a-z]_[a-z0-9_]*[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' | sort -u > "$tmp/ba-header"
dynsyms "$libdir/libjolba458.so" > "$tmp/ba-exported"
diff "$tmp/ba-header" "$tmp/ba-exported" > "$tmp/diff" ||
  fail "libjolba458.so exports other symbols than jolba458.h and nuqs.h declare:$(cat "$tmp/diff")"
echo "exports: $(wc -l < "$tmp/tx-exported") from libjolte458.so, $(wc -l < "$tmp/ba-exported") from libjolba458.so"

# ---- The installed CMake package and .pc files name no build-machine path ---
if grep -rl -e "$build" -e "$src" -e 'libfreetype\.' "$libdir/cmake" "$libdir/pkgconfig" > "$tmp/paths"; then
  fail "absolute paths of the build machine in: $(cat "$tmp/paths")"
fi

# ---- Consumers --------------------------------------------------------------------
run_consumer() { # <label> <program>: runs it, which must read back its text
  out=$("$2") || fail "$1: the consumer failed: $out"
  [ "$out" = "consumer: ok" ] || fail "$1: the consumer said '$out'"
  echo "$1: $out"
}
cmake_consumer() { # <label> <static ON/OFF> <version asked for>
  cmake -S "$here/consumer" -B "$tmp/cmake-$1" -DCMAKE_PREFIX_PATH="$prefix" \
    -DJOLTE_CONSUME_STATIC="$2" -DJOLTE_WANT_VERSION="$3" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$tmp/cmake-$1.log" 2>&1
}
cmake_consumer shared OFF "$major.$minor" || fail "CMake shared: $(cat "$tmp/cmake-shared.log")"
cmake --build "$tmp/cmake-shared" > "$tmp/build-shared.log" 2>&1 || fail "CMake shared: $(cat "$tmp/build-shared.log")"
run_consumer "CMake jolte458::jolte458" "$tmp/cmake-shared/consumer"
cmake_consumer static ON "$major.$minor.$patch" || fail "CMake static: $(cat "$tmp/cmake-static.log")"
cmake --build "$tmp/cmake-static" > "$tmp/build-static.log" 2>&1 || fail "CMake static: $(cat "$tmp/build-static.log")"
readelf -d "$tmp/cmake-static/consumer" | grep -q 'NEEDED.*libjol' && fail "CMake static: the program needs a shared jol* library"
run_consumer "CMake jolte458::jolte458_static" "$tmp/cmake-static/consumer"
# A release whose SONAME differs is refused (while 0.y, an older minor release).
if [ "$major" -eq 0 ] && [ "$minor" -gt 0 ]; then
  older=0.$((minor - 1))
else
  older=$((major + 1)).0
fi
if cmake_consumer refused OFF "$older"; then fail "find_package(jolte458 $older) accepted $major.$minor.$patch"; fi
echo "find_package(jolte458 $older) refuses $major.$minor.$patch"

if [ -n "$pkgconfig" ]; then
  pc() {
    d=$1
    shift
    PKG_CONFIG_PATH="$d/$(basename "$libdir")/pkgconfig" "$pkgconfig" "$@"
  }
  # Shared: the program finds the library through the rpath given here.
  # shellcheck disable=SC2046
  $cc $flags $(pc "$prefix" --cflags jolte458) "$here/consumer/consumer.c" -o "$tmp/pc-shared" \
    $(pc "$prefix" --libs jolte458) -Wl,-rpath,"$libdir" || fail "pkg-config shared: the build failed"
  run_consumer "pkg-config jolte458" "$tmp/pc-shared"
  # --static: against a copy of the prefix without the shared libraries, so
  # that -l can only pick the archives.
  cp -R "$prefix" "$tmp/static-prefix"
  rm -f "$tmp/static-prefix"/lib*/lib*.so*
  # shellcheck disable=SC2046
  $cc $flags $(pc "$tmp/static-prefix" --static --cflags jolte458) "$here/consumer/consumer.c" \
    -o "$tmp/pc-static" $(pc "$tmp/static-prefix" --static --libs jolte458) ||
    fail "pkg-config --static: the build failed"
  run_consumer "pkg-config --static jolte458" "$tmp/pc-static"
else
  echo "pkg-config not found: the two pkg-config consumers are not checked; install pkg-config (apt-get install pkg-config)"
fi

# ---- The README's samples, compiled as written ------------------------------------
# Each is the code block after a line "<!-- sample: NAME -->".
sample() { awk -v name="$1" '
  $0 == "<!-- sample: " name " -->" { want = 1; next }
  want && /^```c$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$src/README.md"; }
sample host > "$tmp/host.c"
sample native > "$tmp/native.c"
[ -s "$tmp/host.c" ] && [ -s "$tmp/native.c" ] || fail "README.md: the samples 'host' and 'native' are missing"
printf '%s\n' '#include "nuqs.h"' 'void build(void);' 'int main(void) {' '  build();' '  return nuqs_error_count() == 0 ? 0 : 1;' '}' \
  > "$tmp/host-main.c"
for s in host native; do
  main=""
  [ "$s" = host ] && main="$tmp/host-main.c"
  # shellcheck disable=SC2086
  $cc $flags -std=c99 -Wall -Wextra -Werror -pedantic-errors -I"$inc" "$tmp/$s.c" $main \
    -o "$tmp/$s" -L"$libdir" -ljolte458 -ljolba458 -Wl,-rpath,"$libdir" ||
    fail "README.md: the sample '$s' does not compile"
  "$tmp/$s" > "$tmp/$s.out" 2>&1 || fail "README.md: the sample '$s' failed: $(cat "$tmp/$s.out")"
  echo "README sample $s: runs"
done
grep -q '^text: !initial text$' "$tmp/native.out" && grep -q '^control 1: text changed$' "$tmp/native.out" ||
  fail "README.md: the sample 'native' printed: $(cat "$tmp/native.out")"
