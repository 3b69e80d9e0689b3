// Throughput of the CPU mass-weighted gradient, the dealiased scalar convection and the
// velocity conversion to reference components on a deformed box, single rank, run by hand
// (Release): points per second of the fixed-order member (through the entry) against the
// generic member at the same order, at an in-cache size (64 elements) and an out-of-cache size
// (about 2 million points), with this core's stream triad for scale. Each pair is checked to
// agree before it is timed. Orders on the command line restrict the gradient rows to them.
// A last table times the vector-machine members (math/bcknd/sx) of the conversion and the
// convection against their CPU twins at lx 6 and 8 on about 2 million points (columns: SX,
// CPU, speed ratio SX / CPU); the two give the same bits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "box_mesh.hpp"
#include "comm/comm.hpp"
#include "common/aligned.hpp"
#include "gs/gather_scatter.hpp"
#include "math/bcknd/cpu/cpu_convect_scalar.hpp"
#include "math/bcknd/cpu/cpu_opgrad.hpp"
#include "math/bcknd/cpu/cpu_set_convect_rst.hpp"
#include "math/bcknd/sx/opr_sx.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/interpolation.hpp"
#include "sem/space.hpp"
#include "timing.hpp"

namespace {

using vec = vork::aligned_vector<double>;
using vork::bench::seconds_per_call;

// A deformed box of n^3 elements with its GLL chain and geometric factors.
struct box {
  vork::mesh_t msh;
  vork::space_t Xh;
  vork::dofmap_t dof;
  vork::gs_t gs;
  vork::coef_t coef;
  box(int32_t n, int32_t lx) {
    vork::bench::build_box(msh, n, {.deform = 0.2});
    msh.finalize();
    Xh.init(vork::GLL, lx, lx, lx);
    dof.init(msh, Xh);
    gs.init(dof);
    coef.init_all(gs);
  }
};

vec wave(int64_t n, double f) {
  vec v(n);
  for (int64_t q = 0; q < n; ++q) v[q] = std::sin(f * double(q) + 0.3);
  return v;
}

bool agree(const vec& a, const vec& b) { return std::equal(a.begin(), a.end(), b.begin()); }

void row(const char* what, int32_t lx, int32_t nelv, double pts, double fixed, double generic,
         bool ok) {
  std::printf("%-16s %3d %7d %10.0f %14.4g %14.4g %7.2f %s\n", what, lx, nelv, pts, pts / fixed,
              pts / generic, generic / fixed, ok ? "" : "  RESULTS DIFFER");
}

void bench_opgrad(int32_t n, int32_t lx) {
  box b(n, lx);
  const int64_t np = b.dof.size();
  const vec u = wave(np, 0.001);
  vec ux(np), uy(np), uz(np), gx(np), gy(np), gz(np);
  const int32_t nelv = b.msh.nelv;
  auto fixed = [&] {
    vork::opr_cpu_opgrad(ux.data(), uy.data(), uz.data(), u.data(), b.coef, 0, nelv - 1);
  };
  auto generic = [&] {
    vork::cpu_opgrad_lx(gx.data(), gy.data(), gz.data(), u.data(), b.Xh.deriv_x.data(),
                        b.Xh.deriv_y.data(), b.Xh.deriv_z.data(), vork::opr_metrics_at(b.coef, 0),
                        b.Xh.weight3.data(), nelv, lx);
  };
  fixed();
  generic();
  const bool ok = agree(ux, gx) && agree(uy, gy) && agree(uz, gz);
  row("opgrad", lx, nelv, double(np), seconds_per_call(fixed), seconds_per_call(generic), ok);
}

// sx: the vector-machine dispatcher in place of the fixed member, the CPU one in place of the
// generic member.
void bench_set_convect_rst(int32_t n, int32_t lx, bool sx = false) {
  box b(n, lx);
  const int64_t np = b.dof.size();
  const vec cx = wave(np, 0.001), cy = wave(np, 0.002), cz = wave(np, 0.003);
  vec r(np), s(np), t(np), gr(np), gs(np), gt(np);
  auto fixed = [&] {
    (sx ? vork::opr_sx_set_convect_rst : vork::opr_cpu_set_convect_rst)(
        r.data(), s.data(), t.data(), cx.data(), cy.data(), cz.data(), b.Xh, b.coef);
  };
  auto generic = [&] {
    if (sx)
      return vork::opr_cpu_set_convect_rst(gr.data(), gs.data(), gt.data(), cx.data(), cy.data(),
                                           cz.data(), b.Xh, b.coef);
    vork::cpu_set_convect_rst_lx(gr.data(), gs.data(), gt.data(), cx.data(), cy.data(), cz.data(),
                                 vork::opr_metrics_at(b.coef, 0), b.Xh.weight3.data(), b.msh.nelv,
                                 lx);
  };
  fixed();
  generic();
  const bool ok = agree(r, gr) && agree(s, gs) && agree(t, gt);
  row(sx ? "sx set_convect_rst" : "set_convect_rst", lx, b.msh.nelv, double(np), seconds_per_call(fixed),
      seconds_per_call(generic), ok);
}

void bench_convect_scalar(int32_t n, int32_t lx_c, int32_t lx_f, bool sx = false) {
  box b(n, lx_c);
  vork::space_t Xh_GL;
  Xh_GL.init(vork::GL, lx_f, lx_f, lx_f);
  vork::coef_t coef_GL;
  coef_GL.init_empty(Xh_GL, b.msh);
  vork::interpolator_t intp;
  intp.init(Xh_GL, b.Xh);
  const int32_t nelv = b.msh.nelv;
  const int64_t nf = int64_t(Xh_GL.lxyz) * nelv, nc = b.dof.size();
  const vec u = wave(nf, 0.001), cr = wave(nf, 0.002), cs = wave(nf, 0.003), ct = wave(nf, 0.004);
  vec du(nc), gd(nc);
  auto fixed = [&] {
    (sx ? vork::opr_sx_convect_scalar : vork::opr_cpu_convect_scalar)(du.data(), u.data(), cr.data(), cs.data(), ct.data(), b.Xh, Xh_GL,
                                 b.coef, coef_GL, intp);
  };
  auto generic = [&] {
    if (sx)
      return vork::opr_cpu_convect_scalar(gd.data(), u.data(), cr.data(), cs.data(), ct.data(),
                                          b.Xh, Xh_GL, b.coef, coef_GL, intp);
    vork::cpu_convect_scalar_lx(gd.data(), u.data(), cr.data(), cs.data(), ct.data(),
                                Xh_GL.deriv_x.data(), Xh_GL.deriv_y.data(), Xh_GL.deriv_z.data(),
                                b.Xh, b.coef, intp, nelv, lx_f);
  };
  fixed();
  generic();
  char what[32];
  std::snprintf(what, sizeof what, "%sconvect %d/%d", sx ? "sx " : "", lx_c, lx_f);
  row(what, lx_f, nelv, double(nf), seconds_per_call(fixed), seconds_per_call(generic),
      agree(du, gd));
}

}  // namespace

