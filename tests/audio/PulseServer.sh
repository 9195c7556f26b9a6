#!/usr/bin/env bash
# PulseServer.sh start|stop DIR: a private PulseAudio server for the tests, with no hardware and
# nothing of the user's session: its runtime folder, home and socket all live in DIR, and it holds
# the two null sinks the virtual car plays through (vantrel_line, vantrel_mic). As root (CI) the
# server warns that it is meant for users and runs on: with its own HOME and XDG_RUNTIME_DIR
# nothing of root's session is touched, and --system is not needed.
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}
pidfile="$dir/server.pid"

stop() {
  [[ -f $pidfile ]] || return 0
  local pid
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

case $action in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "PulseServer.sh: start or stop" >&2; exit 2 ;;
esac

if ! command -v pulseaudio >/dev/null; then
  echo "PulseServer.sh: pulseaudio is not installed (run scripts/install-deps.sh test)" >&2
  exit 1
fi
stop  # a server left by a run that was killed
mkdir -p "$dir/runtime" "$dir/home"
chmod 700 "$dir/runtime"
rm -f "$dir/runtime/native"
cat > "$dir/server.pa" <<PA
load-module module-null-sink sink_name=vantrel_line format=float32le rate=48000 channels=2
load-module module-null-sink sink_name=vantrel_mic format=float32le rate=48000 channels=2
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native
PA
# Without shared memory: the audio goes over the socket. With it, a test run now and then made
# the server abort on a memfd block it could not send ("Cannot send block reference with
# non-registered memfd ID", then an assertion in pa_mutex_free), failing every test after it.
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
  XDG_CONFIG_HOME="$dir/home/.config" DBUS_SESSION_BUS_ADDRESS=disabled: \
  setsid pulseaudio --system=false -n --exit-idle-time=-1 --daemonize=no --use-pid-file=no \
  --disable-shm=yes --disallow-module-loading=false -F "$dir/server.pa" \
  --log-target=file:"$dir/server.log" \
  </dev/null >/dev/null 2>&1 &
echo $! > "$pidfile"
# The socket appears once the script has loaded both sinks.
for _ in $(seq 100); do
  [[ -S $dir/runtime/native ]] && exit 0
  kill -0 "$(cat "$pidfile")" 2>/dev/null || break
  sleep 0.1
done
echo "PulseServer.sh: the private PulseAudio server did not start; its log:" >&2
cat "$dir/server.log" >&2 2>/dev/null || true
stop
exit 1
