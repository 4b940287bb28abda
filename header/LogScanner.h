// Header creation: the supplementary descriptions of a NIFTY-Serve log, each into a file of its own.
#pragma once

#include <string>

#include "run/RunState.h"

namespace tarnwick::header {

// Scans one existing log and stores every description it holds in ctx.state.OutDirPrefix.
void FileOpen3(run::RunContext& ctx, const std::string& path);

}  // namespace tarnwick::header
