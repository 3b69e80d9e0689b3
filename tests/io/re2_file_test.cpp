// The re2 reader and writer on files written byte by byte and on real nek5000 meshes.
#include "io/format/re2_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/re2_file_bytes.hpp"
#include "io/file.hpp"
#include "io/io_fixture.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class Re2 : public io_dir_t {
 protected:
  void SetUp() override {
    io_dir_t::SetUp();
    ensure_mpi_types();
  }
  std::string put_re2(const std::string& name, const re2_spec_t& spec) const {
    const std::string p = path(name);
    write_file_bytes(p, re2_bytes(spec));
    return p;
  }
  static void read(const std::string& p, mesh_t& m) {
    file_t f;
    f.init(p);
    f.read(m);
  }
};

re2_rec_t bc(double e, double face, const std::string& code, std::array<double, 5> d = {}) {
  return re2_rec_t{e, face, d, code};
}

}  // namespace

TEST_F(Re2, VersionsGiveTheSameMesh) {
  re2_spec_t spec;
  spec.els = box_elements(2, 2, 2);
  spec.bcs = std::vector<re2_rec_t>{bc(1, 4, "W"), bc(8, 6, "O"), bc(3, 1, "W")};
  std::vector<std::vector<std::array<double, 4>>> got;
  for (const char* tag : {"#v001", "#v002", "#v004"}) {
    spec.tag = tag;
    mesh_t m;
    read(put_re2(std::string("box") + tag[4] + ".re2", spec), m);
    EXPECT_EQ(m.nelv, 8);
    EXPECT_EQ(m.gdim, 3);
    EXPECT_EQ(m.glb_nelv, 8);
    EXPECT_EQ(distinct_ids(m), 27) << tag;
    EXPECT_EQ(zone(m, 1), (std::vector<tuple_i4_t>{{0, 0}, {2, 2}})) << tag;
    EXPECT_EQ(zone(m, 2), (std::vector<tuple_i4_t>{{5, 7}})) << tag;
    for (int32_t e = 0; e < m.nelv; ++e) EXPECT_EQ(m.elements[e].e->id(), e + 1);
    got.push_back(vertices(m));
  }
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], got[2]);
}

TEST_F(Re2, VertexOrderAndSharedIds) {
  // Two quadrilaterals sharing the edge x = 1; file order counter-clockwise.
  re2_spec_t spec;
  spec.gdim = 2;
  spec.els = box_elements(2, 1, 0);
  mesh_t m;
  read(put_re2("quads.re2", spec), m);
  const auto v = vertices(m);
  // File (0,0), (1,0), (1,1), (0,1) becomes (0,0), (1,0), (0,1), (1,1).
  EXPECT_EQ(v[0], (std::array<double, 4>{1, 0, 0, 0}));
  EXPECT_EQ(v[1], (std::array<double, 4>{2, 1, 0, 0}));
  EXPECT_EQ(v[2], (std::array<double, 4>{4, 0, 1, 0}));
  EXPECT_EQ(v[3], (std::array<double, 4>{3, 1, 1, 0}));
  // The shared vertices (1,0) and (1,1) keep their ids in the second element.
  EXPECT_EQ(v[4], (std::array<double, 4>{2, 1, 0, 0}));
  EXPECT_EQ(v[6], (std::array<double, 4>{3, 1, 1, 0}));
  EXPECT_EQ(distinct_ids(m), 6);

  // Written back, the records are in file order again.
  const std::string out = path("out.re2");
  file_t f;
  f.init(out);
  f.write(m);
  const std::string bytes = read_file(out);
  ASSERT_EQ(bytes.size(), 84u + 2 * 36u + 8u);
  float rec[9];
  std::memcpy(rec, bytes.data() + 84, sizeof(rec));
  const float want[9] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(rec[k], want[k]) << k;
}

