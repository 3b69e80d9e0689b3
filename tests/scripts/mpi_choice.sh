#!/usr/bin/env bash
# A machine where another MPI's runtime outranks MPICH: a bin/ folder first in PATH holds an
# mpicc, mpicxx and mpiexec that report OpenMPI-like flags with a missing include folder (as
# Debian's mpicc alternative does once OpenMPI's runtime comes without its headers). A plain
# configure stops; the scripts' configure (with scripts/mpi-args) builds against MPICH and
# launches with MPICH's mpiexec, also in the build folder the stopped configure left behind.
#   mpi_choice.sh SOURCE_DIR CMAKE WORK_DIR
# Exits 77 (skipped) where MPICH's Debian wrappers are absent.
set -euo pipefail
src=$1 cmake=$2 work=$3
[ -x /usr/bin/mpicc.mpich ] && [ -x /usr/bin/mpicxx.mpich ] && [ -x /usr/bin/mpiexec.mpich ] ||
  { echo "no MPICH wrappers in /usr/bin"; exit 77; }

rm -rf "$work" && mkdir -p "$work/fake/bin"
for w in mpicc:gcc mpicxx:g++; do
  cat > "$work/fake/bin/${w%%:*}" <<EOF
#!/bin/sh
inc=$work/openmpi/include lib=$work/openmpi/lib
case "\$1" in
  -showme:compile) echo "-I\$inc -pthread" ;;
  -showme:link) echo "-pthread -L\$lib -lmpi" ;;
  -showme:incdirs) echo "\$inc" ;;
  -showme:libdirs) echo "\$lib" ;;
  -showme:libs) echo mpi ;;
  *) exec ${w#*:} "\$@" ;;
esac
EOF
done
printf '#!/bin/sh\necho "not this mpiexec" >&2\nexit 1\n' > "$work/fake/bin/mpiexec"
chmod +x "$work/fake/bin/"*
export PATH=$work/fake/bin:$PATH
build=$work/build
configure() {
  "$cmake" -S "$src" -B "$build" -DVORK_BUILD_TESTS=OFF -DVORK_BUILD_BENCH=OFF "$@" \
    > "$work/configure.log" 2>&1
}

# The fake is effective: without the pinned MPI the configure stops where users saw it stop.
if configure; then
  echo "FAIL: a plain configure succeeded with the fake OpenMPI first in PATH"; exit 1
fi
grep -q 'includes non-existent path' "$work/configure.log" ||
  { echo "FAIL: a plain configure stopped otherwise:"; tail -20 "$work/configure.log"; exit 1; }

# The scripts' configure, in the folder the stopped one left.
mapfile -t mpi < <("$src/scripts/mpi-args" "$build")
configure "${mpi[@]}" || { echo "FAIL: the pinned configure stopped:"; tail -30 "$work/configure.log"; exit 1; }
fail=0
for want in MPI_C_COMPILER:FILEPATH=/usr/bin/mpicc.mpich MPI_CXX_COMPILER:FILEPATH=/usr/bin/mpicxx.mpich \
            MPIEXEC_EXECUTABLE:FILEPATH=/usr/bin/mpiexec.mpich; do
  grep -qx "$want" "$build/CMakeCache.txt" || { echo "FAIL: cache lacks $want"; fail=1; }
done
if grep -q "$work/openmpi" "$build/CMakeCache.txt"; then
  echo "FAIL: the cache keeps OpenMPI's include path"; fail=1
fi
# A second configure keeps the pinned cache as it is.
if "$src/scripts/mpi-args" "$build" | grep -q '^-U'; then
  echo "FAIL: a pinned cache is dropped again"; fail=1
fi
[ $fail -eq 0 ] && echo "pinned to MPICH"
exit $fail
