#!/bin/sh
# Runs a command in a virtual X server of its own: with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...
# The server picks a free display number itself and writes it back (-displayfd), so tests that
# start at the same moment never choose the same number; and it is stopped and waited for before
# this script returns, so a server still shutting down never removes the socket of the next one.
# Answers the command's exit status.
set -eu
screen="$1"
shift
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_server EXIT
display=""
for _ in $(seq 1 300); do
    display=$(cat "$work/display")
    [ -n "$display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "the virtual X server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
DISPLAY=":$display" "$@"
