#pragma once
// Geometric factors of one point numbering: the derivatives of every element's coordinate map,
// the Jacobian and its inverse, the inverse metric terms in cofactor form (jac times the true
// derivative), the stiffness factors G11..G23, the diagonal mass matrix and the inverse of its
// assembled form, the inverse multiplicity of shared points, facet area weights and unit
// normals, the Helmholtz coefficients, rotational-periodicity data and the total volume.
//
// Point arrays have the field layout (lx, ly, lz, nelv): point (i, j, k) of element e is
// entry i + lx*(j + ly*(k + lz*e)), all counted from 0. Facet arrays are (lx, ly, 6, nelv):
// entry p + lx*(q + ly*(f + 6*e)) for facet f (0..5) of element e, with (p, q) = (j, k) on
// facets 0 and 1, (i, k) on facets 2 and 3, (i, j) on facets 4 and 5. An absent array is empty.
//
// The members stay in this order: the C interface hands out the array addresses in record
// order.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/aligned.hpp"

namespace vork {

class dofmap_t;
class gs_t;
class mesh_t;
class space_t;

class coef_t {
 public:
  coef_t() = default;
  coef_t(const coef_t&) = delete;
  coef_t& operator=(const coef_t&) = delete;
  ~coef_t() { free(); }

  aligned_vector<double> G11, G22, G33, G12, G13, G23;
  /// One element slab of the six factors per distinct element geometry (coef_compress_mapping).
  aligned_vector<double> G11c, G22c, G33c, G12c, G13c, G23c;
  /// Per element: the slab (counted from 1) of its geometry in the compressed arrays.
  std::vector<int32_t> c_inds;
  /// 1 / (number of element copies of the point on all ranks).
  aligned_vector<double> mult;
  aligned_vector<double> dxdr, dydr, dzdr;
  aligned_vector<double> dxds, dyds, dzds;
  aligned_vector<double> dxdt, dydt, dzdt;
  /// jac times the true inverse derivatives (drdx = jac * dr/dx, ...).
  aligned_vector<double> drdx, drdy, drdz;
  aligned_vector<double> dsdx, dsdy, dsdz;
  aligned_vector<double> dtdx, dtdy, dtdz;
  aligned_vector<double> h1, h2;
  bool ifh2 = false;
  aligned_vector<double> jac, jacinv;
  /// Element mass, not summed over shared points.
  aligned_vector<double> B;
  /// 1 / (sum of B over all copies of the point).
  aligned_vector<double> Binv;
  /// Mass of the previous and the second previous time level: B itself until
  /// enable_lagged_mass gives them storage of their own.
  double* Blag = nullptr;
  double* Blaglag = nullptr;
  aligned_vector<double> area, nx, ny, nz;
  /// Rotational periodicity about the z axis.
  bool cyclic = false;
  /// Slot 0: the planned count of cyclic points plus one; slots 1.. the field indices
  /// (from 0) of the cyclic points.
  std::vector<int32_t> cyc_msk;
  /// Rotation cosine and sine of cyclic point c (slot c of cyc_msk) at position c - 1.
  aligned_vector<double> R11, R12;
  double volume = 0.0;
  space_t* Xh = nullptr;          // not owned
  mesh_t* msh = nullptr;          // not owned
  const dofmap_t* dof = nullptr;  // not owned
  gs_t* gs_h = nullptr;           // not owned

