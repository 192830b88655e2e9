#!/bin/sh
# Runs the AT-SPI client test of the X11 editor (atspi_client.py) on a
# virtual display of its own, with a private D-Bus session bus that starts
# the accessibility bus and its registry.  Exits 77 (skipped), naming the
# package, when a piece is missing.  Usage: run_atspi.sh path/to/x11-editor
# WITH_ATK (1 when the editor was built with ATK and atk-bridge)
set -u
editor=$1
with_atk=${2:-0}
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  echo "SKIPPED: $1 is not installed; install it (apt-get install $2) to run the AT-SPI test"
  exit 77
}
command -v Xvfb >/dev/null 2>&1 || skip Xvfb xvfb
command -v xdotool >/dev/null 2>&1 || skip xdotool xdotool
command -v dbus-run-session >/dev/null 2>&1 || skip dbus-run-session dbus-daemon
registry=
for r in /usr/libexec/at-spi2-registryd /usr/lib/at-spi2-core/at-spi2-registryd; do
  [ -x "$r" ] && registry=$r
done
[ -n "$registry" ] || skip "the AT-SPI registry" at-spi2-core
# The system's Python, where Debian's pyatspi is installed.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)
"$python" -c "import pyatspi" >/dev/null 2>&1 || skip "pyatspi for $python" python3-pyatspi
if [ "$with_atk" != 1 ]; then
  echo "SKIPPED: the editor was built without ATK and atk-bridge; install libatk-bridge2.0-dev, libatk1.0-dev, libatspi2.0-dev and libdbus-1-dev and configure again to run the AT-SPI test"
  exit 77
fi
. "$(dirname "$0")/xvfb.sh"
begin_session
start_xvfb 1024x768x24
printf 'hello world\nWWW second line\n' >"$tmp/notes.txt"
# The bus's own settings keep a desktop's accessibility settings out.
export DISPLAY="$display" XDG_CONFIG_HOME="$tmp/config" HOME="$tmp"
unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
echo "virtual display $DISPLAY"
timeout 120 dbus-run-session -- "$python" "$here/atspi_client.py" "$editor" "$tmp/notes.txt"
