#include "convert/LocateCounter.h"

#include <cstring>

#include "text/LineScanner.h"
#include "text/ShiftJis.h"

namespace tarnwick::convert {

namespace {

// Whether `x` is a character boundary, given the boundary `known` at or before it: the run of lead
// bytes just before `x` pairs up from the last byte that cannot start a double-byte character
// (after which a character begins, whatever that byte was), or from `known`. A place before
// `known` lies inside the character that ends there.
bool AtBoundary(const char* x, const char* known) {
  if (x < known) return false;  // `known` is the boundary right after the character `x` is in
  const char* q = x;
  while (q > known && text::IsLeadByte(static_cast<unsigned char>(q[-1]))) --q;
  return (x - q) % 2 == 0;
}

}  // namespace

void LocateCounter::Scan(std::string_view block) {
  const char* p = block.data();
  const char* const end = p + block.size();
  if (p == end) return;
  // The first byte is the second one of a character unless the block starts on a boundary, or
  // with a CR: a lead byte right before a line end is a character of its own.
  const char* known = atBoundary_ || *p == '\r' ? p : p + 1;
  while (p < end) p = Step(p, end, known);
  atBoundary_ = AtBoundary(end, known);
}

// One step of the walk from `p`, which lies at or after the boundary `known`; returns where the
// walk goes on and moves `known` on with it.
const char* LocateCounter::Step(const char* p, const char* end, const char*& known) {
  if (command_.Started()) {
    // Inside a possible "@LOCATE(" that the last block cut: its bytes are single-byte
    // characters, so each one after the "@" is on a boundary.
    if (!command_.GoesOn(*p)) {
      command_.Reset();  // this byte is looked at again as it stands
      known = p;
      return p;
    }
    known = p + 1;
    if (command_.Feed(*p)) {
      state_ = state_ == State::Searching ? State::FirstCommand : State::NextCommand;
    }
    return p + 1;
  }
  const char* x = nullptr;
  switch (state_) {
    case State::Searching:
      // Line ends change nothing here: the next command may lie on any later line.
      x = static_cast<const char*>(std::memchr(p, '@', static_cast<std::size_t>(end - p)));
      if (x == nullptr) return end;
      break;
    case State::FirstCommand:
    case State::NextCommand:
      x = text::FindLineEndOr<',', ')'>(p, end);
      break;
    case State::AfterComma:
      x = text::FindLineEndOr<')', '@'>(p, end);
      break;
  }
  if (x == end) return end;
  if (*x == '\r') {
    // The line ended before its ")": nothing of this stretch is exchanged.
    state_ = State::Searching;
    pending_ = 0;
    known = x + 1;
    return x + 1;
  }
  if (!AtBoundary(x, known)) {
    known = x + 1;  // the second byte of a character; the next one starts a character
    return x + 1;
  }
  known = x + 1;
  switch (*x) {
    case '@': {
      // Matched at once as far as the block goes, as the byte-by-byte walk would.
      const std::size_t i = LocateCommand::MatchAt(x, end);
      if (i == LocateCommand::kText.size()) {
        state_ = state_ == State::Searching ? State::FirstCommand : State::NextCommand;
      } else if (x + i == end) {
        command_.Resume(i);  // the next block goes on with it
      }
      // Otherwise the byte that differs is looked at again as it stands.
      known = x + i;
      return x + i;
    }
    case ',':
      ++pending_;
      state_ = State::AfterComma;
      break;
    default:  // ")"
      count_ += pending_;
      pending_ = 0;
      state_ = State::Searching;
      break;
  }
  return x + 1;
}

}  // namespace tarnwick::convert
