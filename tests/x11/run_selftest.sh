#!/bin/sh
# Runs the X11 editor's self-test on a virtual display of its own.  Exits 77
# (skipped) when Xvfb is not installed.  Usage: run_selftest.sh path/to/x11-editor
set -u
editor=$1
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed; install it (apt-get install xvfb) to run the X11 editor test"
  exit 77
fi
. "$(dirname "$0")/xvfb.sh"
begin_session
start_xvfb 1024x768x24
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
