// The C callback registry: vork_user_setup, the six wrappers that turn a hook's arguments
// into plain C values, and the vork_cb_ accessors of the published field list.
#include "api/vork_api_user.hpp"

#include <memory>
#include <string>
#include <vector>

#include "api/vork_api.hpp"
#include "bc/bc.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "user_intf.hpp"

namespace vork {

std::unique_ptr<api_user_cb> vork_api_user_cb;
field_list_t* vork_api_cb_field_list = nullptr;

namespace {

// The hook's list, published for the lifetime of the object: withdrawn also when the
// callback stops through a throwing fatal handler.
class published_list {
 public:
  explicit published_list(field_list_t& list) { vork_api_set_cb_field_list(list); }
  published_list(const published_list&) = delete;
  published_list& operator=(const published_list&) = delete;
  ~published_list() { vork_api_cb_field_list = nullptr; }
};

// A scheme name as the C side receives it: its characters without trailing blanks, not
// NUL-terminated, in storage of its own that lives until the callback returns.
class c_name {
 public:
  explicit c_name(std::string_view name)
      : text_(trim_trailing(name)), chars_(new char[text_.size()]) {
    text_.copy(chars_.get(), text_.size());
  }
  const char* data() const { return chars_.get(); }
  int size() const { return static_cast<int>(text_.size()); }

 private:
  std::string_view text_;
  std::unique_ptr<char[]> chars_;
};

// The registered callback of one kind, or null (a hook left pointing at a wrapper after the
// registry was reset by a test).
template <class F>
F registered(F api_user_cb::*slot) {
  return vork_api_user_cb ? (*vork_api_user_cb).*slot : nullptr;
}

// A callback given: the hook points at its wrapper and the registry keeps the address. None
// given: neither changes.
template <class Hook, class Callback>
void take(Hook& hook, Hook wrapper, Callback& slot, Callback given) {
  if (given == nullptr) return;
  hook = wrapper;
  slot = given;
}

field_list_t& published() {
  if (vork_api_cb_field_list == nullptr) vork_error("Callback field list not defined");
  return *vork_api_cb_field_list;
}

// The material-properties and source-term callbacks: the hook's list published, the scheme
// name, the time and the step.
template <class Callback>
void call_with_list(Callback cb, std::string_view scheme_name, field_list_t& fields,
                    const time_state_t& time) {
  if (cb == nullptr) return;
  const published_list guard(fields);
  const c_name name(scheme_name);
  cb(name.data(), name.size(), time.t, time.tstep);
}

}  // namespace

void vork_api_user_cb_register(user_t& user, vork_ic_callback ic, vork_preprocess_callback pre,
                               vork_compute_callback comp, vork_dirichlet_callback dir,
                               vork_material_properties_callback mat,
                               vork_source_term_callback src) {
  if (!vork_api_user_cb) vork_api_user_cb = std::make_unique<api_user_cb>();
  api_user_cb& cb = *vork_api_user_cb;
  take(user.initial_conditions, &vork_api_user_initial_condition, cb.initial_condition, ic);
  take(user.preprocess, &vork_api_user_preprocess, cb.preprocess, pre);
  take(user.compute, &vork_api_user_compute, cb.compute, comp);
  take(user.dirichlet_conditions, &vork_api_user_dirichlet_condition, cb.dirichlet_condition, dir);
  take(user.material_properties, &vork_api_user_material_properties, cb.material_properties, mat);
  take(user.source_term, &vork_api_user_source_term, cb.source_term, src);
}

void vork_api_set_cb_field_list(field_list_t& list) {
  if (vork_api_cb_field_list != nullptr) vork_error("Callback field list already defined");
  vork_api_cb_field_list = &list;
}

field_t& vork_api_user_cb_get_field_by_index(int pos) {
  const field_list_t& list = published();
  // Positions count from 1; anything outside the list would read past it.
  if (pos < 1 || pos > list.size())
    vork_error("Callback field index " + std::to_string(pos) + " out of range (1 to " +
               std::to_string(list.size()) + ")");
  return *list.get_by_index(pos - 1);
}

field_t& vork_api_user_cb_get_field_by_name(std::string_view name) {
  return *published().get_by_name(name);
}

void vork_api_user_initial_condition(std::string_view scheme_name, field_list_t&) {
  const auto cb = registered(&api_user_cb::initial_condition);
  if (cb == nullptr) return;
  const c_name name(scheme_name);
  cb(name.data(), name.size());
}

void vork_api_user_preprocess(time_state_t& time) {
  if (const auto cb = registered(&api_user_cb::preprocess)) cb(time.t, time.tstep);
}

void vork_api_user_compute(time_state_t& time) {
  if (const auto cb = registered(&api_user_cb::compute)) cb(time.t, time.tstep);
}

void vork_api_user_dirichlet_condition(field_list_t& fields, bc_t& bc, const time_state_t& time) {
  const auto cb = registered(&api_user_cb::dirichlet_condition);
  if (cb == nullptr) return;
  const published_list guard(fields);
  // The C side gets a copy of the mask's points, counted from 1: it cannot change the
  // condition's own mask.
  const int32_t n = bc.mask_size();
  std::vector<int> idx(static_cast<std::size_t>(n));
  for (int32_t k = 0; k < n; ++k) idx[static_cast<std::size_t>(k)] = bc.msk[k + 1] + 1;
  cb(idx.data(), n, time.t, time.tstep);
}

void vork_api_user_material_properties(std::string_view scheme_name, field_list_t& properties,
                                       const time_state_t& time) {
  call_with_list(registered(&api_user_cb::material_properties), scheme_name, properties, time);
}

void vork_api_user_source_term(std::string_view scheme_name, field_list_t& fields,
                               const time_state_t& time) {
  call_with_list(registered(&api_user_cb::source_term), scheme_name, fields, time);
}

void vork_api_user_reset_for_tests() {
  vork_api_user_cb.reset();
  vork_api_cb_field_list = nullptr;
}

}  // namespace vork

extern "C" {

void vork_user_setup(vork_case** handle, vork_ic_callback ic, vork_preprocess_callback pre,
                     vork_compute_callback comp, vork_dirichlet_callback dir,
                     vork_material_properties_callback mat, vork_source_term_callback src) {
  vork_case& c = vork::vork_api_case(handle);
  vork::vork_api_user_cb_register(c.user, ic, pre, comp, dir, mat, src);
}

double* vork_cb_field_by_name(const char* name) {
  return vork::vork_api_user_cb_get_field_by_name(vork::vork_api_name(name)).x();
}

double* vork_cb_field_by_index(const int* pos) {
  // A null position is no position of the list: the range check reports it.
  return vork::vork_api_user_cb_get_field_by_index(pos != nullptr ? *pos : 0).x();
}

bool vork_cb_field_name_at_index(const int* pos, const char* name) {
  const vork::field_t& at = vork::vork_api_user_cb_get_field_by_index(pos != nullptr ? *pos : 0);
  const vork::field_t& named = vork::vork_api_user_cb_get_field_by_name(vork::vork_api_name(name));
  // field_t names are kept trimmed and cut to their full 256 characters.
  return at.name() == named.name();
}

}  // extern "C"
