// The names of the output directory, kept in memory so that finding a free number stays linear.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fs/FileSystem.h"

namespace tarnwick::header {

class OutputNames {
 public:
  // Numbers run from 1 to here: the 16-bit counters the names were once made with end there.
  static constexpr int kLastNumber = 32767;

  // Starts from a listing of the directory. Every listed entry counts as taken, whatever its kind:
  // the rename that refuses an existing target would refuse a directory or a hidden name just the
  // same, so the names chosen are those of a search that stats ordinary files and moves on when
  // the rename refuses.
  void Reset(const std::vector<fs::DirectoryEntry>& entries);

  bool Taken(const std::string& name) const { return names_.contains(name); }
  void Take(const std::string& name) { names_.insert(name); }
  // Gives a name back (one taken for a description that has not gone there): the searches start
  // again from 1, which keeps their answers right and costs a rescan only when this happens.
  void Release(const std::string& name) {
    if (names_.erase(name) != 0) firstCandidate_.clear();
  }

  // The first n from 1 for which prefix + n + suffix is not taken, or 0 when none up to
  // kLastNumber is free. Between two releases names are only added, so the first free number of a
  // pattern never goes down: the search goes on from where the last one for the same pattern
  // stopped, which gives the same answer as starting at 1 and keeps a run of duplicates linear.
  int FirstFree(const std::string& prefix, const std::string& suffix);

  static std::string Numbered(const std::string& prefix, int n, const std::string& suffix) {
    return prefix + std::to_string(n) + suffix;
  }

 private:
  std::unordered_set<std::string> names_;
  // prefix "\0" suffix -> every number below the value is taken
  std::unordered_map<std::string, int> firstCandidate_;
};

}  // namespace tarnwick::header
