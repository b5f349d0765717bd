#!/usr/bin/env bash
# Shows the suite on many machines, on this one box: one PostgreSQL server
# holds the shared database, and two server "machines" use it, each with an
# application server vksocketd and a job runner vkrunner of its own.
#
#   bash scripts/cluster.sh [--bin DIR]    start everything, stop it on Ctrl-C
#   bash scripts/cluster.sh --stop         stop the one that runs
#
# Under $VRK_HOME/cluster (VRK_HOME: else ~/.local/share/vrk):
#   pg/      the PostgreSQL cluster (initdb of the newest server of
#            /usr/lib/postgresql/*/bin), its Unix socket in that folder and
#            TCP on 127.0.0.1 at a free port; the database "vrk" made by
#            vkadmin db create (the demonstration users' password is "demo")
#   a/, b/   two installations written by scripts/install.sh, their
#            BrantorS.ini switched to MainDBType=POSTGRESQL with the
#            server's connection string (over TCP, as another machine would
#            reach it)
# The cluster is kept between runs (its database too); remove the folder for
# a new one. The server trusts every local connection: a demonstration, not
# a production set-up. As root the server runs as the user postgres, which
# must be able to reach the folder (not under /root: set VRK_HOME).
#
# Without --bin it builds first as scripts/run.sh does (build/normal); --bin
# uses the programs of that folder as they are.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
home=${VRK_HOME:-$HOME/.local/share/vrk}
bin=
stop=
while [ $# -gt 0 ]; do
  case $1 in
    --stop) stop=1; shift ;;
    --bin) [ $# -ge 2 ] || { echo "cluster: --bin needs a folder" >&2; exit 2; }
           bin=$2; shift 2 ;;
    *) echo "usage: bash scripts/cluster.sh [--bin DIR] | --stop" >&2; exit 2 ;;
  esac
done

mkdir -p "$home"
home=$(cd "$home" && pwd)
cluster=$home/cluster
pg=$cluster/pg

# The server's own programs run as postgres when this script runs as root.
as_postgres() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# Stops a running cluster.sh: it stops its servers and the database server
# as it ends.
if [ -n "$stop" ]; then
  if [ ! -f "$cluster/cluster.pid" ]; then
    echo "cluster: none runs under $cluster" >&2
    exit 1
  fi
  pid=$(cat "$cluster/cluster.pid")
  kill -TERM "$pid" 2>/dev/null || { echo "cluster: process $pid has ended" >&2; rm -f "$cluster/cluster.pid"; exit 1; }
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { echo "cluster: stopped"; exit 0; }
    sleep 0.1
  done
  echo "cluster: process $pid did not end within 60 s" >&2
  exit 1
fi

if [ -z "$bin" ]; then
  cd "$repo"
  bash scripts/setup.sh
  cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_BENCHMARKS=OFF >/dev/null
  cmake --build build/normal -j "$(nproc)" \
    --target vkadmin vksocketd vkrunner ReportCounterS PilgarServerS PVQR82S
  bin=$repo/build/normal/bin
fi
bin=$(cd "$bin" && pwd)

pg_bin=$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
if [ ! -x "$pg_bin/initdb" ]; then
  echo "cluster: no PostgreSQL server is installed (run scripts/setup.sh)" >&2
  exit 1
