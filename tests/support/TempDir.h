// A directory of its own for each test, removed with everything in it afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tarnwick::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// `unit` `times` over: contents large enough to take several reads and writes.
std::string Repeat(std::string_view unit,
                   int times);  // any kind of entry, a dangling link included

// Two directories under `root`, "real" and "decoy", holding the files given (name → bytes).
// Swap() moves "real" to "real.moved" and puts a link to "decoy" under its name, as a second
// program might while a run works in it.
struct SwappedDirectory {
  using Files = std::map<std::string, std::string>;
  SwappedDirectory(const std::string& root, const Files& inReal, const Files& inDecoy);
  void Swap() const;
  // The files of a directory, and of a link or a directory in it what it is.
  static Files Contents(const std::string& directory);

  std::string real, decoy, moved;
};

}  // namespace tarnwick::test
