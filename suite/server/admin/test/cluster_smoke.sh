#!/usr/bin/env bash
# Runs scripts/cluster.sh with the build's programs in a folder of its own:
# the shared database answers vkadmin on the address it prints, both
# machines' servers run, and --stop ends the script and the database server.
#   cluster_smoke.sh REPO BIN
set -euo pipefail
repo=$1
bin=$2
home=$(mktemp -d /tmp/vkcl-XXXXXX)
[ "$(id -u)" = 0 ] && chmod 755 "$home"
script_pid=
finish() {
  [ -n "$script_pid" ] && kill -TERM "$script_pid" 2>/dev/null && wait "$script_pid" 2>/dev/null
  rm -rf "$home"
}
trap finish EXIT
fail() {
  echo "cluster_smoke: $*" >&2
  cat "$home/out.txt" >&2 || true
  exit 1
}

VRK_HOME=$home bash "$repo/scripts/cluster.sh" --bin "$bin" >"$home/out.txt" 2>&1 &
script_pid=$!
# Up to 120 s for the database to be made and the servers started.
for _ in $(seq 1200); do
  grep -q '^cluster: running' "$home/out.txt" && break
  kill -0 "$script_pid" 2>/dev/null || fail "the script ended before it ran"
  sleep 0.1
done
grep -q '^cluster: running' "$home/out.txt" || fail "not running within 120 s"

target=$(sed -n 's/^  database   PostgreSQL [0-9]*: //p' "$home/out.txt")
[ -n "$target" ] || fail "no connection string printed"
"$bin/vkadmin" --db "$target" user list | grep -q '^8 users$' || fail "no users in $target"
for machine in a b; do
  grep -q "^MainDBType=POSTGRESQL" "$home/cluster/$machine/BrantorS.ini" || fail "$machine is not switched"
  for _ in $(seq 600); do
    grep -q 'listening on' "$home/cluster/$machine/Log/vksocketd.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'listening on' "$home/cluster/$machine/Log/vksocketd.log" || fail "vksocketd of $machine does not listen"
done
[ "$(grep -c 'vkrunner (process' "$home/out.txt")" = 2 ] || fail "not two runners"

VRK_HOME=$home bash "$repo/scripts/cluster.sh" --stop || fail "--stop failed"
wait "$script_pid" || true
script_pid=
if "$bin/vkadmin" --db "$target" jobs >/dev/null 2>&1; then fail "the database server still runs"; fi
echo "cluster_smoke: passed"
