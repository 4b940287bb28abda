#include <gtest/gtest.h>

#include "header/StemConverter.h"
#include "support/HeaderTestSupport.h"

namespace tarnwick::header {
namespace {

using test::Sjis;

TEST(StemConverter, GivesTheUtf8FormOfAShiftJisStem) {
  StemConverter stems;
  struct Case {
    std::string sjis;
    const char* utf8;
  };
  const Case cases[] = {
      {"VIEWER", "VIEWER"},
      {Sjis("画像"), "画像"},
      {Sjis("ソフトA"), "ソフトA"},  // 0x5C as a second byte stays part of ソ
      {Sjis("ﾃﾞｨﾚｸﾄﾘ"), "ﾃﾞｨﾚｸﾄﾘ"},
      {"-rf", "-rf"},  // an odd name, but a name in the directory like any other
      {"a~b", "a~b"},
  };
  for (const auto& c : cases) {
    const auto stem = stems.FileStem(c.sjis);
    ASSERT_TRUE(stem.has_value()) << c.utf8;
    EXPECT_EQ(*stem, c.utf8);
  }
}

// These would be no name of a file of its own in the output directory, or none at all.
TEST(StemConverter, RefusesStemsThatCannotBeAFileNameHere) {
  StemConverter stems;
  const std::string cases[] = {
      "",
      std::string("A\0B", 3),
      "A\tB",
      "A\nB",
      "A\x7f",
      "a/b",
      ".",
      "..",
      ".hidden",
      "\x80",  // no character of code page 932
      "\xa0",
      "\xff",
      "AB\x81",  // a lead byte without its second byte
      Sjis("画") + "\n",
  };
  for (const auto& c : cases) EXPECT_FALSE(stems.FileStem(c).has_value()) << "[" << c << "]";
}

}  // namespace
}  // namespace tarnwick::header
