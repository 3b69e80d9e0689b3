/*
 * Declares entrywise operations and global reductions on matrix_t, each as a pair of overloads.
 * The form with a trailing n is defined in the source file and does the forwarding; the inline
 * form without it supplies a.size() and calls the first. Matrices are treated as flat arrays, so
 * rows and columns play no part and nothing here is a matrix product in the linear algebra sense.
 */
#pragma once
// The array kernels on whole matrices: each wrapper passes the value arrays, as flat runs in
// column order, to the kernel of the same stem. The count defaults to the size of the first
// matrix; neither presence nor sizes of the others are checked. The gl reductions are
// collective over all ranks.
#include <cstdint>

#include "math/matrix.hpp"

namespace vork {

// An explicit n counts entries, not rows or columns. For a 3 x 4 matrix, 3 stands for the first
// column and 12 for the whole matrix. It must not exceed the entries held.
void matrix_rzero(matrix_t& a, int32_t n);
// A matrix without values has size 0, so this form then passes a null pointer together with a
// count of 0.
inline void matrix_rzero(matrix_t& a) { matrix_rzero(a, a.size()); }
void matrix_rone(matrix_t& a, int32_t n);
inline void matrix_rone(matrix_t& a) { matrix_rone(a, a.size()); }
void matrix_copy(matrix_t& a, const matrix_t& b, int32_t n);
// a must be allocated to its final size beforehand: the count comes from the destination, so an
// empty a asks for no entries however many b has.
inline void matrix_copy(matrix_t& a, const matrix_t& b) { matrix_copy(a, b, a.size()); }
void matrix_cfill(matrix_t& a, double c, int32_t n);
inline void matrix_cfill(matrix_t& a, double c) { matrix_cfill(a, c, a.size()); }
void matrix_cadd(matrix_t& a, double s, int32_t n);
inline void matrix_cadd(matrix_t& a, double s) { matrix_cadd(a, s, a.size()); }
void matrix_cmult(matrix_t& a, double c, int32_t n);
inline void matrix_cmult(matrix_t& a, double c) { matrix_cmult(a, c, a.size()); }
void matrix_cmult2(matrix_t& a, const matrix_t& b, double c, int32_t n);
// The scalar comes before the count in both forms. The number of arguments alone selects the
// overload, so leaving out n is never mistaken for leaving out c.
inline void matrix_cmult2(matrix_t& a, const matrix_t& b, double c) {
  matrix_cmult2(a, b, c, a.size());
}
void matrix_invcol1(matrix_t& a, int32_t n);
inline void matrix_invcol1(matrix_t& a) { matrix_invcol1(a, a.size()); }
void matrix_invcol2(matrix_t& a, const matrix_t& b, int32_t n);
inline void matrix_invcol2(matrix_t& a, const matrix_t& b) { matrix_invcol2(a, b, a.size()); }
void matrix_invcol3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
// b and c must each hold at least a.size() entries; larger ones are accepted and their remaining
// entries play no part in the count.
inline void matrix_invcol3(matrix_t& a, const matrix_t& b, const matrix_t& c) {
  matrix_invcol3(a, b, c, a.size());
}
void matrix_col2(matrix_t& a, const matrix_t& b, int32_t n);
inline void matrix_col2(matrix_t& a, const matrix_t& b) { matrix_col2(a, b, a.size()); }
void matrix_col3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
inline void matrix_col3(matrix_t& a, const matrix_t& b, const matrix_t& c) {
  matrix_col3(a, b, c, a.size());
}
void matrix_add2(matrix_t& a, const matrix_t& b, int32_t n);
inline void matrix_add2(matrix_t& a, const matrix_t& b) { matrix_add2(a, b, a.size()); }
void matrix_add3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
inline void matrix_add3(matrix_t& a, const matrix_t& b, const matrix_t& c) {
  matrix_add3(a, b, c, a.size());
}
void matrix_add4(matrix_t& a, const matrix_t& b, const matrix_t& c, const matrix_t& d, int32_t n);
inline void matrix_add4(matrix_t& a, const matrix_t& b, const matrix_t& c, const matrix_t& d) {
  matrix_add4(a, b, c, d, a.size());
}
void matrix_sub2(matrix_t& a, const matrix_t& b, int32_t n);
inline void matrix_sub2(matrix_t& a, const matrix_t& b) { matrix_sub2(a, b, a.size()); }
void matrix_sub3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
inline void matrix_sub3(matrix_t& a, const matrix_t& b, const matrix_t& c) {
  matrix_sub3(a, b, c, a.size());
}
void matrix_add2s1(matrix_t& a, const matrix_t& b, double c1, int32_t n);
// c1 is a double, and an integer argument in its place converts silently. A call with three
// arguments therefore takes its last one as the scalar, not as a count.
inline void matrix_add2s1(matrix_t& a, const matrix_t& b, double c1) {
  matrix_add2s1(a, b, c1, a.size());
}
void matrix_add2s2(matrix_t& a, const matrix_t& b, double c1, int32_t n);
inline void matrix_add2s2(matrix_t& a, const matrix_t& b, double c1) {
  matrix_add2s2(a, b, c1, a.size());
}
void matrix_addsqr2s2(matrix_t& a, const matrix_t& b, double c1, int32_t n);
inline void matrix_addsqr2s2(matrix_t& a, const matrix_t& b, double c1) {
  matrix_addsqr2s2(a, b, c1, a.size());
}
void matrix_add3s2(matrix_t& a, const matrix_t& b, const matrix_t& c, double c1, double c2,
                   int32_t n);
// The two scalars follow the order c1, c2 in both forms and have the same type, so exchanging them
// goes unnoticed by the compiler.
inline void matrix_add3s2(matrix_t& a, const matrix_t& b, const matrix_t& c, double c1, double c2) {
  matrix_add3s2(a, b, c, c1, c2, a.size());
}
void matrix_addcol3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
inline void matrix_addcol3(matrix_t& a, const matrix_t& b, const matrix_t& c) {
  matrix_addcol3(a, b, c, a.size());
}
void matrix_addcol4(matrix_t& a, const matrix_t& b, const matrix_t& c, const matrix_t& d,
                    int32_t n);
inline void matrix_addcol4(matrix_t& a, const matrix_t& b, const matrix_t& c, const matrix_t& d) {
  matrix_addcol4(a, b, c, d, a.size());
}
void matrix_subcol3(matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
inline void matrix_subcol3(matrix_t& a, const matrix_t& b, const matrix_t& c) {
  matrix_subcol3(a, b, c, a.size());
}
double matrix_glsum(const matrix_t& a, int32_t n);
// A rank whose matrix is empty must still make this call; it contributes 0.0, and staying away
// would leave the other ranks waiting in the reduction.
inline double matrix_glsum(const matrix_t& a) { return matrix_glsum(a, a.size()); }
double matrix_glmax(const matrix_t& a, int32_t n);
// If no rank has entries, the result is the lowest finite double, the start value of the search.
// The minimum below gives the largest finite double in that case.
inline double matrix_glmax(const matrix_t& a) { return matrix_glmax(a, a.size()); }
double matrix_glmin(const matrix_t& a, int32_t n);
inline double matrix_glmin(const matrix_t& a) { return matrix_glmin(a, a.size()); }
double matrix_glsc2(const matrix_t& a, const matrix_t& b, int32_t n);
// Entries pair up by storage position, not by (i, j). With a of 3 x 2 and b of 2 x 3, both of size
// 6, position 3 multiplies a(0, 1) by b(1, 1).
inline double matrix_glsc2(const matrix_t& a, const matrix_t& b) {
  return matrix_glsc2(a, b, a.size());
}
double matrix_glsc3(const matrix_t& a, const matrix_t& b, const matrix_t& c, int32_t n);
// Sums the triple products a * b * c over all ranks; with c as weights this is a weighted inner
// product of a and b.
inline double matrix_glsc3(const matrix_t& a, const matrix_t& b, const matrix_t& c) {
  return matrix_glsc3(a, b, c, a.size());
}
double matrix_glsubnorm(const matrix_t& a, const matrix_t& b, int32_t n);
// The square root of the summed squared differences: entries 3 and 4 against 0 and 0 on a single
// rank give sqrt(9 + 16) = 5.
inline double matrix_glsubnorm(const matrix_t& a, const matrix_t& b) {
  return matrix_glsubnorm(a, b, a.size());
}

}  // namespace vork
