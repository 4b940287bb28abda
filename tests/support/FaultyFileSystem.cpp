/*
 * Puts a failure in place of chosen file system calls and hands the rest to the real system. The
 * path calls ask ShouldFail first and reach the real system only if it says no. Opened files come
 * back wrapped, and the wrappers ask the same ShouldFail, so opens, reads, writes and closes share
 * one count and one log. An output that fails also damages the real file, leaving half of what was
 * written, so a test meets both the error and its traces.
 */
#include "support/FaultyFileSystem.h"

#include <unistd.h>

#include <cerrno>

namespace tarnwick::test {

// There is no default case, so a compiler that checks switches over enums can point out a kind
// without a name; "?" is left for a value outside the enum.
const char* CallName(Call call) {
  switch (call) {
    case Call::IsOrdinaryFile:
      return "IsOrdinaryFile";
    case Call::Size:
      return "Size";
    case Call::CopyNew:
      return "CopyNew";
    case Call::Remove:
      return "Remove";
    case Call::RenameNoReplace:
      return "RenameNoReplace";
    case Call::RenameOver:
      return "RenameOver";
    case Call::OpenRead:
      return "OpenRead";
    case Call::CreateOrEmpty:
      return "CreateOrEmpty";
    case Call::CreateNew:
      return "CreateNew";
    case Call::Overwrite:
      return "Overwrite";
    case Call::ListDirectory:
      return "ListDirectory";
    case Call::Read:
      return "Read";
    case Call::Write:
      return "Write";
    case Call::CloseInput:
      return "CloseInput";
    case Call::CloseOutput:
      return "CloseOutput";
    case Call::Status:
      return "Status";
    case Call::CheckWritable:
      return "CheckWritable";
    case Call::CreateBeside:
      return "CreateBeside";
    case Call::Link:
      return "Link";
    case Call::LinkOver:
      return "LinkOver";
    case Call::SyncDirectory:
      return "SyncDirectory";
  }
  return "?";
}

// The generic category lets callers compare these with std::errc, such as ENOSPC with
// std::errc::no_space_on_device. The default covers the opening calls and also Remove, Status,
// ListDirectory and CheckWritable.
std::error_code InjectedError(Call call) {
  switch (call) {
    case Call::Write:
    case Call::CloseOutput:
    case Call::CopyNew:
    case Call::CreateBeside:
    case Call::SyncDirectory:
      return {ENOSPC, std::generic_category()};
    case Call::Link:
    case Call::LinkOver:
      return {EXDEV, std::generic_category()};
    case Call::Read:
    case Call::Size:
    case Call::CloseInput:
      return {EIO, std::generic_category()};
    case Call::RenameNoReplace:
    case Call::RenameOver:
      return {EXDEV, std::generic_category()};
    default:
      return {EACCES, std::generic_category()};
  }
}

// Counts and logs the call, then judges it by the new count. With failAt_ = 3 the calls 1 and 2
// pass, 3 fails and 4 passes; if persistent, 4 fails too and failed_ is 2. FailAt does not set
// calls_ back, so n counts from the first counted call of this object.
bool FaultyFileSystem::ShouldFail(Call call) {
  // The filter comes before the count: with one kind chosen, n is the nth call of that kind, and
  // other calls do not reach the log.
  if (onlyKind_ && call != kind_) return false;
  ++calls_;
  log_.push_back(call);
  // The test for failAt_ > 0 matters when persistent_ is set: with n = 0, calls_ >= failAt_ would
  // hold for each call.
  const bool fail = failAt_ > 0 && (persistent_ ? calls_ >= failAt_ : calls_ == failAt_);
  if (fail) ++failed_;
  return fail;
}

namespace {

// Holds a reference to the file system that made it, which therefore has to outlive it. Read and
// ReadAt count as the same kind; Stamp, TimesProveUnchanged and LockExclusive pass through
// uncounted.
class FaultyInput final : public text::InputFile {
 public:
  FaultyInput(FaultyFileSystem& fs, std::unique_ptr<text::InputFile> real)
      : fs_(fs), real_(std::move(real)) {}
  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    if (fs_.ShouldFail(Call::Read)) {
      ec = InjectedError(Call::Read);
      return 0;
    }
    return real_->Read(buffer, size, ec);
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    if (fs_.ShouldFail(Call::Read)) {
      ec = InjectedError(Call::Read);
      return 0;
    }
    return real_->ReadAt(offset, buffer, size, ec);
  }
  std::error_code Close() override {
    // The real file is closed before the fault is judged, so an injected failure leaves no
    // descriptor open.
    const std::error_code closed = real_->Close();
    if (fs_.ShouldFail(Call::CloseInput)) return InjectedError(Call::CloseInput);
    return closed;
  }
  std::error_code Stamp(text::FileStamp& stamp) override { return real_->Stamp(stamp); }
  bool TimesProveUnchanged(const text::FileStamp& stamp) override {
    return real_->TimesProveUnchanged(stamp);
  }
  std::error_code LockExclusive() override { return real_->LockExclusive(); }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<text::InputFile> real_;
};

// Keeps the path beside the real file because a failed close cuts the file by name: until then the
// path must still lead to the file being written.
class FaultyOutput final : public fs::OutputFile {
 public:
  FaultyOutput(FaultyFileSystem& fs, std::unique_ptr<fs::OutputFile> real, std::string path)
      : fs_(fs), real_(std::move(real)), path_(std::move(path)) {}
  std::error_code Write(std::string_view bytes) override {
    // Of 10 bytes 5 are passed on, of a single byte none. The real result is dropped, as the
    // caller is to see the injected error.
    if (fs_.ShouldFail(Call::Write)) {
      // As a full disk does: part of the bytes arrive, then the write fails.
      real_->Write(bytes.substr(0, bytes.size() / 2));
      return InjectedError(Call::Write);
    }
    // Counts the bytes of calls passed on whole; the half written by a failing call is not added.
    written_ += bytes.size();
    return real_->Write(bytes);
  }
  std::error_code Close() override { return Closed(real_->Close()); }
  std::error_code CloseUnsynced() override { return Closed(real_->CloseUnsynced()); }

