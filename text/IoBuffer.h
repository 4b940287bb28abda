// A buffer that read() fills or write() empties in bulk: it starts on a page.
#pragma once

#include <cstddef>
#include <memory>

namespace tarnwick::text {

// The kernel copies between the page cache and a process's buffer with one string move, which
// on the AMD EPYC processors measured ran at a third of its speed when the buffer did not stand
// at the same place within 32 bytes as the page: 256 MiB read from tmpfs in reads of 256 KiB
// took 170 ms into a buffer from new[] (16 bytes past a page) and 60 ms into one on a page; a
// write() from such a buffer costs the same. Every buffer of whole reads or writes is one of these.
class IoBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  IoBuffer() = default;
  // `size` bytes, all 0 where `zeroed` (where bytes past those read may be looked at).
  explicit IoBuffer(std::size_t size, bool zeroed = false);

  char* get() const { return bytes_.get(); }
  char& operator[](std::size_t index) const { return bytes_[index]; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  struct Free {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char[], Free> bytes_;
};

}  // namespace tarnwick::text
