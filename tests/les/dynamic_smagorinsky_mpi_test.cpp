// The dynamic Smagorinsky model: its test filter, its time averaging and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "les/dynamic_smagorinsky.hpp"
#include "les/les_fixture.hpp"
#include "math/operators.hpp"
#include "sem/coef.hpp"
#include "support/fatal.hpp"

using namespace vork;
using test::build;
using test::max_error;

namespace {

// An empty test_filter object leaves the filter type at its default, which the log names nonBoyd,
// and the transfer function to the model.
constexpr const char* plain = R"({"test_filter": {}})";

// The cast to a reference throws if the factory made another model. Call it again after a new
// build, since the reference belongs to the object m held at the time.
dynamic_smagorinsky_t& ds(std::unique_ptr<les_model_t>& m) {
  return dynamic_cast<dynamic_smagorinsky_t&>(*m);
}

}  // namespace

// Each table has lx entries: ones, then 0.95, 0.5, 0.05, then zeros. The mode with 0.5 has index
// nt - 1, so r is the full polynomial order over that cutoff. At lx 6 the 0.5 sits at index 3 and
// r = 5 / 3.
TEST(DynSmag, TestFilterByPolynomialOrder) {
  struct row {
    int32_t lx;
    std::vector<double> transfer;
    double r;
  };
  const std::vector<row> rows = {
      {3, {0.95, 0.5, 0.05}, 2.0},
      {4, {1, 0.95, 0.5, 0.05}, 1.5},
      {5, {1, 0.95, 0.5, 0.05, 0}, 2.0},
      {6, {1, 1, 0.95, 0.5, 0.05, 0}, 5.0 / 3.0},
      {8, {1, 1, 1, 0.95, 0.5, 0.05, 0, 0}, 7.0 / 4.0},
  };
  for (const auto& r : rows) {
    test::simcomp_case box(1, 1, 1, r.lx);
    std::unique_ptr<les_model_t> m;
    const std::string log = build(m, box, "dynamic_smagorinsky", plain);
    const auto& f = ds(m).test_filter;
    EXPECT_EQ(f.trnsfr, r.transfer) << r.lx;
    // The cast comes before the division, which would otherwise be done in integers and give 1 for
    // 5 / 3.
    EXPECT_DOUBLE_EQ(static_cast<double>(f.nx - 1) / (f.nt - 1), r.r) << r.lx;
    if (pe_rank == 0 && r.lx == 3)
      for (const char* line : {"Model : Dynamic Smagorinsky\n", "Delta evaluation : pointwise\n",
                               "Test filter type : nonBoyd\n", "extrapolation : F\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    m->free();
  }
  // Entries before k keep what the filter's own settings gave them.
  test::simcomp_case box(1, 1, 1, 6);
  std::unique_ptr<les_model_t> m;
  const std::string log = build(
      m, box, "dynamic_smagorinsky",
      R"({"test_filter": {"elementwise_filter_type": "Boyd",
          "transfer_function": [1.0, 0.9, 7.0, 7.0, 7.0, 7.0]}})");
  // At lx 6 the model writes from index 2 on, so the four 7.0 are replaced, the last by 0. The 0.9
  // at index 1 survives, where the default filter above has 1.
  EXPECT_EQ(ds(m).test_filter.trnsfr, (std::vector<double>{1, 0.9, 0.95, 0.5, 0.05, 0}));
  if (pe_rank == 0) EXPECT_NE(log.find("Test filter type : Boyd\n"), std::string::npos) << log;
  m->free();
}

// The settings name two filters: test_filter, which the model shapes itself, and filter, which may
// only be elementwise and may not bring its own transfer function. The lowest order, lx 2, has no
// test filter at all.
TEST(DynSmag, SettingsThatStop) {
  struct row {
    int32_t lx;
    const char* json;
    const char* message;
  };
  const std::vector<row> rows = {
      {2, plain,
       "Dynamic Smagorinsky model error: test filter is not defined for the current polynomial "
       "order"},
      {4, R"({"test_filter": {}, "filter": {"type": "PDE"}})",
       "Currently only elementwise filter is supported for dynamic smagorinsky model."},
      {4, R"({"test_filter": {}, "filter": {"transfer_function": [1, 1, 1, 1]}})",
       "Dynamic Smagorinsky model does not support transfer function specified in the json "
       "file. Please hard-code it in subroutine set_ds_filt() in src/les/dynamic_smagorisnky"},
  };
  for (const auto& r : rows) {
    test::simcomp_case box(1, 1, 1, r.lx);
    std::unique_ptr<les_model_t> m;
    EXPECT_FATAL(build(m, box, "dynamic_smagorinsky", r.json), r.message);
  }
  test::simcomp_case box(1, 1, 1, 4);
  std::unique_ptr<les_model_t> m;
  // A filter object of the accepted type builds, so the PDE row above stops because of its type
  // and not because the object is there.
  build(m, box, "dynamic_smagorinsky",
        R"({"test_filter": {}, "filter": {"type": "elementwise"}})");
  EXPECT_NE(m->nut, nullptr);
  m->free();
}

