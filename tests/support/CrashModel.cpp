/*
 * Wraps a table of system calls so that changes and flushes beneath a root directory are logged as
 * DiskOps, then replays that log on an in-memory ModelTree to build the trees an interrupted run
 * could leave behind. The recorder numbers the files of the starting tree when it is constructed,
 * so it must exist before the run makes its first change. Its starting tree, its ops and its inode
 * numbers are the input of the two explorers. Replay keeps what is durable apart from what is
 * merely done: a kill shows the second, a power cut the first plus some choice of the pending
 * changes. Each distinct state is laid out in a fresh directory and handed to the visitor.
 */
#include "support/CrashModel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

#include "fs/FileSystem.h"
#include "fs/Syscalls.h"
#include "support/TempDir.h"

namespace tarnwick::test {

std::string DiskOp::Describe() const {
  // The root directory has the empty name in the model, so its entries are shown without a slash:
  // "" and "a.txt" give "a.txt", "d" and "a.txt" give "d/a.txt".
  const auto at = [](const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
  };
  switch (kind) {
    case Kind::Create:
      return "create " + at(directory, name) + " (file " + std::to_string(file) + ")";
    case Kind::Write:
      return "write " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
             " into file " + std::to_string(file);
    case Kind::Truncate:
      return "cut file " + std::to_string(file) + " to " + std::to_string(offset) + " bytes";
    case Kind::SyncFile:
      return "fsync file " + std::to_string(file);
    case Kind::Link:
      return "link " + at(fromDirectory, fromName) + " to " + at(directory, name);
    case Kind::Rename:
      return "rename " + at(fromDirectory, fromName) + " to " + at(directory, name);
    case Kind::Unlink:
      return "unlink " + at(directory, name);
    case Kind::SyncDirectory:
      return "fsync directory \"" + directory + "\"";
    case Kind::SyncAll:
      return "syncfs";
  }
  return "?";
}

// ---- Recording -----------------------------------------------------------------------------

struct CrashRecorder::Recording {
  std::string root;  // canonical, without a trailing "/"
  fs::Syscalls inner;
  // The refusal's name to the errno it reports. The names are those passed to Refused, which are
  // not always the names of the table's members.
  std::map<std::string, int> refused;
  std::vector<DiskOp> ops;
  // Read before the first recorded call and numbered from the same ids and nextId as the ops, so
  // an op on a file that was already there names the same file number as this tree.
  ModelTree before;
  Identities ids;  // the kernel's inode numbers to the model's file numbers
  // Starts at 1 and only grows, so a number stays with one file even when the kernel gives a
  // deleted file's inode number to a new one.
  std::uint64_t nextId = 1;
  std::map<int, std::uint64_t> files;      // open descriptors of files under the root
  std::map<int, std::string> directories;  // open descriptors of directories under the root
  long heldOpenRenames = 0;                // renames onto a file one of the open descriptors holds
  // A big file's new contents are written on a thread of their own while the run goes on.
  std::mutex mutex;
};

namespace {

using Recording = CrashRecorder::Recording;

// The path below the root, the empty string for the root itself, nothing for a path outside it.
// With the root "/tmp/x", "/tmp/x/a/b" gives "a/b", while "/tmp/xy" gives nothing because the
// character after the prefix must be a slash.
std::optional<std::string> Relative(Recording& r, const std::string& canonical) {
  const std::string& root = r.root;
  if (canonical == root) return std::string();
  if (canonical.size() > root.size() && canonical.compare(0, root.size(), root) == 0 &&
      canonical[root.size()] == '/') {
    return canonical.substr(root.size() + 1);
  }
  return std::nullopt;
}

// Symbolic links have to be resolved first, since Relative compares text with a canonical root.
// The path must exist: realpath fails otherwise and the result is empty.
std::optional<std::string> CanonicalRelative(Recording& r, const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return Relative(r, resolved);
}

// The directory (relative to the root) and the name of an entry, when it lies under the root.
std::optional<std::pair<std::string, std::string>> Locate(Recording& r, const char* path) {
  // Only the parent is resolved, not the last name. That name may not exist yet (a create, the
  // target of a rename), and if it is a symbolic link, the entry meant is the link and not what it
  // points to.
  std::string full = path;
  if (full.empty()) return std::nullopt;
  if (full.front() != '/') full = std::filesystem::current_path().string() + "/" + full;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  const auto slash = full.rfind('/');
  // The path starts with a slash by now, so rfind finds one. For "/a" it is at 0 and the parent
  // would come out empty; it has to be "/".
  const std::string parent = slash == 0 ? "/" : full.substr(0, slash);
  auto dir = CanonicalRelative(r, parent);
  if (!dir) return std::nullopt;
  return std::make_pair(*dir, full.substr(slash + 1));
}

// A name relative to a directory descriptor as a path: the kernel's own name of that directory
// then tells where it is now.
std::string PathOf(int directory, const char* name) {
  // The same rule the kernel follows: an absolute name ignores the directory descriptor, and
  // AT_FDCWD means the working directory, which Locate puts in front.
  if (directory == AT_FDCWD || name[0] == '/') return name;
  return "/proc/self/fd/" + std::to_string(directory) + "/" + name;
}

// The number of an inode, handed out on first sight. The 0 is a placeholder that is replaced at
// once when the inode is new; a known inode keeps its number.
std::uint64_t IdOf(Recording& r, ino_t inode) {
  auto [it, added] = r.ids.emplace(inode, 0);
  if (added) it->second = r.nextId++;
  return it->second;
}

// Sets errno as a failing system call would, so the caller need only return -1. A refusal stays in
// force for later calls of the same name, and the real call is not made.
bool Refused(Recording& r, const char* call) {
  const auto it = r.refused.find(call);
  if (it == r.refused.end()) return false;
  errno = it->second;
  return true;
}

// Callers hold the mutex from before the real call until the op is appended, so the order of ops
// is the order in which the calls took effect.
void Record(Recording& r, DiskOp op) { r.ops.push_back(std::move(op)); }

void Forget(Recording& r, int fd) {
  r.files.erase(fd);
  r.directories.erase(fd);
}

// Logs a creation or a cut and remembers which file or directory the descriptor stands for, which
// is how the later calls on a bare descriptor find their file number or directory name.
int RecordedOpen(Recording& r, int directory, const char* name, int flags, mode_t mode) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  const std::string named = PathOf(directory, name);
  const char* path = named.c_str();
  const auto where = Locate(r, path);
  struct stat st {};
  // Has to be asked before the open: with O_CREAT the name exists afterwards in either case, and a
  // new file could not be told from an old one.
  const bool existed = ::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int fd = r.inner.openat(directory, name, flags, mode);
  if (fd < 0) return fd;
  // A number handed out again: whatever it was before (a directory closed by closedir, say) is
  // gone.
  Forget(r, fd);
  if (::fstat(fd, &st) != 0) return fd;
  if (S_ISDIR(st.st_mode)) {
    // Kept as the path relative to the root, empty for the root itself, so that an fsync of this
    // descriptor can say which directory's entries became durable.
    if (auto dir = CanonicalRelative(r, path)) r.directories[fd] = *dir;
    return fd;
  }
  if (!where || !S_ISREG(st.st_mode)) return fd;
  std::uint64_t id = 0;
  if ((flags & O_CREAT) && !existed) {
    // A fresh number replaces whatever this inode number stood for. The kernel may reuse the inode
    // of a deleted file, and IdOf would then return the dead file's number and mix the contents of
    // two files.
    id = r.nextId++;
    r.ids[st.st_ino] = id;
    DiskOp op;
    op.kind = DiskOp::Kind::Create;
    op.file = id;
    op.directory = where->first;
    op.name = where->second;
    Record(r, op);
  } else {
    id = IdOf(r, st.st_ino);
  }
  r.files[fd] = id;
  // A file just created is empty and needs no cut, and a descriptor open for reading only is not
  // taken to cut anything.
  if ((flags & O_TRUNC) && existed && (flags & O_ACCMODE) != O_RDONLY) {
    DiskOp op;
    op.kind = DiskOp::Kind::Truncate;
    op.file = id;
    Record(r, op);
  }
  return fd;
}

int RecordedClose(Recording& r, int fd) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  // Forgotten whatever close returns: Linux releases the descriptor even when close reports an I/O
  // error, and the number may be handed out again.
  Forget(r, fd);
  return r.inner.close(fd);
}

