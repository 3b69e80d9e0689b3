#!/usr/bin/env bash
# scripts/test's ctest run (scripts/run-ctest) on a small ctest project of its own: it ends
# with ctest's status, and lists what skipped with the reasons, one line per reason: entries
# that skipped (status 77) with their "Skipped..." line or their last line, and the gtest cases
# skipped inside entries that ran, from a real gtest program's output.
#   run_ctest.sh SOURCE_DIR CMAKE CTEST GTEST_PROGRAM WORK_DIR
# GTEST_PROGRAM: a test program whose cases MeshConn.TwoHexahedraSharingAFacet and
# MeshConn.RingOfFourRanks skip on one rank ("needs 2 ranks", "needs 4 ranks").
set -uo pipefail
src=$1 cmake=$2 ctest=$3 gtest=$4 work=$5
rm -rf "$work" && mkdir -p "$work/project"
export PATH=$(dirname "$ctest"):$PATH
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

p=$work/project
busy="Skipped: 4 ranks on 2 cores here, and ranks that share a core busy-wait for each other"
printf 'echo "%s"\nexit 77\n' "$busy" > "$p/ranks.sh"
# A reason as its last line, after another, and without a newline at its end.
printf 'echo "looking for the wrappers"\nprintf "no MPICH wrappers in /usr/bin"\nexit 77\n' > "$p/last.sh"
# gtest's own form of a case skipped with a message, and of one without.
printf '%s\n' 'echo "[ RUN      ] Fake.Quiet"' 'echo "/src/fake_test.cpp:7: Skipped"' 'echo'  \
  'echo "[  SKIPPED ] Fake.Quiet (0 ms)"' 'echo "[  SKIPPED ] 1 test, listed below:"' \
  'echo "[  SKIPPED ] Fake.Quiet"' > "$p/quiet.sh"
echo 'echo "all well"' > "$p/plain.sh"
echo 'echo "wrong"; exit 1' > "$p/broken.sh"
cat > "$p/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(skips NONE)
enable_testing()
foreach(t ranks_np4 other_np4)
  add_test(NAME \${t} COMMAND sh $p/ranks.sh)
endforeach()
add_test(NAME wrappers COMMAND sh $p/last.sh)
set_tests_properties(ranks_np4 other_np4 wrappers PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME mesh_np1 COMMAND $gtest
         --gtest_filter=MeshConn.TwoHexahedraSharingAFacet:MeshConn.RingOfFourRanks)
add_test(NAME quiet COMMAND sh $p/quiet.sh)
add_test(NAME plain COMMAND sh $p/plain.sh)
add_test(NAME broken COMMAND sh $p/broken.sh)
EOF
"$cmake" -S "$p" -B "$work/build" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cd "$work/build"

# check NAME CTEST-ARGS... -- WANTED-LINES...: scripts/run-ctest's status is plain ctest's,
# and after the run's own lines it prints the wanted lines (none: nothing more).
check() {
  local name=$1; shift
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  ctest "${args[@]}" > "$work/$name.plain" 2>&1
  local want_rc=$?
  "$src/scripts/run-ctest" "${args[@]}" > "$work/$name.log" 2>&1
  local rc=$?
  [ $rc -eq $want_rc ] || fail "$name: status $rc where ctest's is $want_rc"
  sed -n '/^What skipped, and why/,$p' "$work/$name.log" > "$work/$name.list"
  if [ $# -eq 0 ]; then
    [ -s "$work/$name.list" ] && fail "$name lists skips where none were:" && cat "$work/$name.list"
  else
    printf '%s\n' "What skipped, and why (the whole output of every entry: $work/build/Testing/Temporary/LastTest.log):" \
      "$@" | diff - "$work/$name.list" > "$work/$name.diff" ||
      { fail "$name lists otherwise:"; cat "$work/$name.diff"; }
  fi
  grep -q 'tests passed' "$work/$name.log" || fail "$name does not show ctest's own lines"
  echo "$name: status $rc"
}

skips=("  2 entries: $busy (other_np4 ranks_np4)"
       "  1 entry: no MPICH wrappers in /usr/bin (wrappers)"
       "  1 test case in entries that ran: (no reason given) (quiet)"
       "  1 test case in entries that ran: needs 2 ranks (mesh_np1)"
       "  1 test case in entries that ran: needs 4 ranks (mesh_np1)")
check passing -E broken -- "${skips[@]}"
check failing -j 3 -- "${skips[@]}"
check nothing_skipped -R 'plain|broken' --
grep -q '^What skipped' "$work/failing.plain" && fail "plain ctest prints the list itself"

[ $fails -eq 0 ] || { echo "$fails failures; logs in $work"; exit 1; }
rm -rf "$work"
