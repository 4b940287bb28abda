// The kernel calls the POSIX file system makes, behind one table so that tests can fail any of
// them.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>

namespace tarnwick::fs {

// Every entry has the signature and the errno convention of the call it is named after. Only the
// file system of this machine calls through it; nothing else in the program touches the disk.
// A table is a value that each file system is built with (PosixFileSystem), never one the process
// shares: a test's table can carry state of its own (a fault to meet, a recording of the calls),
// and two file systems on two tables work side by side.
struct Syscalls {
  // A name is taken relative to `directory`: a descriptor of a directory held open, so that a
  // directory on its path swapped for a link meanwhile cannot redirect the call, or AT_FDCWD for
  // a path as it stands.
  std::function<int(int directory, const char* name, int flags, mode_t mode)> openat;
  std::function<int(int fd)> close;
  std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;
  std::function<ssize_t(int fd, void* buffer, std::size_t size, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* buffer, std::size_t size)> write;
  std::function<ssize_t(int in, int out, std::size_t size)> copyFileRange;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, off_t size)> ftruncate;
  std::function<int(int fd, struct stat* st)> fstat;
  std::function<int(int directory, const char* name, int mode)>
      faccessat;  // with the effective user's rights
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd, const struct timespec times[2])> futimens;
  std::function<int(int fd, const char* name, const void* value, std::size_t size, int flags)>
      fsetxattr;
  std::function<int(int fromDirectory, const char* from, int toDirectory, const char* to)> linkat;
  std::function<int(int fromDirectory, const char* from, int toDirectory, const char* to)> renameat;
  // renameat2(2) with RENAME_NOREPLACE.
  std::function<int(int fromDirectory, const char* from, int toDirectory, const char* to)>
      renameNoReplaceAt;
  std::function<int(int directory, const char* name, int flags)> unlinkat;
  // Directories: listings, the tree walk, the directory a relative name starts from.
  std::function<DIR*(int fd)> fdopendir;
  std::function<struct dirent*(DIR* dir)> readdir;
  std::function<int(DIR* dir)> closedir;
  std::function<int(int directory, const char* name, struct stat* st, int flags)> fstatat;
  std::function<char*(char* buffer, std::size_t size)> getcwd;
  std::function<ssize_t(int fd, char* list, std::size_t size)> flistxattr;
  std::function<ssize_t(int fd, const char* name, void* value, std::size_t size)> fgetxattr;
  std::function<int(int fd, const char* name)> fremovexattr;
  // The inode flags of chattr(1) (FS_IOC_GETFLAGS and FS_IOC_SETFLAGS).
  std::function<int(int fd, int* flags)> getFlags;
  std::function<int(int fd, int flags)> setFlags;
  // realpath(3) into a buffer of PATH_MAX bytes.
  std::function<char*(const char* path, char* resolved)> realpath;
  std::function<int(int fd, int operation)> flock;  // advisory locks between runs
  std::function<int(int fd)> syncfs;  // every file and entry of the file system that holds fd
  std::function<int(int fd, struct statfs* st)> fstatfs;  // what kind of file system holds fd
  // openat2(2) with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS: `name` is looked up without following
  // a symbolic link anywhere on its way and without leaving `directory`. ENOSYS where the kernel
  // has no openat2.
  std::function<int(int directory, const char* name, int flags)> openBeneath;
};

// The kernel's own calls.
const Syscalls& KernelSyscalls();

// Makes `call` again for as long as a signal interrupts it before it did anything (-1 with EINTR),
// and returns what the last one returned.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace tarnwick::fs
