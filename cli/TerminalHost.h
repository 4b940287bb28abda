// The RunHost of the batch front end: questions and messages on the terminal, progress on one line.
#pragma once

#include <cstdio>
#include <string>

#include "cli/Arguments.h"
#include "run/RunHost.h"

namespace tarnwick::cli {

struct TerminalSettings {
  Overwrite overwrite = Overwrite::Ask;
  bool interactive = false;   // standard input is a terminal: questions can be asked
  bool showProgress = false;  // standard error is a terminal and -q was not given
  bool beep = false;          // standard error is a terminal
  bool quiet = false;         // failures only: files left for their backups are counted, not named
  bool verbose = false;       // a line for every file, with what became of it
  std::string outputDir;
  // What the job's file line says before the path of the file at hand.
  std::string fileLineLabel;
};

class TerminalHost final : public run::RunHost {
 public:
  TerminalHost(TerminalSettings settings, std::FILE* in, std::FILE* err);

  bool AskYesNo(const std::string& text) override;
  void ShowMessage(const std::string& text, run::MessageIcon icon) override;
  void Beep() override;
  void SetBusy(bool) override {}
  std::string PickOutputDirectory(const std::string& lastDir) override;
  void OpenProgress(const std::string& caption) override;
  void CloseProgress() override;
  void ProgressBeginFile(const std::string& fileLine, const std::string& countLine) override;
  void ProgressCountLine(const std::string& countLine) override;
  void ProgressPercent(int percent, const std::string& text) override;
  void ProgressFinishFile() override;
  void FileFinished(const std::string& path, run::FileResult result,
                    const std::string& detail) override;

  // The files a quiet run left as they were because their backups exist.
  int BackupsKept() const { return backupsKept_; }

  // Each failure is named as it happens; the last one's message at the end of the run is then
  // replaced by the number of failures.
  void FailureRecorded(const std::string& text) override;

 private:
  void Redraw();
  void ClearProgressLine();

  TerminalSettings settings_;
  std::FILE* in_;
  std::FILE* err_;
  std::string fileLine_, countLine_;
  std::string currentFile_;  // the path of the file at hand, from its file line
  int percent_ = 0;
  bool lineShown_ = false;
  int backupsKept_ = 0;
  bool running_ = false;  // from OpenProgress to CloseProgress
  int failures_ = 0;      // of the run, each one printed
  std::string lastFailure_;
};

// The line -v writes for a file: its name, escaped, and what became of it.
std::string FileResultLine(const std::string& path, run::FileResult result,
                           const std::string& detail);

// The progress line for a terminal `columns` wide: file line, count line and a bar with the
// percent. A file line too long for it loses its start, never a part of a character or its marks.
std::string ProgressLine(const std::string& fileLine, const std::string& countLine, int percent,
                         int columns);

// Columns a UTF-8 text takes on a terminal, by the C library's character widths: wide characters
// count two, combining marks none, and whatever cannot be shown (control characters, bytes that
// are not UTF-8) one, as the "?" it is shown as.
int DisplayWidth(const std::string& text);

}  // namespace tarnwick::cli
