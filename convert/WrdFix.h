// The WRD fix: every @LOCATE(x,y) of a WRD file becomes @LOCATE(y;x).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "convert/LocateCommand.h"
#include "convert/Rewrite.h"
#include "run/RunContext.h"
#include "text/ShiftJis.h"

namespace tarnwick::convert {

// The bytes of a line read once more, for a command whose arguments are too long to hold.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Exactly `size` bytes from `offset` (an offset as given to LocateExchanger::Feed) into `buffer`.
  virtual std::error_code ReadAt(std::int64_t offset, char* buffer, std::size_t size) = 0;
};

// The exchange applied to a line that arrives in pieces of any size, so that no line has to fit
// in memory. Every "@LOCATE(" command (as LocateCommand tells it) whose first "," comes before its
// first ")" gets its two arguments exchanged with ";" between them. Commands are taken from left to
// right, each once, and the search goes on in the line as it is after each exchange. Linear in the
// length of the line, however many commands it holds.
//
// Nothing of a command's arguments can be written before its first ")" is seen (without one, the
// command stays as it was), so they are held from its "(" to that ")". Arguments longer than
// `holdLimit` are not held: the exchanger only notes where they lie and, once their ")" is found,
// reads them again from `source`. Memory stays bounded however long an argument is.
class LocateExchanger {
 public:
  static constexpr std::size_t kHoldLimit = 1024 * 1024;

  explicit LocateExchanger(LineSource& source, std::function<void()> onExchange = {},
                           std::size_t holdLimit = kHoldLimit)
      : source_(source), onExchange_(std::move(onExchange)), holdLimit_(holdLimit) {}

  // The next bytes of the current line, which lie at `offset` in the source; whatever is final
  // goes to `out` (anything with a Write(std::string_view)).
  template <class Sink>
  void Feed(std::string_view bytes, std::int64_t offset, Sink& out);
  // The current line ends here.
  template <class Sink>
  void EndLine(Sink& out);

  std::int64_t Exchanges() const { return exchanges_; }
  // A read of the source failed: what was written since is incomplete.
  std::error_code Error() const { return error_; }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  template <class Sink>
  void EndStretch(std::int64_t end, Sink& out);
  template <class Sink>
  void Replay(std::int64_t end, std::int64_t last, bool moved, Sink& out);
  template <class Each>
  void Chunks(std::int64_t end, Each each);

  LineSource& source_;
  std::function<void()> onExchange_;
  std::size_t holdLimit_;
  std::int64_t exchanges_ = 0;
  std::error_code error_;
  bool trailNext_ = false;  // the byte before was the first of a double-byte character
  LocateCommand command_;   // the command being matched
  // The stretch: a command's arguments, from its "(" up to its first ")". Inside it, a candidate
  // is the text from a "(" to the next ",": the first argument of the command that "(" belongs to.
  bool collecting_ = false;        // inside a stretch
  bool inCandidate_ = false;       // inside a candidate (otherwise after its ",")
  std::int64_t candidate_ = 0;     // where the current candidate starts, from the stretch's start
  std::int64_t stretchAt_ = 0;     // where the stretch starts in the source
  std::int64_t stretchEnd_ = 0;    // the end of the bytes of the stretch fed so far, in the source
  bool reread_ = false;            // the stretch grew too long to hold: it is read again
  std::string held_;               // the stretch, while it is held
  std::unique_ptr<char[]> chunk_;  // for reading a stretch again
};

// The exchange over one whole line. `out` receives the line as written; returns the number of
// exchanges, and `onExchange` runs after each.
std::int64_t ExchangeLocate(std::string_view line, std::string& out,
                            const std::function<void()>& onExchange = {});

// The WRD fix of one file's bytes, `size` of them, as every route runs it: the work that reads the
// lines and writes them exchanged (with the count line after each exchange and the percent after
// each line), and the number of exchanges it made.
struct WrdFixWork {
  LineWork work;
  std::function<std::int64_t()> exchanges;
};
WrdFixWork MakeWrdFixWork(run::RunContext& ctx, std::int64_t size);

// Fixes one existing WRD file; a file without an exchange is left exactly as it was.
void FileOpen1(run::RunContext& ctx, const std::string& path);

template <class Sink>
void LocateExchanger::Feed(std::string_view bytes, std::int64_t offset, Sink& out) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t emitFrom = 0;  // start of the bytes of this piece not yet written or held
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (trailNext_) {
      trailNext_ = false;
      continue;
    }
    if (text::IsLeadByte(static_cast<unsigned char>(c))) {
      trailNext_ = true;
      command_.Reset();
      continue;
    }
    if (collecting_) {
      // Only where the last candidate starts is noted: that one may end at the ")" and stay.
      if (c == ')') {
        if (!reread_) held_.append(data + emitFrom, i - emitFrom);
        command_.Reset();
        emitFrom = i;  // the ")" and what follows are read as ordinary text again
        EndStretch(offset + static_cast<std::int64_t>(i) - stretchAt_, out);
      } else if (inCandidate_) {
        if (c == ',') inCandidate_ = false;
      } else if (command_.Feed(c)) {
        inCandidate_ = true;
        candidate_ = offset + static_cast<std::int64_t>(i) + 1 - stretchAt_;
      }
      continue;
    }
    if (command_.Feed(c)) {
      // Everything up to the "(" stays as it is; the arguments wait for their ")".
      out.Write(std::string_view(data + emitFrom, i + 1 - emitFrom));
      emitFrom = i + 1;
      collecting_ = true;
      inCandidate_ = true;
      candidate_ = 0;
      reread_ = false;
      stretchAt_ = offset + static_cast<std::int64_t>(i) + 1;
    }
  }
  if (!collecting_) {
    if (emitFrom < size) out.Write(std::string_view(data + emitFrom, size - emitFrom));
    return;
  }
  stretchEnd_ = offset + static_cast<std::int64_t>(size);
  if (reread_) return;
  held_.append(data + emitFrom, size - emitFrom);
  if (held_.size() > holdLimit_) {
    reread_ = true;
    held_.clear();
  }
}

