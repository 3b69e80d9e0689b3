// The list of conditions: growth, release, look-ups and their stops, the order of application
// and what every apply form passes on.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/bc_list.hpp"
#include "bc/dirichlet.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/time_state.hpp"
#include "field/field.hpp"
#include "support/fatal.hpp"

using namespace vork;
using vork::test::bc_box;

namespace {

// Records every call it receives: its id, the form, the time state and the strong flag.
struct call {
  int id;
  std::string form;
  // Compared by address: the test wants the caller's own object passed on, not an equal copy.
  const time_state_t* time;
  std::optional<bool> strong;
  // Memberwise, and an absent strong flag equals neither true nor false, so a list that filled in
  // a default would be caught.
  bool operator==(const call&) const = default;
};

// Several recorders write to one log, so its order is the order in which the list visited them.
// The log is borrowed and must outlive the recorder.
struct recorder_t : bc_t {
  recorder_t(int i, std::vector<call>& l) : id(i), log(&l) {}
  void apply_scalar(double*, int32_t, const time_state_t* t, std::optional<bool> s) override {
    log->push_back({id, "scalar", t, s});
  }
  void apply_vector(double*, double*, double*, int32_t, const time_state_t* t,
                    std::optional<bool> s) override {
    log->push_back({id, "vector", t, s});
  }
  // The trailing pointer of the device forms is left out of the record, so these tests say nothing
  // about it.
  void apply_vector_dev(void*, void*, void*, const time_state_t* t, std::optional<bool> s,
                        void*) override {
    log->push_back({id, "vector_dev", t, s});
  }
  void apply_scalar_dev(void*, const time_state_t* t, std::optional<bool> s, void*) override {
    log->push_back({id, "scalar_dev", t, s});
  }
  // finalize, init and free only forward to the base. The tests below never call them on a
  // recorder, so the list has to apply conditions that were not finalized.
  void finalize(std::optional<bool> only_facets) override { finalize_base(only_facets); }
  void init(coef_t& c, json_file&) override { init_base(c); }
  void free() override { free_base(); }
  int id;
  std::vector<call>* log;
};

}  // namespace

// Checks the capacity after each append, that entries survive growth, and that free and init both
// leave an empty list that can be used again.
TEST(BcList, GrowthAndRelease) {
  struct row {
    const char* what;
    std::function<void(bc_list_t&)> make;
    std::vector<int32_t> capacities;  // after each of five appends
  };
  // A full list doubles. From 3 the fourth append gives 6; from 1 the steps are 2, 4 and, at the
  // fifth append, 8. A request of 0 or less, or no init at all, ends up at 1 with the first
  // append.
  const row rows[] = {
      {"default capacity", [](bc_list_t& l) { l.init(); }, {1, 2, 4, 4, 8}},
      {"capacity 3", [](bc_list_t& l) { l.init(3); }, {3, 3, 3, 6, 6}},
      {"capacity 0", [](bc_list_t& l) { l.init(0); }, {1, 2, 4, 4, 8}},
      {"capacity -2", [](bc_list_t& l) { l.init(-2); }, {1, 2, 4, 4, 8}},
      {"never initialised", [](bc_list_t&) {}, {1, 2, 4, 4, 8}},
  };
  std::vector<call> log;
  // Held by pointer so that each recorder keeps its address: the list is expected to return the
  // very objects appended, not copies.
  std::vector<std::unique_ptr<recorder_t>> bcs;
  for (int i = 0; i < 5; ++i) bcs.push_back(std::make_unique<recorder_t>(i, log));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    bc_list_t l;
    r.make(l);
    for (int i = 0; i < 5; ++i) {
      l.append(*bcs[i]);
      EXPECT_EQ(l.capacity(), r.capacities[i]);
      ASSERT_EQ(l.size(), i + 1);
      // All earlier entries are looked at again after each append, since growth must keep both
      // their order and their identity.
      for (int j = 0; j <= i; ++j) EXPECT_EQ(&l.get(j), bcs[j].get());
    }
    // Releases the list's storage but not the conditions, which the next row appends again.
    l.free();
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(l.capacity(), 0);
    l.free();  // twice is harmless
    EXPECT_EQ(l.capacity(), 0);
    // init on a list in use starts empty.
    l.append(*bcs[0]);
    l.init(2);
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(l.capacity(), 2);
  }
  // free must also work on a list that was neither initialised nor filled.
  bc_list_t fresh;
  fresh.free();
  EXPECT_EQ(fresh.size(), 0);
  EXPECT_EQ(fresh.capacity(), 0);
}

