/*
 * Sets up the modal filter from case keys or from direct arguments and applies it to a field one
 * element at a time. Both ways of setting up end in init_from_components, which sizes the arrays,
 * settles the transfer function and has build_1d fill the matrices. apply then only reads those
 * matrices and the mesh reached through coef, so set-up must come first.
 */
#include "filter/elementwise_filter.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "filter/bcknd/cpu/elementwise_filter_cpu.hpp"
#include "math/tensor.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

void elementwise_filter_t::init(json_file& json, coef_t& c) {
  std::string type;
  json_get_or_default_string(json, "elementwise_filter_type", type, "nonBoyd");
  // Another word would leave the basis matrix zero and stop in its inversion, naming nothing.
  if (const std::string_view t = trim_trailing(type); t != "nonBoyd" && t != "Boyd")
    vork_error("Unknown elementwise filter type. " +
               json_bad_value_text(json, "elementwise_filter_type", type,
                                   "\"nonBoyd\" or \"Boyd\", as written"));
  // The optional stays empty when the key is absent, which selects the default of ones; a list
  // that is present but empty is passed on and fails the length check.
  std::optional<std::vector<double>> transfer;
  if (json_find(json, "transfer_function") != nullptr) {
    transfer.emplace();
    json_get_double_array(json, "transfer_function", *transfer);
  }
  // The type is trimmed again because build_1d_cpu compares it exactly, and \"Boyd \" with a
  // trailing blank would match neither basis.
  init_from_components(c, trim_trailing(type), transfer);
}

void elementwise_filter_t::init_from_components(
    coef_t& c, std::string_view filter_type,
    const std::optional<std::vector<double>>& transfer_function) {
  // This clears elementwise_filter_type, so filter_type must not be a view of that member.
  free();
  init_base(c);
  const space_t& Xh = *c.Xh;
  // The tensor product runs nx points in all three directions.
  if (Xh.ly != Xh.lx || Xh.lz != Xh.lx)
    vork_error("The elementwise filter needs a three-dimensional space (lx = ly = lz)");
  nx = Xh.lx;
  nt = nx;
  elementwise_filter_type = std::string(filter_type);
  const std::size_t nn = static_cast<std::size_t>(nx) * nx;
  fh.assign(nn, 0.0);
  fht.assign(nn, 0.0);
  // With all ones D is the identity and fh = Phi Phi^-1, so the filter returns its input up to
  // rounding.
  trnsfr.assign(static_cast<std::size_t>(nx), 1.0);
  if (transfer_function.has_value()) {
    if (static_cast<int32_t>(transfer_function->size()) != nx)
      vork_error(
          "The transfer function of the elementwise filter must correspond the order of the "
          "polynomial");
    trnsfr = *transfer_function;
  }
  build_1d();
}

void elementwise_filter_t::build_1d() {
  build_1d_cpu(fh.data(), fht.data(), trnsfr.data(), nx, elementwise_filter_type);
}

void elementwise_filter_t::apply(field_t& F_out, const field_t& F_in) {
  // Element by element: the one-element product of the fixed orders works on the stack, so
  // an application allocates nothing.
  const std::size_t nxyz = static_cast<std::size_t>(nx) * nx * nx;
  const int32_t nelv = coef->msh->nelv;
  // Values are stored element after element: with nx = 8, element 2 starts at 2 * 512 = 1024. The
  // offset is computed in size_t, so it is not limited to the int32_t range.
  for (int32_t e = 0; e < nelv; ++e)
    tnsr3d_el(F_out.x() + nxyz * e, nx, F_in.x() + nxyz * e, nx, fh.data(), fht.data(),
              fht.data());
}

void elementwise_filter_t::free() {
  elementwise_filter_type.clear();
  fh.clear();
  fh.shrink_to_fit();
  fht.clear();
  fht.shrink_to_fit();
  trnsfr.clear();
  trnsfr.shrink_to_fit();
  nx = 0;
  nt = 0;
  free_base();
}

}  // namespace vork
