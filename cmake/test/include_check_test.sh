#!/usr/bin/env bash
# The include check finds what a target's files include without declaring it:
# a program that names library b but includes a header of library a (which
# it reaches only through b) fails the check, with its file and line; named,
# it passes. A project of its own, in a temporary folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/a" "$work/src/b" "$work/src/p"
echo 'int A();' >"$work/src/a/A.h"
echo 'int A() { return 1; }' >"$work/src/a/A.cpp"
printf '#include "a/A.h"\nint B();\n' >"$work/src/b/B.h"
printf '#include "b/B.h"\nint B() { return A() + 1; }\n' >"$work/src/b/B.cpp"
printf '#include "b/B.h"\n#include "a/A.h"\nint main() { return A() + B() - 3; }\n' \
  >"$work/src/p/Main.cpp"
write_project() {  # the program's dependencies
  cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(IncludeCheck CXX)
include("$repo/cmake/VkTargets.cmake")
add_subdirectory(src/a)
add_subdirectory(src/b)
add_subdirectory(src/p)
CMAKE
  echo 'vk_library(NAME a SOURCES A.cpp)' >"$work/src/a/CMakeLists.txt"
  echo 'vk_library(NAME b SOURCES B.cpp DEPENDS a)' >"$work/src/b/CMakeLists.txt"
  echo "vk_program(NAME p SOURCES Main.cpp DEPENDS $1)" >"$work/src/p/CMakeLists.txt"
  cmake -S "$work" -B "$work/build" -G Ninja -DVK_COMPAT=OFF >/dev/null
}
check() { python3 "$repo/scripts/check_includes.py" "$work/build" "$work"; }

write_project b
if check >"$work/out.txt"; then
  echo "include_check_test: an undeclared include passed the check:" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
if ! grep -q '^src/p/Main.cpp:2: includes a/A.h of a, which p does not declare$' "$work/out.txt"; then
  echo "include_check_test: the check did not name the undeclared include:" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
write_project "b a"
if ! check >"$work/out.txt"; then
  echo "include_check_test: declared includes failed the check:" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
echo "include_check_test: passed"
