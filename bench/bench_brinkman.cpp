// Set-up cost of the Brinkman term's surface objects, run by hand (Release), under mpiexec -n 1
// and -n 4: the signed-distance search of every point of a 16 x 16 x 16 box at lx 6 for a
// 12-triangle cube and a 10^4-triangle sphere (the part of init that the cache saves), in
// points per second (all ranks' points over the slowest rank's time), best of 3. Checked first:
// the box centre lies inside both surfaces (negative distance). Target, as a ratio in the same
// run: the sphere of ~830 times the triangles costs at most 20 times the cube (the tree search
// is logarithmic in the triangle count).
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "math/signed_distance.hpp"
#include "mesh/tri_mesh.hpp"

using namespace vork;

namespace {

double slowest(double t) {
  MPI_Allreduce(MPI_IN_PLACE, &t, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return t;
}

// The cube [lo, hi]^3, normals outward.
void cube(tri_mesh_t& m, double lo, double hi) {
  m.init(12);
  const auto v = [&](int i, int j, int k) { return point_t(i ? hi : lo, j ? hi : lo, k ? hi : lo); };
  const auto quad = [&](point_t a, point_t b, point_t c, point_t d) {
    m.add_element(a, b, c);
    m.add_element(a, c, d);
  };
  quad(v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0));
  quad(v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1));
  quad(v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1));
  quad(v(0, 1, 0), v(0, 1, 1), v(1, 1, 1), v(1, 1, 0));
  quad(v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0));
  quad(v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1));
}

// A latitude-longitude sphere of 2 nt np triangles about c with radius r, normals outward.
void sphere(tri_mesh_t& m, double c, double r, int nt, int np) {
  m.init(2 * nt * np);
  const double pi = 3.141592653589793;
  const auto p = [&](int i, int j) {
    const double th = pi * i / nt, ph = 2.0 * pi * j / np;
    return point_t(c + r * std::sin(th) * std::cos(ph), c + r * std::sin(th) * std::sin(ph),
                   c + r * std::cos(th));
  };
  for (int i = 0; i < nt; ++i)
    for (int j = 0; j < np; ++j) {
      m.add_element(p(i, j), p(i + 1, j), p(i + 1, j + 1));
      m.add_element(p(i, j), p(i + 1, j + 1), p(i, j + 1));
    }
}

double time_search(field_t& f, const tri_mesh_t& m, double d_max) {
  double best = 1e300;
  for (int r = 0; r < 3; ++r) {
    MPI_Barrier(vork_comm);
    const auto t0 = std::chrono::steady_clock::now();
    signed_distance_field(f, m, d_max);
    best = std::min(best, slowest(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    bench::box_coef box(16, 6);
    field_t f;
    f.init_external_dof(box.dof);
    tri_mesh_t c, s;
    cube(c, 6.0, 10.0);
    sphere(s, 8.0, 3.0, 50, 100);
    // The check: the centre of the box (8, 8, 8), if this rank holds it, lies inside both.
    bool ok = true;
    for (const tri_mesh_t* m : {&c, &s}) {
      signed_distance_field(f, *m, 2.0);
      for (int32_t i = 0; i < box.dof.size(); ++i)
        if (std::fabs(box.dof.x[i] - 8.0) + std::fabs(box.dof.y[i] - 8.0) +
                std::fabs(box.dof.z[i] - 8.0) < 1e-12)
          ok = ok && f.x()[i] < 0.0;
    }
    int v = ok ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_INT, MPI_MIN, vork_comm);
    double points = box.dof.size();
    MPI_Allreduce(MPI_IN_PLACE, &points, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    if (v != 1) {
      if (pe_rank == 0) std::printf("wrong sign at the centre, not timed\n");
    } else {
      const double tc = time_search(f, c, 2.0), ts = time_search(f, s, 2.0);
      if (pe_rank == 0)
        std::printf("cube (12 triangles): %.3e points/s; sphere (%d triangles): %.3e points/s; "
                    "sphere / cube %.2f (target <= 20)\n",
                    points / tc, s.nelv(), points / ts, ts / tc);
    }
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