 private:
  // Takes the result of a real close that has already run, so the cut comes after the last bytes
  // are out. After writes of 4096 and 1000 bytes, written_ is 5096 and a failing close cuts the
  // file to 2548. Both ways of closing count as CloseOutput.
  std::error_code Closed(std::error_code closed) {
    if (fs_.ShouldFail(Call::CloseOutput)) {
      // The sync failed: what the disk really kept is unknown, so lose the second half.
      ::truncate(path_.c_str(), static_cast<off_t>(written_ / 2));
      return InjectedError(Call::CloseOutput);
    }
    return closed;
  }

  FaultyFileSystem& fs_;
  std::unique_ptr<fs::OutputFile> real_;
  std::string path_;
  std::size_t written_ = 0;
};

}  // namespace

bool FaultyFileSystem::IsOrdinaryFile(const std::string& path) {
  // There is no error to report here, so a failure looks like a path that is not an ordinary file.
  if (ShouldFail(Call::IsOrdinaryFile)) return false;
  return real_.IsOrdinaryFile(path);
}

std::error_code FaultyFileSystem::Size(const std::string& path, std::int64_t& size) {
  if (ShouldFail(Call::Size)) return InjectedError(Call::Size);
  return real_.Size(path, size);
}

std::error_code FaultyFileSystem::CopyNew(const std::string& from, const std::string& to) {
  // The fault strikes before the real call, so unlike a failed Write it leaves no partial copy
  // behind.
  if (ShouldFail(Call::CopyNew)) return InjectedError(Call::CopyNew);
  return real_.CopyNew(from, to);
}

std::error_code FaultyFileSystem::Remove(const std::string& path) {
  if (ShouldFail(Call::Remove)) return InjectedError(Call::Remove);
  return real_.Remove(path);
}

std::error_code FaultyFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (ShouldFail(Call::RenameNoReplace)) return InjectedError(Call::RenameNoReplace);
  return real_.RenameNoReplace(from, to);
}

std::error_code FaultyFileSystem::RenameOver(const std::string& from, const std::string& to) {
  if (ShouldFail(Call::RenameOver)) return InjectedError(Call::RenameOver);
  return real_.RenameOver(from, to);
}

