// Writing a big file's new contents on a thread of its own while the next part is produced.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "convert/Rewrite.h"
#include "text/IoBuffer.h"

namespace tarnwick::convert {

// On a big file, the copy into the kernel that write() makes takes as long as reading and
// converting together; done on a second thread, it overlaps them, and a run takes about as long as
// the writing alone. The new contents are produced into a few buffers of their own, which the
// thread hands to the writer one after the other, in order; the writer itself is touched by that
// thread alone until Finish() returns. Where no thread can be started, each buffer is written at
// once instead. The thread takes no signal: they still reach the thread that reads the file.
class WriteBehind {
 public:
  // A buffer is handed on once it holds more than the writer's capacity, so that the writer
  // passes it to the file as it stands instead of copying it into its own buffer.
  static constexpr std::size_t kHandOver = BufferedWriter::kCapacity + 1;

  // `room` is the most that one Reserve() asks for.
  WriteBehind(BufferedWriter& out, std::size_t room);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Room for `size` bytes (at most `room`) and BufferedWriter::kSlack more that may be written
  // over freely; Commit() then says how many were used.
  char* Reserve(std::size_t size) {
    if (size + BufferedWriter::kSlack > capacity_ - used_) HandOver();
    return buffers_[current_].get() + used_;
  }
  void Commit(std::size_t size) {
    used_ += size;
    if (used_ >= kHandOver) HandOver();
  }

  // The first failure of a write so far; once there is one, nothing more is written.
  std::error_code Error();
  // Writes what is left, waits for the thread, and returns the first failure. The writer is the
  // caller's again afterwards.
  std::error_code Finish();

 private:
  static constexpr int kBuffers = 3;

  void HandOver();
  void WriteBuffers();

  BufferedWriter& out_;
  const std::size_t capacity_;
  text::IoBuffer buffers_[kBuffers];
  std::size_t sizes_[kBuffers] = {};  // the bytes handed over in each buffer
  int current_ = 0;                   // the buffer being filled
  std::size_t used_ = 0;              // bytes of it filled so far

  std::mutex mutex_;
  std::condition_variable changed_;
  int handed_ = 0;   // buffers handed over so far, guarded by mutex_
  int written_ = 0;  // of them, written (or dropped after a failure), guarded by mutex_
  bool stop_ = false;
  std::error_code error_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace tarnwick::convert
