#!/bin/sh
# A release is the header's version, the newest release section of
# CHANGELOG.md and, once tagged, the tag v<version>; they must agree:
#  - CHANGELOG.md has "## Unreleased" (the work in progress) only on top, then
#    a "## X.Y.Z" section per release, newest first, none twice;
#  - the newest release section is the version in include/jolte458.h;
#  - a tag v* on the checked-out commit names that version.
#   release.sh <source dir>
set -eu
src=$1
fail() {
  echo "FAILED: $*"
  exit 1
}
ver() { sed -n "s/^#define JOLTE458_VERSION_$1 \([0-9][0-9]*\)$/\1/p" "$src/include/jolte458.h"; }
version=$(ver MAJOR).$(ver MINOR).$(ver PATCH)
sections=$(sed -n 's/^## \(.*\)$/\1/p' "$src/CHANGELOG.md")
[ -n "$sections" ] || fail "CHANGELOG.md has no sections"
n=0
prev=""
newest=""
for s in $(echo "$sections" | tr ' ' '_'); do
  n=$((n + 1))
  if [ "$s" = Unreleased ]; then
    [ $n -eq 1 ] || fail "CHANGELOG.md: 'Unreleased' is not the first section"
    continue
  fi
  echo "$s" | grep -qE '^[0-9]+\.[0-9]+\.[0-9]+$' || fail "CHANGELOG.md: section '$s' is not a release X.Y.Z"
  [ -n "$newest" ] || newest=$s
  if [ -n "$prev" ]; then
    # Newest first: each release sorts below the one before it.
    [ "$(printf '%s\n%s\n' "$prev" "$s" | sort -t. -k1,1n -k2,2n -k3,3n | head -n 1)" = "$s" ] &&
      [ "$prev" != "$s" ] || fail "CHANGELOG.md: release $s is listed after $prev"
  fi
  prev=$s
done
[ -n "$newest" ] || fail "CHANGELOG.md has no release section"
[ "$newest" = "$version" ] ||
  fail "jolte458.h is version $version but the newest release in CHANGELOG.md is $newest"
echo "version $version: the newest release section of CHANGELOG.md"
if command -v git > /dev/null 2>&1 && git -C "$src" rev-parse HEAD > /dev/null 2>&1; then
  for tag in $(git -C "$src" tag --points-at HEAD 'v*'); do
    [ "$tag" = "v$version" ] || fail "the commit is tagged $tag but jolte458.h is version $version"
    echo "tag $tag matches"
  done
fi
