/*
 * Hands a file's blocks to the caller in order while a second thread reads ahead into a ring of
 * buffers. Three counts that only grow, released_ <= taken_ <= filled_, tell whose turn each
 * buffer is, and one condition variable wakes both sides.
 */
#include "jobs/ReadAhead.h"

#include "run/Processors.h"

namespace tarnwick::jobs {

ReadAhead::ReadAhead(text::InputFile& input, std::size_t capacity)
    : input_(input), capacity_(capacity == 0 ? 1 : capacity) {
  for (auto& buffer : buffers_) buffer = text::IoBuffer(capacity_ + text::LineReader::kSlack, true);
  // Where no thread is to be had, NextBlock() reads each block itself.
  thread_ = run::StartWithoutSignals([this] { ReadBuffers(); });
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    // Set under the mutex, or the thread could miss the wake-up between testing stop_ and
    // sleeping.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ReadAhead::NextBlock(std::string_view& block) {
  if (!thread_.joinable()) {
    if (error_) return false;
    const std::size_t size = input_.Read(buffers_[0].get(), capacity_, error_);
    block = std::string_view(buffers_[0].get(), size);
    return size > 0;
  }
  std::unique_lock lock(mutex_);
  released_ = taken_;  // the caller is done with the block it had
  changed_.notify_all();
  changed_.wait(lock, [this] { return filled_ > taken_ || ended_; });
  // Blocks read before the end or a failure are handed out first.
  if (filled_ == taken_) {
    error_ = readError_;
    return false;
  }
  const int index = taken_++ % kBuffers;
  block = std::string_view(buffers_[index].get(), sizes_[index]);
  return true;
}

void ReadAhead::ReadBuffers() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // With filled_ 3 and released_ 0 it waits; the caller's second call makes released_ 1, and
    // block 3 goes into buffer 0.
    changed_.wait(lock, [this] { return stop_ || filled_ - released_ < kBuffers; });
    if (stop_) return;
    const int index = filled_ % kBuffers;
    // The caller cannot reach this buffer until filled_ grows, so the read needs no lock.
    lock.unlock();
    std::error_code ec;
    const std::size_t size = input_.Read(buffers_[index].get(), capacity_, ec);
    lock.lock();
    if (size == 0) {
      readError_ = ec;
      ended_ = true;
      changed_.notify_all();
      return;
    }
    sizes_[index] = size;
    ++filled_;
    changed_.notify_all();
  }
}

}  // namespace tarnwick::jobs
