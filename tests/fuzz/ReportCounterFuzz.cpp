// The one-pass counter of the report against the counts of the whole text (line ends and the
// control bytes no text holds byte by byte, commands by the exchange step by step on each line,
// descriptions by each line classified whole), wherever the blocks cut the text, with vectors and
// without, whatever the slack after a block holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "Require.h"
#include "support/ReportModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  FuzzedDataProvider provider(data, size);
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::size_t longest = provider.ConsumeIntegralInRange<std::size_t>(1, 300);
  const bool wide = provider.ConsumeBool();
  // Bytes the counter looks for: taken for text, they would show in the counts.
  const char slack = "\r\n@\x46\x95\x01"[provider.ConsumeIntegralInRange<int>(0, 5)];
  const std::string text = provider.ConsumeRemainingBytesAsString();
  fuzz::Require(test::CountInBlocks(text, longest, seed, wide, slack) == test::CountWhole(text),
                "the one pass counts what the whole text holds");
  return 0;
}
