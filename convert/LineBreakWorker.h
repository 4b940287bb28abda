// The line-break change: every line of a text file ends in CR LF afterwards.
#pragma once

#include <string>

#include "convert/Rewrite.h"
#include "run/RunContext.h"

namespace tarnwick::convert {

// The line-break change of one file's bytes, `size` of them, as every route runs it.
LineWork CrLfWork(run::RunContext& ctx, std::int64_t size);

// Rewrites one existing file in place, streaming in constant memory however long its lines are.
void FileOpen2(run::RunContext& ctx, const std::string& path);

}  // namespace tarnwick::convert
