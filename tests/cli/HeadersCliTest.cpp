#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/HeaderTestSupport.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace tarnwick::header {
namespace {

using test::DirectoryContents;
using test::TempDir;
using CliResult = test::ProgramResult;

CliResult RunCli(const std::vector<std::string>& args) {
  return test::RunProgram(TARNWICK_CLI, args);
}

const std::string kFixture = std::string(TARNWICK_FIXTURES) + "/header/worked-example.log";

TEST(HeadersCommand, StoresTheWorkedExampleAndReportsTheCount) {
  TempDir out;
  const CliResult result = RunCli({"headers", "-q", "-o", out.Path(), kFixture});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(
      result.out,
      "3個のヘッダファイルを作成しました。\nなお重複ファイルは拡張子を数字に変更してあります。\n");
  const auto contents = DirectoryContents(out.Path());
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents.at("VIEWER.1"), test::Log({"【ファイル名】VIEWER.LZH"}));
  EXPECT_EQ(contents.at("1.doc"), test::Log({"ドキュメントのみです。"}));
  EXPECT_EQ(contents.count("VIEWER.doc"), 1u);
}

// Descriptions that could not be stored make the run fail, with the output directory named.
TEST(HeadersCommand, FailsWhenNothingCouldBeStored) {
  TempDir out;
  ASSERT_EQ(::mkdir((out / "wp_hed.tmp").c_str(), 0755), 0);
  const CliResult result = RunCli({"headers", "-q", "-o", out.Path(), kFixture});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(out.Path()), std::string::npos) << result.err;
  EXPECT_EQ(DirectoryContents(out.Path()).size(), 1u);
}

}  // namespace
}  // namespace tarnwick::header