void RecordWrite(Recording& r, std::uint64_t file, off_t offset, std::string bytes) {
  DiskOp op;
  op.kind = DiskOp::Kind::Write;
  op.file = file;
  op.offset = offset;
  op.bytes = std::move(bytes);
  Record(r, std::move(op));
}

ssize_t RecordedWrite(Recording& r, int fd, const void* buffer, std::size_t size) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto it = r.files.find(fd);
  // Taken before the write, which moves the position. Only the bytes the call reports as written
  // are logged: a write of 10 bytes that returns 4 records 4 bytes at this offset, and the
  // caller's next write records the rest.
  const off_t offset = ::lseek(fd, 0, SEEK_CUR);
  const ssize_t n = r.inner.write(fd, buffer, size);
  if (n > 0 && it != r.files.end()) {
    RecordWrite(r, it->second, offset,
                std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(n)));
  }
  return n;
}

ssize_t RecordedCopy(Recording& r, int in, int out, std::size_t size) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto it = r.files.find(out);
  // Both positions are needed from before the copy, which advances them: `from` to read the copied
  // bytes again, `to` as the offset of the logged write.
  const off_t from = ::lseek(in, 0, SEEK_CUR), to = ::lseek(out, 0, SEEK_CUR);
  const ssize_t n = r.inner.copyFileRange(in, out, size);
  if (n > 0 && it != r.files.end()) {
    // The output is open for writing only: the bytes are read back from the input.
    std::string bytes(static_cast<std::size_t>(n), '\0');
    // pread leaves the input's position where the copy put it, so the run does not notice. A short
    // read throws, since a write logged with wrong bytes would make every later state of that file
    // wrong.
    if (::pread(in, bytes.data(), bytes.size(), from) != n) {
      throw std::runtime_error("cannot read back copied bytes");
    }
    RecordWrite(r, it->second, to, std::move(bytes));
  }
  return n;
}

