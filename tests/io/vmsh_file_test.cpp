// vmsh files on one rank: the bytes of the layout, round trips with zones, curves and periodic
// facets, 2-D slabs, log lines, overwriting, the writer's errors; map and rea records.
#include "io/format/vmsh_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "io/file.hpp"
#include "io/format/map.hpp"
#include "io/format/rea.hpp"
#include "io_fixture.hpp"
#include "mesh/hex.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

// Read through istreambuf_iterator, which skips no whitespace, so an index into the vector is a
// file offset. A file that cannot be opened gives an empty vector.
std::vector<char> bytes_of(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a T stored at byte offset off. It copies with memcpy because offsets need not be aligned:
// the second vertex's x in the first record sits at 8 + 8 + 28 = 44, no multiple of 8.
template <class T>
T at(const std::vector<char>& b, size_t off) {
  T v{};
  // A function that returns a value cannot use ASSERT, and EXPECT lets the test go on, so the copy
  // has its own bounds test and a read past the end returns zero.
  EXPECT_LE(off + sizeof(T), b.size());
  if (off + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + off, sizeof(T));
  return v;
}

// Position j of a record holds mesh vertex vcyc[j]. Mesh vertices count x fastest, then y, then z,
// while the file walks around each z face, so 2 and 3 swap, as do 6 and 7.
constexpr int vcyc[8] = {0, 1, 3, 2, 4, 5, 7, 6};

class VmshFile : public test::io_dir_t {
 protected:
  static void SetUpTestSuite() { test::vmsh_types_ensure(); }

  void write(mesh_t& m, const std::string& name) {
    file_t f;
    f.init(path(name));
    f.write(m);
  }
  void read(mesh_t& m, const std::string& name) {
    file_t f;
    f.init(path(name));
    f.read(m);
  }
};

// Curve data of element e: distinct values per edge and kind.
void curve_of(int32_t g, double (&d)[12][5], int32_t (&t)[12]) {
  for (int s = 0; s < 12; ++s) {
    // Edge s, value v of id g gets 100 g + s + 0.1 v: g = 2, s = 3, v = 4 gives 203.4, so a
    // swapped index shows up in a comparison.
    for (int v = 0; v < 5; ++v) d[s][v] = g * 100.0 + s + 0.1 * v;
    t[s] = s % 3 == 0 ? 3 : (s % 3 == 1 ? 4 : 0);
  }
}

// The x facets of an nx x 1 x 1 box made periodic: corners on x = 0 take the ids of x = nx.
void make_x_periodic(mesh_t& m, int32_t nx) {
  for (int32_t l = 0; l < m.nelv; ++l) {
    const int32_t g = m.offset_el + l;
    if (g == 0) {
      tuple4_i4_t ids;
      for (int k = 0; k < 4; ++k) {
        const int v = hex_t::face_nodes[0][k];
        ids.x[k] = test::box_point_id(nx, (v >> 1) & 1, (v >> 2) & 1, nx, 1);
      }
      // Marked while the corners still carry their own ids, which are expected back later as
      // org_ids. The partner is given as a 0-based facet and a 1-based global element id.
      m.mark_periodic_facet(0, l, 1, nx, ids);
      m.apply_periodic_facet(0, l, 1, nx, ids);
    }
    if (g == nx - 1) {
      // The far facet passes its own ids, so its corners keep their numbers and both facets end on
      // the ids of x = nx.
      const tuple4_i4_t ids = m.get_facet_ids(1, l);
      m.mark_periodic_facet(1, l, 0, 1, ids);
      m.apply_periodic_facet(1, l, 0, 1, ids);
    }
  }
}

}  // namespace

