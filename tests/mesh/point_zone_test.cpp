/*
 * Builds point zones from JSON text through make_zone and checks what they select, from the
 * geometric test of a single point to the sorted list of positions in a dofmap. Without a dofmap a
 * zone comes back finalized and empty, so only its criterion matters; with one, each point is
 * scanned and the hits end up in the mask. The error cases expect a fatal stop with a given
 * message. Two registries are shared state: the constant registry, which one test fills and frees,
 * and the table of zone types, which the last test extends.
 */
#include "mesh/point_zones/point_zone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "mesh/point_zone_fixture.hpp"
#include "mesh/point_zones/box_point_zone.hpp"
#include "mesh/point_zones/cylinder_point_zone.hpp"
#include "mesh/point_zones/point_zone_factory.hpp"
#include "mesh/point_zones/sphere_point_zone.hpp"
#include "registries/registry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"

using namespace vork;
using test::make_zone;
using test::positions;

namespace {

const double eps = std::ldexp(1.0, -52);

// Half-open run a, a + 1, ..., b - 1, so range(27, 54) gives the 27 positions of element 1 and
// equal arguments give an empty list. It needs a <= b, because the difference is cast to an
// unsigned size.
std::vector<int32_t> range(int32_t a, int32_t b) {
  std::vector<int32_t> v(static_cast<std::size_t>(b - a));
  std::iota(v.begin(), v.end(), a);
  return v;
}

}  // namespace