// Logged only after the real fsync succeeded, because Replay makes everything pending for that
// file or directory durable at this op. A descriptor in neither map is flushed but leaves no op.
int RecordedSync(Recording& r, int fd) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  const auto dir = r.directories.find(fd);
  // Refusal applies to directories under the root alone; the fsync of a file goes through even
  // while "fsync-directory" is refused, as on a medium that cannot flush directories.
  if (dir != r.directories.end() && Refused(r, "fsync-directory")) return -1;
  const int result = r.inner.fsync(fd);
  if (result != 0) return result;
  DiskOp op;
  if (dir != r.directories.end()) {
    op.kind = DiskOp::Kind::SyncDirectory;
    op.directory = dir->second;
    Record(r, op);
  } else if (const auto file = r.files.find(fd); file != r.files.end()) {
    op.kind = DiskOp::Kind::SyncFile;
    op.file = file->second;
    Record(r, op);
  }
  return result;
}

int RecordedTruncate(Recording& r, int fd, off_t size) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  const int result = r.inner.ftruncate(fd, size);
  const auto it = r.files.find(fd);
  if (result == 0 && it != r.files.end()) {
    DiskOp op;
    op.kind = DiskOp::Kind::Truncate;
    op.file = it->second;
    // The new size travels in `offset`. It may also be larger than the old one, and ApplyData then
    // fills up with zeros.
    op.offset = size;
    Record(r, op);
  }
  return result;
}

