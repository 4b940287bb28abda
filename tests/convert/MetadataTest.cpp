// What a rewritten file keeps besides its bytes: owner, group, mode with its set-user-ID and
// set-group-ID bits, its ACL exactly (none stays none), its extended attributes, its capability
// and its inode flags, each case on the real file system of the tests' directory.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/LineBreakWorker.h"
#include "fs/PosixFileSystem.h"
#include "support/CaseName.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick::convert {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kOther = 65534;  // nobody, and its group nogroup
// Serves both as the flags a case sets and as the mask Read applies. Flags outside it, such as
// those a file system sets by itself, do not take part in the comparison.
constexpr int kCarriedFlags = FS_NOATIME_FL | FS_NODUMP_FL;

struct Metadata {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> xattrs;
  int flags = 0;

  // Compares every field, so an attribute gained fails just as one lost or altered does. The map
  // is sorted by name, so the order in which the kernel lists attributes does not matter.
  bool operator==(const Metadata&) const = default;
};

// GoogleTest calls this when a comparison fails. Attribute values may be binary, so only their
// sizes are printed: two values of equal length but different bytes look the same in the message.
void PrintTo(const Metadata& m, std::ostream* os) {
  *os << "owner " << m.uid << ":" << m.gid << ", mode " << std::oct << m.mode << std::dec
      << ", flags " << m.flags << ", attributes";
  for (const auto& [name, value] : m.xattrs) *os << " " << name << " (" << value.size() << ")";
}

Metadata Read(const std::string& path) {
  Metadata m;
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  m.uid = st.st_uid;
  m.gid = st.st_gid;
  // Drops the file type and keeps the permissions with the set-user-ID, set-group-ID and sticky
  // bits.
  m.mode = st.st_mode & 07777;
  std::string names(4096, '\0');
  const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
  // listxattr gives -1 where attributes are unsupported or the names exceed 4096 bytes; either way
  // the file reads as having none.
  names.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  // The names lie back to back, each ended by a NUL. For "user.binary" and "user.comment" the
  // offset goes 0, 12, 25, and 25 is the end of the list.
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    std::string value(4096, '\0');
    const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
    // An empty value is recorded as an empty string. A value that cannot be read, or is longer
    // than 4096 bytes, leaves its name out of the map.
    if (got >= 0) m.xattrs[name] = value.substr(0, static_cast<std::size_t>(got));
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &m.flags) == 0) m.flags &= kCarriedFlags;
  if (fd >= 0) ::close(fd);
  return m;
}

// Lowest byte first whatever the machine's own order, as both kernel formats below need:
// PutLe(acl, 4, 2) appends 04 00. With a 32-bit value, bytes may be at most 4.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access / _default: the owner, a named
// user `named` with `namedPerm`, the group, the mask and others.
std::string Acl(mode_t mode, uid_t named, unsigned namedPerm) {
  constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  std::string acl;
  PutLe(acl, 2, 4);  // version
  // Each entry takes 8 bytes, so the whole value has 4 + 5 * 8 = 44. The kernel refuses entries
  // that are not in ascending order of tag, so the calls below must keep their order.
  auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) {
    PutLe(acl, tag, 2);
    PutLe(acl, perm, 2);
    PutLe(acl, id, 4);
  };
  entry(0x01, (mode >> 6) & 7, kUndefined);  // user::
  entry(0x02, namedPerm, named);             // user:named:
  entry(0x04, (mode >> 3) & 7, kUndefined);  // group::
  // Once an ACL has a mask, the group bits of the file's mode show the mask. Giving it the group's
  // bits keeps mode 0640 at 0640 after the ACL is set.
  entry(0x10, (mode >> 3) & 7, kUndefined);  // mask::
  entry(0x20, mode & 7, kUndefined);         // other::
  return acl;
}

// cap_net_raw+ep, as setcap(8) writes it.
std::string Capability() {
  std::string cap;
  PutLe(cap, VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE, 4);
  PutLe(cap, 1u << CAP_NET_RAW, 4);  // permitted, low word
  PutLe(cap, 0, 4);                  // inheritable, low word
  PutLe(cap, 0, 4);
  PutLe(cap, 0, 4);
  return cap;
}

