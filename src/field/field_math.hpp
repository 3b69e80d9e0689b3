/*
 * Declares array operations on whole fields, reductions over them and masked copies. Apart from
 * the masked copies, each operation comes as a pair: a long form with an explicit count, and an
 * inline overload that reads size() from its first argument and forwards to the long form. Both
 * therefore run the same code, and a change to an operation belongs in the long form alone. In
 * operations that write, the first parameter is the non-const destination and the inputs after it
 * are const, while the reductions take const fields and return a double.
 */
#pragma once
// The array kernels on fields: each wrapper passes the fields' value arrays to the kernel of
// the same stem. The count n defaults to the size of the first field argument; neither
// storage nor sizes are checked. The gl reductions are collective over vork_comm: every rank
// calls them together and gets the same value.
#include <cstdint>

#include "common/mask.hpp"
#include "field/field.hpp"

namespace vork {

// The count is in values, not elements: two elements with 8 points in each of three directions
// give 2 * 512 = 1024. Call this form directly to work on the leading n values only, and keep n
// within a.size().
void field_rzero(field_t& a, int32_t n);
inline void field_rzero(field_t& a) { field_rzero(a, a.size()); }
void field_rone(field_t& a, int32_t n);
inline void field_rone(field_t& a) { field_rone(a, a.size()); }
// Since the short overload counts by a, b must hold at least as many values. With a of 1024 and b
// of 512 it would read past the end of b; the other way round, only the first 512 values of b take
// part.
void field_copy(field_t& a, const field_t& b, int32_t n);
inline void field_copy(field_t& a, const field_t& b) { field_copy(a, b, a.size()); }
// The factor comes before the count, and both convert implicitly. Swapped arguments still compile:
// field_cmult(a, 100, 0.5) means a factor of 100.0 and a count of 0.
void field_cmult(field_t& a, double s, int32_t n);
inline void field_cmult(field_t& a, double s) { field_cmult(a, s, a.size()); }
void field_cmult2(field_t& a, const field_t& b, double s, int32_t n);
inline void field_cmult2(field_t& a, const field_t& b, double s) {
  field_cmult2(a, b, s, a.size());
}
void field_cadd(field_t& a, double s, int32_t n);
inline void field_cadd(field_t& a, double s) { field_cadd(a, s, a.size()); }
void field_cfill(field_t& a, double s, int32_t n);
inline void field_cfill(field_t& a, double s) { field_cfill(a, s, a.size()); }
void field_invcol1(field_t& a, int32_t n);
inline void field_invcol1(field_t& a) { field_invcol1(a, a.size()); }
void field_invcol2(field_t& a, const field_t& b, int32_t n);
inline void field_invcol2(field_t& a, const field_t& b) { field_invcol2(a, b, a.size()); }
// The short overload takes its count from a alone, so b and c must each cover a.size() values.
void field_invcol3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_invcol3(field_t& a, const field_t& b, const field_t& c) {
  field_invcol3(a, b, c, a.size());
}
void field_add2(field_t& a, const field_t& b, int32_t n);
inline void field_add2(field_t& a, const field_t& b) { field_add2(a, b, a.size()); }
void field_add3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_add3(field_t& a, const field_t& b, const field_t& c) {
  field_add3(a, b, c, a.size());
}
void field_sub2(field_t& a, const field_t& b, int32_t n);
inline void field_sub2(field_t& a, const field_t& b) { field_sub2(a, b, a.size()); }
void field_sub3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_sub3(field_t& a, const field_t& b, const field_t& c) {
  field_sub3(a, b, c, a.size());
}
// Shares its parameter list with field_add2s2 and field_addsqr2s2, so one name written for another
// still compiles. Compare the kernels of the same stems before exchanging them.
void field_add2s1(field_t& a, const field_t& b, double c1, int32_t n);
inline void field_add2s1(field_t& a, const field_t& b, double c1) {
  field_add2s1(a, b, c1, a.size());
}
void field_add2s2(field_t& a, const field_t& b, double c1, int32_t n);
inline void field_add2s2(field_t& a, const field_t& b, double c1) {
  field_add2s2(a, b, c1, a.size());
}
void field_addsqr2s2(field_t& a, const field_t& b, double c1, int32_t n);
inline void field_addsqr2s2(field_t& a, const field_t& b, double c1) {
  field_addsqr2s2(a, b, c1, a.size());
}
// c1 and c2 are neighbours of the same type and are forwarded in this order, so the compiler does
// not notice when a caller swaps them.
void field_add3s2(field_t& a, const field_t& b, const field_t& c, double c1, double c2, int32_t n);
inline void field_add3s2(field_t& a, const field_t& b, const field_t& c, double c1, double c2) {
  field_add3s2(a, b, c, c1, c2, a.size());
}
void field_col2(field_t& a, const field_t& b, int32_t n);
inline void field_col2(field_t& a, const field_t& b) { field_col2(a, b, a.size()); }
void field_col3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_col3(field_t& a, const field_t& b, const field_t& c) {
  field_col3(a, b, c, a.size());
}
void field_subcol3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_subcol3(field_t& a, const field_t& b, const field_t& c) {
  field_subcol3(a, b, c, a.size());
}
void field_addcol3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_addcol3(field_t& a, const field_t& b, const field_t& c) {
  field_addcol3(a, b, c, a.size());
}
void field_addcol4(field_t& a, const field_t& b, const field_t& c, const field_t& d, int32_t n);
inline void field_addcol4(field_t& a, const field_t& b, const field_t& c, const field_t& d) {
  field_addcol4(a, b, c, d, a.size());
}
// The inputs come as one whole triple followed by the other, not in alternating pairs. The short
// overload takes the count from dot, the output, so dot must already have its full size and all
// six inputs must cover it.
void field_vdot3(field_t& dot, const field_t& u1, const field_t& u2, const field_t& u3,
                 const field_t& v1, const field_t& v2, const field_t& v3, int32_t n);
inline void field_vdot3(field_t& dot, const field_t& u1, const field_t& u2, const field_t& u3,
                        const field_t& v1, const field_t& v2, const field_t& v3) {
  field_vdot3(dot, u1, u2, u3, v1, v2, v3, dot.size());
}
void field_pwmax2(field_t& a, const field_t& b, int32_t n);
inline void field_pwmax2(field_t& a, const field_t& b) { field_pwmax2(a, b, a.size()); }
void field_pwmax3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_pwmax3(field_t& a, const field_t& b, const field_t& c) {
  field_pwmax3(a, b, c, a.size());
}
void field_cpwmax2(field_t& a, double s, int32_t n);
inline void field_cpwmax2(field_t& a, double s) { field_cpwmax2(a, s, a.size()); }
// A double stands where field_pwmax3 takes its last field, so only a and b have to cover the
// count.
void field_cpwmax3(field_t& a, const field_t& b, double s, int32_t n);
inline void field_cpwmax3(field_t& a, const field_t& b, double s) {
  field_cpwmax3(a, b, s, a.size());
}
void field_pwmin2(field_t& a, const field_t& b, int32_t n);
inline void field_pwmin2(field_t& a, const field_t& b) { field_pwmin2(a, b, a.size()); }
void field_pwmin3(field_t& a, const field_t& b, const field_t& c, int32_t n);
inline void field_pwmin3(field_t& a, const field_t& b, const field_t& c) {
  field_pwmin3(a, b, c, a.size());
}
void field_cpwmin2(field_t& a, double s, int32_t n);
inline void field_cpwmin2(field_t& a, double s) { field_cpwmin2(a, s, a.size()); }
void field_cpwmin3(field_t& a, const field_t& b, double s, int32_t n);
inline void field_cpwmin3(field_t& a, const field_t& b, double s) {
  field_cpwmin3(a, b, s, a.size());
}
// Ranks may pass different counts, since each one contributes its own local values. A rank without
// any values still has to make the call with n = 0, because the other ranks wait for it in the
// reduction.
double field_glsum(const field_t& a, int32_t n);
inline double field_glsum(const field_t& a) { return field_glsum(a, a.size()); }
double field_glmax(const field_t& a, int32_t n);
inline double field_glmax(const field_t& a) { return field_glmax(a, a.size()); }
double field_glmin(const field_t& a, int32_t n);
inline double field_glmin(const field_t& a) { return field_glmin(a, a.size()); }
// The count comes from a on each rank, so b must be at least as long there. Calling this on some
// ranks only, for instance inside a rank-dependent branch, would leave those ranks waiting.
double field_glsc2(const field_t& a, const field_t& b, int32_t n);
inline double field_glsc2(const field_t& a, const field_t& b) {
  return field_glsc2(a, b, a.size());
}
double field_glsc3(const field_t& a, const field_t& b, const field_t& c, int32_t n);
inline double field_glsc3(const field_t& a, const field_t& b, const field_t& c) {
  return field_glsc3(a, b, c, a.size());
}
double field_glsubnorm(const field_t& a, const field_t& b, int32_t n);
inline double field_glsubnorm(const field_t& a, const field_t& b) {
  return field_glsubnorm(a, b, a.size());
}

// Masked copies between a field and a plain array; n is passed to the kernel unchanged.

/// a[mask[i]] = b[i-1] for i = 1..m; mask in the count-slot layout (entry 0 is the count).
void field_masked_scatter_copy_0(field_t& a, const double* b, const int32_t* mask, int32_t n,
                                 int32_t m);
/// a[i-1] = b[mask[i]] for i = 1..m; mask in the count-slot layout.
void field_masked_gather_copy_0(double* a, const field_t& b, const int32_t* mask, int32_t n,
                                int32_t m);
/// a[i] = b[mask[i]] over the entries of `mask`; nothing when the mask is empty.
void field_masked_gather_copy(field_t& a, const double* b, const mask_t& mask, int32_t n);

}  // namespace vork
