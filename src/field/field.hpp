#pragma once
// The scalar field of the spectral-element method: one value at every point of every local
// element, with the function space, the mesh and the point numbering that give the values
// their meaning. A field either builds and owns its dofmap or borrows one owned elsewhere.
//
// Point (i, j, k) of element e (all from 0) lies at i + lx*(j + ly*(k + lz*e)).
//
// field_ptr_t is a non-owning reference to a field (the item of field lists); field_wrapper_t
// allocates and owns its field, and its copies share that field.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/aligned.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

class mesh_t;

class field_t {
 public:
  field_t() = default;
  field_t(const field_t&) = delete;
  ~field_t();

  /// A field with its own dofmap, built for `msh` and `Xh`; all values 0, named "Field"
  /// unless a name is given.
  void init_internal_dof(mesh_t& msh, space_t& Xh,
                         std::optional<std::string_view> name = std::nullopt);
  /// A field on a dofmap owned elsewhere (it must outlive the field); all values 0.
  void init_external_dof(dofmap_t& dof, std::optional<std::string_view> name = std::nullopt);
  /// Blanks the name, releases the values and an owned dofmap, nullifies the pointers.
  /// Safe on a field never initialised; a borrowed dofmap is left untouched.
  void free();

  /// The assignment target = source (the source must be initialised): a target holding
  /// values of the same space and size keeps its storage and its non-blank name; another
  /// target is rebuilt on the source's space. The dofmap follows the source's ownership:
  /// rebuilt for the target when the source owns one, shared when it borrows one.
  field_t& operator=(const field_t& src);
  /// Every value becomes a.
  field_t& operator=(double a);
  /// Adds a to every value.
  field_t& add_scalar(double a);
  /// Adds the other field's values point by point over this field's size.
  field_t& add_field(const field_t& other);

  /// The number of values: the size of the field's dofmap (0 without one).
  int32_t size() const;
  /// Moves the values between host and device in `direction`; nothing in this build.
  void copy_from(int32_t direction, bool sync);

  double* x() { return x_.get(); }
  const double* x() const { return x_.get(); }
  /// Value of point (i, j, k) of element e, all from 0.
  double& x(int32_t i, int32_t j, int32_t k, int32_t e) { return x_[index(i, j, k, e)]; }
  double x(int32_t i, int32_t j, int32_t k, int32_t e) const { return x_[index(i, j, k, e)]; }
  bool allocated() const { return x_ != nullptr; }

  space_t* Xh() const { return Xh_; }
  mesh_t* msh() const { return msh_; }
  dofmap_t* dof() const { return dof_; }
  bool internal_dofmap() const { return owned_dof_ != nullptr; }
  /// The name, cut to 256 characters, without trailing blanks (empty when blank).
  const std::string& name() const { return name_; }
  void* x_d() const { return x_d_; }

 private:
  aligned_array x_;
  int32_t nx_ = 0;  // count of the allocated values
  space_t* Xh_ = nullptr;
  mesh_t* msh_ = nullptr;
  dofmap_t* dof_ = nullptr;
  std::unique_ptr<dofmap_t> owned_dof_;  // set exactly when the field owns dof_
  std::string name_;
  void* x_d_ = nullptr;

  std::size_t index(int32_t i, int32_t j, int32_t k, int32_t e) const {
    const std::size_t lx = Xh_->lx, ly = Xh_->ly, lz = Xh_->lz;
    return i + lx * (j + ly * (k + lz * static_cast<std::size_t>(e)));
  }
  void init_common(std::optional<std::string_view> name);
  void allocate_values();
  int32_t point_count() const;  // lx*ly*lz*nelv of Xh_ and msh_
  void release_owned_dofmap();
};

/// A non-owning reference to a field; releasing it never touches the field.
struct field_ptr_t {
  field_t* ptr = nullptr;
  void init(field_t& f) {
    free();
    ptr = &f;
  }
  void free() { ptr = nullptr; }
};

/// Allocates and owns one field. Copies of a wrapper designate the same field; free() on any
/// of them releases the field's contents, and the record goes with the last copy.
class field_wrapper_t {
 public:
  void init_external_dof(dofmap_t& dof, std::optional<std::string_view> name = std::nullopt);
  void init_internal_dof(mesh_t& msh, space_t& Xh,
                         std::optional<std::string_view> name = std::nullopt);
  /// The new field becomes a copy of `src` by field assignment.
  void init_field(const field_t& src);
  /// Frees the field and lets go of it; nothing on an empty wrapper.
  void free();

  field_t* field() const { return field_.get(); }

 private:
  std::shared_ptr<field_t> field_;
  field_t& fresh();
};

}  // namespace vork
