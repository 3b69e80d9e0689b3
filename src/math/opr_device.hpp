#pragma once
// Device entry points of the differential operators. This build has no device backend:
// every entry stops with "No device backend configured"; the cyclic rotation stops with "No
// device backend configured for rotate_cyc" only when cyclic points exist and otherwise
// does nothing. Operands are device addresses where the CPU operation takes values.
#include <cstdint>

namespace vork {

class coef_t;
class field_t;
class interpolator_t;
class space_t;

void opr_device_dudxyz(void* du_d, void* u_d, void* dr_d, void* ds_d, void* dt_d,
                       const coef_t& coef);
void opr_device_opgrad(void* ux_d, void* uy_d, void* uz_d, void* u_d, const coef_t& coef);
void opr_device_cdtp(void* dtx_d, void* x_d, void* dr_d, void* ds_d, void* dt_d,
                     const coef_t& coef);
void opr_device_conv1(void* du_d, void* u_d, void* vx_d, void* vy_d, void* vz_d,
                      const space_t& Xh, const coef_t& coef);
void opr_device_convect_scalar(void* du_d, void* u_d, void* cr_d, void* cs_d, void* ct_d,
                               const space_t& Xh_GLL, const space_t& Xh_GL,
                               const coef_t& coef_GLL, const coef_t& coef_GL,
                               const interpolator_t& GLL_to_GL);
void opr_device_set_convect_rst(void* cr_d, void* cs_d, void* ct_d, void* cx_d, void* cy_d,
                                void* cz_d, const space_t& Xh, const coef_t& coef);
void opr_device_curl(field_t& wx, field_t& wy, field_t& wz, const field_t& ux,
                     const field_t& uy, const field_t& uz, field_t& work1, field_t& work2,
                     const coef_t& coef);
double opr_device_cfl(double dt, void* u_d, void* v_d, void* w_d, const space_t& Xh,
                      const coef_t& coef, int32_t nelv, int32_t gdim);
void opr_device_lambda2(void* l2_d, void* u_d, void* v_d, void* w_d, const coef_t& coef);
/// Stops when the coefficient set has cyclic points (count slot > 1); nothing otherwise.
void opr_device_rotate_cyc(void* vx_d, void* vy_d, void* vz_d, int32_t idir,
                           const coef_t& coef);

}  // namespace vork
