// Rewriting a file in place from its backup, so that no failing call loses a byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "run/RunState.h"
#include "text/FileSystem.h"
#include "text/LineReader.h"

namespace tarnwick::convert {

// Collects small writes into large ones; the first failure sticks and ends all further writing.
class BufferedWriter {
 public:
  static constexpr std::size_t kCapacity = 256 * 1024;

  explicit BufferedWriter(text::OutputFile& out);
  void Write(std::string_view bytes) {
    // Called twice a line: the common case is one copy into the buffer.
    if (bytes.size() <= kCapacity - used_) {
      // An empty piece (the end of a last line) may have no data pointer at all.
      if (!bytes.empty()) std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      WriteLarge(bytes);
    }
  }
  // Room for `size` bytes straight in the buffer (`size` at most kCapacity - kSlack), and kSlack
  // bytes more that may be written over freely; Commit() then says how many were used.
  static constexpr std::size_t kSlack = 32;
  char* Reserve(std::size_t size) {
    if (size + kSlack > kCapacity - used_) Flush();
    return buffer_.get() + used_;
  }
  void Commit(std::size_t size) { used_ += size; }

  std::error_code Flush();
  std::error_code Error() const { return error_; }

 private:
  void WriteLarge(std::string_view bytes);

  text::OutputFile& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::error_code error_;
};

// Produces the new contents of the file from the lines of its backup; returns the first failure.
using LineWork = std::function<std::error_code(text::LineReader& backup, BufferedWriter& file)>;

// Opens the backup for reading and the file for writing over, runs `work`, shows the full bar, and
// closes both files. True when the file now holds its new contents, safely on disk. Otherwise the
// failure is recorded, the backup is kept whatever the check box says, and a file that was already
// written to is restored from the backup.
bool RewriteFromBackup(run::RunContext& ctx, const std::string& path, const std::string& backup,
                       const LineWork& work);

// Writes the bytes of `backup` into `path`, which keeps its own directory entry.
std::error_code RestoreFromBackup(text::FileSystem& fs, const std::string& path,
                                  const std::string& backup);

// The note added to a failure while rewriting: where the file's old contents are.
std::string KeptBackupNote(std::string_view backup);

}  // namespace tarnwick::convert
