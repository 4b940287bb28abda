// A WRD script fed in pieces and blocks of any size: the streaming exchange of the WRD fix, and
// the count of tarnwick-cli info, both against ExchangeLocate on each whole line.
#include <cstdint>
#include <string>
#include <string_view>

#include "Require.h"
#include "convert/LocateCounter.h"
#include "convert/WrdFix.h"

namespace {

struct StringSink {
  std::string text;
  void Write(std::string_view bytes) { text.append(bytes); }
};

class LineAsSource final : public tarnwick::convert::LineSource {
 public:
  explicit LineAsSource(std::string_view line) : line_(line) {}
  std::error_code ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    tarnwick::fuzz::Require(static_cast<std::size_t>(offset) + size <= line_.size(),
                            "reads again only bytes of the line");
    line_.copy(buffer, size, static_cast<std::size_t>(offset));
    return {};
  }

 private:
  std::string_view line_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::fuzz::Require;
  if (size < 1) return 0;
  // The first byte chooses the piece sizes, the rest is the script.
  const unsigned cut = data[0] % 23 + 1;
  const std::string_view script(reinterpret_cast<const char*>(data + 1), size - 1);

  // Lines by the line rule: a CR, or a CR LF, ends one; the end of the script ends the last.
  std::int64_t expected = 0;
  for (std::size_t start = 0; start < script.size();) {
    std::size_t cr = script.find('\r', start);
    const std::string_view line =
        script.substr(start, cr == std::string_view::npos ? cr : cr - start);
    std::string whole;
    const std::int64_t exchanges = tarnwick::convert::ExchangeLocate(line, whole);
    expected += exchanges;

    // Held in memory, and read again from the line for every stretch that spans two pieces.
    for (const std::size_t holdLimit :
         {tarnwick::convert::LocateExchanger::kHoldLimit, std::size_t{0}}) {
      StringSink sink;
      LineAsSource source(line);
      tarnwick::convert::LocateExchanger exchanger(source, {}, holdLimit);
      for (std::size_t at = 0; at < line.size(); at += cut)
        exchanger.Feed(line.substr(at, cut), static_cast<std::int64_t>(at), sink);
      exchanger.EndLine(sink);
      Require(sink.text == whole, "pieces give the whole line's result");
      Require(exchanger.Exchanges() == exchanges, "pieces count the whole line's exchanges");
    }

    if (cr == std::string_view::npos) break;
    start = cr + 1;
    if (start < script.size() && script[start] == '\n') ++start;
  }

  tarnwick::convert::LocateCounter counter;
  for (std::size_t at = 0; at < script.size(); at += cut) counter.Scan(script.substr(at, cut));
  Require(counter.Count() == expected, "the report counts what the fix exchanges");
  return 0;
}
