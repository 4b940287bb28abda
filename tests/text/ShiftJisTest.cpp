#include "text/ShiftJis.h"

#include <gtest/gtest.h>

namespace tarnwick::text {
namespace {

// "ソ" is 0x83 0x5C and "ァ" 0x83 0x40: their second bytes are "\" and "@".
constexpr std::string_view kSo = "\x83\x5C";
constexpr std::string_view kSmallA = "\x83\x40";

TEST(ShiftJis, CharacterLengths) {
  struct Case {
    std::string_view text;
    std::size_t chars;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xB1\xB2", 2},          // half-width katakana are single bytes
      {"\x88\x9F\x88\xA0", 2},  // two kanji
      {"\xE0\x40\xFC\xFC", 2},  // lead bytes from the upper range
      {"a\x81", 2},             // a lead byte at the very end stands alone
      {"\x81\x81\x81", 2},      // a lead byte may also be a second byte
  };
  for (const auto& c : cases) {
    std::size_t chars = 0;
    for (CharIterator it(c.text); !it.AtEnd(); it.Next()) ++chars;
    EXPECT_EQ(chars, c.chars) << c.text;
  }
}

TEST(ShiftJis, SearchesNeverMatchInsideADoubleByteCharacter) {
  const std::string text = std::string(kSo) + "\\" + std::string(kSmallA) + "@";
  EXPECT_EQ(FindChar(text, '\\'), 2u);
  EXPECT_EQ(FindChar(text, '@'), 5u);
  EXPECT_EQ(FindChar(text, '\\', 3), std::string_view::npos);

  const std::string command = std::string(kSmallA) + "LOCATE(1,2)@locate(";
  EXPECT_EQ(FindAscii(command, "@LOCATE(", 0, true), 13u);
  EXPECT_EQ(FindAscii(command, "@LOCATE(", 0, false), std::string_view::npos);
  EXPECT_EQ(FindAscii("x@LOCATE(", "@LOCATE("), 1u);
  EXPECT_EQ(FindAscii("@LOCATE", "@LOCATE("), std::string_view::npos);
}

TEST(ShiftJis, CaseConversionTouchesOnlySingleByteLetters) {
  // 0x82 0x61 is the full-width "Ａ": its second byte is the letter "a" and must stay.
  const std::string text = "ab\x82\x61Z\xB1";
  EXPECT_EQ(AsciiUpper(text), "AB\x82\x61Z\xB1");
  EXPECT_EQ(AsciiUpper("/tmp/memo.bak"), "/TMP/MEMO.BAK");
}

TEST(ShiftJis, TrimmingRemovesOnlySingleByteSpaces) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("    "), "");
  EXPECT_EQ(TrimSpaces("\x81\x40x\x81\x40"), "\x81\x40x\x81\x40");  // the full-width space stays
  EXPECT_EQ(TrimSpaces("\tx "), "\tx");
}

TEST(ShiftJis, CharIteratorYieldsWholeCharacters) {
  const std::string text = "a\x88\x9F\xB1\x81";
  std::vector<std::string_view> chars;
  for (CharIterator it(text); !it.AtEnd(); it.Next()) chars.push_back(it.Current());
  EXPECT_EQ(chars, (std::vector<std::string_view>{"a", "\x88\x9F", "\xB1", "\x81"}));
}

}  // namespace
}  // namespace tarnwick::text
