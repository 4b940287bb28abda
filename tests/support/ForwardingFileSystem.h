// A FileSystem that passes every call on to another one: the base of the tests' fakes, which
// override only the calls they watch or fail.
#pragma once

#include "fs/FileSystem.h"

namespace tarnwick::test {

// Hands each call, arguments unchanged, to the file system it was built on and returns that one's
// answer, error codes included. A fake derives from this, overrides a few methods and calls the
// base version or real_ where the true effect is still wanted. Overrides see only calls made
// through the fake: what the real file system calls on itself, and reads or writes on a file
// object it returned, go past them. The reference is the only state, so wrappers can be stacked,
// the outermost seeing a call first.
class ForwardingFileSystem : public fs::FileSystem {
 public:
  // Only a reference is kept: `real` stays the caller's and has to outlive this object. It may be
  // another fake, which then gets what this one lets through.
  explicit ForwardingFileSystem(fs::FileSystem& real) : real_(real) {}

  bool IsOrdinaryFile(const std::string& path) override { return real_.IsOrdinaryFile(path); }
  // `size` is passed on by reference, so the real call writes straight to the caller's variable,
  // and what that holds after an error is up to the real one.
  std::error_code Size(const std::string& path, std::int64_t& size) override {
    return real_.Size(path, size);
  }
  std::error_code CopyNew(const std::string& from, const std::string& to) override {
    return real_.CopyNew(from, to);
  }
  std::error_code Remove(const std::string& path) override { return real_.Remove(path); }
  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override {
    return real_.RenameNoReplace(from, to);
  }
  std::error_code RenameOver(const std::string& from, const std::string& to) override {
    return real_.RenameOver(from, to);
  }
  // The input is handed back unwrapped. A fake that wants to count or fail reads has to return an
  // InputFile of its own around it; overriding this method alone catches only the opening.
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    return real_.OpenRead(path, ec);
  }
  std::unique_ptr<fs::OutputFile> CreateNew(const std::string& path, std::error_code& ec) override {
    return real_.CreateNew(path, ec);
  }
  std::unique_ptr<fs::OutputFile> CreateOrEmpty(const std::string& path, fs::LinkPolicy links,
                                                std::error_code& ec) override {
    return real_.CreateOrEmpty(path, links, ec);
  }
  std::unique_ptr<fs::OutputFile> Overwrite(const std::string& path, std::error_code& ec) override {
    return real_.Overwrite(path, ec);
  }
  std::error_code Status(const std::string& path, fs::FileStatus& status) override {
    return real_.Status(path, status);
  }
  std::error_code Inspect(const std::string& path, fs::FileStatus& status) override {
    return real_.Inspect(path, status);
  }
  std::error_code CheckWritable(const std::string& path) override {
    return real_.CheckWritable(path);
  }
  // Besides the file, `created`, `carried` and `ec` are there for results. An override that fails
  // the call without forwarding it has to set `ec` itself, since nothing here does.
  std::unique_ptr<fs::OutputFile> CreateBeside(const std::string& path,
                                               const text::InputFile* original,
                                               bool carryAttributes, std::string& created,
                                               bool& carried, std::error_code& ec) override {
    return real_.CreateBeside(path, original, carryAttributes, created, carried, ec);
  }
  std::error_code Link(const std::string& existing, const std::string& name) override {
    return real_.Link(existing, name);
  }
  std::error_code LinkOver(const std::string& existing, const std::string& name) override {
    return real_.LinkOver(existing, name);
  }
  std::error_code SyncDirectory(const std::string& path) override {
    return real_.SyncDirectory(path);
  }
  std::unique_ptr<fs::FileSystemFlush> WatchFileSystem(const std::string& path,
                                                       std::error_code& ec) override {
    return real_.WatchFileSystem(path, ec);
  }
  std::error_code SyncFile(const std::string& path) override { return real_.SyncFile(path); }
  std::unique_ptr<fs::DirectoryHold> HoldDirectory(const std::string& path,
                                                   std::error_code& ec) override {
    return real_.HoldDirectory(path, ec);
  }
  std::unique_ptr<fs::DirectoryHold> HoldTreeDirectory(const std::string& parent,
                                                       const std::string& path,
                                                       fs::FileStatus& status,
                                                       std::error_code& ec) override {
    return real_.HoldTreeDirectory(parent, path, status, ec);
  }
  std::error_code ListDirectory(const std::string& directory, fs::LinkPolicy links,
                                std::vector<fs::DirectoryEntry>& entries) override {
    return real_.ListDirectory(directory, links, entries);
  }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  std::error_code RemoveLeftover(const std::string& path, const std::string& owner,
                                 bool& held) override {
    return real_.RemoveLeftover(path, owner, held);
  }
  std::string NewHiddenName(std::string_view path, fs::HiddenKind kind,
                            std::uint64_t identity) override {
    return real_.NewHiddenName(path, kind, identity);
  }

 protected:
  // Protected so that a fake can reach the real file system without passing through its own
  // overrides again.
  fs::FileSystem& real_;
};

}  // namespace tarnwick::test