TEST(PointZoneCriterion, Shapes) {
  test::no_defaults_guard nd(false);
  // The zones below name "unit" and "half" instead of giving numbers, so both constants must be
  // registered before the first make_zone call that looks them up.
  vork_const_registry.init();
  vork_const_registry.add_vector(2, "unit");
  vork_const_registry.get_vector_by_name("unit") = std::vector<double>{0.0, 1.0};
  vork_const_registry.add_real_scalar(0.5, "half");
  const char* box = R"({"geometry": "box", "name": "b", "x_bounds": "unit",
                        "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 0.0]})";
  const char* flipped = R"({"geometry": "box", "name": "f", "x_bounds": [1.0, 0.0],
                            "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0]})";
  const char* sphere = R"({"geometry": "sphere", "name": "s", "center": [0.0, 0.0, 0.0],
                           "radius": 1e-20})";
  const char* unit_sphere = R"({"geometry": "sphere", "name": "u", "center": [1.0, 1.0, 1.0, 9.0],
                                "radius": "half"})";
  // A sphere accepts a negative radius and then contains nothing, not even its own centre. The
  // cylinder differs: there a negative radius stops the setup, as ShapeStops shows.
  const char* negative = R"({"geometry": "sphere", "name": "n", "center": [0.0, 0.0, 0.0],
                             "radius": -1.0})";
  const char* cyl = R"({"geometry": "cylinder", "name": "c", "start": [0.0, 0.0, 0.0],
                        "end": [0.0, 0.0, 1.0], "radius": "half"})";
  const char* flat = R"({"geometry": "cylinder", "name": "p", "start": [1.0, 1.0, 1.0],
                         "end": [1.0, 1.0, 1.0], "radius": 5.0})";
  // Differs from the zone called zero only in how the radius is written. JSON 0 is an integer and
  // is refused, while 0.0 is a real and gives a cylinder reduced to its axis.
  const char* thin = R"({"geometry": "cylinder", "name": "t", "start": [0.0, 0.0, 0.0],
                         "end": [0.0, 0.0, 2.0], "radius": 0})";
  const char* zero = R"({"geometry": "cylinder", "name": "t", "start": [0.0, 0.0, 0.0],
                         "end": [0.0, 0.0, 2.0], "radius": 0.0})";
  struct row {
    const char* zone;
    double x, y, z;
    bool inside;
  } rows[] = {
      {box, 0.5, 0.5, 0.0, true},          // the plane z = 0 of bounds [0, 0]
      {box, 0.5, 0.5, 1e-17, true},        // within 2^-52 of a bound
      {box, 0.5, 0.5, eps, false},         // 2^-52 away: the comparison is strict
      {box, 0.5, 0.5, 0.1, false},
      {box, 0.0, 1.0, 0.0, true},          // on the bounds
      {box, -1e-17, 0.5, 0.0, true},
      {box, 1.0 + 2 * eps, 0.5, 0.0, false},
      {flipped, 0.5, 0.5, 0.5, false},     // lo above hi: only the bounds pass
      {flipped, 1.0, 0.5, 0.5, true},
      {sphere, 1.5e-16, 0.0, 0.0, true},   // beyond the radius, within 2^-52 of it
      {sphere, 3e-16, 0.0, 0.0, false},
      {unit_sphere, 1.5, 1.0, 1.0, true},  // on the sphere; the fourth centre value ignored
      {unit_sphere, 1.0, 1.0, 0.4, false},
      {negative, 0.0, 0.0, 0.0, false},
      {cyl, 0.5, 0.0, 1.0, true},          // end plane at exactly the radius
      {cyl, 0.0, -0.5, 0.0, true},
      {cyl, 0.0, 0.0, 1.0 + 2 * eps, false},  // t just above 1, on the axis
      {cyl, 0.0, 0.0, -1e-300, false},     // t just below 0
      {cyl, 0.5 + 2 * eps, 0.0, 0.5, false},  // no tolerance on the radius
      {flat, 1.0, 1.0, 1.0, false},        // start = end: nothing inside
      {thin, 0.0, 0.0, 1.0, true},         // radius 0 accepted: the axis itself
      {zero, 0.0, 0.0, 2.0, true},
      {zero, 1e-300, 0.0, 1.0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.zone << " at " << r.x << " " << r.y << " " << r.z);
    // Compares pointers, not text. This works because the rows store the same const char*
    // variables that are declared above; a row holding its own copy of the literal might not
    // match.
    if (r.zone == thin) {
      // An integer radius is not a real: the getter refuses it.
      EXPECT_FATAL(make_zone(r.zone), "Parameter radius is neither a real nor a string.");
      continue;
    }
    auto pz = make_zone(r.zone);
    // The four trailing zeros are the point and element indices, which these shapes are expected
    // to ignore.
    EXPECT_EQ(pz->criterion(r.x, r.y, r.z, 0, 0, 0, 0), r.inside);
    EXPECT_TRUE(pz->finalized);
    // No dofmap was passed, so nothing was scanned and the size stays 0 even for zones whose
    // criterion accepts the point.
    EXPECT_EQ(pz->size, 0);
  }
  // Looks at the stored members directly, to show that the names were resolved to numbers: "half"
  // to 0.5 and the upper end of "unit" to 1.0.
  auto c = make_zone(cyl);
  const auto& cz = dynamic_cast<const cylinder_point_zone_t&>(*c);
  EXPECT_EQ(cz.radius, 0.5);
  auto b = make_zone(box);
  EXPECT_EQ(dynamic_cast<const box_point_zone_t&>(*b).xmax, 1.0);
  // The registry is global, so its constants are released here and do not carry over into the next
  // test.
  vork_const_registry.free();
}

