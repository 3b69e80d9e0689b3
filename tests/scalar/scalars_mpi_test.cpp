// The scalars list of a case: names, set-up, checkpoint registration and the step table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "scalar/scalar_fixture.hpp"
#include "scalar/scalar_pnpn.hpp"
#include "scalar/scalars.hpp"
#include "simulation.hpp"

using namespace vork;

namespace {

// The labeled box; every scalar of the lists has zero flux on its sides (entry below).
struct list_box : test::scalar_box {
  list_box() : scalar_box(3, 2, 2, 2) {}
  // Takes the scalar count from the array itself. The array is not const because the names settled
  // during init are written back into it, where the caller reads them.
  std::string init(scalars_t& list, json_file& array) {
    test::no_defaults_guard nd(false);
    test::log_capture log;
    list.init(static_cast<int32_t>(array.size()), ch.msh, coef, ch.gs, array, numerics, user,
              chkp, lag_u, lag_v, lag_w, time_scheme, rho);
    return log.finish();
  }
  std::string init_single(scalars_t& list, json_file& object) {
    test::no_defaults_guard nd(false);
    test::log_capture log;
    list.init_single(ch.msh, coef, ch.gs, object, numerics, user, chkp, lag_u, lag_v, lag_w,
                     time_scheme, rho);
    return log.finish();
  }
};

// A null name leaves the key out, so that the default names come into play. The extra object is
// merged last, so its keys win; the default {} changes nothing.
json_file entry(const char* name = nullptr, const char* extra = "{}") {
  json_file j = test::scalar_params("x", R"({"Pe": 10.0})");
  j["boundary_conditions"] = json_file::parse(test::no_flux_sides);
  j.erase("name");
  if (name != nullptr) j["name"] = name;
  j.merge_patch(json_file::parse(extra));
  return j;
}

}  // namespace

// A lone unnamed scalar is called s. Among several, an unnamed one gets s_ and its 1-based
// position, counting named entries too, so "temp" followed by an unnamed entry gives temp and s_2.
TEST(ScalarsList, NamesFromTheArrayOrTheSingleObject) {
  struct row {
    std::vector<const char*> names;  // nullptr: no "name"
    std::vector<std::string> expected;
    const char* error;
  };
  // Default names take part in the duplicate check: the explicit s_2 collides with the default of
  // the second entry. Trailing blanks do not count, so "a" and "a  " are the same name.
  const std::vector<row> rows = {
      {{nullptr, nullptr, nullptr}, {"s_1", "s_2", "s_3"}, nullptr},
      {{nullptr}, {"s"}, nullptr},
      {{"temp", nullptr}, {"temp", "s_2"}, nullptr},
      {{"s_2", nullptr}, {}, "Duplicate scalar field name detected: s_2. Please provide unique "
                             "names for each scalar field."},
      {{"a", "a  "}, {}, "Duplicate scalar field name detected: a. Please provide unique names "
                         "for each scalar field."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected.empty() ? r.error : r.expected[0].c_str());
    list_box box;
    json_file array = json_file::array();
    for (const char* n : r.names) array.push_back(entry(n));
    scalars_t list;
    if (r.error != nullptr) {
      EXPECT_FATAL(box.init(list, array), r.error);
      continue;
    }
    box.init(list, array);
    ASSERT_EQ(list.schemes.size(), r.expected.size());
    for (std::size_t i = 0; i < r.expected.size(); ++i) {
      const std::string& name = r.expected[i];
      EXPECT_EQ(list.schemes[i].scheme->name, name);
      EXPECT_EQ(array[i]["name"], name);
      EXPECT_EQ(array[i]["scheme"], "pnpn");
      for (const char* suffix : {"", "_lambda", "_lambda_tot", "_cp"})
        EXPECT_TRUE(vork_registry.field_exists(name + suffix)) << name << suffix;
      EXPECT_NE(dynamic_cast<scalar_pnpn_t*>(list.schemes[i].scheme.get()), nullptr);
    }
    // One scalar: through the single registration; more: through the lists.
    auto* first = static_cast<scalar_pnpn_t*>(list.schemes[0].scheme.get());
    if (r.expected.size() == 1) {
      // Addresses are compared, not values: the checkpoint has to refer to the scheme's own
      // storage, and a copy would fail here.
      EXPECT_EQ(box.chkp.s, first->s);
      EXPECT_EQ(box.chkp.slag, &first->slag);
      EXPECT_EQ(box.chkp.abs1, &first->abx1);
      EXPECT_EQ(box.chkp.abs2, &first->abx2);
      EXPECT_EQ(box.chkp.scalar_lags.size(), 0);
    } else {
      // With several scalars the single slot stays null, and entry i of each list belongs to
      // scheme i.
      EXPECT_EQ(box.chkp.s, nullptr);
      ASSERT_EQ(box.chkp.scalar_lags.size(), static_cast<int32_t>(r.expected.size()));
      for (std::size_t i = 0; i < r.expected.size(); ++i) {
        auto* s = static_cast<scalar_pnpn_t*>(list.schemes[i].scheme.get());
        EXPECT_EQ(box.chkp.scalar_lags.get(static_cast<int32_t>(i)), &s->slag);
        EXPECT_EQ(box.chkp.scalar_abx1[i], &s->abx1);
        EXPECT_EQ(box.chkp.scalar_abx2[i], &s->abx2);
      }
    }
    list.free();
    EXPECT_TRUE(list.schemes.empty());
  }

  // The single object: "name" defaults to s.
  list_box box;
  json_file object = entry();
  scalars_t list;
  box.init_single(list, object);
  EXPECT_EQ(object["name"], "s");
  EXPECT_EQ(list.schemes[0].scheme->name, "s");
  EXPECT_EQ(box.chkp.s, list.schemes[0].scheme->s);
}

