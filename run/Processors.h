// Whether a big file's work is worth a second thread, and how that thread is started.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace tarnwick::run {

// Files from this size on are read ahead or written behind on a thread of their own; below it,
// starting the thread costs more than it saves.
inline constexpr std::int64_t kSecondThreadFrom = 4 << 20;

// Whether the process may run on two processors at least. On one, a second thread would only take
// turns with the first.
bool SeveralProcessors();

// Starts `work` on a second thread that takes no signal: signals stay with the thread that
// started it, which is the one that stops the work when one comes. Where no thread can be had
// (std::system_error, or no memory for it), the thread returned is not joinable and the caller
// does the work itself.
std::thread StartWithoutSignals(std::function<void()> work);

}  // namespace tarnwick::run
