#!/bin/sh
# Installs the build into a temporary prefix, builds a consumer program
# against it with CMake and with pkg-config and runs both, and checks that the
# shared library exports only the nuqv_tx_* functions.
#   check.sh <build dir> <source dir> <extra C flags>
set -eu
build=$1
src=$2
flags=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" > "$tmp/install.log"

lib=$(ls "$tmp"/prefix/lib*/libjolte458.so | head -n 1)
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | sort)
count=$(printf '%s\n' "$exported" | grep -c '^nuqv_tx_' || true)
others=$(printf '%s\n' "$exported" | grep -v '^nuqv_tx_' | grep -v '^$' || true)
if [ "$count" -ne 50 ] || [ -n "$others" ]; then
  echo "libjolte458.so exports $count nuqv_tx_* functions and also: $others"
  exit 1
fi

cmake -S "$src/tests/package/consumer" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$tmp/consumer.log"
cmake --build "$tmp/cmake-build" >> "$tmp/consumer.log"
LD_LIBRARY_PATH=$(dirname "$lib") "$tmp/cmake-build/consumer"

pc=$(dirname "$lib")/pkgconfig
cc $flags $(PKG_CONFIG_PATH="$pc" pkg-config --cflags jolte458) \
  "$src/tests/package/consumer/consumer.c" -o "$tmp/consumer-pc" \
  $(PKG_CONFIG_PATH="$pc" pkg-config --libs jolte458)
LD_LIBRARY_PATH=$(dirname "$lib") "$tmp/consumer-pc"
