// The one-pass WRD exchange against the rule carried out step by step on the line as it changes.
#include <cstdint>
#include <string>
#include <string_view>

#include "Require.h"
#include "convert/WrdFix.h"
#include "support/WrdModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::fuzz::Require;
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string out;
  std::int64_t told = 0;
  const std::int64_t exchanges = tarnwick::convert::ExchangeLocate(line, out, [&] { ++told; });

  std::string expected = line;
  const std::int64_t expectedExchanges = tarnwick::test::ExchangeStepByStep(expected);
  Require(exchanges == expectedExchanges, "as many exchanges as the rule makes");
  Require(told == exchanges, "every exchange is told, once");
  Require((exchanges > 0 ? out : line) == expected, "the line the rule gives");
  Require(expected.size() == line.size(), "an exchange keeps the length of the line");
  return 0;
}
