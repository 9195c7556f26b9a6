#!/usr/bin/env bash
# run_script_test.sh ROOT: scripts/run.sh refuses arguments it does not know before it installs or
# builds anything, and goes on to install and build with the ones it knows. The package tools and
# cmake are stand-ins that log their calls; the stand-in cmake fails, so nothing is really built.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in apt-get sudo dpkg-query cmake ninja; do
  cat >"$work/bin/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$work/calls"
case "$tool" in
  dpkg-query) printf 'install ok installed' ;;
  cmake) exit 42 ;;
esac
exit 0
STUB
  chmod +x "$work/bin/$tool"
done

fail=0
# run ARGS...: sets code, err and calls (what was called, empty when nothing)
run() {
  rm -f "$work/calls"
  err=$(PATH="$work/bin:$PATH" bash "$root/scripts/run.sh" "$@" 2>&1 >/dev/null)
  code=$?
  calls=$(cat "$work/calls" 2>/dev/null)
}
expect() {  # expect NAME CONDITION...
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1 (exit $code, calls [$calls]): $err"; fail=1; fi
}

for args in "--adapter 10.0.0.1" "--adaptor" "--adaptor --help" "--adaptor=" "10.0.0.1" \
    "--adaptor 10.0.0.1 extra" "-x"; do
  # shellcheck disable=SC2086  # the words are the arguments
  run $args
  expect "refused: $args" [ "$code" = 2 ]
  expect "usage for: $args" grep -q 'usage: scripts/run.sh \[--adaptor HOST\[:PORT\]\]' <<<"$err"
  expect "nothing installed or built for: $args" [ -z "$calls" ]
done
run --adaptor
expect "says what --adaptor needs" grep -q -- '--adaptor needs HOST\[:PORT\]' <<<"$err"
run --adapter 10.0.0.1
expect "names the unknown argument" grep -q -- "unknown argument '--adapter'" <<<"$err"

# The arguments it knows get as far as the build; the install asks only for the run set.
for args in "" "--adaptor 10.0.0.1:58000" "--adaptor=10.0.0.1"; do
  # shellcheck disable=SC2086
  run $args
  expect "accepted: '$args'" [ "$code" = 42 ]
  expect "builds for: '$args'" grep -q '^cmake ' <<<"$calls"
done
expect "run set without test tools" bash -c "! grep -qE 'dpkg-query.* (libgtest-dev|clang|python3-dbusmock)$' <<<\"\$0\"" "$calls"
expect "run set with Qt" grep -q 'dpkg-query.* qt6-base-dev$' <<<"$calls"
exit $fail