// If all scalars are frozen, the header is left out too.
TEST(ScalarsList, StepPrintsOneHeaderThenARowPerScalarThatIsNotFrozen) {
  struct row {
    std::vector<bool> frozen;
    int rows;
  };
  const std::vector<row> rows = {{{false, true, false}, 2}, {{true, true}, 0}, {{false}, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.rows);
    list_box box;
    json_file array = json_file::array();
    const std::vector<std::string> names = {"first", "a_scalar_with_a_long_name", "third"};
    for (std::size_t i = 0; i < r.frozen.size(); ++i)
      array.push_back(entry(names[i].c_str(), r.frozen[i] ? R"({"freeze": true})" : "{}"));
    scalars_t list;
    box.init(list, array);
    for (auto& w : list.schemes) *w.scheme->s = 1.0;
    // Has to come after s is set: it fills the lag history from the current field, as the check of
    // slag.lf(1) shows.
    list.validate();
    for (auto& w : list.schemes) EXPECT_EQ(w.scheme->slag.lf(1).x()[0], 1.0);
    // dt is set before the advance, and the advance comes before the step, which takes both the
    // time state and the time scheme.
    box.time.dt = 0.01;
    simulation_advance_time(box.time, &box.time_scheme);
    test::log_capture log;
    list.step(box.time, box.time_scheme, box.dt_controller);
    const std::string text = log.finish();
    // Only the text of rank 0 is examined. The other ranks continue the loop rather than return,
    // as they must join the set-up and step of the next row.
    if (pe_rank != 0) continue;
    // The bar pattern is expected once per table line, header included: one header and two rows
    // give 3 matches, and 3 - 1 = 2.
    int rows_seen = 0, headers = 0;
    for (std::size_t p = text.find(" | "); p != std::string::npos; p = text.find(" | ", p + 1))
      ++rows_seen;
    for (std::size_t p = text.find("KSP solver"); p != std::string::npos; p = text.find("KSP solver", p + 1))
      ++headers;
    EXPECT_EQ(headers, r.rows > 0 ? 1 : 0) << text;
    EXPECT_EQ(rows_seen - headers, r.rows) << text;  // the header line has its own bars
    for (std::size_t i = 0; i < r.frozen.size(); ++i) {
      // Cutting the name to 18 characters lets the search find a shortened print as well. The long
      // name is frozen in both rows that use it, so its search must come up empty.
      const std::string shown = names[i].substr(0, 18);
      EXPECT_EQ(text.find(shown) != std::string::npos, !r.frozen[i]) << text;
    }
  }
}
