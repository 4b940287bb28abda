// The name a description gives itself: the up to eight characters before the one dot of a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::header {

// True for the 21 characters a name's stem never holds: the single-byte space and = | \ [ ] + ; :
// * < > , . ? /, and the double-byte ： 【 】 『 』. `character` is one whole character.
bool IsNameSeparator(std::string_view character);

// The Shift-JIS name (stem + ".doc") that a collected line, as read, gives; nothing when the line
// has no single-byte dot, starts with it, or holds a second one. The stem is the at most eight
// characters before the dot, trimmed, after the last separator among them; it may be empty.
std::optional<std::string> HeaderNameFromLine(std::string_view line);

}  // namespace tarnwick::header
