#include "cli/TerminalHost.h"

#include "cli/Escape.h"
#include "convert/Backup.h"
#include "run/FailureLog.h"
#include "run/Interrupt.h"
#include "text/Utf8.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

namespace tarnwick::cli {

namespace {

constexpr int kBarWidth = 20;

using text::kNotUtf8;
using text::NextCodePoint;

// The terminal's own widths, from the C library's tables for a UTF-8 locale, whatever locale the
// program was started in: wide characters take two columns, combining marks none.
class Widths {
 public:
  Widths() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (utf8_ != static_cast<locale_t>(0)) previous_ = ::uselocale(utf8_);
  }
  ~Widths() {
    if (utf8_ != static_cast<locale_t>(0)) {
      ::uselocale(previous_);
      ::freelocale(utf8_);
    }
  }
  Widths(const Widths&) = delete;
  Widths& operator=(const Widths&) = delete;

  // Columns of a code point; -1 for one that cannot be shown (a control character, bytes that
  // are not UTF-8).
  int Of(char32_t cp) const {
    if (cp == kNotUtf8) return -1;
    if (utf8_ == static_cast<locale_t>(0)) {
      // No UTF-8 tables: East Asian text is the common case here.
      if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return -1;
      if (cp < 0x1100 || (cp >= 0xFF61 && cp <= 0xFF9F)) return 1;
      return 2;
    }
    return ::wcwidth(static_cast<wchar_t>(cp));
  }

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(0);
};

// A text cut into what the terminal shows as one unit: a character with the combining marks after
// it. Anything that cannot be shown is shown as "?", so that a name never moves the cursor.
struct Cell {
  std::string bytes;
  int columns = 0;
};

std::vector<Cell> Cells(const std::string& text) {
  Widths widths;
  std::vector<Cell> cells;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(text, pos);
    const int columns = widths.Of(cp);
    if (columns < 0) {
      cells.push_back({"?", 1});
    } else if (columns == 0 && !cells.empty()) {
      cells.back().bytes.append(text, start, pos - start);
    } else if (columns > 0) {
      cells.push_back({text.substr(start, pos - start), columns});
    }
    // A combining mark with nothing before it to combine with is left out.
  }
  return cells;
}

int WidthOf(const std::vector<Cell>& cells) {
  int width = 0;
  for (const Cell& cell : cells) width += cell.columns;
  return width;
}

std::string Joined(std::vector<Cell>::const_iterator from, std::vector<Cell>::const_iterator to) {
  std::string text;
  for (; from != to; ++from) text += from->bytes;
  return text;
}

int TerminalColumns(std::FILE* err) {
  winsize size{};
  if (::ioctl(::fileno(err), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int DisplayWidth(const std::string& text) { return WidthOf(Cells(text)); }

std::string ProgressLine(const std::string& fileLine, const std::string& countLine, int percent,
                         int columns) {
  const int clamped = std::clamp(percent, 0, 100);
  const int filled = clamped * kBarWidth / 100;
  const std::vector<Cell> tail =
      Cells("  " + countLine + "  [" + std::string(filled, '#') +
            std::string(kBarWidth - filled, '.') + "] " + std::to_string(percent) + "%");
  const std::vector<Cell> file = Cells(fileLine);
  // One column stays free so that the terminal never wraps the line.
  const int room = columns - 1 - WidthOf(tail);
  if (WidthOf(file) <= room)
    return Joined(file.begin(), file.end()) + Joined(tail.begin(), tail.end());
  if (room < 3) return Joined(tail.begin() + 2, tail.end());
  // Too long: keep the end of the file line, where the file's name is, whole characters with
  // their marks.
  int width = 3;  // the "..." in front
  auto from = file.end();
  while (from != file.begin() && width + (from - 1)->columns <= room) {
    --from;
    width += from->columns;
  }
  return "..." + Joined(from, file.end()) + Joined(tail.begin(), tail.end());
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
    if (!yes) {
      // Nobody saw a question, so the file left alone is named: a script's log must show which
      // files still need a run. A quiet run counts them for one closing line instead.
      if (settings_.quiet && !currentFile_.empty())
        ++backupsKept_;
      else if (currentFile_.empty())
        std::fprintf(err_, "%s [Y/n] n\n", EscapedMessage(text).c_str());
      else
        PrintMessage(err_, run::Bracketed(currentFile_) + "\nバックアップファイル" +
                               run::Bracketed(convert::MakeBackupName(currentFile_)) +
                               "が既に存在するので、変更しませんでした。");
    } else if (!settings_.quiet) {
      std::fprintf(err_, "%s [Y/n] y\n", EscapedMessage(text).c_str());
    }
    std::fflush(err_);
    return yes;
  }
  for (;;) {
    std::fprintf(err_, "%s [Y/n] ", EscapedMessage(text).c_str());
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

void TerminalHost::ShowMessage(const std::string& text, run::MessageIcon icon) {
  // A quiet run tells of failures only: what was put right by itself is no news.
  if (settings_.quiet && icon == run::MessageIcon::Information) return;
  ClearProgressLine();
  if (!running_ && failures_ > 0 && text == lastFailure_) {
    // The run's last failure, told once more after its files: it was printed as it happened.
    std::fprintf(err_, "%d件の失敗がありました。\n", failures_);
    lastFailure_.clear();
  } else {
    PrintMessage(err_, text);
  }
  std::fflush(err_);
}

void TerminalHost::FailureRecorded(const std::string& text) {
  ClearProgressLine();
  PrintMessage(err_, text);
  std::fflush(err_);
  ++failures_;
  lastFailure_ = text;
}

void TerminalHost::Beep() {
  if (!settings_.beep) return;
  std::fputs("\a", err_);
  std::fflush(err_);
}

std::string TerminalHost::PickOutputDirectory(const std::string&) { return settings_.outputDir; }

void TerminalHost::OpenProgress(const std::string&) {
  running_ = true;
  failures_ = 0;
  lastFailure_.clear();
}

void TerminalHost::CloseProgress() {
  running_ = false;
  ClearProgressLine();
  std::fflush(err_);
}

void TerminalHost::ProgressBeginFile(const std::string& fileLine, const std::string& countLine) {
  const std::string_view label = settings_.fileLineLabel;
  currentFile_ =
      !label.empty() && fileLine.starts_with(label) ? fileLine.substr(label.size()) : std::string();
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

std::string FileResultLine(const std::string& path, run::FileResult result,
                           const std::string& detail) {
  std::string line = EscapedName(path) + ": ";
  switch (result) {
    case run::FileResult::Changed:
      return line + "converted" +
             (detail.empty() ? " (no backup)" : " (backup " + EscapedName(detail) + ")");
    case run::FileResult::Unchanged:
      return line + "nothing to change";
    case run::FileResult::BackupKept:
      return line + "backup kept: " + EscapedName(detail) +
             " exists, so the file is left as it was";
    case run::FileResult::Skipped:
      return line + "skipped: " + EscapedName(detail);
    case run::FileResult::Scanned:
      return line + detail + (detail == "1" ? " description" : " descriptions");
  }
  return line;
}

void TerminalHost::FileFinished(const std::string& path, run::FileResult result,
                                const std::string& detail) {
  if (!settings_.verbose) return;
  ClearProgressLine();
  std::fprintf(err_, "%s\n", FileResultLine(path, result, detail).c_str());
  std::fflush(err_);
}

}  // namespace tarnwick::cli
