#pragma once
// In-place operations on the components of a vector quantity stored as separate arrays (as
// u, v, w are). Components 1 and 2 are always updated, the third only when gdim is 3; any
// other gdim means two components and the third arrays are neither read nor written. One loop
// over the n entries updates the active components in order. Note the argument order: the
// first three take (n, gdim), opcolv and opchsign take (gdim, n).
#include <cstdint>

namespace vork {

/// ak = ak + c * bk with an array c.
void opadd2col(double* a1, double* a2, double* a3, const double* b1, const double* b2,
               const double* b3, const double* c, int32_t n, int32_t gdim);
/// ak = ak + c * bk with a scalar c.
void opadd2cm(double* a1, double* a2, double* a3, const double* b1, const double* b2,
              const double* b3, double c, int32_t n, int32_t gdim);
/// ak = d * (bk * c): the product with c is formed first.
void opcolv3c(double* a1, double* a2, double* a3, const double* b1, const double* b2,
              const double* b3, const double* c, double d, int32_t n, int32_t gdim);
/// ak = ak * c.
void opcolv(double* a1, double* a2, double* a3, const double* c, int32_t gdim, int32_t n);
/// ak = -ak by flipping the sign bit (0 becomes -0).
void opchsign(double* a1, double* a2, double* a3, int32_t gdim, int32_t n);

/// Device twins on device addresses: no device backend in this build, they stop with
/// "No device backend configured".
[[noreturn]] void device_opadd2col(void* a1_d, void* a2_d, void* a3_d, void* b1_d, void* b2_d,
                                   void* b3_d, void* c_d, int32_t n, int32_t gdim);
[[noreturn]] void device_opadd2cm(void* a1_d, void* a2_d, void* a3_d, void* b1_d, void* b2_d,
                                  void* b3_d, double c, int32_t n, int32_t gdim);
[[noreturn]] void device_opcolv3c(void* a1_d, void* a2_d, void* a3_d, void* b1_d, void* b2_d,
                                  void* b3_d, void* c_d, double d, int32_t n, int32_t gdim);
[[noreturn]] void device_opcolv(void* a1_d, void* a2_d, void* a3_d, void* c_d, int32_t gdim,
                                int32_t n);
[[noreturn]] void device_opchsign(void* a1_d, void* a2_d, void* a3_d, int32_t gdim, int32_t n);

}  // namespace vork
