/*
 * Builds the closing message from two texts picked by mode: a fixed sentence for zero files,
 * otherwise the count, its suffix and perhaps a note on a second line.
 */
#include "run/Summary.h"

#include "run/RunState.h"

namespace tarnwick::run {

namespace {

struct SummaryTexts {
  const char* zero;
  const char* done;
};

SummaryTexts TextsOf(int mode) {
  switch (mode) {
    case kWrdFix: return {"変更が必要なファイルはありませんでした。", "個のファイルを変更しました。"};
    case kLineBreak: return {"改行ｺｰﾄﾞの変更をしませんでした。", "個のファイルを変更しました。"};
    default: return {"ヘッダファイルが見つかりませんでした。", "個のヘッダファイルを作成しました。"};
  }
}

constexpr const char* kBackupNote = "なお元のファイルは拡張子「BAK」に変更してあります。";
constexpr const char* kDuplicateNote = "なお重複ファイルは拡張子を数字に変更してあります。";

}  // namespace

std::string SummaryText(int mode, std::int64_t fileCount, bool keepBackups) {
  const SummaryTexts texts = TextsOf(mode);
  // Returning here keeps the notes off a run that changed nothing.
  if (fileCount == 0) return texts.zero;
  std::string text = std::to_string(fileCount) + texts.done;
  // For kHeaders the backup setting plays no part.
  if (mode == kHeaders) {
    text += '\n';
    text += kDuplicateNote;
  } else if (keepBackups) {
    text += '\n';
    text += kBackupNote;
  }
  return text;
}

}  // namespace tarnwick::run
