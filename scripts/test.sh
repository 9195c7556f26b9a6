#!/usr/bin/env bash
# test.sh [--sanitize address,undefined|thread]: installs what is missing (the test tools too),
# builds and runs every test (unit, integration, fuzz). With --sanitize the suite is built with
# those sanitizers in build-sanitize-*/ instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage="usage: scripts/test.sh [--sanitize address,undefined|thread]"
build="$root/build"
# A build that scripts/run.sh configured without them gets the tests back.
args=(-DVANTREL_BUILD_TESTS=ON -DVANTREL_BUILD_BENCH=ON -DVANTREL_FUZZ_TESTS=ON)
case "${1:-}" in
  "") ;;
  --sanitize)
    [ -n "${2:-}" ] || { echo "$usage" >&2; exit 2; }
    build="$root/build-sanitize-${2//,/-}"
    args=(-DVANTREL_BUILD_TESTS=ON -DVANTREL_SANITIZE="$2" -DVANTREL_FUZZ_TESTS=OFF
          -DVANTREL_BUILD_BENCH=OFF)
    # Also for the skin generator that runs during the build.
    export TSAN_OPTIONS="suppressions=$root/cmake/tsan-qt.supp ${TSAN_OPTIONS:-}" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" "$build" "${args[@]}"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
