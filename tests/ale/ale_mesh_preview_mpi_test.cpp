// The mesh-motion preview in the manager's set-up, on any rank count (every rank count logs
// the same lines): nothing without the key, the files of its output schedule, the integration
// orders, the stop at an inverted element, the normal end after success and the settings it
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ale/ale_piston.hpp"
#include "ale/ale_shape_fixture.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"

using namespace vork;

namespace {

using plain_box = test::ale_case_box<ale_manager_t>;

// The 2 x 2 x 1 labeled box (H = 2 in y) with 3 points per direction.
std::unique_ptr<plain_box> make_box() {
  return std::make_unique<plain_box>([](mesh_t& m) { test::vmsh_box_mesh(m, 2, 2, 1); }, 3);
}

struct preview_finished {};

enum class outcome { returned, finished, stopped };

struct result {
  outcome how = outcome::returned;
  std::string message;  // of a stop
  std::string log;      // rank 0's
};

// The manager set up from `c` with the preview's normal end turned into an exception.
result set_up(plain_box& b, json_file c) {
  b.params = std::move(c);
  test::no_defaults_guard nd(false);
  test::scoped_env env;
  env.clear_log_variables();
  result r;
  test::log_capture log;
  ale_preview_end_handler = [] { throw preview_finished{}; };
  try {
    b.ale.init(b.coef, b.params, b.user, b.chkp);
    // The case set-up runs the armed preview once the whole case is read.
    b.ale.run_mesh_preview();
  } catch (const preview_finished&) {
    r.how = outcome::finished;
  } catch (const fatal_error& e) {
    r.how = outcome::stopped;
    r.message = e.message();
  }
  ale_preview_end_handler = nullptr;
  while (vork_log.depth() > 0) vork_log.end_section();
  r.log = log.finish();
  return r;
}

// The case with body "a" moving by `amplitude` at frequency 1 in y and the preview `preview`
// (JSON text; null: no preview key).
json_file preview_case(const char* preview, double amplitude = 0.1, int32_t time_order = 2) {
  json_file c = test::ale_case(R"({"fluid": {"ale": {"solver": {"output_base_shape": false}}}})");
  json_file& body = c["case"]["fluid"]["ale"]["bodies"][0];
  body["oscillation"]["amplitude"] = json_file::array({0.0, amplitude, 0.0});
  body["oscillation"]["frequency"] = json_file::array({0.0, 1.0, 0.0});
  c["case"]["numerics"]["time_order"] = time_order;
  if (preview != nullptr) c["case"]["fluid"]["ale"]["mesh_preview"] = json_file::parse(preview);
  return c;
}

std::vector<std::string> lines_of(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    const std::size_t first = l.find_first_not_of(' ');
    out.push_back(first == std::string::npos ? std::string() : l.substr(first));
  }
  return out;
}

// The preview files in the working directory, by name.
std::vector<std::string> preview_files() {
  std::vector<std::string> out;
  for (const std::string& f : test::files_in(std::filesystem::current_path()))
    if (f.rfind("mesh_preview", 0) == 0) out.push_back(f);
  return out;
}

std::string data_file(int k) {
  char s[32];
  std::snprintf(s, sizeof s, "mesh_preview0.f%05d", k);
  return s;
}

// A fresh working directory shared by every rank for the scope.
struct shared_cwd {
  std::unique_ptr<test::scratch_dir> dir;
  std::unique_ptr<test::cwd_scope> cwd;
  shared_cwd() {
    if (pe_rank == 0) dir = std::make_unique<test::scratch_dir>("ale_preview");
    cwd = std::make_unique<test::cwd_scope>(test::shared_scratch_name(dir.get()));
  }
  ~shared_cwd() {
    cwd.reset();
    MPI_Barrier(vork_comm);
  }
};

std::string step_line(int32_t step, double t) {
  return std::string(step == 0 ? "Initial Mesh and Mass matrix saved!  Step: "
                               : "Mesh and Mass matrix saved!  Step: ") +
         std::to_string(step) + " | Time:" + fmt_sci(t, 23, 15) +
         (step == 0 ? " | Min Jac: " : " | Min Jac:");
}

// The saved-step lines of the log, each cut before its Jacobian.
std::vector<std::string> step_lines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.find("Mass matrix saved!") != std::string::npos) {
      const std::size_t at = l.find("| Min Jac:") + 10;
      out.push_back(l.substr(0, at + (l.rfind("Initial", 0) == 0 ? 1 : 0)));
    }
  return out;
}

}  // namespace

