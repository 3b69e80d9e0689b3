/*
 * Defines the counted forms of the vector operations. Each body takes the raw value pointers with
 * x(), passes them with the scalars and the count to a plain-array kernel, and hands back the
 * kernel's value where there is one. The unprefixed calls are those kernels. No state is kept
 * between calls, so the order of calls matters only through the vectors themselves. The wrap and
 * the masked copies test their counts first, except for the facet copy, which goes straight to its
 * kernel.
 */
#include "math/vector_math.hpp"

#include "math/math.hpp"

namespace vork {

void vector_rzero(vector_t& a, int32_t n) { rzero(a.x(), n); }
void vector_rone(vector_t& a, int32_t n) { rone(a.x(), n); }
void vector_copy(vector_t& a, const vector_t& b, int32_t n) { copy(a.x(), b.x(), n); }
void vector_cfill(vector_t& a, double c, int32_t n) { cfill(a.x(), c, n); }
void vector_cadd(vector_t& a, double s, int32_t n) { cadd(a.x(), s, n); }
// Scalars follow the arrays and the count comes last, here as in the kernel call. A double and an
// int32_t convert to each other silently, so exchanged s and n would still compile.
void vector_cadd2(vector_t& a, const vector_t& b, double s, int32_t n) {
  cadd2(a.x(), b.x(), s, n);
}
void vector_cmult(vector_t& a, double c, int32_t n) { cmult(a.x(), c, n); }
void vector_cmult2(vector_t& a, const vector_t& b, double c, int32_t n) {
  cmult2(a.x(), b.x(), c, n);
}
void vector_absval(vector_t& a, int32_t n) { absval(a.x(), n); }
// n counts values of the source b, so a needs storage for as many.
void vector_power(vector_t& a, const vector_t& b, double c, int32_t n) {
  power(a.x(), b.x(), c, n);
}
void vector_sqrt_inplace(vector_t& a, int32_t n) { sqrt_inplace(a.x(), n); }
void vector_cwrap(vector_t& a, double lo, double hi, int32_t n) {
  // Nothing to wrap in a vector without values, whatever the count.
  if (a.size() > 0) cwrap(a.x(), lo, hi, n);
}
void vector_invcol1(vector_t& a, int32_t n) { invcol1(a.x(), n); }
void vector_invcol2(vector_t& a, const vector_t& b, int32_t n) { invcol2(a.x(), b.x(), n); }
void vector_invcol3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  invcol3(a.x(), b.x(), c.x(), n);
}
void vector_col2(vector_t& a, const vector_t& b, int32_t n) { col2(a.x(), b.x(), n); }
void vector_col3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  col3(a.x(), b.x(), c.x(), n);
}
void vector_add2(vector_t& a, const vector_t& b, int32_t n) { add2(a.x(), b.x(), n); }
void vector_add3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  add3(a.x(), b.x(), c.x(), n);
}
void vector_add4(vector_t& a, const vector_t& b, const vector_t& c, const vector_t& d, int32_t n) {
  add4(a.x(), b.x(), c.x(), d.x(), n);
}
void vector_sub2(vector_t& a, const vector_t& b, int32_t n) { sub2(a.x(), b.x(), n); }
// b and c have the same type, so exchanging them compiles unnoticed; keep their order through to
// the kernel.
void vector_sub3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  sub3(a.x(), b.x(), c.x(), n);
}
void vector_add2s1(vector_t& a, const vector_t& b, double c1, int32_t n) {
  add2s1(a.x(), b.x(), c1, n);
}
void vector_add2s2(vector_t& a, const vector_t& b, double c1, int32_t n) {
  add2s2(a.x(), b.x(), c1, n);
}
void vector_addsqr2s2(vector_t& a, const vector_t& b, double c1, int32_t n) {
  addsqr2s2(a.x(), b.x(), c1, n);
}
void vector_add3s2(vector_t& a, const vector_t& b, const vector_t& c, double c1, double c2,
                   int32_t n) {
  add3s2(a.x(), b.x(), c.x(), c1, c2, n);
}
void vector_addcol3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  addcol3(a.x(), b.x(), c.x(), n);
}
void vector_addcol4(vector_t& a, const vector_t& b, const vector_t& c, const vector_t& d,
                    int32_t n) {
  addcol4(a.x(), b.x(), c.x(), d.x(), n);
}
void vector_subcol3(vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  subcol3(a.x(), b.x(), c.x(), n);
}
// The three u arrays come before the three v arrays. All six have one type, so only the position
// tells the kernel which component is which.
void vector_vdot3(vector_t& dot, const vector_t& u1, const vector_t& u2, const vector_t& u3,
                  const vector_t& v1, const vector_t& v2, const vector_t& v3, int32_t n) {
  vdot3(dot.x(), u1.x(), u2.x(), u3.x(), v1.x(), v2.x(), v3.x(), n);
}
// The reductions have no early return for n = 0. They are collective, so a rank without values
// must still enter the kernel or the other ranks would wait for it.
double vector_glsum(const vector_t& a, int32_t n) { return glsum(a.x(), n); }
double vector_glmax(const vector_t& a, int32_t n) { return glmax(a.x(), n); }
double vector_glmin(const vector_t& a, int32_t n) { return glmin(a.x(), n); }
double vector_glsc2(const vector_t& a, const vector_t& b, int32_t n) {
  return glsc2(a.x(), b.x(), n);
}
double vector_glsc3(const vector_t& a, const vector_t& b, const vector_t& c, int32_t n) {
  return glsc3(a.x(), b.x(), c.x(), n);
}
double vector_glsubnorm(const vector_t& a, const vector_t& b, int32_t n) {
  return glsubnorm(a.x(), b.x(), n);
}

// n is the length of b and m the number of mask entries. With mask entries 4 and 7, a[0] takes
// b[4] and a[1] takes b[7], so a needs room for m values, not n.
void vector_masked_gather_copy(vector_t& a, const double* b, const mask_t& mask, int32_t n) {
  const int32_t m = mask.size();
  if (n < 1 || m < 1) return;
  masked_gather_copy(a.x(), b, mask.get(), n, m);
}

// Here n is the length of the target a, and b supplies m values. Entries of a that the mask does
// not name are not part of the copy.
void vector_masked_scatter_copy(double* a, const vector_t& b, const mask_t& mask, int32_t n) {
  const int32_t m = mask.size();
  if (n < 1 || m < 1) return;
  masked_scatter_copy(a, b.x(), mask.get(), n, m);
}

// The raw mask carries no size of its own, so the caller passes m. Slot 0 is not an entry: for m =
// 2 the entries are mask[1] and mask[2], and the array has at least three slots.
void vector_masked_gather_copy_0(vector_t& a, const double* b, const int32_t* mask, int32_t n,
                                 int32_t m) {
  if (n > 0 && m > 0) masked_gather_copy_0(a.x(), b, mask, n, m);
}

void vector_masked_scatter_copy_0(double* a, const vector_t& b, const int32_t* mask, int32_t n,
                                  int32_t m) {
  if (n > 0 && m > 0) masked_scatter_copy_0(a, b.x(), mask, n, m);
}

// All counts and extents reach the kernel as given, m = 0 included.
void vector_face_masked_gather_copy_0(vector_t& a, const double* b, const int32_t* mask,
                                      const int32_t* facet, int32_t lx, int32_t ly, int32_t lz,
                                      int32_t m, int32_t np, int32_t nq) {
  face_masked_gather_copy_0(a.x(), b, mask, facet, lx, ly, lz, m, np, nq);
}

}  // namespace vork