// A change of names: `from` (if any) and `to` under the root, recorded once the call succeeded.
// The high-level FUSE layer splits a rename onto a file that some process holds open in two (the
// target to ".fuse_hidden…", then the new name): on such a medium it is a fault.
void CountHeldOpenTarget(Recording& r, int toDirectory, const char* to) {
  // Runs before the rename, while the target's name still leads to the old inode. The lock is
  // released on return, because RecordedNames takes the same mutex next and a std::mutex cannot be
  // locked twice by one thread.
  const std::lock_guard<std::mutex> hold(r.mutex);
  struct stat st {};
  if (::fstatat(toDirectory, to, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  const auto id = r.ids.find(st.st_ino);
  if (id == r.ids.end()) return;
  for (const auto& [fd, file] : r.files) {
    // One rename counts once, however many descriptors hold the target.
    if (file == id->second) {
      ++r.heldOpenRenames;
      return;
    }
  }
}

// Shared by link and both renames: `call` is the name under which it can be refused, `real` the
// inner call. A refusal comes first and leaves the tree untouched. Nothing is logged unless both
// names lie under the root.
int RecordedNames(Recording& r, DiskOp::Kind kind, const char* call, int fromDirectory,
                  const char* from, int toDirectory, const char* to,
                  const std::function<int(int, const char*, int, const char*)>& real) {
  const std::lock_guard<std::mutex> hold(r.mutex);
  if (Refused(r, call)) return -1;
  // Looked up before the real call, so that no further system call can overwrite the errno of one
  // that fails.
  const auto source = Locate(r, PathOf(fromDirectory, from).c_str()),
             target = Locate(r, PathOf(toDirectory, to).c_str());
  const int result = real(fromDirectory, from, toDirectory, to);
  if (result != 0 || !source || !target) return result;
  DiskOp op;
  op.kind = kind;
  op.fromDirectory = source->first;
  op.fromName = source->second;
  op.directory = target->first;
  op.name = target->second;
  Record(r, op);
  return result;
}

// Keys directories by their path relative to the root. Names of one inode share a file number,
// which keeps hard links visible as such. Sockets, pipes and other special files are left out, and
// a directory is not an entry of its parent but a key of its own.
ModelTree ReadTreeNumbering(const std::string& root, Identities& ids, std::uint64_t& nextId) {
  ModelTree tree;
  // The subscript alone creates the key, so that an empty root is still a directory of the tree;
  // the same is done below for each directory found.
  tree.directories[""];
  namespace sfs = std::filesystem;
  for (auto it = sfs::recursive_directory_iterator(root); it != sfs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().string();
    const std::string relative = path.substr(root.size() + 1);
    const auto slash = relative.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : relative.substr(0, slash);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    if (S_ISDIR(st.st_mode)) {
      tree.directories[relative];
      continue;
    }
    ModelEntry entry;
    if (S_ISLNK(st.st_mode)) {
      entry.symbolicLink = true;
      entry.target = sfs::read_symlink(it->path()).string();
    } else if (S_ISREG(st.st_mode)) {
      auto [known, added] = ids.emplace(st.st_ino, 0);
      if (added) known->second = nextId++;
      entry.file = known->second;
      tree.files[entry.file] = ReadFile(path);
    } else {
      continue;
    }
    tree.directories[dir][name] = entry;
  }
  return tree;
}

}  // namespace

// The root must come without a trailing slash, since its length plus one is cut from each path:
// with "/tmp/x/" the entry "/tmp/x/ab" would become "b". The numbers follow the order of reading,
// so those of two calls need not agree.
ModelTree ReadTree(const std::string& root) {
  Identities ids;
  std::uint64_t nextId = 1;
  return ReadTreeNumbering(root, ids, nextId);
}

// Every call of the table that changes or flushes what is on the disk must be recorded below; a
// call added to the table (a flush of many files at once, an exchange of two names) makes this
// fail until the recorder knows it. The open beneath a directory only ever opens directories to
// hold them (O_PATH), which changes nothing.
static_assert(sizeof(fs::Syscalls) == 33 * sizeof(fs::Syscalls::close),
              "a new system call: record it in the crash model if it changes or flushes the disk");

CrashRecorder::CrashRecorder(const std::string& root, const fs::Syscalls& inner)
    : recording_(std::make_unique<Recording>()) {
  Recording& r = *recording_;
  // Canonical because Relative compares it with what realpath returns. It must be set before the
  // tree is read and before the table is used.
  r.root = std::filesystem::canonical(root).string();
  r.before = ReadTreeNumbering(r.root, r.ids, r.nextId);
  r.inner = inner;
  // Everything not named here reads, or changes only what a power cut cannot tear (owners and
  // modes are not the bytes this model is about); it passes through unchanged.
  fs::Syscalls& table = table_;
  table = inner;
  // The functions hold a reference to the Recording, which lives on the heap and belongs to the
  // recorder. The table and copies of it may therefore be used only while the recorder lives.
  table.openat = [&r](int directory, const char* name, int flags, mode_t mode) {
    return RecordedOpen(r, directory, name, flags, mode);
  };
  table.close = [&r](int fd) { return RecordedClose(r, fd); };
  table.write = [&r](int fd, const void* buffer, std::size_t size) {
    return RecordedWrite(r, fd, buffer, size);
  };
  table.copyFileRange = [&r](int in, int out, std::size_t size) {
    return RecordedCopy(r, in, out, size);
  };
  table.fsync = [&r](int fd) { return RecordedSync(r, fd); };
  table.ftruncate = [&r](int fd, off_t size) { return RecordedTruncate(r, fd, size); };
  table.linkat = [&r](int fromDirectory, const char* from, int toDirectory, const char* to) {
    return RecordedNames(r, DiskOp::Kind::Link, "link", fromDirectory, from, toDirectory, to,
                         r.inner.linkat);
  };
  table.renameat = [&r](int fromDirectory, const char* from, int toDirectory, const char* to) {
    CountHeldOpenTarget(r, toDirectory, to);
    return RecordedNames(r, DiskOp::Kind::Rename, "rename", fromDirectory, from, toDirectory, to,
                         r.inner.renameat);
  };
  // Logged as an ordinary rename but refused under its own name, so a test can refuse this call
  // and let the plain rename work. A held target is not counted here: the call fails when the
  // target exists.
  table.renameNoReplaceAt = [&r](int fromDirectory, const char* from, int toDirectory,
                                 const char* to) {
    return RecordedNames(r, DiskOp::Kind::Rename, "renameat2", fromDirectory, from, toDirectory, to,
                         r.inner.renameNoReplaceAt);
  };
  table.unlinkat = [&r](int directory, const char* name, int flags) {
    const std::lock_guard<std::mutex> hold(r.mutex);
    const auto where = Locate(r, PathOf(directory, name).c_str());
    const int result = r.inner.unlinkat(directory, name, flags);
    if (result == 0 && where) {
      DiskOp op;
      op.kind = DiskOp::Kind::Unlink;
      op.directory = where->first;
      op.name = where->second;
      Record(r, op);
    }
    return result;
  };
  // One flush of the whole file system: every file's data and every directory's entries.
  table.syncfs = [&r](int fd) {
    const std::lock_guard<std::mutex> hold(r.mutex);
    if (Refused(r, "syncfs")) return -1;
    const int result = r.inner.syncfs(fd);
    if (result == 0) {
      DiskOp op;
      op.kind = DiskOp::Kind::SyncAll;
      Record(r, op);
    }
    return result;
  };
  table.closedir = [&r](DIR* dir) {
    const std::lock_guard<std::mutex> hold(r.mutex);
    // The descriptor has to be asked for before closedir frees the stream. A directory closed this
    // way does not pass through the table's close.
    Forget(r, ::dirfd(dir));
    return r.inner.closedir(dir);
  };
  // This call and the two after it are not logged, only made refusable.
  table.fchmod = [&r](int fd, mode_t mode) {
    return Refused(r, "fchmod") ? -1 : r.inner.fchmod(fd, mode);
  };
  table.fchown = [&r](int fd, uid_t owner, gid_t group) {
    return Refused(r, "fchown") ? -1 : r.inner.fchown(fd, owner, group);
  };
  table.fsetxattr = [&r](int fd, const char* name, const void* value, std::size_t size, int flags) {
    return Refused(r, "fsetxattr") ? -1 : r.inner.fsetxattr(fd, name, value, size, flags);
  };
}

CrashRecorder::~CrashRecorder() = default;

const fs::Syscalls& CrashRecorder::Table() const { return table_; }
const ModelTree& CrashRecorder::Before() const { return recording_->before; }
// Holds from the next call on and replaces an earlier error for the same name. The names that have
// an effect are "link", "rename", "renameat2", "fsync-directory", "syncfs", "fchmod", "fchown" and
// "fsetxattr"; others are stored and never looked up.
void CrashRecorder::Refuse(const std::string& call, int error) {
  recording_->refused[call] = error;
}
const std::vector<DiskOp>& CrashRecorder::Ops() const { return recording_->ops; }
const Identities& CrashRecorder::InodeNumbers() const { return recording_->ids; }
long CrashRecorder::HeldOpenRenames() const { return recording_->heldOpenRenames; }

// ---- Exploring -------------------------------------------------------------------------------

namespace {

// A change of one directory's entries not yet made durable: each name set (or removed) together.
struct EntryChange {
  // A name without an entry is removed. A rename inside one directory puts both its names here, so
  // a state has either the whole rename or nothing of it.
  std::vector<std::pair<std::string, std::optional<ModelEntry>>> names;
  std::string description;
};

// How much of a file's unsynced data a state holds: the first `whole` changes, and of the next
// one `part` (a torn write: its first half, or its size without its bytes, as when the size
// reached the disk before the data).
struct DataChoice {
  // Also the index of the change that `part` tears, so a choice with a part needs `whole` to be
  // less than the number of pending changes.
  std::size_t whole = 0;
  enum class Part { None, FirstHalf, Zeros } part = Part::None;
};

// Writing "abc" at offset 5 into a file of 2 bytes first grows it to 8, with zeros in the gap, and
// then replaces the last three. A cut is done whole, whatever `part` says.
void ApplyData(std::string& bytes, const DiskOp& op, DataChoice::Part part) {
  if (op.kind == DiskOp::Kind::Truncate) {
    bytes.resize(static_cast<std::size_t>(op.offset));
    return;
  }
  const std::size_t at = static_cast<std::size_t>(op.offset);
  std::size_t length = op.bytes.size();
  // Rounded down, so 7 bytes tear to 3; the file grows only as far as the half that arrived.
  if (part == DataChoice::Part::FirstHalf) length /= 2;
  if (bytes.size() < at + length) bytes.resize(at + length, '\0');
  // The size has arrived but no bytes: a write past the end leaves zeros there, and bytes that
  // were there before keep their old values.
  if (part == DataChoice::Part::Zeros) {
    if (bytes.size() < at + op.bytes.size()) bytes.resize(at + op.bytes.size(), '\0');
    return;
  }
  bytes.replace(at, length, op.bytes, 0, length);
}

std::vector<DataChoice> DataChoices(const std::vector<const DiskOp*>& pending) {
  const std::size_t n = pending.size();
  // Nothing and everything are the two ends. The changes between are kept as prefixes, so a later
  // write to a file is not seen without the earlier ones. Five long writes give seven choices:
  // these two, three torn halves, one of zeros and one middle prefix.
  std::vector<DataChoice> choices{{0, DataChoice::Part::None}, {n, DataChoice::Part::None}};
  if (n == 0) return {choices[0]};
  // First, middle and last, as a set because they coincide in short lists: 5 changes give 0, 2 and
  // 4, a single one gives just 0.
  std::set<std::size_t> torn = {0, (n - 1) / 2, n - 1};
  for (const std::size_t j : torn) {
    // Half of a single byte is no byte, which would be the same as the prefix before it.
    if (pending[j]->kind == DiskOp::Kind::Write && pending[j]->bytes.size() > 1) {
      choices.push_back({j, DataChoice::Part::FirstHalf});
    }
  }
  if (pending[n - 1]->kind == DiskOp::Kind::Write)
    choices.push_back({n - 1, DataChoice::Part::Zeros});
  if (n > 2) choices.push_back({n / 2, DataChoice::Part::None});
  return choices;
}

// Which of a directory's unsynced changes a state keeps, as bit masks over them. Every subset
// while there are few; beyond that every prefix and the whole with any one change missing.
std::vector<std::uint64_t> KeptChanges(std::size_t m) {
  // Ten changes give 1024 masks. Eleven give 12 prefixes and 11 masks with one change missing, 23
  // in place of 2048; the last of these equals a prefix and is dropped later by its fingerprint.
  // Bit i stands for change i, and m must stay below 64 for the shifts.
  constexpr std::size_t kEverySubset = 10;
  std::vector<std::uint64_t> masks;
  if (m <= kEverySubset) {
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << m); ++mask) masks.push_back(mask);
    return masks;
  }
  const std::uint64_t all = (std::uint64_t{1} << m) - 1;
  for (std::size_t i = 0; i <= m; ++i) masks.push_back((std::uint64_t{1} << i) - 1);
  for (std::size_t i = 0; i < m; ++i) masks.push_back(all & ~(std::uint64_t{1} << i));
  return masks;
}

