// The one door through which the core reaches the disk, so that tests can make any call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/InputFile.h"

namespace tarnwick::fs {

// A file's access and modification times, in nanoseconds since the epoch.
struct FileTimes {
  std::int64_t accessedNs = 0, modifiedNs = 0;
};

// A file open for writing; closes itself when dropped, but only Close() tells whether every byte
// reached the disk.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes every byte or fails; a short write is a failure.
  virtual std::error_code Write(std::string_view bytes) = 0;
  // Flushes the data to the disk (fsync) and closes. A file counts as written only when this
  // succeeds.
  virtual std::error_code Close() = 0;
  // Closes without waiting for the disk: the bytes count as written only once a later flush that
  // covers the file (FileSystemFlush::Sync, or SyncFile) has succeeded.
  virtual std::error_code CloseUnsynced() { return Close(); }
  // Gives the file these times when it is closed, after its last byte and before its sync, so that
  // new contents keep the dates of the old (tarnwick-cli -k). Where the file system keeps no
  // times, or the user may not set them, the file keeps its own.
  virtual void KeepTimesAtClose(const FileTimes& times) { (void)times; }
};

// One flush for the new contents of many files. It watches the file system that holds a
// directory from the moment it is made, and Sync() makes every file's data and every entry on
// that file system durable at once (syncfs); it fails when any write to the file system failed
// since the watch began, so it is made before the first of the files it covers is written.
class FileSystemFlush {
 public:
  virtual ~FileSystemFlush() = default;
  virtual std::error_code Sync() = 0;
  // False where Sync() would answer without making the files durable (a FUSE mount): there each
  // file is synced through the descriptor it was written through, as it is closed.
  virtual bool Whole() const { return true; }
};

struct DirectoryEntry {
  std::string name;
  bool ordinaryFile = false;  // a regular file (after following a symbolic link)
  bool directory = false;     // a directory itself, not a symbolic link to one
  bool symbolicLink = false;  // the entry itself is a symbolic link
};

enum class LinkPolicy { Follow, Refuse };

struct FileStatus {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  bool symbolicLink = false;  // the path itself is a link; the fields above describe its target
  bool directory = false;     // what the path leads to is a directory
  bool regular = false;       // what the path leads to is a regular file
  std::uint32_t owner = 0;    // the user who owns what the path leads to
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // mtime, in nanoseconds
  std::int64_t changedNs = 0;   // ctime, in nanoseconds: moves with every change, names included
  std::string target;           // for a link: the path of its target, resolved when it was asked
  FileTimes times;              // of what the path leads to

  bool SameFile(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
  // What the file, open, would say of itself (text::InputFile::Stamp), told by its name.
  text::FileStamp Stamp() const { return {device, inode, size, modifiedNs, changedNs}; }
};

// A name a listing leaves out, as file managers do: one that starts with ".". Such a file is never
// an ordinary file here.
inline bool IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

// What a hidden file of ours holds, told by its name ".NAME.tarnwick-KIND-XXXXXX", so that what
// a killed run leaves behind can be told apart after the run is gone.
enum class HiddenKind {
  New,        // "new": the new contents of NAME, not yet in its place
  Old,        // "old": a whole, synced copy of NAME's old bytes while NAME is written over in place
  Temporary,  // "tmp": a second name or a copy on its way to another name (a backup)
  Journal,    // "log": the header files a batch creates, with their bytes, until they are durable
};

// A directory held open by FileSystem::HoldDirectory; dropping the last hold lets it go.
class DirectoryHold {
 public:
  virtual ~DirectoryHold() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Holds the directory of `path` open from now on: until the hold goes, every call on a name in
  // it (a path whose directory, as DirectoryOf reads it, is that one) is made relative to its
  // descriptor, so that a directory on the way to it swapped for a link meanwhile cannot redirect
  // the call. Holds of one directory share its descriptor: EAGAIN when it is held already and the
  // path now leads to another directory.
  virtual std::unique_ptr<DirectoryHold> HoldDirectory(const std::string& path,
                                                       std::error_code& ec) = 0;
  // Holds a directory of a tree that a walk goes through, so that whatever changes in the tree
  // meanwhile, nothing the walk does leaves it. With an empty `parent`, `path` is the tree's root,
  // opened as it stands (a link is followed: the root was given by name). Otherwise `path` is the
  // name of a directory in `parent`, which must be held this way, and is opened relative to that
  // descriptor without following a symbolic link (openat2 with RESOLVE_BENEATH and
  // RESOLVE_NO_SYMLINKS where the kernel has it, O_NOFOLLOW otherwise): a link there fails
  // (ENOTDIR, ELOOP). Until the hold goes, every call on a name in the directory goes through the
  // descriptor, however long its path, and follows no symbolic link (Status and the opens fail
  // with ELOOP); HoldDirectory of a file in it shares the hold. `status` gets the directory's
  // device and inode. EAGAIN when `path` is held already as another directory.
  virtual std::unique_ptr<DirectoryHold> HoldTreeDirectory(const std::string& parent,
                                                           const std::string& path,
                                                           FileStatus& status,
                                                           std::error_code& ec) = 0;

