// One write of the full fluid statistics (44 means as a 3-D single-precision fld file, with
// the strong-gradient conversion and the reset) against one full-set sample, in the same run,
// at lx 8 on a box of 4 x 4 x 4 elements, run by hand (Release). The ratio tells how many
// samples one write costs, so an output schedule can be judged against the compute schedule.
// The result is checked before it is timed: the first write of a uniform flow u = 2 holds a
// file of the expected size with mean_u 2 in its velocity section.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "box_coef.hpp"
#include "comm/comm.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/fluid_stats.hpp"
#include "simulation_components/stats_output.hpp"
#include "timing.hpp"

using namespace vork;

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  comm_init();
  {
    const int32_t lx = 8, n = 4;
    vork_registry.init();
    bench::box_coef box(n, lx);
    vork_scratch_registry.init(std::nullopt, std::nullopt, &box.dof);
    field_t u, v, w, p;
    for (field_t* f : {&u, &v, &w, &p}) f->init_external_dof(box.dof);
    u = 2.0;
    fluid_stats_t st;
    st.init(box.coef, u, v, w, p);
    char tmpl[] = "/tmp/vork_bench_stats_XXXXXX";
    std::string dir;
    if (pe_rank == 0) dir = mkdtemp(tmpl);
    char buf[64] = {};
    std::strncpy(buf, dir.c_str(), sizeof buf - 1);
    MPI_Bcast(buf, sizeof buf, MPI_CHAR, 0, vork_comm);
    dir = buf;
    fluid_stats_output_t out;
    out.init(st, 0.0, "none", "bench", dir + "/");
    st.update(1.0);
    out.sample(1.0);
    int ok = 1;
    if (pe_rank == 0) {
      std::ifstream is(dir + "/bench0.f00000", std::ios::binary);
      const std::string b((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
      const int64_t pts = static_cast<int64_t>(n) * n * n * lx * lx * lx;
      const int64_t nel = static_cast<int64_t>(n) * n * n;
      // Header, test real, ids, 47 value components (X, U, P, T, 39 scalars), 43 sections'
      // extremes (3 components for X and U).
      const int64_t expected = 136 + 4 * nel + 47 * 4 * pts + nel * 2 * 4 * (3 + 3 + 41);
      float u0 = 0.0F;
      const size_t at = static_cast<size_t>(136 + 4 * nel + 3 * 4 * pts);
      if (b.size() > at + 4) std::memcpy(&u0, b.data() + at, 4);
      ok = static_cast<int64_t>(b.size()) == expected && u0 == 2.0F;
      if (!ok) std::printf("size %zu (expected %lld), u %g\n", b.size(), (long long)expected, u0);
    }
    MPI_Bcast(&ok, 1, MPI_INT, 0, vork_comm);
    if (ok != 1) {
      if (pe_rank == 0) std::printf("stats write: check failed\n");
      MPI_Abort(vork_comm, 1);
    }
    for (int32_t i = 0; i < u.size(); ++i) {
      u.x()[i] = std::sin(box.dof.x[i]) + box.dof.y[i];
      v.x()[i] = box.dof.z[i] * box.dof.x[i];
      w.x()[i] = 0.1 * box.dof.y[i];
      p.x()[i] = std::cos(box.dof.z[i]);
    }
    const double t_sample = bench::seconds_per_call([&] { st.update(0.01); });
    const double t_write = bench::seconds_per_call([&] {
      out.set_counter(-1);  // the same data file every time
      out.sample(1.0);
    });
    if (pe_rank == 0) {
      std::printf("points per rank: %d\n", u.size());
      std::printf("one sample: %.3g s; one 44-field write: %.3g s; write / sample: %.2f\n",
                  t_sample, t_write, t_write / t_sample);
    }
    out.free();
    st.free();
    vork_scratch_registry.free();
    vork_registry.free();
    if (pe_rank == 0) std::filesystem::remove_all(dir);
  }
  comm_free();
  MPI_Finalize();
  return 0;
}
