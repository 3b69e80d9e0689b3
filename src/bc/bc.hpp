#pragma once
// The boundary condition: a set of marked element facets turned once, at finalize, into a
// mask of the local points it acts on, then applied any number of times as one pass over that
// mask. Strong (Dirichlet-type) conditions overwrite values in a strong pass; weak
// (Neumann-type) conditions add boundary terms to a right-hand side in a weak pass.
//
// Life cycle: init (through init_base), any number of mark_zone / mark_facets / mark_facet,
// finalize exactly once, then apply; free releases everything and init may start again.
// Applying before finalize is not supported (asserted in debug builds).
//
// Masks keep the count-slot layout of the `_0` kernels: msk[0] = n, msk[1..n] the field
// indices (from 0) i + lx*(j + ly*(k + lz*e)) of the masked points; facet[0] = number of facet
// points collected, facet[1..] their facet numbers 0..5 (facet 0 is i = 0, 1 is i = lx-1,
// 2 is j = 0, 3 is j = ly-1, 4 is k = 0, 5 is k = lz-1).
//
// Conditions are referred to by raw pointers from the lists that apply them: a condition is
// neither copied nor moved.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adt/stack.hpp"
#include "common/json_utils.hpp"
#include "device/device.hpp"

namespace vork {

class coef_t;
class dofmap_t;
class facet_zone_t;
class field_t;
class mesh_t;
class space_t;
class time_state_t;

class bc_t {
 public:
  bc_t() = default;
  bc_t(const bc_t&) = delete;
  bc_t& operator=(const bc_t&) = delete;
  bc_t(bc_t&&) = delete;
  bc_t& operator=(bc_t&&) = delete;
  virtual ~bc_t() { bc_t::free_base(); }

  // Arrays have the dofmap's size n. `time` (absent: null) reaches conditions whose values
  // depend on time; `strong` absent means true.

  /// One scalar array.
  virtual void apply_scalar(double* x, int32_t n, const time_state_t* time = nullptr,
                            std::optional<bool> strong = std::nullopt) = 0;
  /// Three component arrays.
  virtual void apply_vector(double* x, double* y, double* z, int32_t n,
                            const time_state_t* time = nullptr,
                            std::optional<bool> strong = std::nullopt) = 0;
  /// apply_vector on the values of three fields; the fields must have one size, else stops
  /// with "Fields x, y, z must have the same size in bc_list_apply_vector_field". Host path
  /// always; strm is not used.
  void apply_vector_generic(field_t& x, field_t& y, field_t& z,
                            const time_state_t* time = nullptr,
                            std::optional<bool> strong = std::nullopt, void* strm = nullptr);
  /// Device form of apply_vector on device addresses.
  virtual void apply_vector_dev(void* x_d, void* y_d, void* z_d,
                                const time_state_t* time = nullptr,
                                std::optional<bool> strong = std::nullopt,
                                void* strm = glb_cmd_queue) = 0;
  /// apply_scalar on the values of a field (host path always; strm is not used).
  void apply_scalar_generic(field_t& x, const time_state_t* time = nullptr,
                            std::optional<bool> strong = std::nullopt, void* strm = nullptr);
  /// Device form of apply_scalar.
  virtual void apply_scalar_dev(void* x_d, const time_state_t* time = nullptr,
                                std::optional<bool> strong = std::nullopt,
                                void* strm = glb_cmd_queue) = 0;
  /// Builds the mask through finalize_base, with only_facets as the condition requires.
  virtual void finalize(std::optional<bool> only_facets = std::nullopt) = 0;
  /// Releases marked facets, masks, name and zone indices and drops the references;
  /// `strong` and `updated` keep their values. Safe on a fresh or freed condition.
  virtual void free_base();
  /// Reads the condition's keys from its case-file object; calls init_base first.
  virtual void init(coef_t& coef, json_file& json) = 0;
  /// Releases the condition's own data, then free_base.
  virtual void free() = 0;

