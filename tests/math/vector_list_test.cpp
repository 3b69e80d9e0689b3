/*
 * Checks a list whose slots refer to vectors owned elsewhere. Slots are filled by index after an
 * init or added by append, then read back by index or by name, and an unknown name ends in a fatal
 * stop that prints the contents. Slots hold addresses, so the tests compare pointers with the
 * local vectors.
 */
#include "math/vector_list.hpp"

#include <gtest/gtest.h>

#include <string>

#include "comm/comm.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;

TEST(VectorList, SlotsFromInitAppendAndAssign) {
  vector_t a, b, c;
  a.init(1, "a");
  b.init(2, "b");
  c.init(3, "c");
  vector_list_t l;
  EXPECT_EQ(l.size(), 0);
  // Freeing a list that was never initialised must do no harm and leave it ready for init.
  l.free();
  l.init(2);
  l.assign_to_vector(0, a);
  vector_ptr_t pb;
  pb.init(b);
  l.assign_to_vector_ptr(1, pb);
  // Both slots from init(2) are taken, so append has to grow the list to a third slot and keep the
  // first two.
  l.append(c);
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l.get_by_index(0), &a);
  EXPECT_EQ(l.get_by_index(1), &b);
  EXPECT_EQ(l.get_by_index(2), &c);
  EXPECT_EQ(l.get_by_name("b"), &b);
  // Trailing blanks in the requested name are ignored.
  EXPECT_EQ(l.get_by_name("b   "), &b);
  EXPECT_EQ(l.item_size(2), 3);
  EXPECT_EQ(l.name(1), "b");
  EXPECT_EQ(l.x(1), b.x());
  EXPECT_EQ(l.x_d(1), nullptr);
  l.assign_to_ptr(0, &c);
  EXPECT_EQ(l.get_by_index(0), &c);
  l.free();
  EXPECT_EQ(l.size(), 0);
  EXPECT_EQ(a.size(), 1);  // the vectors stay

  vector_list_t m;
  m.append(a);
  m.append(b);
  m.append(c);
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m.get_by_index(0), &a);
  EXPECT_EQ(m.get_by_index(2), &c);
}

TEST(VectorList, LowerSlotWinsADuplicateName) {
  vector_t a, b;
  a.init(1, "same");
  b.init(1, "same");
  vector_list_t l;
  l.append(a);
  l.append(b);
  EXPECT_EQ(l.get_by_name("same"), &a);
}

TEST(VectorList, MissingNameListsContentsAndStops) {
  vector_t u, v;
  u.init(1, "u");
  v.init(1, "v");
  vector_list_t l;
  l.init(1);  // an empty slot is skipped and listed with a blank name
  l.append(u);
  l.append(v);
  test::stdio_capture cap;
  EXPECT_FATAL(l.get_by_name("x  "), "No vector with name x found in list");
  const auto r = cap.finish();
  // Names print padded to 256 characters: the empty slot gives 256 blanks, a one-letter name is
  // followed by 255.
  const std::string pad(255, ' ');
  const std::string listing = " Current vector list contents:\n - " + std::string(256, ' ') +
                              "\n - u" + pad + "\n - v" + pad + "\n";
  EXPECT_EQ(r.err.substr(0, listing.size()), listing);
  EXPECT_NE(r.err.find("No vector with name x found in list"), std::string::npos);
}
