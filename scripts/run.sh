#!/usr/bin/env bash
# Installs what is missing, builds the project, writes the default
# installation of the suite (scripts/install.sh), starts the company portal's
# web service vkportal in the background on the port of the installation's
# Portal.ini, the web-report site vkwebreport on the port of WebReport.ini
# and the job runner vkrunner (all stopped when this script ends) and starts the desktop host
# vkdesk signed in as DS with the goods-receipt list PVQR82 open. Arguments are passed on to
# vkdesk (for example --modal, or --compat for the compatibility build). The
# password is VK_PASSWORD, the demonstration users' "demo" unless it is set;
# it reaches vkdesk alone, through its environment, never as an argument.
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it says how to
# run the scripted mode and runs a short demonstration scenario headless.
# Either way it ends with a few next steps. VRK_LANGUAGE (zh-CHS, zh-CHT, en)
# is handed to scripts/install.sh: the interface's language.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Configured once: after that the build itself runs CMake again when a
# CMakeLists.txt or the set of sources changed, and a start with nothing
# changed goes straight on.
if [ ! -f build/normal/build.ninja ]; then
  cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_BENCHMARKS=OFF >/dev/null
fi
# Only what the run needs; the test command builds the tests.
cmake --build build/normal -j "$(nproc)" --target vk_run

registry=$(bash scripts/install.sh build/normal/bin | tail -n 1)
export "$registry"
login=(--user DS --company VRK --db VRKDEMO)
password=${VK_PASSWORD:-demo}
unset VK_PASSWORD

# The portal answers the recipients dialog once 'StartupPortal' is Y
# (build/normal/bin/vkadmin setting StartupPortal Y). A port already taken
# leaves the desktop running without it.
home=$(dirname "${registry#VRK_REGISTRY=}")
portal_port=$(sed -n 's/^Port=\([0-9][0-9]*\)\r*$/\1/p' "$home/Portal.ini" | head -n 1)
build/normal/bin/vkportal --port "${portal_port:-8213}" &
portal=$!
# The web-report site that the report window's web report opens in the
# browser, on the port of WebReport.ini (the address of the table web_site).
webreport_port=$(sed -n 's/^Port=\([0-9][0-9]*\)\r*$/\1/p' "$home/WebReport.ini" | head -n 1)
build/normal/bin/vkwebreport --port "${webreport_port:-8080}" &
webreport=$!
# The job runner runs the jobs the program submits while the desktop runs.
build/normal/bin/vkrunner &
runner=$!
stop_servers() {
  kill "$portal" "$webreport" "$runner" 2>/dev/null || true
  wait "$portal" "$webreport" "$runner" 2>/dev/null || true
}
trap stop_servers EXIT

# What to do next, once the servers have stopped.
next_steps() {
  stop_servers
  cat <<TEXT

run: next steps
  bash scripts/test.sh                      # build and run every test
  build/normal/bin/vkadmin jobs             # the jobs submitted (vkadmin runs: their runs)
  VRK_LANGUAGE=zh-CHT bash scripts/run.sh   # traditional Chinese (en: English)
  the reports written: $home/Reports/
  README.md: the program, the server's roles, the tests; suite/desktop/DesktopHost/README.md: vkdesk
TEXT
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: starting vkdesk (signed in as DS, company VRK, database VRKDEMO)"
  status=0
  VK_PASSWORD=$password build/normal/bin/vkdesk "${login[@]}" --open PVQR82 "$@" || status=$?
  next_steps
  exit "$status"
fi

cat <<TEXT
run: there is no display (DISPLAY and WAYLAND_DISPLAY are not set).
run: the desktop host has a scripted mode that drives the program headless:

  export $registry
  VK_PASSWORD=demo build/normal/bin/vkdesk --script FILE   # or --script - to read standard input

run: one action a line (open, set, focus, key, type, click, answer, menu,
run: wait, close, free, expect ...; see suite/desktop/DesktopHost/README.md).
run: to watch the window instead, start it on a virtual display:

  VK_PASSWORD=demo xvfb-run -a build/normal/bin/vkdesk ${login[*]} --open PVQR82 --screenshot shot.png

run: a short demonstration, suite/desktop/DesktopHost/scenarios/demo.txt:
TEXT
status=0
VK_PASSWORD=$password build/normal/bin/vkdesk "${login[@]}" \
  --script suite/desktop/DesktopHost/scenarios/demo.txt "$@" || status=$?
next_steps
exit "$status"
