// The WRD fix: every @LOCATE(x,y) of a WRD file becomes @LOCATE(y;x).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/RunContext.h"
#include "text/ShiftJis.h"

namespace tarnwick::convert {

// The exchange applied to a line that arrives in pieces of any size, so that no line has to fit
// in memory: only the arguments of the command at hand are held, from its "(" to its first ")".
// Every "@LOCATE(" command (found without regard to case, on character boundaries) whose first
// "," comes before its first ")" gets its two arguments exchanged with ";" between them. Commands
// are taken from left to right, each once, and the search goes on in the line as it is after each
// exchange. Linear in the length of the line, however many commands it holds.
class LocateExchanger {
 public:
  static constexpr std::string_view kCommand = "@LOCATE(";

  explicit LocateExchanger(std::function<void()> onExchange = {})
      : onExchange_(std::move(onExchange)) {}

  // The next bytes of the current line; whatever is final goes to `out` (anything with a
  // Write(std::string_view)).
  template <class Sink>
  void Feed(std::string_view bytes, Sink& out);
  // The current line ends here.
  template <class Sink>
  void EndLine(Sink& out);

  std::int64_t Exchanges() const { return exchanges_; }

 private:
  template <class Sink>
  void ExchangeStretch(Sink& out);

  std::function<void()> onExchange_;
  std::int64_t exchanges_ = 0;
  bool trailNext_ = false;   // the byte before was the first of a double-byte character
  std::size_t matched_ = 0;  // bytes of kCommand matched so far, while not collecting
  bool collecting_ = false;  // inside the arguments of a command, before its first ")"
  std::string held_;         // the arguments collected so far
  std::vector<std::pair<std::size_t, std::size_t>> moved_;  // first arguments, [begin, end)
};

// The exchange over one whole line. `out` receives the line as written; returns the number of
// exchanges, and `onExchange` runs after each.
std::int64_t ExchangeLocate(std::string_view line, std::string& out,
                            const std::function<void()>& onExchange = {});

// Fixes one existing WRD file; a file without an exchange is left exactly as it was.
void FileOpen1(run::RunContext& ctx, const std::string& path);

template <class Sink>
void LocateExchanger::Feed(std::string_view bytes, Sink& out) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t emitFrom = 0;  // start of the bytes of this piece not yet written or held
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (trailNext_) {
      trailNext_ = false;
      matched_ = 0;
      continue;
    }
    if (text::IsLeadByte(static_cast<unsigned char>(c))) {
      trailNext_ = true;
      matched_ = 0;
      continue;
    }
    if (collecting_) {
      if (c != ')') continue;
      held_.append(data + emitFrom, i - emitFrom);
      emitFrom = i;  // the ")" and what follows are read as ordinary text again
      ExchangeStretch(out);
      continue;
    }
    if (text::AsciiUpper(c) == kCommand[matched_]) {
      if (++matched_ == kCommand.size()) {
        // Everything up to the "(" stays as it is; the arguments wait for their ")".
        out.Write(std::string_view(data + emitFrom, i + 1 - emitFrom));
        emitFrom = i + 1;
        matched_ = 0;
        collecting_ = true;
      }
    } else {
      matched_ = c == '@' ? 1 : 0;
    }
  }
  if (collecting_) {
    held_.append(data + emitFrom, size - emitFrom);
  } else if (emitFrom < size) {
    out.Write(std::string_view(data + emitFrom, size - emitFrom));
  }
}

template <class Sink>
void LocateExchanger::EndLine(Sink& out) {
  // A command without a ")" stays as it was.
  if (collecting_) out.Write(held_);
  held_.clear();
  collecting_ = false;
  trailNext_ = false;
  matched_ = 0;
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
// the stretch up to r is final. So the stretch is written as: the text before each exchanged
// command's arguments, the rest of H, then ";" and each moved first argument in the order of the
// exchanges. A command inside a moved argument, or after a command without a comma, shares the
// same ")" and has no comma before it either: it is never exchanged.
template <class Sink>
void LocateExchanger::ExchangeStretch(Sink& out) {
  const std::string_view stretch = held_;
  std::size_t h = 0;     // start of the text of the stretch not yet written
  std::size_t args = 0;  // where the arguments of the command at hand start
  moved_.clear();
  for (;;) {
    const std::size_t c = text::FindChar(stretch, ',', args);
    if (c == std::string_view::npos) break;
    out.Write(stretch.substr(h, args - h));
    moved_.emplace_back(args, c);
    ++exchanges_;
    if (onExchange_) onExchange_();
    h = c + 1;
    const std::size_t q = text::FindAscii(stretch, kCommand, h, true);
    if (q == std::string_view::npos) break;
    args = q + kCommand.size();
  }
  out.Write(stretch.substr(h));
  for (const auto& [begin, end] : moved_) {
    out.Write(";");
    out.Write(stretch.substr(begin, end - begin));
  }
  held_.clear();
  collecting_ = false;
}

}  // namespace tarnwick::convert
