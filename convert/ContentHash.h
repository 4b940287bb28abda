// The bytes of an original as a rewrite read them, as a hash, for media whose times cannot show
// that another program wrote the file meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

#include "text/InputFile.h"

namespace tarnwick::convert {

// A 64-bit XXH3 of the bytes added, in their order, and how many there were. Where a medium
// keeps coarse times (FAT's 2 s, exFAT's 10 ms) or none of its own (FUSE), a write of the same
// size leaves a file's size and times as they were; only its bytes tell. The hash is taken in
// the pass that reads the original anyway, at memory speed, so that the only extra cost is one
// more read of the file right before it is replaced, and only on such media.
class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(ContentHash&&) noexcept;
  ContentHash& operator=(ContentHash&&) noexcept;

  // Hashes from now on what a Reader passes on; until then nothing is hashed and Taken() is
  // false.
  void Start();
  bool Taken() const { return state_ != nullptr; }
  void Add(std::string_view bytes);

  // Reads `file` again from its first byte to its end, through ReadAt (its descriptor, never its
  // name), and sets `same` to whether it holds exactly the bytes added: as many, with the same
  // hash. A read that fails is returned and leaves `same` false.
  std::error_code Compare(text::InputFile& file, bool& same) const;

  // The input as a rewrite reads it: what Read() gives is added to `hash` on its way (when it was
  // started); ReadAt() reads bytes again, which were hashed when they first came by.
  class Reader final : public text::InputFile {
   public:
    Reader(text::InputFile& real, ContentHash& hash) : real_(real), hash_(hash) {}
    std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override;
    std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                       std::error_code& ec) override {
      return real_.ReadAt(offset, buffer, size, ec);
    }
    std::error_code Close() override { return real_.Close(); }
    std::error_code Stamp(text::FileStamp& stamp) override { return real_.Stamp(stamp); }
    std::error_code LockExclusive() override { return real_.LockExclusive(); }

   private:
    text::InputFile& real_;
    ContentHash& hash_;
  };

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::convert
