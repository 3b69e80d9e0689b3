// The base shapes from the manager's set-up: linear across a slab periodic in y and z, zero
// on the other bodies and on edges shared with fixed zones, bounded by 0 and 1, the fluid's
// h1 and h2 given back; and per path (Laplace, user hook, import) its log lines and files in
// the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ale/ale_shape_fixture.hpp"

using namespace vork;

namespace {

using shape_box = test::ale_case_box<ale_manager_t>;

// Body "a" on zone 1 moving, zone 2 fixed (or a second body "b" there), gain 0; `extra`
// merges into "case.fluid.ale".
json_file shape_case(bool two_bodies, const std::string& extra = "{}",
                     const std::string& fixed = "[2]") {
  // Both bodies share this block. The linear profiles expected in LaplaceValues rest on the gain
  // of 0, because 1 - x / 2 solves the problem only for a uniform coefficient.
  const std::string stiff =
      R"("stiff_geom": {"type": "cheap_dist", "gain": 0.0, "decay_profile": "gaussian",
                        "stiff_dist": 0.5})";
  const std::string a = R"({"name": "a", "zone_indices": [1], )" + stiff + "}";
  const std::string b = R"({"name": "b", "zone_indices": [2], )" + stiff + "}";
  // `fixed` has an effect only with one body. With two, zone 2 moves as well and joins zone 1 in a
  // single condition.
  const std::string bcs =
      two_bodies ? R"([{"type": "no_slip", "zone_indices": [1, 2], "moving": true}])"
                 : R"([{"type": "no_slip", "zone_indices": [1], "moving": true},
                       {"type": "no_slip", "zone_indices": )" + fixed + "}]";
  json_file c = json_file::parse(R"({"case": {"fluid": {"boundary_conditions": )" + bcs +
                                 R"(, "ale": {"enabled": true, "solver":
                                 {"absolute_tolerance": 1e-12}, "bodies": [)" + a +
                                 (two_bodies ? ", " + b : std::string()) + "]}}}}");
  // merge_patch merges objects key by key but replaces arrays whole. A "solver" patch therefore
  // keeps absolute_tolerance, while a patch of "bodies" has to give the complete list, as the
  // import row below does.
  c["case"]["fluid"]["ale"].merge_patch(json_file::parse(extra));
  return c;
}

// Gives h1 and h2 a different value at each index, for example 1.003 and 0.497 at index 3, so that
// a later memcmp notices values that were shifted, swapped or left over from the solve.
void fill_h(coef_t& coef) {
  for (std::size_t i = 0; i < coef.h1.size(); ++i) {
    coef.h1[i] = 1.0 + 1e-3 * static_cast<double>(i);
    coef.h2[i] = 0.5 - 1e-3 * static_cast<double>(i);
  }
}

// Base-shape hook that sets constants, 0.25 for the first body and 0.5 for the second. A Laplace
// solve running from 1 to 0 would not return these, so finding them proves the hook's result was
// kept.
void quarter_shapes(void* data, const time_state_t&) {
  auto* d = static_cast<ale_base_shapes_data_t*>(data);
  for (int32_t b = 0; b < d->nbodies; ++b) d->phi[b] = 0.25 * (b + 1);
}

}  // namespace

