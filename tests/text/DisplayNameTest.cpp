#include "text/DisplayName.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::text {
namespace {

// テキスト.txt as an old archive unpacked here keeps it: code page 932, not UTF-8.
const std::string kSjisText = "\x83\x65\x83\x4c\x83\x58\x83\x67.txt";
// The same bytes read as UTF-8 with a replacement for each byte that is not: the name a text
// string makes of them, which may well be another file's.
const std::string kLossy =
    "\xef\xbf\xbd"
    "e"
    "\xef\xbf\xbd"
    "L"
    "\xef\xbf\xbd"
    "X"
    "\xef\xbf\xbd"
    "g.txt";

// One name: which form it is shown in, and the text.
TEST(DisplayName, Utf8AsItIsShiftJisDecodedAndMarkedAnythingElseEscaped) {
  const struct {
    std::string name;
    NameForm form;
    std::string shown;
  } cases[] = {
      {"plain.txt", NameForm::Utf8, "plain.txt"},
      {"", NameForm::Utf8, ""},
      {"テキスト.txt", NameForm::Utf8, "テキスト.txt"},
      {"my memo.txt", NameForm::Utf8, "my memo.txt"},
      {"a\\b.txt", NameForm::Utf8, "a\\b.txt"},  // a backslash prints
      {kLossy, NameForm::Utf8, kLossy},          // a UTF-8 name, shown as what it is
      {kSjisText, NameForm::ShiftJis, "テキスト.txt (Shift-JIS)"},
      {"\x95\x5c.txt", NameForm::ShiftJis, "表.txt (Shift-JIS)"},       // second byte "\"
      {"\x83\x40", NameForm::ShiftJis, "ァ (Shift-JIS)"},               // second byte "@"
      {"\xb1\xb2\xb3.log", NameForm::ShiftJis, "ｱｲｳ.log (Shift-JIS)"},  // half-width kana
      {"\x8e\x9e\x8c\x76", NameForm::ShiftJis, "時計 (Shift-JIS)"},
      // Neither: bytes that code page 932 has no character for, or a lead byte at the end.
      {"\x80.txt", NameForm::Escaped, "\\x80.txt"},
      {"\xff\xfe", NameForm::Escaped, "\\xff\\xfe"},
      {"abc\x83", NameForm::Escaped, "abc\\x83"},
      {"\x80\\", NameForm::Escaped, "\\x80\\\\"},  // a backslash doubled, as tarnwick-cli does
      // Control characters never reach a window as what they are, in whichever encoding.
      {"a\nb.txt", NameForm::Escaped, "a\\nb.txt"},
      {"tab\there\r", NameForm::Escaped, "tab\\there\\r"},
      {"\x1b[31mred", NameForm::Escaped, "\\x1b[31mred"},
      {"c1\xc2\x85", NameForm::Escaped, "c1\\xc2\\x85"},  // NEL, a C1 control in UTF-8
      {"\x83\x65\n", NameForm::Escaped, "\\x83e\\n"},     // Shift-JIS with a line feed
      {"del\x7f", NameForm::Escaped, "del\\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(FormOf(c.name), c.form);
    EXPECT_EQ(DisplayName(c.name), c.shown);
  }
  // The Shift-JIS name and the UTF-8 name its lossy reading gives never look alike.
  EXPECT_NE(DisplayName(kSjisText), DisplayName(kLossy));
}

// Each part of a path is read in its own encoding; "/" stays.
TEST(DisplayName, PathsShowEachPartOnItsOwn) {
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/", "/"},
      {"/home/user/plain.txt", "/home/user/plain.txt"},
      {"/home/ユーザー/" + kSjisText, "/home/ユーザー/テキスト.txt (Shift-JIS)"},
      {"/\x8e\x9e\x8c\x76/" + kSjisText, "/時計 (Shift-JIS)/テキスト.txt (Shift-JIS)"},
      {"rel/\x80/x", "rel/\\x80/x"},
      {"dir/", "dir/"},
      {"変更中のﾌｧｲﾙ: /d/a\nb.txt", "変更中のﾌｧｲﾙ: /d/a\\nb.txt"},
      {"作成中のﾌｧｲﾙ: /d/" + kSjisText, "作成中のﾌｧｲﾙ: /d/テキスト.txt (Shift-JIS)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    EXPECT_EQ(DisplayPath(c.path), c.shown);
  }
}

// A message: the names in its corner brackets as paths are shown, its own lines kept.
TEST(DisplayName, MessagesShowTheirNamesAndKeepTheirLines) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"「/d/" + kSjisText + "」\nファイルが見つかりません。",
       "「/d/テキスト.txt (Shift-JIS)」\nファイルが見つかりません。"},
      {"「/d/a\nb.bak」\nこのファイルは既に存在します。\n\n上書きしますか？",
       "「/d/a\\nb.bak」\nこのファイルは既に存在します。\n\n上書きしますか？"},
      {"「/d/x」\nPermission denied", "「/d/x」\nPermission denied"},
      // Two names, and a name that holds brackets of its own.
      {"「a.txt」\nこのファイルは「/d/\x80」と同じ", "「a.txt」\nこのファイルは「/d/\\x80」と同じ"},
      {"「a「b」c」\n!", "「a「b」c」\n!"},
      // A bracket left open: the rest is a name.
      {"「/d/" + kSjisText, "「/d/テキスト.txt (Shift-JIS)"},
      // Outside the brackets: what is not printable UTF-8 is escaped, line ends are kept.
      {"abc\xff\n\x1b", "abc\\xff\n\\x1b"},
      {"1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。",
       "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.message));
    EXPECT_EQ(DisplayMessage(c.message), c.shown);
  }
}

}  // namespace
}  // namespace tarnwick::text
