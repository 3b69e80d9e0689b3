#pragma once
// The element-wise modal filter: inside every element the values along each reference
// direction are turned into modal coefficients (Legendre polynomials, "nonBoyd", or Boyd's
// basis P_0, P_1, P_k - P_(k-2), "Boyd"), coefficient k is scaled by trnsfr[k] and the result
// is turned back: F_out = (fh x fh x fh) F_in with the one-dimensional fh = Phi D Phi^-1 built
// once. Element-local, no communication. With "Boyd" and trnsfr[0] = trnsfr[1] = 1 the values
// at the ends of every line, hence on faces, edges and corners, depend only on those, so a
// continuous field stays continuous.
//
// Case keys: "elementwise_filter_type" (default "nonBoyd"), "transfer_function" (lx reals,
// lowest mode first; absent: all ones).
#include <optional>
#include <string>
#include <vector>

#include "filter/filter.hpp"

namespace vork {

class elementwise_filter_t : public filter_t {
 public:
  ~elementwise_filter_t() override { elementwise_filter_t::free(); }

  /// F_out = the filtered F_in, element by element.
  void apply(field_t& F_out, const field_t& F_in) override;
  /// Releases the matrices and the type; nx = nt = 0.
  void free() override;
  /// Reads the case keys; an "elementwise_filter_type" other than "nonBoyd" or "Boyd"
  /// (trailing blanks ignored) stops here, naming the key and its value.
  void init(json_file& json, coef_t& coef) override;
  /// free(), then nx = nt = lx of coef's space, trnsfr = the given transfer function (all ones
  /// when absent) and build_1d(). A transfer function of other than nx entries stops with
  /// "The transfer function of the elementwise filter must correspond the order of the
  /// polynomial"; a space with lz != lx with "The elementwise filter needs a
  /// three-dimensional space (lx = ly = lz)". Another type than "Boyd" or "nonBoyd" stops in
  /// the matrix inversion.
  void init_from_components(coef_t& coef, std::string_view filter_type,
                            const std::optional<std::vector<double>>& transfer_function =
                                std::nullopt);
  /// Rebuilds fh and fht from trnsfr and the type (after a change of trnsfr).
  virtual void build_1d();

  std::string elementwise_filter_type;
  int32_t nx = 0;
  int32_t nt = 0;                // mode count of the filter width; nx after init
  std::vector<double> fh, fht;   // nx x nx, column by column
  std::vector<double> trnsfr;    // nx entries; entry k scales basis function k (from 0)
};

}  // namespace vork
