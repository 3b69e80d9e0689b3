// The re2 reader and writer on 1, 2 and 4 ranks (and 3 and 5): the writer puts every rank's
// elements at its offset; the reader gives every rank count the ids, neighbours, curves and
// zones of one rank, and stops every rank together on a bad periodic partner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/re2_file_bytes.hpp"
#include "io/rank_gather.hpp"
#include "io/shared_dir_fixture.hpp"
#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/re2_file.hpp"
#include "mesh/linear_dist.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class Re2Mpi : public shared_dir_t {
 protected:
  void SetUp() override {
    shared_dir_t::SetUp();
    ensure_mpi_types();
  }
  // Rank 0 writes the file; every rank reads it.
  std::string put_re2(const std::string& name, const re2_spec_t& spec) const {
    const std::string p = path(name);
    if (pe_rank == 0) write_file_bytes(p, re2_bytes(spec));
    MPI_Barrier(vork_comm);
    return p;
  }
  static void read(const std::string& p, mesh_t& m) {
    file_t f;
    f.init(p);
    f.read(m);
  }
};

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

// The ids one rank gives the file's vertices, in file order, joined across the periodic
// sides of an n x n x n box: the smallest id of every vertex equal modulo n.
std::vector<int32_t> one_rank_ids(const std::vector<re2_el_t>& els, int n) {
  std::map<std::array<double, 3>, int32_t> first;
  std::vector<int32_t> ids;
  for (const re2_el_t& e : els)
    for (int k = 0; k < 8; ++k) {
      const auto it = first.emplace(std::array<double, 3>{e.x[k], e.y[k], e.z[k]},
                                    static_cast<int32_t>(first.size() + 1));
      ids.push_back(it.first->second);
    }
  std::map<std::array<int, 3>, int32_t> joined;
  for (const auto& [x, id] : first) {
    const std::array<int, 3> c = {int(x[0]) % n, int(x[1]) % n, int(x[2]) % n};
    auto [it, fresh] = joined.emplace(c, id);
    if (!fresh) it->second = std::min(it->second, id);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const re2_el_t& e = els[i / 8];
    const int k = static_cast<int>(i % 8);
    ids[i] = joined[{int(e.x[k]) % n, int(e.y[k]) % n, int(e.z[k]) % n}];
  }
  return ids;
}

}  // namespace

TEST_F(Re2Mpi, WriterPutsEveryBlockAtItsOffset) {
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
    spec.curves = std::vector<re2_rec_t>{};  // the zero curve and boundary counts at the end
    spec.bcs = std::vector<re2_rec_t>{};
    const std::string want = re2_bytes(spec);
    const std::string got = read_file(out);
    ASSERT_EQ(got.size(), 84u + 8 * 100u + 8u);
    EXPECT_EQ(got.substr(0, 46), "#v001        8  3        8RE2 exported by VORK");
    EXPECT_EQ(got.substr(80), want.substr(80));
  }

  // Read back on the same ranks: no curve and no boundary section.
  mesh_t back;
  f.read(back);
  EXPECT_EQ(back.glb_nelv, 8);
  EXPECT_EQ(back.nelv, m.nelv);
  std::vector<int64_t> ids;
  for (int32_t e = 0; e < back.nelv; ++e)
    for (int k = 0; k < 8; ++k) ids.push_back(back.elements[e].e->point(k)->id());
  const auto all = all_ranks(ids);
  EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), 27u);
  EXPECT_EQ(sum_ranks(back.curve.size), 0);

  // Without the two counts, as older files end, every rank finds the end of the file alike.
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) std::filesystem::resize_file(out, 84 + 8 * 100);
  MPI_Barrier(vork_comm);
  mesh_t older;
  f.read(older);
  EXPECT_EQ(older.glb_nelv, 8);
  EXPECT_EQ(older.nelv, m.nelv);
}