TEST_F(Re2, ZeroCoordinatesAreOneVertex) {
  // The vertex at x = 0 is written as 0.0, -0.0 and 1e-17 by the three elements that share it.
  re2_spec_t spec;
  spec.gdim = 2;
  spec.els = box_elements(1, 3, 0);
  spec.els[0].x[3] = 0.0;   // (0, 1) of the first element
  spec.els[1].x[0] = -0.0;  // (0, 1) of the second
  spec.els[1].x[3] = 1e-17; // (0, 2) of the second
  spec.els[2].x[0] = -0.0;  // (0, 2) of the third
  mesh_t m;
  read(put_re2("zeros.re2", spec), m);
  EXPECT_EQ(distinct_ids(m), 8);
  EXPECT_EQ(m.elements[0].e->point(2)->id(), m.elements[1].e->point(0)->id());
  EXPECT_EQ(m.elements[1].e->point(2)->id(), m.elements[2].e->point(0)->id());
}

TEST_F(Re2, LabelsAndKindsBecomeZones) {
  re2_spec_t spec;
  spec.els = box_elements(2, 2, 2);
  std::vector<re2_rec_t> b;
  b.push_back(bc(1, 4, "EXO", {0, 0, 0, 0, 4}));
  b.push_back(bc(2, 2, "V"));
  b.push_back(bc(1, 5, "MSH", {0, 0, 0, 0, 1}));
  b.push_back(bc(3, 4, "W"));
  b.push_back(bc(4, 2, "V"));
  b.push_back(bc(5, 4, "exo", {0, 0, 0, 0, 4}));
  b.push_back(bc(6, 2, "W"));
  b.push_back(bc(7, 2, "E"));  // not applied (a face shared with element 8)
  spec.bcs = b;
  mesh_t m;
  const auto [printed, text] = read_captured(put_re2("labels.re2", spec), m);
  EXPECT_EQ(zone(m, 4), (std::vector<tuple_i4_t>{{0, 0}, {0, 4}}));
  EXPECT_EQ(zone(m, 1), (std::vector<tuple_i4_t>{{4, 0}}));
  EXPECT_EQ(zone(m, 5), (std::vector<tuple_i4_t>{{1, 1}, {1, 3}}));
  EXPECT_EQ(zone(m, 6), (std::vector<tuple_i4_t>{{0, 2}, {1, 5}}));
  EXPECT_EQ(m.facet_type[0 + 6 * 4], -4);
  const std::string want =
      "Reading binary NEKTON file " + path("labels.re2") +
      "\ngdim = 3, nelements =      8\nReading curved data\nReading boundary conditions\n"
      "Labeled zone  4 found.\nLabeled zone  1 found.\n  V => Labeled index  5\n"
      "  W => Labeled index  6\nDone\n";
  EXPECT_NE(text.find(want), std::string::npos) << text;
  // "E" marks an internal facet, which the read handles: nothing to say about it.
  EXPECT_EQ(printed.find("bc type not supported yet"), std::string::npos) << printed;
}

// Each thing is said once and only what is so: no line per record for the internal facets
// ("E") nor for a code that makes no zone, whose facets one warning counts; a binary map
// file beside the mesh, which is not read, is named once.
TEST_F(Re2, SaysEachThingOnce) {
  re2_spec_t spec;
  spec.els = box_elements(2, 1, 1);
  spec.bcs = std::vector<re2_rec_t>{bc(1, 2, "E"),  bc(2, 4, "E"), bc(1, 1, "mv"),
                                    bc(2, 1, "mv"), bc(1, 4, "W"), bc(2, 3, "mv")};
  const std::string p = put_re2("said.re2", spec);
  for (const bool ma2 : {false, true}) {
    SCOPED_TRACE(ma2 ? "with a .ma2 file" : "alone");
    if (ma2) put("said.ma2", "binary map");
    mesh_t m;
    const auto [printed, text] = read_captured(p, m);
    EXPECT_EQ(printed.find("bc type not supported yet"), std::string::npos) << printed;
    const std::string unread = "*** WARNING: 3 boundary facets of " + p +
                               " carry the code 'mv', which vork does not read; they belong "
                               "to no zone  ***\n";
    EXPECT_EQ(text.find(unread), text.rfind(unread)) << text;
    EXPECT_NE(text.find(unread), std::string::npos) << text;
    const std::string not_read = "*** WARNING: The binary map file " + path("said.ma2") +
                                 " is not read: vork reads nek5000 map files in the text form "
                                 "(.map) only  ***\n";
    const size_t at = text.find(not_read);
    EXPECT_EQ(at != std::string::npos, ma2) << text;
    if (ma2) EXPECT_EQ(at, text.rfind(not_read)) << text;
    EXPECT_EQ(zone(m, 1), (std::vector<tuple_i4_t>{{0, 0}}));
  }
}