  /// Collects the points of the marked facets in marking order (per facet in the order of
  /// its two free indices, the first fastest; a facet number outside 0..5 adds nothing).
  /// With only_facets true (default false) msk and facet correspond entry by entry and a
  /// point shared by two marked facets appears once per facet. Otherwise the points are
  /// summed over the gather-scatter operator of coef, so every local copy of a point marked
  /// anywhere (in any element, on any rank) is masked once, in ascending order; this form is
  /// collective: every rank finalizes the same conditions in the same order, also with no
  /// facet. Logs "BC assigned name :   <name>" (cut to 79 characters) when named. A second
  /// finalize stops.
  void finalize_base(std::optional<bool> only_facets = std::nullopt);
  /// Writes a field "bdry", 1.0 at the masked points and 0.0 elsewhere, to `file_name`
  /// (format by suffix). Collective like every field write.
  void debug_mask(std::string_view file_name);
  /// Marks every (facet, element) pair of `facet_list`, in order.
  void mark_facets(const stack_i4t2_t& facet_list);
  /// Marks one pair; nothing is checked, a pair marked twice is collected twice.
  void mark_facet(int32_t facet, int32_t el);
  /// Marks every pair of a finalized zone (or a zone derived from it), in zone order.
  void mark_zone(const facet_zone_t& bc_zone);
  /// free_base (of the dynamic type), then refers to coef, its dofmap, space and mesh and
  /// starts an empty marked-facet stack.
  void init_base(coef_t& coef);

  /// True once finalize has built the mask.
  bool finalized() const { return !msk.empty(); }
  /// Number of masked points (0 before finalize).
  int32_t mask_size() const { return msk.empty() ? 0 : msk[0]; }

  // Base data, read by the conditions, lists, solvers and preconditioners.
  std::vector<int32_t> msk;    // count slot, then field indices; empty until finalize
  std::vector<int32_t> facet;  // count slot, then facet numbers; empty until finalize
  const dofmap_t* dof = nullptr;  // not owned
  coef_t* coef = nullptr;         // not owned
  mesh_t* msh = nullptr;          // not owned
  space_t* Xh = nullptr;          // not owned
  /// The marked (facet, element) pairs in marking order; kept after finalize.
  stack_i4t2_t marked_facet;
  void* msk_d = nullptr;    // device copy of msk; null in this build
  void* facet_d = nullptr;  // device copy of facet; null in this build
  bool strong = true;    // Dirichlet-type; weak conditions clear it in their init
  bool updated = false;  // values refreshed for the current step (callback conditions)
  std::optional<std::string> name;  // set by the creator after init, before finalize
  std::vector<int32_t> zone_indices;  // labeled zones the condition was made for; may be empty

 protected:
  /// Calls f with the position in the coef's facet arrays (area, nx, ny, nz) of every point
  /// of facet `facet` (0..5) of element `el`: with `interior`, only the points off the
  /// facet's edges when it has any (more than two per direction). On a 2-D mesh a facet is
  /// the one line at the second facet index 0. Returns the number of points visited.
  int32_t for_facet_points(int32_t facet, int32_t el, bool interior,
                           const std::function<void(int64_t)>& f) const;
  /// Area weight of the facet point of mask entry m (1..msk[0]) of a facet-point mask.
  double entry_area(int32_t m) const;
  /// (i, j, k, e) of field index `k` on the condition's space.
  std::array<int32_t, 4> point_of(int32_t k) const;
  /// True in a strong pass (absent means strong).
  static bool strong_pass(std::optional<bool> s) { return s.value_or(true); }
  /// x takes v at every masked point.
  void fill_masked(double* x, double v) const {
    const int32_t* k = msk.data();
    for (int32_t m = 1; m <= k[0]; ++m) x[k[m]] = v;
  }
  /// x, y, z take a, b, c at every masked point.
  void fill_masked(double* x, double* y, double* z, double a, double b, double c) const {
    const int32_t* k = msk.data();
    for (int32_t m = 1; m <= k[0]; ++m) {
      x[k[m]] = a;
      y[k[m]] = b;
      z[k[m]] = c;
    }
  }
};

/// A non-owning reference to a condition (the item of lists).
struct bc_ptr_t {
  bc_t* ptr = nullptr;
};

}  // namespace vork
