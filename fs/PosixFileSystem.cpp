// The FileSystem of this machine, on POSIX calls with every result checked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "fs/FileSystem.h"
#include "fs/Syscalls.h"
#include "text/Path.h"

namespace tarnwick::fs {

namespace {

Syscalls& Sys() { return CurrentSyscalls(); }

std::error_code LastError() { return {errno, std::generic_category()}; }

using text::BaseName;
using text::DirectoryOf;

// Owns one descriptor; closes it when dropped unless it was closed (and checked) before.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) Sys().close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) Sys().close(fd_);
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
    return Sys().close(fd) == 0 ? std::error_code{} : LastError();
  }

 private:
  int fd_;
};

int OpenRetrying(const char* path, int flags, mode_t mode) {
  return RetryOnInterrupt([&] { return Sys().open(path, flags, mode); });
}

std::error_code WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = RetryOnInterrupt([&] { return Sys().write(fd, data, size); });
    if (n < 0) return LastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code SyncRetrying(int fd) {
  return RetryOnInterrupt([&] { return Sys().fsync(fd); }) == 0 ? std::error_code{} : LastError();
}

class PosixInputFile final : public text::InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    const ssize_t n = RetryOnInterrupt([&] { return Sys().read(fd_.Get(), buffer, size); });
    if (n >= 0) return static_cast<std::size_t>(n);
    ec = LastError();
    return 0;
  }
  std::error_code Close() override { return fd_.Close(); }

 private:
  Descriptor fd_;
};

class PosixOutputFile final : public OutputFile {
 public:
  // With `cutAtClose` the file is cut to the bytes written when it is closed.
  PosixOutputFile(int fd, bool cutAtClose) : fd_(fd), cutAtClose_(cutAtClose) {}
  std::error_code Write(std::string_view bytes) override {
    const std::error_code ec = WriteAll(fd_.Get(), bytes.data(), bytes.size());
    if (!ec) written_ += static_cast<off_t>(bytes.size());
    return ec;
  }
  std::error_code Close() override {
    std::error_code ec;
    if (cutAtClose_ && Sys().ftruncate(fd_.Get(), written_) != 0) ec = LastError();
    // A delayed write error (a full disk, a failing device) shows only here.
    if (auto synced = SyncRetrying(fd_.Get()); synced && !ec) ec = synced;
    const std::error_code closed = fd_.Close();
    return ec ? ec : closed;
  }

 private:
  Descriptor fd_;
  bool cutAtClose_;
  off_t written_ = 0;
};

