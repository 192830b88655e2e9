#!/bin/sh
# Installs the build into a temporary prefix and checks it as a packager and
# a host would:
#  - both shared libraries carry versioned SONAMEs and export only their C
#    interfaces (exports.txt for libjolte458, the functions of jolba458.h and
#    nuqs.h for libjolba458);
#  - the CMake package refuses a release the SONAME calls incompatible and
#    names no path of the build machine;
#  - a C program built four ways (CMake shared and static, pkg-config shared
#    and --static) runs and reads its text back, and again with each optional
#    dependency the static archives use hidden: the shared programs build as
#    before, CMake says in one line why the static targets are missing, and
#    pkg-config --static still names the dependency for the linker;
#  - JOLTE_API means dllimport to a Windows program, dllexport only to the
#    library's own build;
#  - the samples of README.md compile as written and run.
#   check.sh <build dir> <source dir> <extra C flags> <static deps file>
# The static deps file has a line per dependency of the static archives:
#   label|imported target|find_package name|pkg-config module|linker flags|Debian package
set -eu
build=$1
src=$2
flags=${3:-}
deps_file=${4:-$build/jolte458-static-deps.txt}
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

# ---- JOLTE_API as a consumer and as the library's build see it -----------------
api_of() { # <defines...>: what JOLTE_API expands to
  printf '#include "jolte458.h"\nJOLTE_API_IS JOLTE_API\n' |
    $cc -E -P -x c -std=c99 "$@" -I"$inc" - | sed -n 's/^JOLTE_API_IS *//p'
}
for case in "-D_WIN32|__declspec(dllimport)" "-D_WIN32 -DJOLTE458_BUILDING|__declspec(dllexport)" \
  "-D_WIN32 -DJOLTE458_STATIC|" "|__attribute__((visibility(\"default\")))"; do
  defs=${case%%|*}
  want=${case#*|}
  # shellcheck disable=SC2086
  got=$(api_of $defs)
  [ "$got" = "$want" ] || fail "JOLTE_API with '$defs' is '$got', not '$want'"
done
echo "JOLTE_API: dllimport for Windows programs, dllexport for the library's build"

# ---- Consumers --------------------------------------------------------------------
run_consumer() { # <label> <program>: runs it, which must read back its text
  out=$("$2") || fail "$1: the consumer failed: $out"
  [ "$out" = "consumer: ok" ] || fail "$1: the consumer said '$out'"
  echo "$1: $out"
}
consumer_env="" # VAR=value words for CMake consumers
cmake_consumer() { # <label> <static ON/OFF> <version asked for> [cmake arguments...]
  label=$1
  static=$2
  want=$3
  shift 3
  # shellcheck disable=SC2086
  env $consumer_env cmake -S "$here/consumer" -B "$tmp/cmake-$label" -DCMAKE_PREFIX_PATH="$prefix" \
    -DJOLTE_CONSUME_STATIC="$static" -DJOLTE_WANT_VERSION="$want" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" > "$tmp/cmake-$label.log" 2>&1
}
cmake_build_run() { # <label> <static ON/OFF> <version> [cmake arguments...]: all must work
  cmake_consumer "$@" || fail "CMake $1: $(cat "$tmp/cmake-$1.log")"
  cmake --build "$tmp/cmake-$1" > "$tmp/build-$1.log" 2>&1 || fail "CMake $1: $(cat "$tmp/build-$1.log")"
  if [ "$2" = ON ] && readelf -d "$tmp/cmake-$1/consumer" | grep -q 'NEEDED.*libjol'; then
    fail "CMake $1: the program needs a shared jol* library"
  fi
  run_consumer "CMake $1" "$tmp/cmake-$1/consumer"
}
cmake_build_run shared OFF "$major.$minor"
cmake_build_run static ON "$major.$minor.$patch" -DJOLTE_WANT_COMPONENTS=static
# The static target tells the header that no DLL is involved.
grep -q 'JOLTE458_STATIC' "$tmp/cmake-static/compile_commands.json" ||
  fail "CMake static: the program is not compiled with JOLTE458_STATIC"
grep -q 'JOLTE458_STATIC' "$tmp/cmake-shared/compile_commands.json" &&
  fail "CMake shared: the program is compiled with JOLTE458_STATIC"
# A release whose SONAME differs is refused (while 0.y, an older minor release).
if [ "$major" -eq 0 ] && [ "$minor" -gt 0 ]; then
  older=0.$((minor - 1))
else
  older=$((major + 1)).0
fi
if cmake_consumer refused OFF "$older"; then fail "find_package(jolte458 $older) accepted $major.$minor.$patch"; fi
echo "find_package(jolte458 $older) refuses $major.$minor.$patch"

if [ -n "$pkgconfig" ]; then
  # The search path pkg-config has by default, as a directory of links to its
  # .pc files, so that one dependency's file can be left out.
  pc_system=$tmp/pc-system
  mkdir "$pc_system"
  for d in $("$pkgconfig" --variable pc_path pkg-config | tr ':' ' '); do
    for f in "$d"/*.pc; do
      [ -e "$f" ] && [ ! -e "$pc_system/$(basename "$f")" ] && ln -s "$f" "$pc_system/"
    done
  done
  pc_libdir_without() { # <module or "">: a search directory without its .pc file
    rm -rf "$tmp/pc-libdir"
    cp -R "$pc_system" "$tmp/pc-libdir"
    [ -z "$1" ] || rm -f "$tmp/pc-libdir/$1.pc"
  }
  pc() { # <prefix> <hidden module or ""> <pkg-config arguments...>
    d=$1
    hidden=$2
    shift 2
    pc_libdir_without "$hidden"
    PKG_CONFIG_LIBDIR="$tmp/pc-libdir" PKG_CONFIG_PATH="$d/$(basename "$libdir")/pkgconfig" "$pkgconfig" "$@"
  }
  # --static links against a copy of the prefix without the shared libraries,
  # so that -l can only pick the archives.
  cp -R "$prefix" "$tmp/static-prefix"
  rm -f "$tmp/static-prefix"/lib*/lib*.so*
  pc_build_run() { # <label> <hidden module or "">
    # Shared: the program finds the library through the rpath given here.
    cflags=$(pc "$prefix" "$2" --cflags jolte458) && libs=$(pc "$prefix" "$2" --libs jolte458) ||
      fail "pkg-config jolte458$1: $(pc "$prefix" "$2" --cflags --libs jolte458 2>&1)"
    # shellcheck disable=SC2086
    $cc $flags $cflags "$here/consumer/consumer.c" -o "$tmp/pc-shared" $libs -Wl,-rpath,"$libdir" ||
      fail "pkg-config jolte458$1: the build failed"
    run_consumer "pkg-config jolte458$1" "$tmp/pc-shared"
    cflags=$(pc "$tmp/static-prefix" "$2" --static --cflags jolte458) &&
      libs=$(pc "$tmp/static-prefix" "$2" --static --libs jolte458) ||
      fail "pkg-config --static jolte458$1: $(pc "$tmp/static-prefix" "$2" --static --libs jolte458 2>&1)"
    # shellcheck disable=SC2086
    $cc $flags $cflags "$here/consumer/consumer.c" -o "$tmp/pc-static" $libs ||
      fail "pkg-config --static jolte458$1: the build failed"
    run_consumer "pkg-config --static jolte458$1" "$tmp/pc-static"
  }
  pc_build_run "" ""
else
  echo "pkg-config not found: the pkg-config consumers are not checked; install pkg-config (apt-get install pkg-config)"
fi

# ---- Each optional dependency of the static archives hidden ---------------------
# CMake cannot find it (and pkg-config has no .pc file for it), as on a
# machine without its development package.
while IFS='|' read -r dlabel dtarget dfind dpc dlibs ddev; do
  [ -n "$dlabel" ] || continue
  hide=""
  [ -z "$dfind" ] || hide="-DCMAKE_DISABLE_FIND_PACKAGE_$dfind=ON"
  consumer_env=""
  if [ -z "$dfind" ] && [ -n "$dpc" ]; then
    [ -n "$pkgconfig" ] || continue # found through pkg-config, which is missing here
    pc_libdir_without "$dpc"
    consumer_env="PKG_CONFIG_LIBDIR=$tmp/pc-libdir"
  fi
  tag=$(echo "$dlabel" | tr -c 'A-Za-z0-9\n' '_')
  cmake_build_run "shared-without-$tag" OFF "$major.$minor" $hide
  if cmake_consumer "static-without-$tag" ON "$major.$minor" $hide; then
    fail "CMake static without $dlabel: jolte458::jolte458_static was defined though $dlabel is missing"
  fi
  why=$(grep -c "jolte458: the static targets are not defined: .*$dlabel" "$tmp/cmake-static-without-$tag.log" || true)
  [ "$why" = 1 ] || fail "CMake static without $dlabel: not one line saying what is missing: $(cat "$tmp/cmake-static-without-$tag.log")"
  if cmake_consumer "static-required-without-$tag" OFF "$major.$minor" -DJOLTE_WANT_COMPONENTS=static $hide; then
    fail "CMake without $dlabel: find_package(jolte458 REQUIRED COMPONENTS static) succeeded"
  fi
  echo "CMake static without $dlabel: $(grep "jolte458: the static targets" "$tmp/cmake-static-without-$tag.log" | sed 's/^-- //')"
  if [ -n "$pkgconfig" ] && [ -n "$dpc" ]; then
    pc_build_run " without $dpc.pc" "$dpc"
    for l in $dlibs; do
      pc "$tmp/static-prefix" "$dpc" --static --libs jolte458 | tr ' ' '\n' | grep -qx -e "$l" ||
        fail "pkg-config --static jolte458 without $dpc.pc does not name $l for the linker"
    done
  fi
  echo "without $dlabel ($ddev, target $dtarget): shared consumers build, static ones name it"
done < "$deps_file"
consumer_env=""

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
