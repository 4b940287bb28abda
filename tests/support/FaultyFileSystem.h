// A FileSystem that passes every call to a real one, except the call it is told to fail.
#pragma once

#include <string>
#include <vector>

#include "support/ForwardingFileSystem.h"

namespace tarnwick::test {

enum class Call {
  IsOrdinaryFile,
  Size,
  CopyNew,
  Remove,
  RenameNoReplace,
  RenameOver,
  OpenRead,
  CreateOrEmpty,
  CreateNew,
  Overwrite,
  ListDirectory,
  Read,
  Write,
  CloseInput,
  CloseOutput,
  Status,
  CheckWritable,
  CreateBeside,
  Link,
  LinkOver,
  SyncDirectory
};
const char* CallName(Call call);

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(fs::FileSystem& real) : ForwardingFileSystem(real) {}

  // Fails call number `n` (counting from 1, every kind together). With `persistent`, every call
  // from the nth on fails. n = 0 fails nothing.
  void FailAt(long n, bool persistent = false) {
    failAt_ = n;
    persistent_ = persistent;
  }
  // Only calls of this kind are counted and failed.
  void OnlyKind(Call kind) {
    onlyKind_ = true;
    kind_ = kind;
  }
  long Calls() const { return calls_; }
  long Failed() const { return failed_; }
  const std::vector<Call>& Log() const { return log_; }

  // Decides whether this call fails; public for the file objects.
  bool ShouldFail(Call call);

  bool IsOrdinaryFile(const std::string& path) override;
  std::error_code Size(const std::string& path, std::int64_t& size) override;
  std::error_code CopyNew(const std::string& from, const std::string& to) override;
  std::error_code Remove(const std::string& path) override;
  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override;
  std::error_code RenameOver(const std::string& from, const std::string& to) override;
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override;
  std::unique_ptr<fs::OutputFile> CreateNew(const std::string& path, std::error_code& ec) override;
  std::unique_ptr<fs::OutputFile> CreateOrEmpty(const std::string& path, fs::LinkPolicy links,
                                                std::error_code& ec) override;
  std::unique_ptr<fs::OutputFile> Overwrite(const std::string& path, std::error_code& ec) override;
  std::error_code ListDirectory(const std::string& directory, fs::LinkPolicy links,
                                std::vector<fs::DirectoryEntry>& entries) override;
  std::error_code Status(const std::string& path, fs::FileStatus& status) override;
  std::error_code CheckWritable(const std::string& path) override;
  std::unique_ptr<fs::OutputFile> CreateBeside(const std::string& path,
                                               const text::InputFile* original,
                                               bool carryAttributes, std::string& created,
                                               bool& carried, std::error_code& ec) override;
  std::error_code Link(const std::string& existing, const std::string& name) override;
  std::error_code LinkOver(const std::string& existing, const std::string& name) override;
  std::error_code SyncDirectory(const std::string& path) override;

 private:
  long failAt_ = 0;
  bool persistent_ = false;
  bool onlyKind_ = false;
  Call kind_ = Call::Write;
  long calls_ = 0;
  long failed_ = 0;
  std::vector<Call> log_;
};

// The error each kind of call fails with: ENOSPC on writing, EIO on reading, EACCES on opening,
// EXDEV on renaming.
std::error_code InjectedError(Call call);

}  // namespace tarnwick::test
