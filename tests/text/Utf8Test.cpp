#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::text {
namespace {

// One rule for the wildcard matcher and the terminal: what is a character, and what it stands for.
TEST(Utf8, WellFormedSequencesAreCharactersAndEveryOtherByteIsOneOfItsOwn) {
  const struct {
    std::string bytes;
    char32_t first;      // the code point of the first character
    std::size_t length;  // its bytes
  } cases[] = {
      {"a", U'a', 1},
      {"\x7f", 0x7F, 1},
      {"\xc3\xa9", U'é', 2},
      {"\xe3\x81\x82", U'あ', 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      // Overlong forms, C0 and C1 among them: a byte of their own, so that C0 8A is no line feed.
      {"\xc0\x8a", kNotUtf8, 1},
      {"\xc1\xbf", kNotUtf8, 1},
      {"\xe0\x80\x8a", kNotUtf8, 1},
      {"\xf0\x80\x80\x8a", kNotUtf8, 1},
      {"\xed\xa0\x80", kNotUtf8, 1},      // a surrogate
      {"\xf4\x90\x80\x80", kNotUtf8, 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", kNotUtf8, 1},
      {"\x80", kNotUtf8, 1},      // a lone continuation byte
      {"\xe3\x81", kNotUtf8, 1},  // cut short at the end
      {"\xe3\x81"
       "a",
       kNotUtf8, 1},              // cut short by an ASCII byte, which stays a character
      {"\x83\x40", kNotUtf8, 1},  // Shift-JIS ァ: its second byte is "@"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(Utf8Length(c.bytes, 0), c.length);
    std::size_t pos = 0;
    EXPECT_EQ(NextCodePoint(c.bytes, pos), c.first);
    EXPECT_EQ(pos, c.length);
  }
}

}  // namespace
}  // namespace tarnwick::text
