/*
 * Gives tests real files to work on: a unique directory that lives as long as its TempDir,
 * whole-file helpers that throw when a file cannot be opened or written, and a pair of directories
 * for swapping one behind a link. SwappedDirectory builds on WriteFile and ReadFile and needs a
 * `root` that exists already.
 */
#include "support/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarnwick::test {

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
  // the directory's real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Small contents may still sit in the stream's buffer, so the flush has to come before the check
  // for a write error to show.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Repeat(std::string_view unit, int times) {
  std::string text;
  text.reserve(unit.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

SwappedDirectory::SwappedDirectory(const std::string& root, const Files& inReal,
                                   const Files& inDecoy)
    : real(root + "/real"), decoy(root + "/decoy"), moved(real + ".moved") {
  for (const auto& [directory, files] : {std::pair{real, inReal}, std::pair{decoy, inDecoy}}) {
    std::filesystem::create_directory(directory);
    for (const auto& [name, bytes] : files) WriteFile(directory + "/" + name, bytes);
  }
}

void SwappedDirectory::Swap() const {
  // The rename must come first, as it frees the name that the link then takes.
  std::filesystem::rename(real, moved);
  std::filesystem::create_directory_symlink(decoy, real);
}

SwappedDirectory::Files SwappedDirectory::Contents(const std::string& directory) {
  Files contents;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    const std::string name = e.path().filename().string();
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise be listed as "(directory)".
    if (e.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else {
      contents[name] = e.is_directory() ? "(directory)" : ReadFile(e.path().string());
    }
  }
  return contents;
}

}  // namespace tarnwick::test
