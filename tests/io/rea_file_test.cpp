// The rea reader on files written line by line and on real nek5000 cases.
#include "io/format/rea_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/fatal.hpp"
#include "../support/log_capture.hpp"
#include "../support/re2_file_bytes.hpp"
#include "io/file.hpp"
#include "io/format/re2_file.hpp"
#include "io/format/rea.hpp"
#include "io/io_fixture.hpp"
#include "io/rea_text.hpp"
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

namespace {

class Rea : public io_dir_t {
 protected:
  void SetUp() override {
    io_dir_t::SetUp();
    ensure_mpi_types();
  }
  template <class T>
  static void read(const std::string& p, T& data) {
    file_t f;
    f.init(p);
    f.read(data);
  }
};

}  // namespace

TEST_F(Rea, MeshFromTheRe2FileOfTheSameName) {
  re2_spec_t re2;
  re2.els = box_elements(2, 2, 2);
  re2.bcs = std::vector<re2_rec_t>{{1, 4, {}, "W"}};
  write_file_bytes(path("box.re2"), re2_bytes(re2));
  rea_spec_t s;
  s.els = re2.els;
  s.mesh_in_re2 = true;
  const std::string p = put("box.rea", rea_text(s));

  log_capture log;
  mesh_t m;
  read(p, m);
  const std::string text = log.finish();
  mesh_t direct;
  read(path("box.re2"), direct);
  EXPECT_EQ(m.nelv, 8);
  EXPECT_EQ(vertices(m), vertices(direct));
  EXPECT_EQ(zone(m, 1), (std::vector<tuple_i4_t>{{0, 0}}));
  EXPECT_NE(text.find("Reading NEKTON file " + p + "\nReading binary NEKTON file " +
                      path("box.re2") + "\n"),
            std::string::npos)
      << text;
}

TEST_F(Rea, BoxWithKinds) {
  rea_spec_t s;
  s.els = box_elements(2, 2, 2);
  s.bcs.resize(8);
  s.bcs[0] = {{"W"}, {"w"}, {"E"}, {"sym"}};
  s.bcs[1] = {{}, {"v"}};
  s.bcs[2] = {{}, {}, {"SHL"}, {"W"}};
  s.bcs[5] = {{}, {}, {}, {}, {"v"}};
  s.bcs[7] = {{}, {}, {}, {}, {}, {"o"}};
  const std::string p = put("kinds.rea", rea_text(s));
  log_capture log;
  mesh_t m;
  read(p, m);
  const std::string text = log.finish();
  EXPECT_EQ(m.nelv, 8);
  EXPECT_EQ(distinct_ids(m), 27);
  // File face k of element e is mesh facet 3, 2, 4, 1, 5, 6 (from 1).
  EXPECT_EQ(zone(m, 1), (std::vector<tuple_i4_t>{{2, 0}, {0, 2}}));
  EXPECT_EQ(zone(m, 2), (std::vector<tuple_i4_t>{{1, 1}, {4, 5}}));
  EXPECT_EQ(zone(m, 3), (std::vector<tuple_i4_t>{{3, 2}}));
  EXPECT_EQ(zone(m, 4), (std::vector<tuple_i4_t>{{5, 7}}));
  for (int l = 5; l <= 20; ++l) EXPECT_TRUE(zone(m, l).empty()) << l;  // "w", "sym" ignored
  const std::string want =
      "Reading NEKTON file " + p +
      "\ngdim = 3, nelements =       8\n*** WARNING: No NEKTON map file found  ***\n"
      "  W => Labeled index  1\n  v => Labeled index  2\nSHL => Labeled index  3\n"
      "  o => Labeled index  4\n"
      // The codes that make no zone, counted on boundary facets only: the interior "w" of
      // element 1 is not one.
      "*** WARNING: 18 boundary facets of " + p +
      " carry the code 'w', which vork does not read; they belong to no zone  ***\n"
      "*** WARNING: 1 boundary facets of " + p +
      " carry the code 'sym', which vork does not read; they belong to no zone  ***\nDone\n";
  EXPECT_NE(text.find(want), std::string::npos) << text;
}

