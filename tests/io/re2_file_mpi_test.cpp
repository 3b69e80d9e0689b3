// The re2 reader and writer on 1, 2 and 4 ranks: the writer puts every rank's elements at its
// offset; the reader reads on one rank and stops clearly on more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/re2_file_bytes.hpp"
#include "io/shared_dir_fixture.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/re2_file.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class Re2Mpi : public shared_dir_t {};

// This rank's block of the 2 x 2 x 2 box, vertices numbered by position.
void box_block(mesh_t& m) {
  const auto els = box_elements(2, 2, 2);
  const linear_dist_t dist(static_cast<int32_t>(els.size()), pe_rank, pe_size, vork_comm);
  m.init_dist(3, dist);
  for (int32_t i = 0; i < dist.ip(); ++i) {
    const re2_el_t& e = els[static_cast<size_t>(dist.start() + i)];
    point_t p[8];
    for (int k = 0; k < 8; ++k) {
      const int f = nek_vertex_order[static_cast<size_t>(k)];
      p[k].init_xyz(e.x[f], e.y[f], e.z[f],
                    static_cast<int32_t>(1 + e.x[f] + 3 * e.y[f] + 9 * e.z[f]));
    }
    m.add_hex(i, dist.start() + i + 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
}

}  // namespace

TEST_F(Re2Mpi, WriterPutsEveryBlockAtItsOffset) {
  ensure_mpi_types();
  mesh_t m;
  box_block(m);
  const std::string out = path("box.re2");
  file_t f;
  f.init(out);
  f.write(m);
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) {
    re2_spec_t spec;
    spec.tag = "#v001";
    spec.els = box_elements(2, 2, 2);
    spec.curves.reset();
    const std::string want = re2_bytes(spec);
    const std::string got = read_file(out);
    ASSERT_EQ(got.size(), 84u + 8 * 100u);
    EXPECT_EQ(got.substr(0, 46), "#v001        8  3        8RE2 exported by VORK");
    EXPECT_EQ(got.substr(80), want.substr(80));
  }
}

TEST_F(Re2Mpi, ReaderNeedsOneRank) {
  ensure_mpi_types();
  re2_spec_t spec;
  spec.els = box_elements(2, 2, 2);
  const std::string p = path("box.re2");
  if (pe_rank == 0) write_file_bytes(p, re2_bytes(spec));
  MPI_Barrier(vork_comm);
  file_t f;
  f.init(p);
  mesh_t m;
  if (pe_size == 1) {
    f.read(m);
    EXPECT_EQ(m.nelv, 8);
    EXPECT_EQ(m.offset_el, 0);
    for (int32_t e = 0; e < m.nelv; ++e) EXPECT_EQ(m.elements[e].e->id(), m.offset_el + e + 1);
  } else {
    // Every rank stops before reading, so none is left waiting in a collective.
    EXPECT_FATAL(f.read(m), "re2 mesh " + p +
                                " can only be read on one rank: convert it to vmsh on one rank "
                                "first");
  }
}
