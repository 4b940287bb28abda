/*
 * Runs a table of patterns and names through WildcardMatch, then asks HasWildcard about three
 * paths. Case is ignored, the pattern must cover the whole name, and ? takes one character, not
 * one byte.
 */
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
  // A directory in front does not matter, and a dot alone is no wildcard.
  EXPECT_TRUE(HasWildcard("dir/*.txt"));
  EXPECT_TRUE(HasWildcard("a?.txt"));
  EXPECT_FALSE(HasWildcard("dir/a.txt"));
}

}  // namespace
}  // namespace tarnwick::text
