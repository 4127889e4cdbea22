#!/bin/sh
# Starts the real program in the X server given by DISPLAY, with empty settings, and checks that
# its window appears at the designed size 960 x 720; keeps a picture of the screen.
set -eu
program="$1"
picture="$2"
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=xcb "$program" &
pid=$!
# Up to a minute: a sanitizer build started beside other tests can take many seconds.
for _ in $(seq 1 600); do
    if xwininfo -name Quillmere >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done
info=$(xwininfo -name Quillmere)
width=$(echo "$info" | sed -n 's/^ *Width: //p')
height=$(echo "$info" | sed -n 's/^ *Height: //p')
sleep 0.5
import -window root "$picture"
if [ "$width" != 960 ] || [ "$height" != 720 ]; then
    echo "window is ${width} x ${height}, expected 960 x 720" >&2
    exit 1
fi
echo "window 960 x 720, picture in $picture"
