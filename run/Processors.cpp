#include "run/Processors.h"

#include <sched.h>

namespace tarnwick::run {

bool SeveralProcessors() {
  static const bool several = [] {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
  }();
  return several;
}

}  // namespace tarnwick::run
