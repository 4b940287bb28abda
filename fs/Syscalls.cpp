/*
 * Binds each slot of the table to a libc function or to a small lambda where the call is variadic,
 * needs fixed flags or goes through ioctl or a raw syscall. The entries keep no state, and results
 * and errno pass through unchanged.
 */
#include "fs/Syscalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarnwick::fs {

// Made on first use rather than at start: a file system built while the program starts gets the
// whole table whatever the order its parts start in.
const Syscalls& KernelSyscalls() {
  // Filled by position, so the order must match the members of Syscalls: linkat, renameat and
  // renameNoReplaceAt share one signature, and swapping them would still compile.
  static const Syscalls kernel = {
      [](int directory, const char* name, int flags, mode_t mode) {
        return ::openat(directory, name, flags, mode);
      },
      ::close,
      ::read,
      ::pread,
      ::write,
      [](int in, int out, std::size_t size) {
        // Null offsets make both descriptors' own positions advance, so a short copy resumes by
        // calling again.
        return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
      },
      ::fsync,
      ::ftruncate,
      ::fstat,
      [](int directory, const char* name, int mode) {
        return ::faccessat(directory, name, mode, AT_EACCESS);
      },
      ::fchown,
      ::fchmod,
      ::futimens,
      ::fsetxattr,
      [](int fromDirectory, const char* from, int toDirectory, const char* to) {
        // With no flags, a symbolic link given as `from` is itself linked, not its target.
        return ::linkat(fromDirectory, from, toDirectory, to, 0);
      },
      ::renameat,
      [](int fromDirectory, const char* from, int toDirectory, const char* to) {
        return ::renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE);
      },
      ::unlinkat,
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
      ::fstatfs,
      [](int directory, const char* name, int flags) {
#ifdef SYS_openat2
        // Zeroed because openat2 rejects a nonzero mode unless the flags create a file.
        struct open_how how {};
        how.flags = static_cast<std::uint64_t>(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        return static_cast<int>(::syscall(SYS_openat2, directory, name, &how, sizeof how));
#else
        // Matches what a running kernel without the call answers, so callers see one case.
        errno = ENOSYS;
        return -1;
#endif
      },
  };
  return kernel;
}

}  // namespace tarnwick::fs