TEST(BaseShape, LaplaceValues) {
  const test::scratch_dir dir("ale_shape");
  const std::string slab = test::write_slab_mesh(dir, 2);
  const test::cwd_scope cwd(dir.path());
  {
    SCOPED_TRACE("slab, one body: 1 - x / 2, h1 and h2 given back");
    shape_box box([&](mesh_t& m) { test::read_mesh(m, slab); }, 4);
    fill_h(box.coef);
    // Copied before init, because the solve borrows coef's arrays for its own coefficients and has
    // to put the old values back.
    const std::vector<double> h1(box.coef.h1.begin(), box.coef.h1.end());
    const std::vector<double> h2(box.coef.h2.begin(), box.coef.h2.end());
    box.init(shape_case(false));
    const field_t& phi = box.ale.phi[0];
    for (int32_t i = 0; i < phi.size(); ++i)
      ASSERT_NEAR(phi.x()[i], 1.0 - box.ch.dof.x[i] / 2.0, 1e-8) << i;
    // memcmp asks for identical bits: recomputing h1 to within rounding would not pass.
    EXPECT_EQ(0, std::memcmp(h1.data(), box.coef.h1.data(), h1.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(h2.data(), box.coef.h2.data(), h2.size() * sizeof(double)));
    EXPECT_FALSE(box.coef.ifh2);
    EXPECT_FALSE(box.ale.phi_total.allocated());
  }
  {
    SCOPED_TRACE("slab, two bodies: each zero on the other");
    shape_box box([&](mesh_t& m) { test::read_mesh(m, slab); }, 4);
    box.init(shape_case(true));
    // The two shapes mirror each other, for example 0.75 and 0.25 at x = 0.5. The zero on the
    // other body's face is a boundary value, so it is compared exactly, apart from the 1e-8
    // allowed to solved values.
    for (int32_t i = 0; i < box.ch.dof.size(); ++i) {
      const double x = box.ch.dof.x[i];
      const double a = box.ale.phi[0].x()[i], b = box.ale.phi[1].x()[i];
      ASSERT_NEAR(a, 1.0 - x / 2.0, 1e-8);
      ASSERT_NEAR(b, x / 2.0, 1e-8);
      if (x == 0.0) ASSERT_EQ(b, 0.0);
      if (x == 2.0) ASSERT_EQ(a, 0.0);
    }
  }
  {
    SCOPED_TRACE("box: an edge shared with a fixed zone is 0, 0 <= phi <= 1");
    shape_box box([](mesh_t& m) { test::vmsh_box_mesh(m, 2, 2, 2); }, 4);
    // Zone 1 is the face x = 0 and the fixed zone 3 the face y = 0, so they meet in an edge; the
    // slab's two zones lie opposite each other and cannot show this conflict.
    box.init(shape_case(false, "{}", "[3]"));
    int32_t edge = 0, body = 0;
    for (int32_t i = 0; i < box.ch.dof.size(); ++i) {
      const double v = box.ale.phi[0].x()[i];
      // The slack of 1e-9 is for interior nodes, whose values come from an iterative solve; nodes
      // on the body's face are compared exactly below.
      ASSERT_GE(v, -1e-9);
      ASSERT_LE(v, 1.0 + 1e-9);
      if (box.ch.dof.x[i] != 0.0) continue;
      if (box.ch.dof.y[i] == 0.0) {
        ++edge;
        ASSERT_EQ(v, 0.0);
      } else {
        ++body;
        ASSERT_EQ(v, 1.0);
      }
    }
    // Without these counts a mesh with no node at x = 0 would pass without testing anything on the
    // face.
    EXPECT_GT(edge, 0);
    EXPECT_GT(body, 0);
  }
}

TEST(BaseShape, FilesAndLogsPerPath) {
  const test::scratch_dir dir("ale_shape_files");
  const std::string slab = test::write_slab_mesh(dir, 2);
  const test::cwd_scope cwd(dir.path());
  std::vector<double> solved;  // phi of the first row, for the import
  struct row {
    const char* what;
    bool two_bodies;
    std::string extra;
    bool user;
    std::vector<std::string> lines;    // lines of the log, in this order
    std::vector<std::string> absent;   // lines the log must not hold
    std::vector<std::string> files;    // the directory afterwards
  };
  const std::string took = "   Laplace solve for 'a' took ";
  // Order matters: the checks below pick rows by index (0, 1 and 3), and the import row reads the
  // file that row 0 has copied. Add new rows at the end.
  const std::vector<row> rows = {
      {"Laplace, one body", false, "{}", false,
       {" Solving laplace for body: a"},
       {"   phi_total.fld saved."},
       {"phi_a0.f00000", "phi_a0.nek5000"}},
      {"Laplace, two bodies, stiffness", true, R"({"solver": {"output_stiffness": true}})", false,
       {"      phi_b.fld saved.", "   phi_total.fld saved."},
       {},
       {"phi_a0.f00000", "phi_a0.nek5000", "phi_b0.f00000", "phi_b0.nek5000",
        "phi_total0.f00000", "phi_total0.nek5000", "stiffness0.f00000", "stiffness0.nek5000"}},
      {"user hook, two bodies", true, R"({"solver": {"output_stiffness": true}})", true,
       {"   Using user-defined base shapes (skipping Laplace solve)", "   phi_a.fld saved.",
        "   phi_b.fld saved.", "  phi_total.fld saved."},
       {" Solving laplace for body: a"},
       {"phi_a0.f00000", "phi_a0.nek5000", "phi_b0.f00000", "phi_b0.nek5000",
        "phi_total0.f00000", "phi_total0.nek5000"}},
      {"import", false,
       R"({"solver": {"import_base_shape": true},
           "bodies": [{"name": "a", "zone_indices": [1],
                       "base_shape_import_file": "../saved/phi_a0.f00000"}]})",
       false,
       {"Importing ALE base shapes (skipping Laplace solve)...",
        "   Loaded: ../saved/phi_a0.f00000 for body: a"},
       {"Starting base mesh motion solve ..."},
       {}},
      {"no output", false, R"({"solver": {"output_base_shape": false}})", false,
       {" Solving laplace for body: a"}, {"      phi_a.fld saved."}, {}},
  };
  // A sibling of the run directories, so that the import row's "../saved/phi_a0.f00000" resolves
  // from run3.
  std::filesystem::create_directory(dir.path() / "saved");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const row& r = rows[k];
    SCOPED_TRACE(r.what);
    // One directory per row keeps the listing in files_in free of files from earlier rows.
    const std::filesystem::path run = dir.path() / ("run" + std::to_string(k));
    std::filesystem::create_directory(run);
    const test::cwd_scope in_run(run);
    shape_box box([&](mesh_t& m) { test::read_mesh(m, slab); }, 3);
    if (r.user) box.user.ale_base_shapes = &quarter_shapes;
    fill_h(box.coef);
    // Starts as true so that the two outcomes can be told apart: a solve leaves it false, the hook
    // and import paths leave it true.
    box.coef.ifh2 = true;
    const std::vector<double> h1(box.coef.h1.begin(), box.coef.h1.end());
    const std::string log = box.init(shape_case(r.two_bodies, r.extra));
    const std::vector<std::string> got = test::lines_from(log, "Initializing ALE");
    auto at = got.begin();
    for (const std::string& l : r.lines) {
      // The search resumes at the last hit, which enforces the order while allowing other lines in
      // between. Once a line is missing, `at` stays at the end and the lines after it fail too.
      at = std::find(at, got.end(), l);
      EXPECT_TRUE(at != got.end()) << l << "\n" << log;
    }
    for (const std::string& a : r.absent) EXPECT_FALSE(test::has_block(got, {a})) << a;
    // The files wait until the whole set-up has passed.
    EXPECT_TRUE(test::files_in(run).empty());
    box.ale.write_set_up_outputs("");
    EXPECT_EQ(test::files_in(run), r.files);
    // Rows 0, 1 and 4 solve; row 2 uses the hook, and row 3 is recognised by the word "import" in
    // its patch.
    const bool laplace = !r.user && r.extra.find("import") == std::string::npos;
    int32_t timing = 0, saved = 0;
    for (const std::string& l : got) {
      // rfind at position 0 is a prefix test. The elapsed time varies from run to run, so only the
      // layout is checked: 11 characters for the number, then the 4 of " (s)".
      if (l.rfind(took, 0) == 0) {
        ++timing;
        EXPECT_EQ(l.size(), took.size() + 11 + 4) << l;
        EXPECT_EQ(l.substr(took.size() + 11), " (s)");
      }
      if (l.find("saved.") != std::string::npos) ++saved;
    }
    // `took` names body 'a', so the two-body solve also counts 1.
    EXPECT_EQ(timing, laplace ? 1 : 0);
    if (r.files.empty()) EXPECT_EQ(saved, 0);
    // coef untouched without a solve; given back with ifh2 off after one.
    EXPECT_EQ(box.coef.ifh2, !laplace);
    EXPECT_EQ(0, std::memcmp(h1.data(), box.coef.h1.data(), h1.size() * sizeof(double)));

    const field_t& phi = box.ale.phi[0];
    if (k == 0) {
      // Double precision, in the pressure slot: the sample reads back bit for bit.
      std::ifstream head(run / "phi_a0.f00000");
      std::string word;
      // Reading twice into the same variable keeps the header's second word, the number of bytes
      // per real.
      head >> word >> word;
      EXPECT_EQ(word, "8");
      const fld_file_data_t d = test::read_fld_sample("phi_a0.fld");
      ASSERT_EQ(d.p.size(), phi.size());
      EXPECT_EQ(0, std::memcmp(d.p.x(), phi.x(), sizeof(double) * phi.size()));
      solved.assign(phi.x(), phi.x() + phi.size());
      // Row 3 imports this copy, and `solved` holds the values it must reproduce.
      std::filesystem::copy_file(run / "phi_a0.f00000", dir.path() / "saved/phi_a0.f00000");
    }
    if (k == 1) {
      const fld_file_data_t d = test::read_fld_sample("phi_total0.fld");
      ASSERT_EQ(d.p.size(), phi.size());
      // The total is the plain sum of the bodies' shapes. Exact equality is fair because the
      // sample keeps full double precision.
      for (int32_t i = 0; i < phi.size(); ++i)
        ASSERT_EQ(d.p.x()[i], phi.x()[i] + box.ale.phi[1].x()[i]);
    }
    // 0.25 * (1 + 1) from quarter_shapes, for the second body.
    if (r.user) EXPECT_EQ(box.ale.phi[1].x()[0], 0.5);
    if (k == 3) {
      ASSERT_EQ(solved.size(), static_cast<std::size_t>(phi.size()));
      EXPECT_EQ(0, std::memcmp(solved.data(), phi.x(), sizeof(double) * phi.size()));
    }
  }
}

