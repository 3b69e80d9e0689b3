#!/usr/bin/env bash
# scripts/on-two-cores on a small ctest project of its own, whose entries labeled small_machine
# go through tests/support/given_cores.sh as the suite's do: each of them runs on two of the
# cores given, as many side by side as there are pairs, VORK_OVERSUBSCRIBE not passed on, the
# other entries not at all; its status is ctest's, its records (LastTest.log) are its own, and
# it lists what skipped and why. On 2 cores it runs nothing.
#   on_two_cores.sh SOURCE_DIR CMAKE CTEST WORK_DIR
set -uo pipefail
src=$1 cmake=$2 ctest=$3 work=$4
rm -rf "$work" && mkdir -p "$work/project"
export PATH=$(dirname "$ctest"):$PATH
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The core ids of an affinity list ("0-3,8"), one a line.
expand() {
  local r c
  IFS=, read -ra rs <<< "$1"
  for r in "${rs[@]}"; do
    for ((c = ${r%-*}; c <= ${r#*-}; ++c)); do echo "$c"; done
  done
}
mapfile -t cpus < <(expand "$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)")

p=$work/project
# An entry's record: the cores it may use and whether VORK_OVERSUBSCRIBE reached it.
cat > "$p/record.sh" <<EOF
sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status > "$work/\$1.cores"
echo "\${VORK_OVERSUBSCRIBE:-unset}" > "$work/\$1.oversubscribe"
sleep 1
EOF
cat > "$p/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(pairs NONE)
enable_testing()
foreach(t wide1 wide2 wide3)
  add_test(NAME \${t} COMMAND sh $src/tests/support/given_cores.sh sh $p/record.sh \${t})
endforeach()
add_test(NAME wide_skips COMMAND sh $src/tests/support/given_cores.sh
         sh -c "echo 'Skipped: 4 ranks on 2 cores here'; exit 77")
add_test(NAME wide_fails COMMAND sh $src/tests/support/given_cores.sh sh -c "exit 1")
set_tests_properties(wide1 wide2 wide3 wide_skips wide_fails PROPERTIES LABELS small_machine
                     RESOURCE_GROUPS "2,cores:1" PROCESSORS 4 SKIP_RETURN_CODE 77)
add_test(NAME narrow COMMAND sh $p/record.sh narrow)
EOF
"$cmake" -S "$p" -B "$work/build" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

# Two cores: the suite's own run was the check.
VORK_JOBS=2 taskset -c "${cpus[0]},${cpus[1]:-${cpus[0]}}" "$src/scripts/on-two-cores" \
  "$work/build" > "$work/two.log" 2>&1 || fail "on 2 cores: status $?"
grep -q "cores here: the suite's run was already a run on a small machine" "$work/two.log" ||
  { fail "on 2 cores it does not say why it runs nothing:"; cat "$work/two.log"; }
ls "$work"/*.cores > /dev/null 2>&1 && fail "on 2 cores entries ran"

if [ ${#cpus[@]} -lt 4 ]; then
  [ $fails -eq 0 ] || exit 1
  echo "Skipped: the pairs of cores need 4 cores, ${#cpus[@]} here"
  exit 77
fi
given=("${cpus[@]:0:4}")
run() {  # run NAME CTEST-ARGS...: its status is ctest's
  local name=$1; shift
  VORK_OVERSUBSCRIBE=1 VORK_JOBS=15 taskset -c "$(IFS=,; echo "${given[*]}")" \
    "$src/scripts/on-two-cores" "$work/build" "$@" > "$work/$name.log" 2>&1
}
run passing -E wide_fails
[ $? -eq 0 ] || { fail "passing: status not 0"; cat "$work/passing.log"; }
for t in wide1 wide2 wide3; do
  [ -f "$work/$t.cores" ] || { fail "$t did not run"; continue; }
  mapfile -t got < <(expand "$(cat "$work/$t.cores")")
  [ ${#got[@]} -eq 2 ] || fail "$t ran on ${#got[@]} cores ($(cat "$work/$t.cores")), not 2"
  for c in "${got[@]}"; do
    [[ " ${given[*]} " == *" $c "* ]] || fail "$t ran on core $c, not one of ${given[*]}"
  done
  [ "$(cat "$work/$t.oversubscribe")" = unset ] || fail "$t saw VORK_OVERSUBSCRIBE"
done
[ -f "$work/narrow.cores" ] && fail "an entry without the label ran"
grep -q "each on 2 of the 4 cores here, 2 side by side" "$work/passing.log" ||
  { fail "passing does not say how it runs:"; cat "$work/passing.log"; }
log=$work/build/two-cores/Testing/Temporary/LastTest.log
printf '%s\n' "What skipped, and why (the whole output of every entry: $log):" \
  "  1 entry: Skipped: 4 ranks on 2 cores here (wide_skips)" |
  diff - <(sed -n '/^What skipped, and why/,$p' "$work/passing.log") ||
  fail "passing lists the skips otherwise"
[ -f "$work/build/Testing/Temporary/LastTest.log" ] && fail "it wrote the build folder's own records"

run failing -R wide_fails
[ $? -ne 0 ] || fail "failing: status 0"
grep -q "wide_fails .*Failed" "$work/failing.log" || { fail "failing shows no failure"; cat "$work/failing.log"; }

[ $fails -eq 0 ] || { echo "$fails failures; logs in $work"; exit 1; }
rm -rf "$work"
