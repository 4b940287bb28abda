/*
 * Stands in for the user during a run: the test queues its answers first, the run's questions take
 * them from the front in order, and what the run showed stays in public lists for the test to
 * compare. A question with no answer queued fails the test but returns a value, so the run carries
 * on.
 */
#include "support/ScriptedHost.h"

#include <gtest/gtest.h>

namespace tarnwick::test {

bool ScriptedHost::AskYesNo(const std::string& text) {
  calls.push_back("Ask");
  questions.push_back(text);
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

void ScriptedHost::ShowMessage(const std::string& text, run::MessageIcon icon) {
  calls.push_back("Message");
  messages.push_back({text, icon});
}

std::string ScriptedHost::PickOutputDirectory(const std::string& lastDir) {
  calls.push_back("PickDir " + lastDir);
  if (directories_.empty()) {
    ADD_FAILURE() << "unexpected output directory dialog";
    return {};
  }
  auto directory = directories_.front();
  directories_.pop_front();
  return directory;
}

void ScriptedHost::OpenProgress(const std::string& caption) {
  calls.push_back("OpenProgress " + caption);
  progressCaption = caption;
}

void ScriptedHost::ProgressBeginFile(const std::string& fileLine, const std::string& countLine) {
  calls.push_back("Begin " + fileLine);
  countLines.push_back(countLine);
}

// Not logged in `calls`; the line joins those from ProgressBeginFile in `countLines`, in order of
// arrival.
void ScriptedHost::ProgressCountLine(const std::string& countLine) {
  countLines.push_back(countLine);
}

// The text must agree with the number: 40 goes with "40%".
void ScriptedHost::ProgressPercent(int percent, const std::string& text) {
  EXPECT_EQ(text, std::to_string(percent) + "%");
  percents.push_back(percent);
}

}  // namespace tarnwick::test
