#pragma once
// Facet zones: sets of element facets, each named (facet number, local element index), both
// counted from 0. A zone collects facets on a stack while the mesh is built and copies them into
// a plain array once, at finalize; afterwards it accepts no more facets.
#include <cstdint>
#include <optional>
#include <vector>

#include "adt/stack.hpp"
#include "adt/tuple.hpp"

namespace vork {

class facet_zone_t {
public:
  /// After finalize: (facet, element) of every facet, in the order added.
  std::vector<tuple_i4_t> facet_el;
  /// Number of facets after finalize; 0 before.
  int32_t size = 0;
  bool finalized = false;
  /// Collects (facet, element) pairs until finalize.
  stack_i4t2_t scratch;

  facet_zone_t() = default;
  facet_zone_t(const facet_zone_t&) = delete;
  facet_zone_t& operator=(const facet_zone_t&) = delete;
  virtual ~facet_zone_t() { facet_zone_t::free(); }

  /// Copies the collected facets into facet_el; nothing happens when already finalized.
  virtual void finalize();
  /// Adds one facet; stops with "Facet zone already finalized" after finalize.
  void add_facet(int32_t facet, int32_t el);
  /// Frees, then sets up the scratch stack with the capacity (the stack's default when absent).
  virtual void init(std::optional<int32_t> capacity = std::nullopt);
  /// Releases everything: size 0, not finalized; safe when never initialised.
  virtual void free();
};

/// The periodic zone: every facet also carries its partner facet, the four point ids its
/// vertices carry in the periodic state and their four initial ids. Entry i of the four arrays
/// describes the same facet.
class facet_zone_periodic_t : public facet_zone_t {
public:
  /// (partner facet number, partner local element index) per facet.
  std::vector<tuple_i4_t> p_facet_el;
  stack_i4t2_t p_scratch;
  /// Point ids of the facet's vertices in the periodic state.
  std::vector<tuple4_i4_t> p_ids;
  stack_i4t4_t xt_scratch;
  /// Initial point ids of the facet's vertices.
  std::vector<tuple4_i4_t> org_ids;
  stack_i4t4_t org_scratch;

  facet_zone_periodic_t() = default;
  ~facet_zone_periodic_t() override { facet_zone_periodic_t::free(); }

  /// Finalizes the base part, then stops with "Zone size mismatch" when some facet came without
  /// partner data, else copies the partner stacks into their arrays.
  void finalize() override;
  using facet_zone_t::add_facet;
  /// Adds a facet with its partner and both id quadruples; "Facet zone already finalized" after
  /// finalize.
  void add_facet(int32_t facet, int32_t el, int32_t p_f, int32_t p_e, const tuple4_i4_t& pids,
                 const tuple4_i4_t& org);
  /// Frees, then sets up all four stacks with the same capacity.
  void init(std::optional<int32_t> capacity = std::nullopt) override;
  void free() override;
};

}  // namespace vork
