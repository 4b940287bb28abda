#include "text/Wildcard.h"

#include <gtest/gtest.h>

namespace tarnwick::text {
namespace {

TEST(Wildcard, MatchesLikeTheOpenDialogFilters) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.wrd", "song.wrd", true},
      {"*.wrd", "SONG.WRD", true},
      {"*.wrd", "song.wrd.bak", false},
      {"96*.log", "9601.log", true},
      {"96*.log", "0196.log", false},
      {"*", "anything", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"?.txt", "\xE3\x81\x82.txt", true},  // one UTF-8 character
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**", "", true},
      {"memo.txt", "memo.txt", true},
      {"memo.txt", "memo_txt", false},
      // Names that are not UTF-8 match byte by byte: a byte that begins no well-formed sequence
      // is a character of its own and never takes the bytes after it along.
      {"*a*\xB9.txt", "aa\xB9.txt", true},
      {"?.txt", "\xB9.txt", true},
      {"*\x5C.txt", "\x83\x5C.txt", true},  // ソ in Shift-JIS
      {"??.txt", "\x83\x5C.txt", true},
      {"?.txt", "\x83\x5C.txt", false},
      {"??", "\xE3\x81", true},              // a sequence cut short is two bytes
      {"??", "\xC0\xAF", true},              // an overlong form is no character
      {"???", "\xED\xA0\x80", true},         // nor is a surrogate: three bytes
      {"*\x81\x82", "\xE3\x81\x82", false},  // never inside a UTF-8 character
      {"\xC3\xA9*", "\xC3\x89.txt", false},  // case is ignored for ASCII letters only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
  EXPECT_TRUE(HasWildcard("dir/*.txt"));
  EXPECT_TRUE(HasWildcard("a?.txt"));
  EXPECT_FALSE(HasWildcard("dir/a.txt"));
}

}  // namespace
}  // namespace tarnwick::text
