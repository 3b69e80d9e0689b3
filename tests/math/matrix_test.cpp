/*
 * Tests the matrix type through its life cycle, its assignments, its in-place inverse and the free
 * functions that work on its values. Most cases build a matrix from rows with a small helper and
 * read it back by row and column, or through the flat pointer where the column-by-column layout
 * matters. The inverse is covered by two tables, one of matrices with known inverses and one of
 * inputs that must stop with a given message.
 */
#include "math/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "math/matrix_math.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// A matrix from its rows.
void fill_rows(matrix_t& m, const std::vector<std::vector<double>>& rows) {
  m.init(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size()));
  for (int32_t i = 0; i < m.nrows(); ++i)
    for (int32_t j = 0; j < m.ncols(); ++j) m.x(i, j) = rows[i][j];
}

const double qnan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(Matrix, InitFreeAndNames) {
  matrix_t m;
  m.free();  // safe on a new matrix
  EXPECT_EQ(m.size(), 0);
  EXPECT_FALSE(m.is_allocated());

  m.init(2, 3, "m");
  EXPECT_EQ(m.size(), 6);
  EXPECT_EQ(m.nrows(), 2);
  EXPECT_EQ(m.ncols(), 3);
  EXPECT_EQ(m.name(), "m");
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(m.x()[k], 0.0);
  EXPECT_EQ(m.x_d(), nullptr);
  m.x(1, 2) = 5.0;
  EXPECT_EQ(m.x()[1 + 2 * 2], 5.0);  // column by column

  m.init(2, 3);  // again without a name: blank, values zeroed
  EXPECT_EQ(m.name(), "");
  EXPECT_EQ(m.x(1, 2), 0.0);

  // The name is cut to 256 characters; the trailing blanks lie beyond the cut.
  m.init(1, 1, std::string(300, 'q') + "   ");
  EXPECT_EQ(m.name(), std::string(256, 'q'));

  // The size stays 6 while the shape changes. Unlike after init, the values are not checked here.
  m.allocate(3, 2);
  EXPECT_EQ(m.size(), 6);
  EXPECT_EQ(m.name(), "");
  m.copy_from(1, true);  // no device: nothing happens

  m.free();
  EXPECT_EQ(m.size(), 0);
  EXPECT_EQ(m.nrows(), 0);
  EXPECT_EQ(m.ncols(), 0);
  EXPECT_FALSE(m.is_allocated());
}

TEST(Matrix, Assignments) {
  matrix_t m;
  // A scalar has no shape to give, so assigning one needs storage that already exists.
  EXPECT_FATAL(m = 2.5, "matrix not allocated");

  // Starts with another shape and name, so the assignment below has to replace both as well as the
  // values.
  m.init(5, 5, "old");
  matrix_t named;
  named.init(2, 3, "w");
  for (int32_t k = 0; k < 6; ++k) named.x()[k] = k + 1.0;
  m = named;
  EXPECT_EQ(m.nrows(), 2);
  EXPECT_EQ(m.ncols(), 3);
  EXPECT_EQ(m.size(), 6);
  EXPECT_EQ(m.name(), "w");
  EXPECT_EQ(m.x_d(), nullptr);
  EXPECT_NE(m.x(), named.x());
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(m.x()[k], k + 1.0);
  m.x()[0] = -1.0;
  EXPECT_EQ(named.x()[0], 1.0);  // a deep copy

  // Filling with a scalar changes the values but keeps the shape and the name.
  m = 2.5;
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(m.x()[k], 2.5);
  EXPECT_EQ(m.name(), "w");

  matrix_t& alias = m;
  // An assignment that released the target before copying would destroy its own source here.
  m = alias;  // onto itself: nothing is lost
  EXPECT_EQ(m.size(), 6);
  EXPECT_EQ(m.x()[5], 2.5);

  matrix_t none;
  m = none;  // from a matrix without values: none here either
  EXPECT_EQ(m.size(), 0);
  EXPECT_FALSE(m.is_allocated());
}