  // Device addresses of the arrays, null in this build.
  void* G11_d = nullptr;
  void* G22_d = nullptr;
  void* G33_d = nullptr;
  void* G12_d = nullptr;
  void* G13_d = nullptr;
  void* G23_d = nullptr;
  void* dxdr_d = nullptr;
  void* dydr_d = nullptr;
  void* dzdr_d = nullptr;
  void* dxds_d = nullptr;
  void* dyds_d = nullptr;
  void* dzds_d = nullptr;
  void* dxdt_d = nullptr;
  void* dydt_d = nullptr;
  void* dzdt_d = nullptr;
  void* drdx_d = nullptr;
  void* drdy_d = nullptr;
  void* drdz_d = nullptr;
  void* dsdx_d = nullptr;
  void* dsdy_d = nullptr;
  void* dsdz_d = nullptr;
  void* dtdx_d = nullptr;
  void* dtdy_d = nullptr;
  void* dtdz_d = nullptr;
  void* mult_d = nullptr;
  void* h1_d = nullptr;
  void* h2_d = nullptr;
  void* jac_d = nullptr;
  void* jacinv_d = nullptr;
  void* B_d = nullptr;
  void* Blag_d = nullptr;
  void* Blaglag_d = nullptr;
  void* Binv_d = nullptr;
  void* area_d = nullptr;
  void* nx_d = nullptr;
  void* ny_d = nullptr;
  void* nz_d = nullptr;
  void* cyc_msk_d = nullptr;
  void* R11_d = nullptr;
  void* R12_d = nullptr;
  /// Counts the builds of the geometry (init_all, recompute_metrics): a product of the
  /// geometry kept from an earlier count (a projection's operator images) belongs to a mesh
  /// that has moved since.
  uint64_t generation = 0;

  /// Gives Blag and Blaglag storage of their own holding B; nothing once they have it.
  void enable_lagged_mass();
  /// Releases every array and nulls the borrowed pointers; cyclic, ifh2 and volume stay.
  /// Safe on a record never built and on one already freed.
  void free();
  /// Unit normal at point (i, j, k) of element e on `facet` (0..5); the index the facet fixes
  /// is ignored. A facet number outside 0..5 gives (0, 0, 0).
  std::array<double, 3> get_normal(int32_t i, int32_t j, int32_t k, int32_t e,
                                   int32_t facet) const;
  /// Full construction on the numbering of `gs`: metrics, G factors, facets, mass,
  /// multiplicity, Helmholtz coefficients 1 and the cyclic arrays preset. Collective.
  void init_all(gs_t& gs);
  /// Area weight at the same position as get_normal; 0 for a facet number outside 0..5.
  double get_area(int32_t i, int32_t j, int32_t k, int32_t e, int32_t facet) const;
  /// Rotation data of the points of the periodic facets when cyclic is set. Collective.
  /// `key`, when given, is the case-file key that set cyclic, named in the stop of a mesh
  /// without periodic facets.
  void generate_cyclic(std::string_view key = {});
  /// Reruns the metric, G-factor, facet and mass generators (and the cyclic set-up when
  /// cyclic is set) on the current coordinates. Collective.
  void recompute_metrics();
  /// Partial construction: only the nine inverse metric arrays, contents unset; dof and gs_h
  /// stay null. Not collective.
  void init_empty(space_t& Xh, mesh_t& msh);
  /// Blaglag = Blag, then Blag = B, when the lagged masses have storage of their own.
  void update_lagged_mass();

  /// True once enable_lagged_mass gave the lagged masses storage of their own.
  bool lagged_mass_owned() const { return lag_owned_; }

 private:
  aligned_vector<double> blag_store_;
  aligned_vector<double> blaglag_store_;
  bool lag_owned_ = false;
};

/// Stops on every rank when the Jacobian of an element is zero, negative or not a number at
/// one of its points (an inverted or flat element), naming the smallest such element id (the
/// id in the mesh file), how many more there are, and `mesh_file` (when not empty). Collective: all
/// ranks agree before any stops.
void coef_check_jacobian(const coef_t& coef, std::string_view mesh_file);
/// Coordinate derivatives, Jacobian, cofactors and inverse Jacobian. Local.
void coef_generate_dxyzdrst(coef_t& coef);
/// G11..G23 from the cofactors, the inverse Jacobian and the weights. Local.
void coef_generate_geo(coef_t& coef);
/// B, the assembled inverse Binv and the global volume. Collective.
void coef_generate_mass(coef_t& coef);
/// Facet area weights and unit outward normals from the coordinate derivatives. Local.
void coef_generate_area_and_normal(coef_t& coef);
/// Groups elements whose factors G11..G23 agree to 1e-7 in summed L1 distance: fills c_inds
/// and the compressed arrays (one slab per group) and writes three lines to standard output.
/// Local.
void coef_compress_mapping(coef_t& coef);

}  // namespace vork
