#!/usr/bin/env bash
# Builds the fuzz targets of the parsers that read outside input with clang
# and libFuzzer (outside the g++ build) and runs them from their seed corpora
# with their dictionaries.
#   scripts/fuzz.sh [SECONDS]                    every target, SECONDS (10 s a
#                                                target unless given) shared out
#                                                among them
#   scripts/fuzz.sh --target NAME [--runs N] [--seconds S]
#                                                one target, for N executions or
#                                                S seconds (60 s unless given)
#   scripts/fuzz.sh --list                       the targets' names
# Each target lives in a fuzz/ folder beside the code it reads, with its seeds
# in corpus/ (checked in, left as they are) and its dictionary, if any.
# Inputs a run finds go to build/fuzz/corpus/NAME; a crashing input is written
# to build/fuzz/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=build/fuzz

# name | fuzz folder (its seeds in corpus/) | the target's own sources in the
# folder | dictionary ("" for none)
targets=(
  "frame|src/platform/remote/fuzz|FrameFuzz.cpp WireMutator.cpp|src/platform/remote/fuzz/wire.dict"
  "query|suite/web/WebReport/fuzz|QueryFuzz.cpp|suite/web/WebReport/fuzz/query.dict"
  "portal|suite/web/Portal/fuzz|PortalFuzz.cpp|suite/web/Portal/fuzz/portal.dict"
  "layout|suite/server/PVQR82S/fuzz|LayoutFuzz.cpp|suite/server/PVQR82S/fuzz/layout.dict"
  "recipients|src/notify/fuzz|RecipientsFuzz.cpp|src/notify/fuzz/recipients.dict"
  "notices|suite/server/JobRunner/fuzz|NoticesFuzz.cpp|src/notify/fuzz/recipients.dict"
  "update|suite/desktop/VKDownLoad/fuzz|UpdateFuzz.cpp|suite/desktop/VKDownLoad/fuzz/update.dict"
  "tagged_json|suite/db/fuzz|TaggedJsonFuzz.cpp|suite/db/fuzz/tagged_json.dict"
  "settings|src/platform/core/fuzz|SettingsFuzz.cpp|src/platform/core/fuzz/settings.dict"
  "registry|src/platform/core/fuzz|RegistryFuzz.cpp|src/platform/core/fuzz/registry.dict"
  "language|suite/desktop/Vklanguage/fuzz|LanguageFuzz.cpp|"
)

