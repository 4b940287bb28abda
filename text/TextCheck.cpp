/*
 * Judges a stream of bytes by two things it keeps between calls: up to four bytes from the start
 * of the file, and a flag that stays set once a control byte is seen. Feed searches a block and
 * hands the result to FeedLookedAt, which updates both; Kind works the verdict out from them anew
 * at each call. Blocks must come in file order, since the head is filled from the first ones. The
 * verdict can travel as an error code whose value is the TextKind.
 */
#include "text/TextCheck.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/ControlBytes.h"
#include "text/LineScanner.h"

namespace tarnwick::text {

namespace {

class NotTextCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.text"; }
  std::string message(int value) const override {
    return "not a Shift-JIS text (" + std::string(KindName(static_cast<TextKind>(value))) + ")";
  }
};

bool ControlBytesOneByOne(const unsigned char* p, const unsigned char* end) {
  for (; p < end; ++p) {
    if (!IsTextByte(*p)) return true;
  }
  return false;
}

#if defined(__x86_64__) || defined(__i386__)
// 32 bytes a step. The verdict of all steps is gathered in one register and looked at once, at the
// end: a text has none, so there is nothing to stop for.
[[gnu::target("avx2")]] bool ControlBytesWide(const unsigned char*& from,
                                              const unsigned char* end) {
  __m256i found = _mm256_setzero_si256();
  const unsigned char* p = from;
  for (; end - p >= 32; p += 32) {
    found = _mm256_or_si256(found,
                            ControlLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
  }
  from = p;
  return !_mm256_testz_si256(found, found);
}
#endif

#if defined(__SSE2__)
bool ControlBytesNarrow(const unsigned char*& from, const unsigned char* end) {
  __m128i found = _mm_setzero_si128();
  const unsigned char* p = from;
  for (; end - p >= 16; p += 16) {
    found = _mm_or_si128(found, ControlLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
  from = p;
  return _mm_movemask_epi8(found) != 0;
}
#endif

// Each pass moves p past the whole vectors it has read and leaves the rest to the next: on an AVX2
// machine 55 bytes go as 32, then 16, then 7 singly.
bool HasControlBytes(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
#if defined(__x86_64__) || defined(__i386__)
  if (Runs(ScanPath::Wide) && ControlBytesWide(p, end)) return true;
#endif
#if defined(__SSE2__)
  if (ControlBytesNarrow(p, end)) return true;
#endif
  return ControlBytesOneByOne(p, end);
}

}  // namespace

std::string_view KindName(TextKind kind) {
  switch (kind) {
    case TextKind::Text:
      return "text";
    case TextKind::Binary:
      return "binary";
    case TextKind::Utf16LE:
      return "UTF-16LE";
    case TextKind::Utf16BE:
      return "UTF-16BE";
    case TextKind::Utf32LE:
      return "UTF-32LE";
    case TextKind::Utf32BE:
      return "UTF-32BE";
  }
  // Reached only by a value outside the enumerators, which message() can pass because it casts any
  // int.
  return "binary";
}

const std::error_category& NotTextCategory() {
  // Categories compare by address, so NotTextKind relies on this being the one instance.
  static const NotTextCategoryImpl category;
  return category;
}

std::error_code NotTextError(TextKind kind) { return {static_cast<int>(kind), NotTextCategory()}; }

TextKind NotTextKind(std::error_code ec) {
  // Value 0 is TextKind::Text, which as an error code means no error.
  if (ec.category() != NotTextCategory() || ec.value() == 0) return TextKind::Text;
  return static_cast<TextKind>(ec.value());
}

void TextCheck::Feed(std::string_view bytes) {
  // Once control_ is set, later blocks are not searched; the false passed then does not clear it.
  FeedLookedAt(bytes, rule_ == Rule::Full && !control_ && HasControlBytes(bytes));
}

void TextCheck::FeedLookedAt(std::string_view bytes, bool controls) {
  if (headSize_ < kHead) {
    // A head split over blocks is joined: after 3 bytes, a block of 5 gives only 1 more.
    const std::size_t n = std::min(kHead - headSize_, bytes.size());
    std::memcpy(head_ + headSize_, bytes.data(), n);
    headSize_ += n;
  }
  if (rule_ == Rule::Full && controls) control_ = true;
}

TextKind TextCheck::Kind() const {
  const auto starts = [this](std::string_view mark) {
    return headSize_ >= mark.size() && std::memcmp(head_, mark.data(), mark.size()) == 0;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes in the mark's length. Marks go before control_, because the
  // zeros in this one set that flag too under Rule::Full.
  if (starts("\xFF\xFE\0\0"sv)) return TextKind::Utf32LE;
  if (starts("\0\0\xFE\xFF"sv)) return TextKind::Utf32BE;
  // Two bytes tell UTF-16 only once a third and fourth cannot make it UTF-32 any more.
  if (starts("\xFF\xFE"sv)) return TextKind::Utf16LE;
  if (starts("\xFE\xFF"sv)) return TextKind::Utf16BE;
  return control_ ? TextKind::Binary : TextKind::Text;
}

}  // namespace tarnwick::text
