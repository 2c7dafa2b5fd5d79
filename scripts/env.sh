# Sourced by scripts/test: the headless environment tests run in.
# A private runtime and config home so no test touches the user's settings, keyring or sound server.
ZOMLY_TEST_HOME=$(mktemp -d /tmp/zomly-test.XXXXXX)
chmod 700 "$ZOMLY_TEST_HOME"
mkdir -p "$ZOMLY_TEST_HOME"/{runtime,config,cache,data}
chmod 700 "$ZOMLY_TEST_HOME/runtime"
export XDG_RUNTIME_DIR="$ZOMLY_TEST_HOME/runtime"
export XDG_CONFIG_HOME="$ZOMLY_TEST_HOME/config"
export XDG_CACHE_HOME="$ZOMLY_TEST_HOME/cache"
export XDG_DATA_HOME="$ZOMLY_TEST_HOME/data"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-background-timer-throttling"
export QTWEBENGINE_DISABLE_SANDBOX=1
export GST_PLUGIN_FEATURE_RANK=""
# One media plug-in registry for the whole run: every test binary, program and demo publisher of the stand-in
# has a cache folder of its own, and a registry there would cost each first media start a scan of seconds.
export GST_REGISTRY="$ZOMLY_TEST_HOME/gst-registry.bin"
{ command -v gst-inspect-1.0 >/dev/null && gst-inspect-1.0 >/dev/null 2>&1; } || true
# No session bus unless a test starts its own: the secret-service fallback is the default case.
unset DBUS_SESSION_BUS_ADDRESS
# Sound goes to a null sink of a private PulseAudio server.
if command -v pulseaudio >/dev/null; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-null-sink sink_name=zomly_null" -L module-native-protocol-unix \
    >"$ZOMLY_TEST_HOME/pulse.log" 2>&1 &
  ZOMLY_PULSE_PID=$!
fi
zomly_test_env_cleanup() {
  [ -n "${ZOMLY_PULSE_PID:-}" ] && kill "$ZOMLY_PULSE_PID" 2>/dev/null
  rm -rf "$ZOMLY_TEST_HOME"
}