TEST(DynSmag, CoefficientFromTheGermanoContraction) {
  // One element: no shared points, so the reference below needs no averaging.
  test::simcomp_case box(1, 1, 1, 5, true);
  box.set(box.field("u"), [](double x, double y, double z) { return std::sin(2 * x) * y + z * z; });
  box.set(box.field("v"), [](double x, double y, double z) { return x * x * z - y * y; });
  box.set(box.field("w"), [](double x, double y, double z) { return std::cos(x * y) + 0.3 * z; });
  std::unique_ptr<les_model_t> m;
  build(m, box, "dynamic_smagorinsky", plain);
  auto& d = ds(m);
  // The contraction a = L:M and b = M:M, built independently from the filter and the strain.
  coef_t& coef = box.c.fluid->coef;
  // Zero on a rank that holds no element; the loops below then do nothing there.
  const int32_t n = m->nut->size();
  // The reference borrows the model's own filter, so this test checks the contraction and the
  // averaging but not the filter's weights.
  elementwise_filter_t& F = d.test_filter;
  std::vector<field_t> s(6);
  for (auto& f : s) f.init_external_dof(box.c.fluid->dofmap);
  field_t sabs, tmp, ftmp;
  for (field_t* f : {&sabs, &tmp, &ftmp}) f->init_external_dof(box.c.fluid->dofmap);
  const field_t* vel[3] = {&box.field("u"), &box.field("v"), &box.field("w")};
  strain_rate_f(s[0], s[1], s[2], s[3], s[4], s[5], *vel[0], *vel[1], *vel[2], coef);
  for (int32_t i = 0; i < n; ++i) {
    double q = 0;
    // This is 2 S:S over six stored components. The three mixed ones stand for two entries of the
    // symmetric tensor each, hence 4 instead of 2.
    for (int c = 0; c < 6; ++c) q += (c < 3 ? 2.0 : 4.0) * s[c].x()[i] * s[c].x()[i];
    sabs.x()[i] = std::sqrt(q);
  }
  // Row and column of each stored component, in the order strain_rate_f was given them above: c =
  // 4 is the pair (0, 2). Changing one order without the other would pair stresses with the wrong
  // strains.
  const int pi[6] = {0, 1, 2, 0, 0, 1}, pj[6] = {0, 1, 2, 1, 2, 2};
  std::vector<field_t> fu(3), fs(6);
  for (int k = 0; k < 3; ++k) {
    fu[k].init_external_dof(box.c.fluid->dofmap);
    F.apply(fu[k], *vel[k]);
  }
  for (int c = 0; c < 6; ++c) {
    fs[c].init_external_dof(box.c.fluid->dofmap);
    F.apply(fs[c], s[c]);
  }
  field_t fsabs;
  fsabs.init_external_dof(box.c.fluid->dofmap);
  F.apply(fsabs, sabs);
  std::vector<double> a(n, 0.0), b(n, 0.0), L(n), M(n);
  const double r = 1.0 / (2.0 / 4.0);  // (nx - 1) / (nt - 1) at lx 5
  const double* D = m->delta->x();
  for (int c = 0; c < 6; ++c) {
    for (int32_t i = 0; i < n; ++i) tmp.x()[i] = vel[pi[c]]->x()[i] * vel[pj[c]]->x()[i];
    F.apply(ftmp, tmp);
    // L is the product of the filtered velocities less the filtered product. It has to be taken
    // before tmp and ftmp are reused for the strain term of M.
    for (int32_t i = 0; i < n; ++i) L[i] = fu[pi[c]].x()[i] * fu[pj[c]].x()[i] - ftmp.x()[i];
    for (int32_t i = 0; i < n; ++i) tmp.x()[i] = sabs.x()[i] * s[c].x()[i];
    F.apply(ftmp, tmp);
    for (int32_t i = 0; i < n; ++i) {
      // The filtered strain belongs to a filter r times wider, so its term carries r^2, which is 4
      // here.
      M[i] = D[i] * D[i] * (r * r * fsabs.x()[i] * fs[c].x()[i] - ftmp.x()[i]);
      const double w = c < 3 ? 1.0 : 2.0;
      a[i] += w * L[i] * M[i];
      b[i] += w * M[i] * M[i];
    }
  }
  // The factor 0.5 belongs to the ratio a / (2 b). The model's averages hold w a and w b with the
  // same w, so it cancels and C is the same at steps 2 and 3.
  const auto C = [&](int32_t i) { return b[i] > 0 ? std::max(0.0, 0.5 * a[i] / b[i]) : 0.0; };
  // The flow exercises both signs of the contraction (on the rank holding the element).
  int signs[2] = {0, 0};
  // Starts above zero so that the tolerances stay positive; ranks without the element take the
  // real value from the reduction below.
  double scale = 1e-30;
  for (int32_t i = 0; i < n; ++i) {
    signs[0] = signs[0] || a[i] < 0.0;
    signs[1] = signs[1] || C(i) > 1e-3;
    scale = std::max(scale, b[i]);
  }
  // Without this reduction, ranks that hold no element would see both flags at 0 and fail.
  MPI_Allreduce(MPI_IN_PLACE, signs, 2, MPI_INT, MPI_MAX, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &scale, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_TRUE(signs[0] && signs[1]);
  // Step 1 keeps the zero averages.
  m->compute(0.0, 1);
  EXPECT_EQ(max_error(*m->nut, [](int32_t) { return 0.0; }), 0.0);
  EXPECT_EQ(max_error(d.c_dyn, [](int32_t) { return 0.0; }), 0.0);
  // Step 2 weighs the contraction by 0.1, step 3 by 0.1 again over 0.9 of the average.
  for (const auto& [step, w] : std::vector<std::pair<int32_t, double>>{{2, 0.1}, {3, 0.19}}) {
    // Starting from zero, step 2 gives 0.1 a and step 3 gives 0.9 * 0.1 a + 0.1 a = 0.19 a.
    m->compute(0.0, step);
    EXPECT_LT(max_error(d.num, [&](int32_t i) { return w * a[i]; }), 1e-10 * scale) << step;
    EXPECT_LT(max_error(d.den, [&](int32_t i) { return w * b[i]; }), 1e-10 * scale) << step;
    EXPECT_LT(max_error(d.c_dyn, C), 1e-8) << step;
    EXPECT_LT(max_error(*m->nut, [&](int32_t i) { return sabs.x()[i] * D[i] * D[i] * C(i); }),
              1e-8)
        << step;
  }
  // After a restart the averages start from zero and the step-0 evaluation weighs by 0.1.
  build(m, box, "dynamic_smagorinsky", plain);
  m->compute(0.0, 0);
  // ds(m) is asked again because d refers to the model from before the second build.
  EXPECT_LT(max_error(ds(m).num, [&](int32_t i) { return 0.1 * a[i]; }), 1e-10 * scale);
  // A negative running average clips C to zero; a uniform flow adds nothing.
  box.field("u") = 1.0;
  box.field("v") = 2.0;
  box.field("w") = -3.0;
  // With zero strain the contraction is zero and the averages only decay: num goes to -0.9 and den
  // to 0.9. The ratio -0.9 / 1.8 = -0.5 is then clipped to zero.
  ds(m).num = -1.0;
  ds(m).den = 1.0;
  m->compute(0.0, 2);
  EXPECT_LT(max_error(ds(m).num, [](int32_t) { return -0.9; }), 1e-12);
  EXPECT_EQ(max_error(ds(m).c_dyn, [](int32_t) { return 0.0; }), 0.0);
  EXPECT_EQ(max_error(*m->nut, [](int32_t) { return 0.0; }), 0.0);
  m->free();
  for (auto* v : {&s, &fu, &fs})
    for (auto& f : *v) f.free();
  for (field_t* f : {&sabs, &tmp, &ftmp, &fsabs}) f->free();
}