TEST_F(VmshFile, BytesOfTwoLabeledElementsAndOneCurve) {
  mesh_t m;
  test::vmsh_box_mesh(m, 2, 1, 1, false);
  double d[12][5];
  int32_t t[12];
  curve_of(2, d, t);
  m.mark_curve_element(1, d, t);
  m.finalize();
  write(m, "b.vmsh");
  const auto b = bytes_of(path("b.vmsh"));
  const size_t Z = 10;  // each element: five outer faces
  // Two int32 of header; 228 bytes per hexahedron (an id and eight vertices of id plus three
  // doubles, 4 + 8 * 28); a count and 36-byte zone records; a count and one 532-byte curve record
  // (4 + 480 + 48). The total is 1364, and the offsets below rely on it.
  ASSERT_EQ(b.size(), 8 + 228 * 2 + 4 + 36 * Z + 4 + 532);
  EXPECT_EQ(at<int32_t>(b, 0), 2);
  EXPECT_EQ(at<int32_t>(b, 4), 3);
  for (int e = 0; e < 2; ++e) {
    const size_t r = 8 + 228 * e;
    EXPECT_EQ(at<int32_t>(b, r), e + 1);
    for (int j = 0; j < 8; ++j) {
      const point_t& p = *m.elements[e].e->point(vcyc[j]);
      EXPECT_EQ(at<int32_t>(b, r + 4 + 28 * j), p.id()) << e << " " << j;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(at<double>(b, r + 8 + 28 * j + 8 * c), p.x[c]);
    }
  }
  // Labeled records in label order; within a label in zone order.
  const size_t E = 8 + 228 * 2;
  EXPECT_EQ(at<int32_t>(b, E), static_cast<int32_t>(Z));
  // Pairs of element id and label. The elements share a facet, so label 1 (x-) occurs only on
  // element 1 and label 2 (x+) only on element 2, while 3 to 6 occur on both.
  const std::vector<std::pair<int32_t, int32_t>> expect = {
      {1, 1}, {2, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {1, 5}, {2, 5}, {1, 6}, {2, 6}};
  for (size_t i = 0; i < Z; ++i) {
    const size_t r = E + 4 + 36 * i;
    const int32_t label = expect[i].second;
    EXPECT_EQ(at<int32_t>(b, r), expect[i].first) << i;   // element id
    EXPECT_EQ(at<int32_t>(b, r + 4), label) << i;         // facet x-, x+, ... = label here
    EXPECT_EQ(at<int32_t>(b, r + 12), label) << i;        // p_f
    EXPECT_EQ(at<int32_t>(b, r + 32), 7) << i;            // type
    // A periodic record keeps its partner element and joined ids in these words; a labeled record
    // has zeros there.
    for (size_t w : {8, 16, 20, 24, 28}) EXPECT_EQ(at<int32_t>(b, r + w), 0) << i;
  }
  // C is 464 + 4 + 360 = 828. The element id follows at 832, sixty doubles edge by edge from 836,
  // and twelve int32 types from 1316 to the end at 1364.
  const size_t C = E + 4 + 36 * Z;
  EXPECT_EQ(at<int32_t>(b, C), 1);
  EXPECT_EQ(at<int32_t>(b, C + 4), 2);
  for (int s = 0; s < 12; ++s) {
    for (int v = 0; v < 5; ++v) EXPECT_EQ(at<double>(b, C + 8 + 8 * (5 * s + v)), d[s][v]);
    EXPECT_EQ(at<int32_t>(b, C + 8 + 480 + 4 * s), t[s]);
  }
}

TEST_F(VmshFile, NoZonesNoCurvesEndsInTwoZeroCounts) {
  mesh_t m;
  test::box_mesh(m, 2, 1, 1);
  write(m, "p.vmsh");
  const auto b = bytes_of(path("p.vmsh"));
  // Both counts are written even when their lists are empty: the elements end at 8 + 456 = 464 and
  // the counts fill the last eight bytes.
  ASSERT_EQ(b.size(), 8u + 456 + 8);
  EXPECT_EQ(at<int32_t>(b, 464), 0);
  EXPECT_EQ(at<int32_t>(b, 468), 0);
}

// Elements with ids that are not their positions keep them; zones and curves follow the ids;
// writing the read mesh gives the same bytes.
TEST_F(VmshFile, RoundTripKeepsIdsZonesAndCurves) {
  mesh_t m;
  m.init_nelv(3, 3);
  // Neither sorted nor starting at 1, so a reader that took an id for a position, or sorted the
  // elements, would fail below.
  const int32_t ids[3] = {30, 10, 20};
  for (int32_t e = 0; e < 3; ++e) {
    point_t p[8];
    for (int v = 0; v < 8; ++v) {
      const int32_t i = e + (v & 1), j = (v >> 1) & 1, k = (v >> 2) & 1;
      p[v] = point_t(i * 1.5, j, k + 0.25 * i, test::box_point_id(i, j, k, 3, 1));
    }
    m.add_hex(e, ids[e], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }
  m.mark_labeled_facet(0, 0, 7);
  m.mark_labeled_facet(1, 2, 20);
  m.mark_labeled_facet(4, 1, 7);
  double d[12][5];
  int32_t t[12];
  curve_of(20, d, t);
  m.mark_curve_element(2, d, t);
  m.finalize();
  write(m, "a.vmsh");

  mesh_t r;
  read(r, "a.vmsh");
  ASSERT_EQ(r.nelv, 3);
  ASSERT_EQ(r.glb_nelv, 3);
  for (int32_t e = 0; e < 3; ++e) {
    EXPECT_EQ(r.elements[e].e->id(), ids[e]);
    for (int v = 0; v < 8; ++v) {
      EXPECT_EQ(r.elements[e].e->point(v)->id(), m.elements[e].e->point(v)->id());
      EXPECT_EQ(r.elements[e].e->point(v)->x, m.elements[e].e->point(v)->x);
    }
  }
  // Label n is kept at index n - 1, and the entries hold a facet and a local position again: the
  // label on element id 10 comes back as (4, 1).
  ASSERT_EQ(r.labeled_zones[6].size, 2);
  EXPECT_EQ(r.labeled_zones[6].facet_el[0], tuple_i4_t(0, 0));
  EXPECT_EQ(r.labeled_zones[6].facet_el[1], tuple_i4_t(4, 1));
  ASSERT_EQ(r.labeled_zones[19].size, 1);
  EXPECT_EQ(r.labeled_zones[19].facet_el[0], tuple_i4_t(1, 2));
  // Indexed by facet + 6 * element, here 13; a labeled facet holds its negated label.
  EXPECT_EQ(r.facet_type[1 + 6 * 2], -20);
  ASSERT_EQ(r.curve.size, 1);
  EXPECT_EQ(r.curve.curve_el[0].el_idx, 2);
  EXPECT_EQ(std::memcmp(r.curve.curve_el[0].curve_data, d, sizeof d), 0);
  EXPECT_EQ(std::memcmp(r.curve.curve_el[0].curve_type, t, sizeof t), 0);

  write(r, "b.vmsh");
  EXPECT_EQ(bytes_of(path("a.vmsh")), bytes_of(path("b.vmsh")));
}

TEST_F(VmshFile, PeriodicRoundTripKeepsJoinedAndUnjoinedIds) {
  const int32_t nx = 3;
  mesh_t m;
  test::box_mesh(m, nx, 1, 1, {.finalize = false});
  make_x_periodic(m, nx);
  m.finalize();
  // Joined: the x = 0 corners carry the ids of x = nx.
  auto joined = [&](const mesh_t& x) {
    std::vector<int32_t> v;
    for (int k = 0; k < 4; ++k) v.push_back(x.elements[0].e->point(hex_t::face_nodes[0][k])->id());
    return v;
  };
  // Box ids are 1 + i + 4 (j + 2 k). With i = 3 the facet's corner order (j, k) = (0, 0), (0, 1),
  // (1, 1), (1, 0) gives these four.
  const std::vector<int32_t> want = {4, 12, 16, 8};
  ASSERT_EQ(joined(m), want);
  // The vertex records need unjoined ids while the mesh holds joined ones, so the mesh is compared
  // before and after the write to see that it comes back unchanged.
  write(m, "p.vmsh");
  EXPECT_EQ(joined(m), want);  // joined again after the write

  const auto b = bytes_of(path("p.vmsh"));
  for (int j = 0; j < 8; ++j) {  // vertex records: unjoined box ids
    const int v = vcyc[j];
    EXPECT_EQ(at<int32_t>(b, 8 + 4 + 28 * j), test::box_point_id(v & 1, (v >> 1) & 1, v >> 2, nx, 1));
  }
  const size_t E = 8 + 228 * nx;
  // One record per side. The first names element 1, facet 1, partner element 3 and partner facet
  // 2, then the joined ids and type 5; facets count from 1 in the file.
  ASSERT_EQ(at<int32_t>(b, E), 2);
  const size_t r0 = E + 4;
  EXPECT_EQ(at<int32_t>(b, r0), 1);
  EXPECT_EQ(at<int32_t>(b, r0 + 4), 1);
  EXPECT_EQ(at<int32_t>(b, r0 + 8), nx);
  EXPECT_EQ(at<int32_t>(b, r0 + 12), 2);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(at<int32_t>(b, r0 + 16 + 4 * k), want[k]);
  EXPECT_EQ(at<int32_t>(b, r0 + 32), 5);

  mesh_t r;
  read(r, "p.vmsh");
  EXPECT_EQ(joined(r), want);
  ASSERT_EQ(r.periodic.size, 2);
  // The zone record holds just the joined ids, so the original 1, 9, 13, 5 have to come from the
  // vertex records.
  EXPECT_EQ(r.periodic.org_ids[0], tuple4_i4_t(1, 9, 13, 5));
  EXPECT_EQ(r.periodic.p_facet_el[0], tuple_i4_t(1, nx));
  write(r, "q.vmsh");
  EXPECT_EQ(bytes_of(path("q.vmsh")), b);
}

// A 2-D mesh: quadrilateral records; the read gives a slab of hexahedra, periodic through its
// thickness only when the file has zone records.
TEST_F(VmshFile, TwoDimensionalFileBecomesSlab) {
  const int32_t nx = 2, ny = 2, G = 4;
  for (bool zones : {false, true}) {
    SCOPED_TRACE(zones ? "with zones" : "without zones");
    mesh_t m;
    test::box_mesh_2d(m, nx, ny, {.finalize = false});
    if (zones) {
      m.mark_labeled_facet(2, 0, 3);
      // Element 1 (x = 1..2, y = 0..1) x+ edge periodic with element 0's x- edge.
      m.mark_periodic_facet(1, 1, 0, 1, tuple4_i4_t(1, 4, 0, 0));
      // Joined by hand to match the tuple: vertex 1 goes from id 3 to 1 and vertex 3 from 6 to 4.
      // An edge has two ends, so the tuple's last two ids are zero.
      m.elements[1].e->point(1)->set_id(1);
      m.elements[1].e->point(3)->set_id(4);
    }
    m.finalize();
    write(m, "q.vmsh");
    if (zones) {  // the writer gives the quadrilaterals their joined ids back
      EXPECT_EQ(m.elements[1].e->point(1)->id(), 1);
      EXPECT_EQ(m.elements[1].e->point(3)->id(), 4);
    }
    const auto b = bytes_of(path("q.vmsh"));
    const size_t E = 8 + 116 * G;
    const size_t Z = zones ? 2 : 0;
    // A quadrilateral takes 4 + 4 * 28 = 116 bytes, so the elements end at 472 and the file has
    // 480 bytes without zones, 552 with two.
    ASSERT_EQ(b.size(), E + 8 + 36 * Z);
    EXPECT_EQ(at<int32_t>(b, 4), 2);
    if (zones) {
      EXPECT_EQ(at<int32_t>(b, 8 + 116 + 4 + 28 * 1), 3);  // unjoined id of element 1's vertex 1
      // The periodic record comes first although the label was marked first; its ids start 16
      // bytes into the record.
      EXPECT_EQ(at<int32_t>(b, E + 4 + 16), 1);            // joined ids, then zeros
      EXPECT_EQ(at<int32_t>(b, E + 4 + 20), 4);
      EXPECT_EQ(at<int32_t>(b, E + 4 + 24), 0);
    }

    test::log_capture log;
    mesh_t r;
    read(r, "q.vmsh");
    const std::string text = log.finish();
    EXPECT_NE(text.find("gdim = 2, no full 2d support, creating thin slab\n"), std::string::npos);
    EXPECT_EQ(text.find("Reading elements"), std::string::npos);
    ASSERT_EQ(r.gdim, 3);
    ASSERT_EQ(r.nelv, G);
    for (int32_t e = 0; e < G; ++e) {
      const element_t& el = *r.elements[e].e;
      const element_t& q = *m.elements[e].e;
      for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(el.point(v)->x[2], 0.0);
        EXPECT_EQ(el.point(v + 4)->x[2], 1.0);
        EXPECT_EQ(el.point(v + 4)->x[0], q.point(v)->x[0]);
        // Without zones an upper point has the lower id plus 8 G = 32, so 5 becomes 37. With zones
        // the upper points end on the lower ids, which joins top and bottom.
        if (!zones) EXPECT_EQ(el.point(v + 4)->id(), el.point(v)->id() + 8 * G);
        else EXPECT_EQ(el.point(v + 4)->id(), el.point(v)->id());
      }
    }
    if (!zones) {
      EXPECT_EQ(r.periodic.size, 0);
      continue;
    }
    // The file's periodic facet, then facets 6 and 5 of every element.
    ASSERT_EQ(r.periodic.size, 1 + 2 * G);
    EXPECT_EQ(r.periodic.facet_el[0], tuple_i4_t(1, 1));
    // The file's two ids 1 and 4 grow to four corners by adding 32: 1, 33, 36, 4. The unjoined 3
    // and 6 grow the same way in org_ids.
    EXPECT_EQ(r.periodic.p_ids[0], tuple4_i4_t(1, 1 + 8 * G, 4 + 8 * G, 4));
    EXPECT_EQ(r.periodic.org_ids[0], tuple4_i4_t(3, 3 + 8 * G, 6 + 8 * G, 6));
    EXPECT_EQ(r.periodic.facet_el[1], tuple_i4_t(5, 0));
    EXPECT_EQ(r.periodic.p_facet_el[1], tuple_i4_t(4, 1));  // partner: the element's global id
    EXPECT_EQ(r.periodic.facet_el[2], tuple_i4_t(4, 0));
    EXPECT_EQ(r.elements[1].e->point(1)->id(), 1);
    // Vertex 5 is the upper copy of vertex 1. Ending on id 1 means that the joins across x and
    // through the thickness have both reached it.
    EXPECT_EQ(r.elements[1].e->point(5)->id(), 1);
    ASSERT_EQ(r.labeled_zones[2].size, 1);
    EXPECT_EQ(r.labeled_zones[2].facet_el[0], tuple_i4_t(2, 0));
  }
}

TEST_F(VmshFile, LogLines) {
  test::vmsh_box_write(path("box.vmsh"), 2, 2, 2);
  test::log_capture log;
  {
    mesh_t m;
    test::vmsh_box_mesh(m, 2, 2, 2);
    write(m, "w.vmsh");
  }
  mesh_t r;
  read(r, "box.vmsh");
  const std::string text = log.finish();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    const size_t s = l.find_first_not_of(' ');
    if (s != std::string::npos) lines.push_back(l.substr(s));
  }
  const std::vector<std::string> want = {"Writing data as a binary Vork file " + path("w.vmsh"),
                                         "Done",
                                         "Reading a binary Vork file " + path("box.vmsh"),
                                         "gdim = 3, nelements =         8",
                                         "Reading elements",
                                         "Reading BC/zone data",
                                         "Reading deformation data",
                                         "Mesh read, setting up connectivity",
                                         "Done setting up mesh and connectivity"};
  // Matches want as an ordered subsequence: other lines may come in between, but a missing or
  // misplaced one leaves k short of want.size().
  size_t k = 0;
  for (const auto& l : lines)
    if (k < want.size() && l == want[k]) ++k;
  EXPECT_EQ(k, want.size()) << text;
  const std::string tl = "Mesh and connectivity setup (excluding read) time (s): ";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, tl.size()), tl);
  EXPECT_EQ(lines.back().size(), tl.size() + 9);
  EXPECT_EQ(r.labeled_zones[0].size, 4);
  EXPECT_EQ(r.labeled_zones[5].size, 4);
}

