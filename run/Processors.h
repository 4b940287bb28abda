// Whether a big file's work is worth a second thread.
#pragma once

#include <cstdint>

namespace tarnwick::run {

// Files from this size on are read ahead or written behind on a thread of their own; below it,
// starting the thread costs more than it saves.
inline constexpr std::int64_t kSecondThreadFrom = 4 << 20;

// Whether the process may run on two processors at least. On one, a second thread would only take
// turns with the first.
bool SeveralProcessors();

}  // namespace tarnwick::run