TEST_F(Re2Mpi, PeriodicBoxGivesOneMeshOnAnyRankCount) {
  // 4 x 4 x 4 elements, periodic in x, y and z.
  constexpr int n = 4;
  re2_spec_t spec;
  spec.tag = "#v001";
  spec.els = box_elements(n, n, n);
  spec.bcs = periodic_box_bcs(n, n, n);
  mesh_t m;
  read(put_re2("periodic.re2", spec), m);
  ASSERT_EQ(m.glb_nelv, n * n * n);
  ASSERT_EQ(sum_ranks(m.nelv), n * n * n);

  // Element ids follow the blocks; the vertex ids are those of one rank, joined.
  const std::vector<int32_t> want = one_rank_ids(spec.els, n);
  int64_t wrong_ids = 0, wrong_neigh = 0;
  for (int32_t e = 0; e < m.nelv; ++e) {
    const int32_t g = m.offset_el + e;  // from 0
    EXPECT_EQ(m.elements[e].e->id(), g + 1);
    for (int k = 0; k < 8; ++k)
      if (m.elements[e].e->point(k)->id() !=
          want[static_cast<size_t>(8 * g + nek_vertex_order[static_cast<size_t>(k)])])
        ++wrong_ids;
    // Neighbours across x-, x+, y-, y+, z-, z+, wrapping round: negative when another rank
    // holds them.
    const int i = g % n, j = (g / n) % n, kk = g / (n * n);
    const auto el = [&](int a, int b, int c) {
      return 1 + (a + n) % n + n * ((b + n) % n + n * ((c + n) % n));
    };
    const int32_t nb[6] = {el(i - 1, j, kk), el(i + 1, j, kk), el(i, j - 1, kk),
                           el(i, j + 1, kk), el(i, j, kk - 1), el(i, j, kk + 1)};
    for (int f = 0; f < 6; ++f) {
      const bool here = nb[f] > m.offset_el && nb[f] <= m.offset_el + m.nelv;
      if (m.facet_neigh[static_cast<size_t>(f + 6 * e)] != (here ? nb[f] : -nb[f])) ++wrong_neigh;
    }
  }
  EXPECT_EQ(sum_ranks(wrong_ids), 0);
  EXPECT_EQ(sum_ranks(wrong_neigh), 0);
  // Partners are kept as global ids.
  for (int32_t i = 0; i < m.periodic.size; ++i) {
    const int32_t pe = m.periodic.p_facet_el[static_cast<size_t>(i)].x[1];
    EXPECT_TRUE(pe >= 1 && pe <= n * n * n);
  }
  EXPECT_EQ(sum_ranks(m.periodic.size), 6 * n * n);

  // The same largest id everywhere, and the point count of a periodic box.
  int32_t mx[2] = {m.glb_mpts, -m.glb_mpts};
  MPI_Allreduce(MPI_IN_PLACE, mx, 2, MPI_INT, MPI_MAX, vork_comm);
  EXPECT_EQ(mx[0], -mx[1]);
  for (int32_t lx : {2, 3, 4}) {
    space_t Xh;
    Xh.init(GLL, lx, lx, lx);
    dofmap_t dm;
    dm.init(m, Xh);
    std::vector<int64_t> ids;
    for (int64_t id : dm.global_id)
      if (id != 0) ids.push_back(id);
    const auto all = all_ranks(ids);
    const int64_t interior = int64_t{n * n * n} * (lx - 2) * (lx - 2) * (lx - 2);
    const int64_t side = n * (lx - 1);
    EXPECT_EQ(static_cast<int64_t>(std::set<int64_t>(all.begin(), all.end()).size()) + interior,
              side * side * side)
        << "lx " << lx;
  }
}

