/*
 * Forwards matrix operations to the plain array kernels. Each function fetches the value pointers
 * through x() and passes them on with the caller's count and scalars, so no loop, size check or
 * shape logic lives here. A matrix that is not allocated yields a null pointer, which is handed on
 * as it is.
 */
#include "math/matrix_math.hpp"

#include "math/math.hpp"

namespace vork {

void matrix_rzero(matrix_t& a, int32_t n) { rzero(a.x(), n); }
void matrix_rone(matrix_t& a, int32_t n) { rone(a.x(), n); }
// Only values are handed over, so sizes, name and allocated flag of a stay as they were. The
// assignment operator of matrix_t, in contrast, takes all of these from its source.
void matrix_copy(matrix_t& a, const matrix_t& b, int32_t n) { copy(a.x(), b.x(), n); }
void matrix_cfill(matrix_t& a, double c, int32_t n) { cfill(a.x(), c, n); }
void matrix_cadd(matrix_t& a, double s, int32_t n) { cadd(a.x(), s, n); }
void matrix_cmult(matrix_t& a, double c, int32_t n) { cmult(a.x(), c, n); }
void matrix_cmult2(matrix_t& a, const matrix_t& b, double c, int32_t n) {
  cmult2(a.x(), b.x(), c, n);
}
void matrix_invcol1(matrix_t& a, int32_t n) { invcol1(a.x(), n); }
void matrix_invcol2(matrix_t& a, const matrix_t& b, int32_t n) { invcol2(a.x(), b.x(), n); }
// b and c are const, so x() gives read-only pointers for them; a alone is open to writing.
void matrix_invcol3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  invcol3(a.x(), b.x(), c.x(), n);
}
void matrix_col2(matrix_t& a, const matrix_t& b, int32_t n) { col2(a.x(), b.x(), n); }
void matrix_col3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  col3(a.x(), b.x(), c.x(), n);
}
void matrix_add2(matrix_t& a, const matrix_t& b, int32_t n) { add2(a.x(), b.x(), n); }
void matrix_add3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  add3(a.x(), b.x(), c.x(), n);
}
void matrix_add4(matrix_t& a, const matrix_t& b, const matrix_t& c, const matrix_t& d, int32_t n) {
  add4(a.x(), b.x(), c.x(), d.x(), n);
}
void matrix_sub2(matrix_t& a, const matrix_t& b, int32_t n) { sub2(a.x(), b.x(), n); }
void matrix_sub3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  sub3(a.x(), b.x(), c.x(), n);
}
void matrix_add2s1(matrix_t& a, const matrix_t& b, double c1, int32_t n) {
  add2s1(a.x(), b.x(), c1, n);
}
void matrix_add2s2(matrix_t& a, const matrix_t& b, double c1, int32_t n) {
  add2s2(a.x(), b.x(), c1, n);
}
void matrix_addsqr2s2(matrix_t& a, const matrix_t& b, double c1, int32_t n) {
  addsqr2s2(a.x(), b.x(), c1, n);
}
void matrix_add3s2(matrix_t& a, const matrix_t& b, const matrix_t& c, double c1, double c2,
                   int32_t n) {
  add3s2(a.x(), b.x(), c.x(), c1, c2, n);
}
void matrix_addcol3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  addcol3(a.x(), b.x(), c.x(), n);
}
void matrix_addcol4(matrix_t& a, const matrix_t& b, const matrix_t& c, const matrix_t& d,
                    int32_t n) {
  addcol4(a.x(), b.x(), c.x(), d.x(), n);
}
void matrix_subcol3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  subcol3(a.x(), b.x(), c.x(), n);
}
// The count is local and may differ between ranks, since just one value per rank enters the
// reduction.
double matrix_glsum(const matrix_t& a, int32_t n) { return glsum(a.x(), n); }
// A NaN entry fails the comparison in glmax and is passed over locally; glmin behaves the same
// way.
double matrix_glmax(const matrix_t& a, int32_t n) { return glmax(a.x(), n); }
double matrix_glmin(const matrix_t& a, int32_t n) { return glmin(a.x(), n); }
double matrix_glsc2(const matrix_t& a, const matrix_t& b, int32_t n) {
  return glsc2(a.x(), b.x(), n);
}
double matrix_glsc3(const matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n) {
  return glsc3(a.x(), b.x(), c.x(), n);
}
// The root is taken after the global sum, so the result is the norm over all ranks and not a sum
// of local norms.
double matrix_glsubnorm(const matrix_t& a, const matrix_t& b, int32_t n) {
  return glsubnorm(a.x(), b.x(), n);
}

}  // namespace vork