TEST(BaseShape, UnconvergedSolveWarns) {
  const test::scratch_dir dir("ale_shape_warn");
  const std::string slab = test::write_slab_mesh(dir, 2);
  const test::cwd_scope cwd(dir.path());
  const std::string warning =
      "*** WARNING: ALE: Laplace solve for body 'a' stopped after ";
  // A single iteration cannot reach 1e-12, so the limited run must warn; the other run uses the
  // same case without the limit and must stay silent.
  for (const bool limited : {true, false}) {
    SCOPED_TRACE(limited ? "max_iterations 1" : "converged");
    shape_box box([&](mesh_t& m) { test::read_mesh(m, slab); }, 3);
    const std::string log = box.init(
        shape_case(false, limited ? R"({"solver": {"max_iterations": 1}})" : "{}"));
    // The message is matched in two pieces, since the text between them varies with the solve. The
    // tolerance printed is the absolute_tolerance set in shape_case, which the patch leaves in
    // place.
    EXPECT_EQ(log.find(warning) != std::string::npos, limited) << log;
    EXPECT_EQ(log.find("above the tolerance 1.000000E-12") != std::string::npos, limited);
    // Broader than the first check: a converged set-up may log no warning of any kind.
    EXPECT_EQ(log.find("WARNING") != std::string::npos, limited) << log;
  }
}
