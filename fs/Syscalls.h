// The kernel calls the POSIX file system makes, behind one table so that tests can fail any of
// them.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace tarnwick::fs {

// Every entry has the signature and the errno convention of the call it is named after. Only the
// file system of this machine calls through it; nothing else in the program touches the disk.
struct Syscalls {
  // A name is taken relative to `directory`: a descriptor of a directory held open, so that a
  // directory on its path swapped for a link meanwhile cannot redirect the call, or AT_FDCWD for
  // a path as it stands.
  int (*openat)(int directory, const char* name, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* buffer, std::size_t size);
  ssize_t (*copyFileRange)(int in, int out, std::size_t size);
  int (*fsync)(int fd);
  int (*ftruncate)(int fd, off_t size);
  int (*fstat)(int fd, struct stat* st);
  int (*faccessat)(int directory, const char* name, int mode);  // with the effective user's rights
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*futimens)(int fd, const struct timespec times[2]);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  int (*linkat)(int fromDirectory, const char* from, int toDirectory, const char* to);
  int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
  // renameat2(2) with RENAME_NOREPLACE.
  int (*renameNoReplaceAt)(int fromDirectory, const char* from, int toDirectory, const char* to);
  int (*unlinkat)(int directory, const char* name, int flags);
  // Directories: listings, the tree walk, the directory a relative name starts from.
  DIR* (*fdopendir)(int fd);
  struct dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*fstatat)(int directory, const char* name, struct stat* st, int flags);
  char* (*getcwd)(char* buffer, std::size_t size);
  ssize_t (*flistxattr)(int fd, char* list, std::size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  int (*fremovexattr)(int fd, const char* name);
  // The inode flags of chattr(1) (FS_IOC_GETFLAGS and FS_IOC_SETFLAGS).
  int (*getFlags)(int fd, int* flags);
  int (*setFlags)(int fd, int flags);
  // realpath(3) into a buffer of PATH_MAX bytes.
  char* (*realpath)(const char* path, char* resolved);
  int (*flock)(int fd, int operation);  // advisory locks between runs
  int (*syncfs)(int fd);                // every file and entry of the file system that holds fd
  int (*fstatfs)(int fd, struct statfs* st);  // what kind of file system holds fd
  // openat2(2) with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS: `name` is looked up without following
  // a symbolic link anywhere on its way and without leaving `directory`. ENOSYS where the kernel
  // has no openat2.
  int (*openBeneath)(int directory, const char* name, int flags);
};

// The table in use; the kernel's own calls unless a test put others in.
Syscalls& CurrentSyscalls();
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
