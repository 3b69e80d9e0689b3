#pragma once
// Force of the fluid on boundary points and its moment about a centre, split into a pressure
// and a viscous part. Every result is a 3 x 4 block stored column by column, read as twelve
// values: pressure force x, y, z; viscous force x, y, z; pressure torque x, y, z; viscous
// torque x, y, z.
//
// Two forms: the point-list form works on the facet-point list of a condition finalized on
// facet points only (msk and facet of bc_t, count slot 0, then field indices from 0 and facets
// 0..5): setup_normals gives area-weighted outward normals, calc_force_array the force of every
// point, and the caller reduces. The facet form walks the (facet, element) pairs of a facet
// zone: drag_torque_pt (one point), drag_torque_facet (one facet of one element) and
// drag_torque_zone (a whole zone, summed over all ranks).
#include <array>
#include <cstdint>

namespace vork {

class coef_t;
class facet_zone_t;
class field_t;
class space_t;

/// The 3 x 4 result block in its flat order.
using drag_torque_block_t = std::array<double, 12>;

/// For q = 1..m: n_x, n_y, n_z at q - 1 = the unit outward normal of facet facets[q] at point
/// mask[q] times the point's area weight. A facet outside 0..5 stops with "setup_normals:
/// invalid facet id. Finalize the bc with only_facets = .true.". Local.
void setup_normals(const coef_t& coef, const int32_t* mask, const int32_t* facets, double* n_x,
                   double* n_y, double* n_z, int32_t m);

/// Pointwise: force1..3 = p n (pressure force), force4..6 = -2 mu S n (viscous force). Local.
void calc_force_array(double* force1, double* force2, double* force3, double* force4,
                      double* force5, double* force6, const double* s11, const double* s22,
                      const double* s33, const double* s12, const double* s13,
                      const double* s23, const double* p, const double* n_x, const double* n_y,
                      const double* n_z, const double* mu, int32_t n);

/// The device form of calc_force_array: stops with "error in drag_torque, no device bcklnd
/// configured".
[[noreturn]] void device_calc_force_array(void* force1, void* force2, void* force3,
                                          void* force4, void* force5, void* force6,
                                          void* s11, void* s22, void* s33, void* s12, void* s13,
                                          void* s23, void* p, void* n_x, void* n_y, void* n_z,
                                          void* mu, int32_t n);

/// The block of one point at (x, y, z) with area-weighted normal (n_x, n_y, n_z), pressure p,
/// strain rate s and viscosity v, torques about `center`.
void drag_torque_pt(drag_torque_block_t& result, double x, double y, double z,
                    const std::array<double, 3>& center, double s11, double s22, double s33,
                    double s12, double s13, double s23, double p, double n_x, double n_y,
                    double n_z, double v);

/// The sum of the blocks of every point of facet f (0..5) of element e, walked in the order of
/// the facet's area and normal arrays in coef; the arrays are element-layout arrays of Xh.
drag_torque_block_t drag_torque_facet(const double* xm, const double* ym, const double* zm,
                                      const std::array<double, 3>& center, const double* s11,
                                      const double* s22, const double* s33, const double* s12,
                                      const double* s13, const double* s23, const double* pm,
                                      double visc, int32_t f, int32_t e, const coef_t& coef,
                                      const space_t& Xh);

/// The sum over every facet of `zone` and every rank: twelve single-value sums over vork_comm
/// in the flat order. Collective, also on a rank that holds no facet of the zone.
void drag_torque_zone(drag_torque_block_t& result, const facet_zone_t& zone,
                      const std::array<double, 3>& center, const double* s11,
                      const double* s22, const double* s33, const double* s12,
                      const double* s13, const double* s23, const field_t& p,
                      const coef_t& coef, double visc);

}  // namespace vork
