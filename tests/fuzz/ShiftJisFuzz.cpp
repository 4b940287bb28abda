// Shift-JIS stepping and the searches built on it, against the characters of the text listed once.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "Require.h"
#include "support/SjisModel.h"
#include "text/ShiftJis.h"

namespace tarnwick::fuzz {
namespace {

// Where each character starts.
std::vector<std::size_t> Starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); i = test::NextCharacter(text, i)) starts.push_back(i);
  return starts;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  using fuzz::Require;
  constexpr std::size_t npos = std::string_view::npos;
  FuzzedDataProvider provider(data, size);
  const char wanted = provider.ConsumeIntegral<char>();
  const bool ignoreCase = provider.ConsumeBool();
  const auto fromIndex = provider.ConsumeIntegral<std::uint16_t>();
  std::string needle = provider.ConsumeRandomLengthString(8);
  const std::string textBytes = provider.ConsumeRemainingBytesAsString();
  const std::string_view text = textBytes;

  const std::vector<std::size_t> starts = fuzz::Starts(text);
  auto lengthAt = [&](std::size_t k) {
    return (k + 1 < starts.size() ? starts[k + 1] : text.size()) - starts[k];
  };

  // Stepping visits exactly the characters, each with its whole byte span.
  std::size_t k = 0;
  for (text::CharIterator it(text); !it.AtEnd(); it.Next(), ++k) {
    Require(k < starts.size() && it.Position() == starts[k], "each step starts a character");
    Require(text::CharLength(text, starts[k]) == lengthAt(k), "the length of the character");
    Require(it.Current() == text.substr(starts[k], lengthAt(k)), "the span of the character");
  }
  Require(k == starts.size(), "stepping ends after the last character");

  // The searches start on a character boundary (the end of the text is one).
  const std::size_t fromK = starts.empty() ? 0 : fromIndex % (starts.size() + 1);
  const std::size_t from = fromK < starts.size() ? starts[fromK] : text.size();

  // FindChar takes single-byte characters only.
  if (!text::IsLeadByte(static_cast<unsigned char>(wanted))) {
    std::size_t expected = npos;
    for (std::size_t j = fromK; j < starts.size() && expected == npos; ++j) {
      if (lengthAt(j) == 1 && text[starts[j]] == wanted) expected = starts[j];
    }
    Require(text::FindChar(text, wanted, from) == expected, "FindChar finds the first character");
  }

  // FindAscii takes a needle of single-byte characters: keep only those bytes.
  std::erase_if(needle, [](char c) { return text::IsLeadByte(static_cast<unsigned char>(c)); });
  {
    auto same = [&](char a, char b) {
      return ignoreCase ? fuzz::Upper(a) == fuzz::Upper(b) : a == b;
    };
    std::size_t expected = needle.empty() ? from : npos;
    for (std::size_t j = fromK; j < starts.size() && expected == npos; ++j) {
      const std::size_t at = starts[j];
      if (at + needle.size() > text.size()) break;
      bool all = true;
      for (std::size_t n = 0; n < needle.size() && all; ++n) all = same(text[at + n], needle[n]);
      if (all) expected = at;
    }
    Require(text::FindAscii(text, needle, from, ignoreCase) == expected,
            "FindAscii finds the first match on a character boundary");
  }

  // Upper case changes the single-byte letters only, never a second byte.
  std::string upper(text);
  for (std::size_t j = 0; j < starts.size(); ++j) {
    if (lengthAt(j) == 1) upper[starts[j]] = fuzz::Upper(upper[starts[j]]);
  }
  Require(text::AsciiUpper(text) == upper, "AsciiUpper changes the single-byte letters only");

  const std::size_t first = text.find_first_not_of(' ');
  const std::string_view trimmed = first == npos
                                       ? std::string_view()
                                       : text.substr(first, text.find_last_not_of(' ') + 1 - first);
  Require(text::TrimSpaces(text) == trimmed, "TrimSpaces drops the spaces at both ends only");
  return 0;
}
