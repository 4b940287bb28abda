// The four kinds of line a NIFTY-Serve log holds for the scanner, told apart by fixed prompt texts.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick::header {

enum class LineClass {
  PagePrompt,        // the service paging its output: never collected, never changes the state
  DescriptionStart,  // "補足説明：" on a line of its own
  DescriptionEnd,    // one of the menus and markers that follow a description
  Ordinary,          // everything else, the empty line included
};

// The prompts are compared byte for byte as the service sent them, in Shift-JIS. The gaps of two
// spaces are two single-byte spaces; "：" and "－" are the double-byte colon and minus.

// 番号 (改行で次頁)
inline constexpr std::string_view kPageNumberPrompt =
    "\x94\xd4\x8d\x86 (\x89\xfc\x8ds\x82\xc5\x8e\x9f\x95\xc5)";
// ＞ (double-byte greater-than) at the start of a trimmed line
inline constexpr std::string_view kPageMark = "\x81\x84";
// more> at the start of a trimmed line
inline constexpr std::string_view kMorePrompt = "more>";
// 補足説明：
inline constexpr std::string_view kDescriptionStart = "\x95\xe2\x91\xab\x90\xe0\x96\xbe\x81\x46";

// The eight prompts that end a description, whichever comes first after it.
inline constexpr std::array<std::string_view, 8> kDescriptionEnds = {
    // 処理 (1:ダウンロード  S:次データ  E:終了)
    "\x8f\x88\x97\x9d (1:\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h  S:\x8e\x9f\x83\x66\x81[\x83^  "
    "E:\x8fI\x97\xb9)",
    // 処理 (1:ダウンロード  E:終了)
    "\x8f\x88\x97\x9d (1:\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h  E:\x8fI\x97\xb9)",
    // 項目 (1:OK  2:NG  E:終了)
    "\x8d\x80\x96\xda (1:OK  2:NG  E:\x8fI\x97\xb9)",
    // プロトコル (1:XMODEM  2:BPLUS  E:終了)
    "\x83v\x83\x8d\x83g\x83R\x83\x8b (1:XMODEM  2:BPLUS  E:\x8fI\x97\xb9)",
    // ダウンロードファイルを格納する準備をしてください (BPLUS)
    "\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x8ai\x94[\x82\xb7"
    "\x82\xe9\x8f\x80\x94\xf5\x82\xf0\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2 (BPLUS)",
    // ファイル名 (改行のみで終了)
    "\x83t\x83@\x83\x43\x83\x8b\x96\xbc (\x89\xfc\x8ds\x82\xcc\x82\xdd\x82\xc5\x8fI\x97\xb9)",
    // －ダウンロード開始－
    "\x81|\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h\x8a\x4a\x8en\x81|",
    // －ダウンロード終了－
    "\x81|\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h\x8fI\x97\xb9\x81|",
};

// The class of a line, decided on its trimmed form (without leading and trailing single-byte
// spaces). The checks run in the order page prompt, start, end, so a line is in exactly one class.
LineClass ClassifyTrimmed(std::string_view trimmed);

// The class of a line as read.
LineClass ClassifyLine(std::string_view line);

}  // namespace tarnwick::header
