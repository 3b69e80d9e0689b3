#pragma once
// Accelerator twins of the array kernels and global reductions: the same operations on
// device memory, addressed by device addresses, queued on a stream (default: the global
// command queue). This build has no accelerator: an entry point returns at once when its
// input is empty and otherwise stops with "No device backend configured" (the copies and
// masked copies with "no device backend configured"); the reductions and the divisions
// stop also on empty input.
#include <cstdint>

#include "device/device.hpp"

namespace vork {

// Fills, copies and scalar operations.
void device_rzero(void* a_d, int32_t n, void* strm = glb_cmd_queue);
void device_rone(void* a_d, int32_t n, void* strm = glb_cmd_queue);
void device_copy(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_cfill(void* a_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_radd(void* a_d, double s, int32_t n, void* strm = glb_cmd_queue);
void device_iadd(void* a_d, int32_t c, int32_t n, void* strm = glb_cmd_queue);
void device_cadd2(void* a_d, void* b_d, double s, int32_t n, void* strm = glb_cmd_queue);
void device_cmult(void* a_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_cmult2(void* a_d, void* b_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_cdiv(void* a_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_cdiv2(void* a_d, void* b_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_absval(void* a_d, int32_t n, void* strm = glb_cmd_queue);
void device_power(void* a_d, void* b_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_sqrt_inplace(void* a_d, int32_t n, void* strm = glb_cmd_queue);
void device_cwrap(void* a_d, double lo, double hi, int32_t n, void* strm = glb_cmd_queue);

// Arithmetic of arrays.
void device_add2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_add3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_add4(void* a_d, void* b_d, void* c_d, void* d_d, int32_t n, void* strm = glb_cmd_queue);
void device_sub2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_sub3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_add2s1(void* a_d, void* b_d, double c1, int32_t n, void* strm = glb_cmd_queue);
void device_add2s2(void* a_d, void* b_d, double c1, int32_t n, void* strm = glb_cmd_queue);
void device_addsqr2s2(void* a_d, void* b_d, double c1, int32_t n, void* strm = glb_cmd_queue);
void device_add3s2(void* a_d, void* b_d, void* c_d, double c1, double c2, int32_t n,
                   void* strm = glb_cmd_queue);
void device_add4s3(void* a_d, void* b_d, void* c_d, void* d_d, double c1, double c2, double c3,
                   int32_t n, void* strm = glb_cmd_queue);
void device_add5s4(void* a_d, void* b_d, void* c_d, void* d_d, void* e_d, double c1, double c2,
                   double c3, double c4, int32_t n, void* strm = glb_cmd_queue);
void device_col2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_col3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_addcol3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_addcol4(void* a_d, void* b_d, void* c_d, void* d_d, int32_t n,
                    void* strm = glb_cmd_queue);
void device_addcol3s2(void* a_d, void* b_d, void* c_d, double s, int32_t n,
                      void* strm = glb_cmd_queue);
void device_subcol3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_invcol1(void* a_d, int32_t n, void* strm = glb_cmd_queue);
void device_invcol2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_invcol3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_vdot3(void* dot_d, void* u1_d, void* u2_d, void* u3_d, void* v1_d, void* v2_d,
                  void* v3_d, int32_t n, void* strm = glb_cmd_queue);
void device_vcross(void* u1_d, void* u2_d, void* u3_d, void* v1_d, void* v2_d, void* v3_d,
                   void* w1_d, void* w2_d, void* w3_d, int32_t n, void* strm = glb_cmd_queue);
/// x = x + sum over j vectors of alpha(k) * p(k); its operation belongs to the backend.
void device_add2s2_many(void* x_d, void* p_d, void* alpha_d, int32_t j, int32_t n,
                        void* strm = glb_cmd_queue);

// Pointwise minimum and maximum.
void device_pwmax2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_pwmax3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_cpwmax2(void* a_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_cpwmax3(void* a_d, void* b_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_pwmin2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
void device_pwmin3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
void device_cpwmin2(void* a_d, double c, int32_t n, void* strm = glb_cmd_queue);
void device_cpwmin3(void* a_d, void* b_d, double c, int32_t n, void* strm = glb_cmd_queue);

// Masked operations (n: length of the indexed array, m: number of mask entries).
void device_cfill_mask(void* a_d, double c, int32_t n, void* mask_d, int32_t m,
                       void* strm = glb_cmd_queue);
void device_masked_copy_0(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                          void* strm = glb_cmd_queue);
void device_masked_copy_aligned(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                                void* strm = glb_cmd_queue);
void device_masked_gather_copy_0(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                                 void* strm = glb_cmd_queue);
void device_masked_gather_copy_aligned(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                                       void* strm = glb_cmd_queue);
void device_masked_scatter_copy_0(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                                  void* strm = glb_cmd_queue);
void device_masked_scatter_copy_aligned(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                                        void* strm = glb_cmd_queue);
void device_masked_atomic_reduction_0(void* a_d, void* b_d, void* mask_d, int32_t n, int32_t m,
                                      void* strm = glb_cmd_queue);
/// Facet values of the masked points; nelv is the number of elements of the facet array.
void device_face_masked_gather_copy_0(void* a_d, void* b_d, void* mask_d, void* facet_d, int32_t lx,
                                      int32_t ly, int32_t lz, int32_t nelv, int32_t m, int32_t n,
                                      void* strm = glb_cmd_queue);

// Reductions. The gl ones combine over vork_comm in a device build.
double device_vlsc3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
double device_glsum(void* a_d, int32_t n, void* strm = glb_cmd_queue);
double device_glsc2(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
double device_glsc3(void* a_d, void* b_d, void* c_d, int32_t n, void* strm = glb_cmd_queue);
/// h(k) = the global sum of w * v(k) * mult for k of j vectors.
void device_glsc3_many(double* h, void* w_d, void* v_d, void* mult_d, int32_t j, int32_t n,
                       void* strm = glb_cmd_queue);
double device_glsubnorm(void* a_d, void* b_d, int32_t n, void* strm = glb_cmd_queue);
double device_glmin(void* a_d, int32_t n, void* strm = glb_cmd_queue);
double device_glmax(void* a_d, int32_t n, void* strm = glb_cmd_queue);

}  // namespace vork
