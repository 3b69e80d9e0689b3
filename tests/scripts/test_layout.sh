#!/usr/bin/env bash
# The suite where a newcomer runs it: without the nek5000 test data the tests that read them
# skip, naming the folder, on one rank and on two, and nothing waits; a test that fails on one
# rank of a job ends the job instead of leaving the other ranks waiting; on fewer cores than
# ranks a test job skips saying why, unless VORK_OVERSUBSCRIBE=1 asks for it.
#   test_layout.sh MPIEXEC IO_TESTS IO_MPI_TESTS CASE_TESTS COMM_MPI_TESTS WORK_DIR
set -uo pipefail
mpiexec=$1 io=$2 io_mpi=$3 case_tests=$4 comm_mpi=$5 work=$6
rm -rf "$work" && mkdir -p "$work"
export VORK_TEST_DATA=$work/absent
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# run NAME EXPECT-STATUS TEXT... -- COMMAND: the command within 600 s (a hang ends there), its
# status and texts.
run() {
  local name=$1 want=$2; shift 2
  local texts=()
  while [ "$1" != "--" ]; do texts+=("$1"); shift; done
  shift
  timeout 600 "$@" > "$work/$name.log" 2>&1
  local rc=$?
  if [ $rc -eq 124 ]; then fail "$name ran into the time limit"; return; fi
  if [ "$want" = 0 ] && [ $rc -ne 0 ]; then fail "$name ended with status $rc"; fi
  if [ "$want" != 0 ] && [ $rc -eq 0 ]; then fail "$name ended with status 0"; fi
  if [ "$want" = 77 ] && [ $rc -ne 77 ]; then fail "$name ended with status $rc, not 77"; fi
  for t in "${texts[@]}"; do
    grep -qF -- "$t" "$work/$name.log" || fail "$name does not say: $t"
  done
  echo "$name: status $rc"
}

missing="the nek5000 test data are not there: no"
folder="in $VORK_TEST_DATA/nek5000/ (-DVORK_TEST_DATA_DIR names the data folder)"
run io 0 "$missing kov.map $folder" "[  SKIPPED ] Rea.RealFiles" -- "$io"
for np in 1 2; do
  run io_mpi_np$np 0 "$missing cyclic.rea $folder" "[  SKIPPED ] NekJoinMpi.CylinderJoinsAsItsMapSays" \
    -- "$mpiexec" -n $np "$io_mpi"
done
run examples 0 "the cylinder's mesh is not compared: $missing ext_cyl.rea" \
  -- "$case_tests" --gtest_filter='Examples.*'
for t in AssertionOnOneRankEndsTheJob StopOnOneRankEndsTheJob; do
  run "$t" 1 "Failure on rank 1 of 2 in TestMain.DISABLED_$t" \
    "The job ends here: the other ranks would wait for this one." \
    -- "$mpiexec" -n 2 "$comm_mpi" --gtest_also_run_disabled_tests --gtest_filter="TestMain.DISABLED_$t"
done

# Two ranks on one core (the first this script may use): skipped with its reason, status 77;
# asked for, the job runs.
core=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
run one_core 77 "Skipped: 2 ranks on 1 core here" \
  -- taskset -c "$core" "$mpiexec" -n 2 "$comm_mpi" --gtest_filter='CrystalRouter.*'
run one_core_asked 0 "[  PASSED  ] 3 tests." \
  -- env VORK_OVERSUBSCRIBE=1 taskset -c "$core" "$mpiexec" -n 2 "$comm_mpi" --gtest_filter='CrystalRouter.*'

[ $fails -eq 0 ] || { echo "$fails failures; logs in $work"; exit 1; }
rm -rf "$work"
