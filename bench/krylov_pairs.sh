#!/usr/bin/env bash
# The table of pressure solvers and preconditioners on the shipped Taylor-Green vortex at
# dt 1e-5, 20 steps, 2 ranks, pressure tolerances 1e-10, 1e-11 and 1e-12: for each pair the
# set-up refusal, or the pressure iterations, the largest start residual against the first
# step's, the solves whose true residual stayed above the tolerance (the run-end summary) and
# the largest velocity difference from gmres + phmg at the same tolerance. The CI test
# SolverPairs.* runs the same table over 6 steps. Not part of CI.
#
#   bench/krylov_pairs.sh [RUN_DIR]     runs in RUN_DIR (build/krylov_pairs)
#   PAR=3 bench/krylov_pairs.sh         three runs side by side (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-$here/build/krylov_pairs}
mpiexec=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$here/build/CMakeCache.txt" 2>/dev/null || true)
mpiexec=${mpiexec:-mpiexec}
mkdir -p "$run"

/usr/bin/python3 - "$here" "$run" "$mpiexec" "${PAR:-2}" <<'EOF'
import concurrent.futures as cf, itertools, json, os, re, struct, subprocess, sys

here, run, mpiexec, par = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
example = here + "/examples/taylor_green"
solvers = ["cg", "pipecg", "cacg", "gmres", "bicgstab", "cheby", "coupled_cg", "fused_cg",
           "fused_coupled_cg"]
pcs = ["jacobi", "hsmg", "phmg", "ident"]
tols = ["1e-10", "1e-11", "1e-12"]
steps = 20

def velocity(d):
    # u, v, w of the one field file written at the end (double precision, as the case says).
    f = [n for n in os.listdir(d + "/out") if n.startswith("field0.f")]
    data = open(d + "/out/" + sorted(f)[-1], "rb").read()
    head = data[:132].decode()
    lx, ly, lz, nel = (int(t) for t in head.split()[2:6])
    fields = head.split()[-1]
    n = lx * ly * lz * nel
    off = 136 + 4 * nel
    if "X" in fields:
        off += 3 * 8 * n
    return struct.unpack_from("<%dd" % (3 * n), data, off)

def one(s, p, t):
    d = "%s/%s_%s_%s" % (run, s, p, t)
    os.makedirs(d, exist_ok=True)
    for f in ("taylor_green.vmsh", "taylor_green0.f00000"):
        if not os.path.exists(d + "/" + f):
            os.symlink(example + "/" + f, d + "/" + f)
    c = json.load(open(example + "/case.json"))
    c["case"]["time"].update({"timestep": 1e-5, "end_time": steps * 1e-5})
    c["case"]["output_directory"] = "out"
    fl = c["case"]["fluid"]
    fl["output_control"] = "never"
    fl["pressure_solver"].update({"type": s, "absolute_tolerance": float(t),
                                  "preconditioner": {"type": p}})
    json.dump(c, open(d + "/case.json", "w"), indent=1)
    r = subprocess.run([mpiexec, "-n", "2", here + "/build/vork", "case.json"], cwd=d,
                       capture_output=True, text=True)
    out = r.stdout + r.stderr
    if r.returncode != 0:
        err = [l.strip() for l in out.splitlines() if "ERROR" in l]
        return (s, p, t, None, err[0] if err else "status %d" % r.returncode)
    rows = re.findall(r"^\s*\d+\s+\| Pressure\s+(\d+)\s+(\S+)\s+(\S+)", out, re.M)
    its = [int(x[0]) for x in rows]
    starts = [float(x[1]) for x in rows]
    m = re.search(r"(\d+) solves? of Pressure did not converge; worst final residual (\S+)", out)
    missed = "%s not reached (worst %s)" % (m.group(1), m.group(2)) if m else "all reached"
    return (s, p, t, velocity(d), "%d steps, %d-%d iterations, start max/first %.2f, %s" %
            (len(rows), min(its), max(its), max(starts) / starts[0], missed))

jobs = list(itertools.product(solvers, pcs, tols))
with cf.ThreadPoolExecutor(par) as ex:
    results = list(ex.map(lambda a: one(*a), jobs))
ref = {t: v for (s, p, t, v, _) in results if s == "gmres" and p == "phmg"}
for s, p, t, v, text in results:
    if v is None:
        print("%-16s %-7s %s  refused: %s" % (s, p, t, text))
    else:
        diff = max(abs(a - b) for a, b in zip(v, ref[t]))
        print("%-16s %-7s %s  %s, velocity %.1e from gmres + phmg" % (s, p, t, text, diff))
EOF
