/*
 * Splits and joins paths purely as text, without asking the file system; DirectoryPrefix() finds
 * the cut that BaseName() and DirectoryOf() share.
 */
#include "text/Path.h"

namespace tarnwick::text {

std::string_view BaseName(std::string_view path) {
  return path.substr(DirectoryPrefix(path).size());
}

std::string_view DirectoryPrefix(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string DirectoryOf(std::string_view path) {
  const std::string_view prefix = DirectoryPrefix(path);
  if (prefix.empty()) return ".";
  // For "/a" the prefix is the root itself; dropping its slash as below would leave an empty name.
  if (prefix.size() == 1) return "/";
  return std::string(prefix.substr(0, prefix.size() - 1));
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace tarnwick::text
