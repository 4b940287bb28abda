// The FileSystem of this machine, on POSIX calls with every result checked.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include "fs/PosixFileSystem.h"

#include "fs/FileSystem.h"
#include "fs/Syscalls.h"
#include "text/Path.h"

namespace tarnwick::fs {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

using text::BaseName;
using text::DirectoryOf;

// The answers of a file system that lacks a feature altogether, rather than failing at it.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// What the file system of one directory refused, remembered so that a run over thousands of files
// on FAT asks once, not once for every file. Forgetting too much only costs a call; nothing is
// remembered that would make a rewrite less safe if the directory came to allow it later.
struct Refusals {
  dev_t device = 0;  // the file system the answers came from
  bool renameNoReplace = false;
  std::error_code link;  // why links are refused, when they are
  bool owner = false, mode = false, flags = false;
};

// A directory held open while files in them are changed (FileSystem::HoldDirectory), known by its
// path as the paths of those files name it (DirectoryOf). Every call on a name in it goes through
// its descriptor.
struct HeldDirectory {
  int fd = -1;  // O_PATH: holds the directory without needing the right to list it
  dev_t device = 0;
  ino_t inode = 0;
  int holds = 0;
  // A directory of a tree walk, reached from the tree's root without a symbolic link: no call on
  // a name in it follows one either, whatever was put there since the listing.
  bool tree = false;
};

}  // namespace

struct PosixFileSystem::State {
  explicit State(Syscalls calls) : sys(std::move(calls)) {}

  // Never changed: the threads that read ahead and write behind call through it while the
  // file system's own calls go on.
  const Syscalls sys;
  // The rest is only touched by the file system's calls, one at a time.
  std::map<std::string, Refusals> refusals;  // by directory
  std::map<std::string, HeldDirectory, std::less<>> held;
  // One descriptor kept in reserve for the syncs that put a batch in place: a run that runs out
  // of descriptors commits its batch to get them back, and that commit must itself be able to
  // open the directories it syncs.
  int reserve = -1;
  // Each hidden name asked for counts here, so that two asked for at once still differ.
  std::atomic<std::uint64_t> hiddenNames{0};
  const pid_t pid = ::getpid();
};

namespace {

using State = PosixFileSystem::State;

Refusals& RefusedIn(State& disk, std::string_view path) { return disk.refusals[DirectoryOf(path)]; }

// The answers for the directory of `path`, given that its files live on `device`: another file
// system mounted there since has answers of its own.
Refusals& RefusedIn(State& disk, std::string_view path, dev_t device) {
  Refusals& refused = RefusedIn(disk, path);
  if (refused.device != device) {
    refused = Refusals{};
    refused.device = device;
  }
  return refused;
}

// Owns one descriptor; closes it when dropped unless it was closed (and checked) before.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const Syscalls& sys, int fd) : sys_(&sys), fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : sys_(other.sys_), fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) sys_->close(fd_);
      sys_ = other.sys_;
      fd_ = other.Release();
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) sys_->close(fd_);
  }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool Valid() const { return fd_ >= 0; }
  std::error_code Close() {
    const int fd = fd_;
    fd_ = -1;
    if (sys_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    return sys_->close(fd) == 0 ? std::error_code{} : LastError();
  }

 private:
  const Syscalls* sys_ = nullptr;
  int fd_ = -1;
};

// Where a call on `path` goes: the descriptor of its held directory and its name there, or the
// path as it stands.
struct At {
  int directory = AT_FDCWD;
  std::string name;
  bool tree = false;  // in a directory of a tree walk: a symbolic link is never followed
  const char* Name() const { return name.c_str(); }
};

At Resolve(const State& disk, std::string_view path) {
  const auto& held = disk.held;
  if (!held.empty() && !BaseName(path).empty()) {
    if (const auto it = held.find(DirectoryOf(path)); it != held.end()) {
      return {it->second.fd, std::string(BaseName(path)), it->second.tree};
    }
  }
  return {AT_FDCWD, std::string(path)};
}

// A directory itself: a held one is "." in its own descriptor.
At ResolveDirectory(const State& disk, std::string_view directory) {
  std::string key(directory);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  if (key.empty()) key = ".";
  if (const auto it = disk.held.find(key); it != disk.held.end()) {
    return {it->second.fd, ".", it->second.tree};
  }
  return {AT_FDCWD, std::string(directory)};
}

int OpenAt(const State& disk, const At& at, int flags, mode_t mode) {
  if (at.tree) flags |= O_NOFOLLOW;
  return RetryOnInterrupt([&] { return disk.sys.openat(at.directory, at.Name(), flags, mode); });
}

int OpenRetrying(const State& disk, std::string_view path, int flags, mode_t mode) {
  return OpenAt(disk, Resolve(disk, path), flags, mode);
}

