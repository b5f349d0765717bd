#!/usr/bin/env bash
# Writes a default installation of the suite's server for the embedded case
# (client and server on this machine), leaving every file that is already
# there as it is, so it is safe to run again.
#
#   bash scripts/install.sh [--language zh-CHS|zh-CHT|en] [BIN]
#
# BIN: the build's bin folder (default build/normal/bin). --language (or the
# environment variable VRK_LANGUAGE) chooses the interface's language, the
# key UICodePage of section [CodePage] in BrantorC.ini: zh-CHS simplified
# Chinese (936, the default), zh-CHT traditional Chinese (950, Big5), en
# English (437). Given, it is written into an installation that exists too;
# not given, a new installation gets 936 and an existing one keeps its own.
#
# The folder is $VRK_HOME, else ~/.local/share/vrk. It gets BrantorC.ini,
# BrantorS.ini, the registry file registry.reg (installation folders, the
# server's automation classes, the host object, the browser and the queue
# manager of the report windows, and the switch of the work libraries'
# auto-update; classes added since are put into an older file), the help pages under Help/, the seeded
# database vrk.db (its demonstration users DS, U001 ... U007 with the
# password "demo" when they have none) and the update share Update/, which gets the report's work
# library PVQR82S.DLL when the build has one (again when the build's file
# has another time than the published one). Portal.ini holds the port of the
# company portal's web service (vkportal, started by scripts/run.sh); the
# database's integration setting 'Portal WS' gets its address when it is
# empty ('StartupPortal' stays as it is: vkadmin setting StartupPortal Y
# turns the portal on); WebReport.ini holds the port of the web-report site
# (vkwebreport, started by scripts/run.sh), which the table web_site is
# pointed at; 'SmsGateway' gets the file Log/sms.txt when it is
# empty, where the job runner writes the short messages it sends. The last line
# printed is the VRK_REGISTRY setting to use, e.g.
#   export "$(bash scripts/install.sh build/normal/bin | tail -n 1)"
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
language=${VRK_LANGUAGE:-}
bin=
while [ $# -gt 0 ]; do
  case $1 in
    --language) [ $# -ge 2 ] || { echo "install: --language needs a value" >&2; exit 2; }
                language=$2; shift 2 ;;
    --language=*) language=${1#--language=}; shift ;;
    -*) echo "install: unknown option $1" >&2; exit 2 ;;
    *) bin=$1; shift ;;
  esac
done
case $language in
  "") ui_code_page= ;;
  zh-CHS) ui_code_page=936 ;;
  zh-CHT) ui_code_page=950 ;;
  en) ui_code_page=437 ;;
  *) echo "install: the language is zh-CHS, zh-CHT or en, not \"$language\"" >&2; exit 2 ;;
esac
bin=${bin:-$repo/build/normal/bin}
if [ ! -d "$bin" ]; then
  echo "install: no bin folder $bin (build first: bash scripts/run.sh)" >&2
  exit 1
fi
bin=$(cd "$bin" && pwd)
for f in ReportCounterS.dll PilgarServerS.dll vkadmin; do
  if [ ! -e "$bin/$f" ]; then
    echo "install: $bin/$f is missing (build first)" >&2
    exit 1
  fi
done

home=${VRK_HOME:-$HOME/.local/share/vrk}
mkdir -p "$home"
home=$(cd "$home" && pwd)
mkdir -p "$home/C_PKG" "$home/S_PKG" "$home/Log" "$home/Help" "$home/Update"
database=$home/vrk.db

# Writes standard input to the file unless the file exists.
write_missing() {
  local file=$1
  if [ -e "$file" ]; then
    cat >/dev/null
    echo "install: kept $file" >&2
  else
    cat >"$file"
    echo "install: wrote $file" >&2
  fi
}

# A text as a quoted value of the registry file: backslashes and quotes escaped.
reg_value() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

write_missing "$home/BrantorC.ini" <<INI
[Server Information]
ComputerName=127.0.0.1
ServerPort=211
[CodePage]
UICodePage=${ui_code_page:-936}
DBCodePage=936
INI

# The language asked for, also in an installation written before.
if [ -n "$ui_code_page" ] && ! grep -q "^UICodePage=$ui_code_page\r*\$" "$home/BrantorC.ini"; then
  if grep -q '^UICodePage=' "$home/BrantorC.ini"; then
    sed -i "s/^UICodePage=.*/UICodePage=$ui_code_page/" "$home/BrantorC.ini"
  else
    printf '[CodePage]\nUICodePage=%s\n' "$ui_code_page" >>"$home/BrantorC.ini"
  fi
  echo "install: interface code page $ui_code_page in $home/BrantorC.ini" >&2
fi

