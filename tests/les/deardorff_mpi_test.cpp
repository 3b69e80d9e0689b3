// The Deardorff model on fields of known gradient: the TKE floor, the mixing length in neutral
// and stable stratification, the outputs by name, and its settings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "les/deardorff.hpp"
#include "les/les_fixture.hpp"
#include "support/fatal.hpp"

using namespace vork;
using test::build;
using test::max_error;

namespace {

// The floor the expected TKE uses, double precision's machine epsilon 2^-52: a k of 0 or -1 must
// come back as this value, so the lengths and roots computed from it stay above zero.
constexpr double EPS = 2.220446049250313e-16;

}  // namespace

// Each row must stop the build with exactly its message. The first row breaks two rules at once
// and expects the gravity message, so the length of g has to be checked before extrapolation; the
// second has a valid g and so reaches the extrapolation stop.
TEST(Deardorff, SettingsThatStop) {
  test::simcomp_case box(1, 1, 1, 3);
  struct row {
    const char* json;
    const char* message;
  };
  const std::vector<row> rows = {
      {R"({"T0": 300.0, "g": [0.0, -9.81], "extrapolation": true})",
       "The gravity vector should have 3 components: Parameter g is [0.0,-9.81], but must be 3 "
       "numbers (x, y, z)"},
      {R"({"T0": 300.0, "g": [0.0, 0.0, -9.81], "extrapolation": true})",
       "Extrapolation is not implemented for the Deardorff model."},
      {R"({"T0": 0.0, "g": [0.0, 0.0, -9.81]})",
       "The reference temperature should be positive. Parameter T0 is 0.0, but must be "
       "positive"},
      {R"({"T0": -1.0, "g": [0.0, 0.0, -9.81]})",
       "The reference temperature should be positive. Parameter T0 is -1.0, but must be "
       "positive"},
  };
  for (const auto& r : rows) {
    std::unique_ptr<les_model_t> m;
    EXPECT_FATAL(build(m, box, "deardorff", r.json), r.message);
  }
}

TEST(Deardorff, MixingLengthAndSources) {
  test::simcomp_case box(2, 1, 2, 4, true);
  for (const char* n : {"temperature", "TKE"}) vork_registry.add_field(box.c.fluid->dofmap, n);
  std::unique_ptr<les_model_t> m;
  const std::string log = build(m, box, "deardorff", R"({"T0": 300.0, "g": [0.0, 0.0, -9.81]})");
  if (pe_rank == 0)
    for (const char* line : {"Model : deardorff\n", "Delta evaluation : pointwise\n",
                             "c_k :   0.1000000E+00\n", "extrapolation : F\n"})
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
  auto& d = dynamic_cast<deardorff_t&>(*m);
  EXPECT_EQ(d.g, (std::array<double, 3>{0.0, 0.0, 9.81}));
  // The outputs are the registry's fields under their names.
  EXPECT_EQ(d.temperature_alphat, &vork_registry.get_field_by_name("temperature_alphat"));
  // These compare addresses, so a model that filled private copies instead of the registry's
  // fields would fail even with equal values.
  EXPECT_EQ(d.tke_alphat, &vork_registry.get_field_by_name("TKE_alphat"));
  EXPECT_EQ(d.tke_source, &vork_registry.get_field_by_name("TKE_source"));
  const test::grad_t G{{{0.3, 1, -2}, {0.5, -0.1, 0.7}, {1.5, -0.4, -0.2}}};
  double prod = 0.0;
  // The shear production per unit viscosity, equal to 2 S:S for the symmetric part S of G. Here
  // the diagonal gives 2 (0.09 + 0.01 + 0.04) = 0.28 and the mixed pairs 1.5^2 + 0.5^2 + 0.3^2 =
  // 2.59, together 2.87.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) prod += G[i][j] * (G[i][j] + G[j][i]);
  test::set_gradient(box, G);
  field_t& k = box.field("TKE");
  field_t& T = box.field("temperature");
  const double* D = m->delta->x();
  struct row {
    const char* what;
    double k;     // uniform TKE before the call
    double dTdz;  // temperature gradient
  };
  const std::vector<row> rows = {
      {"zero TKE, neutral", 0.0, 0.0},
      {"negative TKE, unstable", -1.0, -4.0},
      {"stable", 1e-6, 10.0},
  };
  for (const auto& r : rows) {
    // Set again for each row, because compute writes the floored value back into this field.
    k = r.k;
    // (No offset: a uniform field then has an exactly zero gradient.)
    box.set(T, [&](double, double, double z) { return r.dTdz * z; });
    m->compute(0.0, 1);
    const double kk = std::max(r.k, EPS);
    // Near 1e-6 neighbouring doubles lie about 2e-22 apart, so this bound asks for the unchanged
    // value there; at the floor it leaves room for some 20 roundings.
    EXPECT_LT(max_error(k, [&](int32_t) { return kk; }), 0.0 + 1e-30) << r.what;
    const double N2 = 9.81 * r.dTdz / 300.0;
    // Only a stable gradient shortens the length. With dTdz = 10, N2 is 0.327 and k = 1e-6 gives
    // 0.76 sqrt(1e-6 / 0.327), about 1.3e-3; neutral and unstable rows use the filter width.
    const auto l = [&](int32_t i) {
      return N2 > 0 ? std::min(0.76 * std::sqrt(kk / N2), D[i]) : D[i];
    };
    const auto nut = [&](int32_t i) { return 0.1 * l(i) * std::sqrt(kk); };
    const auto ta = [&](int32_t i) { return nut(i) * (1.0 + 2.0 * l(i) / D[i]); };
    // Production less buoyancy less dissipation. A negative N2 turns the buoyancy term into a
    // gain.
    const auto src = [&](int32_t i) {
      return nut(i) * prod - ta(i) * N2 - std::sqrt(kk * kk * kk) * (0.19 + 0.74 * l(i) / D[i]) / l(i);
    };
    // The viscosity per unit length, which shrinks with k: at the floor it is about 1.5e-9. A
    // fixed tolerance would let an output of zeros pass there.
    const double scale = std::sqrt(kk) * 0.1;
    EXPECT_LT(max_error(*m->nut, nut), 1e-12 * scale) << r.what;
    EXPECT_LT(max_error(*d.temperature_alphat, ta), 1e-12 * scale) << r.what;
    EXPECT_LT(max_error(*d.tke_alphat, [&](int32_t i) { return 2.0 * nut(i); }), 1e-12 * scale)
        << r.what;
    EXPECT_LT(max_error(*d.tke_source, src), 1e-9 * std::max(scale, std::fabs(src(0)))) << r.what;
    if (N2 <= 0.0) {
      // l = delta: diffusivity 3 nut, dissipation coefficient 0.93.
      EXPECT_LT(max_error(*d.temperature_alphat, [&](int32_t i) { return 3.0 * nut(i); }),
                1e-12 * scale);
    } else {
      // Stable: a length below the filter width, and buoyancy drains TKE.
      double worst = 0.0;
      for (int32_t i = 0; i < m->nut->size(); ++i) worst = std::max(worst, l(i) / D[i]);
      // The largest ratio of all ranks, so the bound below judges the whole box on each of them.
      MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      EXPECT_LT(worst, 1.0);
      EXPECT_GT(N2, 0.0);
    }
  }
  m->free();
}
