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
  EXPECT_FALSE(log.Told({}, "ok.txt"));
  EXPECT_TRUE(log.Told(kDenied, "a.txt"));
  EXPECT_TRUE(log.Told(kFull, "b.txt", "note"));
  const std::vector<std::string> expected = {FailureText(kDenied, "a.txt"),
                                             FailureText(kFull, "b.txt", "note")};
  EXPECT_EQ(observed, expected);
  EXPECT_EQ(log.All(), expected);
  EXPECT_EQ(log.Count(), 2);
  EXPECT_EQ(log.TakeLast(), expected.back());
  EXPECT_FALSE(log.Pending());
  EXPECT_EQ(log.TakeLast(), std::nullopt);
  EXPECT_EQ(log.All(), expected);  // taking the last leaves the list whole

  EXPECT_TRUE(log.Told(kDenied, "c.txt"));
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
  for (int i = 0; i < failures; ++i) log.Told(kDenied, "f" + std::to_string(i));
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
  ctx.failures.Told(kDenied, "a.txt");
  ctx.failures.Told(kFull, "b.txt");
  EXPECT_EQ(host.failures, ctx.failures.All());
}

// A lost connection stops the run, and so does an I/O error where the file system holding the
// path went away too; an I/O error of one file on a medium that still answers does not. The
// failure that waited to be told before the stop is told with it.
TEST(FailureLog, AFileSystemThatWentAwayStopsTheRunAndKeepsTheFailureBefore) {
  const auto ioError = std::make_error_code(std::errc::io_error);
  const auto lost = std::make_error_code(std::errc::not_connected);
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "the file system went away" : "the medium answers");
    FailureLog log;
    std::vector<std::string> probed;
    log.ProbeAfterIoError([&](std::string_view path) {
      probed.emplace_back(path);
      return gone;
    });
    log.Told(kDenied, "a.txt", "kept in .a.txt.old");
    EXPECT_TRUE(probed.empty());
    log.Told(ioError, "b.txt");
    EXPECT_EQ(probed, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(log.Stopped(), gone);
    if (!gone) {
      EXPECT_EQ(log.TakeLast(), FailureText(ioError, "b.txt"));
      log.Told(lost, "c.txt");
      EXPECT_TRUE(log.Stopped());
      EXPECT_TRUE(log.Told(kFull, "d.txt"));
      EXPECT_EQ(log.Count(), 3);  // said once
      continue;
    }
    const std::string told = *log.TakeLast();
    EXPECT_EQ(told.rfind(FailureText(kDenied, "a.txt", "kept in .a.txt.old") + "\n\n", 0), 0u)
        << told;
    EXPECT_NE(told.find("実行を止めました"), std::string::npos) << told;
  }
}

}  // namespace
}  // namespace tarnwick::run
