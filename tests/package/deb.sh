#!/bin/sh
# Builds the Debian packages (make deb) and checks them as a distribution
# would: the four packages with the files each should hold, Depends from
# dpkg-shlibdeps and exact versions between our own packages, the copyright
# file, a C program built with pkg-config against the unpacked packages, and
# lintian with no error or warning left.  Exits 77 (skipped) without
# dpkg-deb or lintian.
#   deb.sh <source dir>
set -eu
src=$1
fail() {
  echo "FAILED: $*"
  exit 1
}
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v $tool > /dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed; install it (apt-get install dpkg-dev lintian) to check the Debian packages"
    exit 77
  fi
done
mkdir -p "$src/build"
make -C "$src" deb JOBS="${JOBS:-4}" > "$src/build/deb-make.log" 2>&1 || fail "make deb: $(tail -n 30 "$src/build/deb-make.log")"
out=$src/build/deb
ver() { sed -n "s/^#define JOLTE458_VERSION_$1 \([0-9][0-9]*\)$/\1/p" "$src/include/jolte458.h"; }
version=$(ver MAJOR).$(ver MINOR).$(ver PATCH)
if [ "$(ver MAJOR)" -eq 0 ]; then sover=$(ver MAJOR).$(ver MINOR); else sover=$(ver MAJOR); fi
arch=$(dpkg --print-architecture)
deb() { echo "$out/$1_${version}_$arch.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
files() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's:^\./::'; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

base=libjolba458-$sover
runtime=libjolte458-$sover
dev=libjolte458-dev
editor=jolte458-x11-editor
pkgs="$base $runtime $dev"
[ -f "$(deb $editor)" ] && pkgs="$pkgs $editor"
for p in $pkgs; do
  [ -f "$(deb "$p")" ] || fail "make deb did not build $(basename "$(deb "$p")")"
  files "$p" | grep -qx "usr/share/doc/$p/copyright" || fail "$p has no copyright file"
  dpkg-deb --fsys-tarfile "$(deb "$p")" | tar -xO "./usr/share/doc/$p/copyright" |
    grep -q 'No licence has been granted' || fail "$p: the copyright file does not say that no licence is granted"
done
# Each shared library in its own package, the link names in the development one.
files "$base" | grep -q "^usr/lib/.*/libjolba458\.so\.$sover$" || fail "$base lacks libjolba458.so.$sover"
files "$runtime" | grep -q "^usr/lib/.*/libjolte458\.so\.$sover$" || fail "$runtime lacks libjolte458.so.$sover"
if files "$base" "$runtime" | grep -E '\.so$|\.a$|\.h$|\.pc$'; then fail "a runtime package holds development files"; fi
for f in include/jolte458/jolte458.h libjolte458.so libjolte458.a pkgconfig/jolte458.pc cmake/jolte458/jolte458Config.cmake; do
  files "$dev" | grep -q "$f$" || fail "$dev lacks $f"
done
# Depends: the C library from dpkg-shlibdeps, our own packages at this version.
for p in $pkgs; do
  echo "$p: Depends: $(field "$p" Depends)"
  field "$p" Depends | grep -q 'libc6 (>=' || [ "$p" = "$dev" ] || fail "$p: no libc6 dependency from dpkg-shlibdeps"
done
field "$runtime" Depends | grep -q "$base (= $version)" || fail "$runtime does not depend on $base (= $version)"
field "$dev" Depends | grep -q "$runtime (= $version)" || fail "$dev does not depend on $runtime (= $version)"
if [ -f "$(deb $editor)" ]; then
  field $editor Depends | grep -q 'libx11-6' || fail "$editor: no libx11-6 dependency from dpkg-shlibdeps"
fi
# FreeType, where the build used it, is a dependency of the base library only.
if field "$base" Depends | grep -q libfreetype; then
  field "$runtime" Depends | grep -q libfreetype && fail "$runtime depends on FreeType, which only $base uses"
fi

# A program built with pkg-config against the unpacked runtime and
# development packages, as on a system that installed them.
for p in $base $runtime $dev; do dpkg-deb -x "$(deb "$p")" "$tmp/root"; done
pcdir=$(dirname "$(find "$tmp/root" -name jolte458.pc)")
libdir=$(dirname "$pcdir")
# shellcheck disable=SC2046
${CC:-cc} $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags jolte458) "$src/tests/package/consumer/consumer.c" \
  -o "$tmp/consumer" $(PKG_CONFIG_PATH=$pcdir pkg-config --libs jolte458) || fail "a program does not build against the packages"
[ "$(LD_LIBRARY_PATH=$libdir "$tmp/consumer")" = "consumer: ok" ] || fail "the program built against the packages failed"
echo "a program built against the unpacked packages runs"

# lintian (pedantic tags too): no error or warning; what is left is printed.
set +e
lintian --info --display-info --pedantic $(for p in $pkgs; do deb "$p"; done) > "$tmp/lintian.log" 2>&1
set -e
grep -v 'running with root privileges' "$tmp/lintian.log" | grep -E '^[EWI]: ' | sed 's/^/lintian: /' || true
if grep -qE '^[EW]: ' "$tmp/lintian.log"; then fail "lintian reports errors or warnings"; fi
echo "lintian: no errors or warnings on $(echo "$pkgs" | wc -w) packages"
