#!/usr/bin/env bash
# run_script_test.sh ROOT: scripts/run.sh refuses arguments it does not know before it installs or
# builds anything, and goes on to install and build with the ones it knows. The package tools and
# cmake are stand-ins that log their calls; the stand-in cmake fails, so nothing is really built.
# Then, in a copy of the scripts with stand-in programs and a stand-in pactl, --car makes the two
# null sinks, starts the virtual car and removes the sinks it made at the end and on Ctrl+C; with
# no sound server it starts a private one before the build and stops it at the end. The virtual
# amplifier gets port 58000 when it is free and its memory file, and the run's data folder keeps
# the window's settings from one run to the next.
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

# pactl: "info" fails when NO_SERVER is set, the sinks listed are EXISTING_SINKS, modules count
# up from 31.
cat >"$work/bin/pactl" <<STUB
#!/bin/sh
echo "pactl \$*" >>"$work/calls"
case "\$1" in
  info) [ -z "\${NO_SERVER:-}" ] ;;
  list) for s in \${EXISTING_SINKS:-}; do printf '7\t%s\tmodule-null-sink.c\n' "\$s"; done ;;
  load-module) n=\$(cat "$work/module" 2>/dev/null || echo 31); echo \$((n + 1)) >"$work/module"
    echo "\$n" ;;
esac
STUB
chmod +x "$work/bin/pactl"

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
    "--adaptor 10.0.0.1 extra" "-x" "--car /no/such/car.ini" "--car=" "--adaptor 10.0.0.1 --car" \
    "--car --adaptor=10.0.0.1" "--car $root/data/cars/coupe.ini extra"; do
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
run --car /no/such/car.ini
expect "names the car file it cannot read" \
  grep -q -- "cannot read the car file '/no/such/car.ini'" <<<"$err"
run --car --adaptor 10.0.0.1
expect "says a car needs the virtual amplifier" \
  grep -q -- "--car plays through the virtual" <<<"$err"

# The arguments it knows get as far as the build; the install asks only for the run set.
for args in "" "--adaptor 10.0.0.1:58000" "--adaptor=10.0.0.1" "--car" \
    "--car $root/data/cars/sedan.ini" "--car=$root/data/cars/van.ini"; do
  # shellcheck disable=SC2086
  run $args
  expect "accepted: '$args'" [ "$code" = 42 ]
  expect "builds for: '$args'" grep -q '^cmake ' <<<"$calls"
done
expect "run set without test tools" bash -c "! grep -qE 'dpkg-query.* (libgtest-dev|clang|python3-dbusmock)$' <<<\"\$0\"" "$calls"
expect "run set with Qt" grep -q 'dpkg-query.* qt6-base-dev$' <<<"$calls"

# --car in a copy of the scripts whose install, build and programs are stand-ins.
fake=$work/root
mkdir -p "$fake/scripts" "$fake/build/bin" "$fake/build/data/INI" "$fake/data/cars" \
  "$fake/tests/audio"
cp "$root/scripts/run.sh" "$fake/scripts/"
cp "$root/data/cars/coupe.ini" "$fake/data/cars/"
printf '[OEM]\r\nTitle=Shipped\r\n' >"$fake/build/data/INI/InitFile.dat"
for tool in install-deps build; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/calls" >"$fake/scripts/$tool.sh"
done
printf '#!/bin/sh\necho "pulse-server $*" >>"%s"\n' "$work/calls" \
  >"$fake/tests/audio/PulseServer.sh"
# The virtual amplifier says where it listens and waits to be stopped (port 58000 fails when
# PORT_TAKEN is set); the window waits too when told to (for Ctrl+C), the client answers at once.
cat >"$fake/build/bin/vantrel-sim" <<STUB
#!/bin/sh
echo "vantrel-sim \$*" >>"$work/calls"
case "\$*" in
  *"--port 58000"*) [ -n "\${PORT_TAKEN:-}" ] && { echo "Address already in use"; exit 1; }
    port=58000 ;;
  *) port=40000 ;;
esac
echo "vantrel-sim listening on 127.0.0.1:\$port"
echo \$\$ >"$work/sim.pid"
exec sleep 60
STUB
cat >"$fake/build/bin/vantrel" <<STUB
#!/bin/sh
echo "vantrel \$*" >>"$work/calls"
[ -n "\${WINDOW_WAITS:-}" ] && exec sleep 60
exit 0
STUB
printf '#!/bin/sh\necho "vantrel-cli $*" >>"%s"\n' "$work/calls" >"$fake/build/bin/vantrel-cli"
chmod +x "$fake/scripts/"*.sh "$fake/tests/audio/"*.sh "$fake/build/bin/"*

