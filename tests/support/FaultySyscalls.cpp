#include "support/FaultySyscalls.h"

#include <unistd.h>

#include <cerrno>
#include <map>

#include "fs/FileSystem.h"

namespace tarnwick::test {

struct FaultySyscalls::State {
  long failAt = 0;
  bool persistent = false;
  Fault fault = Fault::Error;
  long calls = 0;
  std::vector<std::string> log;
  std::map<std::string, int, std::less<>> refused;  // call → the errno of a missing feature
  std::map<std::string, long, std::less<>> counts;  // call → how often it was made
};

namespace {

using State = FaultySyscalls::State;

// Whether this call meets the fault; every call counts.
bool Hit(State& state, const char* name) {
  ++state.calls;
  ++state.counts[name];
  state.log.emplace_back(name);
  return state.failAt > 0 &&
         (state.persistent ? state.calls >= state.failAt : state.calls == state.failAt);
}

// Whether the file system refuses this call as a feature it lacks; then errno is set.
bool Refused(State& state, const char* name) {
  const auto refusal = state.refused.find(std::string_view(name));
  if (refusal == state.refused.end()) return false;
  errno = refusal->second;
  return true;
}

// The fault as this call meets it: -1 with errno set, or 0 to let the call through (a call that
// cannot be interrupted or cut short).
int Failing(State& state, int error, bool interruptible) {
  if (state.fault == Fault::Interrupted) {
    if (!interruptible) return 0;
    errno = EINTR;
    return -1;
  }
  if (state.fault == Fault::Short) return 0;
  errno = error;
  return -1;
}

const fs::Syscalls& K() { return fs::KernelSyscalls(); }

#define FAIL_OR(name, error, interruptible)                                                      \
  if ((Hit(state, name) && Failing(state, error, interruptible) != 0) || Refused(state, name)) { \
    return -1;                                                                                   \
  }

// Each call meets the faults set in `state`.
fs::Syscalls FaultyTable(State& state) {
  return {
      [&state](int directory, const char* name, int flags, mode_t mode) {
        FAIL_OR("open", EACCES, true);
        return K().openat(directory, name, flags, mode);
      },
      [&state](int fd) {
        if (Hit(state, "close") && state.fault == Fault::Error) {
          K().close(fd);  // the descriptor is gone either way, as on Linux
          errno = EIO;
          return -1;
        }
        return K().close(fd);
      },
      [&state](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (Hit(state, "read")) {
          if (state.fault == Fault::Short && size > 1) return K().read(fd, buffer, size / 2);
          if (Failing(state, EIO, true) != 0) return -1;
        }
        return K().read(fd, buffer, size);
      },
      [&state](int fd, void* buffer, std::size_t size, off_t offset) -> ssize_t {
        if (Hit(state, "pread")) {
          if (state.fault == Fault::Short && size > 1)
            return K().pread(fd, buffer, size / 2, offset);
          if (Failing(state, EIO, true) != 0) return -1;
        }
        return K().pread(fd, buffer, size, offset);
      },
      [&state](int fd, const void* buffer, std::size_t size) -> ssize_t {
        if (Hit(state, "write")) {
          if (state.fault == Fault::Short && size > 1) return K().write(fd, buffer, size / 2);
          if (state.fault == Fault::Error && size > 1) {
            K().write(fd, buffer, size / 2);  // as a full disk does: part arrives, then it fails
            errno = ENOSPC;
            return -1;
          }
          if (Failing(state, ENOSPC, true) != 0) return -1;
        }
        return K().write(fd, buffer, size);
      },
      [&state](int in, int out, std::size_t size) -> ssize_t {
        if (Hit(state, "copy_file_range")) {
          if (state.fault == Fault::Short && size > 1) return K().copyFileRange(in, out, 4096);
          if (Failing(state, EIO, true) != 0) return -1;
        }
        return K().copyFileRange(in, out, size);
      },
      [&state](int fd) {
        FAIL_OR("fsync", EIO, true);
        return K().fsync(fd);
      },
      [&state](int fd, off_t size) {
        FAIL_OR("ftruncate", EIO, true);
        return K().ftruncate(fd, size);
      },
      [&state](int fd, struct stat* st) {
        FAIL_OR("fstat", EIO, false);
        return K().fstat(fd, st);
      },
      [&state](int directory, const char* name, int mode) {
        FAIL_OR("access", EROFS, false);
        return K().faccessat(directory, name, mode);
      },
      [&state](int fd, uid_t owner, gid_t group) {
        FAIL_OR("fchown", EPERM, false);
        return K().fchown(fd, owner, group);
      },
      [&state](int fd, mode_t mode) {
        FAIL_OR("fchmod", EPERM, false);
        return K().fchmod(fd, mode);
      },
      [&state](int fd, const struct timespec times[2]) {
        FAIL_OR("futimens", EPERM, false);
        return K().futimens(fd, times);
      },
      [&state](int fd, const char* name, const void* value, std::size_t size, int flags) {
        FAIL_OR("fsetxattr", EPERM, false);
        return K().fsetxattr(fd, name, value, size, flags);
      },
      [&state](int fromDirectory, const char* from, int toDirectory, const char* to) {
        FAIL_OR("link", EMLINK, false);
        return K().linkat(fromDirectory, from, toDirectory, to);
      },
      [&state](int fromDirectory, const char* from, int toDirectory, const char* to) {
        FAIL_OR("rename", EIO, false);
        return K().renameat(fromDirectory, from, toDirectory, to);
      },
      [&state](int fromDirectory, const char* from, int toDirectory, const char* to) {
        FAIL_OR("renameat2", EIO, false);
        return K().renameNoReplaceAt(fromDirectory, from, toDirectory, to);
      },
      [&state](int directory, const char* name, int flags) {
        FAIL_OR("unlink", EIO, false);
        return K().unlinkat(directory, name, flags);
      },
      [&state](int fd) -> DIR* {
        if (Hit(state, "fdopendir") && Failing(state, ENOMEM, false) != 0) return nullptr;
        return K().fdopendir(fd);
      },
      [&state](DIR* dir) -> dirent* {
        if (Hit(state, "readdir") && Failing(state, EIO, false) != 0) return nullptr;
        return K().readdir(dir);
      },
      [&state](DIR* dir) {
        if (Hit(state, "closedir") && state.fault == Fault::Error) {
          K().closedir(dir);  // the directory is closed either way
          errno = EIO;
          return -1;
        }
        return K().closedir(dir);
      },
      [&state](int directory, const char* name, struct stat* st, int flags) {
        FAIL_OR("fstatat", EIO, false);
        return K().fstatat(directory, name, st, flags);
      },
      [&state](char* buffer, std::size_t size) -> char* {
        if (Hit(state, "getcwd") && Failing(state, EACCES, false) != 0) return nullptr;
        return K().getcwd(buffer, size);
      },
      [&state](int fd, char* list, std::size_t size) -> ssize_t {
        FAIL_OR("flistxattr", EIO, false);
        return K().flistxattr(fd, list, size);
      },
      [&state](int fd, const char* name, void* value, std::size_t size) -> ssize_t {
        FAIL_OR("fgetxattr", EIO, false);
        return K().fgetxattr(fd, name, value, size);
      },
      [&state](int fd, const char* name) {
        FAIL_OR("fremovexattr", EPERM, false);
        return K().fremovexattr(fd, name);
      },
      [&state](int fd, int* flags) {
        FAIL_OR("getflags", EIO, false);
        return K().getFlags(fd, flags);
      },
      [&state](int fd, int flags) {
        FAIL_OR("setflags", EPERM, false);
        return K().setFlags(fd, flags);
      },
      [&state](const char* path, char* resolved) -> char* {
        if ((Hit(state, "realpath") && Failing(state, EIO, false) != 0) ||
            Refused(state, "realpath"))
          return nullptr;
        return K().realpath(path, resolved);
      },
      [&state](int fd, int operation) {
        FAIL_OR("flock", ENOLCK, true);
        return K().flock(fd, operation);
      },
      [&state](int fd) {
        FAIL_OR("syncfs", EIO, true);
        return K().syncfs(fd);
      },
      [&state](int fd, struct statfs* st) {
        FAIL_OR("fstatfs", EIO, true);
        return K().fstatfs(fd, st);
      },
      [&state](int directory, const char* name, int flags) {
        FAIL_OR("openat2", EACCES, true);
        return K().openBeneath(directory, name, flags);
      },
  };
}

#undef FAIL_OR

}  // namespace

FaultySyscalls::FaultySyscalls()
    : state_(std::make_unique<State>()), table_(FaultyTable(*state_)) {}

FaultySyscalls::~FaultySyscalls() = default;

const fs::Syscalls& FaultySyscalls::Table() const { return table_; }

void FaultySyscalls::Refuse(const std::string& call, int error) { state_->refused[call] = error; }

long FaultySyscalls::CallsOf(std::string_view call) const {
  const auto count = state_->counts.find(call);
  return count == state_->counts.end() ? 0 : count->second;
}

void FaultySyscalls::FailAt(long n, bool persistent, Fault fault) {
  State& state = *state_;
  state.failAt = n;
  state.persistent = persistent;
  state.fault = fault;
  state.calls = 0;
  state.log.clear();
  state.counts.clear();
}

long FaultySyscalls::Calls() const { return state_->calls; }
const std::vector<std::string>& FaultySyscalls::Log() const { return state_->log; }

}  // namespace tarnwick::test