// Copies the rest of `in` to `out`; returns the bytes copied through `copied`.
std::error_code CopyData(int in, int out, std::int64_t& copied) {
  copied = 0;
  bool kernelCopy = true;
  static constexpr std::size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer;
  for (;;) {
    if (kernelCopy) {
      // Large requests: the kernel sets up each call anew, and a few big ones copy fastest.
      const ssize_t n =
          RetryOnInterrupt([&] { return Sys().copyFileRange(in, out, std::size_t{1} << 30); });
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
    const ssize_t n = RetryOnInterrupt([&] { return Sys().read(in, buffer.get(), kChunk); });
    if (n < 0) return LastError();
    if (n == 0) return {};
    if (auto ec = WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) return ec;
    copied += n;
  }
}

// Gives `to` the extended attributes of `from` (ACLs among them). False when one of them cannot
// be set; a file system without extended attributes has none to carry.
bool CarryExtendedAttributes(const char* from, int to) {
  ssize_t size = Sys().listxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
  if (size == 0) return true;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = Sys().listxattr(from, names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    const ssize_t length = Sys().getxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    value.assign(static_cast<std::size_t>(length), '\0');
    const ssize_t got = Sys().getxattr(from, name, value.data(), value.size());
    if (got < 0) return false;
    if (Sys().fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  return true;
}

class PosixFileSystem final : public FileSystem {
 public:
  bool IsOrdinaryFile(const std::string& path) override {
    const auto name = BaseName(path);
    if (name.empty() || IsHiddenName(name)) return false;
    struct stat st {};
    return Sys().stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::error_code Size(const std::string& path, std::int64_t& size) override {
    struct stat st {};
    if (Sys().stat(path.c_str(), &st) != 0) return LastError();
    size = st.st_size;
    return {};
  }

  std::error_code Status(const std::string& path, FileStatus& status) override {
    struct stat st {};
    if (Sys().lstat(path.c_str(), &st) != 0) return LastError();
    status.symbolicLink = S_ISLNK(st.st_mode);
    if (status.symbolicLink && Sys().stat(path.c_str(), &st) != 0) return LastError();
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.links = st.st_nlink;
    status.directory = S_ISDIR(st.st_mode);
    return {};
  }

  std::error_code CheckWritable(const std::string& path) override {
    return Sys().access(path.c_str(), W_OK) == 0 ? std::error_code{} : LastError();
  }

  std::error_code CopyNew(const std::string& from, const std::string& to) override {
    Descriptor in(OpenRetrying(from.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!in.Valid()) return LastError();
    struct stat source {};
    if (Sys().fstat(in.Get(), &source) != 0) return LastError();
    Descriptor out(OpenRetrying(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.Valid()) return LastError();
    // From here on `to` is ours: whatever fails, it must not survive as a partial copy.
    auto fail = [&](std::error_code ec) {
      if (out.Valid()) out.Close();
      Sys().unlink(to.c_str());
      return ec;
    };
    std::int64_t copied = 0;
    if (auto ec = CopyData(in.Get(), out.Get(), copied)) return fail(ec);
    struct stat written {};
    if (Sys().fstat(out.Get(), &written) != 0) return fail(LastError());
    if (copied != source.st_size || written.st_size != source.st_size) {
      return fail(std::make_error_code(std::errc::io_error));
    }
    // The copy takes the file's owner where we may give it (as root); elsewhere it is ours.
    if (Sys().fchown(out.Get(), source.st_uid, source.st_gid) != 0 && errno != EPERM) {
      return fail(LastError());
    }
    if (Sys().fchmod(out.Get(), source.st_mode & 07777) != 0) return fail(LastError());
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (Sys().futimens(out.Get(), times) != 0) return fail(LastError());
    if (auto ec = SyncRetrying(out.Get())) return fail(ec);
    if (auto ec = out.Close()) return fail(ec);
    return {};
  }

  std::unique_ptr<OutputFile> CreateBeside(const std::string& path, bool carryAttributes,
                                           std::string& created, bool& carried,
                                           std::error_code& ec) override {
    carried = false;
    Descriptor out;
    ec = WithHiddenNameBeside(path, created, [&](const std::string& name) {
      out = Descriptor(OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      return out.Valid() ? std::error_code{} : LastError();
    });
    if (ec) {
      created.clear();
      return nullptr;
    }
    if (carryAttributes) carried = CarryAttributes(path, out.Get());
    return std::make_unique<PosixOutputFile>(out.Release(), false);
  }

  std::error_code Remove(const std::string& path) override {
    return Sys().unlink(path.c_str()) == 0 ? std::error_code{} : LastError();
  }

  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override {
    if (Sys().renameNoReplace(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
    // The file system cannot refuse in the rename itself; a hard link refuses an existing name.
    if (Sys().link(from.c_str(), to.c_str()) != 0) return LastError();
    if (Sys().unlink(from.c_str()) != 0) return LastError();
    return {};
  }

  std::error_code RenameOver(const std::string& from, const std::string& to) override {
    return Sys().rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : LastError();
  }

  std::error_code Link(const std::string& existing, const std::string& name) override {
    return Sys().link(existing.c_str(), name.c_str()) == 0 ? std::error_code{} : LastError();
  }

  std::error_code LinkOver(const std::string& existing, const std::string& name) override {
    // A second name first, then that name renamed over the old one: `name` always exists.
    std::string hidden;
    if (auto ec = WithHiddenNameBeside(
            name, hidden, [&](const std::string& free) { return Link(existing, free); })) {
      return ec;
    }
    if (Sys().rename(hidden.c_str(), name.c_str()) != 0) {
      const std::error_code ec = LastError();
      Sys().unlink(hidden.c_str());
      return ec;
    }
    return {};
  }

  std::error_code SyncDirectory(const std::string& path) override {
    Descriptor dir(OpenRetrying(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir.Valid()) return LastError();
    std::error_code ec = SyncRetrying(dir.Get());
    // Some file systems cannot sync a directory at all; their entries are as durable as they get.
    if (ec == std::errc::invalid_argument) ec.clear();
    const std::error_code closed = dir.Close();
    return ec ? ec : closed;
  }

  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
      ec = LastError();
      return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> CreateOrEmpty(const std::string& path, LinkPolicy links,
                                            std::error_code& ec) override {
    if (links == LinkPolicy::Follow) {
      const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) {
        ec = LastError();
        return nullptr;
      }
      return std::make_unique<PosixOutputFile>(fd, false);
    }
    // Opened without emptying and without waiting for a reader; emptied only once it proves to be
    // a regular file of one name.
    Descriptor fd(
        OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.Valid()) {
      ec = LastError();
      return nullptr;
    }
    struct stat st {};
    if (Sys().fstat(fd.Get(), &st) != 0) {
      ec = LastError();
      return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
      ec = std::make_error_code(std::errc::file_exists);
      return nullptr;
    }
    if (Sys().ftruncate(fd.Get(), 0) != 0) {
      ec = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd.Release(), false);
  }

  std::unique_ptr<OutputFile> Overwrite(const std::string& path, std::error_code& ec) override {
    const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (fd < 0) {
      ec = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd, true);
  }

  std::error_code ListDirectory(const std::string& directory, LinkPolicy links,
                                std::vector<DirectoryEntry>& entries) override {
    entries.clear();
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == LinkPolicy::Refuse ? O_NOFOLLOW : 0);
    Descriptor fd(OpenRetrying(directory.c_str(), flags, 0));
    if (!fd.Valid()) return LastError();
    DIR* dir = Sys().fdopendir(fd.Get());
    if (dir == nullptr) return LastError();
    fd.Release();  // closed with the directory
    std::error_code ec;
    for (;;) {
      errno = 0;
      const dirent* entry = Sys().readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) ec = LastError();
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back(Entry(::dirfd(dir), *entry));
    }
    if (Sys().closedir(dir) != 0 && !ec) ec = LastError();
    return ec;
  }

  std::string CurrentDirectory() override {
    std::string buffer(4096, '\0');
    while (Sys().getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return ".";
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
  }

 private:
  // What a listing says of one entry of the open directory `dir`: the kind the directory gives,
  // and where it gives none, or the entry is a link, what the entry leads to.
  static DirectoryEntry Entry(int dir, const dirent& entry) {
    DirectoryEntry result{entry.d_name};
    unsigned char type = entry.d_type;
    struct stat st {};
    if (type == DT_UNKNOWN && Sys().fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
    }
    result.directory = type == DT_DIR;
    result.ordinaryFile =
        type == DT_REG ||
        (type == DT_LNK && Sys().fstatat(dir, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode));
    return result;
  }

  // The mode, owner, group and extended attributes of the file at `path`, given to `to`.
  static bool CarryAttributes(const std::string& path, int to) {
    struct stat source {
    }, target{};
    if (Sys().stat(path.c_str(), &source) != 0 || Sys().fstat(to, &target) != 0) return false;
    if ((source.st_uid != target.st_uid || source.st_gid != target.st_gid) &&
        Sys().fchown(to, source.st_uid, source.st_gid) != 0) {
      return false;
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    if (Sys().fchmod(to, source.st_mode & 07777) != 0) return false;
    return CarryExtendedAttributes(path.c_str(), to);
  }
};

}  // namespace

FileSystem& PosixFileSystemInstance() {
  static PosixFileSystem instance;
  return instance;
}

namespace {

// A hidden name beside `path`; `attempt` makes each try differ.
std::string HiddenNameBeside(std::string_view path, unsigned attempt) {
  static constexpr char kDigits[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static std::uint64_t counter = 0;
  std::uint64_t seed =
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter ^
      (static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ull) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = kDigits[seed % (sizeof kDigits - 1)];
    seed /= sizeof kDigits - 1;
    seed ^= seed << 13;
  }
  const std::string_view directory = text::DirectoryPrefix(path);
  std::string_view name = BaseName(path);
  // A long name would make the hidden one longer than a directory entry may be.
  static constexpr std::size_t kRoom = 255 - sizeof(".tarnwick-XXXXXX") - 1;
  if (name.size() > kRoom) name = {};
  std::string hidden(directory);
  hidden += '.';
  hidden += name;
  if (!name.empty()) hidden += '.';
  hidden += "tarnwick-";
  hidden += suffix;
  return hidden;
}

}  // namespace

std::error_code WithHiddenNameBeside(
    std::string_view path, std::string& name,
    const std::function<std::error_code(const std::string&)>& make) {
  std::error_code ec;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = HiddenNameBeside(path, attempt);
    ec = make(name);
    if (ec != std::errc::file_exists) break;
  }
  return ec;
}

}  // namespace tarnwick::fs
