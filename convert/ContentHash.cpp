#include "convert/ContentHash.h"

// Compiled into this file alone: no library to link or to ship, and the vector code of XXH3 is
// chosen by the compiler for the build's target.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "text/IoBuffer.h"

namespace tarnwick::convert {

struct ContentHash::State {
  XXH3_state_t hash;
  std::int64_t size = 0;

  State() {
    XXH3_INITSTATE(&hash);
    XXH3_64bits_reset(&hash);
  }
  void Add(std::string_view bytes) {
    if (bytes.empty()) return;
    XXH3_64bits_update(&hash, bytes.data(), bytes.size());
    size += static_cast<std::int64_t>(bytes.size());
  }
};

ContentHash::ContentHash() = default;
ContentHash::~ContentHash() = default;
ContentHash::ContentHash(ContentHash&&) noexcept = default;
ContentHash& ContentHash::operator=(ContentHash&&) noexcept = default;

void ContentHash::Start() { state_ = std::make_unique<State>(); }

void ContentHash::Add(std::string_view bytes) {
  if (state_) state_->Add(bytes);
}

std::error_code ContentHash::Compare(text::InputFile& file, bool& same) const {
  same = false;
  if (!state_) return {};
  constexpr std::size_t kChunk = 256 * 1024;
  const text::IoBuffer buffer(kChunk);
  State now;
  for (;;) {
    std::error_code ec;
    const std::size_t n = file.ReadAt(now.size, buffer.get(), kChunk, ec);
    if (ec) return ec;
    if (n == 0) break;
    now.Add(std::string_view(buffer.get(), n));
    // Longer than what was read: no need to read the rest.
    if (now.size > state_->size) return {};
  }
  same = now.size == state_->size &&
         XXH3_64bits_digest(&now.hash) == XXH3_64bits_digest(&state_->hash);
  return {};
}

std::size_t ContentHash::Reader::Read(char* buffer, std::size_t size, std::error_code& ec) {
  const std::size_t n = real_.Read(buffer, size, ec);
  hash_.Add(std::string_view(buffer, n));
  return n;
}

}  // namespace tarnwick::convert
