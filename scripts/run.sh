#!/usr/bin/env bash
# run.sh [--adaptor HOST[:PORT]] [--car [FILE]]: installs what building and running need, builds
# the programs, and runs Vantrel. Without an adaptor it starts the virtual amplifier on loopback
# (port 58000 when it is free) and talks to that; with --car the virtual amplifier also plays a
# virtual car (FILE, an example car by default) through two null sinks made in the user's sound
# server for the session, or in a private one when no server runs.
# The window and the virtual amplifier keep their state in build/run-data: the build's data
# folder, refreshed at each start, with the window's settings (the preset in use, the folders last
# used) and the virtual amplifier's memory (what STORE saved) kept from run to run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

synopsis="usage: scripts/run.sh [--adaptor HOST[:PORT]] [--car [FILE]]"
usage() {
  echo "$synopsis" >&2
  exit 2
}
# Checked before anything is installed or built: a mistyped option must not quietly start the
# virtual amplifier instead of the adaptor meant.
adaptor=""
car=""
while [ $# -gt 0 ]; do
  case "$1" in
    --adaptor)
      [ $# -ge 2 ] && [ -n "$2" ] && [ "${2#-}" = "$2" ] ||
        { echo "run.sh: --adaptor needs HOST[:PORT]" >&2; usage; }
      adaptor=$2
      shift 2 ;;
    --adaptor=*)
      adaptor=${1#--adaptor=}
      [ -n "$adaptor" ] || { echo "run.sh: --adaptor needs HOST[:PORT]" >&2; usage; }
      shift ;;
    --car)
      car="$root/data/cars/coupe.ini"
      if [ $# -ge 2 ] && [ "${2#-}" = "$2" ]; then
        car=$2
        shift
      fi
      shift ;;
    --car=*)
      car=${1#--car=}
      [ -n "$car" ] || { echo "run.sh: --car= needs FILE" >&2; usage; }
      shift ;;
    -h|--help)
      echo "$synopsis"
      exit 0 ;;
    *)
      echo "run.sh: unknown argument '$1'" >&2
      usage ;;
  esac
done

if [ -n "$car" ]; then
  if [ -n "$adaptor" ]; then
    echo "run.sh: --car plays through the virtual amplifier, not an adaptor" >&2
    usage
  fi
  if ! [ -f "$car" ] || ! [ -r "$car" ]; then
    echo "run.sh: --car: cannot read the car file '$car'" >&2
    usage
  fi
  car=$(cd "$(dirname "$car")" && pwd)/$(basename "$car")
fi

"$root/scripts/install-deps.sh" run

sim_pid=""
modules=()
pulse_dir=""
cleanup() {
  # Waited for, so the port and the memory file are free when the script returns.
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
  # Only the sinks this session made go: the user's own stay.
  for module in "${modules[@]}"; do pactl unload-module "$module" 2>/dev/null || true; done
  modules=()
  if [ -n "$pulse_dir" ]; then
    "$root/tests/audio/PulseServer.sh" stop "$pulse_dir" || true
    pulse_dir=""
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The sound server is looked for before the build, so that a machine without one learns it at
# once: where none runs (a fresh machine, a server without a desktop), a private one serves this
# run, as the tests' does, and goes at the end.
if [ -n "$car" ] && ! pactl info >/dev/null 2>&1; then
  command -v pulseaudio >/dev/null 2>&1 || "$root/scripts/install-deps.sh" server
  pulse_dir="$root/build/pulse-run"
  if ! "$root/tests/audio/PulseServer.sh" start "$pulse_dir"; then
    pulse_dir=""
    echo "run.sh: --car: no sound server runs, and a private one could not be started" >&2
    exit 1
  fi
  export PULSE_SERVER="unix:$pulse_dir/runtime/native"
  echo "No sound server runs: a private one serves this run (PULSE_SERVER=$PULSE_SERVER)"
fi

# The programs only: the tests, benchmarks and fuzz targets need what scripts/test.sh installs.
"$root/scripts/build.sh" "$root/build" -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_FUZZ_TESTS=OFF
bin="$root/build/bin"

# The build's data folder, but the settings file only the first time: it is the window's own.
data="$root/build/run-data"
mkdir -p "$data"
tar -C "$root/build/data" --exclude=./INI/InitFile.dat -cf - . | tar -C "$data" -xf -
[ -f "$data/INI/InitFile.dat" ] || cp "$root/build/data/INI/InitFile.dat" "$data/INI/"

sim_args=(--memory "$data/vantrel-sim-memory.bin")
# A private server made the two sinks itself.
if [ -n "$car" ] && [ -z "$pulse_dir" ]; then
  for sink in vantrel_line vantrel_mic; do
    if pactl list short sinks | cut -f2 | grep -qx "$sink"; then
      echo "Sink $sink is there already: used, and left there at the end"
      continue
    fi
    module=$(pactl load-module module-null-sink "sink_name=$sink" format=float32le rate=48000 \
      channels=2) || { echo "run.sh: could not create the null sink $sink" >&2; exit 1; }
    modules+=("$module")
    echo "Sink $sink created for this session"
  done
fi
[ -z "$car" ] || sim_args+=(--audio --car "$car")

# start_sim PORT: the virtual amplifier on PORT (0: a free one); sets sim_pid and adaptor, or
# leaves adaptor empty when it did not start.
start_sim() {
  local log
  log=$(mktemp)
  "$bin/vantrel-sim" --bind 127.0.0.1 --port "$1" "${sim_args[@]}" >"$log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  adaptor=$(sed -n 's/.*listening on \([0-9.:]*\).*/\1/p' "$log" | head -n 1)
  if [ -z "$adaptor" ]; then
    kill "$sim_pid" 2>/dev/null || true
    sim_pid=""
    sim_log=$(cat "$log")
  fi
  rm -f "$log"
}

if [ -z "$adaptor" ]; then
  # The port the README's examples and vantrel-cli's default use, when no one else has it.
  start_sim 58000
  [ -n "$adaptor" ] || start_sim 0
  [ -n "$adaptor" ] || { echo "vantrel-sim did not start:" >&2; echo "$sim_log" >&2; exit 1; }
  echo "Virtual amplifier on $adaptor (its memory: $data/vantrel-sim-memory.bin)"
  [ "$adaptor" = 127.0.0.1:58000 ] ||
    echo "Port 58000 is taken: give vantrel-cli --adaptor $adaptor"
  [ -z "$car" ] || echo "Virtual car $car: play to vantrel_line, record from vantrel_mic.monitor"
fi

echo "\$ vantrel-cli --adaptor $adaptor identify"
"$bin/vantrel-cli" --adaptor "$adaptor" identify
echo "\$ vantrel-cli --adaptor $adaptor status"
"$bin/vantrel-cli" --adaptor "$adaptor" status

# The desktop tool, when there is a display to show it on.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "\$ vantrel --data-dir build/run-data --adaptor $adaptor"
  "$bin/vantrel" --data-dir "$data" --adaptor "$adaptor"
else
  echo "No display: vantrel not started (vantrel --screenshot DIR renders its pages without one)."
fi
