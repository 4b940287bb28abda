#include <gtest/gtest.h>

#include <random>

#include "header/HeaderName.h"
#include "support/HeaderTestSupport.h"

namespace tarnwick::header {
namespace {

using test::Sjis;

constexpr const char* kNothing = nullptr;

struct NameCase {
  const char* line;      // UTF-8, converted to Shift-JIS for the call
  const char* expected;  // UTF-8, or kNothing
};

void ExpectNames(const std::vector<NameCase>& cases) {
  for (const auto& c : cases) {
    const auto name = HeaderNameFromLine(Sjis(c.line));
    if (c.expected == kNothing) {
      EXPECT_FALSE(name.has_value()) << "[" << c.line << "] gave a name";
    } else {
      ASSERT_TRUE(name.has_value()) << "[" << c.line << "] gave no name";
      EXPECT_EQ(*name, Sjis(c.expected)) << "[" << c.line << "]";
    }
  }
}

TEST(HeaderNameFromLine, NamingTable) {
  ExpectNames({
      {"【ファイル名】VIEWER.LZH", "VIEWER.doc"},
      {"ファイル名：SAMPLE.LZH", "SAMPLE.doc"},
      {"FILE NAME=MYPROG.EXE", "MYPROG.doc"},
      {"  12  TOOLKIT.LZH  512", "TOOLKIT.doc"},
      {"ABCDEFGHIJ.TXT", "CDEFGHIJ.doc"},
      {"【ファイル名】画像.LZH", "画像.doc"},
      {"ソフトA.LZH", "ソフトA.doc"},
      {"Ver1.00", "Ver1.doc"},
      {"【動作環境】Windows 3.1", "3.doc"},
      {"[ABC].LZH", ".doc"},
      {"VER1.00A.LZH", kNothing},
      {".LZH", kNothing},
      {"画像を表示します。", kNothing},
  });
}

// Eight characters, not eight bytes; separators are whole characters, so the second bytes 0x5C
// (表, ソ), 0x7C (ポ), 0x5B (ー, ゼ) and 0x5D (ゾ) are no separators.
TEST(HeaderNameFromLine, CountsAndComparesWholeCharacters) {
  ExpectNames({
      {"１２３４５６７８９.LZH", "２３４５６７８９.doc"},
      {"表示.LZH", "表示.doc"},
      {"ポーズ.LZH", "ポーズ.doc"},
      {"ゼロゾ.LZH", "ゼロゾ.doc"},
      {"ﾃﾞｨﾚｸﾄﾘ表示.TXT", "ﾞｨﾚｸﾄﾘ表示.doc"},
      {"『題名』.TXT", ".doc"},
      {"作者：山田.TXT", "山田.doc"},
  });
}

TEST(HeaderNameFromLine, TrimsTheWindowThenDropsUpToTheLastSeparator) {
  ExpectNames({
      {"  .LZH", ".doc"},        // the dot is the third character; nothing is left before it
      {"x  AB .LZH", "AB.doc"},  // "x  AB " trimmed, then after the last space
      {"a=b|c;d:e*f.TXT", "f.doc"},
      {"a<b>c,d?e/f+g.TXT", "g.doc"},
      {"a\\b[c]d.TXT", "d.doc"},
      {"see x.y.", kNothing},
      {"no dot here", kNothing},
      {"", kNothing},
      {"X.", "X.doc"},  // nothing after the dot is needed
  });
}

TEST(IsNameSeparator, HoldsTheTwentyOneCharacters) {
  int count = 0;
  for (int b = 0; b < 0x80; ++b) count += IsNameSeparator(std::string(1, static_cast<char>(b)));
  for (int second = 0x40; second <= 0xFC; ++second) {
    count += IsNameSeparator(std::string{'\x81', static_cast<char>(second)});
  }
  EXPECT_EQ(count, 21);
  for (const char* c : {"：", "【", "】", "『", "』"}) EXPECT_TRUE(IsNameSeparator(Sjis(c))) << c;
  EXPECT_FALSE(IsNameSeparator(Sjis("。")));
  EXPECT_FALSE(IsNameSeparator(Sjis("　")));  // the double-byte space
}

// A collected line reaches the name rule in pieces of any size, cut anywhere, also between the
// two bytes of a character: the name is the one the whole line gives.
TEST(HeaderNameFinder, PiecesOfAnySizeGiveTheWholeLinesName) {
  const std::vector<std::string> tokens = {".", "A",    " ",   "\x83\x5C", Sjis("【"), Sjis("："),
                                           "/", "\x83", "LZH", "\x81",     "12345678", "\x82\x2E"};
  std::mt19937 random(17);
  HeaderNameFinder finder;  // one for every line, as the scanner keeps it
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const int length = static_cast<int>(random() % 16);
    for (int i = 0; i < length; ++i) line += tokens[random() % tokens.size()];
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t size = std::min<std::size_t>(line.size() - at, random() % 4);
      finder.Feed(std::string_view(line).substr(at, size));
      at += size;
    }
    ASSERT_EQ(finder.EndLine(), HeaderNameFromLine(line)) << ::testing::PrintToString(line);
  }
}

}  // namespace
}  // namespace tarnwick::header