TEST_F(Rea, PeriodicPartnerColumnsFollowTheElementCount) {
  for (int n : {999, 1000}) {
    SCOPED_TRACE(n);
    const std::string p = put("strip.rea", rea_text(periodic_strip(n)));
    mesh_t m;
    read(p, m);
    ASSERT_EQ(m.periodic.size, 2);
    EXPECT_EQ(m.periodic.facet_el[0], (tuple_i4_t{0, 0}));
    EXPECT_EQ(m.periodic.p_facet_el[0], (tuple_i4_t{1, n}));
    EXPECT_EQ(m.periodic.facet_el[1], (tuple_i4_t{1, n - 1}));
    EXPECT_EQ(m.periodic.p_facet_el[1], (tuple_i4_t{0, 1}));
    EXPECT_EQ(distinct_ids(m), 2 * n);
  }
}

TEST_F(Rea, FixedColumnsWhereNumbersTouch) {
  // Curve and boundary lines in the columns nek5000 writes for the element count: the edge and
  // element numbers of a curve line run together, and negative reals fill their fields.
  for (int n : {150, 1000}) {
    SCOPED_TRACE(n);
    rea_spec_t s = periodic_strip(n);
    const auto reals = [](std::initializer_list<double> v) {
      std::string t;
      for (double x : v) t += strf("%14.7E", x);
      return t;
    };
    // "  3150" below 1000 elements, " 3  1000" from 1000 on.
    const std::string head = n < 1000 ? strf("%3d%3d", 3, n) : strf("%2d%6d", 3, n);
    s.curves = {head + reals({-1.25, -2.5, 0.0, -0.5, 0.0}) + " C"};
    const auto bc = [&](int e, int face, int partner, int pface) {
      const std::string ef = n < 1000 ? strf("%3d%3d", e, face) : strf("%5d%1d", e, face);
      return " P  " + ef + reals({double(partner), double(pface), -1.5, -2.5, -3.5});
    };
    s.raw_bc_lines[3] = bc(1, 4, n, 2);
    s.raw_bc_lines[static_cast<size_t>(4 * (n - 1) + 1)] = bc(n, 2, 1, 4);
    std::string crlf;  // the same file with DOS line ends
    for (char ch : rea_text(s)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const std::string& text : {rea_text(s), crlf}) {
      SCOPED_TRACE(text.size());
      mesh_t m;
      read(put("strip.rea", text), m);
      ASSERT_EQ(m.curve.size, 1);
      const struct_curve_t& c = m.curve.curve_el[0];
      EXPECT_EQ(c.el_idx, n - 1);
      EXPECT_EQ(c.curve_type[2], 3);
      const double want[5] = {-1.25, -2.5, 0.0, -0.5, 0.0};
      for (int k = 0; k < 5; ++k) EXPECT_EQ(c.curve_data[2][k], want[k]) << k;
      ASSERT_EQ(m.periodic.size, 2);
      EXPECT_EQ(m.periodic.p_facet_el[0], (tuple_i4_t{1, n}));
      EXPECT_EQ(m.periodic.p_facet_el[1], (tuple_i4_t{0, 1}));
      EXPECT_EQ(distinct_ids(m), 2 * n);
    }
  }
}

