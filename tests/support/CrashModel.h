// The crash model: a run's changes to the disk recorded call by call, and every state a power cut
// after any of those calls may leave, laid out as real files to recover and to check.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/Syscalls.h"

namespace tarnwick::test {

// One entry of a directory as the model sees it: a file (by the model's own number for its inode,
// so that a number the kernel hands out again is not taken for the old file) or a symbolic link.
struct ModelEntry {
  bool symbolicLink = false;
  std::uint64_t file = 0;
  std::string target;  // of a symbolic link, as the link holds it
  bool operator==(const ModelEntry&) const = default;
};

// A directory tree: directories by their path relative to the root ("" is the root itself).
struct ModelTree {
  std::map<std::string, std::map<std::string, ModelEntry>> directories;
  std::map<std::uint64_t, std::string> files;  // the bytes of each file
};

// The model's numbers of files by the kernel's inode numbers they had while a run was recorded.
// The hidden files of a run record the inode of the file they are for in their names: a state
// laid out anew gives every file a new inode, and those names are made to record it instead, as
// the names a power cut leaves record the inodes it leaves.
using Identities = std::map<std::uint64_t, std::uint64_t>;

// One change a run made, as the kernel saw it. Paths are relative to the recorded root.
struct DiskOp {
  enum class Kind {
    Create,
    Write,
    Truncate,
    SyncFile,
    Link,
    Rename,
    Unlink,
    SyncDirectory,
    SyncAll
  };
  Kind kind = Kind::Write;
  std::uint64_t file = 0;               // the file created, written, cut, synced or given a name
  std::string directory, name;          // the entry created, linked, unlinked or renamed to
  std::string fromDirectory, fromName;  // Rename: the entry it was
  std::int64_t offset = 0;              // Write: where the bytes go; Truncate: the new size
  std::string bytes;                    // Write: the bytes
  std::string Describe() const;
};

// Its table passes every call on to `inner`, and records each call under `root` that changes what
// is on the disk: a run on a file system built on Table() (which must go before the recorder
// does) is recorded. Calls named in Refuse() fail with their errno instead, unrecorded, as a file
// system that lacks the feature answers.
class CrashRecorder {
 public:
  explicit CrashRecorder(const std::string& root, const fs::Syscalls& inner = fs::KernelSyscalls());
  ~CrashRecorder();
  CrashRecorder(const CrashRecorder&) = delete;
  CrashRecorder& operator=(const CrashRecorder&) = delete;

  const fs::Syscalls& Table() const;

  // The tree as it is now, taken as durable: the state before the recorded run.
  const ModelTree& Before() const;
  // "link", "rename", "renameat2", "fsync-directory", "syncfs", "fchmod", "fchown", "fsetxattr"
  // fail.
  void Refuse(const std::string& call, int error);
  const std::vector<DiskOp>& Ops() const;
  // The kernel's inode numbers of the recorded files, each with the model's number for it.
  const Identities& InodeNumbers() const;
  // Renames (renameat) onto a file that a descriptor of this process held open meanwhile: on a
  // FUSE-like medium (libfuse's high-level layer: ntfs-3g, exfat-fuse, fusefat) each one is split
  // in two, the target moved to ".fuse_hidden…" first, and a power cut between leaves the name
  // missing. The rename is still made, and recorded, as one.
  long HeldOpenRenames() const;

  struct Recording;

 private:
  std::unique_ptr<Recording> recording_;
  fs::Syscalls table_;
};

// Reads the tree under `root` (regular files, symbolic links and directories) into the model.
ModelTree ReadTree(const std::string& root);

// For every prefix of `ops` (the empty one and the whole run included), each distinct state a
// power cut right after that prefix may leave: data written to a file since its last sync may be
// missing or present only in part, and each change of a directory's entries (a creation, link,
// rename or unlink) since that directory's last sync may be undone, any of them independently
// of the others. Each state is laid out under a new directory, and `visit` gets its path, a
// description of how it came about, and a way to lay the same state out again under another
// directory (to record what a recovery does to it). Returns the number of distinct states.
using CrashVisit =
    std::function<void(const std::string& root, const std::string& description,
                       const std::function<void(const std::string& root)>& layOutAgain)>;
long ForEachCrashState(const ModelTree& before, const std::vector<DiskOp>& ops,
                       const CrashVisit& visit, const Identities& identities = {});

// For every prefix of `ops`, the state a kill -9 right after it leaves: every change made so far
// is there (the kernel still has it), none of them torn. `visit` as above.
long ForEachKillState(const ModelTree& before, const std::vector<DiskOp>& ops,
                      const CrashVisit& visit, const Identities& identities = {});

}  // namespace tarnwick::test
