#!/bin/sh
# Runs a test binary inside its own session bus with an unlocked secret service, in throw-away
# directories so no real keyring is touched.
set -eu
dir=$(mktemp -d /tmp/zomly-keyring.XXXXXX)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/runtime" "$dir/data"
chmod 700 "$dir" "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_DATA_HOME="$dir/data"
dbus-run-session -- sh -c 'printf %s zomly-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' sh "$@"