TEST(MeshPreview, OutcomesAndFiles) {
  struct row {
    const char* what;
    const char* preview;  // null: no key
    double amplitude;
    outcome how;
    std::vector<int32_t> steps;  // the steps written, in file order
    double start, dt;
    int32_t num_steps, output_freq;
  };
  const double H = 2.0;
  const std::vector<row> rows = {
      {"no key", nullptr, 0.1, outcome::returned, {}, 0.0, 0.0, 0, 0},
      {"disabled", R"({"enabled": false})", 0.1, outcome::returned, {}, 0.0, 0.0, 0, 0},
      {"interval below one step",
       R"({"enabled": true, "end_time": 0.005, "dt": 0.01, "output_freq": 1})", 0.1,
       outcome::finished, {0}, 0.0, 0.01, 0, 1},
      {"every third of 7 steps",
       R"({"enabled": true, "start_time": 0.25, "end_time": 1.125, "dt": 0.125,
           "output_freq": 3})",
       0.1, outcome::finished, {0, 3, 6}, 0.25, 0.125, 7, 3},
      {"inverted", R"({"enabled": true, "end_time": 0.25, "dt": 0.01, "output_freq": 100})",
       1.5 * H, outcome::stopped, {0, -1}, 0.0, 0.01, 25, 100},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    shared_cwd cwd;
    auto box = make_box();
    plain_box& b = *box;
    const int32_t n = b.ch.dof.size();
    const double jac0 = glmin(b.coef.jac.data(), n);
    const std::vector<double> B0(b.coef.B.begin(), b.coef.B.end()), y0 = b.ch.dof.y;
    const result got = set_up(b, preview_case(r.preview, r.amplitude));
    EXPECT_EQ(got.how, r.how) << got.message << got.log;
    const std::vector<std::string> log = lines_of(got.log);
    auto has = [&](const std::string& l) { return std::find(log.begin(), log.end(), l) != log.end(); };
    const bool root = pe_rank == 0;

    if (r.how == outcome::returned) {
      EXPECT_EQ(got.log.find("Mesh Preview"), std::string::npos) << got.log;
      EXPECT_TRUE(preview_files().empty());
      EXPECT_NE(b.chkp.ale_wx, nullptr);  // the set-up went on
      EXPECT_EQ(b.ch.dof.y, y0);
      continue;
    }
    std::vector<std::string> names = {"mesh_preview0.nek5000"};
    for (std::size_t k = 0; k < r.steps.size(); ++k) names.push_back(data_file(int(k)));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(preview_files(), names);

    // Step 0: the initial coordinates and B in the pressure slot, in double precision.
    const fld_file_data_t first = test::read_fld_sample("mesh_preview0.fld");
    EXPECT_EQ(first.time, r.start);
    ASSERT_EQ(first.p.size(), n);
    ASSERT_EQ(first.y.size(), n);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(first.p.x()[i], B0[i]) << i;
      ASSERT_EQ(first.y.x()[i], y0[i]) << i;
    }
    if (root) {
      EXPECT_TRUE(has("Executing mesh motion preview...")) << got.log;
      for (const std::string& l :
           {"Start Time : " + fmt_sci(r.start, 23, 15), "dt         : " + fmt_sci(r.dt, 23, 15),
            "Num Steps  :   " + std::to_string(r.num_steps),
            "Output Freq:   " + std::to_string(r.output_freq)})
        EXPECT_TRUE(has(l)) << l << "\n" << got.log;
      EXPECT_TRUE(has(std::string(trim_trailing(step_line(0, r.start) + fmt_sci(jac0, 18, 11)))))
          << got.log;
    }

    if (r.how == outcome::finished) {
      std::vector<std::string> want;
      for (const int32_t s : r.steps) want.push_back(step_line(s, r.start + r.dt * s));
      if (root) {
        EXPECT_EQ(step_lines(log), want) << got.log;
        EXPECT_TRUE(has("Mesh preview complete."));
        EXPECT_TRUE(has("ALE Mesh Preview Finished Successfully."));
      }
      for (std::size_t k = 1; k < r.steps.size(); ++k) {
        const fld_file_data_t d = test::fld_sample(".", "mesh_preview0.fld", int(k));
        EXPECT_EQ(d.time, r.start + r.dt * r.steps[k]);
        EXPECT_EQ(d.y.size(), n);  // the moved mesh in every file
        EXPECT_EQ(d.p.size(), n);
      }
      continue;
    }

    // Inverted: the failing step is written although it is off the schedule, then the stop.
    EXPECT_EQ(got.message, "ALE Mesh Preview Aborted: Negative Jacobian found.");
    EXPECT_LE(glmin(b.coef.jac.data(), n), 0.0);
    const fld_file_data_t failing = test::fld_sample(".", "mesh_preview0.fld", 1);
    const auto step = static_cast<int32_t>(std::lround(failing.time / r.dt));
    EXPECT_GT(step, 0);
    EXPECT_NE(step % 100, 0);
    EXPECT_EQ(failing.time, r.dt * step);
    if (root) {
      const auto at = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("Negative Jacobian detected (", 0) == 0;
      });
      ASSERT_NE(at, log.end()) << got.log;
      const std::string tail = ") at t = " + fmt_sci(failing.time, 23, 15);
      EXPECT_EQ(at->substr(at->size() - tail.size()), tail);
      ASSERT_NE(at + 1, log.end());
      EXPECT_EQ((at + 1)->rfind(step_line(step, failing.time), 0), 0u) << *(at + 1);
    }
  }
}

