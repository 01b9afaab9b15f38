#!/bin/sh
# Runs a command on the current X display under openbox, a window manager
# that focuses new windows and honours the EWMH window states, then stops it.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
while [ $tries -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  sleep 0.1
  tries=$((tries + 1))
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
