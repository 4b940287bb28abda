// Names as the terminal and the report show them: every byte that could move the cursor, start a
// terminal command or split a report row is written as an escape instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// Decodes the UTF-8 character at `pos` and advances `pos` past it. Bytes that are not a shortest,
// valid UTF-8 sequence (a stray continuation byte, an overlong form, a surrogate) give
// kNotUtf8 and advance by one byte.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// A file name for one field of a line: TAB, LF, CR and backslash become \t, \n, \r and \\; every
// other byte that does not print (control characters, also C1 ones written in UTF-8, and bytes
// that are not UTF-8, such as a Shift-JIS name's) becomes \xHH. Printable UTF-8 stays as it is.
std::string EscapedName(std::string_view name);

// A message of several lines: escaped as a name is, except that LF still ends its lines.
std::string EscapedMessage(std::string_view text);

// Writes the message, escaped, and a line end to `out`.
void PrintMessage(std::FILE* out, std::string_view text);

}  // namespace tarnwick::cli
