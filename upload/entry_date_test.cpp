/*
 * Checks both directions of the date text, with the accepted and refused forms in one table.
 */
#include "upload/entry_date.h"

#include <gtest/gtest.h>

namespace upload {
namespace {

// The year 2100 shows that the century is dropped, not carried.
TEST(EntryDate, TextOfADate) {
  EXPECT_EQ(dateText({2005, 1, 7}), "01-07-05");
  EXPECT_EQ(dateText({1993, 12, 31}), "12-31-93");
  EXPECT_EQ(dateText({2100, 3, 4}), "03-04-00");
}

// 79 and 80 lie on either side of the century switch. 02-29 is valid in 2000 but not in 1993, and
// a leading blank is refused, not skipped.
TEST(EntryDate, ReadingADateText) {
  const struct {
    const char* text;
    std::optional<dos::Date> date;
  } cases[] = {
      {"03-05-93", dos::Date{1993, 3, 5}},
      {"01-07-05", dos::Date{2005, 1, 7}},
      {"12-31-79", dos::Date{2079, 12, 31}},
      {"01-01-80", dos::Date{1980, 1, 1}},
      {"02-29-00", dos::Date{2000, 2, 29}},
      {"3-5-93", dos::Date{1993, 3, 5}},
      {"00-00-80", std::nullopt},
      {"02-29-93", std::nullopt},
      {"04-31-93", std::nullopt},
      {"13-01-93", std::nullopt},
      {"03-05-1993", std::nullopt},
      {"03/05/93", std::nullopt},
      {"03-05-", std::nullopt},
      {"03-05-93-", std::nullopt},
      {" 3-05-93", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDateText(c.text), c.date) << c.text;
}

}  // namespace
}  // namespace upload
