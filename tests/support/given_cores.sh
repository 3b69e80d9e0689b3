#!/bin/sh
# Runs a command on the cores that ctest's resource allocation gave its entry (the ids of
# CTEST_RESOURCE_GROUP_<i>_CORES, "id:3,slots:1"), as a machine of that many cores would, its
# child processes and ranks with it; without an allocation (ctest run without a resource
# file) as it stands.
#   given_cores.sh COMMAND [ARGUMENTS...]
n=${CTEST_RESOURCE_GROUP_COUNT:-0}
cpus=
i=0
while [ "$i" -lt "$n" ]; do
  eval "group=\${CTEST_RESOURCE_GROUP_${i}_CORES:-}"
  id=${group#id:}
  id=${id%%,*}
  case $id in
    '' | *[!0-9]*) echo "given_cores.sh: no core id in CTEST_RESOURCE_GROUP_${i}_CORES=\"$group\"" >&2
                   exit 1 ;;
  esac
  cpus=${cpus:+$cpus,}$id
  i=$((i + 1))
done
[ -z "$cpus" ] && exec "$@"
exec taskset -c "$cpus" "$@"
