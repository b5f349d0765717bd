#!/usr/bin/env bash
# Installs the Debian packages the project needs. Safe to run again: it only
# calls apt-get when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  libxml2-dev libsqlite3-dev sqlite3 libmsgpack-cxx-dev libopencc-dev opencc libicu-dev
  libsodium-dev
  postgresql libpq-dev libgnutls28-dev
  libxlsxwriter-dev python3-openpyxl
  libarchive-dev qt6-pdf-dev libcurl4-openssl-dev libmicrohttpd-dev python3-aiosmtpd
  clang libclang-rt-14-dev
  xvfb xauth fonts-wqy-microhei chromium
  ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
