#!/usr/bin/env bash
# Runs the many-machines fault test at length: two socket servers and three
# job runners, each on an installation folder of its own, sharing one
# PostgreSQL database, while runners are killed KILLS times (100 unless
# given), the database server restarts once and a runner's connections are
# cut. Prints what it ran: jobs, runs, kills, takeovers, wall time.
#
#     scripts/many-machines.sh [KILLS] [BUILD_FOLDER]
#
# The test program is built in BUILD_FOLDER (build/test unless given) if it
# is not there yet.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-100}
build=${2:-build/test}
if [[ ! -x "$build/bin/many_machines_test" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Check >/dev/null
  cmake --build "$build" --target many_machines_test
fi
log=$(mktemp /tmp/many-machines-XXXXXX.log)
started=$SECONDS
status=0
VK_MANY_MACHINES_KILLS=$kills QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
  VK_REGISTRY="$PWD/$build/no-registry.reg" "$build/bin/many_machines_test" >"$log" 2>&1 ||
  status=$?
# The runners' own lines (reconnects, takeovers) stay in the log.
grep -av '^vkrunner: \|^QStandardPaths' "$log" || true
echo "many-machines: $kills kills asked, $((SECONDS - started)) s in all, exit $status (log $log)"
exit "$status"
