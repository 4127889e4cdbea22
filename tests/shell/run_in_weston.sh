#!/bin/sh
# Runs a program as a Wayland client of a Weston compositor that runs as a window of the X
# server given by DISPLAY (Weston's headless back end has no seat, so no keyboard focus and no
# clipboard). Ends the compositor afterwards and answers the program's exit status.
set -eu
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
socket=quillmere-test
weston --backend=x11-backend.so --socket="$socket" --width=1600 --height=1000 --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 1 100); do
    [ -S "$runtime/$socket" ] && break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    cat "$runtime/weston.log" >&2
    exit 1
fi
WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@"
