# Sourced by the tests that run a sound server and a session bus of their own, never the test
# run's shared ones. Both leave their process ids in pulse_pid and bus_pid for the caller's
# cleanup.

# A PulseAudio with a null sink under a runtime directory of its own, made in dir.
start_private_pulse() {
  local dir=$1
  export XDG_RUNTIME_DIR=$dir/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset PULSE_SERVER
  pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --system=false \
    --load=module-null-sink --load=module-native-protocol-unix --use-pid-file=yes 2>/dev/null
  for _ in $(seq 100); do
    pulse_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)
    [[ -n "$pulse_pid" ]] && return 0
    sleep 0.1
  done
  return 1
}

# A session bus, its address exported.
start_private_bus() {
  local dir=$1
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$dir/bus.address" 4>"$dir/bus.pid"
  bus_pid=$(cat "$dir/bus.pid")
  export DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/bus.address")
}
