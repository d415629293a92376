#!/bin/sh
# Starts or ends the Wine session that a width's tests share (WINEPREFIX and
# WINEARCH come from the test's environment).
#   wine_session.sh start WINESERVER WINE PREFIX
#   wine_session.sh stop WINESERVER
# start ends any session left over, makes PREFIX afresh, starts the server
# (kept five minutes past its last client, should stop never run) and has
# Wine fill the prefix, with nothing of the tests attached to it. The server
# needs the prefix's directory; Wine fills it on first use.
#
# Two test runs in one build tree share its prefixes. A second run that made
# the prefix afresh would end the first run's session under its tests, so a
# live session is joined instead, and only the last run to stop ends it:
# PREFIX.users counts the runs, under a lock on PREFIX.lock. The session's
# own processes must not hold that lock (9>&-).
set -u
wineserver=$2
case "$1" in
  start)
    wine=$3 prefix=$4
    mkdir -p "$(dirname "$prefix")" || exit 1
    exec 9>"$prefix.lock"
    flock 9 || exit 1
    users=$(cat "$prefix.users" 2>/dev/null || echo 0)
    if [ "$users" -gt 0 ] && "$wineserver" -k0 >/dev/null 2>&1; then
      echo $((users + 1)) >"$prefix.users"
      exit 0
    fi
    "$wineserver" -k >/dev/null 2>&1
    rm -rf "$prefix" && mkdir -p "$prefix" || exit 1
    echo 1 >"$prefix.users"
    "$wineserver" -p300 </dev/null >/dev/null 2>&1 9>&-
    # The lock is held until the prefix is filled, for a run that joins. A
    # busy machine now and then keeps Wine from starting a program at all;
    # what it said is kept beside the prefix.
    for attempt in 1 2 3; do
      "$wine" cmd /c exit </dev/null >"$prefix.log" 2>&1 9>&- && exit 0
    done
    cat "$prefix.log" >&2
    exit 1
    ;;
  stop)
    prefix=$WINEPREFIX
    exec 9>"$prefix.lock"
    flock 9 || exit 1
    users=$(cat "$prefix.users" 2>/dev/null || echo 1)
    if [ "$users" -gt 1 ]; then
      echo $((users - 1)) >"$prefix.users"
      exit 0
    fi
    rm -f "$prefix.users"
    "$wineserver" -k 2>/dev/null
    exit 0
    ;;
esac
echo "usage: wine_session.sh start WINESERVER WINE PREFIX | stop WINESERVER" >&2
exit 2