// The steps depend on their order: the look-ups and the is_empty stop need conditions that are not
// finalized yet, the last checks need them finalized.
TEST(BcList, LookUpsAndStops) {
  bc_box box;
  box.build(1, 1, 1, 2);
  zero_dirichlet_t plain, inlet, wall;
  for (zero_dirichlet_t* bc : {&plain, &inlet, &wall}) bc->init_from_components(box.coef);
  inlet.name = "inlet";
  // Zone 5 belongs to both inlet and wall, so that the look-up by zone has to choose.
  inlet.zone_indices = {3, 5};
  wall.name = "wall";
  wall.zone_indices = {5, 1};
  bc_list_t l;
  l.init();
  for (zero_dirichlet_t* bc : {&plain, &inlet, &wall}) l.append(*bc);

  // Trailing blanks in the request are ignored, but case counts: "Inlet" is among the stops below.
  EXPECT_EQ(&l.get_by_name("inlet  "), &inlet);
  EXPECT_EQ(&l.get_by_name("wall"), &wall);
  EXPECT_EQ(&l.get_by_zone_index(5), &inlet);  // the first in list order
  EXPECT_EQ(&l.get_by_zone_index(1), &wall);   // plain has no zone indices: skipped
  EXPECT_TRUE(l.strong(1));
  // Changed after the append, and the list must see it: strong(i) reads the flag from the
  // condition itself.
  inlet.strong = false;
  EXPECT_FALSE(l.strong(1));

  struct stop {
    std::function<void()> f;
    const char* message;
  };
  // With three conditions the valid indices are 0 to 2, so -1 and 3 are the nearest ones outside.
  // strong goes through the same range check as get and stops with its message.
  const stop stops[] = {
      {[&] { l.get(-1); }, "Index out of bounds in bc_list_get"},
      {[&] { l.get(3); }, "Index out of bounds in bc_list_get"},
      {[&] { l.strong(3); }, "Index out of bounds in bc_list_get"},
      {[&] { l.get_by_name("Inlet"); }, "Name not found in bc_list"},
      {[&] { l.get_by_name(""); }, "Name not found in bc_list"},
      {[&] { l.get_by_zone_index(2); }, "Zone index not found in bc_list"},
      {[&] { l.is_empty(); }, "bc not finalized, error in bc_list%is_empty"},
  };
  for (const stop& s : stops) EXPECT_FATAL(s.f(), s.message);

  // Finalized without a marked facet, all three masks are empty, and so is the list.
  for (zero_dirichlet_t* bc : {&plain, &inlet, &wall}) bc->finalize();
  EXPECT_TRUE(l.is_empty());
  // A second finalize would stop, so wall is freed and initialised again before it gets a facet.
  // It is still the same object, so the list needs no new append.
  wall.free();
  wall.init_from_components(box.coef);
  wall.mark_facet(3, 0);
  wall.finalize();
  // One condition with points is enough to make the list non-empty.
  EXPECT_FALSE(l.is_empty());
}

