# Sourced by the X11 tests: a virtual display of the test's own.
#
# start_xvfb <WxHxD> starts Xvfb in the folder $tmp (which the caller made)
# and sets xvfb_pid and display (":N").  Xvfb picks a free display number
# itself and writes it to descriptor 3, so parallel runs never collide.  When
# it does not start within ten seconds the test fails, with Xvfb's log.
# stop_xvfb ends it (nothing when none started).
#
# begin_session makes the folder $tmp and, on exit, ends the session: kills
# the processes in $kill_on_exit (a test sets it while a process of its own
# runs), stops Xvfb and removes $tmp.
xvfb_pid=
display=
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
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
}
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
end_session() {
  [ -n "${kill_on_exit:-}" ] && kill $kill_on_exit 2>/dev/null
  stop_xvfb
  rm -rf "$tmp"
}
begin_session() {
  tmp=$(mktemp -d)
  trap end_session EXIT INT TERM
}