TEST_F(Re2Mpi, CurvesAndZonesReachTheirElement) {
  const re2_spec_t spec = decorated_box();
  mesh_t m;
  read(put_re2("decorated.re2", spec), m);
  ASSERT_EQ(sum_ranks(m.nelv), 12);

  // Curve records by global element: (edge from 0, type, first parameter).
  const std::map<int32_t, std::array<double, 3>> curved = {
      {2, {0, 3, 0.5}}, {7, {4, 4, 0.1}}, {12, {8, 4, 1.5}}, {5, {2, 3, -0.75}}};
  for (int32_t i = 0; i < m.curve.size; ++i) {
    const struct_curve_t& c = m.curve.curve_el[static_cast<size_t>(i)];
    const int32_t g = m.offset_el + c.el_idx + 1;
    ASSERT_TRUE(curved.count(g)) << g;
    const auto& w = curved.at(g);
    const int edge = static_cast<int>(w[0]);
    EXPECT_EQ(c.curve_type[edge], w[1]);
    EXPECT_EQ(c.curve_data[edge][0], w[2]);
    for (int k = 0; k < 12; ++k)
      if (k != edge) EXPECT_EQ(c.curve_type[k], 0);
  }
  EXPECT_EQ(sum_ranks(m.curve.size), 4);

  // Zones by global element: label 2 explicit, then V, O, W as 3, 4, 5 in the order met
  // (mesh facets).
  const std::map<int, std::set<std::pair<int32_t, int32_t>>> zones = {
      {2, {{4, 1}}}, {3, {{5, 10}}}, {4, {{3, 12}}}, {5, {{2, 1}, {2, 2}, {2, 3}}}};
  for (int l = 1; l <= 20; ++l) {
    const auto it = zones.find(l);
    int64_t size = 0;
    for (const tuple_i4_t& fe : zone(m, l)) {
      ++size;
      ASSERT_NE(it, zones.end()) << "zone " << l;
      EXPECT_TRUE(it->second.count({fe.x[0], m.offset_el + fe.x[1] + 1})) << "zone " << l;
    }
    EXPECT_EQ(sum_ranks(size), it == zones.end() ? 0 : static_cast<int64_t>(it->second.size()));
  }
  // x-min (facet 0) of elements 1, 4, 7, 10 with x-max (facet 1) of the element two on.
  for (int32_t i = 0; i < m.periodic.size; ++i) {
    const tuple_i4_t& fe = m.periodic.facet_el[static_cast<size_t>(i)];
    const tuple_i4_t& p = m.periodic.p_facet_el[static_cast<size_t>(i)];
    const int32_t g = m.offset_el + fe.x[1] + 1;
    if (fe.x[0] == 0) EXPECT_EQ(p, (tuple_i4_t{1, g + 2}));
    else EXPECT_EQ(p, (tuple_i4_t{0, g - 2}));
  }
  EXPECT_EQ(sum_ranks(m.periodic.size), 8);
}

TEST_F(Re2Mpi, BadPeriodicPartnersStopEveryRank) {
  // The last element's y-min face against element 5's x-min face: the rank holding element 8
  // finds it, every rank stops with its message. A second fault later in the file, on the
  // first element, is not the one reported.
  re2_spec_t spec;
  spec.els = box_elements(2, 2, 2);
  spec.bcs = std::vector<re2_rec_t>{{8, 1, {5, 4, 0, 0, 0}, "P"}, {1, 1, {2, 4, 0, 0, 0}, "P"}};
  std::string p = put_re2("turned.re2", spec);
  mesh_t m;
  EXPECT_FATAL(read(p, m),
               "Periodic partner of element 8 face 1 does not match across one translation in " + p);

  spec.bcs = std::vector<re2_rec_t>{{5, 4, {9, 2, 0, 0, 0}, "P"}};
  p = put_re2("outside.re2", spec);
  mesh_t m2;
  EXPECT_FATAL(read(p, m2), "Periodic partner of element 5 face 4 outside the mesh in " + p);
}

