// Splits a file into lines, in pieces of bounded size so that no line needs to fit in memory.
//
// The line rule: a line ends at a CR (0x0D); a CR directly followed by an LF (0x0A) ends the line
// together with that LF; neither belongs to the line. An LF that does not directly follow a CR is
// an ordinary byte of the line. The last line ends at the end of the file, with or without a line
// end; a file that ends with a line end yields no further, empty line. Every other byte, 0x1A
// included, is an ordinary byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "text/InputFile.h"
#include "text/IoBuffer.h"
#include "text/LineScanner.h"
#include "text/TextCheck.h"

namespace tarnwick::text {

class LineReader {
 public:
  static constexpr std::size_t kDefaultCapacity = 256 * 1024;

  // `capacity` is the size of the read buffer; 0 counts as 1.
  explicit LineReader(InputFile& input, std::size_t capacity = kDefaultCapacity);

  // A run of bytes of the current line; `endsLine` says that the line ends after it. A line is
  // given as one or more pieces, the last one with `endsLine` set (it may be empty).
  struct Piece {
    std::string_view bytes;
    bool endsLine = false;
  };

  // The next piece; false at the end of the file or when a read failed (see Error()). The bytes
  // stay valid until the next call.
  bool NextPiece(Piece& piece) {
    // Called once a line: lines found within the buffer take no call at all.
    if (skipLF_ && begin_ < end_) {
      skipLF_ = false;
      if (buffer_[begin_] == '\n') ++begin_;
    }
    if (skipLF_ || begin_ == end_) return NextPieceAfterRefill(piece);
    const char* start = buffer_.get() + begin_;
    const char* stop = buffer_.get() + end_;
    const char* cr = FindLineEnd(start, stop);
    piece = {std::string_view(start, static_cast<std::size_t>(cr - start)), cr != stop};
    begin_ = static_cast<std::size_t>(cr - buffer_.get()) + (cr != stop);
    skipLF_ = cr != stop;
    inLine_ = cr == stop;
    return true;
  }

  // The next whole line, without its line end; false at the end of the file or on a read failure.
  bool NextLine(std::string& line);

  // The bytes of the next read, raw, for a consumer that applies the line rule itself in bulk;
  // not to be mixed with the calls above. At least kSlack more bytes after the block may be read
  // (their values mean nothing), so that the block can be scanned in whole vector loads. False at
  // the end of the file or on a read failure.
  static constexpr std::size_t kSlack = 32;
  static_assert(kSlack >= kWideScanWidth, "a vector scan may start at any byte of a block");
  bool NextBlock(std::string_view& block);

  // Where in the file the bytes of the last piece or block start (`bytes` must be a part of it).
  std::int64_t OffsetOf(std::string_view bytes) const {
    return bufferOffset_ + (bytes.data() - buffer_.get());
  }
  // Reads bytes of the file again, without disturbing the reading of lines (see InputFile).
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size, std::error_code& ec) {
    return input_.ReadAt(offset, buffer, size, ec);
  }

  std::error_code Error() const { return error_; }

  // Makes the reader look at every byte it reads with `rule` (text/TextCheck.h): at a file that is
  // not text it stops before it hands out the bytes that told it, with NotTextError() as its
  // error. Off unless asked for: a log is scanned whatever it holds.
  void CheckText(TextCheck::Rule rule) { check_.emplace(rule); }

 private:
  bool NextPieceAfterRefill(Piece& piece);
  bool Refill();

  InputFile& input_;
  std::size_t capacity_;
  IoBuffer buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::int64_t bufferOffset_ = 0;  // where in the file the buffer's first byte lies
  bool eof_ = false;
  bool skipLF_ = false;  // the last line ended in a CR; an LF right after it belongs to that end
  bool inLine_ = false;  // bytes of the current line were given, but not its end
  std::error_code error_;
  std::optional<TextCheck> check_;
};

}  // namespace tarnwick::text
