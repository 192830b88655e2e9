#!/bin/sh
# The public headers state their C floor: compiled as C89 they stop with the
# #error that names C99, not with some later syntax error; as C99 they compile
# cleanly.  c_floor.sh <C compiler> <include dir>...
set -u
cc=$1
shift
incs=""
for d in "$@"; do incs="$incs -I$d"; done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '#include "jolte458.h"\nint main(void) { return 0; }\n' > "$tmp/t.c"
# shellcheck disable=SC2086
if $cc -std=c89 -pedantic-errors -fsyntax-only $incs "$tmp/t.c" > "$tmp/c89.log" 2>&1; then
  echo "FAILED: the headers compile as C89"
  exit 1
fi
first=$(grep -m 1 -E 'error' "$tmp/c89.log")
case $first in
  *"need C99 or later"*) echo "C89: $first" ;;
  *)
    echo "FAILED: as C89 the first error is not the C99 floor: $first"
    exit 1
    ;;
esac
# shellcheck disable=SC2086
$cc -std=c99 -pedantic-errors -Wall -Wextra -fsyntax-only $incs "$tmp/t.c" ||
  { echo "FAILED: the headers do not compile as C99"; exit 1; }
echo "C99: compiles"
