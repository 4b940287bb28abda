// Paths on this platform, split and joined by one rule: "/" separates, "/" alone is the root, and
// a name is everything after the last "/".
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::text {

// The name after the last "/"; the whole path when it holds none.
std::string_view BaseName(std::string_view path);

// Everything up to and including the last "/" ("dir/a.txt" gives "dir/"); empty when the path
// holds no "/".
std::string_view DirectoryPrefix(std::string_view path);

// The directory that holds `path`, as a name the system accepts: "." when the path holds no "/",
// "/" for a name in the root, otherwise the part before the last "/".
std::string DirectoryOf(std::string_view path);

// `directory` and `name` joined by exactly one "/"; an empty directory leaves the name as it is.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace tarnwick::text
