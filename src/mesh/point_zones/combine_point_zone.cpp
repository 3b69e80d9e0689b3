/*
 * Folds the tests of several sub-zones into one result with a single boolean operator. init splits
 * the subsets into zones built and owned here and names of zones kept elsewhere. Pointers to the
 * owned ones fill the front of zones, and the slots behind them stay null until they are bound
 * from outside. criterion dereferences every slot, so binding must come before the scan. This
 * zone's own invert flag is applied by point_zone_t::map, not in criterion.
 */
#include "mesh/point_zones/combine_point_zone.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "mesh/point_zones/point_zone_factory.hpp"

namespace vork {

bool combine_point_zone_t::criterion(double x, double y, double z, int32_t j, int32_t k,
                                     int32_t l, int32_t e) const {
  bool result = false;
  for (int32_t i = 0; i < n_zones; ++i) {
    const point_zone_t& sub = *zones[i].pz;
    // A zone's criterion leaves its invert flag to the caller, which is this loop: a true test
    // with invert set gives s = false.
    const bool s = sub.criterion(x, y, z, j, k, l, e) != sub.invert;
    // The first operand seeds the result; folding it into the initial false would make every AND
    // false.
    if (i == 0) {
      result = s;
      continue;
    }
    switch (kind_) {
      case op_kind::and_: result = result && s; break;
      case op_kind::or_: result = result || s; break;
      // Applied pairwise this is a parity test: three true operands run true, false, true, so an
      // odd number of them selects the point.
      case op_kind::xor_: result = result != s; break;
    }
  }
  return result;
}

void combine_point_zone_t::init(json_file& json, std::optional<int32_t> size) {
  std::string zone_name;
  json_get_string(json, "name", zone_name);
  bool inv = false, full = false;
  point_zone_read_flags(json, inv, full);
  init_base(size, zone_name, inv, full);

  // Without a sub-zone the combined test would have no first operand.
  std::vector<json_file> children = point_zone_children(json_find(json, "subsets"));
  if (children.empty()) vork_error("No subsets found");
  n_zones = static_cast<int32_t>(children.size());
  zones.assign(children.size(), point_zone_pointer_t{});
  n_external_zones = 0;
  // A sub-zone is an object of its own (with a geometry), or a zone of case.point_zones
  // named by a string or by an object holding only its name.
  for (const json_file& c : children) n_external_zones += json_find(c, "geometry") ? 0 : 1;
  n_internal_zones = n_zones - n_external_zones;
  // Destroys the inner zones of an earlier init; zones was refilled with null pointers above, so
  // no slot still refers to them.
  internal_zones.clear();
  internal_zones.resize(static_cast<std::size_t>(n_internal_zones));
  names.assign(static_cast<std::size_t>(n_external_zones), std::string());

  // Separate counters group the operands by kind: subsets A (geometry), B (name only), C
  // (geometry) give zones = A, C, null and names = B. The regrouping cannot change the outcome, as
  // AND, OR and XOR do not depend on operand order.
  int32_t inner = 0, outer = 0;
  for (json_file& c : children) {
    if (json_find(c, "geometry") != nullptr) {
      point_zone_factory(internal_zones[inner], c);
      assign_point_zone(zones[inner], *internal_zones[inner].pz);
      ++inner;
    } else {
      std::string outer_name;
      if (c.is_string())
        outer_name = c.get<std::string>();
      else
        json_get_string(c, "name", outer_name);
      names[outer++] = point_zone_name_store(outer_name);
    }
  }

  json_get_string(json, "operator", op);
  // Trailing blanks are dropped but case counts, so "and" ends in the error below.
  const std::string_view o = trim_trailing(op);
  if (o == "AND") {
    kind_ = op_kind::and_;
  } else if (o == "OR") {
    kind_ = op_kind::or_;
  } else if (o == "XOR") {
    kind_ = op_kind::xor_;
  } else {
    vork_error("Unknown operator " + std::string(o) + ": " +
               json_bad_value_text(json, "operator", op, "\"OR\", \"AND\" or \"XOR\""));
  }
}

void combine_point_zone_t::free() {
  // The slots own nothing: outer zones live on, and inner ones are released through internal_zones
  // below.
  for (point_zone_pointer_t& p : zones) p.pz = nullptr;
  zones.clear();
  for (point_zone_wrapper_t& w : internal_zones) {
    if (w.pz) w.pz->free();
  }
  internal_zones.clear();
  names.clear();
  op.clear();
  n_zones = n_external_zones = n_internal_zones = 0;
  free_base();
}

}  // namespace vork
