/*
 * Runs the plain array kernels on fields: each wrapper takes the value pointers with x(), hands
 * them on with the scalars and the count, and keeps no state. Space, mesh, dofmap and name are not
 * consulted, so the caller must pass allocated fields that share one point layout and hold at
 * least n values. The reductions return their result; the other calls write into their first
 * argument.
 */
#include "field/field_math.hpp"

#include "math/math.hpp"

namespace vork {

namespace {
// a = b + c + d; kept to this module.
[[maybe_unused]] void field_add4(field_t& a, const field_t& b, const field_t& c, const field_t& d,
                                 int32_t n) {
  add4(a.x(), b.x(), c.x(), d.x(), n);
}
}  // namespace

// n is used as given and not compared with a.size(). Values lie element after element, so with 8 x
// 8 x 8 points n = 512 ends with element 0, as element 1 starts at index 512.
void field_rzero(field_t& a, int32_t n) { rzero(a.x(), n); }
void field_rone(field_t& a, int32_t n) { rone(a.x(), n); }
// Moves values only, unlike field assignment: a keeps its name, dofmap and storage, so it must
// already have room for n values.
void field_copy(field_t& a, const field_t& b, int32_t n) { copy(a.x(), b.x(), n); }
// The factor comes before the count, and C++ converts implicitly between double and int32_t, so a
// call with the two swapped still compiles.
void field_cmult(field_t& a, double s, int32_t n) { cmult(a.x(), s, n); }
void field_cmult2(field_t& a, const field_t& b, double s, int32_t n) { cmult2(a.x(), b.x(), s, n); }
void field_cadd(field_t& a, double s, int32_t n) { cadd(a.x(), s, n); }
void field_cfill(field_t& a, double s, int32_t n) { cfill(a.x(), s, n); }
void field_invcol1(field_t& a, int32_t n) { invcol1(a.x(), n); }
void field_invcol2(field_t& a, const field_t& b, int32_t n) { invcol2(a.x(), b.x(), n); }
void field_invcol3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  invcol3(a.x(), b.x(), c.x(), n);
}
// Same kernel as field_t::add_field, but the caller's n replaces the size of the target's dofmap.
void field_add2(field_t& a, const field_t& b, int32_t n) { add2(a.x(), b.x(), n); }
void field_add3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  add3(a.x(), b.x(), c.x(), n);
}
void field_sub2(field_t& a, const field_t& b, int32_t n) { sub2(a.x(), b.x(), n); }
void field_sub3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  sub3(a.x(), b.x(), c.x(), n);
}
void field_add2s1(field_t& a, const field_t& b, double c1, int32_t n) {
  add2s1(a.x(), b.x(), c1, n);
}
void field_add2s2(field_t& a, const field_t& b, double c1, int32_t n) {
  add2s2(a.x(), b.x(), c1, n);
}
void field_addsqr2s2(field_t& a, const field_t& b, double c1, int32_t n) {
  addsqr2s2(a.x(), b.x(), c1, n);
}
void field_add3s2(field_t& a, const field_t& b, const field_t& c, double c1, double c2, int32_t n) {
  add3s2(a.x(), b.x(), c.x(), c1, c2, n);
}
void field_col2(field_t& a, const field_t& b, int32_t n) { col2(a.x(), b.x(), n); }
void field_col3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  col3(a.x(), b.x(), c.x(), n);
}
void field_subcol3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  subcol3(a.x(), b.x(), c.x(), n);
}
void field_addcol3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  addcol3(a.x(), b.x(), c.x(), n);
}
void field_addcol4(field_t& a, const field_t& b, const field_t& c, const field_t& d, int32_t n) {
  addcol4(a.x(), b.x(), c.x(), d.x(), n);
}
// A vector is held as one field per component: all of u comes first, then all of v, and each of
// the seven fields needs n values.
void field_vdot3(field_t& dot, const field_t& u1, const field_t& u2, const field_t& u3,
                 const field_t& v1, const field_t& v2, const field_t& v3, int32_t n) {
  vdot3(dot.x(), u1.x(), u2.x(), u3.x(), v1.x(), v2.x(), v3.x(), n);
}
void field_pwmax2(field_t& a, const field_t& b, int32_t n) { pwmax2(a.x(), b.x(), n); }
void field_pwmax3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  pwmax3(a.x(), b.x(), c.x(), n);
}
void field_cpwmax2(field_t& a, double s, int32_t n) { cpwmax2(a.x(), s, n); }
void field_cpwmax3(field_t& a, const field_t& b, double s, int32_t n) {
  cpwmax3(a.x(), b.x(), s, n);
}
void field_pwmin2(field_t& a, const field_t& b, int32_t n) { pwmin2(a.x(), b.x(), n); }
void field_pwmin3(field_t& a, const field_t& b, const field_t& c, int32_t n) {
  pwmin3(a.x(), b.x(), c.x(), n);
}
void field_cpwmin2(field_t& a, double s, int32_t n) { cpwmin2(a.x(), s, n); }
void field_cpwmin3(field_t& a, const field_t& b, double s, int32_t n) {
  cpwmin3(a.x(), b.x(), s, n);
}
double field_glsum(const field_t& a, int32_t n) { return glsum(a.x(), n); }
double field_glmax(const field_t& a, int32_t n) { return glmax(a.x(), n); }
double field_glmin(const field_t& a, int32_t n) { return glmin(a.x(), n); }
double field_glsc2(const field_t& a, const field_t& b, int32_t n) { return glsc2(a.x(), b.x(), n); }
double field_glsc3(const field_t& a, const field_t& b, const field_t& c, int32_t n) {
  return glsc3(a.x(), b.x(), c.x(), n);
}
double field_glsubnorm(const field_t& a, const field_t& b, int32_t n) {
  return glsubnorm(a.x(), b.x(), n);
}

// The mask is a bare pointer here, so the caller supplies its entry count m, after the array
// length n; both are int32_t and easily swapped.
void field_masked_scatter_copy_0(field_t& a, const double* b, const int32_t* mask, int32_t n,
                                 int32_t m) {
  masked_scatter_copy_0(a.x(), b, mask, n, m);
}

// The plain array is the target here and the field the source, the reverse of the scatter above.
void field_masked_gather_copy_0(double* a, const field_t& b, const int32_t* mask, int32_t n,
                                int32_t m) {
  masked_gather_copy_0(a, b.x(), mask, n, m);
}

void field_masked_gather_copy(field_t& a, const double* b, const mask_t& mask, int32_t n) {
  const int32_t m = mask.size();
  // An empty mask returns before mask.get() is called and leaves a unchanged.
  if (m < 1) return;
  masked_gather_copy(a.x(), b, mask.get(), n, m);
}

}  // namespace vork
