// The jobs of the program, one value each, in the order of the main window's frames.
#pragma once

#include <span>
#include <string_view>

#include "jobs/Job.h"

namespace tarnwick::jobs {

std::span<const Job> AllJobs();

// The job with this command name or frame number; nullptr when there is none.
const Job* FindJob(std::string_view name);
const Job* FindJob(int number);

}  // namespace tarnwick::jobs
