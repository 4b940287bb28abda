#include "run/FailureLog.h"

#include <gtest/gtest.h>

#include "fs/PosixFileSystem.h"
#include "run/RunContext.h"
#include "support/ScriptedHost.h"

namespace tarnwick::run {
namespace {

const std::error_code kDenied = std::make_error_code(std::errc::permission_denied);
const std::error_code kFull = std::make_error_code(std::errc::no_space_on_device);

// The last failure is taken once, for its box; every failure stays in order, for the details
// and for a front end that names each one as it happens.
TEST(FailureLog, KeepsEveryFailureInOrderAndTakesTheLastOnce) {
  FailureLog log;
  std::vector<std::string> observed;
  log.OnFailure([&observed](const std::string& text) { observed.push_back(text); });
  EXPECT_TRUE(log.Step({}, "ok.txt"));
  EXPECT_FALSE(log.Step(kDenied, "a.txt"));
  EXPECT_FALSE(log.Step(kFull, "b.txt", "note"));
  const std::vector<std::string> expected = {FailureText(kDenied, "a.txt"),
                                             FailureText(kFull, "b.txt", "note")};
  EXPECT_EQ(observed, expected);
  EXPECT_EQ(log.All(), expected);
  EXPECT_EQ(log.Count(), 2);
  EXPECT_EQ(log.TakeLast(), expected.back());
  EXPECT_FALSE(log.Pending());
  EXPECT_EQ(log.TakeLast(), std::nullopt);
  EXPECT_EQ(log.All(), expected);  // taking the last leaves the list whole

  EXPECT_FALSE(log.Step(kDenied, "c.txt"));
  EXPECT_EQ(log.TakeLast(), FailureText(kDenied, "c.txt"));
  EXPECT_EQ(log.All().size(), 3u);
  EXPECT_EQ(log.Count(), 3);
}

// A run over an archive in which every file fails keeps a bounded list; the count, the last
// failure and the observer go on.
TEST(FailureLog, KeepsABoundedListAndCountsOn) {
  FailureLog log;
  int observed = 0;
  log.OnFailure([&observed](const std::string&) { ++observed; });
  const int failures = static_cast<int>(FailureLog::kKept) + 5;
  for (int i = 0; i < failures; ++i) log.Step(kDenied, "f" + std::to_string(i));
  EXPECT_EQ(log.All().size(), FailureLog::kKept);
  EXPECT_EQ(log.All().front(), FailureText(kDenied, "f0"));
  EXPECT_EQ(log.Count(), failures);
  EXPECT_EQ(observed, failures);
  EXPECT_EQ(log.TakeLast(), FailureText(kDenied, "f" + std::to_string(failures - 1)));
}

// The run's failures reach its host as they happen.
TEST(FailureLog, ARunTellsItsHostEachFailure) {
  test::ScriptedHost host;
  RunState state;
  fs::PosixFileSystem disk;
  RunContext ctx(state, host, disk);
  ctx.failures.Step(kDenied, "a.txt");
  ctx.failures.Step(kFull, "b.txt");
  EXPECT_EQ(host.failures, ctx.failures.All());
}

}  // namespace
}  // namespace tarnwick::run
