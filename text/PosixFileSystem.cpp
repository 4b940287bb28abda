// The FileSystem of this machine, on POSIX calls with every result checked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "text/FileSystem.h"

namespace tarnwick::text {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Owns one descriptor; closes it when dropped unless it was closed (and checked) before.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  std::error_code Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : LastError();
  }

 private:
  int fd_;
};

std::error_code WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    for (;;) {
      const ssize_t n = ::read(fd_.Get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        ec = LastError();
        return 0;
      }
    }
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
    if (cutAtClose_ && ::ftruncate(fd_.Get(), written_) != 0) ec = LastError();
    // A delayed write error (a full disk, a failing device) shows only here.
    if (::fsync(fd_.Get()) != 0 && !ec) ec = LastError();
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
  for (;;) {
    if (kernelCopy) {
      // Large requests: the kernel sets up each call anew, and a few big ones copy fastest.
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
      if (n > 0) {
        copied += n;
        continue;
      }
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
          errno == EPERM) {
        kernelCopy = false;  // this pair of files cannot be copied in the kernel; copy by hand
        continue;
      }
      return LastError();
    }
    static thread_local std::unique_ptr<char[]> buffer(new char[kChunk]);
    const ssize_t n = ::read(in, buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return {};
    if (auto ec = WriteAll(out, buffer.get(), static_cast<std::size_t>(n))) return ec;
    copied += n;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  bool IsOrdinaryFile(const std::string& path) override {
    const auto name = BaseName(path);
    if (name.empty() || IsHiddenName(name)) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::error_code Size(const std::string& path, std::int64_t& size) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return LastError();
    size = st.st_size;
    return {};
  }

  std::error_code CopyNew(const std::string& from, const std::string& to) override {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) return LastError();
    struct stat source {};
    if (::fstat(in.Get(), &source) != 0) return LastError();
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.Valid()) return LastError();
    // From here on `to` is ours: whatever fails, it must not survive as a partial copy.
    auto fail = [&](std::error_code ec) {
      if (out.Valid()) out.Close();
      ::unlink(to.c_str());
      return ec;
    };
    std::int64_t copied = 0;
    if (auto ec = CopyData(in.Get(), out.Get(), copied)) return fail(ec);
    struct stat written {};
    if (::fstat(out.Get(), &written) != 0) return fail(LastError());
    if (copied != source.st_size || written.st_size != source.st_size) {
      return fail(std::make_error_code(std::errc::io_error));
    }
    // The backup may come back in place of the file (a WRD file that needed no change), so it takes
    // the file's owner where we may give it (as root); elsewhere it is ours, as the file was.
    if (::fchown(out.Get(), source.st_uid, source.st_gid) != 0 && errno != EPERM) {
      return fail(LastError());
    }
    if (::fchmod(out.Get(), source.st_mode & 07777) != 0) return fail(LastError());
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.Get(), times) != 0) return fail(LastError());
    if (::fsync(out.Get()) != 0) return fail(LastError());
    if (auto ec = out.Close()) return fail(ec);
    return {};
  }

  std::error_code Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? std::error_code{} : LastError();
  }

  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
    // The file system cannot refuse in the rename itself; a hard link refuses an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return LastError();
    if (::unlink(from.c_str()) != 0) return LastError();
    return {};
  }

  std::error_code RenameOver(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : LastError();
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ec = LastError();
      return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> CreateOrEmpty(const std::string& path, LinkPolicy links,
                                            std::error_code& ec) override {
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (links == LinkPolicy::Refuse) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      ec = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd, false);
  }

  std::unique_ptr<OutputFile> Overwrite(const std::string& path, std::error_code& ec) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      ec = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd, true);
  }

  std::error_code ListDirectory(const std::string& directory,
                                std::vector<DirectoryEntry>& entries) override {
    entries.clear();
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return LastError();
    std::error_code ec;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) ec = LastError();
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat st {};
        regular = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      entries.push_back({std::string(name), regular});
    }
    if (::closedir(dir) != 0 && !ec) ec = LastError();
    return ec;
  }

  std::string CurrentDirectory() override {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return ".";
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
  }
};

}  // namespace

FileSystem& PosixFileSystemInstance() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace tarnwick::text
