// The text check, in its vector steps and fed in reads of any size, against the rule applied to
// every byte of the whole file at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "ChunkedInput.h"
#include "Require.h"
#include "text/LineReader.h"
#include "text/TextCheck.h"

namespace tarnwick::fuzz {
namespace {

// The rule, stated apart from the code: the marks of the first bytes, then any byte below 0x20
// that is none of BEL, BS, TAB, LF, VT, FF, CR, Ctrl-Z and ESC.
text::TextKind Model(std::string_view bytes, bool marksOnly) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\xFF\xFE\0\0"sv)) return text::TextKind::Utf32LE;
  if (bytes.starts_with("\0\0\xFE\xFF"sv)) return text::TextKind::Utf32BE;
  if (bytes.starts_with("\xFF\xFE"sv)) return text::TextKind::Utf16LE;
  if (bytes.starts_with("\xFE\xFF"sv)) return text::TextKind::Utf16BE;
  if (marksOnly) return text::TextKind::Text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && std::string_view("\x07\x08\x09\x0A\x0B\x0C\x0D\x1A\x1B").find(c) ==
                        std::string_view::npos) {
      return text::TextKind::Binary;
    }
  }
  return text::TextKind::Text;
}

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  using fuzz::Require;
  FuzzedDataProvider provider(data, size);
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const bool marksOnly = provider.ConsumeBool();
  const auto capacity = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const text::TextKind expected = fuzz::Model(bytes, marksOnly);
  const auto rule = marksOnly ? text::TextCheck::Rule::MarksOnly : text::TextCheck::Rule::Full;

  // Fed in reads of 1 to 17 bytes.
  fuzz::ChunkedInput input(bytes, seed);
  text::TextCheck check(rule);
  char buffer[17];
  std::error_code ec;
  for (std::size_t n; (n = input.Read(buffer, sizeof buffer, ec)) > 0;) {
    check.Feed(std::string_view(buffer, n));
  }
  check.Finish();
  Require(check.Kind() == expected, "the kind of the whole file");

  // The reader stops with that kind and hands out only bytes of the file, in order.
  fuzz::ChunkedInput again(bytes, seed);
  text::LineReader reader(again, capacity);
  reader.CheckText(rule);
  std::string read;
  std::string_view block;
  while (reader.NextBlock(block)) read += block;
  Require(text::NotTextKind(reader.Error()) == expected, "the reader stops with the kind");
  Require(bytes.starts_with(read), "only the file's bytes, in order");
  Require(expected != text::TextKind::Text || read == bytes, "a text is read whole");
  return 0;
}