void KeepReserve(State& disk) {
  if (disk.reserve < 0) {
    disk.reserve = OpenAt(disk, {AT_FDCWD, "/"}, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  }
}

// Opens through `open`, with the reserve given up where nothing else is left.
template <typename Open>
int WithReserve(State& disk, Open open) {
  int fd = open();
  if (fd < 0 && errno == EMFILE && disk.reserve >= 0) {
    disk.sys.close(disk.reserve);
    disk.reserve = -1;
    fd = open();
  }
  return fd;
}

// The directory that holds `path`, opened for a sync, a flush or a listing.
int OpenDirectoryOf(State& disk, std::string_view path) {
  return WithReserve(disk, [&] {
    return OpenAt(disk, ResolveDirectory(disk, DirectoryOf(path)),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  });
}

int StatAt(const State& disk, std::string_view path, struct stat* st, bool follow) {
  const At at = Resolve(disk, path);
  return disk.sys.fstatat(at.directory, at.Name(), st,
                          follow && !at.tree ? 0 : AT_SYMLINK_NOFOLLOW);
}

int UnlinkAt(const State& disk, std::string_view path) {
  const At at = Resolve(disk, path);
  return disk.sys.unlinkat(at.directory, at.Name(), 0);
}

// A change of names from `from` to `to` through `call` (linkat, renameat, renameat2).
int NamesAt(const State& disk, const std::function<int(int, const char*, int, const char*)>& call,
            std::string_view from, std::string_view to) {
  const At source = Resolve(disk, from), target = Resolve(disk, to);
  return call(source.directory, source.Name(), target.directory, target.Name());
}

std::error_code WriteAll(const Syscalls& sys, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = RetryOnInterrupt([&] { return sys.write(fd, data, size); });
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Some FUSE file systems cannot sync at all: their data is as durable as they make it. An I/O
// error, a full disk or a quota still fails.
std::error_code SyncRetrying(const Syscalls& sys, int fd) {
  if (RetryOnInterrupt([&] { return sys.fsync(fd); }) == 0 || Unsupported(errno)) return {};
  return LastError();
}

// An exclusive advisory lock on `fd`, or EWOULDBLOCK while another open file holds one. Where the
// file system keeps no such locks (or keeps them only for files open for writing, as NFS does),
// there is nothing to wait for, and the lock counts as taken.
std::error_code LockWithoutWaiting(const Syscalls& sys, int fd) {
  for (;;) {
    if (sys.flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LastError();
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ||
        errno == EBADF) {
      return {};
    }
    return LastError();
  }
}

text::FileStamp StampOf(const struct stat& st) {
  text::FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

// Kinds of file system (statfs f_type) whose times cannot prove a file unchanged. FAT keeps
// modification times to 2 s and exFAT to 10 ms, and neither keeps a change time that a write
// moves (Linux shows another time in its place). A FUSE server answers whatever times it keeps:
// exfat-fuse and fusefat those of their media, and which server it is cannot be read from a
// descriptor, so that every FUSE mount (fuse and fuseblk alike, ntfs-3g among them) is compared by
// content.
constexpr decltype(statfs::f_type) kMsdosMagic = 0x4d44;      // MSDOS_SUPER_MAGIC: vfat, msdos
constexpr decltype(statfs::f_type) kExfatMagic = 0x2011BAB0;  // EXFAT_SUPER_MAGIC
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;   // FUSE_SUPER_MAGIC

// Whether a write to the file open as `fd`, stamped `stamp`, must move its size or times. A
// change time with nothing below the millisecond is one the medium rounds or does not keep at
// all (0): a medium of whole seconds (ext3, ext4 with small inodes) or one of a kind not named
// above. On a medium that keeps nanoseconds that is one file in a million, compared by content
// for nothing. A medium whose kind cannot be read is compared by content too.
bool TimesMoveWithEveryWrite(const Syscalls& sys, int fd, const text::FileStamp& stamp) {
  if (stamp.changedNs % 1000000 == 0) return false;
  struct statfs st {};
  if (sys.fstatfs(fd, &st) != 0) return false;
  return st.f_type != kMsdosMagic && st.f_type != kExfatMagic && st.f_type != kFuseMagic;
}

class PosixInputFile final : public text::InputFile {
 public:
  PosixInputFile(const Syscalls& sys, int fd) : sys_(sys), fd_(sys, fd) {}
  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    const ssize_t n = RetryOnInterrupt([&] { return sys_.read(fd_.Get(), buffer, size); });
    if (n >= 0) return static_cast<std::size_t>(n);
    ec = LastError();
    return 0;
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    for (;;) {
      const ssize_t n = sys_.pread(fd_.Get(), buffer, size, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        ec = LastError();
        return 0;
      }
    }
  }
  std::error_code Close() override { return fd_.Close(); }
  std::error_code Stamp(text::FileStamp& stamp) override {
    struct stat st {};
    if (sys_.fstat(fd_.Get(), &st) != 0) return LastError();
    stamp = StampOf(st);
    return {};
  }
  bool TimesProveUnchanged(const text::FileStamp& stamp) override {
    return TimesMoveWithEveryWrite(sys_, fd_.Get(), stamp);
  }
  std::error_code LockExclusive() override { return LockWithoutWaiting(sys_, fd_.Get()); }
  int Fd() const { return fd_.Get(); }

 private:
  const Syscalls& sys_;
  Descriptor fd_;
};

constexpr const char* kCapability = "security.capability";

// The extended attributes of one file, ACLs and capabilities among them: name → value.
using Attributes = std::map<std::string, std::string>;

// Reads every attribute through `list` and `get` (listxattr and getxattr of a path, or their
// f-variants of a descriptor). A file system without extended attributes has none.
template <typename List, typename Get>
std::error_code ReadAttributes(List list, Get get, Attributes& attributes) {
  attributes.clear();
  std::string names, value;
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS ? std::error_code{} : LastError();
    names.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0 : list(names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return LastError();  // ERANGE: one was added meanwhile; list again
  }
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    ssize_t got = -1;
    for (int attempt = 0; attempt < 3 && got < 0; ++attempt) {
      const ssize_t length = get(name, nullptr, 0);
      if (length < 0 && errno == ENODATA) break;  // removed since the listing
      if (length < 0) return LastError();
      value.assign(static_cast<std::size_t>(length), '\0');
      got = get(name, value.data(), value.size());
      if (got < 0 && errno != ERANGE) return LastError();
    }
    if (got >= 0) attributes[name] = value.substr(0, static_cast<std::size_t>(got));
  }
  return {};
}

std::error_code AttributesOf(const Syscalls& sys, int fd, Attributes& attributes) {
  return ReadAttributes(
      [&](char* list, std::size_t size) { return sys.flistxattr(fd, list, size); },
      [&](const char* name, void* value, std::size_t size) {
        return sys.fgetxattr(fd, name, value, size);
      },
      attributes);
}

// The inode flags of chattr(1) that a file keeps through a rewrite when the user may set them:
// no atime updates, no dump, synchronous writes, compression, secure deletion, undeletion, no tail
// merging. Immutable and append-only files are not rewritten at all.
constexpr int kCarriedFlags = FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL | FS_COMPR_FL |
                              FS_NOCOMP_FL | FS_SECRM_FL | FS_UNRM_FL | FS_NOTAIL_FL;

void CarryFlags(const Syscalls& sys, int from, int to, Refusals& refused) {
  if (refused.flags) return;
  int fromFlags = 0, toFlags = 0;
  if (sys.getFlags(from, &fromFlags) != 0) {
    refused.flags = errno == ENOTTY || Unsupported(errno);
    return;
  }
  if ((fromFlags & kCarriedFlags) == 0 || sys.getFlags(to, &toFlags) != 0) return;
  // A flag this file system or this user cannot set (compression on ext4, say) is passed over for
  // this file only: another file's flags may well be given.
  const int wanted = (toFlags & ~kCarriedFlags) | (fromFlags & kCarriedFlags);
  if (wanted != toFlags) sys.setFlags(to, wanted);
}

// Gives the new file `to` what the file at `from` has, in an order that nothing later undoes:
// owner and group (a change of owner clears set-user-ID, set-group-ID and a capability), mode,
// the ACL and the other extended attributes exactly (an ACL the new file inherited from its
// directory's default is removed when the original has none), the inode flags, and the capability
// last. Called once every byte is written: writing would clear a capability too. Calls that the
// file system refuses are passed over; true when the new file, as it now is, matches the original
// in owner, group, mode and every extended attribute (a FAT mount, which gives every file the
// same owner and mode, matches without any of them).
// `toPath` names the new file: what its file system refused is remembered for its directory.
// `from` is the original, open: no descriptor is needed when the new file is closed.
bool CarryAttributes(State& disk, int from, const std::string& toPath, int to) {
  struct stat source {
  }, target{};
  if (disk.sys.fstat(from, &source) != 0 || disk.sys.fstat(to, &target) != 0) return false;
  Refusals& refused = RefusedIn(disk, toPath, target.st_dev);
  Attributes wanted, got;
  if (AttributesOf(disk.sys, from, wanted)) return false;

  if ((source.st_uid != target.st_uid || source.st_gid != target.st_gid) && !refused.owner &&
      disk.sys.fchown(to, source.st_uid, source.st_gid) != 0) {
    refused.owner = Unsupported(errno);
  }
  auto carryMode = [&] {
    if (disk.sys.fstat(to, &target) != 0 || (target.st_mode & 07777) == (source.st_mode & 07777) ||
        refused.mode) {
      return;
    }
    if (disk.sys.fchmod(to, source.st_mode & 07777) != 0) refused.mode = Unsupported(errno);
  };
  carryMode();
  if (AttributesOf(disk.sys, to, got)) return false;
  for (const auto& [name, value] : got) {
    if (!wanted.count(name)) disk.sys.fremovexattr(to, name.c_str());
  }
  for (const auto& [name, value] : wanted) {
    const auto have = got.find(name);
    if (name == kCapability || (have != got.end() && have->second == value)) continue;
    disk.sys.fsetxattr(to, name.c_str(), value.data(), value.size(), 0);
  }
  carryMode();  // an ACL holds the group bits as its mask: set again after it
  CarryFlags(disk.sys, from, to, refused);
  if (const auto capability = wanted.find(kCapability); capability != wanted.end()) {
    disk.sys.fsetxattr(to, kCapability, capability->second.data(), capability->second.size(), 0);
  }

  // What the new file got, not what the calls answered.
  if (disk.sys.fstat(to, &target) != 0 || AttributesOf(disk.sys, to, got)) return false;
  return target.st_uid == source.st_uid && target.st_gid == source.st_gid &&
         (target.st_mode & 07777) == (source.st_mode & 07777) && got == wanted;
}

// What writing over a file in place may take from it, put back afterwards where the user may:
// the kernel clears set-user-ID and set-group-ID bits and a capability when a file is written.
struct Privileges {
  mode_t mode = 0;
  std::string capability;
  bool hasCapability = false;

  void Record(const Syscalls& sys, int fd) {
    struct stat st {};
    if (sys.fstat(fd, &st) == 0) mode = st.st_mode & 07777;
    std::string value(64, '\0');
    const ssize_t got = sys.fgetxattr(fd, kCapability, value.data(), value.size());
    hasCapability = got >= 0;
    if (hasCapability) capability = value.substr(0, static_cast<std::size_t>(got));
  }
  void Restore(const Syscalls& sys, int fd) const {
    struct stat st {};
    if (sys.fstat(fd, &st) == 0 && (st.st_mode & 07777) != mode) sys.fchmod(fd, mode);
    if (hasCapability) {
      sys.fsetxattr(fd, kCapability, capability.data(), capability.size(), 0);
    }
  }
};

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(State& disk, int fd) : disk_(disk), fd_(disk_.sys, fd) {}
  // The file is cut to the bytes written when it is closed, and keeps its privileges.
  void WritesOver() {
    cutAtClose_ = true;
    privileges_.Record(disk_.sys, fd_.Get());
  }
  // When the file, named `path`, is closed, it takes the attributes of the file open as `from`
  // (its own descriptor, or with `borrowed` one that stays open for longer than this file);
  // `carried` then says whether it has them all.
  void TakesAttributesOf(Descriptor from, int borrowed, std::string path, bool& carried) {
    attributesFrom_ = std::move(from);
    borrowedFrom_ = borrowed;
    path_ = std::move(path);
    carried_ = &carried;
  }
  std::error_code Write(std::string_view bytes) override {
    const std::error_code ec = WriteAll(disk_.sys, fd_.Get(), bytes.data(), bytes.size());
    if (!ec) written_ += static_cast<off_t>(bytes.size());
    return ec;
  }
  std::error_code Close() override { return Closing(true); }
  std::error_code CloseUnsynced() override { return Closing(false); }
  void KeepTimesAtClose(const FileTimes& times) override { keptTimes_ = times; }

 private:
  std::error_code Closing(bool sync) {
    std::error_code ec;
    if (cutAtClose_) {
      if (disk_.sys.ftruncate(fd_.Get(), written_) != 0) ec = LastError();
      // A medium may answer success and keep the bytes (fusefat): the size tells.
      struct stat st {};
      if (!ec && (disk_.sys.fstat(fd_.Get(), &st) != 0 || st.st_size != written_)) {
        ec = std::make_error_code(std::errc::io_error);
      }
      privileges_.Restore(disk_.sys, fd_.Get());
    }
    if (carried_ != nullptr && !ec) {
      const int from = attributesFrom_.Valid() ? attributesFrom_.Get() : borrowedFrom_;
      *carried_ = CarryAttributes(disk_, from, path_, fd_.Get());
    }
    attributesFrom_ = Descriptor();
    borrowedFrom_ = -1;
    if (keptTimes_ && !ec) {
      const auto asTimespec = [](std::int64_t ns) {
        return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      };
      const timespec times[2] = {asTimespec(keptTimes_->accessedNs),
                                 asTimespec(keptTimes_->modifiedNs)};
      if (disk_.sys.futimens(fd_.Get(), times) != 0 && errno != EPERM && !Unsupported(errno))
        ec = LastError();
    }
    // A delayed write error (a full disk, a failing device) shows only in the sync.
    if (sync) {
      if (auto synced = SyncRetrying(disk_.sys, fd_.Get()); synced && !ec) ec = synced;
    }
    const std::error_code closed = fd_.Close();
    return ec ? ec : closed;
  }

  State& disk_;
  Descriptor fd_;
  bool cutAtClose_ = false;
  Privileges privileges_;
  Descriptor attributesFrom_;
  int borrowedFrom_ = -1;
  std::string path_;
  bool* carried_ = nullptr;
  off_t written_ = 0;
  std::optional<FileTimes> keptTimes_;
};

// Whether syncfs(2) makes the file system that holds `fd` durable. On a FUSE mount (ntfs-3g,
// exfat-fuse, fusefat) it succeeds without asking the server to write anything to its device,
// while fsync of each file does reach the server; there the files of a batch are synced one by
// one. A file system whose kind cannot be read is flushed whole, as any other.
bool FlushesWhole(const Syscalls& sys, int fd) {
  struct statfs st {};
  return sys.fstatfs(fd, &st) != 0 || st.f_type != kFuseMagic;
}

class PosixFileSystemFlush final : public FileSystemFlush {
 public:
  PosixFileSystemFlush(const Syscalls& sys, int fd, bool whole)
      : sys_(sys), fd_(sys, fd), whole_(whole) {}
  bool Whole() const override { return whole_; }
  std::error_code Sync() override {
    // Answered as a file system that refuses the call, so that each file is synced on its own.
    if (!whole_) return std::make_error_code(std::errc::function_not_supported);
    for (;;) {
      if (sys_.syncfs(fd_.Get()) == 0) return {};
      if (errno != EINTR) return LastError();
    }
  }

 private:
  const Syscalls& sys_;
  Descriptor fd_;  // opened when the watch began: syncfs reports write failures since then
  bool whole_;
};

// Copies the rest of `in` to `out`; returns the bytes copied through `copied`.
std::error_code CopyData(const Syscalls& sys, int in, int out, std::int64_t& copied) {
  copied = 0;
  bool kernelCopy = true;
  static constexpr std::size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    if (kernelCopy) {
      // Large requests: the kernel sets up each call anew, and a few big ones copy fastest.
      const ssize_t n =
          RetryOnInterrupt([&] { return sys.copyFileRange(in, out, std::size_t{1} << 30); });
      if (n > 0) {
        copied += n;
        continue;
      }
      if (n == 0) return {};
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
          errno == EPERM) {
        kernelCopy = false;  // this pair of files cannot be copied in the kernel; copy by hand
        continue;
      }
      return LastError();
    }
    if (!buffer) buffer.reset(new char[kChunk]);
    const ssize_t n = RetryOnInterrupt([&] { return sys.read(in, buffer.get(), kChunk); });
    if (n < 0) return LastError();
    if (n == 0) return {};
    if (auto ec = WriteAll(sys, out, buffer.get(), static_cast<std::size_t>(n))) return ec;
    copied += n;
  }
}

