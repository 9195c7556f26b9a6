#!/usr/bin/env bash
# run.sh [--adaptor HOST[:PORT]] [--car [FILE]]: installs what building and running need, builds
# the programs, and runs Vantrel. Without an adaptor it starts the virtual amplifier on loopback
# and talks to that; with --car the virtual amplifier also plays a virtual car (FILE, an example
# car by default) through two null sinks made in the user's sound server for the session.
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
# The programs only: the tests, benchmarks and fuzz targets need what scripts/test.sh installs.
"$root/scripts/build.sh" "$root/build" -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_FUZZ_TESTS=OFF
bin="$root/build/bin"

sim_pid=""
modules=()
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  # Only the sinks this session made go: the user's own stay.
  for module in "${modules[@]}"; do pactl unload-module "$module" 2>/dev/null || true; done
  modules=()
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

sim_args=()
if [ -n "$car" ]; then
  if ! pactl info >/dev/null 2>&1; then
    echo "run.sh: --car needs a sound server (PulseAudio or PipeWire); pactl reaches none" >&2
    exit 1
  fi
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
  sim_args=(--audio --car "$car")
fi

if [ -z "$adaptor" ]; then
  log=$(mktemp)
  "$bin/vantrel-sim" --bind 127.0.0.1 --port 0 "${sim_args[@]}" >"$log" &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    sleep 0.05
  done
  adaptor=$(sed -n 's/.*listening on \([0-9.:]*\).*/\1/p' "$log" | head -n 1)
  [ -n "$adaptor" ] || { echo "vantrel-sim did not start" >&2; cat "$log" >&2; exit 1; }
  echo "Virtual amplifier on $adaptor"
  [ -z "$car" ] || echo "Virtual car $car: play to vantrel_line, record from vantrel_mic.monitor"
fi

echo "\$ vantrel-cli --adaptor $adaptor identify"
"$bin/vantrel-cli" --adaptor "$adaptor" identify
echo "\$ vantrel-cli --adaptor $adaptor status"
"$bin/vantrel-cli" --adaptor "$adaptor" status

# The desktop tool, when there is a display to show it on.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "\$ vantrel --data-dir build/data --adaptor $adaptor"
  "$bin/vantrel" --data-dir "$root/build/data" --adaptor "$adaptor"
else
  echo "No display: vantrel not started (vantrel --screenshot DIR renders its pages without one)."
fi
