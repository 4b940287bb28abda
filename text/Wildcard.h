// Matching of file names against patterns with "*" and "?", as the Open dialog's filters do.
#pragma once

#include <string_view>

namespace tarnwick::text {

// "*" matches any run of characters, "?" exactly one (a UTF-8 sequence counts as one, since file
// names here are UTF-8); every other character matches itself, the letters without regard to case,
// so that *.wrd also finds SONG.WRD from an old archive.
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