fi
# The socket's path has a limit of about 100 bytes.
if [ ${#pg} -gt 90 ]; then
  echo "cluster: $pg is too long a path for the server's socket (set VRK_HOME)" >&2
  exit 1
fi
if [ -f "$cluster/cluster.pid" ] && kill -0 "$(cat "$cluster/cluster.pid")" 2>/dev/null; then
  echo "cluster: one runs already (process $(cat "$cluster/cluster.pid")); stop it with --stop" >&2
  exit 1
fi

# A TCP port of 127.0.0.1 nobody listens on, and not one given out before.
taken=()
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    [[ " ${taken[*]} " == *" $port "* ]] && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    taken+=("$port")
    echo "$port"
    return
  done
}

mkdir -p "$pg"
[ "$(id -u)" = 0 ] && chown postgres: "$pg"
if ! as_postgres test -w "$pg"; then
  echo "cluster: the server's user cannot write $pg (set VRK_HOME to a folder it can reach)" >&2
  exit 1
fi

pids=()
pg_started=
stop_all() {
  trap - INT TERM EXIT
  echo "cluster: stopping"
  if [ ${#pids[@]} -gt 0 ]; then
    kill -TERM "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
  fi
  if [ -n "$pg_started" ]; then
    as_postgres "$pg_bin/pg_ctl" -D "$pg/data" stop -m fast -w >/dev/null || true
  fi
  rm -f "$cluster/cluster.pid"
}
trap stop_all EXIT
trap 'exit 0' INT TERM
echo $$ >"$cluster/cluster.pid"

# The database server.
if [ ! -f "$pg/data/PG_VERSION" ]; then
  as_postgres "$pg_bin/initdb" -D "$pg/data" -U postgres --auth=trust -E UTF8 \
    --locale=C.UTF-8 --no-instructions >"$cluster/initdb.log"
fi
pg_port=$(free_port)
as_postgres "$pg_bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 120 \
  -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $pg" start >/dev/null
pg_started=1
target="host=127.0.0.1 port=$pg_port user=postgres dbname=vrk"
made=$("$pg_bin/psql" -h "$pg" -p "$pg_port" -U postgres -d postgres -tA \
  -c "SELECT count(*) FROM pg_database WHERE datname = 'vrk'")
if [ "$made" = 0 ]; then
  "$pg_bin/createdb" -h "$pg" -p "$pg_port" -U postgres -T template0 -E UTF8 vrk
  "$bin/vkadmin" db create "$target"
  # The runners' short messages go to a file, as in the default installation.
  "$bin/vkadmin" --db "$target" setting SmsGateway "file:$cluster/sms.txt" >/dev/null
else
  echo "cluster: kept the database vrk"
fi

# The two machines: installations of their own on the shared database.
for machine in a b; do
  folder=$cluster/$machine
  VRK_HOME=$folder bash "$repo/scripts/install.sh" "$bin" >/dev/null 2>"$cluster/install-$machine.log"
  sed -i -e "s|^MainDBType=.*|MainDBType=POSTGRESQL|" \
    -e "s|^MainDBName=.*|MainDBName=$target|" "$folder/BrantorS.ini"
done

declare -A socket_port
for machine in a b; do
  folder=$cluster/$machine
  socket_port[$machine]=$(free_port)
  VRK_REGISTRY=$folder/registry.reg "$bin/vksocketd" --port "${socket_port[$machine]}" \
    >"$folder/Log/vksocketd.log" 2>&1 &
  pids+=($!)
  VRK_REGISTRY=$folder/registry.reg "$bin/vkrunner" >"$folder/Log/vkrunner.log" 2>&1 &
  pids+=($!)
done

cat <<TEXT
cluster: running (Ctrl-C or "bash scripts/cluster.sh --stop" stops everything)
  database   PostgreSQL $(basename "$(dirname "$pg_bin")"): $target
             (socket in $pg, log $pg/server.log)
  machine a  $cluster/a: vksocketd on 127.0.0.1:${socket_port[a]} (process ${pids[0]}),
             vkrunner (process ${pids[1]}); logs in $cluster/a/Log/
  machine b  $cluster/b: vksocketd on 127.0.0.1:${socket_port[b]} (process ${pids[2]}),
             vkrunner (process ${pids[3]}); logs in $cluster/b/Log/
  a client of machine a: VRK_REGISTRY=$cluster/a/registry.reg, ServerPort=${socket_port[a]}
  the jobs of both:      $bin/vkadmin --db "$target" jobs
TEXT

# Runs until stopped; a server that ends on its own is told.
while [ ${#pids[@]} -gt 0 ]; do
  wait -n "${pids[@]}" || true
  alive=()
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then alive+=("$pid"); else echo "cluster: process $pid ended (see the logs)" >&2; fi
  done
  pids=("${alive[@]}")
done