TEST_F(Re2Mpi, RanksWithoutElementsTakePart) {
  // Two elements, periodic in x: on three or more ranks some hold none.
  re2_spec_t spec;
  spec.els = box_elements(2, 1, 1);
  spec.bcs = std::vector<re2_rec_t>{{1, 4, {2, 2, 0, 0, 0}, "P"}, {2, 2, {1, 4, 0, 0, 0}, "P"}};
  mesh_t m;
  read(put_re2("two.re2", spec), m);
  const linear_dist_t dist(2, pe_rank, pe_size, vork_comm);
  EXPECT_EQ(m.nelv, dist.ip());
  EXPECT_EQ(m.glb_nelv, 2);
  EXPECT_TRUE(m.lconn);
  std::vector<int64_t> ids;
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < 8; ++k) ids.push_back(m.elements[e].e->point(k)->id());
  const auto all = all_ranks(ids);
  // x = 0 and x = 2 are one plane: 8 of the 12 vertices remain.
  EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), 8u);
  // The mesh written and read back again on every rank.
  const std::string out = path("two.vmsh");
  file_t f;
  f.init(out);
  f.write(m);
  mesh_t back;
  read(out, back);
  EXPECT_EQ(back.nelv, m.nelv);
  EXPECT_EQ(back.glb_nelv, 2);
}

// A conjugate heat-transfer mesh on any rank count: NEL 4, NELV 3, the solid element last with
// a curve record of its own; every rank reads its block of the three fluid elements, whose
// walls and circle reach their ranks, and the zone holds the walls of all of them.
TEST_F(Re2Mpi, SolidElementsAreSkippedOnAnyRankCount) {
  re2_spec_t spec;
  spec.els = box_elements(4, 1, 1);
  spec.nelgt = 4;
  spec.nelgv = 3;
  spec.curves = std::vector<re2_rec_t>{{4, 1, {}, "s"}, {3, 2, {0.75, 0, 0, 0, 0}, "C"}};
  std::vector<re2_rec_t> walls;
  for (const double e : {1.0, 2.0, 3.0}) walls.push_back({e, 1, {}, "W"});
  spec.bcs = walls;
  mesh_t m;
  read(put_re2("conj.re2", spec), m);
  const linear_dist_t dist(3, pe_rank, pe_size, vork_comm);
  EXPECT_EQ(m.glb_nelv, 3);
  EXPECT_EQ(m.nelv, dist.ip());
  int64_t counts[2] = {static_cast<int64_t>(m.labeled_zones[0].facet_el.size()), m.curve.size};
  MPI_Allreduce(MPI_IN_PLACE, counts, 2, MPI_INT64_T, MPI_SUM, vork_comm);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 1);
  for (int32_t e = 0; e < m.nelv; ++e)
    for (int k = 0; k < 8; ++k) EXPECT_LE(m.elements[e].e->point(k)->x[0], 3.0);
}