TEST(Matrix, InverseByGaussJordan) {
  struct row {
    const char* what;
    std::vector<std::vector<double>> a;
    std::vector<std::vector<double>> inverse;
    // Absolute tolerance per entry; 0.0 demands equality.
    double tol;
  };
  // For the first row the determinant is 4 * 6 - 7 * 2 = 10, which gives 6/10, -7/10, -2/10 and
  // 4/10. The swap and the 3x3 case have a zero in the top left corner, so elimination cannot
  // simply start there. The 1e-9 case has an inverse near 1e9, so its tolerance of 1e-6 is about
  // 1e-15 in relative terms.
  const std::vector<row> rows = {
      {"2x2", {{4, 7}, {2, 6}}, {{0.6, -0.7}, {-0.2, 0.4}}, 1e-15},
      {"swap", {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}, 0.0},
      {"1x1", {{0.5}}, {{2.0}}, 0.0},
      {"pivot of exactly 1e-9 passes", {{1e-9}}, {{1.0 / 1e-9}}, 1e-6},
      {"3x3 with column interchanges",
       {{0, 2, 1}, {1, 0, 0}, {3, 0, 1}},
       {{0, 1, 0}, {0.5, 1.5, -0.5}, {0, -3, 1}},
       1e-15},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    matrix_t m;
    fill_rows(m, r.a);
    m.inverse();
    for (size_t i = 0; i < r.a.size(); ++i)
      for (size_t j = 0; j < r.a.size(); ++j)
        EXPECT_NEAR(m.x(int32_t(i), int32_t(j)), r.inverse[i][j], r.tol) << i << "," << j;
  }
  // The backend entry gives the same inverse.
  matrix_t b;
  fill_rows(b, {{4, 7}, {2, 6}});
  b.bcknd_inverse(0);
  EXPECT_NEAR(b.x(0, 1), -0.7, 1e-15);
}

TEST(Matrix, InverseStops) {
  const char* piv = "matrix_inverse error: small Gauss Jordan Piv";
  struct row {
    const char* what;
    std::vector<std::vector<double>> a;
    const char* message;
  };
  // The pivot limit is absolute: 1e-10 times the identity is perfectly conditioned and still
  // stops, while 1e-9 passes above. In the singular case, eliminating with the 4 leaves 1 - 2 * 2
  // / 4 = 0 as the next pivot. Ordered comparisons with NaN are false, so a pivot search has to
  // end in the same stop when only NaN is left.
  const std::vector<row> rows = {
      {"tiny 1x1", {{1e-10}}, piv},
      {"1e-10 I3", {{1e-10, 0, 0}, {0, 1e-10, 0}, {0, 0, 1e-10}}, piv},
      {"singular", {{1, 2}, {2, 4}}, piv},
      {"zero", {{0, 0}, {0, 0}}, piv},
      {"NaN 1x1: no candidate", {{qnan}}, piv},
      {"NaN after the first step", {{1, qnan}, {qnan, qnan}}, piv},
      {"all NaN", {{qnan, qnan, qnan}, {qnan, qnan, qnan}, {qnan, qnan, qnan}}, piv},
      {"2x3", {{1, 0, 0}, {0, 1, 0}}, "Fatal error: trying to invert m matrix that is not square"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    matrix_t m;
    fill_rows(m, r.a);
    EXPECT_FATAL(m.inverse(), r.message);
  }
}

TEST(Matrix, MathWrappersWorkInPlaceWithTheSizeAsDefaultCount) {
  matrix_t a, b;
  fill_rows(a, {{1, 2}, {3, 4}});  // column order: 1, 3, 2, 4
  const double* storage = a.x();
  // A count runs along the storage, not along a row: 2 covers the first column, so 1, 3, 2, 4
  // becomes 10, 30, 2, 4.
  matrix_cmult(a, 10.0, 2);
  EXPECT_EQ(a.x(), storage);
  EXPECT_EQ(a.x(0, 0), 10.0);
  EXPECT_EQ(a.x(1, 0), 30.0);
  EXPECT_EQ(a.x(0, 1), 2.0);
  EXPECT_EQ(a.x(1, 1), 4.0);
  matrix_cmult(a, 2.0);
  EXPECT_EQ(a.x(0, 0), 20.0);
  EXPECT_EQ(a.x(1, 1), 8.0);

  fill_rows(b, {{1, 1}, {1, 1}});
  // Adds 0.5 times b to a, so the last entry goes from 8 to 8.5 and the first from 20 to 20.5.
  matrix_add2s2(a, b, 0.5);
  EXPECT_EQ(a.x(1, 1), 8.5);
  EXPECT_EQ(matrix_glsum(b), 4.0);
  // Count 1 copies the first entry alone, so b(1, 0) keeps its 1.0.
  matrix_copy(b, a, 1);
  EXPECT_EQ(b.x(0, 0), 20.5);
  EXPECT_EQ(b.x(1, 0), 1.0);
  matrix_rzero(a);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(a.x()[k], 0.0);
  matrix_t empty;
  matrix_rone(empty);  // no values, count 0: nothing
}