struct Replay {
  ModelTree durable;  // what a power cut cannot undo
  ModelTree current;  // everything done so far
  // By directory, in the order they were made: what `current` has and `durable` does not.
  std::map<std::string, std::vector<EntryChange>> entryChanges;
  // Points into the vector of ops, which must therefore outlive the replay and not be changed
  // meanwhile.
  std::map<std::uint64_t, std::vector<const DiskOp*>> dataChanges;

  void Apply(const DiskOp& op) {
    using Kind = DiskOp::Kind;
    switch (op.kind) {
      case Kind::Create: {
        ModelEntry entry;
        entry.file = op.file;
        // The empty file exists in both trees from the start; what waits for a sync is its name. A
        // directory synced before the file's data thus shows the name with an empty file.
        durable.files[op.file];
        current.files[op.file];
        Change(op.directory, {{op.name, entry}}, op.Describe());
        break;
      }
      case Kind::Write:
      case Kind::Truncate:
        ApplyData(current.files[op.file], op, DataChoice::Part::None);
        dataChanges[op.file].push_back(&op);
        break;
      case Kind::SyncFile:
        // Replayed in order on the durable bytes. The file's name is not touched: an unsynced
        // entry stays pending in its directory, so synced data can still be lost with its name.
        for (const DiskOp* change : dataChanges[op.file]) {
          ApplyData(durable.files[op.file], *change, DataChoice::Part::None);
        }
        dataChanges.erase(op.file);
        break;
      case Kind::Link:
      case Kind::Rename: {
        const auto& from = current.directories[op.fromDirectory];
        const auto it = from.find(op.fromName);
        // The model has no entry for a directory in its parent, so the rename of a directory ends
        // here as well.
        if (it == from.end()) throw std::logic_error("no entry for " + op.Describe());
        // A copy, because Change may erase the entry that the iterator points to.
        const ModelEntry entry = it->second;
        if (op.kind == Kind::Link) {
          Change(op.directory, {{op.name, entry}}, op.Describe());
        } else if (op.fromDirectory == op.directory) {
          // Without this the change would set the name and then remove it, and the file would
          // vanish from the model.
          if (op.fromName == op.name) break;
          Change(op.directory, {{op.name, entry}, {op.fromName, std::nullopt}}, op.Describe());
        } else {
          // Two directories, each with its own sync: either half may be undone without the other.
          Change(op.directory, {{op.name, entry}}, op.Describe() + " (its new name)");
          Change(op.fromDirectory, {{op.fromName, std::nullopt}},
                 op.Describe() + " (its old name)");
        }
        break;
      }
      // Only the name goes. The bytes stay in `files`, where another link or an older, still
      // durable name may need them.
      case Kind::Unlink:
        Change(op.directory, {{op.name, std::nullopt}}, op.Describe());
        break;
      case Kind::SyncDirectory:
        // Makes names durable, not contents: an entry now durable shows its file with whatever
        // data was synced for it.
        for (const EntryChange& change : entryChanges[op.directory]) {
          SetNames(durable.directories[op.directory], change);
        }
        entryChanges.erase(op.directory);
        break;
      case Kind::SyncAll:
        durable = current;
        entryChanges.clear();
        dataChanges.clear();
        break;
    }
  }

