#!/bin/sh
# Starts or ends the Wine session that a width's tests share (WINEPREFIX and
# WINEARCH come from the test's environment).
#   wine_session.sh start WINESERVER WINE PREFIX
#   wine_session.sh stop WINESERVER
# start ends any session left over, makes PREFIX afresh, starts the server
# (kept five minutes past its last client, should stop never run) and has
# Wine fill the prefix, with nothing of the tests attached to it. The server
# needs the prefix's directory; Wine fills it on first use.
set -u
wineserver=$2
case "$1" in
  start)
    wine=$3 prefix=$4
    "$wineserver" -k >/dev/null 2>&1
    rm -rf "$prefix" && mkdir -p "$prefix" || exit 1
    "$wineserver" -p300 </dev/null >/dev/null 2>&1
    exec "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k 2>/dev/null
    exit 0
    ;;
esac
echo "usage: wine_session.sh start WINESERVER WINE PREFIX | stop WINESERVER" >&2
exit 2
