#pragma once
// Device entries of the geometric-coefficient generators of coef_t (twins of
// coef_generate_geo, coef_generate_dxyzdrst, coef_generate_mass,
// coef_generate_area_and_normal and coef_t::get_normal). Operands are device addresses of
// the coefficient arrays, in the order of the coef_t members; lx is the points per
// direction and nelv the element count. This build has no device backend: nelv < 1 (m < 1
// for the normals) returns, anything else stops with "No device backend configured".
#include <cstdint>

#include "device/device.hpp"

namespace vork {

/// G11, G22, G33, G12, G13, G23 from the metric derivatives, the quadrature weights w3 and
/// the inverse Jacobian; gdim 2 fills the two-dimensional factors.
void device_coef_generate_geo(void* G11_d, void* G12_d, void* G13_d, void* G22_d, void* G23_d,
                              void* G33_d, void* drdx_d, void* drdy_d, void* drdz_d,
                              void* dsdx_d, void* dsdy_d, void* dsdz_d, void* dtdx_d,
                              void* dtdy_d, void* dtdz_d, void* w3_d, void* jacinv_d,
                              int32_t lx, int32_t nelv, int32_t gdim,
                              void* strm = glb_cmd_queue);
/// The coordinate derivatives dxdr ... dzdt of x, y, z with the derivative matrices dx, dy,
/// dz, the Jacobian, its inverse and the metric derivatives drdx ... dtdz.
void device_coef_generate_dxydrst(void* drdx_d, void* drdy_d, void* drdz_d, void* dsdx_d,
                                  void* dsdy_d, void* dsdz_d, void* dtdx_d, void* dtdy_d,
                                  void* dtdz_d, void* dxdr_d, void* dydr_d, void* dzdr_d,
                                  void* dxds_d, void* dyds_d, void* dzds_d, void* dxdt_d,
                                  void* dydt_d, void* dzdt_d, void* dx_d, void* dy_d,
                                  void* dz_d, void* x_d, void* y_d, void* z_d, void* jacinv_d,
                                  void* jac_d, int32_t lx, int32_t nelv,
                                  void* strm = glb_cmd_queue);
/// B = jac w3 at every point and Binv = 1 / B (after the caller's assembly of B).
void device_coef_generate_mass(void* B_d, void* Binv_d, void* jac_d, void* w3_d, int32_t lx,
                               int32_t nelv, void* strm = glb_cmd_queue);
/// Facet area weights and unit outward normals of every facet point (lx x lx x 6 per
/// element) from the coordinate derivatives and the facet quadrature weights wf.
void device_coef_generate_area_and_normal(void* area_d, void* nx_d, void* ny_d, void* nz_d,
                                          void* dxdr_d, void* dydr_d, void* dzdr_d,
                                          void* dxds_d, void* dyds_d, void* dzds_d,
                                          void* dxdt_d, void* dydt_d, void* dzdt_d, void* wf_d,
                                          int32_t lx, int32_t nelv,
                                          void* strm = glb_cmd_queue);
/// The unit outward normals (nx, ny, nz) at m facet points: point mask(i) of facet
/// facet(i), as coef_t::get_normal gives them.
void device_coef_get_normal(void* un_x_d, void* un_y_d, void* un_z_d, void* nx_d, void* ny_d,
                            void* nz_d, void* mask_d, void* facet_d, int32_t lx, int32_t m,
                            void* strm = glb_cmd_queue);

}  // namespace vork