void FillStatus(const struct stat& st, FileStatus& status) {
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.links = st.st_nlink;
  status.directory = S_ISDIR(st.st_mode);
  status.regular = S_ISREG(st.st_mode);
  status.owner = st.st_uid;
  status.size = st.st_size;
  status.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  status.changedNs = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  status.times = {std::int64_t{st.st_atim.tv_sec} * 1000000000 + st.st_atim.tv_nsec,
                  status.modifiedNs};
}

// The inode of the file `path` leads to, which the hidden files made for it record; 0 when it
// cannot be told (they then prove nothing).
std::uint64_t IdentityOf(const State& disk, std::string_view path) {
  struct stat st {};
  return StatAt(disk, path, &st, true) == 0 ? st.st_ino : 0;
}

class PosixDirectoryHold final : public DirectoryHold {
 public:
  PosixDirectoryHold(State& disk, std::string directory)
      : disk_(disk), directory_(std::move(directory)) {}
  ~PosixDirectoryHold() override {
    auto& held = disk_.held;
    const auto it = held.find(directory_);
    if (it == held.end() || --it->second.holds > 0) return;
    disk_.sys.close(it->second.fd);
    held.erase(it);
  }

 private:
  State& disk_;
  std::string directory_;
};

// What a listing says of one entry of the open directory `dir`: the kind the directory gives,
// and where it gives none, or the entry is a link, what the entry leads to.
DirectoryEntry Entry(const Syscalls& sys, int dir, const dirent& entry) {
  DirectoryEntry result{entry.d_name};
  unsigned char type = entry.d_type;
  struct stat st {};
  if (type == DT_UNKNOWN && sys.fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    type = S_ISDIR(st.st_mode)   ? DT_DIR
           : S_ISREG(st.st_mode) ? DT_REG
           : S_ISLNK(st.st_mode) ? DT_LNK
                                 : DT_UNKNOWN;
  }
  result.directory = type == DT_DIR;
  result.symbolicLink = type == DT_LNK;
  result.ordinaryFile =
      type == DT_REG ||
      (type == DT_LNK && sys.fstatat(dir, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode));
  return result;
}

}  // namespace