fake_run() {  # fake_run ARGS...: run.sh of the copy, without a display; sets out too
  rm -f "$work/calls" "$work/module"
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/bin:$PATH" bash "$fake/scripts/run.sh" "$@" \
    >"$work/out" 2>"$work/err"
  code=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$work/calls" 2>/dev/null)
}
sim_stopped() { ! kill -0 "$(cat "$work/sim.pid")" 2>/dev/null; }

fake_run --car
expect "car run ends well" [ "$code" = 0 ]
expect "both sinks made" [ "$(grep -c 'pactl load-module module-null-sink' <<<"$calls")" = 2 ]
expect "line sink as the car plays it" grep -q \
  'load-module module-null-sink sink_name=vantrel_line format=float32le rate=48000 channels=2' \
  <<<"$calls"
expect "the example car by default, on port 58000, with its memory" grep -qx \
  "vantrel-sim --bind 127.0.0.1 --port 58000 --memory $fake/build/run-data/vantrel-sim-memory.bin --audio --car $fake/data/cars/coupe.ini" \
  <<<"$calls"
expect "no private sound server where one runs" bash -c '! grep -q pulse-server <<<"$0"' "$calls"
expect "the virtual amplifier stopped" sim_stopped
expect "both sinks removed" bash -c 'grep -qx "pactl unload-module 31" <<<"$0" &&
  grep -qx "pactl unload-module 32" <<<"$0"' "$calls"

cp "$root/data/cars/coupe.ini" "$work/My Car.ini"
EXISTING_SINKS=vantrel_line fake_run --car "$work/My Car.ini"
expect "a sink of the user's is used" [ "$(grep -c 'pactl load-module' <<<"$calls")" = 1 ]
expect "and left there" bash -c '[ "$(grep -c unload-module <<<"$0")" = 1 ]' "$calls"
expect "the car named" grep -q -- "--audio --car $work/My Car.ini\$" <<<"$calls"

NO_SERVER=1 fake_run --car
expect "no sound server: the run goes on" [ "$code" = 0 ]
expect "no sound server: a private one before the build" bash -c \
  '[ "$(grep -E "^(pulse-server start|build)" <<<"$0" | cut -d" " -f1)" = "pulse-server
build" ]' "$calls"
expect "no sound server: said" grep -q 'No sound server runs: a private one' <<<"$out"
expect "no sound server: its own sinks" bash -c '! grep -q load-module <<<"$0"' "$calls"
expect "no sound server: stopped at the end" grep -qx \
  "pulse-server stop $fake/build/pulse-run" <<<"$calls"

PORT_TAKEN=1 fake_run
expect "port 58000 taken: a free one" bash -c '[ "$(grep -c "^vantrel-sim" <<<"$0")" = 2 ] &&
  grep -q "^vantrel-sim --bind 127.0.0.1 --port 0 " <<<"$0"' "$calls"
expect "port 58000 taken: the address said" grep -q \
  'Port 58000 is taken: give vantrel-cli --adaptor 127.0.0.1:40000' <<<"$out"

# The window's settings are its own: kept, while the rest of the data folder follows the build.
printf 'Name=car.dat\r\n' >>"$fake/build/run-data/INI/InitFile.dat"
printf 'new' >"$fake/build/data/new.txt"
fake_run
expect "settings kept from the last run" grep -q 'Name=car.dat' \
  "$fake/build/run-data/INI/InitFile.dat"
expect "the rest follows the build" [ -f "$fake/build/run-data/new.txt" ]

# Ctrl+C while the window is open: the interrupt reaches the script's whole process group, as a
# terminal sends it.
rm -f "$work/calls" "$work/module"
set -m
DISPLAY=:99 WINDOW_WAITS=1 PATH="$work/bin:$PATH" bash "$fake/scripts/run.sh" --car \
  >/dev/null 2>&1 &
pid=$!
set +m
for _ in $(seq 100); do grep -q '^vantrel ' "$work/calls" 2>/dev/null && break; sleep 0.1; done
kill -INT -- -"$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill -KILL -- -"$pid"; fi
wait "$pid"
code=$?
calls=$(cat "$work/calls" 2>/dev/null)
expect "Ctrl+C ends the run" [ "$code" = 130 ]
expect "Ctrl+C removes the sinks" [ "$(grep -c 'unload-module' <<<"$calls")" = 2 ]
expect "Ctrl+C stops the virtual amplifier" sim_stopped
exit $fail
