/*
 * Offers each vector operation in two forms: one with an explicit count, defined out of line, and
 * an inline one that reads the count from a vector and forwards to the first. The number of
 * arguments alone selects the form. Control thus runs from the short form through the counted form
 * to the array kernel, so a guard or a change in the counted form serves both. The masked copies
 * exist only with explicit counts, because the plain array has no size to read.
 */
#pragma once
// The array kernels on vectors: each wrapper passes the value arrays to the kernel of the
// same stem. The count defaults to the size of the first vector (vector_power: of its source
// b); neither storage nor sizes are checked. The gl reductions are collective over all
// ranks. The masked copies skip the kernel when there is nothing to copy.
#include <cstdint>

#include "common/mask.hpp"
#include "math/vector.hpp"

namespace vork {

void vector_rzero(vector_t& a, int32_t n);
// The counted form has to be declared before this one, since the body looks the name up here and
// would otherwise find only itself. The size is read at each call, so a vector that was resized is
// taken at its present length.
inline void vector_rzero(vector_t& a) { vector_rzero(a, a.size()); }
void vector_rone(vector_t& a, int32_t n);
inline void vector_rone(vector_t& a) { vector_rone(a, a.size()); }
void vector_copy(vector_t& a, const vector_t& b, int32_t n);
// The count comes from the target, so b must hold at least a.size() values. With a of size 8 and b
// of size 10, the count is 8.
inline void vector_copy(vector_t& a, const vector_t& b) { vector_copy(a, b, a.size()); }
void vector_cfill(vector_t& a, double c, int32_t n);
// Two arguments select this form and three the counted one. In the counted form the value comes
// before the count.
inline void vector_cfill(vector_t& a, double c) { vector_cfill(a, c, a.size()); }
void vector_cadd(vector_t& a, double s, int32_t n);
inline void vector_cadd(vector_t& a, double s) { vector_cadd(a, s, a.size()); }
void vector_cadd2(vector_t& a, const vector_t& b, double s, int32_t n);
// Forwards s in front of the count; a.size() must not exceed the size of b.
inline void vector_cadd2(vector_t& a, const vector_t& b, double s) {
  vector_cadd2(a, b, s, a.size());
}
void vector_cmult(vector_t& a, double c, int32_t n);
inline void vector_cmult(vector_t& a, double c) { vector_cmult(a, c, a.size()); }
void vector_cmult2(vector_t& a, const vector_t& b, double c, int32_t n);
inline void vector_cmult2(vector_t& a, const vector_t& b, double c) {
  vector_cmult2(a, b, c, a.size());
}
void vector_absval(vector_t& a, int32_t n);
inline void vector_absval(vector_t& a) { vector_absval(a, a.size()); }
void vector_power(vector_t& a, const vector_t& b, double c, int32_t n);
// Unlike the other short forms, this one takes its count from the source, so a must have storage
// for b.size() values. With b of size 8 and a of size 10, the count is 8.
inline void vector_power(vector_t& a, const vector_t& b, double c) {
  vector_power(a, b, c, b.size());
}
void vector_sqrt_inplace(vector_t& a, int32_t n);
inline void vector_sqrt_inplace(vector_t& a) { vector_sqrt_inplace(a, a.size()); }
void vector_cwrap(vector_t& a, double lo, double hi, int32_t n);
// An empty a gives the count 0 and is also stopped by the size test in the counted form, so its
// value pointer is not used.
inline void vector_cwrap(vector_t& a, double lo, double hi) { vector_cwrap(a, lo, hi, a.size()); }
void vector_invcol1(vector_t& a, int32_t n);
inline void vector_invcol1(vector_t& a) { vector_invcol1(a, a.size()); }
void vector_invcol2(vector_t& a, const vector_t& b, int32_t n);
inline void vector_invcol2(vector_t& a, const vector_t& b) { vector_invcol2(a, b, a.size()); }
void vector_invcol3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
// Both b and c must reach a.size() values; a longer operand is accepted, and its size is not
// consulted.
inline void vector_invcol3(vector_t& a, const vector_t& b, const vector_t& c) {
  vector_invcol3(a, b, c, a.size());
}
void vector_col2(vector_t& a, const vector_t& b, int32_t n);
inline void vector_col2(vector_t& a, const vector_t& b) { vector_col2(a, b, a.size()); }
void vector_col3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
inline void vector_col3(vector_t& a, const vector_t& b, const vector_t& c) {
  vector_col3(a, b, c, a.size());
}
void vector_add2(vector_t& a, const vector_t& b, int32_t n);
inline void vector_add2(vector_t& a, const vector_t& b) { vector_add2(a, b, a.size()); }
void vector_add3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
inline void vector_add3(vector_t& a, const vector_t& b, const vector_t& c) {
  vector_add3(a, b, c, a.size());
}
void vector_add4(vector_t& a, const vector_t& b, const vector_t& c, const vector_t& d, int32_t n);
// The target's size governs all three operands, so the shortest of b, c and d must still hold
// a.size() values.
inline void vector_add4(vector_t& a, const vector_t& b, const vector_t& c, const vector_t& d) {
  vector_add4(a, b, c, d, a.size());
}
void vector_sub2(vector_t& a, const vector_t& b, int32_t n);
inline void vector_sub2(vector_t& a, const vector_t& b) { vector_sub2(a, b, a.size()); }
void vector_sub3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
// The operands are forwarded in the order given. Exchanging b and c compiles, as they have the
// same type.
inline void vector_sub3(vector_t& a, const vector_t& b, const vector_t& c) {
  vector_sub3(a, b, c, a.size());
}
void vector_add2s1(vector_t& a, const vector_t& b, double c1, int32_t n);
inline void vector_add2s1(vector_t& a, const vector_t& b, double c1) {
  vector_add2s1(a, b, c1, a.size());
}
void vector_add2s2(vector_t& a, const vector_t& b, double c1, int32_t n);
// c1 is an ordinary argument on this side and stands before the count in the forwarded call.
inline void vector_add2s2(vector_t& a, const vector_t& b, double c1) {
  vector_add2s2(a, b, c1, a.size());
}
void vector_addsqr2s2(vector_t& a, const vector_t& b, double c1, int32_t n);
inline void vector_addsqr2s2(vector_t& a, const vector_t& b, double c1) {
  vector_addsqr2s2(a, b, c1, a.size());
}
void vector_add3s2(vector_t& a, const vector_t& b, const vector_t& c, double c1, double c2,
                   int32_t n);
// The two scalars are adjacent doubles, so their order is the caller's responsibility; the
// compiler cannot tell c1 from c2.
inline void vector_add3s2(vector_t& a, const vector_t& b, const vector_t& c, double c1, double c2) {
  vector_add3s2(a, b, c, c1, c2, a.size());
}
void vector_addcol3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
inline void vector_addcol3(vector_t& a, const vector_t& b, const vector_t& c) {
  vector_addcol3(a, b, c, a.size());
}
void vector_addcol4(vector_t& a, const vector_t& b, const vector_t& c, const vector_t& d,
                    int32_t n);
// Four vectors select this form; a fifth argument, the count, selects the one above.
inline void vector_addcol4(vector_t& a, const vector_t& b, const vector_t& c, const vector_t& d) {
  vector_addcol4(a, b, c, d, a.size());
}
void vector_subcol3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
inline void vector_subcol3(vector_t& a, const vector_t& b, const vector_t& c) {
  vector_subcol3(a, b, c, a.size());
}
void vector_vdot3(vector_t& dot, const vector_t& u1, const vector_t& u2, const vector_t& u3,
                  const vector_t& v1, const vector_t& v2, const vector_t& v3, int32_t n);
// The count is the size of the result vector, so each of the six component vectors must hold at
// least dot.size() values. Pass the three u components first, then the three v components.
inline void vector_vdot3(vector_t& dot, const vector_t& u1, const vector_t& u2, const vector_t& u3,
                         const vector_t& v1, const vector_t& v2, const vector_t& v3) {
  vector_vdot3(dot, u1, u2, u3, v1, v2, v3, dot.size());
}
double vector_glsum(const vector_t& a, int32_t n);
// The size is that of the calling rank's vector, so ranks may pass different counts. A rank with
// an empty vector must make the call too, because the reduction is collective.
inline double vector_glsum(const vector_t& a) { return vector_glsum(a, a.size()); }
double vector_glmax(const vector_t& a, int32_t n);
inline double vector_glmax(const vector_t& a) { return vector_glmax(a, a.size()); }
double vector_glmin(const vector_t& a, int32_t n);
inline double vector_glmin(const vector_t& a) { return vector_glmin(a, a.size()); }
double vector_glsc2(const vector_t& a, const vector_t& b, int32_t n);
// The count comes from a, so the two operands are not interchangeable when their sizes differ: b
// must be at least as long as a.
inline double vector_glsc2(const vector_t& a, const vector_t& b) {
  return vector_glsc2(a, b, a.size());
}
double vector_glsc3(const vector_t& a, const vector_t& b, const vector_t& c, int32_t n);
inline double vector_glsc3(const vector_t& a, const vector_t& b, const vector_t& c) {
  return vector_glsc3(a, b, c, a.size());
}
double vector_glsubnorm(const vector_t& a, const vector_t& b, int32_t n);
// As in the other reductions of several vectors, a sets the count and b must cover it.
inline double vector_glsubnorm(const vector_t& a, const vector_t& b) {
  return vector_glsubnorm(a, b, a.size());
}

// Masked copies between a vector and a plain array; n is the length of the array that the
// mask indexes. Nothing happens when n < 1 or the mask is empty.

/// a[i] = b[mask[i]] for the entries of `mask`.
void vector_masked_gather_copy(vector_t& a, const double* b, const mask_t& mask, int32_t n);
/// a[mask[i]] = b[i] for the entries of `mask`.
void vector_masked_scatter_copy(double* a, const vector_t& b, const mask_t& mask, int32_t n);
/// The same with a mask in the count-slot layout (entries 1..m).
void vector_masked_gather_copy_0(vector_t& a, const double* b, const int32_t* mask, int32_t n,
                                 int32_t m);
// The opposite direction: the mask entries select positions in a, n is the length of a, and b
// supplies the m values.
void vector_masked_scatter_copy_0(double* a, const vector_t& b, const int32_t* mask, int32_t n,
                                  int32_t m);
/// Facet values of the masked points (count-slot layout); b has extents (np, nq, 6, elements).
/// No guard.
void vector_face_masked_gather_copy_0(vector_t& a, const double* b, const int32_t* mask,
                                      const int32_t* facet, int32_t lx, int32_t ly, int32_t lz,
                                      int32_t m, int32_t np, int32_t nq);

}  // namespace vork
