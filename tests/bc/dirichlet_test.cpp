// The four strong conditions: one table over type x strong flag, case-file values and
// constants, the moving wall and the missing-key and short-array stops.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/dirichlet.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/zero_dirichlet.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;
using vork::test::entries;

namespace {

// Two elements along x at lx = 3; element 1's facet 0 is the face x = 1 it shares with
// element 0, so the default mask holds the copies of element 0 as well. The registries are
// fresh, with the mesh-velocity fields registered when asked.
struct Dirichlet : ::testing::Test {
  void SetUp() override {
    box.build(2, 1, 1, 3);
    vork_registry.init();
    vork_const_registry.init();
  }
  void TearDown() override {
    vork_registry.free();
    vork_const_registry.free();
  }
  void register_mesh_velocity() {
    const char* names[3] = {"wm_x", "wm_y", "wm_z"};
    for (int c = 0; c < 3; ++c) {
      vork_registry.add_field(box.ch.dof, names[c]);
      field_t& f = vork_registry.get_field_by_name(names[c]);
      for (int32_t p = 0; p < f.size(); ++p) f.x()[p] = 100.0 * (c + 1) + p;
    }
  }
  std::vector<double> filled(double v) const { return std::vector<double>(box.n(), v); }
  bc_box box;
};

// The shared face x = 1: points (2, j, k) of element 0 and (0, j, k) of element 1.
std::set<int32_t> shared_face() {
  std::set<int32_t> s;
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t j = 0; j < 3; ++j) {
      s.insert(2 + 3 * j + 9 * k);
      s.insert(27 + 3 * j + 9 * k);
    }
  return s;
}

}  // namespace

TEST_F(Dirichlet, TypesTimesStrongFlag) {
  struct kind {
    const char* name;
    const char* json;
    std::array<double, 3> vec;    // the values a strong vector pass leaves
    std::optional<double> sca;    // the value a strong scalar pass leaves (none: unchanged)
  };
  const kind kinds[] = {
      {"dirichlet", R"({"value": 2.0})", {2, 2, 2}, 2.0},
      {"zero_dirichlet", "{}", {0, 0, 0}, 0.0},
      {"no_slip", R"({"moving": false})", {0, 0, 0}, 0.0},
      {"inflow", R"({"value": [1.0, 2.0, 3.0]})", {1, 2, 3}, std::nullopt},
  };
  register_mesh_velocity();  // present, but not used without "moving"
  for (const kind& k : kinds)
    for (const std::optional<bool> strong : {std::optional<bool>{}, std::optional<bool>{true},
                                             std::optional<bool>{false}}) {
      SCOPED_TRACE(std::string(k.name) + " strong " +
                   (strong ? (*strong ? "true" : "false") : "absent"));
      std::unique_ptr<bc_t> bc;
      const std::string n = k.name;
      if (n == "dirichlet") bc = std::make_unique<dirichlet_t>();
      if (n == "zero_dirichlet") bc = std::make_unique<zero_dirichlet_t>();
      if (n == "no_slip") bc = std::make_unique<no_slip_t>();
      if (n == "inflow") bc = std::make_unique<inflow_t>();
      json_file js = json_file::parse(k.json);
      bc->init(box.coef, js);
      bc->mark_facet(0, 1);
      bc->finalize();
      const std::set<int32_t> masked = shared_face();
      ASSERT_EQ(entries(bc->msk), std::vector<int32_t>(masked.begin(), masked.end()));

      auto x = filled(9), y = filled(9), z = filled(9), s = filled(9);
      bc->apply_vector(x.data(), y.data(), z.data(), box.n(), nullptr, strong);
      bc->apply_scalar(s.data(), box.n(), nullptr, strong);
      const bool acts = strong.value_or(true);
      for (int32_t p = 0; p < box.n(); ++p) {
        const bool m = acts && masked.count(p) > 0;
        EXPECT_EQ(x[p], m ? k.vec[0] : 9.0) << p;
        EXPECT_EQ(y[p], m ? k.vec[1] : 9.0) << p;
        EXPECT_EQ(z[p], m ? k.vec[2] : 9.0) << p;
        EXPECT_EQ(s[p], m && k.sca ? *k.sca : 9.0) << p;
      }
    }
}

