#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace qc::platform {
namespace {

TEST(Utf8, RepairKeepsCharactersAndReplacesStrayBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string repaired;
  };
  const Case cases[] = {
      {"valid text is kept", "Caf\u00e9 \u2713 \U0001F600", "Caf\u00e9 \u2713 \U0001F600"},
      {"a stray byte becomes U+FFFD", "bad\xff!", "bad\uFFFD!"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a\uFFFD"
       "b"},
      {"an overlong form", "\xc0\xaf", "\uFFFD\uFFFD"},
      {"a surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"a broken sequence inside",
       "\xe2\x9c"
       "x",
       "\uFFFD\uFFFD"
       "x"},
      // As when the kernel cuts a program's name at 15 bytes.
      {"a character cut off at the end", "zz\xc3", "zz"},
      {"four bytes cut to three", "z\xf0\x9f\x98", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repaired = repairedUtf8(c.bytes);
    EXPECT_EQ(repaired, c.repaired);
    EXPECT_TRUE(isValidUtf8(repaired));
  }
}

TEST(Utf8, Latin1BecomesUtf8) {
  EXPECT_EQ(latin1ToUtf8("Caf\xe9 \xff"), "Caf\u00e9 \u00ff");
  EXPECT_EQ(latin1ToUtf8("plain"), "plain");
}

}  // namespace
}  // namespace qc::platform
