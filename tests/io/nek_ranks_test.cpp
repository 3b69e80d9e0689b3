// The nek5000 readers give one mesh on any number of ranks: every shipped nek5000 file, the
// pipe kept with the tests and a few written byte by byte, read on 1, 2, 3 and 4 ranks by a child
// program and written as vmsh, give files identical to the one-rank file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/re2_file_bytes.hpp"
#include "../support/run.hpp"
#include "io/io_fixture.hpp"

using namespace vork::test;

namespace {

class NekRanks : public io_dir_t {
 protected:
  // Reads `in` on 1..4 ranks; every vmsh file must equal the one-rank file.
  void same_on_every_rank_count(const std::string& in) {
    const std::string child = std::string(VORK_CHILD_DIR) + "/nek_to_vmsh_child";
    for (int np = 1; np <= 4; ++np) {
      const std::string out = path("out" + std::to_string(np) + ".vmsh");
      const run_result r = run_command(std::string(VORK_MPIEXEC) + " -n " + std::to_string(np) +
                                       " " + child + " " + in + " " + out);
      ASSERT_EQ(r.status, 0) << in << " on " << np << " ranks\n" << r.err;
      if (np > 1)
        EXPECT_EQ(run_command("cmp " + path("out1.vmsh") + " " + out).status, 0)
            << in << " on " << np << " ranks";
    }
  }
  std::string copy(const std::string& name, const std::string& from = nek_data_dir()) const {
    std::filesystem::copy_file(from + name, path(name),
                               std::filesystem::copy_options::overwrite_existing);
    return path(name);
  }
};

// A 2-D ring 0.5 <= r <= 1 of m sectors by nr layers, layer by layer, its arcs curved ("C"),
// written as a mesh generator may: corners from angles -pi + 2 pi k / m rounded to 12
// decimals, so the seam at pi is y = -0.0 in the first sector and 0.0 in the last. The two
// compare equal and make one vertex; the file gives it both bit patterns.
re2_spec_t curved_ring(int m, int nr) {
  re2_spec_t s;
  s.gdim = 2;
  const double pi = 3.14159265358979323846;
  const auto round12 = [](double v) { return std::round(v * 1e12) / 1e12; };
  std::vector<re2_rec_t> curves;
  for (int j = 0; j < nr; ++j)
    for (int k = 0; k < m; ++k) {
      const double r[2] = {0.5 + 0.5 * j / nr, 0.5 + 0.5 * (j + 1) / nr};
      const double t[2] = {-pi + 2 * pi * k / m, -pi + 2 * pi * (k + 1) / m};
      // Counter-clockwise: out along the first angle, round the outer arc, in, back.
      const int ri[4] = {0, 1, 1, 0}, ti[4] = {0, 0, 1, 1};
      re2_el_t e;
      for (int v = 0; v < 4; ++v) {
        e.x[v] = round12(r[ri[v]] * std::cos(t[ti[v]]));
        e.y[v] = round12(r[ri[v]] * std::sin(t[ti[v]]));
      }
      s.els.push_back(e);
      const double el = static_cast<double>(s.els.size());
      curves.push_back({el, 2, {r[1], 0, 0, 0, 0}, "C"});
      curves.push_back({el, 4, {-r[0], 0, 0, 0, 0}, "C"});
    }
  s.curves = curves;
  return s;
}

}  // namespace

TEST_F(NekRanks, ShippedFilesGiveOneMesh) {
  SKIP_WITHOUT_NEK_DATA("e3q.re2", "lin_chan_dir.re2", "mv_cyl.re2", "kov.rea", "kov.map",
                        "eddy_uv.rea", "eddy_uv.map");
  for (const char* name : {"e3q.re2", "lin_chan_dir.re2", "mv_cyl.re2"}) {
    SCOPED_TRACE(name);
    same_on_every_rank_count(copy(name));
  }
  for (const char* stem : {"kov", "eddy_uv"}) {
    SCOPED_TRACE(stem);
    const std::string rea = copy(std::string(stem) + ".rea");
    copy(std::string(stem) + ".map");
    same_on_every_rank_count(rea);
    std::filesystem::remove(path(std::string(stem) + ".map"));
    same_on_every_rank_count(rea);
  }
}

TEST_F(NekRanks, PipeInNekColumnsGivesOneMesh) {
  // Curves, periodic ends and walls of a 3-D case split over the ranks.
  copy("cyclic.map", tests_data_dir());
  same_on_every_rank_count(copy("cyclic.rea", tests_data_dir()));
}

TEST_F(NekRanks, WrittenFilesGiveOneMesh) {
  ensure_mpi_types();
  struct case_t {
    const char* what;
    re2_spec_t spec;
  };
  std::vector<case_t> cases;
  re2_spec_t periodic;  // 4 x 4 x 4, periodic in x, y and z
  periodic.tag = "#v001";
  periodic.els = box_elements(4, 4, 4);
  periodic.bcs = periodic_box_bcs(4, 4, 4);
  cases.push_back({"periodic box", periodic});
  cases.push_back({"curves and zones", decorated_box()});
  re2_spec_t two;  // fewer elements than ranks
  two.els = box_elements(2, 1, 1);
  two.bcs = std::vector<re2_rec_t>{{1, 4, {2, 2, 0, 0, 0}, "P"}, {2, 2, {1, 4, 0, 0, 0}, "P"}};
  cases.push_back({"two elements", two});
  // 30 elements: 2, 3 and 4 ranks split layers, so a rank may meet the seam vertex first in
  // the last sector.
  cases.push_back({"2-D curved ring, zeros of both signs", curved_ring(6, 5)});
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = path("in.re2");
    write_file_bytes(p, re2_bytes(c.spec));
    same_on_every_rank_count(p);
  }
}
