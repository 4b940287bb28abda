/*
 * Checks the rounding of WholePercent by itself, then what Progress reports to a scripted host
 * that stores the percents it is told in order. The tests call BeginFile, feed consumed counts
 * through Percent and compare the stored list with the rounding rule, so a skipped, repeated or
 * late report shows as a difference.
 */
#include "run/Progress.h"

#include <gtest/gtest.h>

#include "support/ScriptedHost.h"

namespace tarnwick::run {
namespace {

TEST(Progress, WholePercentRoundsHalvesToEven) {
  struct Case {
    std::int64_t consumed, total;
    int percent;
  } cases[] = {
      {0, 100, 0},     {1, 200, 0}, {3, 200, 2}, {5, 200, 2},     {7, 200, 4},
      {199, 200, 100}, {1, 3, 33},  {2, 3, 67},  {100, 100, 100}, {(1LL << 40) - 1, 1LL << 40, 100},
  };
  // The ties decide the rule: 1/200 is 0.5 and gives 0, while 3/200 is 1.5 and 5/200 is 2.5, and
  // both give 2.
  for (const auto& c : cases) {
    EXPECT_EQ(WholePercent(c.consumed, c.total), c.percent) << c.consumed << "/" << c.total;
  }
}

TEST(Progress, TellsTheHostOnlyWhenThePercentTextChanges) {
  test::ScriptedHost host;
  Progress progress(host);
  progress.BeginFile("f", "c");
  for (std::int64_t consumed = 0; consumed <= 100000; consumed += 7)
    progress.Percent(consumed, 100000);
  ASSERT_EQ(host.percents.size(), 100u);  // 1 % to 100 %, each once
  for (std::size_t i = 0; i < host.percents.size(); ++i) EXPECT_EQ(host.percents[i], int(i) + 1);

  progress.BeginFile("g", "c");  // a new file starts at "0%" again
  progress.Percent(1, 200);
  // 1/200 rounds to the 0 already shown, so only this call adds an entry, the 101st.
  progress.Percent(3, 200);
  EXPECT_EQ(host.percents.back(), 2);
  EXPECT_EQ(host.percents.size(), 101u);
}

TEST(Progress, ReportsEachChangeAtTheExactLineWhereItHappens) {
  // The bar skips the rounding between changes; it must still change exactly where the rule says.
  for (std::int64_t total : {1, 2, 3, 7, 199, 200, 201, 1000, 12345, 99999}) {
    test::ScriptedHost host;
    Progress progress(host);
    progress.BeginFile("f", "c");
    std::vector<int> expected;
    // Starts at 0 because a new file already shows "0%", so a percent of 0 is not expected as a
    // report.
    int shown = 0;
    for (std::int64_t consumed = 0; consumed <= total; ++consumed) {
      progress.Percent(consumed, total);
      const int percent = WholePercent(consumed, total);
      if (percent != shown) expected.push_back(shown = percent);
      ASSERT_EQ(host.percents, expected) << consumed << "/" << total;
    }
  }
}

TEST(Progress, ATotalOfZeroChangesNothing) {
  test::ScriptedHost host;
  Progress progress(host);
  progress.BeginFile("f", "c");
  progress.Percent(0, 0);
  progress.Percent(5, 0);
  progress.FinishFile();
  EXPECT_TRUE(host.percents.empty());
  EXPECT_EQ(host.calls.back(), "Finish");
}

}  // namespace
}  // namespace tarnwick::run
