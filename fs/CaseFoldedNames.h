// The names in the directories of one run, found without regard to the case of A to Z, each
// directory listed once however many files of it the run meets.
#pragma once

#include <map>
#include <set>
#include <string>

#include "fs/FileSystem.h"

namespace tarnwick::fs {

class CaseFoldedNames {
 public:
  // The path of the entry beside `path` whose name is the name of `path` but for case, as the
  // entry is named on disk (`path` itself when the directory holds that very name as well as
  // others that differ in case); empty when the directory, as listed the first time it was
  // asked about, held none (or could not be listed). The entry may have gone since.
  std::string Find(FileSystem& disk, const std::string& path);
  // A name the run made, so that a later file of the run finds it.
  void Made(const std::string& path);

 private:
  struct Listing {
    std::map<std::string, std::string> byUpperCase;  // name in upper case → a name as it is
    std::set<std::string> names;                     // every name as it is
  };
  std::map<std::string, Listing> directories_;  // directory prefix ("dir/") → its names
};

}  // namespace tarnwick::fs