// Several rows break more than one rule at once, which fixes the order of the checks. The first
// has a short start, a short end and a negative radius, and must report the start; the second has
// a four-value end and a negative radius, and must report the end. A box with both x_bounds and
// z_bounds too short reports x_bounds.
TEST(PointZoneCriterion, ShapeStops) {
  test::no_defaults_guard nd(false);
  const struct {
    const char* zone;
    const char* message;
  } rows[] = {
      {R"({"geometry": "cylinder", "name": "c", "start": [0.0, 0.0], "end": [0.0], "radius": -1.0})",
       "Cylinder point zone: invalid start point"},
      {R"({"geometry": "cylinder", "name": "c", "start": [0.0, 0.0, 0.0], "end": [0.0, 0.0, 1.0, 2.0],
          "radius": -1.0})",
       "Cylinder point zone: invalid end point"},
      {R"({"geometry": "cylinder", "name": "c", "start": [0.0, 0.0, 0.0], "end": [0.0, 0.0, 1.0],
          "radius": -1.0})",
       "Cylinder point zone: invalid radius"},
      {R"({"geometry": "cylinder", "start": [0.0, 0.0, 0.0]})",
       "Parameter name missing from the case file"},
      {R"({"geometry": "box", "name": "b", "x_bounds": [0.0], "y_bounds": [0.0, 1.0],
          "z_bounds": [0.0]})",
       "Box point zone b: x_bounds needs 2 values"},
      {R"({"geometry": "box", "name": "b", "x_bounds": [0.0, 1.0], "y_bounds": [0.0, 1.0],
          "z_bounds": []})",
       "Box point zone b: z_bounds needs 2 values"},
      {R"({"geometry": "box", "name": "b", "x_bounds": [0.0, 1.0], "y_bounds": [0.0, 1.0]})",
       "Parameter z_bounds missing from the case file"},
      {R"({"geometry": "sphere", "name": "s", "center": [0.0, 0.0], "radius": 1.0})",
       "Sphere point zone s: center needs 3 values"},
      {R"({"geometry": "sphere", "name": "s", "center": [0.0, 0.0, 0.0]})",
       "Parameter radius missing from the case file"},
      {R"({"name": "s"})", "Parameter geometry missing from the case file"},
      {R"({"geometry": "combine", "name": "s"})",
       "Unknown point zone type: combine. Parameter geometry is \"combine\", but must be \"box\", \"sphere\" or \"cylinder\""},
      {R"({"geometry": "Box", "name": "s"})",
       "Unknown point zone type: Box. Parameter geometry is \"Box\", but must be \"box\", \"sphere\" or \"cylinder\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.zone);
    EXPECT_FATAL(make_zone(r.zone), r.message);
  }
}

TEST(PointZoneScan, SelectionsOnADofmap) {
  test::no_defaults_guard nd(false);
  test::zone_dofmap d(2, 3);  // 2 elements of 27 points, coordinates 0, 0.5, 1 per cell
  const int32_t n = d.dof.size();
  ASSERT_EQ(n, 54);
  const std::string far = R"("x_bounds": [5.0, 6.0], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0])";
  // A box around the centre point of element 0 only.
  const std::string centre =
      R"("x_bounds": [0.4, 0.6], "y_bounds": [0.4, 0.6], "z_bounds": [0.4, 0.6])";
  // The face x = 1 shared by both elements.
  const std::string face = R"("x_bounds": [0.9, 1.1], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0])";
  // Element 0 whole, and the face x = 1 of element 1.
  const std::string first = R"("x_bounds": [0.0, 1.0], "y_bounds": [0.0, 1.0], "z_bounds": [0.0, 1.0])";
  // The flags are pasted straight after the bounds, so a non-empty flags string has to begin with
  // its own comma to keep the JSON valid.
  auto box = [](const std::string& bounds, const char* flags) {
    return std::string(R"({"geometry": "box", "name": "z", )") + bounds + flags + "}";
  };
  // Position of the middle point, counting from 0 with the first index running fastest over 3
  // points per direction: 1 + 3 * (1 + 3) = 13.
  const int32_t centre_pos = 1 + 3 * (1 + 3 * 1);
  // The rows with flags pin the order of the two steps: invert acts on single points, then
  // full_elements completes each element that has a hit. With the box over element 0, inverting
  // leaves no hit in element 0 but keeps the x > 1 points of element 1, so all of 27 to 53 is
  // selected, shared face included. Completing first would have taken both elements and inverted
  // them to nothing.
  const struct {
    std::string zone;
    std::vector<int32_t> expected;
  } rows[] = {
      {box(far, ""), {}},
      {box(far, R"(, "invert": true)"), range(0, n)},
      {box(centre, ""), {centre_pos}},
      {box(centre, R"(, "full_elements": true)"), range(0, 27)},
      {box(face, R"(, "full_elements": true)"), range(0, n)},
      {box(first, R"(, "full_elements": true, "invert": true)"), range(27, n)},
      {box(first, R"(, "invert": true)"),
       d.select([](double x, double, double, int32_t, int32_t, int32_t, int32_t) {
         // Strictly greater, since the points of element 1 on x = 1 lie on the box bound and count
         // as inside. That leaves the columns x = 1.5 and x = 2, 18 points.
         return x > 1.0;
       })},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.zone);
    auto pz = make_zone(r.zone, &d.dof);
    EXPECT_TRUE(pz->finalized);
    // Holds for the far box too: a finalized zone has a set mask even when its selection is empty.
    EXPECT_TRUE(pz->mask.is_set());
    EXPECT_EQ(pz->size, static_cast<int32_t>(r.expected.size()));
    EXPECT_EQ(positions(*pz), r.expected);
    // Finalizing empties the scratch list but leaves its storage allocated, which is why the
    // capacity can still be read on the next line.
    EXPECT_EQ(pz->scratch.size(), 0);
    EXPECT_EQ(pz->scratch.capacity(), 64);  // room for every point: the scan never grew it
  }

  // A sphere's scan is its criterion at every point, in position order.
  auto s = make_zone(R"({"geometry": "sphere", "name": "s", "center": [1.0, 0.5, 0.5],
                         "radius": 0.6})",
                     &d.dof);
  EXPECT_EQ(positions(*s), d.select(*s));
  // Together with the next check this keeps the comparison above meaningful: an empty or a
  // complete selection could match by accident.
  EXPECT_GT(s->size, 0);
  EXPECT_LT(s->size, n);
}

