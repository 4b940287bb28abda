#include "fs/Syscalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tarnwick::fs {

namespace {

const Syscalls kKernel = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::read,
    ::pread,
    ::write,
    [](int in, int out, std::size_t size) {
      return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
    },
    ::fsync,
    ::ftruncate,
    ::fstat,
    [](const char* path, struct stat* st) { return ::stat(path, st); },
    [](const char* path, struct stat* st) { return ::lstat(path, st); },
    [](const char* path, int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); },
    ::fchown,
    ::fchmod,
    ::futimens,
    ::listxattr,
    ::getxattr,
    ::fsetxattr,
    ::link,
    ::rename,
    [](const char* from, const char* to) {
      return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    },
    ::unlink,
    ::fdopendir,
    ::readdir,
    ::closedir,
    ::fstatat,
    ::getcwd,
    ::flistxattr,
    ::fgetxattr,
    ::fremovexattr,
    [](int fd, int* flags) { return ::ioctl(fd, FS_IOC_GETFLAGS, flags); },
    [](int fd, int flags) { return ::ioctl(fd, FS_IOC_SETFLAGS, &flags); },
    [](const char* path, char* resolved) { return ::realpath(path, resolved); },
    ::flock,
    ::syncfs,
};

Syscalls current = kKernel;

}  // namespace

Syscalls& CurrentSyscalls() { return current; }
const Syscalls& KernelSyscalls() { return kKernel; }

}  // namespace tarnwick::fs
