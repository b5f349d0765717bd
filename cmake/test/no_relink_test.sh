#!/usr/bin/env bash
# A second configure with nothing changed leaves a build with nothing to do:
# a module with a list of exports (vk_module EXPORTS, linked with a version
# script written at configure time) is not linked again. Builds a module of
# one function in a project of its own, in a temporary folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(NoRelink CXX)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/bin)
include("$repo/cmake/VkTargets.cmake")
vk_module(NAME answer FILE ANSWER.DLL SOURCES Answer.cpp EXPORTS Answer)
CMAKE
cat >"$work/src/Answer.cpp" <<'CPP'
extern "C" __attribute__((visibility("default"))) int Answer() { return 42; }
CPP
configure() { cmake -S "$work/src" -B "$work/build" -G Ninja -DVK_COMPAT=OFF >/dev/null; }
configure
ninja -C "$work/build" >/dev/null
module=$work/build/bin/ANSWER.DLL
linked=$(stat -c %y "$module")
configure
ninja -C "$work/build" -d explain >"$work/second.txt" 2>&1
if [ "$(stat -c %y "$module")" != "$linked" ]; then
  echo "no_relink_test: the second configure linked the module again:" >&2
  cat "$work/second.txt" >&2
  exit 1
fi
echo "1 passed, 0 failed"