TEST_F(VmshFile, WritingOverALongerFileTruncatesIt) {
  {
    std::ofstream o(path("o.vmsh"), std::ios::binary);
    // The new content takes 8 + 456 + 8 + 360 = 832 bytes, so without truncation the size would
    // stay at 10000.
    o << std::string(10000, '\xab');
  }
  mesh_t m;
  test::vmsh_box_mesh(m, 2, 1, 1);
  write(m, "o.vmsh");
  EXPECT_EQ(std::filesystem::file_size(path("o.vmsh")), 8u + 456 + 8 + 36 * 10);

  // Bytes after the content of an old file are never looked at.
  {
    std::ofstream o(path("o.vmsh"), std::ios::binary | std::ios::app);
    o << std::string(999, '\x7f');
  }
  mesh_t r;
  read(r, "o.vmsh");
  EXPECT_EQ(r.nelv, 2);
  EXPECT_EQ(r.labeled_zones[1].size, 1);
  EXPECT_EQ(r.curve.size, 0);
}

TEST_F(VmshFile, WriterErrors) {
  map_t not_a_mesh;
  file_t f;
  f.init(path("x.vmsh"));
  EXPECT_FATAL(f.write(not_a_mesh), "Invalid output data");
  // The file is looked for before the type of the data is checked, and the failed write above has
  // not created it. Once x.vmsh exists, the same call fails on the type.
  EXPECT_FATAL(f.read(not_a_mesh), "File does not exist: " + path("x.vmsh"));
  {
    mesh_t m;
    test::box_mesh(m, 1, 1, 1);
    write(m, "x.vmsh");
  }
  EXPECT_FATAL(f.read(not_a_mesh), "Invalid output data");

  // The dimension is tested before the file is touched.
  mesh_t odd;
  odd.gdim = 1;
  file_t g;
  g.init(path("dim.vmsh"));
  EXPECT_FATAL(g.write(odd), "Invalid dimension of mesh");
  EXPECT_FALSE(std::filesystem::exists(path("dim.vmsh")));

  const std::string bad = path("no/such/dir/m.vmsh");
  mesh_t m;
  test::box_mesh(m, 1, 1, 1);
  file_t h;
  h.init(bad);
  EXPECT_FATAL(h.write(m), "Could not open the mesh file " + bad + " for writing!");
}

