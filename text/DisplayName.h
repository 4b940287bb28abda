// How a file name is shown to a person. The bytes are the name and always stay it; this is only
// the text a window shows for them.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::text {

// What follows a name read as Shift-JIS: the text shown is then not the name's own bytes.
inline constexpr std::string_view kShiftJisMark = " (Shift-JIS)";

enum class NameForm {
  Utf8,      // valid UTF-8 without a control character: shown as it is
  ShiftJis,  // not UTF-8, but code page 932 without a control character: decoded and marked
  Escaped,   // anything else: written as tarnwick-cli writes names, \xHH for each byte
};

// The form one name (the part of a path between two "/") is shown in. Names of old archives
// unpacked here keep their Shift-JIS bytes, which are seldom UTF-8 as well; a name that is both
// is shown as UTF-8.
NameForm FormOf(std::string_view name);

// One name as FormOf says: as it is, decoded from code page 932 followed by kShiftJisMark, or
// escaped as EscapedText escapes it.
std::string DisplayName(std::string_view name);

// A path, or a line that ends in one ("変更中のﾌｧｲﾙ: /dir/name"): every part between two "/"
// shown as DisplayName shows a name, so that a directory in UTF-8 and a file in Shift-JIS are
// each read in their own encoding.
std::string DisplayPath(std::string_view path);

// A message of the run: every name in corner brackets (「path」) as DisplayPath shows it; the
// rest, the program's own words and the system's descriptions, as it is where it is UTF-8 that
// prints, line ends kept, any other byte as \xHH.
std::string DisplayMessage(std::string_view text);

// `bytes` read as code page 932, in UTF-8; false where a byte is no character of it (or the C
// library has no code page 932).
bool DecodeCp932(std::string_view bytes, std::string& utf8);

// The escapes of tarnwick-cli: TAB, LF, CR and backslash as \t, \n, \r and \\, every other byte
// that does not print (control characters, also C1 ones written in UTF-8, and bytes that are not
// UTF-8) as \xHH; printable UTF-8 as it is. With `keepLineEnds` an LF outside corner brackets
// still ends a line: a message's own line ends, not those of a name.
std::string EscapedText(std::string_view text, bool keepLineEnds);

}  // namespace tarnwick::text
