// Reading a big file's next block on a thread of its own while the last one is counted.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "text/InputFile.h"
#include "text/IoBuffer.h"
#include "text/LineReader.h"

namespace tarnwick::jobs {

// The report spends more time in read() than in counting; with the next block read meanwhile, a
// file takes about as long as reading it alone. Blocks come in the file's order, each with
// text::LineReader::kSlack bytes after it that may be read, as LineReader::NextBlock gives them;
// a block stays valid until the next call. The input is touched by the thread alone until the
// reader is dropped. Where no thread can be started, each block is read when it is asked for.
// The thread takes no signal.
class ReadAhead {
 public:
  // Each block handed over costs the two threads a switch each; with blocks of the line reader's
  // 256 KiB those cost more than reading ahead saves. From 1 MiB on, the report of a 256 MiB text
  // takes about what wc -l takes; 2 MiB measured best.
  static constexpr std::size_t kDefaultCapacity = 2 << 20;

  explicit ReadAhead(text::InputFile& input, std::size_t capacity = kDefaultCapacity);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block; false at the end of the file or after a failure (Error()).
  bool NextBlock(std::string_view& block);
  std::error_code Error() const { return error_; }

 private:
  static constexpr int kBuffers = 3;

  void ReadBuffers();

  text::InputFile& input_;
  const std::size_t capacity_;
  text::IoBuffer buffers_[kBuffers];
  std::size_t sizes_[kBuffers] = {};  // bytes read into each buffer; 0 at the end of the file
  std::error_code error_;             // the caller's copy, taken with the block it ends

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_: buffers read so far; of them, given to the caller; of those, given back
  // (all but the one whose block the caller may still read).
  int filled_ = 0, taken_ = 0, released_ = 0;
  bool ended_ = false;         // the thread read the end or a failure, guarded by mutex_
  bool stop_ = false;          // the caller is done, guarded by mutex_
  std::error_code readError_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace tarnwick::jobs