  // Works on any directory map, not just the replay's own, so ForEachCrashState can apply chosen
  // changes to its copy of the durable tree.
  static void SetNames(std::map<std::string, ModelEntry>& directory, const EntryChange& change) {
    for (const auto& [name, entry] : change.names) {
      if (entry) {
        directory[name] = *entry;
      } else {
        directory.erase(name);
      }
    }
  }

  void Change(const std::string& directory,
              std::vector<std::pair<std::string, std::optional<ModelEntry>>> names,
              std::string description) {
    EntryChange change{std::move(names), std::move(description)};
    SetNames(current.directories[directory], change);
    entryChanges[directory].push_back(std::move(change));
  }
};

// `name` with the identity it records changed to `identity`.
std::string WithIdentity(const std::string& name, std::uint64_t recorded, std::uint64_t identity) {
  const auto base36 = [](std::uint64_t value) {
    std::string digits;
    do {
      digits = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36] + digits;
      value /= 36;
    } while (value != 0);
    return digits;
  };
  const std::string old = base36(recorded);
  const std::size_t at = name.size() - 7 - old.size();  // before "-XXXXXX"
  return name.substr(0, at) + base36(identity) + name.substr(at + old.size());
}

void LayOut(const ModelTree& tree, const std::string& root, const Identities& identities) {
  // The first path written for each file; further names of it become hard links to that path, so
  // the links of the model are links on the disk too.
  std::map<std::uint64_t, std::string> firstName;
  for (const auto& [dir, entries] : tree.directories) {
    const std::string dirPath = dir.empty() ? root : root + "/" + dir;
    std::filesystem::create_directories(dirPath);
    for (const auto& [name, entry] : entries) {
      const std::string path = dirPath + "/" + name;
      if (entry.symbolicLink) {
        std::filesystem::create_symlink(entry.target, path);
      } else if (const auto it = firstName.find(entry.file); it != firstName.end()) {
        std::filesystem::create_hard_link(it->second, path);
      } else {
        const auto bytes = tree.files.find(entry.file);
        WriteFile(path, bytes == tree.files.end() ? std::string() : bytes->second);
        // One time for every file, as if each were written no later than those the run made
        // after it: the model keeps no times, and the order files are laid out in is no order
        // of the run's.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        firstName[entry.file] = path;
      }
    }
  }
  // Files laid out anew get new inode numbers, so a hidden name that records one would point at
  // the wrong file. The recorded inode leads through `identities` to the model's number and from
  // there to the new inode. Without identities the names stay as they are.
  if (identities.empty()) return;
  std::map<std::uint64_t, std::uint64_t> laidOut;  // the model's numbers to the new inodes
  for (const auto& [file, path] : firstName) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) laidOut[file] = st.st_ino;
  }
  // A second pass, since a name may record a file that is laid out only in a later directory.
  // Renaming keeps the inode, so the numbers gathered above stay right.
  for (const auto& [dir, entries] : tree.directories) {
    const std::string dirPath = dir.empty() ? root : root + "/" + dir;
    for (const auto& [name, entry] : entries) {
      fs::HiddenFile hidden;
      if (!fs::ParseHiddenName(name, hidden) || hidden.identity == 0) continue;
      const auto file = identities.find(hidden.identity);
      if (file == identities.end()) continue;
      const auto inode = laidOut.find(file->second);
      // The recorded file has no name in this state and was not laid out, so there is no inode to
      // put in; the name stays unchanged.
      if (inode == laidOut.end()) continue;
      std::filesystem::rename(dirPath + "/" + name,
                              dirPath + "/" + WithIdentity(name, hidden.identity, inode->second));
    }
  }
}

