#include "common/names.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vork;

TEST(Names, StoredCutAndComparedWithoutTrailingBlanks) {
  EXPECT_EQ(name_store("u"), "u");
  EXPECT_EQ(name_store("u   "), "u");
  EXPECT_EQ(name_store("   "), "");
  EXPECT_EQ(name_store(" a b "), " a b");
  const std::string longer(300, 'x');
  EXPECT_EQ(name_store(longer), std::string(256, 'x'));
  // Cut first, then trimmed: blanks that end up last after the cut go too.
  EXPECT_EQ(name_store(std::string(250, 'y') + std::string(10, ' ') + "z"), std::string(250, 'y'));

  EXPECT_TRUE(name_equal("u", "u      "));
  EXPECT_TRUE(name_equal("", "   "));
  EXPECT_FALSE(name_equal("u", " u"));
  EXPECT_FALSE(name_equal("u", "uu"));
}
