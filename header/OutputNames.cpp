/*
 * Keeps the taken names in a set and, per pattern, a counter that moves past them.
 */
#include "header/OutputNames.h"

namespace tarnwick::header {

void OutputNames::Reset(const std::vector<fs::DirectoryEntry>& entries) {
  names_.clear();
  firstCandidate_.clear();
  names_.reserve(entries.size());
  for (const auto& entry : entries) names_.insert(entry.name);
}

int OutputNames::FirstFree(const std::string& prefix, const std::string& suffix) {
  // The NUL keeps pairs such as "a" + "1.x" and "a1" + ".x" from sharing one counter.
  std::string key = prefix;
  key += '\0';
  key += suffix;
  int& n = firstCandidate_.try_emplace(std::move(key), 1).first->second;
  while (n <= kLastNumber && Taken(Numbered(prefix, n, suffix))) ++n;
  return n <= kLastNumber ? n : 0;
}

}  // namespace tarnwick::header
