#!/usr/bin/env bash
# The flow past a cylinder of examples/cylinder run to t = 60 (periodic shedding), then its
# drag coefficient, lift amplitude and Strouhal number from the force rows of the log and the
# probes file, each read with the recipes of docs/case-file.md. Not part of CI.
#
#   bench/cylinder_long.sh [RUN_DIR]          runs the case in RUN_DIR (build/cylinder_long)
#   NP=8 bench/cylinder_long.sh               on 8 ranks (default 4)
#   ANALYSE_ONLY=1 bench/cylinder_long.sh DIR reads the outputs of a finished run in DIR
#   FROM=40 ...                               averages from t = 40 on (default: the start
#                                             time of the case's fluid_stats)
#
# Expected (order 5): Cd 1.359, Cl' 0.331, St 0.1674, each within 1%.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$here/build/cylinder_long}
np=${NP:-4}
mpiexec=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$here/build/CMakeCache.txt" 2>/dev/null || true)
mpiexec=${mpiexec:-mpiexec}

if [ -z "${ANALYSE_ONLY:-}" ]; then
  mkdir -p "$run"
  cp "$here/examples/cylinder/case.json" "$here/examples/cylinder/cylinder.vmsh" "$run/"
  start=$(date +%s)
  (cd "$run" && "$mpiexec" -n "$np" "$here/build/vork" case.json > log.txt)
  echo "wall time on $np ranks: $(( $(date +%s) - start )) s"
fi

/usr/bin/python3 - "$here/docs/case-file.md" "$run" "${FROM:-}" <<'EOF'
import json, re, sys
import numpy as np

doc, run, since = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(doc).read()
for name in ("force_torque", "probes"):
    m = re.search(r"<!-- recipe: %s -->\s*```python\n(.*?)\n```" % name, text, re.S)
    if not m:
        sys.exit("%s holds no %s recipe" % (doc, name))
    exec(m.group(1))

case = json.load(open(run + "/case.json"))["case"]
comps = case["simulation_components"]
ft = next(c for c in comps if c["type"] == "force_torque")
stats = next(c for c in comps if c["type"] == "fluid_stats")
t0 = float(since) if since else float(stats.get("start_time", 0.0))
out = case.get("output_directory", "")
out = out + "/" if out and not out.endswith("/") else out

def upward_crossings(t, y):
    """Times at which y - mean(y) rises through zero, interpolated between samples."""
    y = y - y.mean()
    i = np.nonzero((y[:-1] < 0) & (y[1:] >= 0))[0]
    return t[i] - y[i] * (t[i + 1] - t[i]) / (y[i + 1] - y[i])

forces = read_forces(run + "/log.txt").reset_index()
forces = forces[forces.zone == ft["zone_id"]]
t = forces["time"].to_numpy()
drag = forces[("total", "forcex")].to_numpy()
lift = forces[("total", "forcey")].to_numpy()
keep = t >= t0
up = upward_crossings(t[keep], lift[keep])
if len(up) < 3:
    sys.exit("fewer than two lift periods after t = %g: run longer" % t0)
# Whole periods only: from the first upward crossing to the last.
w = (t >= up[0]) & (t <= up[-1])
dt = np.gradient(t[w])
cd = np.sum(drag[w] * dt) / np.sum(dt)
cl_amp = 0.5 * (lift[w].max() - lift[w].min())
cl_rms = np.sqrt(np.sum((lift[w] - np.sum(lift[w] * dt) / np.sum(dt)) ** 2 * dt) / np.sum(dt))
st_lift = (len(up) - 1) / (up[-1] - up[0])

pr = read_probes(run + "/" + out + "probes.csv")
pr = pr[pr.time >= t0]
pt = pr.groupby("point")[["x", "y", "z"]].first()
# The probe on the wake's axis farthest upstream of x = 5 (its v swings with the shedding).
axis = pt[(pt.y.abs() < 1e-12)]
j = (axis.x - 5.0).abs().idxmin()
sig = pr[pr.point == j].sort_values("time")
upv = upward_crossings(sig.time.to_numpy(), sig.v.to_numpy())
st_probe = (len(upv) - 1) / (upv[-1] - upv[0])

print("averaged over t = %.3f .. %.3f (%d lift periods)" % (up[0], up[-1], len(up) - 1))
print("Cd   %.4f   (1.359; literature 1.33-1.35 unconfined)" % cd)
print("Cl'  %.4f   amplitude, rms %.4f (0.331; literature 0.33)" % (cl_amp, cl_rms))
print("St   %.4f   from the lift (0.1674; literature 0.164-0.165)" % st_lift)
print("St   %.4f   from v at (%g, %g, %g)" % (st_probe, *pt.loc[j]))
ok = abs(cd / 1.359 - 1) < 0.01 and abs(st_lift / 0.1674 - 1) < 0.01
print("within 1% of Cd 1.359 and St 0.1674:", "yes" if ok else "NO")
sys.exit(0 if ok else 1)
EOF
