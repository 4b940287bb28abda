/*
 * Checks how paths are split at their last slash and joined again, with root, empty and doubled
 * slashes as edge cases.
 */
#include "text/Path.h"

#include <gtest/gtest.h>

namespace tarnwick::text {
namespace {

TEST(Path, SplitsAtTheLastSlash) {
  const struct {
    std::string_view path, prefix, name, directory;
  } cases[] = {
      {"/wrd/a.txt", "/wrd/", "a.txt", "/wrd"},
      {"a.txt", "", "a.txt", "."},
      {"/a.txt", "/", "a.txt", "/"},
      {"sub/", "sub/", "", "sub"},
      {"a//b", "a//", "b", "a/"},
      {"", "", "", "."},
  };
  // The directory is the prefix less one slash, so "a//" gives "a/"; "/" stays whole and an empty
  // prefix becomes ".".
  for (const auto& c : cases) {
    EXPECT_EQ(DirectoryPrefix(c.path), c.prefix) << c.path;
    EXPECT_EQ(BaseName(c.path), c.name) << c.path;
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
  }
}

TEST(Path, JoinsWithExactlyOneSlash) {
  EXPECT_EQ(JoinPath("/", "a.txt"), "/a.txt");
  EXPECT_EQ(JoinPath("/wrd", "a.txt"), "/wrd/a.txt");
  EXPECT_EQ(JoinPath("/wrd/", "a.txt"), "/wrd/a.txt");
  EXPECT_EQ(JoinPath("", "a.txt"), "a.txt");
}

}  // namespace
}  // namespace tarnwick::text
