// Every failure of a run on the terminal: each one named as it happens, with its path and the
// system's description, and at the end how many there were instead of the last one again.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

TEST(FailureReport, EveryFailureIsNamedOnceAndCounted) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / name, "x\r");
  // The backups of a and c cannot be made: a directory has their names.
  std::filesystem::create_directory(dir / "a.bak");
  std::filesystem::create_directory(dir / "c.bak");
  const auto result =
      test::RunProgram(TARNWICK_CLI, {"crlf", "a.txt", "b.txt", "c.txt"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。\n");
  const std::string& err = result.err;
  const std::size_t a = err.find("「a.txt」\n");
  const std::size_t c = err.find("「c.txt」\n");
  ASSERT_NE(a, std::string::npos) << err;
  ASSERT_NE(c, std::string::npos) << err;
  EXPECT_LT(a, c) << err;  // in the order they happened
  EXPECT_EQ(Occurrences(err, "「a.txt」"), 1u) << err;
  EXPECT_EQ(Occurrences(err, "「c.txt」"), 1u) << err;  // the last one is not told twice
  EXPECT_NE(err.find("バックアップファイル「c.bak」を作成できなかった", c), std::string::npos)
      << err;
  EXPECT_TRUE(err.ends_with("2件の失敗がありました。\n")) << err;
  EXPECT_EQ(ReadFile(dir / "a.txt"), "x\r");
  EXPECT_EQ(ReadFile(dir / "b.txt"), "x\r\n");
}

TEST(FailureReport, OneFailureIsNamedAndCounted) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x\r");
  std::filesystem::create_directory(dir / "a.bak");
  const auto result = test::RunProgram(TARNWICK_CLI, {"crlf", "-q", "a.txt"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Occurrences(result.err, "「a.txt」"), 1u) << result.err;
  EXPECT_TRUE(result.err.ends_with("1件の失敗がありました。\n")) << result.err;
}

}  // namespace
}  // namespace tarnwick