// Every form visits the conditions in list order (one appended twice runs twice) and passes
// the time state and the strong flag on unchanged; absent stays absent.
TEST(BcList, EveryFormPassesTimeAndStrongOn) {
  // Runs 6 forms with 2 time states and 3 strong flags, 36 applications in all, each leaving three
  // records.
  bc_box box;
  box.build(1, 1, 1, 2);
  std::vector<call> log;
  recorder_t a(0, log), b(1, log);
  bc_list_t l;
  l.init();
  l.append(a);
  l.append(b);
  l.append(a);
  field_t fx, fy, fz;
  fx.init_external_dof(box.ch.dof);
  fy.init_external_dof(box.ch.dof);
  fz.init_external_dof(box.ch.dof);
  std::vector<double> x(box.n());
  int dev = 0;
  using apply_fn = std::function<void(const time_state_t*, std::optional<bool>)>;
  // form is the name the recorder logs, not the list's method: the array and field variants must
  // both arrive at the same apply_scalar or apply_vector.
  struct form {
    const char* form;
    apply_fn f;
  };
  const form forms[] = {
      {"scalar", [&](auto t, auto s) { l.apply_scalar_array(x.data(), box.n(), t, s); }},
      {"vector",
       [&](auto t, auto s) { l.apply_vector_array(x.data(), x.data(), x.data(), box.n(), t, s); }},
      {"scalar", [&](auto t, auto s) { l.apply_scalar_field(fx, t, s); }},
      {"vector", [&](auto t, auto s) { l.apply_vector_field(fx, fy, fz, t, s); }},
      {"scalar_dev", [&](auto t, auto s) { l.apply_scalar_device(&dev, t, s); }},
      {"vector_dev", [&](auto t, auto s) { l.apply_vector_device(&dev, &dev, &dev, t, s); }},
  };
  time_state_t ts;
  for (const form& f : forms)
    for (const time_state_t* t : {static_cast<const time_state_t*>(nullptr),
                                  static_cast<const time_state_t*>(&ts)})
      for (const std::optional<bool> s :
           {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
        // Emptied before each application, so the comparison sees the records of this one alone.
        log.clear();
        f.f(t, s);
        const std::vector<call> want = {{0, f.form, t, s}, {1, f.form, t, s}, {0, f.form, t, s}};
        EXPECT_EQ(log, want) << f.form;
      }
  // An empty list changes nothing.
  bc_list_t empty;
  empty.init();
  std::fill(x.begin(), x.end(), 3.0);
  empty.apply_scalar_array(x.data(), box.n());
  EXPECT_EQ(x, std::vector<double>(box.n(), 3.0));
}

TEST(BcList, VectorFieldsOfTwoSizesStop) {
  // One element each, with 2 and 3 points per direction: fields of 8 and 27 values.
  bc_box box, other;
  box.build(1, 1, 1, 2);
  other.build(1, 1, 1, 3);
  zero_dirichlet_t bc;
  bc.init_from_components(box.coef);
  // No facet is marked, so there is nothing to write; the size check must stop the call all the
  // same.
  bc.finalize();
  bc_list_t l;
  l.init();
  l.append(bc);
  field_t x, y, z;
  x.init_external_dof(box.ch.dof);
  y.init_external_dof(box.ch.dof);
  z.init_external_dof(other.ch.dof);
  const char* msg = "Fields x, y, z must have the same size in bc_list_apply_vector_field";
  // The odd field is tried as z, then as y, and last as x through the condition's own generic
  // form, which gives the same message.
  EXPECT_FATAL(l.apply_vector_field(x, y, z), msg);
  EXPECT_FATAL(l.apply_vector_field(x, z, y), msg);
  EXPECT_FATAL(bc.apply_vector_generic(z, x, x), msg);
}

// Overlaps: the later condition decides a strong pass; a weak pass leaves both untouched.
TEST(BcList, LaterConditionDecidesOnSharedPoints) {
  // Each of the two faces has 9 of the 27 points and they share 3, so 15 points are set and 12
  // keep the value 7.
  bc_box box;
  box.build(1, 1, 1, 3);
  dirichlet_t one;
  zero_dirichlet_t zero;
  one.init_from_components(box.coef, 1.0);
  zero.init_from_components(box.coef);
  one.mark_facet(0, 0);   // i = 0
  zero.mark_facet(2, 0);  // j = 0: the edge i = j = 0 is shared
  one.finalize();
  zero.finalize();
  // Both orders use the same finalized conditions; only the order in the list differs.
  for (const bool one_first : {true, false}) {
    bc_list_t l;
    l.init();
    if (one_first) {
      l.append(one);
      l.append(zero);
    } else {
      l.append(zero);
      l.append(one);
    }
    std::vector<double> x(box.n(), 7.0);
    // The weak pass has to come first, while x still holds only 7s; after the strong pass a stray
    // write could go unnoticed.
    l.apply_scalar_array(x.data(), box.n(), nullptr, false);
    EXPECT_EQ(x, std::vector<double>(box.n(), 7.0));
    l.apply_scalar_array(x.data(), box.n());
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          // The first index runs fastest: i = 0, j = 1, k = 2 is entry 0 + 3 + 18 = 21, which lies
          // on the face of one only and must be 1.
          const double v = x[i + 3 * j + 9 * k];
          if (i == 0 && j == 0)
            EXPECT_EQ(v, one_first ? 0.0 : 1.0) << i << j << k;
          else if (i == 0)
            EXPECT_EQ(v, 1.0);
          else if (j == 0)
            EXPECT_EQ(v, 0.0);
          else
            EXPECT_EQ(v, 7.0);
        }
  }
}
