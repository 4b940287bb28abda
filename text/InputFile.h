// A source of bytes read in pieces: a file open for reading, or whatever a test puts in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace tarnwick::text {

// What a file open for reading is and how far it has changed: its identity, and the size and the
// times that move whenever its bytes (or its names) change.
struct FileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;  // mtime and ctime, in nanoseconds
  bool operator==(const FileStamp&) const = default;
};

// A file open for reading; closes itself when dropped.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; 0 means the end of the file. On failure returns 0 and
  // sets `ec`.
  virtual std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) = 0;
  // Reads up to `size` bytes from `offset` on, leaving the position of Read() where it was; 0
  // means the end of the file. On failure returns 0 and sets `ec`.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                             std::error_code& ec) = 0;
  virtual std::error_code Close() = 0;
  // The open file as it is now (fstat). A source that is no file has none: ENOTSUP.
  virtual std::error_code Stamp(FileStamp& stamp) {
    (void)stamp;
    return std::make_error_code(std::errc::not_supported);
  }
  // Whether `stamp`, this file's own from Stamp(), and every later stamp like it prove that the
  // file's bytes did not change: false where the medium keeps its times too coarsely, or keeps no
  // change time of its own, for a write of the same size to move them. There only the bytes can
  // tell.
  virtual bool TimesProveUnchanged(const FileStamp& stamp) {
    (void)stamp;
    return true;
  }
  // An advisory lock on the open file (flock), held until it is closed, taken without waiting:
  // EWOULDBLOCK while another run holds one. A file system without such locks grants it.
  virtual std::error_code LockExclusive() { return {}; }
};

}  // namespace tarnwick::text
