#!/bin/sh
# The X11 editor refuses a file with a 40,000-byte line before any window
# opens: it names the line, exits 1 and leaves the file as it was.
# Usage: refuse_file.sh path/to/x11-editor
set -u
editor=$1
f=$(mktemp)
trap 'rm -f "$f"' EXIT INT TERM
printf 'ok\n' >"$f"
head -c 40000 /dev/zero | tr '\0' a >>"$f"
printf '\nend\n' >>"$f"
before=$(cksum <"$f")
out=$(unset DISPLAY; "$editor" "$f" 2>&1)
status=$?
echo "$out"
if [ $status -ne 1 ]; then
  echo "FAILED: exit status $status, not 1"
  exit 1
fi
if ! echo "$out" | grep -q 'line 2 is 40000 bytes long'; then
  echo "FAILED: the message does not name line 2 and its length"
  exit 1
fi
if [ "$(cksum <"$f")" != "$before" ]; then
  echo "FAILED: the refused file changed"
  exit 1
fi
echo "refused as it should be"
