// Header creation: every supplementary description of a NIFTY-Serve log into a file of its own.
#pragma once

#include <string>

#include "run/RunState.h"

namespace tarnwick::header {

// Scans one existing log, line by line, and stores every description it holds in
// ctx.state.OutDirPrefix. A description runs from a "補足説明：" line to the first of the eight
// menu and download prompts after it; page prompts inside it are left out. A log that ends inside
// a description leaves those lines in "wp_hed.tmp", stored and counted nowhere.
void FileOpen3(run::RunContext& ctx, const std::string& path);

}  // namespace tarnwick::header