# What the targets read with, built once into one archive: a target takes
# from it only what it uses.
library=(src/platform/core/*.cpp src/platform/remote/Wire.cpp src/outside/*.cpp
         src/runtime/SafeXml.cpp src/runtime/VKDownLoadFileInfo.cpp src/runtime/JobRequest.cpp
         src/runtime/BrantorINI.cpp src/runtime/VkMsg.cpp src/runtime/LibStrs.cpp
         src/notify/LibXml.cpp src/notify/Recipients.cpp
         suite/db/Database.cpp suite/db/Json.cpp suite/db/TaggedJson.cpp suite/db/Text.cpp
         suite/db/Seed.cpp suite/db/ServerConfig.cpp suite/db/Audit.cpp suite/db/SqliteEngine.cpp
         suite/db/PgEngine.cpp suite/db/PgDialect.cpp
         suite/server/identity/Rules.cpp suite/server/identity/SignedInUser.cpp
         suite/server/identity/Users.cpp suite/server/identity/WebToken.cpp
         suite/server/identity/PortalTicket.cpp
         suite/web/HttpSite/HttpSite.cpp suite/web/HttpSite/ServiceOptions.cpp
         suite/server/PVQR82S/ReceiptQuery.cpp suite/server/PVQR82S/ReceiptReport.cpp
         suite/server/PVQR82S/ReceiptJob.cpp suite/server/PVQR82S/ReportLayout.cpp
         suite/server/PVQR82S/ReceiptWorkbook.cpp suite/server/PVQR82S/TextGlyphs.cpp
         suite/db/RunOutputs.cpp suite/db/Deliveries.cpp
         suite/server/PVQR82S/test/JobValues.cpp
         suite/web/WebReport/ReportPage.cpp suite/web/WebReport/ConnectionPool.cpp
         suite/web/WebReport/PageCache.cpp suite/web/Portal/PortalService.cpp
         suite/server/JobRunner/Notices.cpp src/runtime/WallClock.cpp
         suite/desktop/VKDownLoad/Archive.cpp suite/desktop/VKDownLoad/Transfer.cpp
         suite/desktop/Vklanguage/Vklanguage.cpp)
packages=(libxml-2.0 sqlite3 libcurl libarchive opencc libmicrohttpd Qt6Gui Qt6PrintSupport
          libsodium libpq xlsxwriter)

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

only="" runs="" seconds="" total=""
while [ $# -gt 0 ]; do
  case $1 in
    --list) for t in "${targets[@]}"; do echo "${t%%|*}"; done; exit 0 ;;
    --target) only=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --seconds) seconds=${2:?}; shift 2 ;;
    -h|--help) usage ;;
    [0-9]*) total=$1; shift ;;
    *) usage ;;
  esac
done

chosen=()
for t in "${targets[@]}"; do
  [ -z "$only" ] || [ "${t%%|*}" = "$only" ] && chosen+=("$t")
done
if [ ${#chosen[@]} -eq 0 ]; then
  echo "fuzz: no target $only (scripts/fuzz.sh --list names them)"
  exit 2
fi
if [ -z "$only" ]; then
  seconds=$((${total:-$((10 * ${#chosen[@]}))} / ${#chosen[@]}))
  [ "$seconds" -ge 1 ] || seconds=1
fi
[ -n "$seconds" ] || [ -n "$runs" ] || seconds=60

for p in "${packages[@]}"; do
  pkg-config --exists "$p" || { echo "fuzz: pkg-config knows no $p (run scripts/setup.sh)"; exit 1; }
done
mkdir -p "$out/obj" "$out/corpus"

# The SQL texts the database library carries, as CMake writes them: each
# @VK_NAME_SQL@ of the template is the file suite/db/name.sql.
sqltext="$out/SqlText.cpp"
{
  template=$(<suite/db/SqlText.cpp.in)
  for name in $(grep -o '@VK_[A-Z]*_SQL@' suite/db/SqlText.cpp.in | sort -u); do
    file=${name#@VK_}
    file=suite/db/${file%_SQL@}.sql
    template=${template//$name/$(<"${file,,}")}
  done
  if [[ $template == *@VK_* ]]; then
    echo "fuzz: a text of suite/db/SqlText.cpp.in has no .sql file" >&2
    exit 1
  fi
  printf '%s\n' "$template"
} > "$sqltext.new"
cmp -s "$sqltext.new" "$sqltext" && rm "$sqltext.new" || mv "$sqltext.new" "$sqltext"

{
  echo "flags = -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined" \
       "-fno-sanitize-recover=undefined -I$root/src -I$root -DMSGPACK_DEFAULT_API_VERSION=3" \
       "-DVK_COMPAT_BUILD=0 -DVK_WITH_COMPAT=0 $(pkg-config --cflags "${packages[@]}")"
  echo "libs = $(pkg-config --libs "${packages[@]}") -ldl -lpthread"
  echo "rule cxx"
  echo "  command = clang++ \$flags -MMD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "rule ar"
  echo "  command = rm -f \$out && ar qcs \$out \$in"
  echo "rule link"
  echo "  command = clang++ \$flags \$in -o \$out -Wl,--start-group \$libs -Wl,--end-group"
  objects=()
  for s in "${library[@]}" "$sqltext"; do
    [[ $s == *_test.cpp ]] && continue
    [[ $s == /* ]] || s="$root/$s"
    o="obj/lib/$(basename "$(dirname "$s")")_$(basename "${s%.cpp}").o"
    objects+=("$o")
    echo "build $o: cxx $s"
  done
  echo "build libvkfuzz.a: ar ${objects[*]}"
  for t in "${targets[@]}"; do
    IFS='|' read -r name dir sources dict <<<"$t"
    own=()
    for s in $sources; do
      own+=("obj/$name/${s%.cpp}.o")
      echo "build obj/$name/${s%.cpp}.o: cxx $root/$dir/$s"
    done
    echo "build ${name}_fuzz: link ${own[*]} libvkfuzz.a"
  done
} > "$out/build.ninja"

wanted=()
for t in "${chosen[@]}"; do wanted+=("${t%%|*}_fuzz"); done
if ! ninja -C "$out" -j 2 "${wanted[@]}" >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log"
  echo "fuzz: the targets did not build (see $out/build.log)"
  exit 1
fi

# The targets that give their input as a file (settings, registry, update)
# write it to memory when they can.
[ -n "${TMPDIR:-}" ] || ! [ -w /dev/shm ] || export TMPDIR=/dev/shm

for t in "${chosen[@]}"; do
  IFS='|' read -r name dir sources dict <<<"$t"
  mkdir -p "$out/corpus/$name"
  options=()
  [ -z "$runs" ] || options+=(-runs="$runs")
  [ -z "$seconds" ] || options+=(-max_total_time="$seconds")
  options+=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/$name-"
           -print_final_stats=1)
  [ -z "$dict" ] || options+=(-dict="$dict")
  log="$out/$name.log"
  if ! ASAN_OPTIONS=detect_leaks=1 "$out/${name}_fuzz" "${options[@]}" "$out/corpus/$name" \
      "$dir/corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $name FAILED; the input is in $out/ (see $log)"
    exit 1
  fi
  echo "fuzz: $name: $(grep -E '^Done' "$log" || echo 'no count')" \
       "$(grep -E '^stat::new_units_added' "$log" || true)"
done
echo "fuzz: no failure in ${#chosen[@]} target(s)"