TEST(PointZoneScan, FinalizeAndNames) {
  test::no_defaults_guard nd(false);
  test::zone_dofmap d(1, 2);
  const std::string long_name(90, 'q');
  auto pz = make_zone(R"({"geometry": "sphere", "name": ")" + long_name + R"(  ",
                          "center": [0.0, 0.0, 0.0], "radius": 0.1})",
                      &d.dof);
  // The name is 90 letters plus two blanks; the first 80 characters are kept.
  EXPECT_EQ(pz->name, long_name.substr(0, 80));
  // With 2 points per direction the element has only its 8 corners, and a radius of 0.1 around the
  // origin reaches just the first.
  EXPECT_EQ(positions(*pz), std::vector<int32_t>{0});
  pz->finalize();  // a second finalize changes nothing
  EXPECT_EQ(positions(*pz), std::vector<int32_t>{0});
  EXPECT_EQ(pz->size, 1);
  // The scan stops because it finds a point to add to a finalized zone; map does not refuse such a
  // zone by itself, as the empty zone below shows.
  EXPECT_FATAL(pz->map(d.dof), "Point zone already finalized");
  EXPECT_FATAL(pz->add(3), "Point zone already finalized");

  // A finalized zone that selects nothing scans to the end.
  auto none = make_zone(R"({"geometry": "sphere", "name": "n", "center": [9.0, 0.0, 0.0],
                            "radius": 0.1})",
                        &d.dof);
  none->map(d.dof);
  EXPECT_EQ(none->size, 0);

  // free empties the zone; it can be set up again.
  pz->free();
  // After free the flag, size, mask and the sphere's own radius are all back to their unset
  // values, which is what allows the second init below.
  EXPECT_FALSE(pz->finalized);
  EXPECT_EQ(pz->size, 0);
  EXPECT_FALSE(pz->mask.is_set());
  EXPECT_EQ(dynamic_cast<sphere_point_zone_t&>(*pz).radius, 0.0);
  // No geometry entry is needed here, because init is called on an existing sphere and no type has
  // to be chosen.
  json_file j = json_file::parse(R"({"name": "again", "center": [0.0, 0.0, 0.0], "radius": 0.1})");
  // Setup done by hand in the order it needs: init with room for the 8 points, map to collect the
  // hits, finalize to turn them into the mask.
  pz->init(j, 8);
  pz->map(d.dof);
  pz->finalize();
  EXPECT_EQ(positions(*pz), std::vector<int32_t>{0});
  EXPECT_EQ(j["invert"], false);  // defaults land in the zone's own object
  EXPECT_EQ(j["full_elements"], false);
}