write_missing "$home/BrantorS.ini" <<INI
[DBE Setting]
MainDBType=SQLITE
MainDBName=$database
[DBPasswordCtrl]
ServerPort=211
[CodePage]
UICodePage=936
DBCodePage=936
INI

write_missing "$home/registry.reg" <<REG
[HKEY_LOCAL_MACHINE\\Software\\VRK\\Brantor]
"ClientPath"=$(reg_value "$home/")
"ServerPath"=$(reg_value "$home/")
"ProfileType"="0"

[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]
"Library"=$(reg_value "$bin/ReportCounterS.dll")
"Factory"="CreateReportCounterS"

[HKEY_CLASSES_ROOT\\PilgarServerS.dmSystem]
"Library"=$(reg_value "$bin/PilgarServerS.dll")
"Factory"="CreatePilgarServerS"

[HKEY_CLASSES_ROOT\\PilgarWorkCenter.Manager]
"Library"=$(reg_value "$bin/PilgarWorkCenter.dll")
"Factory"="CreatePilgarWorkCenter"

[HKEY_LOCAL_MACHINE\\Software\\HVNT\\Tobrenwick]
"GoAhead"="1"
REG

# The automation classes of the client's outside parts, added to a registry
# file written before they existed.
add_class() {
  local class=$1 library=$2 factory=$3
  if ! grep -qiF "[HKEY_CLASSES_ROOT\\$class]" "$home/registry.reg"; then
    printf '\n[HKEY_CLASSES_ROOT\\%s]\n"Library"=%s\n"Factory"="%s"\n' \
      "$class" "$(reg_value "$bin/$library")" "$factory" >>"$home/registry.reg"
    echo "install: registered $class" >&2
  fi
}
add_class InternetExplorer.Application WebBrowser.dll CreateWebBrowser
add_class QueueManagerC.Class1 QueueManagerC.dll CreateQueueManager

write_missing "$home/Portal.ini" <<INI
[Portal]
Port=8213
INI

write_missing "$home/WebReport.ini" <<INI
[WebReport]
Port=8080
INI

# Help pages of the host object's CallHelp (<ClientPath>/Help/<number>.html).
for page in "$repo"/suite/desktop/PilgarWorkCenter/help/*; do
  [ -e "$page" ] || continue
  write_missing "$home/Help/$(basename "$page")" <"$page"
done

if [ -e "$database" ]; then
  echo "install: kept $database" >&2
else
  "$bin/vkadmin" --db "$database" init >&2
fi

# The demonstration users sign in with the password "demo" (README, "Users
# and passwords"): each that has no password gets it, also in a database made
# before the sign-in; a password set since is kept.
for user in DS U001 U002 U003 U004 U005 U006 U007; do
  VK_PASSWORD=demo "$bin/vkadmin" --db "$database" user passwd "$user" --if-none >&2 ||
    echo "install: no demonstration password for $user" >&2
done

# The portal's address for the clients, unless one is set already. A
# database without the setting keeps going without it (vkadmin says so).
portal_port=$(sed -n 's/^Port=\([0-9][0-9]*\)\r*$/\1/p' "$home/Portal.ini" | head -n 1)
if portal_ws=$("$bin/vkadmin" --db "$database" setting "Portal WS"); then
  if [ -z "$portal_ws" ]; then
    "$bin/vkadmin" --db "$database" setting "Portal WS" \
      "http://127.0.0.1:${portal_port:-8213}/PortalWS" >&2
  else
    echo "install: kept Portal WS $portal_ws" >&2
  fi
fi

# The web-report site's address in the table web_site, on the port of
# WebReport.ini (sites on other hosts are left as they are).
if [ -x "$bin/vkwebreport" ]; then
  webreport_port=$(sed -n 's/^Port=\([0-9][0-9]*\)\r*$/\1/p' "$home/WebReport.ini" | head -n 1)
  "$bin/vkwebreport" --db "$database" --port "${webreport_port:-8080}" --register >&2
fi

# Short messages of the job runner's notices go into a file of the
# installation unless a gateway is set.
if sms=$("$bin/vkadmin" --db "$database" setting SmsGateway 2>/dev/null) && [ -z "$sms" ]; then
  "$bin/vkadmin" --db "$database" setting SmsGateway "file:$home/Log/sms.txt" >&2
fi

# The report's work library, when this build has it, as its master on the
# update share (its zip has the library's time, so another time means
# another build).
module=$bin/PVQR82S.DLL
master=$home/Update/pvqr82s.dll.zip
if [ -e "$module" ]; then
  if [ -e "$master" ] && ! [ "$module" -nt "$master" ] && ! [ "$module" -ot "$master" ]; then
    echo "install: kept $master" >&2
  else
    VRK_REGISTRY=$home/registry.reg "$bin/vkadmin" publish "$module" >&2
  fi
fi

echo "VRK_REGISTRY=$home/registry.reg"