PosixFileSystem::PosixFileSystem(Syscalls syscalls)
    : state_(std::make_unique<State>(std::move(syscalls))) {}

PosixFileSystem::~PosixFileSystem() {
  State& disk = *state_;
  // Every hold is gone by now: what it handed out does not outlive it.
  for (const auto& [path, held] : disk.held) disk.sys.close(held.fd);
  if (disk.reserve >= 0) disk.sys.close(disk.reserve);
}

std::unique_ptr<DirectoryHold> PosixFileSystem::HoldDirectory(const std::string& path,
                                                              std::error_code& ec) {
  State& disk = *state_;
  KeepReserve(disk);
  std::string directory = DirectoryOf(path);
  auto& held = disk.held;
  // A directory of a tree walk was reached from the root without a link and checked then; its
  // path, as it now stands, may lead elsewhere, or be longer than the kernel takes.
  if (const auto it = held.find(directory); it != held.end() && it->second.tree) {
    ++it->second.holds;
    return std::make_unique<PosixDirectoryHold>(disk, std::move(directory));
  }
  // Opened by its path as it stands now, not through a hold of it.
  Descriptor fd(disk.sys, OpenAt(disk, {AT_FDCWD, directory}, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
  struct stat st {};
  if (!fd.Valid() || disk.sys.fstat(fd.Get(), &st) != 0) {
    ec = LastError();
    return nullptr;
  }
  if (const auto it = held.find(directory); it != held.end()) {
    if (it->second.device != st.st_dev || it->second.inode != st.st_ino) {
      ec = std::make_error_code(std::errc::resource_unavailable_try_again);
      return nullptr;
    }
    ++it->second.holds;
  } else {
    held[directory] = {fd.Release(), st.st_dev, st.st_ino, 1};
  }
  return std::make_unique<PosixDirectoryHold>(disk, std::move(directory));
}

std::unique_ptr<DirectoryHold> PosixFileSystem::HoldTreeDirectory(const std::string& parent,
                                                                  const std::string& path,
                                                                  FileStatus& status,
                                                                  std::error_code& ec) {
  State& disk = *state_;
  // Known under the name that the paths of its files give it (DirectoryOf).
  std::string directory = DirectoryOf(text::JoinPath(path, "x"));
  Descriptor fd;
  if (parent.empty()) {
    // The root, given by name: a link is followed, as the user chose it.
    fd = Descriptor(disk.sys, OpenAt(disk, {AT_FDCWD, path}, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
  } else {
    const auto up = disk.held.find(DirectoryOf(text::JoinPath(parent, "x")));
    if (up == disk.held.end()) {
      ec = std::make_error_code(std::errc::bad_file_descriptor);
      return nullptr;
    }
    const std::string name(BaseName(path));
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    fd = Descriptor(disk.sys, RetryOnInterrupt([&] {
                      return disk.sys.openBeneath(up->second.fd, name.c_str(), kFlags);
                    }));
    // Without openat2 the name, a single one, is opened without following it: the same.
    if (!fd.Valid() && errno == ENOSYS) {
      fd = Descriptor(disk.sys, RetryOnInterrupt([&] {
                        return disk.sys.openat(up->second.fd, name.c_str(), kFlags, 0);
                      }));
    }
  }
  struct stat st {};
  if (!fd.Valid() || disk.sys.fstat(fd.Get(), &st) != 0) {
    ec = LastError();
    return nullptr;
  }
  status = FileStatus{};
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.links = st.st_nlink;
  status.directory = true;
  auto& held = disk.held;
  if (const auto it = held.find(directory); it != held.end()) {
    if (it->second.device != st.st_dev || it->second.inode != st.st_ino) {
      ec = std::make_error_code(std::errc::resource_unavailable_try_again);
      return nullptr;
    }
    ++it->second.holds;
    it->second.tree = true;
  } else {
    held[directory] = {fd.Release(), st.st_dev, st.st_ino, 1, true};
  }
  return std::make_unique<PosixDirectoryHold>(disk, std::move(directory));
}

bool PosixFileSystem::IsOrdinaryFile(const std::string& path) {
  State& disk = *state_;
  const auto name = BaseName(path);
  if (name.empty() || IsHiddenName(name)) return false;
  struct stat st {};
  return StatAt(disk, path, &st, true) == 0 && S_ISREG(st.st_mode);
}

std::error_code PosixFileSystem::Size(const std::string& path, std::int64_t& size) {
  State& disk = *state_;
  struct stat st {};
  if (StatAt(disk, path, &st, true) != 0) return LastError();
  size = st.st_size;
  return {};
}

std::error_code PosixFileSystem::Status(const std::string& path, FileStatus& status) {
  State& disk = *state_;
  struct stat st {};
  if (StatAt(disk, path, &st, false) != 0) return LastError();
  status.symbolicLink = S_ISLNK(st.st_mode);
  // In a tree a link is what the walk leaves alone, also one put there after the listing.
  if (status.symbolicLink && Resolve(disk, path).tree) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if (status.symbolicLink && StatAt(disk, path, &st, true) != 0) return LastError();
  FillStatus(st, status);
  status.target.clear();
  if (status.symbolicLink) {
    // Resolved once: what is done to the file from here on is done to this path (relative to
    // its directory, held open), whatever the link comes to point at meanwhile.
    char resolved[PATH_MAX];
    if (disk.sys.realpath(path.c_str(), resolved) == nullptr) return LastError();
    status.target = resolved;
  }
  return {};
}

std::error_code PosixFileSystem::Inspect(const std::string& path, FileStatus& status) {
  State& disk = *state_;
  // Opened, not looked up: what is examined is what a later open of the same name without
  // following links reaches, and a link at the end of the name fails (ELOOP).
  Descriptor fd(disk.sys,
                OpenRetrying(disk, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat st {};
  if (!fd.Valid() || disk.sys.fstat(fd.Get(), &st) != 0) return LastError();
  status = {};
  FillStatus(st, status);
  return {};
}

std::error_code PosixFileSystem::CheckWritable(const std::string& path) {
  State& disk = *state_;
  const At at = Resolve(disk, path);
  return disk.sys.faccessat(at.directory, at.Name(), W_OK) == 0 ? std::error_code{} : LastError();
}

std::error_code PosixFileSystem::CopyNew(const std::string& from, const std::string& to) {
  State& disk = *state_;
  Descriptor in(disk.sys, OpenRetrying(disk, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!in.Valid()) return LastError();
  struct stat source {};
  if (disk.sys.fstat(in.Get(), &source) != 0) return LastError();
  Descriptor out(disk.sys, OpenRetrying(disk, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.Valid()) return LastError();
  // From here on `to` is ours: whatever fails, it must not survive as a partial copy.
  auto fail = [&](std::error_code ec) {
    if (out.Valid()) out.Close();
    UnlinkAt(disk, to);
    return ec;
  };
  std::int64_t copied = 0;
  if (auto ec = CopyData(disk.sys, in.Get(), out.Get(), copied)) return fail(ec);
  struct stat written {};
  if (disk.sys.fstat(out.Get(), &written) != 0) return fail(LastError());
  if (copied != source.st_size || written.st_size != source.st_size) {
    return fail(std::make_error_code(std::errc::io_error));
  }
  // The copy takes the file's owner, mode, ACL and attributes where the user may give them and
  // the file system holds them; elsewhere it is the user's own, 0600 unless the file system
  // gives every file one mode. Its time is the file's, where the file system keeps times.
  CarryAttributes(disk, in.Get(), to, out.Get());
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (disk.sys.futimens(out.Get(), times) != 0 && errno != EPERM && !Unsupported(errno)) {
    return fail(LastError());
  }
  if (auto ec = SyncRetrying(disk.sys, out.Get())) return fail(ec);
  if (auto ec = out.Close()) return fail(ec);
  return {};
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateBeside(const std::string& path,
                                                          const text::InputFile* original,
                                                          bool carryAttributes,
                                                          std::string& created, bool& carried,
                                                          std::error_code& ec) {
  State& disk = *state_;
  carried = false;
  // The original as the caller opened it, where it is one of ours: asked through its descriptor,
  // the directory is not searched for its name again.
  const auto* open = dynamic_cast<const PosixInputFile*>(original);
  std::uint64_t identity = 0;
  if (open == nullptr) {
    identity = IdentityOf(disk, path);
  } else if (struct stat st{}; disk.sys.fstat(open->Fd(), &st) == 0) {
    identity = st.st_ino;
  }
  Descriptor out;
  ec = WithHiddenNameBeside(path, HiddenKind::New, identity, created, [&](const std::string& name) {
    out = Descriptor(disk.sys,
                     OpenRetrying(disk, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return out.Valid() ? std::error_code{} : LastError();
  });
  if (ec) {
    created.clear();
    return nullptr;
  }
  // Held while the new contents are written: another run that comes upon the file then knows
  // it is no leftover.
  LockWithoutWaiting(disk.sys, out.Get());
  auto file = std::make_unique<PosixOutputFile>(disk, out.Release());
  if (carryAttributes && open != nullptr) {
    file->TakesAttributesOf(Descriptor(), open->Fd(), created, carried);
  } else if (carryAttributes) {
    // Opened now, while a run that runs out of descriptors can still make room and try again,
    // rather than when the file is closed: never of what a link put at `path` since.
    Descriptor from(disk.sys,
                    OpenRetrying(disk, path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!from.Valid()) {
      ec = LastError();
      file.reset();
      UnlinkAt(disk, created);
      created.clear();
      return nullptr;
    }
    file->TakesAttributesOf(std::move(from), -1, created, carried);
  }
  return file;
}

std::error_code PosixFileSystem::Remove(const std::string& path) {
  State& disk = *state_;
  return UnlinkAt(disk, path) == 0 ? std::error_code{} : LastError();
}

std::error_code PosixFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  State& disk = *state_;
  Refusals& refused = RefusedIn(disk, to);
  if (!refused.renameNoReplace) {
    if (NamesAt(disk, disk.sys.renameNoReplaceAt, from, to) == 0) return {};
    if (!Unsupported(errno)) return LastError();
    refused.renameNoReplace = true;
  }
  // The file system cannot refuse in the rename itself; a hard link refuses an existing name.
  const std::error_code linked = Link(from, to);
  if (!linked) {
    // The new name is durable before the old one goes: a power cut between an unsynced link
    // and an unlink could keep only the unlink, and the file would have no name at all.
    if (const std::error_code synced = SyncDirectory(to)) {
      UnlinkAt(disk, to);
      return synced;
    }
    return UnlinkAt(disk, from) == 0 ? std::error_code{} : LastError();
  }
  if (!IsLinkRefusal(linked)) return linked;
  // Nor has it links (FAT, exFAT): an empty file made exclusively holds the name, and the rename
  // replaces it. Whoever comes in between finds the name taken.
  Descriptor reservation(
      disk.sys, OpenRetrying(disk, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!reservation.Valid()) return LastError();
  struct stat reserved {};
  const bool known = disk.sys.fstat(reservation.Get(), &reserved) == 0;
  reservation.Close();
  if (NamesAt(disk, disk.sys.renameat, from, to) != 0) {
    const std::error_code ec = LastError();
    // Only the empty file made here goes again: a rename that did happen before it failed has
    // put the real contents there.
    struct stat now {};
    if (known && StatAt(disk, to, &now, false) == 0 && now.st_ino == reserved.st_ino &&
        now.st_dev == reserved.st_dev && now.st_size == 0) {
      UnlinkAt(disk, to);
    }
    return ec;
  }
  return {};
}

std::error_code PosixFileSystem::RenameOver(const std::string& from, const std::string& to) {
  State& disk = *state_;
  return NamesAt(disk, disk.sys.renameat, from, to) == 0 ? std::error_code{} : LastError();
}

std::error_code PosixFileSystem::Link(const std::string& existing, const std::string& name) {
  State& disk = *state_;
  Refusals& refused = RefusedIn(disk, name);
  if (refused.link) return refused.link;
  if (NamesAt(disk, disk.sys.linkat, existing, name) == 0) return {};
  const std::error_code ec = LastError();
  // Too many links and another file system are answers about this one file; the rest are the
  // directory's file system saying that it has no hard links.
  if (IsLinkRefusal(ec) && ec != std::errc::too_many_links && ec != std::errc::cross_device_link) {
    refused.link = ec;
  }
  return ec;
}

std::error_code PosixFileSystem::LinkOver(const std::string& existing, const std::string& name) {
  State& disk = *state_;
  // A second name first, then that name renamed over the old one: `name` always exists.
  std::string hidden;
  if (auto ec =
          WithHiddenNameBeside(name, HiddenKind::Temporary, IdentityOf(disk, existing), hidden,
                               [&](const std::string& free) { return Link(existing, free); })) {
    return ec;
  }
  if (NamesAt(disk, disk.sys.renameat, hidden, name) != 0) {
    const std::error_code ec = LastError();
    UnlinkAt(disk, hidden);
    return ec;
  }
  return {};
}

std::error_code PosixFileSystem::SyncDirectory(const std::string& path) {
  State& disk = *state_;
  Descriptor dir(disk.sys, OpenDirectoryOf(disk, path));
  if (!dir.Valid()) return LastError();
  // A file system that cannot sync a directory at all answers as SyncRetrying passes over.
  const std::error_code ec = SyncRetrying(disk.sys, dir.Get());
  const std::error_code closed = dir.Close();
  return ec ? ec : closed;
}

std::unique_ptr<FileSystemFlush> PosixFileSystem::WatchFileSystem(const std::string& path,
                                                                  std::error_code& ec) {
  State& disk = *state_;
  const int fd = OpenDirectoryOf(disk, path);
  if (fd < 0) {
    ec = LastError();
    return nullptr;
  }
  return std::make_unique<PosixFileSystemFlush>(disk.sys, fd, FlushesWhole(disk.sys, fd));
}

std::error_code PosixFileSystem::SyncFile(const std::string& path) {
  State& disk = *state_;
  Descriptor file(disk.sys, WithReserve(disk, [&] {
                    return OpenRetrying(disk, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
                  }));
  if (!file.Valid()) return LastError();
  const std::error_code ec = SyncRetrying(disk.sys, file.Get());
  const std::error_code closed = file.Close();
  return ec ? ec : closed;
}

std::unique_ptr<text::InputFile> PosixFileSystem::OpenRead(const std::string& path,
                                                           std::error_code& ec) {
  State& disk = *state_;
  const int fd = OpenRetrying(disk, path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    ec = LastError();
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<PosixInputFile>(disk.sys, fd);
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateNew(const std::string& path,
                                                       std::error_code& ec) {
  State& disk = *state_;
  const int fd =
      OpenRetrying(disk, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    ec = LastError();
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(disk, fd);
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateOrEmpty(const std::string& path,
                                                           LinkPolicy links, std::error_code& ec) {
  State& disk = *state_;
  if (links == LinkPolicy::Follow) {
    const int fd = OpenRetrying(disk, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      ec = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(disk, fd);
  }
  // Most often the name is free (header creation moves each description away from it): a file
  // made here and now is a regular file of one name, and empty.
  if (auto created = CreateNew(path, ec)) return created;
  if (ec != std::errc::file_exists) return nullptr;
  ec.clear();
  // Opened without emptying and without waiting for a reader; emptied only once it proves to be
  // a regular file of one name.
  Descriptor fd(
      disk.sys,
      OpenRetrying(disk, path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.Valid()) {
    ec = LastError();
    return nullptr;
  }
  struct stat st {};
  if (disk.sys.fstat(fd.Get(), &st) != 0) {
    ec = LastError();
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ec = std::make_error_code(std::errc::file_exists);
    return nullptr;
  }
  // An empty file is not cut: on ext4 a file cut to nothing is written out when it is closed
  // (its guard for programs that rewrite without a sync), which header creation, making a new
  // "wp_hed.tmp" for every description, would pay for each one.
  if (st.st_size != 0 && disk.sys.ftruncate(fd.Get(), 0) != 0) {
    ec = LastError();
    return nullptr;
  }
  // Some media answer success and keep the bytes (fusefat): the size tells, and then the file
  // is made anew under its name.
  if (st.st_size != 0 && (disk.sys.fstat(fd.Get(), &st) != 0 || st.st_size != 0)) {
    fd = Descriptor();
    if (UnlinkAt(disk, path) != 0) {
      ec = LastError();
      return nullptr;
    }
    const int anew = OpenRetrying(disk, path.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (anew < 0) {
      ec = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(disk, anew);
  }
  return std::make_unique<PosixOutputFile>(disk, fd.Release());
}

std::unique_ptr<OutputFile> PosixFileSystem::Overwrite(const std::string& path,
                                                       std::error_code& ec) {
  State& disk = *state_;
  const int fd = OpenRetrying(disk, path, O_WRONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    ec = LastError();
    return nullptr;
  }
  auto file = std::make_unique<PosixOutputFile>(disk, fd);
  file->WritesOver();
  return file;
}

std::error_code PosixFileSystem::ListDirectory(const std::string& directory, LinkPolicy links,
                                               std::vector<DirectoryEntry>& entries) {
  entries.clear();
  return EachDirectoryEntry(directory, links,
                            [&entries](const DirectoryEntry& entry) { entries.push_back(entry); });
}

std::error_code PosixFileSystem::EachDirectoryEntry(
    const std::string& directory, LinkPolicy links,
    const std::function<void(const DirectoryEntry&)>& each) {
  State& disk = *state_;
  const int flags =
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == LinkPolicy::Refuse ? O_NOFOLLOW : 0);
  Descriptor fd(disk.sys, OpenAt(disk, ResolveDirectory(disk, directory), flags, 0));
  if (!fd.Valid()) return LastError();
  DIR* dir = disk.sys.fdopendir(fd.Get());
  if (dir == nullptr) return LastError();
  fd.Release();  // closed with the directory
  std::error_code ec;
  for (;;) {
    errno = 0;
    const dirent* entry = disk.sys.readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) ec = LastError();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    each(Entry(disk.sys, ::dirfd(dir), *entry));
  }
  if (disk.sys.closedir(dir) != 0 && !ec) ec = LastError();
  return ec;
}

std::error_code PosixFileSystem::RemoveLeftover(const std::string& path, const std::string& owner,
                                                bool& held) {
  State& disk = *state_;
  held = false;
  Descriptor leftover(disk.sys,
                      OpenRetrying(disk, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!leftover.Valid()) return LastError();
  if (auto ec = LockWithoutWaiting(disk.sys, leftover.Get())) {
    held = ec == std::errc::operation_would_block;
    return held ? std::error_code{} : ec;
  }
  if (!owner.empty()) {
    // The run that changes a file holds that file from start to end, and its hidden files
    // exist only meanwhile.
    Descriptor file(disk.sys, OpenRetrying(disk, owner, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.Valid()) {
      if (auto ec = LockWithoutWaiting(disk.sys, file.Get())) {
        held = ec == std::errc::operation_would_block;
        return held ? std::error_code{} : ec;
      }
    } else if (errno != ENOENT) {
      return LastError();
    }
  }
  return Remove(path);
}

std::string PosixFileSystem::CurrentDirectory() {
  State& disk = *state_;
  std::string buffer(4096, '\0');
  while (disk.sys.getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool IsLinkRefusal(const std::error_code& ec) {
  const int e = ec.value();
  return ec.category() == std::generic_category() &&
         (e == EPERM || e == EOPNOTSUPP || e == EMLINK || e == EXDEV || e == ENOSYS);
}

namespace {

constexpr std::string_view kMark = ".tarnwick-";
constexpr std::size_t kSuffix = 6;  // the random part
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string_view KindTag(HiddenKind kind) {
  switch (kind) {
    case HiddenKind::New:
      return "new";
    case HiddenKind::Old:
      return "old";
    case HiddenKind::Temporary:
      return "tmp";
    case HiddenKind::Journal:
      return "log";
  }
  return "tmp";
}

std::string Base36(std::uint64_t value) {
  char digits[16];
  char* start = std::end(digits);
  do {
    *--start = kDigits[value % 36];
    value /= 36;
  } while (value != 0);
  return std::string(start, std::end(digits));
}

// A hidden name beside `path`, its random part drawn from `seed`.
std::string HiddenNameBeside(std::string_view path, HiddenKind kind, std::uint64_t identity,
                             std::uint64_t seed) {
  std::string suffix(kSuffix, '0');
  for (char& c : suffix) {
    c = kDigits[seed % (sizeof kDigits - 1)];
    seed /= sizeof kDigits - 1;
    seed ^= seed << 13;
  }
  const std::string_view directory = text::DirectoryPrefix(path);
  std::string hidden(directory);
  hidden += '.';
  hidden += HiddenOwnerPart(BaseName(path));
  hidden += kMark;
  hidden += KindTag(kind);
  hidden += '-';
  hidden += Base36(identity);
  hidden += '-';
  hidden += suffix;
  return hidden;
}

}  // namespace

namespace {
// Room for "." before and ".tarnwick-KIND-IDENTITY-XXXXXX" after, in a name of at most 255
// bytes; an inode number takes at most 13 digits in base 36.
constexpr std::size_t kIdentity = 14;  // "-" and the digits
constexpr std::size_t kRoom = 255 - 1 - kMark.size() - 4 - kIdentity - kSuffix;
constexpr std::size_t kHash = 17;  // "~" and 16 hex digits
}  // namespace

std::string HiddenOwnerPart(std::string_view fileName) {
  if (fileName.size() <= kRoom) return std::string(fileName);
  // The start of the name, cut before a UTF-8 character rather than inside it, and a hash of
  // the whole, so that the owner is still known by its name.
  std::size_t keep = kRoom - kHash;
  while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) --keep;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: the same on every machine
  for (const char c : fileName) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  std::string part(fileName.substr(0, keep));
  part += '~';
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) part += kHex[(hash >> shift) & 0xF];
  return part;
}

bool ParseHiddenName(std::string_view name, HiddenFile& file) {
  // "." NAME ".tarnwick-" KIND ["-" IDENTITY] "-" XXXXXX
  if (name.size() < 1 + kSuffix + 1 || name.front() != '.') return false;
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  for (const char c : suffix) {
    if (std::string_view(kDigits).find(c) == std::string_view::npos) return false;
  }
  std::string_view rest = name.substr(0, name.size() - kSuffix);
  if (rest.back() != '-') return false;
  rest.remove_suffix(1);
  // The identity, where the name has one: base-36 digits after the kind's "-".
  std::uint64_t identity = 0;
  if (const auto dash = rest.rfind('-'); dash != std::string_view::npos && rest.size() - dash > 1 &&
                                         rest.size() - dash - 1 < kIdentity && dash >= 4 &&
                                         rest[dash - 4] == '-') {
    const std::string_view digits = rest.substr(dash + 1);
    bool all = true;
    for (const char c : digits) {
      const bool lower = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
      all = all && lower;
    }
    if (all) {
      for (const char c : digits) identity = identity * 36 + (c <= '9' ? c - '0' : c - 'a' + 10);
      rest = rest.substr(0, dash);
    }
  }
  if (rest.size() < 1 + 1 + kMark.size() + 3) return false;
  const std::size_t mark = rest.size() - 3 - kMark.size();
  if (rest.substr(mark, kMark.size()) != kMark) return false;
  const std::string_view tag = rest.substr(mark + kMark.size(), 3);
  if (tag == "new") {
    file.kind = HiddenKind::New;
  } else if (tag == "old") {
    file.kind = HiddenKind::Old;
  } else if (tag == "tmp") {
    file.kind = HiddenKind::Temporary;
  } else if (tag == "log") {
    file.kind = HiddenKind::Journal;
  } else {
    return false;
  }
  file.identity = identity;
  file.owner = std::string(rest.substr(1, mark - 1));
  const auto tilde = file.owner.rfind('~');
  // A cut name is up to three bytes shorter than the room (a UTF-8 character is not split).
  file.shortened = file.owner.size() + 3 >= kRoom && tilde != std::string::npos &&
                   file.owner.size() - tilde == kHash;
  return true;
}

std::string PosixFileSystem::NewHiddenName(std::string_view path, HiddenKind kind,
                                           std::uint64_t identity) {
  // Another process, another name asked for and another moment each make the name differ.
  const std::uint64_t count = state_->hiddenNames.fetch_add(1, std::memory_order_relaxed) + 1;
  const std::uint64_t seed =
      (static_cast<std::uint64_t>(state_->pid) << 32) ^ count ^ (count * 0x9E3779B97F4A7C15ull) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return HiddenNameBeside(path, kind, identity, seed);
}

std::error_code FileSystem::WithHiddenNameBeside(
    std::string_view path, HiddenKind kind, std::uint64_t identity, std::string& name,
    const std::function<std::error_code(const std::string&)>& make) {
  std::error_code ec;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = NewHiddenName(path, kind, identity);
    ec = make(name);
    if (ec != std::errc::file_exists) break;
  }
  return ec;
}

}  // namespace tarnwick::fs
