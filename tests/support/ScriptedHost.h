// A RunHost for tests: answers from a queue, records every call, and fails on a question it did
// not expect.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "run/RunHost.h"

namespace tarnwick::test {

class ScriptedHost final : public run::RunHost {
 public:
  struct Message {
    std::string text;
    run::MessageIcon icon;
  };

  void AnswerYesNo(bool yes) { answers_.push_back(yes); }
  void AnswerDirectory(std::string directory) { directories_.push_back(std::move(directory)); }

  bool AskYesNo(const std::string& text) override;
  void ShowMessage(const std::string& text, run::MessageIcon icon) override;
  void Beep() override { calls.push_back("Beep"); }
  void SetBusy(bool busy) override { calls.push_back(busy ? "Busy" : "NotBusy"); }
  std::string PickOutputDirectory(const std::string& lastDir) override;
  void OpenProgress(const std::string& caption) override;
  void CloseProgress() override { calls.push_back("CloseProgress"); }
  void ProgressBeginFile(const std::string& fileLine, const std::string& countLine) override;
  void ProgressCountLine(const std::string& countLine) override;
  void ProgressPercent(int percent, const std::string& text) override;
  void ProgressFinishFile() override { calls.push_back("Finish"); }
  // Kept apart from `calls`: a failure is told besides whatever the run does next.
  void FailureRecorded(const std::string& text) override { failures.push_back(text); }

  // Everything that happened, one short line per call.
  std::vector<std::string> calls;
  std::vector<std::string> questions;
  std::vector<Message> messages;
  std::vector<std::string> countLines;
  std::vector<int> percents;
  std::vector<std::string> failures;  // as they were recorded
  std::string progressCaption;

 private:
  std::deque<bool> answers_;
  std::deque<std::string> directories_;
};

}  // namespace tarnwick::test
