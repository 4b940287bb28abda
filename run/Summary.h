// The message that ends a run: how many files were changed or made.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::run {

// The summary the main window shows, and the batch front end prints, after a run of `mode`.
std::string SummaryText(int mode, std::int64_t fileCount, bool keepBackups);

}  // namespace tarnwick::run
