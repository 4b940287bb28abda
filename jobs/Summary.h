// The message that ends a run: how many files were changed or made.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/Job.h"

namespace tarnwick::jobs {

// The summary the main window shows, and the batch front end prints, after a run of `job`.
std::string SummaryText(const Job& job, std::int64_t fileCount, bool keepBackups);

}  // namespace tarnwick::jobs
