#!/usr/bin/env bash
# scripts/demo as a newcomer runs it, with cmake and the launcher faked in PATH (they record
# their arguments) and the real tarvek (its pairs recorded): it builds the two programs it runs, vork and tarvek,
# in VORK_BUILD_DIR with VORK_JOBS jobs, pairs the box's zones in the form README gives, and
# launches the cavity on two ranks.
#   demo.sh SOURCE_DIR TARVEK WORK_DIR
set -uo pipefail
src=$1 tarvek=$2 work=$3
rm -rf "$work" && mkdir -p "$work/build"
. "$(dirname "$0")/fake_tools.sh"

build=$work/build
fake_build_tools "$work" "case \"\$1\" in
  -S) echo \"MPIEXEC_EXECUTABLE:FILEPATH=$work/fake/mpiexec\" > \"$build/CMakeCache.txt\" ;;
esac"
cat > "$work/fake/mpiexec" <<EOF
#!/bin/sh
echo "\$* in \$PWD" >> "$work/mpiexec.log"
EOF
chmod +x "$work/fake/mpiexec"
printf '#!/bin/sh\necho "$3" >> "%s"\nexec "%s" "$@"\n' "$work/pairs.log" "$tarvek" > "$build/tarvek"
chmod +x "$build/tarvek"
touch "$build/vork"

PATH=$work/fake:$PATH VORK_BUILD_DIR=$build VORK_JOBS=3 "$src/scripts/demo" > "$work/demo.log" 2>&1 ||
  fail "scripts/demo ended with status $?: $(tail -5 "$work/demo.log")"

grep -qx -- "--build $build -j 3 --target vork tarvek" "$work/cmake.log" ||
  fail "scripts/demo builds otherwise: $(cat "$work/cmake.log")"
[ "$(grep -c -- '--build' "$work/cmake.log")" = 1 ] || fail "scripts/demo builds more than once"
# The pairs in the form README gives: "(1,2),(3,4)".
grep -qF '"(1,2),(3,4)"' "$src/README.md" || fail "README shows no pairs (1,2),(3,4)"
[ "$(grep -cE '^\([0-9]+,[0-9]+\)(,\([0-9]+,[0-9]+\))*$' "$work/pairs.log")" = 2 ] ||
  fail "tarvek's pairs are not all in README's form: $(cat "$work/pairs.log")"
for mesh in box_xy box_xyz; do
  grep -q "Wrote the mesh to $build/demo/$mesh.vmsh" "$work/demo.log" ||
    fail "tarvek did not write $mesh.vmsh: $(cat "$work/demo.log")"
done
grep -qx -- "-n 2 $(cd "$build" && pwd)/vork case.json in $build/demo/cavity" "$work/mpiexec.log" ||
  fail "the cavity is launched otherwise: $(cat "$work/mpiexec.log" 2>/dev/null)"

[ $fails -eq 0 ] || { echo "$fails failures; logs in $work"; exit 1; }
echo "scripts/demo builds vork and tarvek, runs tarvek and launches the cavity"
rm -rf "$work"
