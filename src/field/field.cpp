#include "field/field.hpp"

#include "common/names.hpp"
#include "device/device.hpp"
#include "math/math.hpp"
#include "mesh/mesh.hpp"
#include "sem/dofmap.hpp"

namespace vork {

field_t::~field_t() { free(); }

void field_t::init_internal_dof(mesh_t& msh, space_t& Xh, std::optional<std::string_view> name) {
  free();
  Xh_ = &Xh;
  msh_ = &msh;
  owned_dof_ = std::make_unique<dofmap_t>();
  dof_ = owned_dof_.get();
  dof_->init(msh, Xh);
  init_common(name);
}

void field_t::init_external_dof(dofmap_t& dof, std::optional<std::string_view> name) {
  free();
  dof_ = &dof;
  Xh_ = dof.Xh;
  msh_ = dof.msh;
  init_common(name);
}

void field_t::init_common(std::optional<std::string_view> name) {
  const bool fresh = !allocated();
  if (fresh) allocate_values();
  name_ = name.has_value() ? name_store(*name) : std::string("Field");
  if (fresh) rzero(x_.get(), nx_);
}

int32_t field_t::point_count() const { return Xh_->lx * Xh_->ly * Xh_->lz * msh_->nelv; }

void field_t::allocate_values() {
  nx_ = point_count();
  x_ = make_aligned_array(static_cast<std::size_t>(nx_ > 0 ? nx_ : 0));
}

void field_t::release_owned_dofmap() {
  if (owned_dof_ == nullptr) return;
  owned_dof_->free();
  owned_dof_.reset();
}

void field_t::free() {
  name_.clear();
  x_.reset();
  nx_ = 0;
  release_owned_dofmap();
  msh_ = nullptr;
  Xh_ = nullptr;
  dof_ = nullptr;
}

field_t& field_t::operator=(const field_t& src) {
  if (this == &src) return *this;
  // 1. A target on another space object starts over.
  if (allocated() && Xh_ != src.Xh_) free();
  // 2.
  Xh_ = src.Xh_;
  msh_ = src.msh_;
  // 3. A blank name takes the source's.
  if (name_.empty()) name_ = src.name_;
  // 4. The dofmap follows the source's ownership. A source that borrows the target's own
  // dofmap leaves it as it is: releasing it would pull it from under the source.
  if (!(internal_dofmap() && src.dof_ == dof_)) {
    if (src.internal_dofmap()) {
      if (owned_dof_ != nullptr) {
        owned_dof_->free();
      } else {
        owned_dof_ = std::make_unique<dofmap_t>();
      }
      dof_ = owned_dof_.get();
      dof_->init(*msh_, *Xh_);
    } else {
      release_owned_dofmap();
      dof_ = src.dof_;
    }
  }
  // 5. Storage is kept only when it holds exactly the points of the target's new mesh; the
  // same space object on a mesh of another element count would otherwise overflow it.
  if (allocated() && nx_ != point_count()) {
    x_.reset();
    nx_ = 0;
  }
  if (!allocated()) allocate_values();
  // 6.
  copy(x_.get(), src.x_.get(), dof_->size());
  return *this;
}

field_t& field_t::operator=(double a) {
  cfill(x_.get(), a, size());
  return *this;
}

field_t& field_t::add_scalar(double a) {
  cadd(x_.get(), a, size());
  return *this;
}

field_t& field_t::add_field(const field_t& other) {
  add2(x_.get(), other.x_.get(), size());
  return *this;
}

int32_t field_t::size() const { return dof_ != nullptr ? dof_->size() : 0; }

void field_t::copy_from(int32_t direction, bool sync) {
  if constexpr (VORK_BCKND_DEVICE == 1) device_memcpy(x_.get(), x_d_, nx_, direction, sync);
}

field_t& field_wrapper_t::fresh() {
  free();
  field_ = std::make_shared<field_t>();
  return *field_;
}

void field_wrapper_t::init_external_dof(dofmap_t& dof, std::optional<std::string_view> name) {
  fresh().init_external_dof(dof, name);
}

void field_wrapper_t::init_internal_dof(mesh_t& msh, space_t& Xh,
                                        std::optional<std::string_view> name) {
  fresh().init_internal_dof(msh, Xh, name);
}

void field_wrapper_t::init_field(const field_t& src) { fresh() = src; }

void field_wrapper_t::free() {
  if (field_ == nullptr) return;
  field_->free();
  field_.reset();
}

}  // namespace vork