int main(int argc, char** argv) {
  vork::comm_init();
  if (vork::pe_size != 1) {
    if (vork::pe_rank == 0) std::printf("bench_opr2 runs on a single rank\n");
    vork::comm_free();
    return 1;
  }
  std::printf("stream triad (single core): %.2f GB/s\n\n", vork::bench::triad_bandwidth() * 1e-9);
  std::printf("%-16s %3s %7s %10s %14s %14s %7s\n", "kernel", "lx", "elems", "points",
              "fixed pts/s", "generic pts/s", "ratio");
  auto wanted = [&](int32_t lx) {
    if (argc < 2) return true;
    for (int a = 1; a < argc; ++a)
      if (std::atoi(argv[a]) == lx) return true;
    return false;
  };
  // In cache: 4^3 elements; out of cache: about 2 million points.
  struct size_case {
    int32_t lx, n_small, n_large;
  };
  for (const size_case c : {size_case{5, 4, 25}, {8, 4, 16}, {10, 4, 13}}) {
    if (!wanted(c.lx)) continue;
    bench_opgrad(c.n_small, c.lx);
    bench_opgrad(c.n_large, c.lx);
  }
  bench_convect_scalar(4, 8, 12);
  bench_convect_scalar(11, 8, 12);
  bench_set_convect_rst(4, 12);
  bench_set_convect_rst(11, 12);
  std::printf("\n%-16s %3s %7s %10s %14s %14s %7s\n", "kernel", "lx", "elems", "points",
              "SX pts/s", "CPU pts/s", "ratio");
  bench_set_convect_rst(21, 6, true);
  bench_set_convect_rst(16, 8, true);
  bench_convect_scalar(21, 4, 6, true);
  bench_convect_scalar(16, 6, 8, true);
  vork::comm_free();
  return 0;
}
