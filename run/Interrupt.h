// Ctrl-C, kill and a closed terminal during a run: noted, so that the file at hand is left whole.
#pragma once

#include <csignal>

namespace tarnwick::run {

// While one exists, SIGINT, SIGTERM and SIGHUP only note the signal: the rewrite at hand sees it
// at its next read, leaves its file as it was, and the run stops. When the guard goes, the
// handling the program had before comes back. A signal that interrupts a waiting read (the
// overwrite question on a terminal) makes that read fail instead of waiting on.
//
// SIGXFSZ is ignored meanwhile: a write beyond the file size limit (ulimit -f) then fails with
// EFBIG like any other failed write, and leaves the file as it was, instead of killing the run
// without a word in the middle of a file.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_[3] = {};
  struct sigaction previousSizeLimit_ = {};
};

// The signal noted since the last ClearInterrupt(); 0 when none.
int PendingInterrupt();
void ClearInterrupt();

}  // namespace tarnwick::run