// With only facets the value reaches the marked facet's own points only.
TEST_F(Dirichlet, OnlyFacetsKeepsToTheMarkedFacet) {
  dirichlet_t bc;
  bc.init_from_components(box.coef, 5.0);
  bc.mark_facet(0, 1);
  bc.finalize(true);
  auto x = filled(0);
  bc.apply_scalar(x.data(), box.n());
  for (int32_t p = 0; p < box.n(); ++p)
    EXPECT_EQ(x[p], p >= 27 && shared_face().count(p) ? 5.0 : 0.0) << p;
  // set_value changes the next application, not the mask.
  bc.set_value(-1.0);
  bc.apply_scalar(x.data(), box.n());
  EXPECT_EQ(x[27], -1.0);
  EXPECT_EQ(x[2], 0.0);
}

TEST_F(Dirichlet, CaseFileValues) {
  vork_const_registry.add_real_scalar(4.5, "wall_value");
  vork_const_registry.add_vector(3, "inlet_velocity");
  vork_const_registry.get_vector_by_name("inlet_velocity") = 7.0;
  struct row {
    const char* json;
    double dirichlet;
  };
  for (const row& r : {row{R"({"value": 3.25})", 3.25}, row{R"({"value": "wall_value"})", 4.5}}) {
    dirichlet_t d;
    json_file js = json_file::parse(r.json);
    d.init(box.coef, js);
    EXPECT_EQ(d.value, r.dirichlet) << r.json;
  }
  struct irow {
    const char* json;
    std::array<double, 3> value;
  };
  for (const irow& r : {irow{R"({"value": [1.0, 2.0, 3.0, 4.0]})", {1, 2, 3}},
                        irow{R"({"value": "inlet_velocity"})", {7, 7, 7}}}) {
    inflow_t in;
    json_file js = json_file::parse(r.json);
    in.init(box.coef, js);
    EXPECT_EQ(in.value, r.value) << r.json;
  }
}

TEST_F(Dirichlet, Stops) {
  const std::function<void()> cases[] = {
      [&] {
        dirichlet_t d;
        json_file js = json_file::parse("{}");
        d.init(box.coef, js);
      },
      [&] {
        inflow_t in;
        json_file js = json_file::parse("{}");
        in.init(box.coef, js);
      },
  };
  for (const auto& c : cases) EXPECT_FATAL(c(), "Parameter value missing from the case file");
  // A velocity of fewer than three entries is refused before it is read.
  for (const char* list : {"[1.0,2.0]", "[]"}) {
    inflow_t in;
    json_file js = json_file::parse(std::string(R"({"value": )") + list + "}");
    EXPECT_FATAL(in.init(box.coef, js),
                 "Parameter value of inflow_t needs three entries (u, v, w): Parameter value is " +
                     std::string(list) + ", but must be 3 numbers (u, v, w)");
  }
  no_slip_t wall;
  json_file js = json_file::parse(R"({"moving": true})");
  EXPECT_FATAL(wall.init(box.coef, js),
               "Velocity BC 'no_slip' with moving: true is found, but ALE is not activated in "
               "case file.");
}

// A moving wall copies the mesh velocity at every masked point and zeroes nothing.
TEST_F(Dirichlet, MovingWallCopiesMeshVelocity) {
  register_mesh_velocity();
  no_slip_t wall;
  json_file js = json_file::parse(R"({"moving": true})");
  wall.init(box.coef, js);
  EXPECT_TRUE(wall.moving);
  wall.mark_facet(0, 1);
  wall.finalize();
  auto x = filled(9), y = filled(9), z = filled(9);
  wall.apply_vector(x.data(), y.data(), z.data(), box.n());
  const std::set<int32_t> masked = shared_face();
  for (int32_t p = 0; p < box.n(); ++p) {
    const bool m = masked.count(p) > 0;
    EXPECT_EQ(x[p], m ? 100.0 + p : 9.0) << p;
    EXPECT_EQ(y[p], m ? 200.0 + p : 9.0) << p;
    EXPECT_EQ(z[p], m ? 300.0 + p : 9.0) << p;
  }
  // A weak pass leaves everything as it is.
  auto w = filled(9);
  wall.apply_vector(w.data(), w.data(), w.data(), box.n(), nullptr, false);
  EXPECT_EQ(w, filled(9));
  // free drops the references (the registry keeps the fields); moving keeps its value.
  wall.free();
  EXPECT_EQ(wall.wm_x, nullptr);
  EXPECT_TRUE(vork_registry.field_exists("wm_x"));
}
