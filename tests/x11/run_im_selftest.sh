#!/bin/sh
# Composes through a real input-method server: uim's XIM bridge with its
# Korean engine, on a virtual display of its own, driven by xdotool.  Exits 77
# (skipped) when Xvfb, xdotool, xprop or uim-xim is missing.
# Usage: run_im_selftest.sh path/to/x11-editor
set -u
editor=$1
for tool in Xvfb xdotool xprop uim-xim uim-module-manager; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed; install xvfb, xdotool, x11-utils and uim-xim to run the input-method test"
    exit 77
  fi
done
if [ ! -f /usr/share/uim/byeoru.scm ]; then
  echo "SKIPPED: uim's Korean engine is not installed (uim-data)"
  exit 77
fi
if [ ! -f /usr/share/i18n/locales/ko_KR ] || ! command -v localedef >/dev/null 2>&1; then
  echo "SKIPPED: the Korean locale's source is not installed (locales)"
  exit 77
fi
. "$(dirname "$0")/xvfb.sh"
begin_session
# uim reads the engines it may offer from its data directory; a private copy
# of that directory registers the Korean engine without touching the system's.
mkdir "$tmp/uim"
uim-module-manager --path "$tmp/uim" --register byeoru >"$tmp/uim.log" 2>&1
for f in /usr/share/uim/*; do
  [ -e "$tmp/uim/$(basename "$f")" ] || ln -s "$f" "$tmp/uim/$(basename "$f")"
done
# The server runs in a locale of its engine's language and answers UTF-8
# clients only where it can take en_US.UTF-8; both are built here, so the
# system's locales stay as they are.
mkdir "$tmp/locale"
for l in ko_KR en_US; do
  if ! localedef -i $l -f UTF-8 "$tmp/locale/$l.UTF-8" >"$tmp/locale.log" 2>&1; then
    echo "FAILED: the locale $l.UTF-8 could not be built"
    cat "$tmp/locale.log"
    exit 1
  fi
done
start_xvfb 1024x768x24
echo "virtual display $display"
env -u LC_ALL LOCPATH="$tmp/locale" LANG=ko_KR.UTF-8 LIBUIM_SCM_FILES="$tmp/uim" DISPLAY=$display uim-xim --engine=byeoru >"$tmp/im.log" 2>&1 &
im_pid=$!
kill_on_exit=$im_pid
i=0
until DISPLAY=$display xprop -root XIM_SERVERS 2>/dev/null | grep -q '@server=uim'; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$im_pid" 2>/dev/null; then
    echo "FAILED: uim-xim did not start"
    cat "$tmp/im.log"
    exit 1
  fi
  sleep 0.1
done
# Twice: with the server's own composition window over the spot, then with
# the composition shown inline (on-the-spot).
status=0
for style in over inline; do
  echo "composition style: $style"
  if [ $style = over ]; then over=1; else over=; fi
  env ${over:+X11_EDITOR_OVER_THE_SPOT=1} DISPLAY=$display LC_ALL=C.UTF-8 XMODIFIERS=@im=uim \
    X11_EDITOR_INPUT_SERVER=1 X11_EDITOR_EMPTY=1 "$editor" --selftest || status=1
done
if [ $status -ne 0 ]; then
  cat "$tmp/im.log" "$tmp/uim.log"
  DISPLAY=$display xprop -root XIM_SERVERS
  grep -c byeoru "$tmp/uim/installed-modules.scm"
fi
exit $status
