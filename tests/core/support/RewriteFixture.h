// What the tests of the rewriters share: a directory of their own, a scripted host, the run state
// and a context on the real file system.
#pragma once

#include <gtest/gtest.h>

#include "core/support/ScriptedHost.h"
#include "core/support/TempDir.h"
#include "run/RunState.h"

namespace tarnwick::testing {

struct RewriteFixture : ::testing::Test {
  TempDir dir;
  ScriptedHost host;
  run::RunState state;
  run::RunContext ctx{state, host, text::PosixFileSystemInstance()};
};

}  // namespace tarnwick::testing
