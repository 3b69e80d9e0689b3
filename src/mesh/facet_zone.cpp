/*
 * Collects facets on stacks and turns them into arrays once, at finalize. The periodic zone runs
 * three more stacks beside the base one and pushes to all four per facet, so that entry i matches
 * across them. Its methods call the base versions by qualified name, so each level handles its own
 * members.
 */
#include "mesh/facet_zone.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
// Copies the items of a stack into a plain array in push order and empties the stack, whose
// storage stays allocated.
template <class S, class T>
void move_items(S& stack, std::vector<T>& out) {
  const int32_t n = stack.size();
  const T* items = stack.data();
  out.assign(items, items + n);
  stack.clear();
}
}  // namespace

void facet_zone_t::init(std::optional<int32_t> capacity) {
  // Qualified so that no override runs; the periodic init has released its own members before it
  // gets here.
  facet_zone_t::free();
  scratch.init(capacity);
}

void facet_zone_t::free() {
  facet_el = {};
  scratch.free();
  size = 0;
  finalized = false;
}

void facet_zone_t::add_facet(int32_t facet, int32_t el) {
  if (finalized) vork_error("Facet zone already finalized");
  tuple_i4_t t;
  t.x[0] = facet;
  t.x[1] = el;
  scratch.push(t);
}

void facet_zone_t::finalize() {
  if (finalized) return;
  move_items(scratch, facet_el);
  size = static_cast<int32_t>(facet_el.size());
  finalized = true;
}

void facet_zone_periodic_t::init(std::optional<int32_t> capacity) {
  facet_zone_periodic_t::free();
  facet_zone_t::init(capacity);
  p_scratch.init(capacity);
  xt_scratch.init(capacity);
  org_scratch.init(capacity);
}

void facet_zone_periodic_t::free() {
  facet_zone_t::free();
  p_facet_el = {};
  p_ids = {};
  org_ids = {};
  p_scratch.free();
  xt_scratch.free();
  org_scratch.free();
}

void facet_zone_periodic_t::add_facet(int32_t facet, int32_t el, int32_t p_f, int32_t p_e,
                                      const tuple4_i4_t& pids, const tuple4_i4_t& org) {
  if (finalized) vork_error("Facet zone already finalized");
  facet_zone_t::add_facet(facet, el);
  tuple_i4_t p;
  p.x[0] = p_f;
  p.x[1] = p_e;
  p_scratch.push(p);
  xt_scratch.push(pids);
  org_scratch.push(org);
}

void facet_zone_periodic_t::finalize() {
  if (finalized) return;
  // Must come first: it sets size, which the next check compares with the partner count.
  facet_zone_t::finalize();
  // The inherited two-argument add_facet fills only the base stack: three facets with two partners
  // give 3 != 2 and stop here.
  if (size != p_scratch.size()) vork_error("Zone size mismatch");
  move_items(p_scratch, p_facet_el);
  move_items(xt_scratch, p_ids);
  move_items(org_scratch, org_ids);
}

}  // namespace vork