template <class Sink>
void LocateExchanger::EndLine(Sink& out) {
  // A command without a ")" stays as it was.
  if (collecting_) {
    Chunks(stretchEnd_ - stretchAt_, [&](const char* data, std::size_t size, std::int64_t) {
      out.Write(std::string_view(data, size));
      return true;
    });
  }
  held_.clear();
  collecting_ = false;
  trailNext_ = false;
  command_.Reset();
}

// Exchanging in place, command after command, would move the rest of the argument text each time
// and be quadratic for a line full of commands; what the step-by-step exchange does can be
// produced in one pass instead. Take a command whose arguments start at a and whose first ")" is at
// r. Nothing between a and r is a ")", and nothing from r on ever moves. When its first "," is at
// c, the line becomes
//   line[..a) + H + ";" + line[a..c) + line[r..]    with H = line(c..r)
// so the next command is searched in H, which is original text, and everything the exchange put
// after H is free of commas: no later command can take a comma from there. A command found in H
// has the same ")" at r and exchanges the same way, appending its own first argument behind the
// earlier ones. Once a command in H finds no comma before r, no later one before r can either, and
// the stretch up to r is final. So the stretch [a, r) is a chain of candidates (a first argument,
// up to its ",") and kept text (from that "," up to and including the next "@LOCATE("), perhaps
// ending in a last candidate that reaches r. It is written as the kept text and that last
// candidate, in order, followed by ";" and each other candidate in order. A command inside a
// candidate, or after the last one, shares the same ")" and has no comma before it: it is never
// exchanged.
template <class Sink>
void LocateExchanger::EndStretch(std::int64_t end, Sink& out) {
  const std::int64_t last = inCandidate_ ? candidate_ : -1;
  Replay(end, last, false, out);
  Replay(end, last, true, out);
  held_.clear();
  collecting_ = false;
}

// One pass over the stretch [0, end): the kept text and the last candidate (which starts at
// `last`, or -1 when there is none), or with `moved` each other candidate behind a ";".
template <class Sink>
void LocateExchanger::Replay(std::int64_t end, std::int64_t last, bool moved, Sink& out) {
  bool trail = false;
  bool inCandidate = true;
  bool rest = false;  // the last candidate is reached: the rest stays where it is
  LocateCommand command;
  if (last == 0) {
    if (moved) return;
    rest = true;
  } else if (moved) {
    out.Write(";");
  }
  Chunks(end, [&](const char* data, std::size_t size, std::int64_t at) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < size && !rest; ++i) {
      const char c = data[i];
      if (trail) {
        trail = false;
        continue;
      }
      if (text::IsLeadByte(static_cast<unsigned char>(c))) {
        trail = true;
        command.Reset();
        continue;
      }
      if (inCandidate) {
        if (c != ',') continue;
        if (moved) {
          out.Write(std::string_view(data + from, i - from));
        } else {
          ++exchanges_;
          if (onExchange_) onExchange_();
        }
        inCandidate = false;
        from = i + 1;  // the comma is gone: its place is taken by a ";"
        continue;
      }
      if (!command.Feed(c)) continue;
      inCandidate = true;
      if (!moved) out.Write(std::string_view(data + from, i + 1 - from));
      from = i + 1;
      if (at + static_cast<std::int64_t>(from) == last) {
        if (moved) return false;
        rest = true;
      } else if (moved) {
        out.Write(";");
      }
    }
    if (rest || moved == inCandidate) out.Write(std::string_view(data + from, size - from));
    return true;
  });
}

// Hands the stretch's bytes [0, end) to `each(data, size, at)` in order, until it returns false:
// held, or read again from the source.
template <class Each>
void LocateExchanger::Chunks(std::int64_t end, Each each) {
  if (!reread_) {
    each(held_.data(), static_cast<std::size_t>(end), std::int64_t{0});
    return;
  }
  if (!chunk_) chunk_.reset(new char[kChunk]);
  for (std::int64_t at = 0; at < end && !error_;) {
    const auto size = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, end - at));
    error_ = source_.ReadAt(stretchAt_ + at, chunk_.get(), size);
    if (error_ || !each(chunk_.get(), size, at)) return;
    at += static_cast<std::int64_t>(size);
  }
}

}  // namespace tarnwick::convert