  // True for a regular file (a symbolic link to one counts) whose name does not start with ".":
  // directories, devices and hidden files are not ordinary files. Any failure counts as "no".
  virtual bool IsOrdinaryFile(const std::string& path) = 0;
  virtual std::error_code Size(const std::string& path, std::int64_t& size) = 0;
  // Copies `from` byte for byte to the new file `to`, which must not exist yet, keeping the owner,
  // mode, ACL, extended attributes and modification time wherever the file system holds them and
  // the user may give them. The copy is synced to the disk and its size checked against the
  // source before this returns success; on failure nothing of `to` is left behind. `from` is the
  // file a rewrite took: a link put in its place since is not followed (ELOOP).
  virtual std::error_code CopyNew(const std::string& from, const std::string& to) = 0;
  virtual std::error_code Remove(const std::string& path) = 0;
  // Renames, failing with EEXIST instead of replacing an existing entry of any kind. Where the file
  // system cannot refuse in the rename, a hard link and an unlink do it; where it has no links
  // either, an empty file created exclusively under `to` holds the name and the rename replaces
  // it (after a crash in between, that empty file is what remains under `to`).
  virtual std::error_code RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Renames in one step, replacing `to`: there is no moment at which `to` is missing.
  virtual std::error_code RenameOver(const std::string& from, const std::string& to) = 0;
  virtual std::unique_ptr<text::InputFile> OpenRead(const std::string& path,
                                                    std::error_code& ec) = 0;
  // Opens `path` for writing, creating it or emptying it. The file is emptied only when the open
  // succeeds. With LinkPolicy::Refuse a symbolic link is never followed (the open fails), the open
  // never blocks, and only a regular file with a single name is emptied: anything else (a FIFO, a
  // device, a hard link that would carry the bytes into another file) fails with EEXIST.
  virtual std::unique_ptr<OutputFile> CreateOrEmpty(const std::string& path, LinkPolicy links,
                                                    std::error_code& ec) = 0;
  // Creates `path`, which must not exist (EEXIST for any entry there, a symbolic link included),
  // for writing: a file made here and now is a regular file of one name, and empty.
  virtual std::unique_ptr<OutputFile> CreateNew(const std::string& path, std::error_code& ec) {
    (void)path;
    ec = std::make_error_code(std::errc::function_not_supported);
    return nullptr;
  }
  // Opens an existing file to write its new contents from the start. The old bytes are written
  // over rather than freed first, which saves the file system a free and a fresh allocation of
  // every block; Close() cuts off whatever old bytes remain beyond the new ones.
  virtual std::unique_ptr<OutputFile> Overwrite(const std::string& path, std::error_code& ec) = 0;

