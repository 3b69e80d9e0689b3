#!/usr/bin/env bash
# scripts/fuzz with cmake faked in PATH and stand-in targets: every target named gets its report
# line, the one that ends before its final stats included (at once with a failing status, or
# cut short beside a time-out file); the build takes the jobs of scripts/jobs, the runs those of
# VORK_FUZZ_JOBS.
#   fuzz.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2
rm -rf "$work" && mkdir -p "$work/build/fuzz"
. "$(dirname "$0")/fake_tools.sh"

build=$work/build
fake_build_tools "$work"
# The stand-ins: one that runs its time and prints its stats, one that ends at once with a
# failing status and nothing else, one cut short beside the file of a time-out.
cat > "$build/fuzz/fuzz_seeds" <<'EOF'
#!/bin/sh
mkdir -p "$1"
EOF
cat > "$build/fuzz/fuzz_good" <<'EOF'
#!/bin/sh
echo "Done 1234 runs in 1 second(s)"
echo "stat::number_of_executed_units: 1234"
echo "stat::peak_rss_mb: 40"
EOF
cat > "$build/fuzz/fuzz_quick" <<'EOF'
#!/bin/sh
exit 1
EOF
cat > "$build/fuzz/fuzz_slow" <<'EOF'
#!/bin/sh
echo "ALARM: working on the last Unit for 21 seconds"
: > timeout-da39a3ee5e6b4b0d3255bfef95601890afd80709
exit 70
EOF
chmod +x "$build/fuzz/"*

PATH=$work/fake:$PATH VORK_FUZZ_BUILD_DIR=$build VORK_JOBS=3 VORK_FUZZ_JOBS=2 \
  "$src/scripts/fuzz" 1 fuzz_good fuzz_quick fuzz_slow > "$work/fuzz.log" 2>&1 ||
  fail "scripts/fuzz ended with status $?: $(tail -5 "$work/fuzz.log")"

grep -qx -- "--build $build --target fuzz -j 3" "$work/cmake.log" ||
  fail "the build does not take the jobs of scripts/jobs: $(cat "$work/cmake.log")"
line() { grep -E "^$1 " "$work/fuzz.log"; }
# target | its line must match
while IFS='|' read -r t want; do
  got=$(line "$t")
  [ -n "$got" ] || { fail "no line for $t: $(cat "$work/fuzz.log")"; continue; }
  [[ "$got" =~ $want ]] || fail "$t's line is \"$got\", not /$want/"
done <<EOF
fuzz_good| 1234 executions  no finding$
fuzz_quick| \? executions  1 finding\(s\): it ended with status 1 before its final stats, see $build/findings/fuzz_quick/log$
fuzz_slow| \? executions  1 finding\(s\): $build/findings/fuzz_slow$
EOF
[ -f "$build/findings/fuzz_slow/timeout-da39a3ee5e6b4b0d3255bfef95601890afd80709" ] ||
  fail "the time-out file is not kept"

PATH=$work/fake:$PATH VORK_FUZZ_BUILD_DIR=$build VORK_FUZZ_JOBS=0 "$src/scripts/fuzz" 1 fuzz_good \
  > "$work/bad.log" 2>&1 && fail "VORK_FUZZ_JOBS=0 is taken"
grep -q 'VORK_FUZZ_JOBS must be a whole number from 1 up, not "0"' "$work/bad.log" ||
  fail "VORK_FUZZ_JOBS=0 is refused otherwise: $(cat "$work/bad.log")"

[ $fails -eq 0 ] || { echo "$fails failures; logs in $work"; exit 1; }
echo "scripts/fuzz reports every target, findings included, and builds with scripts/jobs' jobs"
rm -rf "$work"