std::unique_ptr<text::InputFile> FaultyFileSystem::OpenRead(const std::string& path,
                                                            std::error_code& ec) {
  if (ShouldFail(Call::OpenRead)) {
    ec = InjectedError(Call::OpenRead);
    return nullptr;
  }
  auto real = real_.OpenRead(path, ec);
  // A real failure is handed on as null, with ec as the real call left it; a wrapper around null
  // would crash at its first use.
  if (!real) return nullptr;
  return std::make_unique<FaultyInput>(*this, std::move(real));
}

std::unique_ptr<fs::OutputFile> FaultyFileSystem::CreateOrEmpty(const std::string& path,
                                                                fs::LinkPolicy links,
                                                                std::error_code& ec) {
  if (ShouldFail(Call::CreateOrEmpty)) {
    ec = InjectedError(Call::CreateOrEmpty);
    return nullptr;
  }
  auto real = real_.CreateOrEmpty(path, links, ec);
  if (!real) return nullptr;
  // The wrapper gets the path as well, for the cut on a failed close.
  return std::make_unique<FaultyOutput>(*this, std::move(real), path);
}

std::unique_ptr<fs::OutputFile> FaultyFileSystem::CreateNew(const std::string& path,
                                                            std::error_code& ec) {
  if (ShouldFail(Call::CreateNew)) {
    ec = InjectedError(Call::CreateNew);
    return nullptr;
  }
  auto real = real_.CreateNew(path, ec);
  if (!real) return nullptr;
  return std::make_unique<FaultyOutput>(*this, std::move(real), path);
}

std::unique_ptr<fs::OutputFile> FaultyFileSystem::Overwrite(const std::string& path,
                                                            std::error_code& ec) {
  if (ShouldFail(Call::Overwrite)) {
    ec = InjectedError(Call::Overwrite);
    return nullptr;
  }
  auto real = real_.Overwrite(path, ec);
  if (!real) return nullptr;
  return std::make_unique<FaultyOutput>(*this, std::move(real), path);
}

std::error_code FaultyFileSystem::ListDirectory(const std::string& directory, fs::LinkPolicy links,
                                                std::vector<fs::DirectoryEntry>& entries) {
  // On an injected failure `entries` stays as the caller passed it.
  if (ShouldFail(Call::ListDirectory)) return InjectedError(Call::ListDirectory);
  return real_.ListDirectory(directory, links, entries);
}

std::error_code FaultyFileSystem::Status(const std::string& path, fs::FileStatus& status) {
  if (ShouldFail(Call::Status)) return InjectedError(Call::Status);
  return real_.Status(path, status);
}

std::error_code FaultyFileSystem::CheckWritable(const std::string& path) {
  if (ShouldFail(Call::CheckWritable)) return InjectedError(Call::CheckWritable);
  return real_.CheckWritable(path);
}

std::unique_ptr<fs::OutputFile> FaultyFileSystem::CreateBeside(const std::string& path,
                                                               const text::InputFile* original,
                                                               bool carryAttributes,
                                                               std::string& created, bool& carried,
                                                               std::error_code& ec) {
  // On an injected failure nothing is created, and `created` and `carried` keep the caller's
  // values.
  if (ShouldFail(Call::CreateBeside)) {
    ec = InjectedError(Call::CreateBeside);
    return nullptr;
  }
  auto real = real_.CreateBeside(path, original, carryAttributes, created, carried, ec);
  if (!real) return nullptr;
  // The wrapper gets `created`, not `path`: a failed close has to cut the new file and leave the
  // one at `path` whole.
  return std::make_unique<FaultyOutput>(*this, std::move(real), created);
}

std::error_code FaultyFileSystem::Link(const std::string& existing, const std::string& name) {
  if (ShouldFail(Call::Link)) return InjectedError(Call::Link);
  return real_.Link(existing, name);
}

std::error_code FaultyFileSystem::LinkOver(const std::string& existing, const std::string& name) {
  if (ShouldFail(Call::LinkOver)) return InjectedError(Call::LinkOver);
  return real_.LinkOver(existing, name);
}

std::error_code FaultyFileSystem::SyncDirectory(const std::string& path) {
  // Only the sync is left out: the changes made in the directory before it remain visible.
  if (ShouldFail(Call::SyncDirectory)) return InjectedError(Call::SyncDirectory);
  return real_.SyncDirectory(path);
}

}  // namespace tarnwick::test
