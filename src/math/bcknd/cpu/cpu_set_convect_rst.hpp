#pragma once
// Velocity (cx, cy, cz) to weighted reference components at every point of a space:
//   cr = w3 ((cx drdx + cy drdy) + cz drdz),  cs and ct alike with the s and t metric terms,
// written in the order cr, cs, ct. The metric arrays carry the Jacobian, so cr = w J (c . grad r).
// Pointwise, no work storage, no communication; every member gives the same bits.
#include <cstdint>

#include "math/bcknd/cpu/cpu_opgrad.hpp"

namespace vork {

class coef_t;
class space_t;

/// Over the nelv elements of coef's mesh, w3 from Xh. Stops with "opr_cpu_set_convect_rst:
/// space must be 3-D with lx = ly = lz (...)" unless Xh is cubic.
void opr_cpu_set_convect_rst(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                             const double* cz, const space_t& Xh, const coef_t& coef);

/// Member of fixed order N (2..18).
template <int N>
void cpu_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                            const double* cz, const opr_metrics_t& m, const double* w3,
                            int32_t nelv);
/// Member of any order lx.
void cpu_set_convect_rst_lx(double* cr, double* cs, double* ct, const double* cx, const double* cy,
                            const double* cz, const opr_metrics_t& m, const double* w3,
                            int32_t nelv, int32_t lx);

}  // namespace vork