TEST_F(Rea, Curves) {
  rea_spec_t s;
  s.els = box_elements(2, 1, 1);
  s.curves = {"  1  2  0.5  0.25  0.0  0.0  0.0  C", "  5  2  1.5  0.0  0.0  0.0  0.0  m"};
  {
    mesh_t m;
    read(put("c.rea", rea_text(s)), m);
    ASSERT_EQ(m.curve.size, 1);
    const struct_curve_t& c = m.curve.curve_el[0];
    EXPECT_EQ(c.el_idx, 1);
    for (int k = 0; k < 12; ++k) {
      const int32_t want = k == 0 ? 3 : k == 4 ? 4 : 0;
      EXPECT_EQ(c.curve_type[k], want) << k;
      for (int p = 0; p < 5; ++p) {
        const double v = k == 0 && p == 0 ? 0.5 : k == 0 && p == 1 ? 0.25 : k == 4 && p == 0 ? 1.5 : 0.0;
        EXPECT_EQ(c.curve_data[k][p], v) << k << " " << p;
      }
    }
  }
  // An "e" curve leaves the mesh straight, its circle side dropped too and counted; a later
  // read is curved again.
  s.curves = {"  1  2  0.5  0.0  0.0  0.0  0.0  C", "  3  1  0.5  0.0  0.0  0.0  0.0  e"};
  {
    log_capture log;
    mesh_t m;
    read(put("e.rea", rea_text(s)), m);
    EXPECT_EQ(m.curve.size, 0);
    EXPECT_NE(log.finish().find("*** WARNING: Curve type: s, e are not supported, treating "
                                "mesh as non-curved. 2 curved sides dropped, 1 of them "
                                "circles (C).  ***"),
              std::string::npos);
  }
  s.curves = {"  1  2  0.5  0.0  0.0  0.0  0.0  C", "  2  1  0.5  0.0  0.0  0.0  0.0  x"};
  mesh_t m;
  read(put("c2.rea", rea_text(s)), m);
  ASSERT_EQ(m.curve.size, 2);  // an unknown type leaves the edge straight, the element curved
  EXPECT_EQ(m.curve.curve_el[0].curve_type[1], 0);
}

TEST_F(Rea, SessionRecord) {
  rea_spec_t s;
  s.gdim = 2;
  s.els = box_elements(2, 1, 0);
  s.bcs = {{{"W"}, {"E"}, {"v"}, {"P", {2, 2}}}, {{"SYM"}, {"P", {1, 4}}, {"sym"}, {"E"}}};
  rea_t rea;
  rea.params = {9.0};
  read(put("session.rea", rea_text(s)), rea);
  EXPECT_EQ(rea.params, (std::vector<double>{1.0, 2.5, -3.0}));
  ASSERT_EQ(rea.cbc.size(), 12u);
  const std::vector<std::string> want = {"W  ", "E  ", "v  ", "P  ", "   ", "   ",
                                         "SYM", "P  ", "sym", "E  ", "   ", "   "};
  EXPECT_EQ(rea.cbc, want);
  EXPECT_EQ(rea.msh.nelv, 2);
  // The record keeps the codes: no facet is marked.
  for (int l = 1; l <= 20; ++l) EXPECT_TRUE(zone(rea.msh, l).empty());
  EXPECT_EQ(rea.msh.periodic.size, 0);
}