TEST(VmshExtrude, SideFacetCorners) {
  struct row {
    int32_t f;
    // Facets 0 and 1 go lower, upper, upper, lower; facets 2 and 3 take both lower corners first.
    // An upper id is the lower one plus 8 G.
    tuple4_i4_t want;
  };
  // a = 3, b = 7, G = 10: upper ids 83 and 87.
  for (const row& r : {row{0, {3, 83, 87, 7}}, row{1, {3, 83, 87, 7}}, row{2, {3, 7, 87, 83}},
                       row{3, {3, 7, 87, 83}}})
    EXPECT_EQ(vmsh_file_extrude_periodic_ids(r.f, 3, 7, 10), r.want) << r.f;
}

// Lowered chunks give the same file as one call.
TEST_F(VmshFile, ChunkedHexahedronWrites) {
  mesh_t m;
  test::vmsh_box_mesh(m, 7, 1, 1);
  write(m, "one.vmsh");
  // The chunk size outlives this test, so the old value is put back at the end. The loop uses
  // EXPECT, so a mismatch does not skip that.
  const int32_t saved = vmsh_file_hex_chunk();
  // With seven elements, a chunk of 3 leaves a last chunk of one, and 7 takes them all at once.
  for (int32_t c : {1, 3, 7}) {
    vmsh_file_set_hex_chunk(c);
    write(m, "chunk.vmsh");
    EXPECT_EQ(bytes_of(path("chunk.vmsh")), bytes_of(path("one.vmsh"))) << c;
    mesh_t r;
    read(r, "chunk.vmsh");
    EXPECT_EQ(r.elements[6].e->id(), 7);
  }
  vmsh_file_set_hex_chunk(saved);
}

