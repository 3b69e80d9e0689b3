#pragma once
// Periodic wrapping of particles. Derived once from the fluid mesh when the tracker is set up,
// then applied on demand: with cyclic coefficients the domain is a sector about the z axis and
// a particle outside it is rotated by whole sector widths (its velocity and history pairs with
// it); otherwise up to three period vectors come from the pairs of periodic facets and a
// particle outside the slab of a direction is shifted by whole periods. At most one of the two
// kinds is active. The set-up is collective; the wrap is local.
#include <array>
#include <cstdint>
#include <initializer_list>

#include "lpt/bcknd/cpu/lpt_periodic_bc_cpu.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class mesh_t;
class vector_t;

class lpt_periodic_bc_t {
 public:
  bool has_translational = false;  // at least one translational slot in use
  bool has_rotational = false;     // the sector is active
  int32_t n_dirs = 0;              // translational slots in use, 0 .. 3
  /// Slots from 0 in the order found; slots at and above n_dirs stay zero. Every rank holds
  /// the same slots (merged over the ranks in rank order).
  lpt_translational_slots_t slots;
  double theta_min = 0.0;  // sector bounds, radians
  double theta_max = 0.0;
  double theta_len = 0.0;  // sector width
  /// Angles are taken in (-pi, pi] instead of [0, 2 pi): the sector contains the +x axis.
  bool signed_angles = false;

  /// reset, the rotational set-up, then (without a sector) the translational one. Collective
  /// over vork_comm, also on a rank holding no periodic facet or no element.
  void init(const mesh_t& msh, const dofmap_t& dof, const coef_t& coef);
  /// The zero state.
  void free() { reset(); }
  void reset();
  /// The sector from the angles of all points of the dofmap, when coef is cyclic and the mesh
  /// has more than one dimension. Collective.
  void init_rotational(const mesh_t& msh, const dofmap_t& dof, const coef_t& coef);
  /// The period vectors of the periodic facet pairs of all ranks. Collective.
  void init_translational(const mesh_t& msh);
  /// Maps entries 0 .. n-1 of x, y, z back into the domain. The optional vectors (null:
  /// absent) are turned by the rotational wrap only, by their first two components; a pair
  /// turns only when both are present. Local.
  void wrap(vector_t& x, vector_t& y, vector_t& z, int32_t n, vector_t* u = nullptr,
            vector_t* v = nullptr, vector_t* w = nullptr, vector_t* dx_lag1 = nullptr,
            vector_t* dy_lag1 = nullptr, vector_t* dz_lag1 = nullptr, vector_t* dx_lag2 = nullptr,
            vector_t* dy_lag2 = nullptr, vector_t* dz_lag2 = nullptr, vector_t* ax_lag1 = nullptr,
            vector_t* ay_lag1 = nullptr, vector_t* az_lag1 = nullptr, vector_t* ax_lag2 = nullptr,
            vector_t* ay_lag2 = nullptr, vector_t* az_lag2 = nullptr) const;

  /// Stores a slot (from 0); a slot outside 0 .. 2 stores nothing.
  void set_translational(int32_t slot, const std::array<double, 3>& dir, double s_min, double s_max,
                         const std::array<double, 3>& shift, double s_len);
  /// The slot's direction; the zero vector outside 0 .. 2.
  std::array<double, 3> get_dir(int32_t slot) const;

 private:
  /// Takes the candidate slot unless a slot in use is parallel or antiparallel to it
  /// (|dir . u| > 0.999999) or three are in use.
  void add_direction(const std::array<double, 3>& u, double s_min, double s_max,
                     const std::array<double, 3>& shift, double s_len);
};

/// Corner coordinates of facet f (from 0) of local element e: four corners of a hexahedron,
/// two of a quadrilateral (the others zero).
void lpt_get_facet_points(const mesh_t& msh, int32_t e, int32_t f,
                          std::array<std::array<double, 3>, 4>& pts);
/// Centre (corner mean) of the i-th (from 0) facet of the mesh's periodic zone.
std::array<double, 3> lpt_get_periodic_center(const mesh_t& msh, int32_t i);
/// Copies each present (non-null) vector of a wrap from device to host memory, then waits
/// for the device; nothing in this build.
void lpt_periodic_bc_sync_from_device(std::initializer_list<vector_t*> vectors);
/// v divided by its length when the length exceeds 1e-8.
void lpt_normalize(std::array<double, 3>& v);

}  // namespace vork
