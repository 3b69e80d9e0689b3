#pragma once
// Builds scalar schemes by "scheme": the built-in "pnpn", then the user schemes registered
// with register_scalar_scheme (a process-wide list, appended to only, searched in
// registration order). scalar_scheme_wrapper_t holds one scheme in the scalars list.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "scalar/scalar_scheme.hpp"

namespace vork {

/// The built-in scheme names, as the type error lists them.
inline constexpr std::array<std::string_view, 1> scalar_known_types = {"pnpn"};
/// The longest name a user scheme can be registered under.
inline constexpr std::size_t SCALAR_SCHEME_TYPE_LEN = 20;

/// Receives an empty slot and leaves a new, not yet initialised scheme of the user's type in it.
using scalar_scheme_allocate_t = std::function<void(std::unique_ptr<scalar_scheme_t>&)>;

/// Adds a user scheme. A built-in name or one registered before stops through
/// vork_type_registration_error; a name longer than SCALAR_SCHEME_TYPE_LEN characters stops
/// with "Scalar scheme type name <name> is longer than 20 characters".
void register_scalar_scheme(std::string_view type_name, scalar_scheme_allocate_t allocator);
/// The number of registered user schemes.
int32_t scalar_scheme_registry_size();

/// Frees and destroys what `object` holds, then makes it an uninitialised scheme of the named
/// type (trailing blanks ignored); an unknown name stops through vork_type_error. A user
/// allocator that leaves the slot empty stops with "Scalar scheme allocator of type <name>
/// created no scheme".
void scalar_scheme_allocator(std::unique_ptr<scalar_scheme_t>& object,
                             std::string_view type_name, std::string_view key = {});

/// Reads "scheme" (default "pnpn", written back) of `params`, allocates the scheme and calls
/// its init with the arguments.
void scalar_scheme_factory(std::unique_ptr<scalar_scheme_t>& object, mesh_t& msh, coef_t& coef,
                           gs_t& gs, json_file& params, json_file& numerics_params,
                           user_t& user, chkp_t& chkp, field_series_t& ulag,
                           field_series_t& vlag, field_series_t& wlag,
                           time_scheme_controller_t& time_scheme, field_t& rho);

class scalar_scheme_wrapper_t {
 public:
  scalar_scheme_wrapper_t() = default;
  scalar_scheme_wrapper_t(const scalar_scheme_wrapper_t&) = delete;
  scalar_scheme_wrapper_t& operator=(const scalar_scheme_wrapper_t&) = delete;
  ~scalar_scheme_wrapper_t() { free(); }

  /// free(), then the factory with the same arguments.
  void init(mesh_t& msh, coef_t& coef, gs_t& gs, json_file& params, json_file& numerics_params,
            user_t& user, chkp_t& chkp, field_series_t& ulag, field_series_t& vlag,
            field_series_t& wlag, time_scheme_controller_t& time_scheme, field_t& rho);
  bool is_allocated() const { return scheme != nullptr; }
  /// The scheme's free, then destroys it; nothing when empty.
  void free();
  /// Destroys the held scheme (without its free) and takes over `other`'s, leaving it empty.
  void move_from(scalar_scheme_wrapper_t& other);

  std::unique_ptr<scalar_scheme_t> scheme;
};

}  // namespace vork