// Damaged copies of real nek5000 files: a header count off by one, bytes added, a curve count
// that is no whole number, files cut inside the elements or inside the boundary records. Each
// stops every rank naming the file, the header's count and what the file holds.
TEST_F(Re2Mpi, DamagedRealFilesSayWhatIsWrong) {
  SKIP_WITHOUT_NEK_DATA("e3q.re2", "mv_cyl.re2");
  const std::string dir = nek_data_dir();
  const std::string e3q = read_file(dir + "e3q.re2");        // "#v002", 3-D, 256 elements
  const std::string mv_cyl = read_file(dir + "mv_cyl.re2");  // "#v001", 2-D, 150, two bc sections
  ASSERT_EQ(e3q.size(), 84u + 256 * 200 + 8 + 8 + 256 * 64);
  ASSERT_EQ(mv_cyl.size(), 84u + 150 * 36 + 4 + 2 * (4 + 50 * 32));
  // Both counts of a short header (columns 6-14 and 18-26) set to n.
  const auto count = [](std::string b, int64_t n) {
    b.replace(5, 9, fmt_int(n, 9));
    b.replace(17, 9, fmt_int(n, 9));
    return b;
  };
  const auto curve_count = [&](double v) {
    std::string b = e3q;
    std::memcpy(b.data() + 84 + 256 * 200, &v, 8);
    return b;
  };
  struct row_t {
    const char* what;
    std::string bytes;
    std::string msg;  // "@" stands for the file name
  };
  const std::string holds = "its curve and boundary sections follow element ";
  const row_t rows[] = {
      {"count one above", count(e3q, 257),
       "The header of @ counts 257 elements, but the file holds 256: " + holds + "256"},
      {"count one below", count(e3q, 255),
       "The header of @ counts 255 elements, but the file holds 256: " + holds + "256"},
      {"count far below, single precision", count(mv_cyl, 100),
       "The header of @ counts 100 elements, but the file holds 150: " + holds + "150"},
      {"count above, single precision", count(mv_cyl, 151),
       "The header of @ counts 151 elements, but the file holds 150: " + holds + "150"},
      {"bytes added", e3q + std::string(100, '\0'),
       "The header of @ counts 256 elements, but 100 bytes are left after the boundary "
       "condition records"},
      {"curve count 0.5", curve_count(0.5),
       "The header of @ counts 256 elements, but the curve count after them reads 0.5, not a "
       "whole number"},
      {"cut inside the elements", e3q.substr(0, 84 + 100 * 200 + 50),
       "@ ends early: it holds 100 of the 256 elements its header counts"},
      {"cut after the test value", e3q.substr(0, 84),
       "@ ends early: it holds 0 of the 256 elements its header counts"},
      {"cut inside the boundary records", e3q.substr(0, e3q.size() - 1000),
       "@ ends early: its 256 boundary condition records take 16384 bytes, but 15384 follow "
       "their count"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string p = path("damaged.re2");
    if (pe_rank == 0) write_file_bytes(p, r.bytes);
    MPI_Barrier(vork_comm);
    std::string msg = r.msg;
    msg.replace(msg.find('@'), 1, p);
    mesh_t m;
    EXPECT_FATAL(read(p, m), msg);
    EXPECT_EQ(m.nelv, 0);
    MPI_Barrier(vork_comm);
  }
}

// A 2-D mesh with midpoint (m) sides on four of its six quadrilaterals: the read warns once,
// on rank 0, with the count over all ranks and what is done; building the coordinates of two
// spaces says nothing more. Ranks without elements say nothing of their empty stacks.
TEST_F(Re2Mpi, TwoDimensionalMidpointsAndEmptyRanksSayThingsOnce) {
  re2_spec_t spec;
  spec.gdim = 2;
  spec.els = box_elements(3, 2, 0);
  spec.curves = std::vector<re2_rec_t>{{1, 1, {0.5, -0.1, 0, 0, 0}, "m"},
                                       {1, 3, {0.5, 1.1, 0, 0, 0}, "m"},
                                       {2, 1, {1.5, -0.1, 0, 0, 0}, "m"},
                                       {5, 3, {1.5, 2.1, 0, 0, 0}, "m"},
                                       {6, 3, {2.5, 2.1, 0, 0, 0}, "m"}};
  const std::string p = put_re2("bent.re2", spec);
  log_capture log;
  stdio_capture out;
  mesh_t m;
  read(p, m);
  for (const int lx : {3, 5}) {
    space_t Xh;
    Xh.init(GLL, lx, lx);
    dofmap_t dm;
    dm.init(m, Xh);
  }
  const std::string printed = out.finish().out;
  const std::string text = log.finish();
  const std::string note = " m deformation not supported for 2d yet: the midpoint (m) sides of 4 "
                           "elements are applied all the same, each side a parabola through its "
                           "two vertices and its midpoint, the inside blended from the sides";
  int64_t counts[2] = {0, 0};
  for (size_t at = text.find(note); at != std::string::npos; at = text.find(note, at + 1))
    ++counts[0];
  counts[1] = printed.find("m deformation") != std::string::npos ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, counts, 2, MPI_INT64_T, MPI_SUM, vork_comm);
  EXPECT_EQ(counts[0], 1) << text;
  EXPECT_EQ(counts[1], 0) << printed;

  // One element on every rank count: the ranks without one say so, and nothing of their stacks.
  re2_spec_t one;
  one.els = box_elements(1, 1, 1);
  const std::string q = put_re2("one.re2", one);
  stdio_capture out1;
  mesh_t m1;
  read(q, m1);
  const std::string said = out1.finish().out;
  EXPECT_EQ(said.find("Invalid stack size"), std::string::npos) << said;
  EXPECT_EQ(said.find("has zero elements") != std::string::npos, m1.nelv == 0) << said;
}
