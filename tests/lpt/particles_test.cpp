/*
 * Builds particle sets from plain arrays and checks what init stores, what it fills with zeros,
 * which inputs it rejects, and what free clears or keeps. The init cases form a table: each row
 * builds a fresh set and then either expects a fatal message or passes the set to its own check.
 * Every successful build must also give all listed vectors the length n.
 */
#include "common/particles.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;

// The size checks cover just what is listed here, so a vector added to particles_t has to be added
// here too, along with the count of 23 below. The pointers refer into p and are valid only while
// it lives.
std::vector<const vector_t*> all_vectors(const particles_t& p) {
  return {&p.x,       &p.y,       &p.z,       &p.u,       &p.v,       &p.w,
          &p.dx_lag1, &p.dy_lag1, &p.dz_lag1, &p.dx_lag2, &p.dy_lag2, &p.dz_lag2,
          &p.ax,      &p.ay,      &p.az,      &p.d,       &p.rho,     &p.ax_lag1,
          &p.ay_lag1, &p.az_lag1, &p.ax_lag2, &p.ay_lag2, &p.az_lag2};
}

vec values(const vector_t& v) { return vec(v.x(), v.x() + v.size()); }

}  // namespace

TEST(ParticleSet, InitCases) {
  const vec x4{0.1, 0.2, 0.3, 0.4}, y4{1.1, 1.2, 1.3, 1.4}, z4{2.1, 2.2, 2.3, 2.4}, z3{1, 2, 3};
  const vec u4{5, 6, 7, 8}, v4{-1, -2, -3, -4}, w4{9, 9, 9, 9}, d4{1e-3, 2e-3, 3e-3, 4e-3};
  const vec rho4{1000, 1100, 1200, 1300}, u3{1, 2, 3};
  const vec zeros(4, 0.0);
  // A row uses either error or check. Rows with an error leave check empty, and the loop moves on
  // before calling it, since calling an empty std::function throws.
  struct case_t {
    const char* name;
    std::function<void(particles_t&)> build;
    const char* error;  // null: the build succeeds
    std::function<void(const particles_t&)> check;
  };
  const case_t cases[] = {
      {"lengths 4, 4, 3", [&](particles_t& p) { p.init(x4, y4, z3, 3); },
       "particle coordinate arrays must have the same size", nullptr},
      {"y shorter", [&](particles_t& p) { p.init(x4, z3, z4, 3); },
       "particle coordinate arrays must have the same size", nullptr},
      {"d without rho",
       [&](particles_t& p) { p.init(x4, y4, z4, 3, u4, v4, w4, d4, std::nullopt); },
       "particle diameter and density must both be provided", nullptr},
      {"rho without d",
       [&](particles_t& p) {
         // The empty optionals hold the places of u, v, w and d, so that rho4 arrives as the
         // density.
         p.init(x4, y4, z4, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, rho4);
       },
       "particle diameter and density must both be provided", nullptr},
      {"u of another length", [&](particles_t& p) { p.init(x4, y4, z4, 3, u3, v4, w4); },
       "particle arrays must have the same size as the coordinates", nullptr},
      {"u and v without w", [&](particles_t& p) { p.init(x4, y4, z4, 2, u4, v4); }, nullptr,
       [&](const particles_t& p) {
         // An incomplete velocity is dropped as a whole: u4 and v4 were given, yet all three
         // components are zero.
         EXPECT_EQ(values(p.u), zeros);
         EXPECT_EQ(values(p.v), zeros);
         EXPECT_EQ(values(p.w), zeros);
         // There is one history level fewer than the time order: order 2 gives 1, order 3 gives 2
         // and order 1 gives 0.
         EXPECT_EQ(p.nlag, 1);
       }},
      {"everything given", [&](particles_t& p) { p.init(x4, y4, z4, 3, u4, v4, w4, d4, rho4); },
       nullptr,
       [&](const particles_t& p) {
         EXPECT_EQ(p.n, 4);
         EXPECT_EQ(p.n_global, 4);
         EXPECT_EQ(p.time_order, 3);
         EXPECT_EQ(p.nlag, 2);
         EXPECT_TRUE(p.has_properties);
         EXPECT_EQ(values(p.x), x4);
         EXPECT_EQ(values(p.y), y4);
         EXPECT_EQ(values(p.z), z4);
         EXPECT_EQ(values(p.u), u4);
         EXPECT_EQ(values(p.v), v4);
         EXPECT_EQ(values(p.w), w4);
         EXPECT_EQ(values(p.d), d4);
         EXPECT_EQ(values(p.rho), rho4);
         // Ids count from 1, not from 0.
         EXPECT_EQ(p.ids, (std::vector<int32_t>{1, 2, 3, 4}));
         for (const vector_t* a : {&p.ax, &p.az_lag2, &p.dx_lag1, &p.dz_lag2, &p.ay_lag1})
           EXPECT_EQ(values(*a), zeros);
       }},
      {"neither d nor rho", [&](particles_t& p) { p.init(x4, y4, z4, 1); }, nullptr,
       [&](const particles_t& p) {
         // Diameter and density still exist at full length, filled with zeros, so only this flag
         // tells that none were given.
         EXPECT_FALSE(p.has_properties);
         EXPECT_EQ(values(p.d), zeros);
         EXPECT_EQ(values(p.rho), zeros);
         EXPECT_EQ(p.nlag, 0);
       }},
      {"empty arrays", [&](particles_t& p) { p.init(vec{}, vec{}, vec{}, 3); }, nullptr,
       [&](const particles_t& p) {
         EXPECT_EQ(p.n, 0);
         EXPECT_EQ(p.n_global, 0);
         EXPECT_TRUE(p.ids.empty());
         for (const vector_t* a : all_vectors(p)) EXPECT_EQ(a->size(), 0);
       }},
      {"a second init restarts",
       [&](particles_t& p) {
         p.init(x4, y4, z4, 3, u4, v4, w4, d4, rho4);
         p.ax.x()[2] = 7.0;
         // Shorter than the first set and without velocity, diameter or density, so values kept
         // from the first init would show up as wrong lengths, a nonzero u or a flag still set.
         p.init(vec{3.0, 4.0}, vec{0.0, 0.0}, vec{1.0, 1.0}, 2);
       },
       nullptr,
       [&](const particles_t& p) {
         EXPECT_EQ(p.n, 2);
         EXPECT_EQ(p.ids, (std::vector<int32_t>{1, 2}));
         EXPECT_FALSE(p.has_properties);
         EXPECT_EQ(values(p.x), (vec{3.0, 4.0}));
         for (const vector_t* a : all_vectors(p)) EXPECT_EQ(a->size(), 2);
         EXPECT_EQ(values(p.ax), (vec{0.0, 0.0}));
         EXPECT_EQ(values(p.u), (vec{0.0, 0.0}));
       }},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    particles_t p;
    if (c.error != nullptr) {
      EXPECT_FATAL(c.build(p), c.error);
      continue;
    }
    c.build(p);
    EXPECT_EQ(all_vectors(p).size(), 23u);
    // The lag vectors have length n at every time order, even at order 1, where nlag is 0.
    for (const vector_t* a : all_vectors(p)) EXPECT_EQ(a->size(), p.n);
    EXPECT_EQ(p.ids.size(), static_cast<std::size_t>(p.n));
    c.check(p);
  }
}

TEST(ParticleSet, FreeKeepsSettings) {
  particles_t p;
  // free must work on a set that was never built, and again on one already freed, as at the end of
  // this test.
  p.free();  // never built
  p.init(vec{1.0}, vec{2.0}, vec{3.0}, 3, std::nullopt, std::nullopt, std::nullopt, vec{0.1},
         vec{2.0});
  p.sync(1);  // no device: nothing changes
  EXPECT_EQ(values(p.x), vec{1.0});
  p.free();
  EXPECT_EQ(p.n, 0);
  EXPECT_EQ(p.n_global, 0);
  EXPECT_TRUE(p.ids.empty());
  for (const vector_t* a : all_vectors(p)) EXPECT_EQ(a->size(), 0);
  // free drops the particles and their storage, but the order, the number of history levels and
  // the property flag outlive it.
  EXPECT_EQ(p.time_order, 3);
  EXPECT_EQ(p.nlag, 2);
  EXPECT_TRUE(p.has_properties);
  p.free();
}
