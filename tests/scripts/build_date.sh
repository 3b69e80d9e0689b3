#!/usr/bin/env bash
# A configure on a new day changes only the header of the build line, which only
# src/common/vork.cpp includes: the library's flags stay, so a second build compiles one file,
# not every object. The days come from SOURCE_DATE_EPOCH, which CMake's TIMESTAMP honours.
#   build_date.sh SOURCE_DIR CMAKE WORK_DIR [CMAKE ARGS...]
set -uo pipefail
src=$1 cmake=$2 work=$3
shift 3
args=("$@")
rm -rf "$work" && mkdir -p "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
b=$work/build
conf() {
  SOURCE_DATE_EPOCH=$1 "$cmake" -S "$src" -B "$b" -DVORK_BUILD_TESTS=OFF -DVORK_BUILD_BENCH=OFF \
    "${args[@]}" > "$work/configure.log" 2>&1 || { echo "configure failed: $(tail -5 "$work/configure.log")"; exit 1; }
}
sums() { (cd "$b" && find . -type f ! -path './CMakeFiles/CMakeScratch/*' -print0 |
          xargs -0 md5sum | sort -k2); }
conf 1767052800 # 2025-12-30, twice: the first configure writes the compiler's files too
conf 1767052800
sums > "$work/day1"
conf 1767139200 # the next day
sums > "$work/day2"
changed=$(diff "$work/day1" "$work/day2" | awk '/^>/ { print $3 }')
[ "$changed" = ./generated/vork_build_info.hpp ] ||
  fail "a new day changes other files than the build line's header: $changed"
grep -q '"2025-12-31"' "$b/generated/vork_build_info.hpp" ||
  fail "the header holds no new date: $(cat "$b/generated/vork_build_info.hpp")"
users=$(grep -rl 'vork_build_info.hpp' "$src/src" | sed "s|^$src/||")
[ "$users" = src/common/vork.cpp ] || fail "the header is included elsewhere: $users"

[ $fails -eq 0 ] || { echo "$fails failures; logs in $work"; exit 1; }
echo "a new day's configure changes the build line's header alone"
rm -rf "$work"
