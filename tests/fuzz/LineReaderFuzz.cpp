// The line reader, over input cut into random reads, against the line rule applied at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "ChunkedInput.h"
#include "Require.h"
#include "text/LineReader.h"

namespace tarnwick::fuzz {
namespace {

// The whole lines of `text`, by the rule read straight off: a CR ends a line, an LF right after
// it belongs to that end, the end of the text ends a last line that has bytes. `open` tells
// whether the text ends inside a line, whose bytes are then the last element.
std::vector<std::string> ModelLines(std::string_view text, bool& open) {
  std::vector<std::string> lines;
  std::string line;
  open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  using fuzz::Require;
  FuzzedDataProvider provider(data, size);
  const std::size_t capacity = provider.ConsumeIntegralInRange<std::size_t>(0, 40);
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const bool fails = provider.ConsumeBool();
  const auto failPoint = provider.ConsumeIntegral<std::uint16_t>();
  const std::string text = provider.ConsumeRemainingBytesAsString();
  // A read that fails after some bytes: what was read before must still come out right.
  const std::size_t failAt = fails ? failPoint % (text.size() + 1) : fuzz::ChunkedInput::kNever;
  const std::string_view delivered = std::string_view(text).substr(0, failAt);

  bool open = false;
  std::vector<std::string> expected = fuzz::ModelLines(delivered, open);
  // After a failed read the line it was in is incomplete: no whole line comes of it.
  if (fails && open) expected.pop_back();
  const std::size_t pieceLimit = capacity == 0 ? 1 : capacity;

  {
    fuzz::ChunkedInput input(text, seed, failAt);
    text::LineReader reader(input, capacity);
    std::vector<std::string> lines;
    std::string line;
    while (reader.NextLine(line)) lines.push_back(line);
    Require(lines == expected, "NextLine gives the lines of the rule");
    Require(static_cast<bool>(reader.Error()) == fails, "NextLine reports the failed read");
    Require(!reader.NextLine(line), "NextLine stays at the end");
  }
  {
    fuzz::ChunkedInput input(text, seed, failAt);
    text::LineReader reader(input, capacity);
    std::vector<std::string> lines;
    std::string line;
    text::LineReader::Piece piece;
    while (reader.NextPiece(piece)) {
      Require(piece.bytes.size() <= pieceLimit, "a piece fits the buffer");
      line.append(piece.bytes);
      if (piece.endsLine) {
        lines.push_back(line);
        line.clear();
      }
    }
    Require(lines == expected, "the pieces make up the lines of the rule");
    Require(line.empty() || fails, "only a failed read leaves a line without its end");
    Require(static_cast<bool>(reader.Error()) == fails, "NextPiece reports the failed read");
  }
  {
    fuzz::ChunkedInput input(text, seed, failAt);
    text::LineReader reader(input, capacity);
    std::string bytes;
    std::string_view block;
    while (reader.NextBlock(block)) {
      Require(!block.empty() && block.size() <= pieceLimit, "a block fits the buffer");
      bytes.append(block);
    }
    Require(bytes == delivered, "the blocks are the bytes read, in order");
    Require(static_cast<bool>(reader.Error()) == fails, "NextBlock reports the failed read");
  }
  return 0;
}
