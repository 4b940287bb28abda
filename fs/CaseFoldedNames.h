// The names in the directories of one run, found without regard to the case of A to Z, each
// directory listed once however many files of it the run meets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  // The names of one directory with one extension but for case (the text from the last dot on):
  // two names that differ only in case have the same. A run asks for backup names, so this is
  // the few names ending in ".bak" of a directory of a million files, not all of them. Each
  // name is kept once, in an arena, found through a table of where the names start, hashed by
  // the name in upper case; names equal but for case come out in the order they went in.
  class Listing {
   public:
    void Add(std::string_view name);
    // The name itself when it is there, else the first name equal to it but for case, else none.
    const char* Find(std::string_view name) const;

   private:
    void Grow();
    std::string names_;                 // each name followed by a NUL
    std::vector<std::uint64_t> slots_;  // where a name starts, plus one; 0 for a free slot
    std::size_t count_ = 0;
  };
  std::map<std::pair<std::string, std::string>, Listing> listings_;  // (directory, extension)
};

}  // namespace tarnwick::fs
