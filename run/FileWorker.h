// What a job runs for every file of a run. The job makes one when the run starts, so that what it
// keeps from one file to the next is a typed object of its own, dropped when the run ends.
#pragma once

#include <memory>
#include <string>

#include "run/RunContext.h"

namespace tarnwick::run {

class FileWorker {
 public:
  virtual ~FileWorker() = default;
  // Processes one existing file; adds what it made or changed to ctx.state.FileCount.
  virtual void Process(RunContext& ctx, const std::string& path) = 0;
  // The run ends, also after a signal: what the worker still holds is finished.
  virtual void Finish(RunContext& ctx) { (void)ctx; }
};

// Makes the worker of one run, once the run has its output directory.
using StartWorker = std::unique_ptr<FileWorker> (*)(RunContext& ctx);

// The worker of a job that keeps nothing from one file to the next.
template <void (*Function)(RunContext&, const std::string&)>
std::unique_ptr<FileWorker> Stateless(RunContext&) {
  struct Worker final : FileWorker {
    void Process(RunContext& ctx, const std::string& path) override { Function(ctx, path); }
  };
  return std::make_unique<Worker>();
}

}  // namespace tarnwick::run