bool Set(const std::string& path, const char* name, const std::string& value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Renamed means the path leads to a new inode afterwards, InPlace that it keeps the old one. In
// place is expected where a new file could not stand in for the old: a second name would go on
// showing the old contents, and an ordinary user cannot give a new file to another owner.
enum class Route { Renamed, InPlace };

struct Case {
  const char* name;
  bool needsRoot;
  bool asOtherUser;  // the rewrite runs as nobody, in a directory of nobody's
  // Gives the file (in `dir`) what the case is about; false when this file system cannot hold it.
  std::function<bool(const std::string& dir, const std::string& file)> setUp;
  Route route = Route::Renamed;
};

const Case kCases[] = {
    {"mode 0640", false, false,
     [](const std::string&, const std::string& f) { return ::chmod(f.c_str(), 0640) == 0; }},
    {"set-user-ID and set-group-ID", true, false,
     [](const std::string&, const std::string& f) { return ::chmod(f.c_str(), 06755) == 0; }},
    {"another user's file", true, false,
     [](const std::string&, const std::string& f) {
       // The mode is set after the owner: on Linux chown clears the set-user-ID and set-group-ID
       // bits of an executable file, even for root. The set-group-ID case further down depends on
       // this order.
       return ::chown(f.c_str(), kOther, kOther) == 0 && ::chmod(f.c_str(), 0640) == 0;
     }},
    {"an ACL", false, false,
     [](const std::string&, const std::string& f) {
       return ::chmod(f.c_str(), 0640) == 0 &&
              Set(f, "system.posix_acl_access", Acl(0640, kOther, 4));
     }},
    {"no ACL in a directory whose default ACL the new file would inherit", false, false,
     [](const std::string& d, const std::string& f) {
       // The file was made before the default ACL, so it has none.
       return ::chmod(f.c_str(), 0600) == 0 &&
              Set(d, "system.posix_acl_default", Acl(0770, kOther, 7));
     }},
    {"an ACL of its own in a directory with another default ACL", false, false,
     [](const std::string& d, const std::string& f) {
       // The file's ACL gives the named user 4 and the directory's default gives 7, so an ACL
       // inherited by a new file would not pass for the file's own.
       return ::chmod(f.c_str(), 0640) == 0 &&
              Set(f, "system.posix_acl_access", Acl(0640, kOther, 4)) &&
              Set(d, "system.posix_acl_default", Acl(0770, kOther, 7));
     }},
    {"user attributes", false, false,
     [](const std::string&, const std::string& f) {
       // The length is given because a plain C string would end at the NUL and leave the value
       // empty.
       return Set(f, "user.comment", "kept") && Set(f, "user.binary", std::string("\0\xff", 2));
     }},
    {"a capability", true, false,
     [](const std::string&, const std::string& f) {
       return ::chmod(f.c_str(), 0755) == 0 && Set(f, "security.capability", Capability());
     }},
    {"a capability and set-user-ID on a file of two names", true, false,
     [](const std::string& d, const std::string& f) {
       // Linux drops security.capability when a file's contents are written, so in place the
       // capability has to be set again after the new bytes.
       return ::chmod(f.c_str(), 04755) == 0 && Set(f, "security.capability", Capability()) &&
              ::link(f.c_str(), (d + "/second").c_str()) == 0;
     },
     Route::InPlace},
    {"inode flags no-atime and no-dump", false, false,
     [](const std::string&, const std::string& f) {
       const int fd = ::open(f.c_str(), O_RDONLY);
       int flags = 0;
       // FS_IOC_SETFLAGS replaces the whole set, so the two flags are added to those just read;
       // passing them alone would ask for the others to be cleared.
       const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= kCarriedFlags, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
       if (fd >= 0) ::close(fd);
       return set;
     }},
    {"a user's own set-group-ID file, rewritten by that user", true, true,
     [](const std::string&, const std::string& f) {
       return ::chown(f.c_str(), kOther, kOther) == 0 && ::chmod(f.c_str(), 02755) == 0;
     }},
    {"another user's file that this user may write", true, true,
     [](const std::string&, const std::string& f) { return ::chmod(f.c_str(), 0666) == 0; },
     Route::InPlace},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The line-break change of `file`, as this process or, in a child, as nobody. True when it went
// through without a failure.
bool Rewrite(const std::string& file, bool asOtherUser) {
  auto run = [&] {
    test::ScriptedHost host;
    // The state is left at its defaults, under which a backup is kept; the test reads memo.bak
    // afterwards.
    run::RunState state;
    fs::PosixFileSystem disk;
    run::RunContext ctx(state, host, disk);
    FileOpen2(ctx, file);
    ctx.SyncChangedDirectories();
    return !ctx.failures.Pending() && state.FileCount == 1;
  };
  if (!asOtherUser) return run();
  // The user is changed in a child, so the test process stays root for the checks and the cases
  // that follow. The exit status is all that comes back from it.
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups go first: after setresuid the process no longer has the right to change them. If
    // one step fails, the rewrite is not run and the child exits with 1.
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(kOther, kOther, kOther) == 0 &&
                         ::setresuid(kOther, kOther, kOther) == 0;
    ::_exit(dropped && run() ? 0 : 1);
  }
  int status = 0;
  // A failed fork gives false without waiting, and so does a child ended by a signal, since
  // WEXITSTATUS means something only after WIFEXITED.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class CarriedMetadata : public ::testing::TestWithParam<Case> {};

TEST_P(CarriedMetadata, IsCarriedToTheRewrittenFile) {
  const Case& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to set up";
  TempDir place;
  const std::string dir = place / "d", file = dir + "/memo.txt";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  if (c.asOtherUser) {
    // Nobody must be able to pass through the outer directory and to create the new file and the
    // backup in the inner one, hence the mode here and the owner below.
    ASSERT_EQ(::chmod(place.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.c_str(), kOther, kOther), 0);
  }
  // The file has to exist before setUp runs: made after a default ACL was set on the directory, it
  // would inherit one.
  WriteFile(file, "old\r");
  if (!c.setUp(dir, file)) GTEST_SKIP() << "this file system cannot hold it";
  const Metadata before = Read(file);
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);

  ASSERT_TRUE(Rewrite(file, c.asOtherUser));
  EXPECT_EQ(ReadFile(file), "old\r\n");
  EXPECT_EQ(Read(file), before);
  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  // One comparison covers both routes. When renamed, the old inode lives on as the backup, so its
  // number cannot have been given to the new file.
  EXPECT_EQ(now.st_ino == old.st_ino, c.route == Route::InPlace);
  EXPECT_EQ(ReadFile(dir + "/memo.bak"), "old\r");
  if (c.route == Route::Renamed) {
    struct stat backup {};
    ASSERT_EQ(::stat((dir + "/memo.bak").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_ino, old.st_ino) << "the backup is not the old file";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CarriedMetadata, ::testing::ValuesIn(kCases),
                         test::CaseName<::testing::TestParamInfo<Case>>);

}  // namespace
}  // namespace tarnwick::convert
