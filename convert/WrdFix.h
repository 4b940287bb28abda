// The WRD fix: every @LOCATE(x,y) of a WRD file becomes @LOCATE(y;x).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "run/RunState.h"

namespace tarnwick::convert {

// Exchanges the two arguments of every "@LOCATE(" command (found without regard to case) whose
// first "," comes before its first ")", writing ";" between them. Commands are taken from left to
// right, each once, and the search goes on in the line as it is after each exchange. `out` receives
// the new line when something was exchanged; `onExchange` runs after each exchange. Returns the
// number of exchanges. Linear in the length of the line, however many commands it holds.
std::int64_t ExchangeLocate(std::string_view line, std::string& out,
                            const std::function<void()>& onExchange = {});

// Fixes one existing WRD file in place; a file without an exchange is left exactly as it was.
void FileOpen1(run::RunContext& ctx, const std::string& path);

}  // namespace tarnwick::convert
