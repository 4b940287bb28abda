// The one door through which the core reaches the disk, so that tests can make any call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarnwick::text {

// A file open for reading; closes itself when dropped.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; 0 means the end of the file. On failure returns 0 and
  // sets `ec`.
  virtual std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) = 0;
  virtual std::error_code Close() = 0;
};

// A file open for writing; closes itself when dropped, but only Close() tells whether every byte
// reached the disk.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes every byte or fails; a short write is a failure.
  virtual std::error_code Write(std::string_view bytes) = 0;
  // Flushes the data to the disk (fsync) and closes. A file counts as written only when this succeeds.
  virtual std::error_code Close() = 0;
};

struct DirectoryEntry {
  std::string name;
  bool ordinaryFile = false;  // a regular file (after following a symbolic link)
};

enum class LinkPolicy { Follow, Refuse };

// A name a listing leaves out, as file managers do: one that starts with ".". Such a file is never
// an ordinary file here.
inline bool IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True for a regular file (a symbolic link to one counts) whose name does not start with ".":
  // directories, devices and hidden files are not ordinary files. Any failure counts as "no".
  virtual bool IsOrdinaryFile(const std::string& path) = 0;
  virtual std::error_code Size(const std::string& path, std::int64_t& size) = 0;
  // Copies `from` byte for byte to the new file `to`, which must not exist yet, keeping the mode
  // bits and the modification time. The copy is synced to the disk and its size checked against
  // the source before this returns success; on failure nothing of `to` is left behind.
  virtual std::error_code CopyNew(const std::string& from, const std::string& to) = 0;
  virtual std::error_code Remove(const std::string& path) = 0;
  // Renames, failing with EEXIST instead of replacing an existing entry of any kind.
  virtual std::error_code RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Renames in one step, replacing `to`: there is no moment at which `to` is missing.
  virtual std::error_code RenameOver(const std::string& from, const std::string& to) = 0;
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path, std::error_code& ec) = 0;
  // Opens `path` for writing, creating it or emptying it. The file is emptied only when the open
  // succeeds. With LinkPolicy::Refuse a symbolic link is never followed (the open fails).
  virtual std::unique_ptr<OutputFile> CreateOrEmpty(const std::string& path, LinkPolicy links,
                                                    std::error_code& ec) = 0;
  // Opens an existing file to write its new contents from the start. The old bytes are written
  // over rather than freed first, which saves the file system a free and a fresh allocation of
  // every block; Close() cuts off whatever old bytes remain beyond the new ones.
  // A file system without a cheaper way may simply empty the file first.
  virtual std::unique_ptr<OutputFile> Overwrite(const std::string& path, std::error_code& ec) {
    return CreateOrEmpty(path, LinkPolicy::Follow, ec);
  }
  // The entries of a directory in the order the directory gives them, without "." and "..".
  virtual std::error_code ListDirectory(const std::string& directory,
                                        std::vector<DirectoryEntry>& entries) = 0;
  virtual std::string CurrentDirectory() = 0;
};

// The file system of this machine.
FileSystem& PosixFileSystemInstance();

}  // namespace tarnwick::text