namespace {

// A user zone that selects by position within the element: the points with j = 0 of element 1.
class first_column_zone_t : public point_zone_t {
 public:
  bool criterion(double, double, double, int32_t j, int32_t, int32_t, int32_t e) const override {
    return j == 0 && e == 1;
  }
  void init(json_file& json, std::optional<int32_t> size) override {
    std::string n;
    json_get_string(json, "name", n);
    // Both start as false and are handed to the flag reader, which receives them by name along
    // with the JSON object; the results then go to the base with the name and size.
    bool inv = false, full = false;
    point_zone_read_flags(json, inv, full);
    init_base(size, n, inv, full);
  }
  // The class adds no data of its own, so releasing the base state is enough.
  void free() override { free_base(); }
};

}  // namespace

TEST(PointZoneFactory, UserTypes) {
  test::no_defaults_guard nd(false);
  // Counts are compared with this starting value because the table is global and already holds
  // whatever was registered earlier.
  const int32_t before = point_zone_registry_size();
  // The trailing blanks are dropped on registration, so the type is stored, and later found from
  // the JSON, as "first_column".
  register_point_zone("first_column  ", [](point_zone_wrapper_t& w) {
    w.pz = std::make_unique<first_column_zone_t>();
  });
  EXPECT_EQ(point_zone_registry_size(), before + 1);
  EXPECT_EQ(point_zone_registry.back().type_name, "first_column");

  test::zone_dofmap d(2, 2);
  auto pz = make_zone(R"({"geometry": "first_column", "name": "fc"})", &d.dof);
  // Element 1 starts at position 8, and j = 0 is every second point from there, which gives 8, 10,
  // 12 and 14.
  EXPECT_EQ(positions(*pz), (std::vector<int32_t>{8, 10, 12, 14}));

  // The null allocator does not matter, since the name clash stops the call. A clash with a
  // built-in type and one with a custom type give different texts.
  EXPECT_FATAL_TEXT(register_point_zone("sphere", nullptr),
                    " *** ERROR WHEN REGISTERING TYPE ***\n"
                    " Type name sphere conflicts with and already existing point zone type\n"
                    " Please rename your custom type.\n");
  EXPECT_FATAL_TEXT(register_point_zone("first_column", nullptr),
                    " *** ERROR WHEN REGISTERING TYPE ***\n"
                    " Type name first_column conflicts with and already existing point zone "
                    "type\n"
                    " The already existing type is also custom. Make all custom type names "
                    "unique!\n");
  // Neither refused registration left an entry behind.
  EXPECT_EQ(point_zone_registry_size(), before + 1);

  // A name longer than the 20 characters kept could never be found again: refused. Twenty
  // characters (trailing blanks aside) register and are found.
  const std::string long_type = "abcdefghijklmnopqrstu";
  EXPECT_FATAL(register_point_zone(long_type, nullptr),
               "Point zone type name " + long_type + " is longer than 20 characters");
  EXPECT_EQ(point_zone_registry_size(), before + 1);
  const std::string twenty = long_type.substr(0, 20);
  // This is 23 characters with the blanks, so passing shows that the length limit applies to the
  // trimmed name.
  register_point_zone(twenty + "   ", [](point_zone_wrapper_t& w) {
    w.pz = std::make_unique<first_column_zone_t>();
  });
  EXPECT_EQ(point_zone_registry.back().type_name, twenty);
  EXPECT_EQ(positions(*make_zone(R"({"geometry": ")" + twenty + R"(", "name": "x"})", &d.dof)),
            (std::vector<int32_t>{8, 10, 12, 14}));

  // An allocator that leaves the holder empty is caught before the zone is used.
  register_point_zone("lazy", [](point_zone_wrapper_t&) {});
  // Registering such an allocator succeeds; the stop comes only when a zone of that type is
  // requested.
  EXPECT_FATAL(make_zone(R"({"geometry": "lazy", "name": "x"})"),
               "Point zone allocator of type lazy created no zone");

  // The allocator releases what the holder had.
  point_zone_wrapper_t w;
  point_zone_allocator(w, "box");
  EXPECT_NE(dynamic_cast<box_point_zone_t*>(w.pz.get()), nullptr);
  // Reuses the holder that still owns the box, so the cylinder must replace it.
  point_zone_allocator(w, "cylinder");
  EXPECT_NE(dynamic_cast<cylinder_point_zone_t*>(w.pz.get()), nullptr);
}
