// What the tests of the rewriters share: a directory of their own, a scripted host, the run state
// and a context on the real file system.
#pragma once

#include <gtest/gtest.h>

#include "fs/PosixFileSystem.h"
#include "run/RunContext.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick::test {

struct RewriteFixture : ::testing::Test {
  TempDir dir;
  ScriptedHost host;
  run::RunState state;
  fs::PosixFileSystem disk;
  run::RunContext ctx{state, host, disk};
};

}  // namespace tarnwick::test
