/*
 * Builds a table of system calls that pass on to the kernel, but can fail, be interrupted or be
 * cut short at a chosen call. The table's lambdas share one State, which the setters change, so a
 * table already handed out obeys new settings at once. Hit counts and logs a call and tells
 * whether the fault is due, Failing turns the fault into an errno, and Refused denies features the
 * medium is to lack. The State also follows open descriptors, to give events their names and to
 * find renames onto files still held open.
 */
#include "support/FaultySyscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "fs/FileSystem.h"

namespace tarnwick::test {

// Two groups of fields live here: the settings, which outlast a run, and the records of a run,
// which FailAt clears. `open` belongs to neither, as it mirrors descriptors that stay open across
// runs.
struct FaultySyscalls::State {
  long failAt = 0;
  bool persistent = false;
  Fault fault = Fault::Error;
  long calls = 0;
  std::vector<std::string> log;
  // std::less<> lets these maps be searched by a string_view without building a string.
  std::map<std::string, int, std::less<>> refused;  // call → the errno of a missing feature
  std::map<std::string, long, std::less<>> counts;  // call → how often it was made
  std::int64_t granularityNs = 0;                   // CoarseTimes: 0 keeps the kernel's times
  // What fstatfs reports as f_type; 0 keeps the kernel's value.
  long kind = 0;
  std::string beforeCall;  // Before: the call, how many of them are still to come, the action
  long beforeLeft = 0;
  std::function<void()> beforeAction;
  // What each open descriptor leads to, and the name it was opened by (its last part).
  struct Open {
    dev_t device = 0;
    ino_t inode = 0;
    bool directory = false;
    std::string name;
  };
  // Keyed by descriptor number. The kernel reuses numbers, so an entry must go when its descriptor
  // is closed, or a later file would be taken for the old one.
  std::map<int, Open> open;
  long heldOpenRenames = 0;
  std::vector<std::string> events;
};

namespace {

using State = FaultySyscalls::State;

// "/tmp/a/" and "a" both give "a": trailing slashes go first, or the part after the last slash
// would be empty.
std::string LastPart(const char* name) {
  std::string_view whole = name;
  while (whole.size() > 1 && whole.back() == '/') whole.remove_suffix(1);
  const auto slash = whole.rfind('/');
  return std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
}

// The table notes most events just before the kernel is asked, so they tell that a call was passed
// on, not that it succeeded; "create" is noted after a successful open.
void Event(State& state, const std::string& what) { state.events.push_back(what); }

// A descriptor opened (without O_PATH, which reaches no FUSE server): what it leads to.
void Opened(State& state, int fd, const char* name, int flags, bool existed) {
  struct stat st {};
  // Asks the kernel directly, so this bookkeeping is neither counted nor failed.
  if (fd < 0 || (flags & O_PATH) != 0 || fs::KernelSyscalls().fstat(fd, &st) != 0) return;
  state.open[fd] = {st.st_dev, st.st_ino, S_ISDIR(st.st_mode), LastPart(name)};
  // O_CREAT alone also opens a file that is already there, so only `existed`, looked up before the
  // open, tells a creation from that.
  if ((flags & O_CREAT) != 0 && !existed) Event(state, "create " + LastPart(name));
}

bool Exists(int directory, const char* name) {
  struct stat st {};
  // The link itself is looked at, so a symbolic link that leads nowhere still counts as existing.
  return fs::KernelSyscalls().fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives the name the file was opened by, even if it has been renamed since; "?" stands for a
// descriptor that Opened did not record.
std::string NameOf(const State& state, int fd) {
  const auto it = state.open.find(fd);
  if (it == state.open.end()) return "?";
  return it->second.directory ? "DIR" : it->second.name;
}

// A rename onto `to` while a descriptor of this process holds the file it names.
void CountHeldOpenTarget(State& state, int toDirectory, const char* to) {
  struct stat st {};
  // Has to run before the rename, while `to` still names the old file. If nothing is there,
  // nothing is replaced and nothing counts.
  if (fs::KernelSyscalls().fstatat(toDirectory, to, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  for (const auto& [fd, file] : state.open) {
    // Device and inode are compared, not names, so a file opened by another hard link is found
    // too. Returning at the first match counts a rename once, however many descriptors hold its
    // target.
    if (file.device == st.st_dev && file.inode == st.st_ino) {
      ++state.heldOpenRenames;
      return;
    }
  }
}

// Whether this call meets the fault; every call counts.
bool Hit(State& state, const char* name) {
  ++state.calls;
  ++state.counts[name];
  state.log.emplace_back(name);
  // beforeLeft goes down only on calls of the planted name. After Before("rename", 2, action) the
  // first rename takes it from 2 to 1, the second to 0, and the action runs before the kernel sees
  // that second rename.
  if (state.beforeLeft > 0 && state.beforeCall == name && --state.beforeLeft == 0) {
    // Moved out before it runs, so the action may itself plant another one without destroying the
    // function being executed.
    std::function<void()> action = std::move(state.beforeAction);
    action();
  }
  // With failAt = 5 only the fifth call is hit, or the fifth and all later ones if persistent.
  return state.failAt > 0 &&
         (state.persistent ? state.calls >= state.failAt : state.calls == state.failAt);
}

// Whether the file system refuses this call as a feature it lacks; then errno is set.
bool Refused(State& state, const char* name) {
  // Does not depend on the count: a refused call fails each time it is made.
  const auto refusal = state.refused.find(std::string_view(name));
  if (refusal == state.refused.end()) return false;
  errno = refusal->second;
  return true;
}

// The fault as this call meets it: -1 with errno set, or 0 to let the call through (a call that
// cannot be interrupted or cut short).
int Failing(State& state, int error, bool interruptible) {
  // A call that does not wait is let through, as EINTR would be an answer it does not give.
  if (state.fault == Fault::Interrupted) {
    if (!interruptible) return 0;
    errno = EINTR;
    return -1;
  }
  // The entries that move bytes shorten the call themselves before they ask here. What remains
  // cannot be cut short and goes through.
  if (state.fault == Fault::Short) return 0;
  errno = error;
  return -1;
}

const fs::Syscalls& K() { return fs::KernelSyscalls(); }

// A status as a medium with coarse times shows it (CoarseTimes).
int Coarse(const State& state, int result, struct stat* st) {
  // After a failed call the status was not filled in, so there are no times to cut.
  if (result != 0 || state.granularityNs == 0) return result;
  const auto cut = [&state](struct timespec& time) {
    const std::int64_t ns = std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
    // With a granularity of 2 s (2000000000 ns), 7.5 s is 7500000000 ns, the remainder is
    // 1500000000, and 6 s with 0 ns is kept.
    const std::int64_t kept = ns - ns % state.granularityNs;
    time.tv_sec = static_cast<time_t>(kept / 1000000000);
    time.tv_nsec = static_cast<long>(kept % 1000000000);
  };
  cut(st->st_atim);
  cut(st->st_mtim);
  // The change time follows the modification time, so a chmod or a new link, which moves only the
  // change time, cannot be seen from the status.
  st->st_ctim = st->st_mtim;
  return result;
}

// A macro because it has to return from the lambda that uses it. Hit comes first and so runs for
// refused calls too, which are counted and logged like the others. A fault that Failing lets
// through can still end in a refusal.
#define FAIL_OR(name, error, interruptible)                                                      \
  if ((Hit(state, name) && Failing(state, error, interruptible) != 0) || Refused(state, name)) { \
    return -1;                                                                                   \
  }

// Each call meets the faults set in `state`.
fs::Syscalls FaultyTable(State& state) {
  // The entries are matched to the fields of fs::Syscalls by position, so their order must be
  // kept.
  return {
      [&state](int directory, const char* name, int flags, mode_t mode) {
        FAIL_OR("open", EACCES, true);
        const bool existed = Exists(directory, name);
        const int fd = K().openat(directory, name, flags, mode);
        Opened(state, fd, name, flags, existed);
        return fd;
      },
      [&state](int fd) {
        // The entry goes before the kernel closes the descriptor, since the number may be handed
        // out again right after.
        if (const auto it = state.open.find(fd); it != state.open.end()) {
          if (!it->second.directory) Event(state, "close " + it->second.name);
          state.open.erase(it);
        }
        // Only Fault::Error fails a close; under the other faults it goes through as usual.
        if (Hit(state, "close") && state.fault == Fault::Error) {
          K().close(fd);  // the descriptor is gone either way, as on Linux
          errno = EIO;
          return -1;
        }
        return K().close(fd);
      },
      [&state](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (Hit(state, "read")) {
          // A request for 4096 bytes becomes one for 2048. A request for 1 byte is left whole,
          // since its half, 0 bytes, would look like the end of the file.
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
          // Of 100 bytes 50 reach the file. A single byte cannot be split, so it falls through to
          // Failing and fails with nothing written.
          if (state.fault == Fault::Error && size > 1) {
            K().write(fd, buffer, size / 2);  // as a full disk does: part arrives, then it fails
            // Set after the kernel's write, which may change errno itself.
            errno = ENOSPC;
            return -1;
          }
          if (Failing(state, ENOSPC, true) != 0) return -1;
        }
        // Reached only by writes passed on whole; a failed or shortened one leaves no event.
        Event(state, "write " + NameOf(state, fd));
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
        Event(state, "fsync " + NameOf(state, fd));
        return K().fsync(fd);
      },
      [&state](int fd, off_t size) {
        FAIL_OR("ftruncate", EIO, true);
        return K().ftruncate(fd, size);
      },
      [&state](int fd, struct stat* st) {
        FAIL_OR("fstat", EIO, false);
        return Coarse(state, K().fstat(fd, st), st);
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
        Event(state, "link " + LastPart(from) + " " + LastPart(to));
        return K().linkat(fromDirectory, from, toDirectory, to);
      },
      [&state](int fromDirectory, const char* from, int toDirectory, const char* to) {
        FAIL_OR("rename", EIO, false);
        // Comes after FAIL_OR, so a rename that is failed or refused does not count.
        CountHeldOpenTarget(state, toDirectory, to);
        Event(state, "rename " + LastPart(from) + " " + LastPart(to));
        return K().renameat(fromDirectory, from, toDirectory, to);
      },
      [&state](int fromDirectory, const char* from, int toDirectory, const char* to) {
        FAIL_OR("renameat2", EIO, false);
        Event(state, "renameat2 " + LastPart(from) + " " + LastPart(to));
        return K().renameNoReplaceAt(fromDirectory, from, toDirectory, to);
      },
      [&state](int directory, const char* name, int flags) {
        FAIL_OR("unlink", EIO, false);
        Event(state, "unlink " + LastPart(name));
        return K().unlinkat(directory, name, flags);
      },
      [&state](int fd) -> DIR* {
        // FAIL_OR returns -1, which does not fit a pointer, so the calls that return one spell the
        // check out. The descriptor stays the caller's, as after a real failure of fdopendir.
        if (Hit(state, "fdopendir") && Failing(state, ENOMEM, false) != 0) return nullptr;
        return K().fdopendir(fd);
      },
      [&state](DIR* dir) -> dirent* {
        // A null also marks the end of the directory; only errno, set to EIO here, tells the two
        // apart.
        if (Hit(state, "readdir") && Failing(state, EIO, false) != 0) return nullptr;
        return K().readdir(dir);
      },
      [&state](DIR* dir) {
        // The stream closes its descriptor without passing through the "close" entry, so the
        // record is dropped here, while dirfd can still be asked.
        state.open.erase(::dirfd(dir));
        if (Hit(state, "closedir") && state.fault == Fault::Error) {
          K().closedir(dir);  // the directory is closed either way
          errno = EIO;
          return -1;
        }
        return K().closedir(dir);
      },
      [&state](int directory, const char* name, struct stat* st, int flags) {
        FAIL_OR("fstatat", EIO, false);
        return Coarse(state, K().fstatat(directory, name, st, flags), st);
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
        Event(state, "flock " + NameOf(state, fd));
        return K().flock(fd, operation);
      },
      [&state](int fd) {
        FAIL_OR("syncfs", EIO, true);
        Event(state, "syncfs");
        return K().syncfs(fd);
      },
      [&state](int fd, struct statfs* st) {
        FAIL_OR("fstatfs", EIO, true);
        const int result = K().fstatfs(fd, st);
        // Changed only after a successful call, as a failed one leaves no result to alter.
        if (result == 0 && state.kind != 0) st->f_type = state.kind;
        return result;
      },
      [&state](int directory, const char* name, int flags) {
        // Counted and refused under its own name, "openat2", but recorded like a plain open.
        FAIL_OR("openat2", EACCES, true);
        const bool existed = Exists(directory, name);
        const int fd = K().openBeneath(directory, name, flags);
        Opened(state, fd, name, flags, existed);
        return fd;
      },
  };
}

#undef FAIL_OR

}  // namespace

// table_ is built from *state_, and members are initialised in the order they are declared, so
// state_ has to be declared first. The State is on the heap, so the address the lambdas hold stays
// valid for as long as this object owns it.
FaultySyscalls::FaultySyscalls()
    : state_(std::make_unique<State>()), table_(FaultyTable(*state_)) {}

// Defined here because destroying the unique_ptr needs the complete State.
FaultySyscalls::~FaultySyscalls() = default;

const fs::Syscalls& FaultySyscalls::Table() const { return table_; }

void FaultySyscalls::CoarseTimes(std::int64_t granularityNs, long kind) {
  state_->granularityNs = granularityNs;
  state_->kind = kind;
}

// Holds one plan at a time: a second call replaces the first. n counts from now, so 1 means the
// next such call, and 0 runs nothing.
void FaultySyscalls::Before(const std::string& call, long n, std::function<void()> action) {
  state_->beforeCall = call;
  state_->beforeLeft = n;
  state_->beforeAction = std::move(action);
}

void FaultySyscalls::Refuse(const std::string& call, int error) { state_->refused[call] = error; }

long FaultySyscalls::CallsOf(std::string_view call) const {
  // find instead of [], so that asking about a call that was never made adds no entry. Failed and
  // refused calls are included.
  const auto count = state_->counts.find(call);
  return count == state_->counts.end() ? 0 : count->second;
}

// Starts a new run: the records are cleared, so n counts from here. Refusals, coarse times, a
// planted action and the open descriptors stay as they are.
void FaultySyscalls::FailAt(long n, bool persistent, Fault fault) {
  State& state = *state_;
  state.failAt = n;
  state.persistent = persistent;
  state.fault = fault;
  state.calls = 0;
  state.log.clear();
  state.counts.clear();
  state.heldOpenRenames = 0;
  state.events.clear();
}

long FaultySyscalls::Calls() const { return state_->calls; }
const std::vector<std::string>& FaultySyscalls::Log() const { return state_->log; }
long FaultySyscalls::HeldOpenRenames() const { return state_->heldOpenRenames; }
const std::vector<std::string>& FaultySyscalls::Events() const { return state_->events; }

}  // namespace tarnwick::test
