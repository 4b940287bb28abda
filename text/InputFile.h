// A source of bytes read in pieces: a file open for reading, or whatever a test puts in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace tarnwick::text {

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
};

}  // namespace tarnwick::text
