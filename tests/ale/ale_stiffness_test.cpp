// The mesh stiffness of the base-shape solve on a 2 x 2 x 2 box: 1 + the gain on a body's
// surface for both profiles, 1 far away, the larger of two contributions rather than their
// sum, no softening by a negative gain, cylinders without z; h2 and ifh2 cleared.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ale/ale_fixture.hpp"
#include "ale/ale_rigid_kinematics.hpp"
#include "ale/ale_stiffness.hpp"
#include "sem/coef.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;

namespace {

struct stiff_box : test::labeled_box_coef {
  stiff_box() : labeled_box_coef(2, 2, 2, 4) {}
};

ale_body_t body(const char* name, const char* type, const char* profile, double gain,
                std::vector<int32_t> zones = {}, vec3_t center = {}, double length = 0.1,
                double cutoff = 9.0) {
  ale_body_t b;
  b.name = name;
  b.zone_indices = std::move(zones);
  b.stiff_geom.type = type;
  b.stiff_geom.decay_profile = profile;
  b.stiff_geom.gain = gain;
  b.stiff_geom.center = center;
  b.stiff_geom.radius = length;
  b.stiff_geom.stiff_dist = length;
  b.stiff_geom.cutoff_coef = cutoff;
  return b;
}

bool at(double a, double b) { return std::abs(a - b) < 1e-12; }

}  // namespace

TEST(MeshStiffness, ProfilesAndCombination) {
  // expected(x, y, z) returns the value h1 must take at the point, or a negative number
  // where the case makes no claim.
  struct row {
    const char* what;
    std::vector<ale_body_t> bodies;
    std::function<double(double, double, double)> expected;
  };
  const std::vector<row> rows = {
      {"gaussian: 1 + G on the surface, 1 away",
       {body("a", "cheap_dist", "gaussian", 2.0, {1})},
       [](double x, double, double) { return x == 0.0 ? 3.0 : (x >= 1.0 ? 1.0 : -1.0); }},
      {"tanh: 1 + G on the surface, 1 away",
       {body("a", "cheap_dist", "tanh", 2.0, {1}, {}, 0.1, 3.5)},
       [](double x, double, double) { return x == 0.0 ? 3.0 : (x >= 1.0 ? 1.0 : -1.0); }},
      {"two spheres: the larger, not the sum",
       {body("a", "sphere", "gaussian", 3.0, {}, {0, 0, 0}, 2.0, 1.0),
        body("b", "sphere", "gaussian", 2.0, {}, {2, 2, 2}, 2.0, 1.0)},
       [](double x, double y, double z) {
         if (x == 0 && y == 0 && z == 0) return 4.0;
         if (x == 2 && y == 2 && z == 2) return 3.0;
         return -1.0;
       }},
      {"a negative gain never softens",
       {body("a", "cheap_dist", "gaussian", -2.0, {1}), body("b", "sphere", "tanh", -1.0)},
       [](double, double, double) { return 1.0; }},
      {"a cylinder ignores z",
       {body("a", "cylinder", "gaussian", 2.0, {}, {1, 1, 7})},
       [](double x, double y, double) { return at(x, 1) && at(y, 1) ? 3.0 : -1.0; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    stiff_box box;
    ale_config_t config;
    config.bodies = r.bodies;
    config.nbodies = static_cast<int32_t>(r.bodies.size());
    const int32_t n = box.ch.dof.size();
    for (int32_t i = 0; i < n; ++i) box.coef.h2[i] = 7.0;
    box.coef.ifh2 = true;
    test::log_capture cap;
    compute_stiffness_ale(box.coef, config);
    cap.finish();
    int32_t claimed = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double want = r.expected(box.ch.dof.x[i], box.ch.dof.y[i], box.ch.dof.z[i]);
      EXPECT_GE(box.coef.h1[i], 1.0);
      EXPECT_EQ(box.coef.h2[i], 0.0);
      if (want < 0) continue;
      ++claimed;
      ASSERT_NEAR(box.coef.h1[i], want, 1e-13) << i;
    }
    EXPECT_GT(claimed, 0);
    EXPECT_FALSE(box.coef.ifh2);
  }
}

TEST(MeshStiffness, LogAndUnknownType) {
  stiff_box box;
  ale_config_t config;
  config.bodies = {body("a", "cheap_dist", "gaussian", 1.0, {1}), body("s", "sphere", "tanh", 1.0)};
  config.nbodies = 2;
  test::log_capture cap;
  compute_stiffness_ale(box.coef, config);
  const std::string log = cap.finish();
  EXPECT_TRUE(std::regex_match(log, std::regex("\n Start: cheap dist calculation for body 'a'\n"
                                               "    converged in: 3 passes\n"
                                               "    cheap dist for 'a' took  \\d\\.\\d{4}E[-+]\\d\\d"
                                               " \\(s\\)\n\n")))
      << log;

  // Without a cheap_dist body only the closing blank line is logged.
  config.bodies.erase(config.bodies.begin());
  config.nbodies = 1;
  test::log_capture none;
  compute_stiffness_ale(box.coef, config);
  EXPECT_EQ(none.finish(), "\n");  // the log drops trailing blanks

  config.stiffness_type = "laplace";
  test::log_capture bad;
  EXPECT_FATAL(compute_stiffness_ale(box.coef, config), "ALE Manager: Unknown stiffness type");
}
