#include "convert/WriteBehind.h"

#include <string_view>

#include "run/Processors.h"

namespace tarnwick::convert {

WriteBehind::WriteBehind(BufferedWriter& out, std::size_t room)
    : out_(out), capacity_(kHandOver + room + BufferedWriter::kSlack) {
  for (auto& buffer : buffers_) buffer = text::IoBuffer(capacity_);
  // Where no thread is to be had, HandOver() writes each buffer itself, which needs nothing more.
  thread_ = run::StartWithoutSignals([this] { WriteBuffers(); });
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    // Left without Finish(): the new contents are given up, so what is still handed over is not
    // written.
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::make_error_code(std::errc::operation_canceled);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::HandOver() {
  if (used_ == 0) return;
  if (!thread_.joinable()) {
    out_.Write(std::string_view(buffers_[current_].get(), used_));
    used_ = 0;
    return;
  }
  sizes_[current_] = used_;
  std::unique_lock lock(mutex_);
  ++handed_;
  changed_.notify_all();
  // The next buffer is free once the thread has written what it held before.
  changed_.wait(lock, [this] { return handed_ - written_ < kBuffers; });
  current_ = handed_ % kBuffers;
  used_ = 0;
}

void WriteBehind::WriteBuffers() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return written_ < handed_ || stop_; });
    if (written_ == handed_) return;  // stopped, and nothing left
    const int index = written_ % kBuffers;
    if (!error_) {
      lock.unlock();
      out_.Write(std::string_view(buffers_[index].get(), sizes_[index]));
      const std::error_code ec = out_.Error();
      lock.lock();
      if (ec && !error_) error_ = ec;
    }
    ++written_;
    changed_.notify_all();
  }
}

std::error_code WriteBehind::Error() {
  if (!thread_.joinable()) return out_.Error();
  std::lock_guard lock(mutex_);
  return error_;
}

std::error_code WriteBehind::Finish() {
  HandOver();
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  return error_ ? error_ : out_.Error();
}

}  // namespace tarnwick::convert