// Equal trees give equal text. Contents enter as hash and size, and only for files that some name
// reaches: an unlinked file's leftover bytes do not make a new state.
std::string Fingerprint(const ModelTree& tree) {
  std::string print;
  std::set<std::uint64_t> reached;
  for (const auto& [dir, entries] : tree.directories) {
    print += "[" + dir + "]";
    for (const auto& [name, entry] : entries) {
      print += name;
      if (entry.symbolicLink) {
        print += "->";
        print += entry.target;
      } else {
        print += '=';
        print += std::to_string(entry.file);
      }
      // Ends each entry with a character that no file name can contain, so neighbouring names
      // cannot run together.
      print += '\0';
      if (!entry.symbolicLink) reached.insert(entry.file);
    }
  }
  for (const std::uint64_t file : reached) {
    const auto it = tree.files.find(file);
    const std::string bytes = it == tree.files.end() ? std::string() : it->second;
    print += std::to_string(file) + ":" + std::to_string(std::hash<std::string>{}(bytes)) + ":" +
             std::to_string(bytes.size()) + ";";
  }
  return print;
}

// Where in the run a prefix of `ops` ends.
std::string After(std::size_t prefix, const std::vector<DiskOp>& ops) {
  return prefix == 0
             ? "before the first change"
             : "after change " + std::to_string(prefix) + " (" + ops[prefix - 1].Describe() + ")";
}

// The run replayed call by call: `each` gets the replay after every prefix of `ops`.
template <typename Each>
void ForEachPrefix(const ModelTree& before, const std::vector<DiskOp>& ops, Each each) {
  // Both trees start as the tree before the run, which counts what was there as durable. One
  // replay is carried forward through all prefixes, and `each` is called once more than there are
  // ops, first with nothing applied.
  Replay replay{before, before, {}, {}};
  for (std::size_t prefix = 0; prefix <= ops.size(); ++prefix) {
    if (prefix > 0) replay.Apply(ops[prefix - 1]);
    each(replay, prefix);
  }
}

}  // namespace

