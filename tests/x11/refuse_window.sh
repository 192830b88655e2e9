#!/bin/sh
# A file the X11 editor refuses at start-up opens a window that says why
# (someone who started it from a launcher sees no standard error); closing it
# ends the editor with status 1, and the file is left as it was.  Runs on a
# virtual display of its own; exits 77 (skipped) without Xvfb or xdotool.
# Usage: refuse_window.sh path/to/x11-editor
set -u
editor=$1
for tool in Xvfb xdotool xprop; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (apt-get install xvfb xdotool x11-utils)"
    exit 77
  fi
done
. "$(dirname "$0")/xvfb.sh"
begin_session
start_xvfb 800x600x24
DISPLAY=$display
export DISPLAY
f=$tmp/nul.txt
printf 'ok\nbad\000byte\n' >"$f"
before=$(cksum <"$f")
"$editor" "$f" 2>"$tmp/err" &
editor_pid=$!
kill_on_exit=$editor_pid
win=
i=0
while [ -z "$win" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$editor_pid" 2>/dev/null; then
    echo "FAILED: no window says why the file was refused"
    cat "$tmp/err"
    exit 1
  fi
  win=$(xdotool search --name 'cannot open the file' 2>/dev/null | head -n 1)
  [ -z "$win" ] && sleep 0.1
done
why=$(xprop -id "$win" X11_EDITOR_REFUSAL)
echo "window $win: $why"
if ! echo "$why" | grep -q 'line 2'; then
  echo "FAILED: the window does not name the line"
  exit 1
fi
if ! kill -0 "$editor_pid" 2>/dev/null; then
  echo "FAILED: the editor did not wait for the window to be closed"
  exit 1
fi
xdotool key --window "$win" Escape 2>/dev/null
wait "$editor_pid"
status=$?
kill_on_exit=
if [ $status -ne 1 ]; then
  echo "FAILED: exit status $status after the window closed, not 1"
  exit 1
fi
if [ "$(cksum <"$f")" != "$before" ]; then
  echo "FAILED: the refused file changed"
  exit 1
fi
echo "refused in a window, then exit status 1"
