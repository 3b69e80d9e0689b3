#pragma once
// CPU kernels of the periodic wrapping of particles: the translational wrap (shift by whole
// period vectors back into the slab of each direction) and the rotational wrap (rotation about
// the z axis by whole sector widths, the velocity and history pairs turned with the position).
// The number of periods a particle is moved is counted directly, so a particle far outside
// costs no more than a near one; a particle whose position is not finite is left alone.
#include <array>
#include <cstdint>

namespace vork {

/// Values of the three translational slots, slot s at position s (from 0).
struct lpt_translational_slots_t {
  std::array<std::array<double, 3>, 3> dir{};  // unit vector along shift
  std::array<double, 3> s_min{};               // bounds of dir . p inside the domain
  std::array<double, 3> s_max{};
  std::array<std::array<double, 3>, 3> shift{};  // period vector
  std::array<double, 3> s_len{};                 // its length
};

/// The angle of (x, y) in [0, 2 pi): atan2 + 2 pi reduced by 2 pi, never -0.
double lpt_theta(double x, double y);
/// The angle of (x, y) in (-pi, pi], never -0.
double lpt_theta_signed(double x, double y);

/// Whole periods `len` that repeated shifting adds to s while s < lo (0 when s >= lo);
/// agrees with the shifting up to rounding.
double lpt_periods_below(double s, double lo, double len);

/// Moves each of the n particles into the slab of every slot 0 .. n_dirs-1 in turn: while
/// dir . p < s_min - 1e-8 by + shift, then while dir . p > s_max + 1e-8 by - shift. Nothing
/// unless has_translational.
void lpt_periodic_bc_wrap_translational_cpu(double* x, double* y, double* z, int32_t n,
                                            bool has_translational, int32_t n_dirs,
                                            const lpt_translational_slots_t& slots);

/// The slot's values (zeros for a slot outside 0 .. 2).
void lpt_periodic_bc_get_translational_slot(int32_t slot, const lpt_translational_slots_t& slots,
                                            std::array<double, 3>& dir, double& s_min,
                                            double& s_max, std::array<double, 3>& shift,
                                            double& s_len);

/// Optional pairs of the rotational wrap (null: absent); a pair turns only when both of its
/// vectors are present. The third component of each triple is never touched.
struct lpt_rotated_pairs_t {
  double* u = nullptr;
  double* v = nullptr;
  double* dx_lag1 = nullptr;
  double* dy_lag1 = nullptr;
  double* dx_lag2 = nullptr;
  double* dy_lag2 = nullptr;
  double* ax_lag1 = nullptr;
  double* ay_lag1 = nullptr;
  double* ax_lag2 = nullptr;
  double* ay_lag2 = nullptr;
};

/// Rotates each of the n particles about the z axis by whole sector widths theta_len into
/// [theta_min, theta_max] (angles in [0, 2 pi), or in (-pi, pi] when signed_angles); the
/// position is rewritten as r cos, r sin also when it does not move, and the present pairs
/// turn by the same angle when it exceeds 1e-8.
void lpt_periodic_bc_wrap_rotational_cpu(double* x, double* y, int32_t n, double theta_min,
                                         double theta_max, double theta_len, bool signed_angles,
                                         const lpt_rotated_pairs_t& pairs);

/// (a, b) turned counter-clockwise about the z axis by angle.
void lpt_rotate_xy(double& a, double& b, double angle);

}  // namespace vork
