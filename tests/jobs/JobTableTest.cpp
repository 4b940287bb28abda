// The table of jobs: what each front end takes from it, and the texts it holds.
#include "jobs/JobTable.h"

#include <gtest/gtest.h>

#include <set>

#include "jobs/Summary.h"

namespace tarnwick::jobs {
namespace {

// Lookups are compared by address, so each must return the table's own entry; if two jobs shared a
// name or number, at least one of them would fail here.
TEST(JobTable, EveryJobIsFoundByItsNameAndItsNumber) {
  std::set<std::string_view> names;
  for (const Job& job : AllJobs()) {
    EXPECT_EQ(FindJob(job.name), &job);
    EXPECT_EQ(FindJob(job.number), &job);
    EXPECT_NE(job.worker, nullptr) << job.name;
    // This one is an ASSERT because back() on an empty list is undefined, so the test has to stop
    // before the next line.
    ASSERT_FALSE(job.filters.empty()) << job.name;
    EXPECT_EQ(job.filters.back().patterns, "*.*") << job.name;  // "すべてのﾌｧｲﾙ" comes last
    names.insert(job.name);
  }
  // The full set of names is pinned, so adding or renaming a job means changing this line too.
  EXPECT_EQ(names, (std::set<std::string_view>{"wrd", "crlf", "headers"}));
  EXPECT_EQ(FindJob("info"), nullptr);
  EXPECT_EQ(FindJob(0), nullptr);
  EXPECT_TRUE(FindJob("headers")->needsOutputDir);
  EXPECT_FALSE(FindJob("crlf")->needsOutputDir);
}

// Rows pick a filter by its position in the job's list, so reordering filters changes what a row
// tests.
TEST(JobTable, FiltersListNamesWithoutRegardToCase) {
  struct Case {
    const char* job;
    std::size_t filter;
    const char* name;
    bool listed;
  } cases[] = {
      {"crlf", 0, "memo.txt", true},
      {"crlf", 0, "MEMO.DOC", true},
      {"crlf", 0, "header.Hed", true},
      {"crlf", 0, "memo.log", false},
      {"crlf", 0, "readme", false},
      {"crlf", 1, "memo.doc", false},
      {"crlf", 4, "readme", true},  // "*.*" is every name, one without a dot too
      {"crlf", 4, "a.b.c", true},
      {"wrd", 0, "SONG.WRD", true},
      {"wrd", 0, "song.wrd.bak", false},
      {"headers", 0, "9601.log", true},
      {"headers", 0, "9601.log.txt", false},
  };
  // The index is not checked: the rows with filter 4 need "crlf" to have at least five filters.
  for (const auto& c : cases) {
    EXPECT_EQ(FindJob(c.job)->filters[c.filter].Lists(c.name), c.listed)
        << c.job << " " << c.filter << " " << c.name;
  }
}

// A count of 0 gives a single sentence even when backups are kept; 40000 is beyond a signed 16-bit
// integer and must still print in full.
TEST(Summary, CountAndNotePerJob) {
  struct Case {
    const char* job;
    std::int64_t count;
    bool keepBackups;
    const char* text;
  } cases[] = {
      {"wrd", 0, true, "変更が必要なファイルはありませんでした。"},
      {"wrd", 3, true,
       "3個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。"},
      {"wrd", 3, false, "3個のファイルを変更しました。"},
      {"crlf", 0, false, "改行ｺｰﾄﾞの変更をしませんでした。"},
      {"crlf", 40000, true,
       "40000個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。"},
      {"headers", 0, true, "ヘッダファイルが見つかりませんでした。"},
      // The note about numbered duplicates does not depend on the check box.
      {"headers", 1, false,
       "1個のヘッダファイルを作成しました。\nなお重複ファイルは拡張子を数字に変更してあります。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SummaryText(*FindJob(c.job), c.count, c.keepBackups), c.text) << c.job << c.count;
  }
}

}  // namespace
}  // namespace tarnwick::jobs
