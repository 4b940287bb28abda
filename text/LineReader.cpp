/*
 * Hands out a file as pieces, whole lines or raw blocks from one reused buffer. Refill() runs only
 * once begin_ has reached end_, and overwrites the bytes that earlier views point to. skipLF_ and
 * inLine_ outlive a refill, so a line or a CR LF pair may span reads.
 */
#include "text/LineReader.h"

#include <cstring>

namespace tarnwick::text {

LineReader::LineReader(InputFile& input, std::size_t capacity)
    : input_(input), capacity_(capacity == 0 ? 1 : capacity), buffer_(capacity_ + kSlack, true) {}

bool LineReader::Refill() {
  if (eof_ || error_) return false;
  // end_ is still the previous read's length: after reads of 100 and 50 bytes the third starts at
  // 150.
  bufferOffset_ += static_cast<std::int64_t>(end_);
  begin_ = 0;
  end_ = input_.Read(buffer_.get(), capacity_, error_);
  if (end_ == 0) eof_ = true;
  if (check_ && !error_) {
    if (end_ == 0) {
      check_->Finish();
    } else {
      check_->Feed(std::string_view(buffer_.get(), end_));
    }
    if (check_->NotText()) {
      error_ = NotTextError(check_->Kind());
      // Otherwise begin_ < end_ would let the next call hand out the refused bytes.
      end_ = 0;
      return false;
    }
  }
  return end_ > 0;
}

bool LineReader::NextPieceAfterRefill(Piece& piece) {
  for (;;) {
    if (begin_ == end_ && !Refill()) break;
    if (skipLF_) {
      skipLF_ = false;
      // With reads "a\r" and "\nb", the LF is dropped here and the next piece is "b".
      if (buffer_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    const char* start = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const char* cr = FindLineEnd(start, start + available);
    if (cr == start + available) {
      piece = {std::string_view(start, available), false};
      begin_ = end_;
      inLine_ = true;
      return true;
    }
    const auto length = static_cast<std::size_t>(cr - start);
    piece = {std::string_view(start, length), true};
    begin_ += length + 1;
    skipLF_ = true;
    inLine_ = false;
    return true;
  }
  // "ab" without a CR needs this empty ending piece; "ab\r" has already ended its line.
  if (inLine_ && !error_) {
    // The end of the file ends the last line.
    inLine_ = false;
    piece = {std::string_view(), true};
    return true;
  }
  return false;
}

bool LineReader::NextBlock(std::string_view& block) {
  if (begin_ == end_ && !Refill()) return false;
  block = std::string_view(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_;
  return true;
}

bool LineReader::NextLine(std::string& line) {
  line.clear();
  Piece piece;
  while (NextPiece(piece)) {
    line.append(piece.bytes);
    if (piece.endsLine) return true;
  }
  // After a read error `line` may hold an unfinished line's start.
  return false;
}

}  // namespace tarnwick::text
