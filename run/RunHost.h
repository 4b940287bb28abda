// How the core reaches the user: the desktop windows, the terminal, and the tests each implement
// it.
#pragma once

#include <string>

namespace tarnwick::run {

enum class MessageIcon { None, Stop, Exclamation, Question, Information };

// What became of one file of a run.
enum class FileResult {
  Changed,     // its new contents are in place; the detail names its backup, if one was kept
  Unchanged,   // nothing in it needed a change: it was not touched
  BackupKept,  // left as it was, since its backup exists and was not to be replaced
  Skipped,     // left as it was; the detail says why
  Scanned,     // a log read to its end; the detail is the number of descriptions it held
};

class RunHost {
 public:
  virtual ~RunHost() = default;

  // A question with Yes and No, Yes being the default; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A message with an OK button only, titled with the application's name.
  virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
  virtual void Beep() = 0;
  virtual void SetBusy(bool busy) = 0;

  // The output directory for the header files; empty when the user cancelled.
  virtual std::string PickOutputDirectory(const std::string& lastDir) = 0;

  // The progress window: opened once a run is prepared, closed after its last file.
  virtual void OpenProgress(const std::string& caption) = 0;
  virtual void CloseProgress() = 0;
  virtual void ProgressBeginFile(const std::string& fileLine, const std::string& countLine) = 0;
  virtual void ProgressCountLine(const std::string& countLine) = 0;
  // Called only when the percent text changes: the bar fills to `percent` and reads `text`.
  virtual void ProgressPercent(int percent, const std::string& text) = 0;
  virtual void ProgressFinishFile() = 0;

  // Once a file is done with, what became of it, for a front end that reports file by file
  // (tarnwick-cli -v). The windows show only the summary, so nothing happens by default.
  virtual void FileFinished(const std::string& path, FileResult result, const std::string& detail) {
    (void)path;
    (void)result;
    (void)detail;
  }
  // A failure as it is recorded, with its path and the system's description, before the run goes
  // on: for a front end that tells every failure (the last one is still shown once at the end).
  virtual void FailureRecorded(const std::string& text) { (void)text; }
};

}  // namespace tarnwick::run