// time_order 3: the steps integrate with orders 1, 2, 3, 3, as the manager's own steps with
// those orders do.
TEST(MeshPreview, OrdersRiseToTheTimeOrder) {
  const double dt = 0.05;
  std::vector<double> previewed;
  {
    shared_cwd cwd;
    auto box = make_box();
    const result got = set_up(
        *box, preview_case(R"({"enabled": true, "end_time": 0.2, "dt": 0.05, "output_freq": 4})",
                           0.1, 3));
    ASSERT_EQ(got.how, outcome::finished) << got.message;
    previewed = box->ch.dof.y;
  }
  auto stepped = [&](const std::vector<int32_t>& orders) {
    auto box = make_box();
    plain_box& b = *box;
    EXPECT_EQ(set_up(b, preview_case(nullptr, 0.1, 3)).how, outcome::returned);
    time_state_t t{};
    t.dt = dt;
    t.dtlag.fill(dt);
    b.ale.update_mesh_velocity(b.coef, t);
    for (int32_t k = 1; k <= 4; ++k) {
      t.tstep = k;
      t.t = dt * k;
      b.ale.advance_mesh(b.coef, t, orders[k - 1]);
      b.coef.recompute_metrics();
      b.ale.update_mesh_velocity(b.coef, t);
    }
    return b.ch.dof.y;
  };
  EXPECT_EQ(previewed, stepped({1, 2, 3, 3}));
  EXPECT_NE(previewed, stepped({1, 2, 2, 2}));
}

// Settings that give no step count (or a start after the end) stop with a message naming the key, before the preview
// starts.
TEST(MeshPreview, RefusesSettingsWithoutAStepCount) {
  const std::string k = "ALE Mesh Preview: case.fluid.ale.mesh_preview.";
  const struct {
    const char* preview;
    std::string message;
  } rows[] = {
      {R"({"enabled": true, "end_time": 0.1, "dt": 0.01, "output_freq": 0})",
       "Parameter case.fluid.ale.mesh_preview.output_freq is 0, but must be at least 1"},
      {R"({"enabled": true, "end_time": 0.1, "dt": 0.0, "output_freq": 1})",
       "Parameter case.fluid.ale.mesh_preview.dt is 0.0, but must be above 0"},
      {R"({"enabled": true, "end_time": 0.1, "dt": -0.01, "output_freq": 1})",
       "Parameter case.fluid.ale.mesh_preview.dt is -0.01, but must be above 0"},
      {R"({"enabled": true, "end_time": 1.0, "dt": 1e-10, "output_freq": 1})",
       k + "dt gives a step count (end_time - start_time) / dt beyond 32-bit integers"},
      {R"({"enabled": true, "start_time": 1.0, "end_time": 0.5, "dt": 0.1, "output_freq": 1})",
       "Parameter case.fluid.ale.mesh_preview.start_time is 1.0, but must be at most "
       "case.fluid.ale.mesh_preview.end_time"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.preview);
    shared_cwd cwd;
    auto box = make_box();
    const result got = set_up(*box, preview_case(r.preview));
    EXPECT_EQ(got.how, outcome::stopped);
    EXPECT_EQ(got.message, r.message);
    EXPECT_EQ(got.log.find("Executing mesh motion preview"), std::string::npos);
    EXPECT_TRUE(preview_files().empty());
  }
}