TEST_F(Rea, BadFilesStopNamingTheFileAndLine) {
  rea_spec_t s;
  s.els = box_elements(2, 1, 1);
  const std::string good = rea_text(s);
  struct case_t {
    const char* what;
    std::string text;
    std::string msg;  // "@" stands for the file name, "#" for the line of `at` in the text
    std::string at;   // empty: the text's last line
  };
  rea_spec_t edge = s;
  edge.curves = {"  9  1  0.5  0.0  0.0  0.0  0.0  C"};
  rea_spec_t cel = s;
  cel.curves = {"  1  3  0.5  0.0  0.0  0.0  0.0  C"};
  rea_spec_t cval = s;
  cval.curves = {"  1  1  0.5  0.0  0.0  0.0  C"};  // four parameters, then the character
  rea_spec_t partner = s;
  partner.bcs = {{{"P", {3, 1}}}};
  rea_spec_t pface = s;
  pface.bcs = {{{"P", {2, 7}}}};
  rea_spec_t turned = s;  // element 1's y-min face against element 2's x-min face
  turned.bcs = {{{"P", {2, 4}}}};
  rea_spec_t bcval = s;
  bcval.bcs = {{}, {{"E"}, {"W", {1.0, 2.0, 3.0}}}};
  std::string bad_bc = rea_text(bcval);
  bad_bc.replace(bad_bc.find("3.000000E+00"), 12, "3.0x0000E+00");
  rea_spec_t dim = s;
  dim.gdim = 4;
  const std::string half = good.substr(0, good.size() / 2);  // ends inside a line
  const std::vector<case_t> cases = {
      {"cut short", half, "Error while reading @: the file ends after line #", ""},
      {"edge 9", rea_text(edge), "Invalid edge number 9 in @ at line #", "  9  1"},
      {"curve element 3", rea_text(cel), "Invalid element number 3 in @ at line #", "  1  3"},
      {"curve value", rea_text(cval), "Error while reading @ at line #", "  1  1  0.5"},
      {"partner 3", rea_text(partner),
       "Periodic partner of element 1 face 1 outside the mesh in @ at line #", " P      1  1"},
      {"partner face 7", rea_text(pface),
       "Periodic partner of element 1 face 1 outside the mesh in @ at line #", " P      1  1"},
      {"partner turned", rea_text(turned),
       "Periodic partner of element 1 face 1 does not match across one translation in @ at "
       "line #",
       " P      1  1"},
      {"boundary value", bad_bc, "Error while reading @ at line #", "3.0x"},
      {"gdim 4", rea_text(dim), "Invalid dimension in @ at line #", "NEL,NDIM"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = put("bad.rea", c.text);
    std::string msg = c.msg;
    msg.replace(msg.find('@'), 1, p);
    const std::string before = c.at.empty() ? c.text : c.text.substr(0, c.text.find(c.at));
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    msg.replace(msg.find('#'), 1, std::to_string(line));
    mesh_t m;
    EXPECT_FATAL(read(p, m), msg);
  }
  mesh_t m;
  EXPECT_FATAL(read(path("missing.rea"), m), "File does not exist: " + path("missing.rea"));
  int32_t other = 0;
  EXPECT_FATAL(read(put("x.rea", good), other), "Invalid output data");
}

// A conjugate heat-transfer file: NEL elements, the NELV fluid ones first, curve lines of
// all of them, the fluid boundary lines of the fluid ones, then the thermal section. The
// fluid part is read and the solid elements are passed over: NEL 2, NELV 1, walled (also
// on the face it shares with the solid).
TEST_F(Rea, SolidElementsAreSkipped) {
  rea_spec_t s;
  s.els = box_elements(2, 1, 1);
  // A circle of the fluid element, and an "s" side of the solid one that must not drop it.
  s.curves = {"  1  1  0.75  0.0  0.0  0.0  0.0  C", "  3  2  0.5  0.0  0.0  0.0  0.0  s"};
  for (int k = 1; k <= 6; ++k)
    s.raw_bc_lines.push_back(" W  " + strf("%5d%3d", 1, k) + "  0.0  0.0  0.0  0.0  0.0");
  std::string text = rea_text(s);
  const std::string counts = strf("%10d%10d%10d NEL,NDIM,NELV\n", 2, 3, 2);
  text.replace(text.find(counts), counts.size(), strf("%10d%10d%10d NEL,NDIM,NELV\n", 2, 3, 1));
  // The thermal section of both elements, which the read never reaches.
  const std::string no_thermal = "  ***** NO THERMAL BOUNDARY CONDITIONS *****\n";
  std::string thermal = "  ***** THERMAL BOUNDARY CONDITIONS *****\n";
  for (int e = 1; e <= 2; ++e)
    for (int k = 1; k <= 6; ++k) thermal += strf(" I  %5d%3d  0.0  0.0  0.0  0.0  0.0\n", e, k);
  text.replace(text.find(no_thermal), no_thermal.size(), thermal);
  const std::string p = put("conj.rea", text);
  log_capture log;
  mesh_t m;
  read(p, m);
  const std::string logged = log.finish();
  EXPECT_EQ(m.glb_nelv, 1);
  EXPECT_EQ(zone(m, 1).size(), 6u);
  EXPECT_EQ(m.curve.size, 1);
  EXPECT_NE(logged.find(p + " holds 2 elements, 1 of them fluid: the solid element is not read\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("curved sides dropped"), std::string::npos) << logged;
  for (int k = 0; k < 8; ++k) EXPECT_LE(m.elements[0].e->point(k)->x[0], 1.0);
}

// Meshes that cannot be right stop the read naming the file and what is wrong: a coordinate
// that is not a number (not even a number's text, or an infinite one) names its element; a file
// without fluid boundary conditions says so (the thermal section after it is no fluid one).
TEST_F(Rea, MeshesThatCannotBeRightStop) {
  rea_spec_t s;
  s.els = box_elements(2, 1, 1);
  const std::string good = rea_text(s);
  struct case_t {
    const char* what;
    std::string from, to;  // the first `from` of the good text becomes `to`
    std::string msg;       // "@" stands for the file name
  };
  const std::string fluid = "  ***** FLUID   BOUNDARY CONDITIONS *****";
  const std::string none = "  ***** NO FLUID BOUNDARY CONDITIONS *****";
  const size_t header_line =
      static_cast<size_t>(std::count(good.begin(), good.begin() + good.find(fluid), '\n')) + 1;
  const std::string second = rea_num(1.0) + rea_num(2.0) + rea_num(2.0) + rea_num(1.0);
  const std::vector<case_t> cases = {
      {"NaN coordinate", second, rea_num(1.0) + "           nan" + rea_num(2.0) + rea_num(1.0),
       "Invalid coordinates of element 2 in @"},
      {"infinite coordinate", second, rea_num(1.0) + "           inf" + rea_num(2.0) + rea_num(1.0),
       "Invalid coordinates of element 2 in @"},
      {"no fluid boundary conditions", fluid, none,
       "@ has no fluid boundary conditions (line " + std::to_string(header_line) +
           ": \"***** NO FLUID BOUNDARY CONDITIONS *****\"): vork takes the zones of a nek5000 "
           "mesh from its fluid boundary conditions; give its boundary faces codes there (W, v, "
           "O, ...: the codes of docs/meshes.md), or write the mesh as a vmsh file whose zone "
           "records label its sides"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    ASSERT_NE(text.find(c.from), std::string::npos);
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string p = put("bad.rea", text);
    std::string msg = c.msg;
    msg.replace(msg.find('@'), 1, p);
    // The stop's text begins with msg (a coordinate's also names the line).
    const auto stops = [&](auto& data) {
      try {
        read(p, data);
      } catch (const fatal_error& e) {
        EXPECT_EQ(e.message().substr(0, msg.size()), msg);
        return;
      }
      ADD_FAILURE() << "no stop";
    };
    mesh_t m;
    stops(m);
    if (std::string(c.what) == "no fluid boundary conditions") {
      rea_t rea;
      stops(rea);
    }
  }
}

TEST_F(Rea, CountsBeyondTheFileStopBeforeSizing) {
  // Counts the rest of the file cannot hold stop naming the file before they size anything
  // (a file of about a hundred bytes once asked for 16 GB).
  const std::string params = " ****** PARAMETERS *****\n 2.61 NEKTON VERSION\n 3 DIMENSIONAL RUN\n";
  const std::string p = put("many_params.rea", params + " 2000000000 PARAMETERS FOLLOW\n 1.0\n");
  rea_t rea;
  EXPECT_FATAL(read(p, rea), "Invalid parameter count in " + p + " at line 4");
  EXPECT_TRUE(rea.params.empty());

  rea_spec_t s;
  s.els = box_elements(1, 1, 1);
  std::string text = rea_text(s);
  const std::string line = strf("%10d%10d%10d NEL,NDIM,NELV\n", 1, 3, 1);
  text.replace(text.find(line), line.size(), strf("%10d%10d%10d NEL,NDIM,NELV\n", 1, 3, 999999999));
  const std::string q = put("many_elements.rea", text);
  put("many_elements.map", "1 1\n");
  mesh_t m;
  EXPECT_FATAL(read(q, m), "Invalid element count in " + q + " at line 15");
  EXPECT_EQ(m.nelv, 0);
  EXPECT_TRUE(m.elements.empty());
}

TEST_F(Rea, ZonesBeyondTwentyStop) {
  // The rea reader's own wording; six kinds reach it only above 14 labels.
  nek_labels_t labels(true);
  mesh_t m;
  EXPECT_FATAL(labels.mark(m, false, 0, 0, "W", nek_kind_t::w, 20),
               "You have reached the maximum amount of allowed labeled zones (max allowed: 20). "
               "This happened when converting re2 internal labels like e.g. 'w', 'V' or 'o' to "
               "labeled zones. Please reduce the number of labeled zones that you have defined "
               "or make sure that they are labeled from [1, ..., 20].");
}

TEST_F(Rea, RealFiles) {
  SKIP_WITHOUT_NEK_DATA("kov.rea", "kov.map", "eddy_uv.rea", "eddy_uv.map", "peris.rea");
  const std::string dir = nek_data_dir();
  struct case_t {
    const char* name;
    int32_t nelv, ids, periodic, v_facets;
  };
  // The distinct ids after the periodic joins are the vertex counts of the map headers.
  for (const case_t& c : {case_t{"kov.rea", 8, 12, 4, 8}, case_t{"eddy_uv.rea", 256, 256, 64, 0}}) {
    SCOPED_TRACE(c.name);
    mesh_t m;
    const auto [printed, text] = read_captured(dir + c.name, m);
    EXPECT_EQ(m.gdim, 2);
    EXPECT_EQ(m.nelv, c.nelv);
    EXPECT_EQ(distinct_ids(m), c.ids);
    EXPECT_EQ(m.periodic.size, c.periodic);
    EXPECT_EQ(static_cast<int32_t>(zone(m, 1).size()), c.v_facets);
    EXPECT_NE(printed.find(" Reading NEKTON map file " + dir), std::string::npos);
    EXPECT_EQ(text.find("No NEKTON map file found"), std::string::npos);
    EXPECT_NE(text.find("gdim = 2, nelements = " + fmt_int(c.nelv, 7)), std::string::npos);
  }

  // The pipe of peris.rea: its wall's 128 "mv" facets make no zone, and the read says so once.
  {
    mesh_t m;
    const auto [printed, text] = read_captured(dir + "peris.rea", m);
    EXPECT_EQ(m.nelv, 192);
    EXPECT_EQ(zone(m, 1).size(), 12u);  // "v", met first
    EXPECT_EQ(zone(m, 2).size(), 12u);  // "O"
    const std::string w = "128 boundary facets of " + dir +
                          "peris.rea carry the code 'mv', which vork does not read; they belong "
                          "to no zone";
    EXPECT_NE(text.find(w), std::string::npos) << text;
    EXPECT_EQ(text.find(w), text.rfind(w));
    EXPECT_EQ(find_unzoned_facets(m).count, 128);
  }

  // The same case as a session record: parameters and codes.
  rea_t rea;
  read(dir + "kov.rea", rea);
  EXPECT_EQ(rea.params.size(), 118u);
  EXPECT_EQ(rea.params[0], 1.0);
  EXPECT_EQ(rea.cbc[0], "P  ");
  EXPECT_EQ(rea.cbc[3], "v  ");
}

TEST_F(Rea, PipeInNekColumns) {
  // nek5000's pipe section: 240 hexahedra whose 576 curve lines run edge and element together
  // from element 100 on ("  2237  0.800000 ..."); periodic in z, walls on the circle.
  const std::string dir = tests_data_dir();
  mesh_t m;
  const auto [printed, text] = read_captured(dir + "cyclic.rea", m);
  EXPECT_EQ(m.gdim, 3);
  EXPECT_EQ(m.nelv, 240);
  EXPECT_EQ(distinct_ids(m), 300);  // the map header's vertex count
  EXPECT_EQ(m.periodic.size, 40);
  EXPECT_EQ(zone(m, 1).size(), 96u);
  EXPECT_NE(text.find("  W => Labeled index  1"), std::string::npos) << text;
  ASSERT_EQ(m.curve.size, 192);
  // Circular arcs of radius 0.8 and 1 (negative: the centre on the other side).
  struct edge_t {
    int32_t el, edge;
    double radius;
  };
  const std::vector<edge_t> want = {{1, 2, 0.8}, {1, 6, 0.8}, {2, 2, 1.0}, {2, 4, -0.8},
                                    {236, 2, 1.0}, {236, 8, -0.8}, {237, 2, 0.8}, {238, 6, 0.8}};
  for (const edge_t& w : want) {
    SCOPED_TRACE(w.el);
    const struct_curve_t* c = nullptr;
    for (int32_t i = 0; i < m.curve.size; ++i)
      if (m.curve.curve_el[static_cast<size_t>(i)].el_idx == w.el - 1)
        c = &m.curve.curve_el[static_cast<size_t>(i)];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->curve_type[w.edge - 1], 3);
    EXPECT_EQ(c->curve_data[w.edge - 1][0], w.radius);
  }
  const struct_curve_t& last = m.curve.curve_el[191];
  EXPECT_EQ(last.el_idx, 237);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(last.curve_type[k], k == 1 || k == 5 ? 3 : 0) << k;
}

// A strip of two squares whose shared side (file face 2 of element 1, face 4 of element 2) is
// marked internal, the second element's copy of the vertex (1, 0) a hair off: its map joins the
// two copies, or, when the map does not fit the mesh, the read stops naming the first fault.
TEST_F(Rea, MapJoinsVerticesAndIsChecked) {
  rea_spec_t s;
  s.gdim = 2;
  s.els = box_elements(2, 1, 0);
  s.els[1].y[0] = 1e-9;
  s.bcs = {{{}, {"E"}}, {{}, {}, {}, {"E"}}};
  const std::string rea = put("strip.rea", rea_text(s));
  const std::string map = path("strip.map");
  // Map lines list the corners in the order 1, 2, 4, 3.
  struct case_t {
    const char* what;
    std::string map;  // "" for none
    std::string error;  // "" when the read succeeds
  };
  const std::vector<case_t> cases = {
      {"the map joins the hair", "2 6 1 2 3 4 5 6 7\n0 1 2 4 5\n1 2 3 5 6\n", ""},
      {"no map: the internal side is cut", "",
       "2 facets marked internal (E) in " + rea +
           " have no neighbouring element; the first is face 2 of element 1, whose nearest "
           "vertex of another element is vertex 1 of element 2, 1e-09 away"},
      {"element count", "3 6\n0 1 2 4 5\n1 2 3 5 6\n0 1 1 1 1\n",
       "Map file " + map + " is for 3 elements, the mesh has 2"},
      {"id beyond the count", "2 6\n0 1 2 4 5\n1 2 3 5 7\n",
       "Map file " + map + " gives vertex 3 of element 2 the id 7, outside 1 to 6"},
      {"id 0", "2 6\n0 0 2 4 5\n1 2 3 5 6\n",
       "Map file " + map + " gives vertex 1 of element 1 the id 0, outside 1 to 6"},
      {"an id joining far vertices", "2 6\n0 1 2 4 5\n1 2 3 5 1\n",
       "Map file " + map + " joins vertex 1 of element 1 and vertex 3 of element 2, which lie "
       "2.24 apart (more than 0.001 of the shortest edge of their elements) and are not "
       "periodic partners"},
      {"ids not joining a shared vertex", "2 7\n0 1 2 4 5\n1 2 3 7 6\n",
       "2 facets marked internal (E) in " + rea +
           " have no neighbouring element; the first is face 2 of element 1, whose nearest "
           "vertex of another element is vertex 4 of element 2, 0 away"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(map);
    if (!c.map.empty()) put("strip.map", c.map);
    mesh_t m;
    if (!c.error.empty()) {
      EXPECT_FATAL(read(rea, m), c.error);
      continue;
    }
    read(rea, m);
    std::set<int32_t> ids;
    for (int32_t e = 0; e < 2; ++e)
      for (int k = 0; k < 4; ++k) ids.insert(m.elements[e].e->point(k)->id());
    EXPECT_EQ(ids.size(), 6u);
    // The joined vertex has the coordinates of its first appearance.
    EXPECT_EQ(m.elements[1].e->point(0)->id(), m.elements[0].e->point(1)->id());
    EXPECT_EQ(m.elements[1].e->point(0)->x[1], 0.0);
    EXPECT_EQ(m.facet_neigh[1 + 4 * 0], 2);
  }
}
