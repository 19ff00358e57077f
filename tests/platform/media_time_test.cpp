#include "platform/media_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qc::platform {
namespace {

TEST(MediaTime, ZeroEqualsZeroInAnyTimescale) {
  EXPECT_EQ(MediaTime::make(0, 600), MediaTime::zero());
  EXPECT_EQ(MediaTime::make(0, 1000000000), MediaTime::zero());
  EXPECT_FALSE(MediaTime::invalid().isValid());
  EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
}

TEST(MediaTime, ArithmeticAcrossTimescales) {
  struct Case {
    MediaTime a, b;
    MediaTime sum, difference;
  };
  const Case cases[] = {
      // Same timescale: exact.
      {MediaTime::make(100, 1), MediaTime::make(5, 1), MediaTime::make(105, 1),
       MediaTime::make(95, 1)},
      // Host nanoseconds against a 60 fps frame interval: the larger timescale.
      {MediaTime::make(1'000'000'000, 1'000'000'000), MediaTime::make(1, 60),
       MediaTime::make(1'016'666'667, 1'000'000'000), MediaTime::make(983'333'333, 1'000'000'000)},
      // Negative results round halves away from zero.
      {MediaTime::make(0, 1000), MediaTime::make(1, 3), MediaTime::make(333, 1000),
       MediaTime::make(-333, 1000)},
  };
  for (const Case& c : cases) {
    const MediaTime sum = add(c.a, c.b);
    const MediaTime difference = subtract(c.a, c.b);
    EXPECT_EQ(sum.value, c.sum.value);
    EXPECT_EQ(sum.timescale, c.sum.timescale);
    EXPECT_EQ(difference.value, c.difference.value);
    EXPECT_TRUE(sum.isValid());
  }
}

TEST(MediaTime, InvalidOperandGivesInvalidResult) {
  EXPECT_FALSE(add(MediaTime::invalid(), MediaTime::zero()).isValid());
  EXPECT_FALSE(subtract(MediaTime::zero(), MediaTime::invalid()).isValid());
}

TEST(MediaTime, CompareByInstantWithoutOverflow) {
  EXPECT_EQ(compare(MediaTime::make(1, 2), MediaTime::make(500, 1000)), 0);
  EXPECT_EQ(compare(MediaTime::make(1, 3), MediaTime::make(333, 1000)), 1);
  // Large host times: a plain 64-bit cross product would overflow here.
  const MediaTime late = MediaTime::make(9'000'000'000'000'000'000, 1'000'000'000);
  EXPECT_EQ(compare(late, MediaTime::make(8'999'999'999, 1)), 1);
  EXPECT_EQ(compare(MediaTime::invalid(), MediaTime::zero()), -1);
}

TEST(MediaTime, SecondsIsValueOverTimescale) {
  EXPECT_DOUBLE_EQ(MediaTime::make(95'000'000'000, 1'000'000'000).seconds(), 95.0);
  EXPECT_DOUBLE_EQ(MediaTime::make(1, 60).seconds(), 1.0 / 60);
}

}  // namespace
}  // namespace qc::platform
