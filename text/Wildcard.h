// Matching of file names against patterns with "*" and "?", as the Open dialog's filters do.
#pragma once

#include <string_view>

namespace tarnwick::text {

// "*" matches any run of characters, "?" exactly one; every other character matches itself, the
// letters a-z and A-Z without regard to case, so that *.wrd also finds SONG.WRD from an old
// archive. Names are bytes, whatever they were written in: a character is one as text/Utf8.h
// says, so the Shift-JIS names of old archives match byte by byte.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when the text holds "*" or "?".
bool HasWildcard(std::string_view text);

}  // namespace tarnwick::text

namespace tarnwick::text {

// A pattern of the Open dialog's filters, or one given on the command line: "*.*" is every name,
// also one without a dot ("readme"), as the filter "すべてのﾌｧｲﾙ (*.*)" promises; any other
// pattern is matched by WildcardMatch.
bool MatchesFilterPattern(std::string_view pattern, std::string_view name);

}  // namespace tarnwick::text