TEST(MapRecord, InitAndFree) {
  map_t m;
  m.free();  // never initialised
  m.init(0, 8);
  EXPECT_EQ(m.nel, 0);
  EXPECT_TRUE(m.imap.empty());
  EXPECT_TRUE(m.vertex.empty());
  m.init(3, 8);
  // A second init replaces the sizes: vertex ends with 2 * 4 = 8 entries, not the earlier 3 * 8 =
  // 24.
  m.init(2, 4);  // again, other sizes
  EXPECT_EQ(m.nel, 2);
  EXPECT_EQ(m.nlv, 4);
  EXPECT_EQ(m.imap.size(), 2u);
  EXPECT_EQ(m.vertex.size(), 8u);
  m.free();
  m.free();
  EXPECT_TRUE(m.imap.empty());
  EXPECT_TRUE(m.vertex.empty());

  mesh_t msh;
  test::box_mesh(msh, 3, 1, 1);
  m.init(msh);
  EXPECT_EQ(m.nel, msh.nelv);
  EXPECT_EQ(m.nlv, 8);
  EXPECT_EQ(m.vertex.size(), static_cast<size_t>(8 * msh.nelv));
}

TEST(ReaRecord, FreeWithAndWithoutParams) {
  rea_t r;
  r.free();  // fresh record
  test::box_mesh(r.msh, 2, 1, 1);
  r.free();  // params never allocated: only the mesh goes
  EXPECT_TRUE(r.msh.elements.empty());
  EXPECT_TRUE(r.params.empty());
  r.params.assign(5, 1.0);
  r.free();
  EXPECT_TRUE(r.params.empty());
}
