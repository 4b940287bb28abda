// Header creation's worker: each log of a run scanned, and its descriptions stored as header files.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "header/HeaderStore.h"
#include "run/FileWorker.h"

namespace tarnwick::header {

// Scans one existing log and stores every description it holds in ctx.state.OutDirPrefix, through
// the run's one `store` (made here at the first log that can be read). A log that ends inside a
// description leaves those lines in "wp_hed.tmp", stored and counted nowhere.
void FileOpen3(run::RunContext& ctx, std::optional<HeaderStore>& store, const std::string& path);

// The worker of one header creation run.
std::unique_ptr<run::FileWorker> StartHeaderWorker(run::RunContext& ctx);

}  // namespace tarnwick::header
