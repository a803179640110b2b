#!/usr/bin/env bash
# Runs one Windows test program under wine, quietly, without a display and
# within fixed time bounds. The wine prefix is private to the build tree:
# created on first use (the slow part, about 20 s) and reused afterwards.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --prefix       only make the prefix VORNEL_WINEPREFIX and start its server
#   wine-run.sh --stop         stop the server of VORNEL_WINEPREFIX
#
# The prefix is VORNEL_WINEPREFIX when set, else "wineprefix" next to the
# program. The program's exit status is passed through unchanged; 124 means
# it was stopped at the time bound.
#
# Many tests run in one prefix at once, so no run may take the prefix down
# with it: the prefix's server and wine's own background processes are
# started here, outside every test's process group, and stay up while
# tests come and go (until VORNEL_WINE_IDLE_SECONDS pass with no program
# running, or --stop). A run that passes its time bound is stopped by
# killing its own process group only.
set -u

if [ $# -lt 1 ] || { [ "${1#--}" != "$1" ] && [ -z "${VORNEL_WINEPREFIX:-}" ]; }; then
  echo "usage: wine-run.sh PROGRAM.exe [ARGS...] | VORNEL_WINEPREFIX=DIR wine-run.sh --prefix|--stop" >&2
  exit 2
fi
program=$1
shift
mode=run
if [ "$program" = --prefix ] || [ "$program" = --stop ]; then
  mode=${program#--}
  program_dir=$(pwd)
elif [ ! -f "$program" ]; then
  echo "wine-run.sh: no such program: $program" >&2
  exit 2
else
  program_dir=$(cd "$(dirname "$program")" && pwd)
fi

WINE=${VORNEL_WINE:-wine}
if ! command -v "$WINE" >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "wine-run.sh: wine is not installed (Debian package wine64)" >&2
  exit 2
fi

export WINEPREFIX=${VORNEL_WINEPREFIX:-$program_dir/wineprefix}
export WINEDEBUG=-all
# No .NET or HTML engine download prompts, and no menu entries written into
# the user's home directory.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Console programs only: never open a window, never wait for a display.
unset DISPLAY WAYLAND_DISPLAY
# Vornel.dll and vornel_units.dll are found next to the program, which is
# the first place the Windows loader looks.
export WINEPATH=$program_dir

# On a loaded machine wine starts slowly: the bounds are generous, and a
# test's own timeout (ctest's) lies above the sum of them.
PREFIX_SECONDS=${VORNEL_WINE_PREFIX_SECONDS:-240}
RUN_SECONDS=${VORNEL_WINE_RUN_SECONDS:-180}
IDLE_SECONDS=${VORNEL_WINE_IDLE_SECONDS:-300}

# Stops the prefix's server and with it every program of the prefix. Only
# for a prefix that no test can be using: a failed creation, or --stop.
stop_prefix() {
  timeout 10 wineserver -k >/dev/null 2>&1 || true
}

if [ "$mode" = stop ]; then
  [ -d "$WINEPREFIX" ] && stop_prefix
  exit 0
fi

# One creator at a time; later runs wait here until the prefix and its
# server are ready (the creator may be `make test`'s background set-up),
# then go straight on.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
if ! flock -w $((PREFIX_SECONDS + 60)) 9; then
  echo "wine-run.sh: timed out waiting for another run to create $WINEPREFIX" >&2
  exit 124
fi
if [ ! -f "$WINEPREFIX/.vornel-ready" ]; then
  rm -rf "$WINEPREFIX"
  log=$WINEPREFIX.log
  started=$(date +%s)
  # wineboot returns before the prefix is complete; wineserver -w waits
  # until every process of the prefix has finished and the registry is saved.
  timeout "$PREFIX_SECONDS" bash -c '"$1" wineboot -i && wineserver -w' _ "$WINE" >"$log" 2>&1
  status=$?
  if [ $status -ne 0 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    stop_prefix
    echo "wine-run.sh: creating the wine prefix $WINEPREFIX failed (status $status); its log:" >&2
    cat "$log" >&2
    exit 2
  fi
  touch "$WINEPREFIX/.vornel-ready"
  echo "wine-run.sh: created wine prefix in $(( $(date +%s) - started )) s" >&2
fi
# The server outlives each run. It leaves its caller's session by itself
# and exits 2 when it finds one running already. The one that starts it
# also starts wine's background processes (services, devices, desktop)
# from a session of their own, with a program that ends at once, so that
# none belongs to a test's process group. Neither keeps the lock open.
if wineserver -p"$IDLE_SECONDS" >/dev/null 2>&1 9>&-; then
  timeout "$PREFIX_SECONDS" setsid -w "$WINE" cmd.exe /c exit 0 >/dev/null 2>&1 </dev/null 9>&- || true
fi
exec 9>&-
[ "$mode" = prefix ] && exit 0

# Wine's own start-up remarks go to stderr even with WINEDEBUG=-all; those
# that are known to be harmless are dropped, everything else passes through.
noise='^(wine: (created the configuration directory|configuration in .* has been updated)|it looks like wine32 is missing|multiarch needs to be enabled|execute "dpkg --add-architecture|apt-get install wine32)'
errors=$(mktemp)
# timeout runs the program in a process group of its own and, at the bound,
# signals that group alone: the server and the other tests' programs live
# on.
timeout -k 5 "$RUN_SECONDS" "$WINE" "$program" "$@" 2>"$errors"
status=$?
grep -Ev "$noise" "$errors" >&2
rm -f "$errors"
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "wine-run.sh: $(basename "$program") did not finish within $RUN_SECONDS s" >&2
fi
exit $status
