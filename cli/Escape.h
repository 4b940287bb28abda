// Names as the terminal and the report show them: every byte that could move the cursor, start a
// terminal command or split a report row is written as an escape instead.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// A file name for one field of a line: TAB, LF, CR and backslash become \t, \n, \r and \\; every
// other byte that does not print (control characters, also C1 ones written in UTF-8, and bytes
// that are not UTF-8, such as a Shift-JIS name's) becomes \xHH. Printable UTF-8 stays as it is.
std::string EscapedName(std::string_view name);

// A message of several lines: escaped as a name is, except that an LF outside corner brackets
// still ends a line. Inside them, where messages put names (「path」), it is shown as \n.
std::string EscapedMessage(std::string_view text);

// Writes the message, escaped, and a line end to `out`.
void PrintMessage(std::FILE* out, std::string_view text);

}  // namespace tarnwick::cli
