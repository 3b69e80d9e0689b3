# Sourced by the scripts' tests: a count of failures, and the build tools faked in WORK/fake
# (cmake records its arguments in WORK/cmake.log; dpkg-query counts every package installed,
# so scripts/install-deps installs nothing).
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# fake_build_tools WORK [LINES]: LINES (shell text) follow the fake cmake's record.
fake_build_tools() {
  local work=$1
  mkdir -p "$work/fake"
  { printf '#!/bin/sh\necho "$*" >> "%s"\n' "$work/cmake.log"; printf '%s\n' "${2:-}"; } \
    > "$work/fake/cmake"
  printf '#!/bin/sh\necho "install ok installed"\n' > "$work/fake/dpkg-query"
  chmod +x "$work/fake/cmake" "$work/fake/dpkg-query"
}
