// The bulk CR LF copy against a copy line by line: the same bytes and the same progress, wherever
// the blocks are cut and whatever lies in the slack after each block, written at once or behind,
// on the copier's own thread.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ChunkedInput.h"
#include "Require.h"
#include "convert/CrLfCopier.h"
#include "run/Progress.h"
#include "run/RunHost.h"
#include "support/MemoryFiles.h"
#include "support/SlackBlocks.h"
#include "text/LineReader.h"

namespace tarnwick::fuzz {
namespace {

// Keeps the percents the progress shows; a copy asks nothing else of its host.
class PercentHost final : public run::RunHost {
 public:
  std::vector<int> percents;

  bool AskYesNo(const std::string&) override { return false; }
  void ShowMessage(const std::string&, run::MessageIcon) override {}
  void Beep() override {}
  void SetBusy(bool) override {}
  std::string PickOutputDirectory(const std::string&) override { return {}; }
  void OpenProgress(const std::string&) override {}
  void CloseProgress() override {}
  void ProgressBeginFile(const std::string&, const std::string&) override {}
  void ProgressCountLine(const std::string&) override {}
  void ProgressPercent(int percent, const std::string&) override { percents.push_back(percent); }
  void ProgressFinishFile() override {}
};

struct Copy {
  std::string bytes;
  std::vector<int> percents;
};

// What the line rule asks for, one line at a time: each line, then CR LF.
Copy LineByLine(std::string_view text, std::uint32_t seed) {
  ChunkedInput input(text, seed);
  text::LineReader reader(input, 7);
  PercentHost host;
  run::Progress progress(host);
  progress.BeginFile("", "");
  Copy copy;
  std::string line;
  std::int64_t consumed = 0;
  while (reader.NextLine(line)) {
    copy.bytes += line + "\r\n";
    consumed += static_cast<std::int64_t>(line.size());
    progress.Percent(consumed, static_cast<std::int64_t>(text.size()));
  }
  copy.percents = host.percents;
  return copy;
}

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  FuzzedDataProvider provider(data, size);
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::size_t longest = provider.ConsumeIntegralInRange<std::size_t>(1, 80);
  const char slackByte = provider.ConsumeBool() ? '\r' : '\n';
  const std::int64_t behindFrom = provider.ConsumeBool() ? 0 : INT64_MAX;
  const bool wide = provider.ConsumeBool();
  const std::string text = provider.ConsumeRemainingBytesAsString();

  test::MemoryOutput file;
  fuzz::PercentHost host;
  run::Progress progress(host);
  progress.BeginFile("", "");
  {
    convert::BufferedWriter out(file);
    convert::CrLfCopier copier(out, progress, static_cast<std::int64_t>(text.size()), behindFrom,
                               wide);
    // The slack holds line-end bytes, so that any of them taken for text shows in the output.
    test::InSlackBlocks(text, longest, seed, slackByte,
                        [&](std::string_view block) { copier.Copy(block); });
    fuzz::Require(!copier.Finish() && !out.Flush(), "the copy is written");
  }
  const fuzz::Copy expected = fuzz::LineByLine(text, seed);
  fuzz::Require(file.data == expected.bytes, "the bulk copy writes the bytes of the line copy");
  fuzz::Require(host.percents == expected.percents, "the bulk copy shows the line copy's progress");
  return 0;
}
