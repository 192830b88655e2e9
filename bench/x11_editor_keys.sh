#!/bin/sh
# CPU time the X11 editor spends per typed key, at the start, in the middle and at the end of
# a 5 MB file (about 51,000 lines of words), one key at a time as a person
# types, on a virtual display of its own.  Only the editor's process is
# counted (its handling, the library's keystroke and paint, and what it sends
# to the X server), not the server.  Needs Xvfb; build the editor in Release
# first (make).  Usage: x11_editor_keys.sh [path/to/x11-editor] [keys]
set -u
editor=${1:-build/release/examples/x11-editor/x11-editor}
keys=${2:-1000}
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "x11_editor_keys: Xvfb is not installed (apt-get install xvfb)"
  exit 0
fi
. "$(dirname "$0")/../tests/x11/xvfb.sh"
begin_session
awk 'BEGIN { srand(1); split("alpha beta gamma delta epsilon zeta eta theta iota kappa", w, " ");
  size = 0; while (size < 5 * 1024 * 1024) { line = "";
    for (i = 0; i < 18; ++i) line = line (i ? " " : "") w[int(rand() * 10) + 1];
    print line; size += length(line) + 1 } }' >"$tmp/five-mb.txt"
start_xvfb 1024x768x24
DISPLAY=$display "$editor" --measure-keys "$keys" "$tmp/five-mb.txt"
