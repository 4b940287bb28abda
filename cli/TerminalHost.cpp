#include "cli/TerminalHost.h"

#include "run/Interrupt.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tarnwick::cli {

namespace {

constexpr int kBarWidth = 20;

// Decodes the UTF-8 character at `pos`; returns its code point and advances `pos`. A byte that is
// not valid UTF-8 counts as one character of one column.
char32_t NextCodePoint(const std::string& text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return lead;
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += length;
  return cp;
}

int ColumnsOf(char32_t cp) {
  if (cp < 0x1100) return 1;
  if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;  // half-width katakana
  return 2;
}

int TerminalColumns(std::FILE* err) {
  winsize size{};
  if (::ioctl(::fileno(err), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int DisplayWidth(const std::string& text) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) width += ColumnsOf(NextCodePoint(text, pos));
  return width;
}

std::string ProgressLine(const std::string& fileLine, const std::string& countLine, int percent,
                         int columns) {
  const int clamped = std::clamp(percent, 0, 100);
  const int filled = clamped * kBarWidth / 100;
  std::string tail = "  " + countLine + "  [" + std::string(filled, '#') +
                     std::string(kBarWidth - filled, '.') + "] " + std::to_string(percent) + "%";
  // One column stays free so that the terminal never wraps the line.
  const int room = columns - 1 - DisplayWidth(tail);
  if (DisplayWidth(fileLine) <= room) return fileLine + tail;
  // Too long: keep the end of the file line, where the file's name is.
  std::vector<std::pair<std::size_t, int>> chars;  // start offset, columns
  for (std::size_t pos = 0; pos < fileLine.size();) {
    const std::size_t start = pos;
    chars.emplace_back(start, ColumnsOf(NextCodePoint(fileLine, pos)));
  }
  int width = 3;  // the "..." in front
  std::size_t from = fileLine.size();
  for (auto it = chars.rbegin(); it != chars.rend() && width + it->second <= room; ++it) {
    width += it->second;
    from = it->first;
  }
  if (room < 3) return tail.substr(2);
  return "..." + fileLine.substr(from) + tail;
}

TerminalHost::TerminalHost(TerminalSettings settings, std::FILE* in, std::FILE* err)
    : settings_(std::move(settings)), in_(in), err_(err) {}

void TerminalHost::ClearProgressLine() {
  if (!lineShown_) return;
  std::fputs("\r\x1b[K", err_);
  lineShown_ = false;
}

void TerminalHost::Redraw() {
  if (!settings_.showProgress) return;
  std::fputs("\r\x1b[K", err_);
  std::fputs(ProgressLine(fileLine_, countLine_, percent_, TerminalColumns(err_)).c_str(), err_);
  std::fflush(err_);
  lineShown_ = true;
}

bool TerminalHost::AskYesNo(const std::string& text) {
  ClearProgressLine();
  if (settings_.overwrite != Overwrite::Ask || !settings_.interactive) {
    // Unattended, the answer is no: a backup is never destroyed without someone saying so.
    const bool yes = settings_.overwrite == Overwrite::Yes;
    if (!settings_.quiet) std::fprintf(err_, "%s [Y/n] %s\n", text.c_str(), yes ? "y" : "n");
    return yes;
  }
  for (;;) {
    std::fprintf(err_, "%s [Y/n] ", text.c_str());
    std::fflush(err_);
    std::string answer;
    int c;
    while ((c = std::fgetc(in_)) != EOF && c != '\n') answer += static_cast<char>(c);
    // Interrupted while waiting: no half-typed answer counts.
    if (run::PendingInterrupt() != 0) {
      std::fputs("\n", err_);
      return false;
    }
    if (c == EOF && answer.empty()) {
      std::fputs("\n", err_);
      return false;
    }
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    if (answer.empty() || answer == "y" || answer == "Y" || answer == "yes") return true;
    if (answer == "n" || answer == "N" || answer == "no") return false;
  }
}

void TerminalHost::ShowMessage(const std::string& text, run::MessageIcon) {
  ClearProgressLine();
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

void TerminalHost::Beep() {
  if (!settings_.beep) return;
  std::fputs("\a", err_);
  std::fflush(err_);
}

std::string TerminalHost::PickOutputDirectory(const std::string&) { return settings_.outputDir; }

void TerminalHost::OpenProgress(const std::string&) {}

void TerminalHost::CloseProgress() {
  ClearProgressLine();
  std::fflush(err_);
}

void TerminalHost::ProgressBeginFile(const std::string& fileLine, const std::string& countLine) {
  fileLine_ = fileLine;
  countLine_ = countLine;
  percent_ = 0;
  Redraw();
}

void TerminalHost::ProgressCountLine(const std::string& countLine) { countLine_ = countLine; }

void TerminalHost::ProgressPercent(int percent, const std::string&) {
  percent_ = percent;
  Redraw();
}

void TerminalHost::ProgressFinishFile() {
  percent_ = 100;
  Redraw();
}

}  // namespace tarnwick::cli
