#!/bin/sh
# Runs the X11 editor's self-test on a virtual display of its own.  Exits 77
# (skipped) when Xvfb is not installed.  Usage: run_selftest.sh path/to/x11-editor
set -u
editor=$1
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed; install it (apt-get install xvfb) to run the X11 editor test"
  exit 77
fi
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
# Xvfb picks a free display number itself and writes it to descriptor 3, so
# parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "FAILED: Xvfb did not start"
    cat "$tmp/xvfb.log"
    exit 1
  fi
  sleep 0.1
done
display=":$(head -n 1 "$tmp/display")"
echo "virtual display $display"
# The input method composes from the test's own Compose file as well as the
# locale's.
here=$(cd "$(dirname "$0")" && pwd)
DISPLAY=$display XCOMPOSEFILE="$here/compose.txt" "$editor" --selftest --screenshot "$tmp/shot.png"
status=$?
if [ $status -eq 0 ]; then
  # The screenshot of the window must be a PNG of it.
  if ! head -c 8 "$tmp/shot.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a'; then
    echo "FAILED: no PNG screenshot written"
    status=1
  fi
fi
exit $status
