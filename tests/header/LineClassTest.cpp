/*
 * Checks the prompt texts that the header scanner looks for, and how a single log line is
 * classified against them. The first test ties each Shift-JIS byte constant to its readable text
 * and byte length. The second converts whole lines to Shift-JIS and passes them to ClassifyLine,
 * pairing accepted lines with near misses. Both walk a local table, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "header/LineClass.h"
#include "support/HeaderTestSupport.h"

namespace tarnwick::header {
namespace {

using test::Sjis;

// The byte strings in the scanner are the Shift-JIS forms of these texts, with these lengths.
TEST(PromptBytes, AreTheShiftJisOfTheTextsWithTheirLengths) {
  struct Case {
    std::string_view bytes;
    const char* text;
    // Counted in bytes, not characters: two for each kanji or full-width character, one for ASCII.
    // The page number prompt gives 4 + 1 + 1 + 10 + 1 = 17.
    std::size_t length;
  };
  const Case cases[] = {
      {kDescriptionEnds[0], "処理 (1:ダウンロード  S:次データ  E:終了)", 41},
      {kDescriptionEnds[1], "処理 (1:ダウンロード  E:終了)", 29},
      {kDescriptionEnds[2], "項目 (1:OK  2:NG  E:終了)", 25},
      {kDescriptionEnds[3], "プロトコル (1:XMODEM  2:BPLUS  E:終了)", 38},
      {kDescriptionEnds[4], "ダウンロードファイルを格納する準備をしてください (BPLUS)", 56},
      {kDescriptionEnds[5], "ファイル名 (改行のみで終了)", 27},
      {kDescriptionEnds[6], "－ダウンロード開始－", 20},
      {kDescriptionEnds[7], "－ダウンロード終了－", 20},
      {kPageNumberPrompt, "番号 (改行で次頁)", 17},
      {kDescriptionStart, "補足説明：", 10},
      {kPageMark, "＞", 2},
      {kMorePrompt, "more>", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bytes, Sjis(c.text)) << c.text;
    EXPECT_EQ(c.bytes.size(), c.length) << c.text;
  }
}

// Two page prompts are the exception to the whole-line comparison: "＞" and "more>" need only begin
// the trimmed line, so "＞12" and " more>S" match while "see more>" does not. The page number
// prompt must match in full, so a trailing "1" makes it ordinary.
TEST(ClassifyLine, ComparesTheWholeTrimmedLineByteForByte) {
  struct Case {
    const char* line;
    LineClass expected;
  };
  const Case cases[] = {
      {"補足説明：", LineClass::DescriptionStart},
      {"   補足説明：  ", LineClass::DescriptionStart},
      {"補足説明：あり", LineClass::Ordinary},
      {"補足説明:", LineClass::Ordinary},     // single-byte colon
      {"　補足説明：", LineClass::Ordinary},  // only the single-byte space is trimmed
      {"処理 (1:ダウンロード  S:次データ  E:終了)", LineClass::DescriptionEnd},
      {"  処理 (1:ダウンロード  E:終了)  ", LineClass::DescriptionEnd},
      {"項目 (1:OK  2:NG  E:終了)", LineClass::DescriptionEnd},
      {"プロトコル (1:XMODEM  2:BPLUS  E:終了)", LineClass::DescriptionEnd},
      {"ダウンロードファイルを格納する準備をしてください (BPLUS)", LineClass::DescriptionEnd},
      {"ファイル名 (改行のみで終了)", LineClass::DescriptionEnd},
      {"－ダウンロード開始－", LineClass::DescriptionEnd},
      {"－ダウンロード終了－", LineClass::DescriptionEnd},
      {"処理 (1:ダウンロード S:次データ E:終了)", LineClass::Ordinary},  // single gaps
      {"処理 (1:ダウンロード  E:終了) ?", LineClass::Ordinary},
      {"項目 (1:ok  2:ng  E:終了)", LineClass::Ordinary},  // case matters
      {"-ダウンロード開始-", LineClass::Ordinary},         // single-byte minus
      {"番号 (改行で次頁)", LineClass::PagePrompt},
      {"番号 (改行で次頁) ", LineClass::PagePrompt},
      {"番号 (改行で次頁)1", LineClass::Ordinary},
      {"＞12", LineClass::PagePrompt},
      {"  ＞", LineClass::PagePrompt},
      {"more>", LineClass::PagePrompt},
      {" more>S", LineClass::PagePrompt},
      {"more", LineClass::Ordinary},
      {"MORE>", LineClass::Ordinary},
      {">", LineClass::Ordinary},
      {"次は ＞ で", LineClass::Ordinary},
      {"see more>", LineClass::Ordinary},
      {"", LineClass::Ordinary},
      {"    ", LineClass::Ordinary},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(ClassifyLine(Sjis(c.line)), c.expected) << "[" << c.line << "]";
  }
}

}  // namespace
}  // namespace tarnwick::header
