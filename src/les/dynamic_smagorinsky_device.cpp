/*
 * Computes the dynamic eddy viscosity through device pointers, going from the strain rate and its
 * magnitude to the tensors L and M, then to the coefficient and nut. Each tensor is built in two
 * halves with the test filter between them, because the first half writes products that must be
 * filtered before the second subtracts them. Intermediates live in scratch fields held for one
 * call, while num and den belong to the caller and carry the running averages between steps. The
 * kernel entries at the end only hand their point count to les_device_need.
 */
#include "les/dynamic_smagorinsky_device.hpp"

#include "common/utils_error.hpp"
#include "device/device_math.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_ops.hpp"
#include "les/les_device.hpp"
#include "math/operators.hpp"
#include "fluid/fluid_scratch.hpp"
#include "sem/coef.hpp"

namespace vork {

namespace {

// L_ij = F(u_i) F(u_j) - F(u_i u_j), the test filter F.
void compute_lij_device(std::array<field_t, 6>& lij, const field_t& u, const field_t& v,
                        const field_t& w, elementwise_filter_t& F, int32_t n) {
  scratch_fields<9> s;  // fu fv fw p11 p22 p33 p12 p13 p23
  F.apply(s[0], u);
  F.apply(s[1], v);
  F.apply(s[2], w);
  // Part 1 needs the filtered velocity in s[0] to s[2] and leaves the unfiltered products u_i u_j
  // in s[3] to s[8]. The operands are untyped pointers, so a swapped pair would still compile;
  // keep the order of the declaration.
  device_lij_compute_part1(lij[0].x_d(), lij[1].x_d(), lij[2].x_d(), lij[3].x_d(), lij[4].x_d(),
                           lij[5].x_d(), u.x_d(), v.x_d(), w.x_d(), s.x_d(0), s.x_d(1),
                           s.x_d(2), s.x_d(3), s.x_d(4), s.x_d(5), s.x_d(6), s.x_d(7),
                           s.x_d(8), n);
  // Filtered in place: s[3] to s[8] turn from u_i u_j into F(u_i u_j), the term that part 2
  // subtracts from F(u_i) F(u_j).
  for (int k = 3; k < 9; ++k) F.apply(s[k], s[k]);
  device_lij_compute_part2(lij[0].x_d(), lij[1].x_d(), lij[2].x_d(), lij[3].x_d(), lij[4].x_d(),
                           lij[5].x_d(), s.x_d(3), s.x_d(4), s.x_d(5), s.x_d(6), s.x_d(7),
                           s.x_d(8), n);
}

// M_ij, the running averages, c_dyn and nut; st holds s11 ... s23 and s_abs.
void compute_nut_device(field_t& nut, field_t& c_dyn, field_t& num, field_t& den,
                        std::array<field_t, 6>& lij, std::array<field_t, 6>& mij,
                        const scratch_fields<7>& st, elementwise_filter_t& F,
                        const field_t& delta, double alpha, int32_t n) {
  // Ratio of the test filter width to the grid width, counted in point intervals. With nx = 8 and
  // nt = 5 it is 7 / 4 = 1.75, so r2 = 3.0625. nt must be above 1 or the division breaks down.
  const double r = static_cast<double>(F.nx - 1) / static_cast<double>(F.nt - 1);
  const double r2 = r * r;
  scratch_fields<13> s;  // fs11 ... fs23, q11 ... q23, fs_abs
  F.apply(s[12], st[6]);
  for (int k = 0; k < 6; ++k) F.apply(s[k], st[k]);
  device_mij_compute_part1(mij[0].x_d(), mij[1].x_d(), mij[2].x_d(), mij[3].x_d(), mij[4].x_d(),
                           mij[5].x_d(), st.x_d(6), st.x_d(0), st.x_d(1), st.x_d(2), st.x_d(3),
                           st.x_d(4), st.x_d(5), s.x_d(12), s.x_d(0), s.x_d(1), s.x_d(2),
                           s.x_d(3), s.x_d(4), s.x_d(5), s.x_d(6), s.x_d(7), s.x_d(8), s.x_d(9),
                           s.x_d(10), s.x_d(11), r2, n);
  // The products q_ij = s_abs s_ij are filtered only now, after part 1 formed them from the
  // unfiltered strain rate; filtering the factors alone would not give F(s_abs s_ij).
  for (int k = 6; k < 12; ++k) F.apply(s[k], s[k]);
  device_mij_nut_compute_part2(mij[0].x_d(), mij[1].x_d(), mij[2].x_d(), mij[3].x_d(),
                               mij[4].x_d(), mij[5].x_d(), lij[0].x_d(), lij[1].x_d(),
                               lij[2].x_d(), lij[3].x_d(), lij[4].x_d(), lij[5].x_d(), s.x_d(6),
                               s.x_d(7), s.x_d(8), s.x_d(9), s.x_d(10), s.x_d(11), num.x_d(),
                               den.x_d(), c_dyn.x_d(), delta.x_d(), st.x_d(6), nut.x_d(), alpha,
                               n);
}

}  // namespace

void dynamic_smagorinsky_compute_device(bool if_ext, double, int32_t tstep, coef_t& coef,
                                        field_t& nut, field_t& delta, field_t& c_dyn,
                                        elementwise_filter_t& test_filter,
                                        std::array<field_t, 6>& mij, std::array<field_t, 6>& lij,
                                        field_t& num, field_t& den) {
  // The step number is used only for this weight of the running num and den. Those averages are
  // updated by each call, so a repeated call within one step would change them again.
  const double alpha = tstep == 1 ? 1.0 : 0.9;
  // This is a look-up without extrapolation: when if_ext is set, the "_e" fields must already hold
  // the extrapolated velocity.
  const les_device_velocity_t vel = les_device_velocity(if_ext);
  scratch_fields<7> s;  // s11 s22 s33 s12 s13 s23 s_abs
  strain_rate_d(s.x_d(0), s.x_d(1), s.x_d(2), s.x_d(3), s.x_d(4), s.x_d(5), vel.u->x_d(),
                vel.v->x_d(), vel.w->x_d(), coef);
  // Derivatives taken inside each element disagree at shared points. The sum times the
  // multiplicity weight gives their mean: 3 and 5 from two elements become 8 on both sides, then
  // 4.
  for (int k = 0; k < 6; ++k) {
    coef.gs_h->op_fld(s[k], GS_OP_ADD);
    device_col2(s.x_d(k), coef.mult_d, s[k].size());
  }
  const int32_t n = s[0].size();
  // Taken after the averaging, so that the magnitude is formed from strain components that agree
  // between neighbouring elements.
  device_s_abs_compute(s.x_d(6), s.x_d(0), s.x_d(1), s.x_d(2), s.x_d(3), s.x_d(4), s.x_d(5), n);
  compute_lij_device(lij, *vel.u, *vel.v, *vel.w, test_filter, vel.u->size());
  compute_nut_device(nut, c_dyn, num, den, lij, mij, s, test_filter, delta, alpha, n);
  // The test filter works element by element, so nut can differ again at shared points and is
  // averaged like the strain rate. c_dyn, num and den keep their element-wise values.
  coef.gs_h->op_fld(nut, GS_OP_ADD);
  device_col2(nut.x_d(), coef.mult_d, nut.size());
}

// In this entry and the ones below the pointers are unnamed because only n is read.
void device_s_abs_compute(void*, void*, void*, void*, void*, void*, void*, int32_t n) {
  les_device_need(n);
}
void device_lij_compute_part1(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              int32_t n) {
  les_device_need(n);
}
void device_lij_compute_part2(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              void*, void*, void*, int32_t n) {
  les_device_need(n);
}
void device_mij_compute_part1(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              void*, void*, void*, void*, void*, void*, void*, void*, void*,
                              void*, void*, void*, void*, void*, void*, void*, void*, double,
                              int32_t n) {
  les_device_need(n);
}
void device_mij_nut_compute_part2(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                  void*, void*, void*, void*, void*, void*, double, int32_t n) {
  les_device_need(n);
}

}  // namespace vork