// A killed process loses nothing that its calls had already done, since the kernel keeps it; so
// each prefix has exactly one state, the current tree. Returns how many distinct states were
// visited.
long ForEachKillState(const ModelTree& before, const std::vector<DiskOp>& ops,
                      const CrashVisit& visit, const Identities& identities) {
  std::set<std::string> seen;
  long states = 0;
  ForEachPrefix(before, ops, [&](Replay& replay, std::size_t prefix) {
    if (!seen.insert(Fingerprint(replay.current)).second) return;
    ++states;
    const ModelTree& state = replay.current;
    TempDir root;
    LayOut(state, root.Path(), identities);
    // The last argument lays the same state out again in another directory. It refers to locals of
    // this call, so the visitor must not keep it beyond its return.
    visit(root.Path(), "killed " + After(prefix, ops),
          [&](const std::string& again) { LayOut(state, again, identities); });
  });
  return states;
}

// Visits each combination of the choices after every prefix. Two pending changes in one directory
// (4 masks) and one pending write of 8 bytes (nothing, all, half, zeros) make 16 combinations.
// Returns the number of distinct states, which is smaller where combinations agree.
long ForEachCrashState(const ModelTree& before, const std::vector<DiskOp>& ops,
                       const CrashVisit& visit, const Identities& identities) {
  std::set<std::string> seen;
  long states = 0;
  ForEachPrefix(before, ops, [&](Replay& replay, std::size_t prefix) {
    const std::string cut = After(prefix, ops);
    // The choices: for each directory which unsynced changes stay, for each file how much of its
    // unsynced data; every combination of them.
    std::vector<std::string> dirs;
    std::vector<std::vector<std::uint64_t>> dirMasks;
    for (const auto& [dir, changes] : replay.entryChanges) {
      dirs.push_back(dir);
      dirMasks.push_back(KeptChanges(changes.size()));
    }
    std::vector<std::uint64_t> files;
    std::vector<std::vector<DataChoice>> fileChoices;
    for (const auto& [file, changes] : replay.dataChanges) {
      files.push_back(file);
      fileChoices.push_back(DataChoices(changes));
    }
    // One digit per directory, then one per file, each an index into its list of choices. With
    // nothing pending it is empty, and the loop below runs once, for the durable tree itself.
    std::vector<std::size_t> pick(dirs.size() + files.size(), 0);
    for (;;) {
      ModelTree state = replay.durable;
      std::string how;
      for (std::size_t d = 0; d < dirs.size(); ++d) {
        const auto& changes = replay.entryChanges[dirs[d]];
        const std::uint64_t mask = dirMasks[d][pick[d]];
        for (std::size_t i = 0; i < changes.size(); ++i) {
          // A later change may be kept while an earlier one is undone, as a disk may write
          // directory entries in any order; those kept are applied in their original order.
          if (mask & (std::uint64_t{1} << i)) {
            Replay::SetNames(state.directories[dirs[d]], changes[i]);
          } else {
            how += "; undone: " + changes[i].description;
          }
        }
      }
      for (std::size_t f = 0; f < files.size(); ++f) {
        const auto& changes = replay.dataChanges[files[f]];
        const DataChoice choice = fileChoices[f][pick[dirs.size() + f]];
        std::string& bytes = state.files[files[f]];
        // The whole changes must be in place before the torn one, which lands on the bytes they
        // leave.
        for (std::size_t i = 0; i < choice.whole; ++i) {
          ApplyData(bytes, *changes[i], DataChoice::Part::None);
        }
        if (choice.part != DataChoice::Part::None)
          ApplyData(bytes, *changes[choice.whole], choice.part);
        if (choice.whole < changes.size()) {
          how += "; file " + std::to_string(files[f]) + " holds " + std::to_string(choice.whole) +
                 " of its " + std::to_string(changes.size()) + " unsynced changes" +
                 (choice.part == DataChoice::Part::FirstHalf ? " and half of the next"
                  : choice.part == DataChoice::Part::Zeros   ? " and the size of the next, as zeros"
                                                             : "");
        }
      }
      // `seen` spans all prefixes, so a state already visited after an earlier change is not laid
      // out again, and its description names the first place it arose.
      if (seen.insert(Fingerprint(state)).second) {
        ++states;
        TempDir root;
        LayOut(state, root.Path(), identities);
        visit(root.Path(), "power cut " + cut + how,
              [&](const std::string& again) { LayOut(state, again, identities); });
      }
      // The next combination, like an odometer.
      std::size_t i = 0;
      // The first digit turns fastest. One that reaches its limit goes back to 0 and carries into
      // the next; when the last has wrapped too, i equals the size and all combinations are done.
      for (; i < pick.size(); ++i) {
        const std::size_t limit =
            i < dirs.size() ? dirMasks[i].size() : fileChoices[i - dirs.size()].size();
        if (++pick[i] < limit) break;
        pick[i] = 0;
      }
      if (i == pick.size()) break;
    }
  });
  return states;
}

}  // namespace tarnwick::test
