// The rea reader on files written line by line and on real nek5000 cases.
#include "io/format/rea_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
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
#include "mesh/mesh.hpp"

using namespace vork;
using namespace vork::test;

namespace {

// One boundary line: code, element, face, then up to four more numbers.
struct rea_bc_t {
  std::string code = "E";
  std::vector<double> data;  // after element and face
};

struct rea_spec_t {
  int32_t gdim = 3;
  std::vector<re2_el_t> els;
  std::vector<std::string> curves;  // whole curve lines
  // Per element, per file face; absent faces get "E".
  std::vector<std::vector<rea_bc_t>> bcs;
  bool mesh_in_re2 = false;
  std::vector<std::string> raw_bc_lines;  // replaces the generated boundary lines when set
};

std::string num(double v) { return strf("%14.6E", v); }

std::string rea_text(const rea_spec_t& s) {
  const int32_t nel = static_cast<int32_t>(s.els.size());
  std::string t;
  t += " ****** PARAMETERS *****\n    2.610000     NEKTON VERSION\n";
  t += "            " + std::to_string(s.gdim) + " DIMENSIONAL RUN\n";
  t += "            3 PARAMETERS FOLLOW\n   1.000000     p01 DENSITY\n   2.500000     p02\n";
  t += "  -3.000000     p03 something\n";
  t += "      1  Lines of passive scalar data follows2 CONDUCT; 2RHOCP\n   1.00000  1.00000\n";
  t += "            2  LOGICAL SWITCHES FOLLOW\n  T     IFFLOW\n  F     IFHEAT\n";
  t += "   1.00000  1.00000  0.0  0.0   XFAC,YFAC,XZERO,YZERO\n";
  t += " **MESH DATA** 1st line is X of corner 1,2,3,4. 2nd line is Y.\n";
  t += strf("%10d%10d%10d NEL,NDIM,NELV\n", s.mesh_in_re2 ? -nel : nel, s.gdim, nel);
  if (s.mesh_in_re2) return t + "this line and the rest are not read\n";
  const int nv = s.gdim == 3 ? 8 : 4;
  for (int32_t e = 0; e < nel; ++e) {
    t += strf("      ELEMENT %10d [    1 ]    GROUP     0\n", e + 1);
    for (int half = 0; half < nv / 4; ++half) {
      const auto row = [&](const std::array<double, 8>& c) {
        for (int k = 0; k < 4; ++k) t += num(c[4 * half + k]);
        t += "\n";
      };
      row(s.els[e].x);
      row(s.els[e].y);
      if (s.gdim == 3) row(s.els[e].z);
    }
  }
  t += "  ***** CURVED SIDE DATA *****\n";
  t += strf("%10zu Curved sides follow IEDGE,IEL,CURVE(I),I=1,5, CCURVE\n", s.curves.size());
  for (const std::string& c : s.curves) t += c + "\n";
  t += "  ***** BOUNDARY CONDITIONS *****\n  ***** FLUID   BOUNDARY CONDITIONS *****\n";
  if (!s.raw_bc_lines.empty()) {
    for (const std::string& l : s.raw_bc_lines) t += l + "\n";
  } else {
    for (int32_t e = 0; e < nel; ++e)
      for (int k = 0; k < 2 * s.gdim; ++k) {
        rea_bc_t b;
        if (e < static_cast<int32_t>(s.bcs.size()) && k < static_cast<int32_t>(s.bcs[e].size()))
          b = s.bcs[e][k];
        std::string code = b.code;
        code.resize(3, ' ');
        t += " " + code + strf("%5d%3d", e + 1, k + 1);
        std::vector<double> d = b.data;
        d.resize(5, 0.0);
        for (double v : d) t += num(v);
        t += "\n";
      }
  }
  return t + "  ***** NO THERMAL BOUNDARY CONDITIONS *****\n";
}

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

// A strip of n squares along x whose x-min and x-max ends are periodic, written as nek5000
// does it for the element count: partner in the third and fourth numbers up to 999 elements,
// in the second and third beyond.
rea_spec_t periodic_strip(int n) {
  rea_spec_t s;
  s.gdim = 2;
  s.els = box_elements(n, 1, 0);
  const auto line = [&](int e, int face, int partner, int pface) {
    if (n <= 999) return strf(" P  %5d%3d%14.6E%14.6E  0.0  0.0  0.0", e, face, double(partner),
                              double(pface));
    return strf(" P  %6d%14.6E%14.6E  0.0  0.0  0.0", e * 10 + face, double(partner),
                double(pface));
  };
  for (int e = 1; e <= n; ++e)
    for (int k = 1; k <= 4; ++k) {
      if (e == 1 && k == 4) s.raw_bc_lines.push_back(line(1, 4, n, 2));
      else if (e == n && k == 2) s.raw_bc_lines.push_back(line(n, 2, 1, 4));
      else s.raw_bc_lines.push_back(" E  " + strf("%5d%3d", e, k) + "  0.0  0.0  0.0  0.0  0.0");
    }
  return s;
}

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
  s.bcs[1] = {{"E"}, {"v"}};
  s.bcs[2] = {{"E"}, {"E"}, {"SHL"}, {"W"}};
  s.bcs[5] = {{"E"}, {"E"}, {"E"}, {"E"}, {"v"}};
  s.bcs[7] = {{"E"}, {"E"}, {"E"}, {"E"}, {"E"}, {"o"}};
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
      "  o => Labeled index  4\nDone\n";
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
  // An "e" curve leaves the mesh straight; a later read is curved again.
  s.curves = {"  1  2  0.5  0.0  0.0  0.0  0.0  C", "  3  1  0.5  0.0  0.0  0.0  0.0  e"};
  {
    log_capture log;
    mesh_t m;
    read(put("e.rea", rea_text(s)), m);
    EXPECT_EQ(m.curve.size, 0);
    EXPECT_NE(log.finish().find("*** WARNING: Curve type: s, e are not supported, treating "
                                "mesh as non-curved.  ***"),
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

TEST_F(Rea, BadFilesStopNamingTheFile) {
  rea_spec_t s;
  s.els = box_elements(2, 1, 1);
  const std::string good = rea_text(s);
  struct case_t {
    const char* what;
    std::string text;
    std::string msg;  // "@" stands for the file name
  };
  rea_spec_t edge = s;
  edge.curves = {"  9  1  0.5  0.0  0.0  0.0  0.0  C"};
  rea_spec_t cel = s;
  cel.curves = {"  1  3  0.5  0.0  0.0  0.0  0.0  C"};
  rea_spec_t partner = s;
  partner.bcs = {{{"P", {3, 1}}}};
  rea_spec_t pface = s;
  pface.bcs = {{{"P", {2, 7}}}};
  rea_spec_t turned = s;  // element 1's y-min face against element 2's x-min face
  turned.bcs = {{{"P", {2, 4}}}};
  rea_spec_t dim = s;
  dim.gdim = 4;
  const std::vector<case_t> cases = {
      {"cut short", good.substr(0, good.size() / 2), "Error while reading @"},
      {"edge 9", rea_text(edge), "Invalid edge number 9 in @"},
      {"curve element 3", rea_text(cel), "Invalid element number 3 in @"},
      {"partner 3", rea_text(partner), "Periodic partner of element 1 face 1 outside the mesh in @"},
      {"partner face 7", rea_text(pface),
       "Periodic partner of element 1 face 1 outside the mesh in @"},
      {"partner turned", rea_text(turned),
       "Periodic partner of element 1 face 1 does not match across one translation in @"},
      {"gdim 4", rea_text(dim), "Invalid dimension in @"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = put("bad.rea", c.text);
    std::string msg = c.msg;
    msg.replace(msg.find('@'), 1, p);
    mesh_t m;
    EXPECT_FATAL(read(p, m), msg);
  }
  mesh_t m;
  EXPECT_FATAL(read(path("missing.rea"), m), "File does not exist: " + path("missing.rea"));
  int32_t other = 0;
  EXPECT_FATAL(read(put("x.rea", good), other), "Invalid output data");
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
  const std::string dir = nek_data_dir();
  if (dir.empty()) GTEST_SKIP() << "VORK_TEST_DATA not set";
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

  // The same case as a session record: parameters and codes.
  rea_t rea;
  read(dir + "kov.rea", rea);
  EXPECT_EQ(rea.params.size(), 118u);
  EXPECT_EQ(rea.params[0], 1.0);
  EXPECT_EQ(rea.cbc[0], "P  ");
  EXPECT_EQ(rea.cbc[3], "v  ");
}