// A conjugate heat-transfer mesh holds NEL elements, NELV of them fluid, the solid ones after
// them; its curve section covers all of them, its first boundary section the fluid ones, and
// the thermal section of every element follows. The fluid part is read, the solid records
// are skipped: here NEL 2, NELV 1, with five walls on the fluid element (the sixth face
// meets the solid).
TEST_F(Re2, SolidElementsAreSkipped) {
  for (const char* tag : {"#v001", "#v002", "#v004"}) {
    SCOPED_TRACE(tag);
    re2_spec_t spec;
    spec.tag = tag;
    spec.els = box_elements(2, 1, 1);
    spec.nelgt = 2;
    spec.nelgv = 1;
    // A circle on the fluid element and an "s" side of the solid one, which must not drop it.
    spec.curves = std::vector<re2_rec_t>{{1, 1, {0.75, 0, 0, 0, 0}, "C"}, {2, 3, {}, "s"}};
    // A record of the solid element in this section, should a writer put one there, is
    // passed over as well.
    spec.bcs = std::vector<re2_rec_t>{bc(1, 1, "W"), bc(1, 3, "W"), bc(1, 4, "W"), bc(1, 5, "W"),
                                      bc(1, 6, "W"), bc(2, 6, "O")};
    std::string bytes = re2_bytes(spec);
    // The thermal section: both elements' faces, "I" and "f" codes, not read.
    const bool dp = std::string(tag) != "#v001";
    byte_sink_t t;
    if (dp)
      t.put(12.0);
    else
      t.put(int32_t{12});
    for (int e = 1; e <= 2; ++e)
      for (int f = 1; f <= 6; ++f) {
        if (dp) {
          t.put(double(e));
          t.put(double(f));
          for (int k = 0; k < 5; ++k) t.put(0.0);
        } else {
          t.put(int32_t(e));
          t.put(int32_t(f));
          for (int k = 0; k < 5; ++k) t.put(0.0f);
        }
        t.text(f % 2 == 0 ? "I" : "f", dp ? 8 : 4);
      }
    bytes += t.s;
    const std::string p = path("conj.re2");
    write_file_bytes(p, bytes);
    mesh_t m;
    const auto [printed, text] = read_captured(p, m);
    EXPECT_EQ(m.glb_nelv, 1);
    EXPECT_EQ(m.nelv, 1);
    EXPECT_EQ(zone(m, 1).size(), 5u);
    EXPECT_TRUE(zone(m, 2).empty());
    EXPECT_EQ(text.find("O => Labeled index"), std::string::npos) << text;
    EXPECT_EQ(m.curve.size, 1);
    EXPECT_NE(text.find(p + " holds 2 elements, 1 of them fluid: the solid element is not read\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    // The fluid element is the file's first: its vertices, not the solid one's.
    for (int k = 0; k < 8; ++k) EXPECT_LE(m.elements[0].e->point(k)->x[0], 1.0);
  }
}

TEST_F(Re2, LabelOffsetsBelongToOneRead) {
  // A first read numbers W as 1; a second file meeting O before W numbers them 1 and 2,
  // never both 1.
  re2_spec_t spec;
  spec.els = box_elements(2, 1, 1);
  spec.bcs = std::vector<re2_rec_t>{bc(1, 4, "W")};
  mesh_t a;
  read(put_re2("a.re2", spec), a);
  EXPECT_EQ(zone(a, 1).size(), 1u);
  spec.bcs = std::vector<re2_rec_t>{bc(2, 2, "O"), bc(1, 4, "W")};
  mesh_t b;
  read(put_re2("b.re2", spec), b);
  EXPECT_EQ(zone(b, 1), (std::vector<tuple_i4_t>{{1, 1}}));
  EXPECT_EQ(zone(b, 2), (std::vector<tuple_i4_t>{{0, 0}}));
}

TEST_F(Re2, Curves) {
  re2_spec_t spec;
  spec.els = box_elements(2, 1, 1);
  spec.curves = std::vector<re2_rec_t>{{2, 3, {0.5, 1, 2, 3, 4}, "C"}, {1, 12, {7, 0, 0, 0, 0}, "m"}};
  {
    mesh_t m;
    read(put_re2("c.re2", spec), m);
    ASSERT_EQ(m.curve.size, 2);
    EXPECT_EQ(m.curve.curve_el[0].el_idx, 0);
    EXPECT_EQ(m.curve.curve_el[0].curve_type[11], 4);
    EXPECT_EQ(m.curve.curve_el[0].curve_data[11][0], 7.0);
    EXPECT_EQ(m.curve.curve_el[1].el_idx, 1);
    EXPECT_EQ(m.curve.curve_el[1].curve_type[2], 3);
    EXPECT_EQ(m.curve.curve_el[1].curve_data[2][4], 4.0);
    for (int k = 0; k < 12; ++k)
      if (k != 2) EXPECT_EQ(m.curve.curve_el[1].curve_type[k], 0);
  }
  // An "s" curve leaves the mesh straight, the circle after it dropped too and counted; a later
  // read with supported curves is curved again.
  spec.curves = std::vector<re2_rec_t>{{1, 1, {}, "s"}, {2, 3, {}, "C"}};
  {
    log_capture log;
    mesh_t m;
    read(put_re2("s.re2", spec), m);
    EXPECT_EQ(m.curve.size, 0);
    EXPECT_NE(log.finish().find(
                  "*** WARNING: curve type s not supported, treating mesh as non-curved. 2 "
                  "curved sides dropped, 1 of them circles (C)  ***"),
              std::string::npos);
  }
  spec.curves = std::vector<re2_rec_t>{{2, 3, {}, "C"}, {1, 1, {}, "x"}};
  {
    stdio_capture out;
    mesh_t m;
    read(put_re2("x.re2", spec), m);
    EXPECT_EQ(m.curve.size, 0);
    EXPECT_NE(out.finish().out.find("curve type not supported yet"), std::string::npos);
  }
  spec.curves = std::vector<re2_rec_t>{{2, 3, {}, "C"}};
  mesh_t m;
  read(put_re2("c2.re2", spec), m);
  EXPECT_EQ(m.curve.size, 1);
}

TEST_F(Re2, PeriodicBoxJoinsIds) {
  // A 3 x 3 x 3 box periodic in all three directions: of its 64 vertices 27 ids remain, the
  // corners reaching one id only through the repeated matching.
  re2_spec_t spec;
  spec.els = box_elements(3, 3, 3);
  std::vector<re2_rec_t> b;
  const auto el = [](int i, int j, int k) { return double(1 + i + 3 * j + 9 * k); };
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) {
      // File faces: 4 is x-min, 2 x-max, 1 y-min, 3 y-max, 5 z-min, 6 z-max.
      b.push_back(bc(el(0, a, c), 4, "P", {el(2, a, c), 2, 0, 0, 0}));
      b.push_back(bc(el(2, a, c), 2, "P", {el(0, a, c), 4, 0, 0, 0}));
      b.push_back(bc(el(a, 0, c), 1, "P", {el(a, 2, c), 3, 0, 0, 0}));
      b.push_back(bc(el(a, 2, c), 3, "P", {el(a, 0, c), 1, 0, 0, 0}));
      b.push_back(bc(el(a, c, 0), 5, "P", {el(a, c, 2), 6, 0, 0, 0}));
      b.push_back(bc(el(a, c, 2), 6, "P", {el(a, c, 0), 5, 0, 0, 0}));
    }
  spec.bcs = b;
  mesh_t m;
  read(put_re2("periodic.re2", spec), m);
  EXPECT_EQ(distinct_ids(m), 27);
  ASSERT_EQ(m.periodic.size, 54);
  // Element 1's x-min facet pairs with the x-max facet of element 3, kept as its global id.
  EXPECT_EQ(m.periodic.facet_el[0], (tuple_i4_t{0, 0}));
  EXPECT_EQ(m.periodic.p_facet_el[0], (tuple_i4_t{1, 3}));
  // Finalized with the joined ids, element 1 neighbours elements 3, 7 and 19 across its
  // x-min, y-min and z-min facets.
  EXPECT_TRUE(m.lconn);
  EXPECT_EQ(m.facet_neigh[0 + 6 * 0], 3);
  EXPECT_EQ(m.facet_neigh[2 + 6 * 0], 7);
  EXPECT_EQ(m.facet_neigh[4 + 6 * 0], 19);
}

TEST_F(Re2, BadFilesStopNamingTheFile) {
  const auto base = [] {
    re2_spec_t s;
    s.els = box_elements(2, 1, 1);
    return s;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct case_t {
    const char* what;
    re2_spec_t spec;
    std::string msg;  // "@" stands for the file name
  };
  std::vector<case_t> cases;
  const auto add = [&](const char* what, auto change, std::string msg) {
    re2_spec_t s = base();
    change(s);
    cases.push_back({what, s, msg});
  };
  add("swapped test value", [](re2_spec_t& s) {
    const float v = 6.54321f;
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&s.test, &u, 4);
  }, "Invalid endian of re2 file, byte swap not implemented yet");
  add("NaN test value", [](re2_spec_t& s) { s.test = std::numeric_limits<float>::quiet_NaN(); },
      "Invalid endian of re2 file, byte swap not implemented yet");
  add("label 21", [](re2_spec_t& s) { s.bcs->push_back(bc(1, 1, "EXO", {0, 0, 0, 0, 21})); },
      "Invalid label id (valid range [1,...,20])");
  add("label NaN", [&](re2_spec_t& s) { s.bcs->push_back(bc(1, 1, "MSH", {0, 0, 0, 0, nan})); },
      "Invalid label id (valid range [1,...,20])");
  add("21st zone", [](re2_spec_t& s) {
    s.bcs->push_back(bc(1, 1, "EXO", {0, 0, 0, 0, 20}));
    s.bcs->push_back(bc(2, 1, "W"));
  }, "You have reached the maximum amount of allowed labeled zones (max allowed: 20). This "
     "happened when converting re2 internal labels like e.g. 'w', 'V' or 'o' to labeled zones. "
     "Please reduce the number of labeled zones that you have defined or make sure that they "
     "are labeled from [1,...,20].");
  add("unknown tag", [](re2_spec_t& s) { s.tag = "#v005"; }, "Unknown re2 version tag in @");
  add("gdim 4", [](re2_spec_t& s) { s.gdim = 4; }, "Invalid dimension in @");
  add("too few elements", [](re2_spec_t& s) {
    s.nelgv = 3;
    s.curves.reset();
  }, "@ ends early: it holds 2 of the 3 elements its header counts");
  add("negative curve count", [](re2_spec_t& s) {
    s.curves->push_back({1, 1, {}, "C"});
    s.bcs.reset();
  }, "");  // built below
  add("face 7", [](re2_spec_t& s) { s.bcs->push_back(bc(1, 7, "W")); }, "Invalid face number 7 in @");
  add("face NaN", [&](re2_spec_t& s) { s.bcs->push_back(bc(1, nan, "W")); },
      "Invalid face number nan in @");
  add("element 3", [](re2_spec_t& s) { s.bcs->push_back(bc(3, 1, "W")); },
      "Invalid element number 3 in @");
  add("element huge", [](re2_spec_t& s) { s.bcs->push_back(bc(1e300, 1, "W")); },
      "Invalid element number 1.0000000000000001e+300 in @");
  add("edge 13", [](re2_spec_t& s) { s.curves->push_back({1, 13, {}, "C"}); },
      "Invalid edge number 13 in @");
  add("curve element 0", [](re2_spec_t& s) { s.curves->push_back({0, 1, {}, "C"}); },
      "Invalid element number 0 in @");
  add("partner 3", [](re2_spec_t& s) { s.bcs->push_back(bc(1, 4, "P", {3, 2, 0, 0, 0})); },
      "Periodic partner of element 1 face 4 outside the mesh in @");
  add("partner face 0", [](re2_spec_t& s) { s.bcs->push_back(bc(1, 4, "P", {2, 0, 0, 0, 0})); },
      "Periodic partner of element 1 face 4 outside the mesh in @");
  // Element 1's y-min face against element 2's x-min face: no translation maps one on the other.
  add("partner turned", [](re2_spec_t& s) { s.bcs->push_back(bc(1, 1, "P", {2, 4, 0, 0, 0})); },
      "Periodic partner of element 1 face 1 does not match across one translation in @");
  add("NaN coordinate", [&](re2_spec_t& s) { s.els[1].y[6] = nan; },
      "Invalid coordinates of element 2 in @");

  for (const case_t& c : cases) {
    const std::string p = path("bad.re2");
    std::string bytes = re2_bytes(c.spec);
    std::string msg = c.msg;
    if (std::string(c.what) == "negative curve count") {
      // The double-precision curve count -1.0 right after the elements.
      const double neg = -1.0;
      std::memcpy(bytes.data() + 84 + 2 * 200, &neg, 8);
      msg = "The header of @ counts 2 elements, but the curve count after them reads -1, not a "
            "whole number";
    }
    write_file_bytes(p, bytes);
    if (const auto at = msg.find('@'); at != std::string::npos) msg.replace(at, 1, p);
    SCOPED_TRACE(c.what);
    mesh_t m;
    EXPECT_FATAL(read(p, m), msg);
  }
  // A label out of range comes with the record and the file above the reader's own words.
  {
    re2_spec_t s = base();
    s.bcs->push_back(bc(1, 2, "W"));
    s.bcs->push_back(bc(2, 1, "EXO", {0, 0, 0, 0, 0}));
    const std::string p = path("label.re2");
    write_file_bytes(p, re2_bytes(s));
    mesh_t m;
    EXPECT_FATAL_TEXT(read(p, m), " *** In boundary condition record 2 of 2 in " + p +
                                      " ***\n *** ERROR: Invalid label id (valid range "
                                      "[1,...,20]) ***\n");
  }

  // Data of another type, and a header cut short.
  file_t f;
  f.init(put("short.re2", "#v002  2"));
  int32_t not_a_mesh = 0;
  EXPECT_FATAL(f.read(not_a_mesh), "Invalid output data");
  mesh_t m;
  EXPECT_FATAL(f.read(m), "Invalid re2 header in " + path("short.re2"));
}

TEST_F(Re2, ElementCountBeyondTheFileStopsBeforeSizing) {
  // The header alone, 80 bytes, claiming many elements: stopped from the file size before
  // the mesh or a map is sized (these once took gigabytes, or ended in std::bad_alloc).
  for (const int32_t n : {77777777, 999999999}) {
    SCOPED_TRACE(n);
    std::string hdr = "#v002" + fmt_int(n, 9) + fmt_int(3, 3) + fmt_int(n, 9);
    hdr.resize(80, ' ');
    const std::string p = put("huge.re2", hdr);
    put("huge.map", "1 1\n");
    mesh_t m;
    EXPECT_FATAL(read(p, m),
                 p + " ends early: it holds 0 of the " + std::to_string(n) +
                     " elements its header counts");
    EXPECT_EQ(m.nelv, 0);
    EXPECT_TRUE(m.elements.empty());
  }
}

TEST_F(Re2, StoppedReadLeavesNoFileOpen) {
  // A read that stops after the file was opened (here on a bad boundary record) closes it:
  // the descriptors of the process are the same before and after, however often it runs.
  re2_spec_t spec;
  spec.els = box_elements(2, 1, 1);
  spec.bcs->push_back(bc(3, 1, "W"));
  const std::string p = put_re2("stop.re2", spec);
  const auto before = open_descriptors();
  for (int i = 0; i < 3; ++i) {
    mesh_t m;
    EXPECT_FATAL(read(p, m), "Invalid element number 3 in " + p);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(Re2, FailedOpenStops) {
  // MPI-IO takes a "name:" prefix for a file-system type; an unknown one fails the open
  // while the header, read as a plain file, is fine.
  re2_spec_t spec;
  spec.els = box_elements(1, 1, 1);
  const std::string name = "bogusfs:" + std::to_string(::getpid()) + "_open.re2";
  write_file_bytes(name, re2_bytes(spec));
  mesh_t m;
  EXPECT_FATAL(read(name, m), "Can't open binary NEKTON file " + name);
  std::filesystem::remove(name);
}

TEST_F(Re2, WriterFilesReadBack) {
  for (int gdim : {2, 3}) {
    re2_spec_t spec;
    spec.gdim = gdim;
    spec.els = gdim == 3 ? box_elements(2, 2, 2) : box_elements(3, 2, 0);
    mesh_t m;
    read(put_re2("in.re2", spec), m);

    // An older, longer file of the name is replaced.
    const std::string out = path("out.re2");
    write_file_bytes(out, std::string(5000, 'x'));
    log_capture log;
    file_t f;
    f.init(out);
    f.write(m);
    EXPECT_NE(log.finish().find("Writing data as a binary NEKTON file " + out + "\nDone\n"),
              std::string::npos);
    const std::string bytes = read_file(out);
    const size_t nel = spec.els.size();
    // Elements, then the zero curve and boundary counts nek5000-family readers expect.
    ASSERT_EQ(bytes.size(), 84 + nel * (gdim == 3 ? 100 : 36) + 8);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
    std::string hdr = "#v001" + fmt_int(static_cast<int64_t>(nel), 9) + fmt_int(gdim, 3) +
                      fmt_int(static_cast<int64_t>(nel), 9) + "RE2 exported by VORK";
    hdr.resize(80, ' ');
    EXPECT_EQ(bytes.substr(0, 80), hdr);
    EXPECT_EQ(bytes.substr(80, 4), std::string("\xFA\x61\xD1\x40", 4));

    // The written file reads as the same mesh, and so does one without the two counts (as
    // files written before them are).
    mesh_t back;
    read(out, back);
    EXPECT_EQ(vertices(back), vertices(m));
    EXPECT_EQ(back.curve.size, 0);
    std::filesystem::resize_file(out, bytes.size() - 8);
    mesh_t older;
    read(out, older);
    EXPECT_EQ(vertices(older), vertices(m));
  }

  mesh_t bad;
  bad.gdim = 4;
  file_t f;
  f.init(path("bad.re2"));
  EXPECT_FATAL(f.write(bad), "Invalid dimension of mesh");
  EXPECT_FALSE(std::filesystem::exists(path("bad.re2")));
  int32_t not_a_mesh = 0;
  EXPECT_FATAL(f.write(not_a_mesh), "Invalid output data");
}

TEST_F(Re2, RealFiles) {
  SKIP_WITHOUT_NEK_DATA("lin_chan_dir.re2", "mv_cyl.re2", "e3q.re2");
  const std::string dir = nek_data_dir();
  struct case_t {
    const char* name;
    int32_t gdim, nelv;
    int32_t ids, periodic, open;   // distinct vertex ids, periodic entries, facets without neighbour
    std::vector<int32_t> zones;    // sizes of labeled zones 1, 2, ...; the rest empty
  };
  // An 8 x 6 channel periodic in x with walls above and below; a mesh with three open
  // boundaries; an 8 x 8 x 4 box periodic in all three directions.
  for (const case_t& c : {case_t{"lin_chan_dir.re2", 2, 48, 8 * 7, 2 * 6, 2 * 8, {2 * 8}},
                          case_t{"mv_cyl.re2", 2, 150, 176, 0, 50, {10, 30, 10}},
                          case_t{"e3q.re2", 3, 256, 256, 2 * 32 + 2 * 32 + 2 * 64, 0, {}}}) {
    SCOPED_TRACE(c.name);
    mesh_t m;
    const auto [printed, text] = read_captured(dir + c.name, m);
    EXPECT_EQ(m.gdim, c.gdim) << c.name;
    EXPECT_EQ(m.nelv, c.nelv) << c.name;
    EXPECT_TRUE(m.lconn);
    EXPECT_NE(text.find("gdim = " + std::to_string(c.gdim) + ", nelements =" +
                        fmt_int(c.nelv, 7)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Done"), std::string::npos);
    // Progress lines every tenth (2-D) or hundredth (3-D) of the elements.
    const int32_t every = c.gdim == 2 ? c.nelv / 10 : c.nelv / 100;
    EXPECT_NE(printed.find(strf("%12d elements read", every)), std::string::npos) << printed;
    // Every element is a proper element: no vertex appears twice in one element.
    for (int32_t e = 0; e < m.nelv; ++e) {
      std::set<int32_t> ids;
      for (int k = 0; k < m.npts; ++k) ids.insert(m.elements[e].e->point(k)->id());
      EXPECT_EQ(static_cast<int>(ids.size()), m.npts) << c.name << " element " << e;
    }
    if (c.gdim == 3) EXPECT_NO_THROW(m.check_right_handedness());
    EXPECT_EQ(distinct_ids(m), c.ids);
    EXPECT_EQ(m.periodic.size, c.periodic);
    EXPECT_EQ(std::count(m.facet_neigh.begin(), m.facet_neigh.end(), 0), c.open);
    for (size_t z = 0; z < m.labeled_zones.size(); ++z)
      EXPECT_EQ(m.labeled_zones[z].size, z < c.zones.size() ? c.zones[z] : 0) << "zone " << z + 1;
  }
}

// A record "E" names a facet with a neighbour: one that found none (a boundary face, or a side
// whose vertices lie a hair apart) stops the read; with a map file beside it that joins the
// hair, the same file reads.
TEST_F(Re2, InternalFacetsWithoutNeighbourStop) {
  re2_spec_t spec;
  spec.els = box_elements(2, 1, 1);
  spec.els[1].x[0] = 1.0 + 1e-9;  // element 2's copy of the corner (1, 0, 0)
  // x+ of element 1 (face 2) and x- of element 2 (face 4) are the shared side.
  spec.bcs = std::vector<re2_rec_t>{bc(1, 2, "E"), bc(2, 4, "E")};
  const std::string p = put_re2("hair.re2", spec);
  mesh_t m;
  stdio_capture quiet;
  EXPECT_FATAL(read(p, m),
               "2 facets marked internal (E) in " + p +
                   " have no neighbouring element; the first is face 2 of element 1, whose "
                   "nearest vertex of another element is vertex 1 of element 2, 1e-09 away");
  // Map lines list the corners in the order 1, 2, 4, 3, 5, 6, 8, 7.
  put("hair.map", "2 12\n0 1 2 4 5 7 8 10 11\n0 2 3 5 6 8 9 11 12\n");
  mesh_t joined;
  read(p, joined);
  EXPECT_EQ(distinct_ids(joined), 12);
  EXPECT_EQ(joined.facet_neigh[1 + 6 * 0], 2);
  EXPECT_EQ(joined.elements[1].e->point(0)->x[0], 1.0);  // the first appearance's
  spec.bcs = std::vector<re2_rec_t>{bc(1, 4, "E")};  // a boundary face
  std::filesystem::remove(path("hair.map"));
  spec.els[1].x[0] = 1.0;
  const std::string q = put_re2("edge.re2", spec);
  EXPECT_FATAL(read(q, m), "1 facets marked internal (E) in " + q +
                               " have no neighbouring element; the first is face 4 of element 1, "
                               "whose nearest vertex of another element is vertex 1 of element "
                               "2, 1 away");
  quiet.finish();
}
