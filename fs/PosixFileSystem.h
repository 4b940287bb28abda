// The FileSystem of this machine, on the POSIX calls of the table it is built with.
#pragma once

#include <functional>
#include <memory>

#include "fs/FileSystem.h"
#include "fs/Syscalls.h"

namespace tarnwick::fs {

// It falls back by what each file system answers, never by its name, and remembers per directory
// what that file system refused (links, RENAME_NOREPLACE, owners, modes, inode flags), so that
// each refusal is met once, not once a file. All it learns (those refusals, the directories held
// open, the descriptor kept in reserve) belongs to the one object: a program makes one for its
// run and hands it down, and two of them, on two tables, know nothing of each other.
//
// Its calls are made by one thread at a time. The files it opens may be read or written on
// another thread meanwhile (reading ahead, writing behind): those reach only the table, which
// never changes after construction. Whatever it hands out (files, holds, flushes) must be
// dropped before it goes, and the table's calls must stay callable as long as it lives.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(Syscalls syscalls = KernelSyscalls());
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::unique_ptr<DirectoryHold> HoldDirectory(const std::string& path,
                                               std::error_code& ec) override;
  std::unique_ptr<DirectoryHold> HoldTreeDirectory(const std::string& parent,
                                                   const std::string& path, FileStatus& status,
                                                   std::error_code& ec) override;
  bool IsOrdinaryFile(const std::string& path) override;
  std::error_code Size(const std::string& path, std::int64_t& size) override;
  std::error_code Status(const std::string& path, FileStatus& status) override;
  std::error_code Inspect(const std::string& path, FileStatus& status) override;
  std::error_code CheckWritable(const std::string& path) override;
  std::error_code CopyNew(const std::string& from, const std::string& to) override;
  std::unique_ptr<OutputFile> CreateBeside(const std::string& path, const text::InputFile* original,
                                           bool carryAttributes, std::string& created,
                                           bool& carried, std::error_code& ec) override;
  std::error_code Remove(const std::string& path) override;
  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override;
  std::error_code RenameOver(const std::string& from, const std::string& to) override;
  std::error_code Link(const std::string& existing, const std::string& name) override;
  std::error_code LinkOver(const std::string& existing, const std::string& name) override;
  std::error_code SyncDirectory(const std::string& path) override;
  std::unique_ptr<FileSystemFlush> WatchFileSystem(const std::string& path,
                                                   std::error_code& ec) override;
  std::error_code SyncFile(const std::string& path) override;
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override;
  std::unique_ptr<OutputFile> CreateNew(const std::string& path, std::error_code& ec) override;
  std::unique_ptr<OutputFile> CreateOrEmpty(const std::string& path, LinkPolicy links,
                                            std::error_code& ec) override;
  std::unique_ptr<OutputFile> Overwrite(const std::string& path, std::error_code& ec) override;
  std::error_code ListDirectory(const std::string& directory, LinkPolicy links,
                                std::vector<DirectoryEntry>& entries) override;
  std::error_code EachDirectoryEntry(
      const std::string& directory, LinkPolicy links,
      const std::function<void(const DirectoryEntry&)>& each) override;
  std::error_code RemoveLeftover(const std::string& path, const std::string& owner,
                                 bool& held) override;
  std::string CurrentDirectory() override;
  std::string NewHiddenName(std::string_view path, HiddenKind kind,
                            std::uint64_t identity) override;

  // What the file system keeps; defined where it is used.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::fs
