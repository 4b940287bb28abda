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

    StringSink sink;
    tarnwick::convert::LocateExchanger exchanger;
    for (std::size_t at = 0; at < line.size(); at += cut)
      exchanger.Feed(line.substr(at, cut), sink);
    exchanger.EndLine(sink);
    Require(sink.text == whole, "pieces give the whole line's result");
    Require(exchanger.Exchanges() == exchanges, "pieces count the whole line's exchanges");

    if (cr == std::string_view::npos) break;
    start = cr + 1;
    if (start < script.size() && script[start] == '\n') ++start;
  }

  tarnwick::convert::LocateCounter counter;
  for (std::size_t at = 0; at < script.size(); at += cut) counter.Scan(script.substr(at, cut));
  Require(counter.Count() == expected, "the report counts what the fix exchanges");
  return 0;
}
