/*
 * Asks the scheduler once which processors may be used, and starts threads under a fully blocked
 * signal mask, which they inherit.
 */
#include "run/Processors.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace tarnwick::run {

bool SeveralProcessors() {
  static const bool several = [] {
    cpu_set_t cpus;
    // A failed query counts as several, so the second thread stays allowed.
    return sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
  }();
  return several;
}

std::thread StartWithoutSignals(std::function<void()> work) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (...) {
    // Left not joinable.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace tarnwick::run