  // What a rewrite must know of `path` before it decides how to replace it: the file it leads to
  // (device, inode, links) and whether the path itself is a symbolic link.
  virtual std::error_code Status(const std::string& path, FileStatus& status) = 0;
  // What `path` itself is, without following a link at its end (opened with O_NOFOLLOW, so a
  // link fails with ELOOP): what recovery looks at before it trusts a hidden file. A file system
  // that cannot tell proves nothing.
  virtual std::error_code Inspect(const std::string& path, FileStatus& status) {
    (void)path;
    (void)status;
    return std::make_error_code(std::errc::function_not_supported);
  }
  // Fails (EACCES, EROFS, ...) when this user may not write the file.
  virtual std::error_code CheckWritable(const std::string& path) = 0;
  // Creates a new hidden file in the directory of `path`, exclusively, and names it in `created`.
  // With `carryAttributes` the file takes the owner, group, mode, ACL, extended attributes, inode
  // flags and capability of the file at `path` (never of what a link put there since leads to)
  // when it is closed, after its data and before its
  // sync, and `carried` is then set to whether it has them all, judged by what the new file got
  // (another user's file, say, cannot be given; a FAT mount gives every file the same anyway).
  // `carried` must outlive the file; it is false until the file closed well. Without
  // `carryAttributes` the file is the user's own with mode 0600.
  // `original`, when given, is the file at `path` as OpenRead opened it, already found to be the
  // file the caller took: its identity and attributes are then read through its descriptor rather
  // than by looking `path` up again (in a directory of a million names each look-up costs), and
  // it must stay open until the new file is closed.
  virtual std::unique_ptr<OutputFile> CreateBeside(const std::string& path,
                                                   const text::InputFile* original,
                                                   bool carryAttributes, std::string& created,
                                                   bool& carried, std::error_code& ec) = 0;
  // Gives the file `existing` the further name `name`, which must not exist (EEXIST). A file system
  // without hard links answers so (see IsLinkRefusal), at once when its directory said so before.
  virtual std::error_code Link(const std::string& existing, const std::string& name) = 0;
  // Gives the file `existing` the name `name` in place of whatever had it, in one step: there is
  // no moment at which `name` is missing.
  virtual std::error_code LinkOver(const std::string& existing, const std::string& name) = 0;
  // Makes the entries of the directory that holds `path` durable (after renames and links).
  virtual std::error_code SyncDirectory(const std::string& path) = 0;
  // Watches the file system that holds the directory of `path`, for one flush of many files.
  virtual std::unique_ptr<FileSystemFlush> WatchFileSystem(const std::string& path,
                                                           std::error_code& ec) = 0;
  // Makes the data of the file `path` durable (fsync), where a file system is not flushed whole.
  virtual std::error_code SyncFile(const std::string& path) = 0;
  // The entries of a directory in the order the directory gives them, without "." and "..".
  // With LinkPolicy::Refuse a `directory` that is a symbolic link is not listed (ELOOP).
  virtual std::error_code ListDirectory(const std::string& directory, LinkPolicy links,
                                        std::vector<DirectoryEntry>& entries) = 0;
  // The same, entry by entry as they are read, for a directory too large to hold as a list (an
  // archive of a million files): nothing of an entry stays held after `each` returns.
  virtual std::error_code EachDirectoryEntry(
      const std::string& directory, LinkPolicy links,
      const std::function<void(const DirectoryEntry&)>& each) {
    std::vector<DirectoryEntry> entries;
    const std::error_code ec = ListDirectory(directory, links, entries);
    for (const DirectoryEntry& entry : entries) each(entry);
    return ec;
  }
  virtual std::string CurrentDirectory() = 0;
  // Removes `path`, a hidden file that a stopped run left behind, unless a live run holds it or
  // the file `owner` that it belongs to (empty when not known): then `held` is set and nothing
  // is removed.
  virtual std::error_code RemoveLeftover(const std::string& path, const std::string& owner,
                                         bool& held) = 0;

  // A hidden name of `kind` beside `path` that records `identity`, another one each time it is
  // asked (see WithHiddenNameBeside). Whether the name is free only making the file tells.
  virtual std::string NewHiddenName(std::string_view path, HiddenKind kind,
                                    std::uint64_t identity) = 0;
  // Runs `make` with one hidden name of `kind` beside `path` after another until it succeeds or
  // fails with something else than EEXIST (a name someone else has taken), and leaves the last
  // name tried in `name`. The name records `identity`, the inode of the file the hidden file is
  // made for (0 for none): a later run trusts it only for the file that still has that inode.
  std::error_code WithHiddenNameBeside(
      std::string_view path, HiddenKind kind, std::uint64_t identity, std::string& name,
      const std::function<std::error_code(const std::string&)>& make);
};

// True when a link failed because this file system, or this pair of directories, cannot have it
// (EPERM, EOPNOTSUPP, ENOSYS, EXDEV, EMLINK), rather than because of a failing disk or a taken
// name.
bool IsLinkRefusal(const std::error_code& ec);

// The NAME part of the hidden files of the file named `fileName`: the name itself, or for a name
// too long to carry a suffix its start and a hash of the whole.
std::string HiddenOwnerPart(std::string_view fileName);

struct HiddenFile {
  std::string owner;  // the NAME part
  HiddenKind kind = HiddenKind::New;
  bool shortened = false;      // the owner's name was too long: the part is no file name
  std::uint64_t identity = 0;  // the inode of the file it was made for; 0 when it names none
};
// What a directory entry's name says it is, when it is one of ours:
// ".NAME.tarnwick-KIND-IDENTITY-XXXXXX", IDENTITY in base 36. A name of the older form without
// IDENTITY is still recognised, with identity 0, so that it is named rather than passed over.
bool ParseHiddenName(std::string_view name, HiddenFile& file);

}  // namespace tarnwick::fs
