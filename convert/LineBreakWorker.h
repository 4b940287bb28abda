// The line-break change: every line of a text file ends in CR LF afterwards.
#pragma once

#include <string>

#include "run/RunContext.h"

namespace tarnwick::convert {

// Rewrites one existing file in place, streaming in constant memory however long its lines are.
void FileOpen2(run::RunContext& ctx, const std::string& path);

}  // namespace tarnwick::convert
