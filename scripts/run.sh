#!/usr/bin/env bash
# run.sh [--adaptor HOST[:PORT]]: installs what building and running need, builds the programs,
# and runs Vantrel. Without an adaptor it starts the virtual amplifier on loopback and talks to
# that.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/run.sh [--adaptor HOST[:PORT]]" >&2
  exit 2
}
# Checked before anything is installed or built: a mistyped option must not quietly start the
# virtual amplifier instead of the adaptor meant.
adaptor=""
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
    -h|--help)
      echo "usage: scripts/run.sh [--adaptor HOST[:PORT]]"
      exit 0 ;;
    *)
      echo "run.sh: unknown argument '$1'" >&2
      usage ;;
  esac
done

"$root/scripts/install-deps.sh" run
# The programs only: the tests, benchmarks and fuzz targets need what scripts/test.sh installs.
"$root/scripts/build.sh" "$root/build" -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_FUZZ_TESTS=OFF
bin="$root/build/bin"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "$adaptor" ]; then
  log=$(mktemp)
  "$bin/vantrel-sim" --bind 127.0.0.1 --port 0 >"$log" &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && break
    sleep 0.05
  done
  adaptor=$(sed -n 's/.*listening on \([0-9.:]*\).*/\1/p' "$log" | head -n 1)
  [ -n "$adaptor" ] || { echo "vantrel-sim did not start" >&2; cat "$log" >&2; exit 1; }
  echo "Virtual amplifier on $adaptor"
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
