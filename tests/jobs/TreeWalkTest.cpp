// A tree is a boundary: whatever is swapped in it while a run works (a directory for a link out of
// the tree, a file for a link, a directory for another one), nothing outside the tree is written,
// the replacement is never touched, and what was swapped before the run came to it is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "fs/PosixFileSystem.h"
#include "fs/Syscalls.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "jobs/TreeWalk.h"
#include "support/DeepTree.h"
#include "support/HeaderTestSupport.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace stdfs = std::filesystem;

// The calls of a run counted through the system-call table: at the `swapAt`-th, `swap` changes
// the tree; every open for writing is checked for where it landed.
struct Watch {
  long calls = 0;
  long swapAt = 0;
  std::function<void()> swap;
  std::string outside;          // no write may land under it
  bool withoutOpenat2 = false;  // as on a kernel before 5.6, which has no openat2
  std::vector<std::string> landedOutside;
} watch;

void Step() {
  if (++watch.calls == watch.swapAt && watch.swap) watch.swap();
}

std::string PathOf(int fd) {
  char link[64], path[8192];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

int Landed(int fd, int flags) {
  if (fd >= 0 && (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0) {
    const std::string path = PathOf(fd);
    if (path.starts_with(watch.outside + "/")) watch.landedOutside.push_back(path);
  }
  return fd;
}

const fs::Syscalls& K() { return fs::KernelSyscalls(); }

// The kernel's calls, each one counted and watched.
fs::Syscalls WatchedCalls() {
  fs::Syscalls table = K();
  table.openat = [](int directory, const char* name, int flags, mode_t mode) {
    Step();
    return Landed(K().openat(directory, name, flags, mode), flags);
  };
  table.openBeneath = [](int directory, const char* name, int flags) {
    Step();
    if (watch.withoutOpenat2) {
      errno = ENOSYS;
      return -1;
    }
    return Landed(K().openBeneath(directory, name, flags), flags);
  };
  table.fstatat = [](int directory, const char* name, struct stat* st, int flags) {
    Step();
    return K().fstatat(directory, name, st, flags);
  };
  table.renameat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
    Step();
    return K().renameat(fromDirectory, from, toDirectory, to);
  };
  table.renameNoReplaceAt = [](int fromDirectory, const char* from, int toDirectory,
                               const char* to) {
    Step();
    return K().renameNoReplaceAt(fromDirectory, from, toDirectory, to);
  };
  table.linkat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
    Step();
    return K().linkat(fromDirectory, from, toDirectory, to);
  };
  table.unlinkat = [](int directory, const char* name, int flags) {
    Step();
    return K().unlinkat(directory, name, flags);
  };
  return table;
}

// Every entry under `root`, links unfollowed: its kind and its bytes or target.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  if (!stdfs::exists(stdfs::symlink_status(root))) return entries;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    const std::string name = stdfs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + stdfs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "dir";
    } else {
      entries[name] = ReadFile(entry.path().string());
    }
  }
  return entries;
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(stdfs::directory_iterator("/proc/self/fd"), {}));
}

enum class Swap { DirectoryForLink, FileForLink, DirectoryForDirectory };

struct Scene {
  Swap swap;
  const char* name;
  const char* swapped;  // relative to the tree: the item swapped
};

const Scene kScenes[] = {
    {Swap::DirectoryForLink, "a directory for a link out of the tree", "zsub"},
    {Swap::FileForLink, "a file for a link out of the tree", "zsub/b.txt"},
    {Swap::DirectoryForDirectory, "a directory for another one", "zsub"},
};

// The tree, what lies outside it, and where the swapped item goes: its files as they were.
void MakeTree(const TempDir& dir) {
  stdfs::create_directories(dir / "tree/zsub/deeper");
  stdfs::create_directories(dir / "outside/deeper");
  stdfs::create_directories(dir / "aside");
  WriteFile(dir / "tree/a.txt", "a\r");
  WriteFile(dir / "tree/zsub/b.txt", "b\r");
  WriteFile(dir / "tree/zsub/deeper/c.txt", "c\r");
  // Under the same names, so that a walk led out of the tree would find them.
  WriteFile(dir / "outside/b.txt", "outside\r");
  WriteFile(dir / "outside/deeper/c.txt", "outside\r");
}

void SwapIn(const TempDir& dir, Swap swap) {
  switch (swap) {
    case Swap::DirectoryForLink:
      stdfs::rename(dir / "tree/zsub", dir / "aside/zsub");
      stdfs::create_directory_symlink(dir / "outside", dir / "tree/zsub");
      break;
    case Swap::FileForLink:
      stdfs::rename(dir / "tree/zsub/b.txt", dir / "aside/b.txt");
      stdfs::create_symlink(dir / "outside/b.txt", dir / "tree/zsub/b.txt");
      break;
    case Swap::DirectoryForDirectory:
      stdfs::rename(dir / "tree/zsub", dir / "aside/zsub");
      stdfs::create_directories(dir / "tree/zsub/deeper");
      WriteFile(dir / "tree/zsub/b.txt", "new\r");
      WriteFile(dir / "tree/zsub/deeper/c.txt", "new\r");
      break;
  }
}

struct TreeRun {
  jobs::RunOutcome outcome;
  test::ScriptedHost host;
};

// A crlf run over the tree `root`, listed first as -r lists it (which must find `files` files
// without a failure), then run; with `watched`, its calls go through the watching table.
void CrlfOverTree(const std::string& root, std::size_t files, TreeRun& run, bool watched) {
  auto tree = std::make_shared<jobs::ListedTree>();
  fs::PosixFileSystem lister;
  ASSERT_TRUE(jobs::ListTree(lister, root, jobs::FindJob("crlf")->filters.first(1), *tree,
                             [](std::error_code ec, const std::string& path) {
                               ADD_FAILURE() << path.size() << " bytes: " << ec.message();
                             }));
  ASSERT_EQ(tree->FileCount(), files);
  jobs::Selection selection;
  selection.AddTree(std::move(tree));
  run::RunState state;
  fs::PosixFileSystem disk(watched ? WatchedCalls() : K());
  run.outcome = jobs::FileOpen(*jobs::FindJob("crlf"), state, run.host, disk, selection);
}

// The run over the small tree; the swap comes at call `swapAt` of the run (0: none).
void RunOverTree(const TempDir& dir, Swap swap, long swapAt, TreeRun& run, bool withoutOpenat2) {
  watch = {};
  watch.swapAt = swapAt;
  watch.outside = dir / "outside";
  watch.swap = [&dir, swap] { SwapIn(dir, swap); };
  watch.withoutOpenat2 = withoutOpenat2;
  CrlfOverTree(dir / "tree", 3, run, true);
}

bool Named(const test::ScriptedHost& host, const std::string& path) {
  return std::any_of(host.messages.begin(), host.messages.end(), [&](const auto& message) {
    return message.text.find("「" + path) != std::string::npos;
  });
}

TEST(TreeBoundary, NothingOutsideIsWrittenAndWhatWasSwappedIsNamed) {
  for (const auto& [scene, withoutOpenat2] :
       {std::pair(kScenes[0], false), std::pair(kScenes[1], false), std::pair(kScenes[2], false),
        std::pair(kScenes[0], true), std::pair(kScenes[2], true)}) {
    SCOPED_TRACE(std::string(scene.name) + (withoutOpenat2 ? ", without openat2" : ""));
    long steps = 0;
    {
      TempDir dir;
      MakeTree(dir);
      TreeRun run;
      RunOverTree(dir, scene.swap, 0, run, withoutOpenat2);
      ASSERT_EQ(run.outcome.fileCount, 3);
      steps = watch.calls;
    }
    ASSERT_GT(steps, 10);
    for (long at = 1; at <= steps + 1; ++at) {
      SCOPED_TRACE("swapped at call " + std::to_string(at) + " of " + std::to_string(steps));
      TempDir dir;
      MakeTree(dir);
      const auto outsideBefore = Snapshot(dir / "outside");
      const int descriptors = OpenDescriptors();
      TreeRun run;
      RunOverTree(dir, scene.swap, at, run, withoutOpenat2);
      const bool swapped = watch.calls >= at;

      EXPECT_EQ(Snapshot(dir / "outside"), outsideBefore);
      EXPECT_EQ(watch.landedOutside, std::vector<std::string>{});
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(ReadFile(dir / "tree/a.txt"), "a\r\n");
      if (!swapped) continue;
      // What took the swapped item's place is never touched.
      if (scene.swap == Swap::DirectoryForDirectory) {
        EXPECT_EQ(ReadFile(dir / "tree/zsub/b.txt"), "new\r");
        EXPECT_EQ(ReadFile(dir / "tree/zsub/deeper/c.txt"), "new\r");
      }
      // The swapped item's own files, where they now are: each one the run did not come to in
      // time is as it was, and then the item is named and the run ends with a failure status.
      std::vector<std::string> originals;
      if (scene.swap == Swap::FileForLink) {
        originals = {dir / "aside/b.txt"};
      } else {
        originals = {dir / "aside/zsub/b.txt", dir / "aside/zsub/deeper/c.txt"};
      }
      bool leftAlone = false;
      for (const std::string& original : originals) {
        const std::string bytes = ReadFile(original);
        EXPECT_TRUE(bytes.size() == 2 || bytes.ends_with("\r\n")) << original << ": " << bytes;
        leftAlone = leftAlone || bytes.size() == 2;
      }
      // A swap just before the new contents were renamed into place loses the link to them: the
      // name holds the converted bytes, its old ones are the backup, and nothing was left alone.
      const bool replaced = scene.swap == Swap::FileForLink &&
                            !stdfs::is_symlink(stdfs::symlink_status(dir / "tree/zsub/b.txt"));
      if (replaced) {
        EXPECT_EQ(ReadFile(dir / "tree/zsub/b.txt"), "b\r\n");
      }
      if (leftAlone && !replaced) {
        EXPECT_TRUE(Named(run.host, dir / ("tree/" + std::string(scene.swapped))));
        EXPECT_GT(run.outcome.refused + run.outcome.failures + run.outcome.missing, 0);
      }
    }
  }
}

// Links in a tree are left alone, to files as to directories, and the listing names them for a
// front end that says so; the files are listed with the identities they are checked against.
TEST(TreeBoundary, LinksInATreeAreLeftAloneAndNamed) {
  TempDir dir;
  stdfs::create_directories(dir / "tree/sub");
  stdfs::create_directories(dir / "outside");
  WriteFile(dir / "tree/sub/a.txt", "a\r");
  WriteFile(dir / "outside/b.txt", "b\r");
  stdfs::create_symlink(dir / "outside/b.txt", dir / "tree/b.txt");
  stdfs::create_directory_symlink(dir / "outside", dir / "tree/linked");
  stdfs::create_symlink(dir / "outside/b.txt", dir / "tree/.hidden.txt");
  jobs::ListedTree tree;
  fs::PosixFileSystem lister;
  ASSERT_TRUE(jobs::ListTree(lister, dir / "tree", jobs::FindJob("crlf")->filters.first(1), tree,
                             [](std::error_code, const std::string&) {}));
  ASSERT_EQ(tree.FileCount(), 1u);
  EXPECT_EQ(tree.PathOf(0), dir / "tree/sub/a.txt");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "tree/sub/a.txt").c_str(), &st), 0);
  EXPECT_EQ(tree.FileAt(0).inode, st.st_ino);
  EXPECT_EQ(tree.FileAt(0).device, st.st_dev);
  EXPECT_EQ(tree.linksLeftAlone,
            (std::vector<std::string>{dir / "tree/b.txt", dir / "tree/linked"}));
}

// The listing keeps a file as its name and identity: each directory's files and subdirectories
// come in one order of names, byte by byte, a directory's files on both sides of a subdirectory
// and names of every length (more than a block of names, so that they are kept in several), and
// each file is found again with the identity it has.
TEST(TreeBoundary, TheListingKeepsEveryNameInOrderWithItsIdentity) {
  TempDir dir;
  std::vector<std::string> expected;
  stdfs::create_directories(dir / "tree/m/deep");
  for (int i = 0; i < 600; ++i) {
    // From 1 to 240 bytes before the extension, in an order the directory does not give them.
    const std::string stem = std::string(static_cast<std::size_t>(1 + (i * 7) % 240), 'a' + i % 26);
    const std::string name = stem + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".TXT");
    WriteFile(dir / ("tree/" + name), "x\r");
    expected.push_back(dir / ("tree/" + name));
  }
  for (const char* name : {"m/a.txt", "m/deep/z.doc", "m/z.hed", "m/deep.txt"}) {
    WriteFile(dir / ("tree/" + std::string(name)), "x\r");
    expected.push_back(dir / ("tree/" + std::string(name)));
  }
  WriteFile(dir / "tree/m/not-listed.log", "x\r");
  // What the walk gives: by name in each directory, a subdirectory's files where its name falls.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      // "/" before every byte of a name that follows it
      const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
      return rank(x) < rank(y);
    });
  });
  jobs::ListedTree tree;
  fs::PosixFileSystem disk;
  ASSERT_TRUE(jobs::ListTree(disk, dir / "tree", jobs::FindJob("crlf")->filters.first(1), tree,
                             [](std::error_code ec, const std::string& path) {
                               ADD_FAILURE() << path << ": " << ec.message();
                             }));
  ASSERT_EQ(tree.FileCount(), expected.size());
  for (std::size_t f = 0; f < tree.FileCount(); ++f) {
    ASSERT_EQ(tree.PathOf(f), expected[f]) << f;
    struct stat st {};
    ASSERT_EQ(::stat(expected[f].c_str(), &st), 0);
    EXPECT_EQ(tree.FileAt(f).inode, st.st_ino) << expected[f];
    EXPECT_EQ(tree.FileAt(f).device, st.st_dev) << expected[f];
  }
}

// Header creation's output directory is held from the start of the run to its end: swapped for
// a link out of it at any call, it never redirects a header file, and every one lands in the
// directory chosen.
TEST(TreeBoundary, TheOutputDirectoryIsHeldForTheWholeRun) {
  std::vector<std::string> lines;
  for (const char* name : {"ONE.LZH", "TWO.LZH", "THREE.LZH"}) {
    lines.insert(lines.end(), {"補足説明：", name, "－ダウンロード開始－"});
  }
  const std::string log = test::Log(lines);
  long steps = 0;
  for (long at = 0; at == 0 || at <= steps + 1; ++at) {
    SCOPED_TRACE("swapped at call " + std::to_string(at));
    TempDir dir;
    stdfs::create_directories(dir / "out");
    stdfs::create_directories(dir / "outside");
    stdfs::create_directories(dir / "aside");
    WriteFile(dir / "s.log", log);
    test::HeadersRun run;
    watch = {};
    watch.swapAt = at;
    watch.outside = dir / "outside";
    watch.swap = [&dir] {
      stdfs::rename(dir / "out", dir / "aside/out");
      stdfs::create_directory_symlink(dir / "outside", dir / "out");
    };
    {
      fs::PosixFileSystem disk(WatchedCalls());
      test::RunHeaders(run, disk, dir / "out", {dir / "s.log"});
    }
    if (at == 0) steps = watch.calls;
    // Swapped before the call that holds it (the second: a new file system first opens the
    // descriptor it keeps in reserve), the name chosen leads to the link's directory when the run
    // begins: that is the directory the run then holds.
    if (at <= 2) continue;
    EXPECT_EQ(Snapshot(dir / "outside"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(watch.landedOutside, std::vector<std::string>{});
    const std::string held = at > 0 && at <= watch.calls ? dir / "aside/out" : dir / "out";
    EXPECT_EQ(run.outcome.fileCount, 3);
    for (const char* name : {"ONE.doc", "TWO.doc", "THREE.doc"}) {
      EXPECT_TRUE(stdfs::exists(held + "/" + name)) << name;
    }
  }
  EXPECT_GT(steps, 10);
}

// The message of the end of a run: each item on a line of its own, the reason once, and a long
// list cut short with the count of the rest.
TEST(TreeBoundary, ChangedItemsAreNamedTogether) {
  EXPECT_EQ(jobs::ChangedItemsText({"tree/zsub"}),
            "「tree/zsub」\n実行中に変更されたので、そのままにしました。");
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("t/" + std::to_string(i));
  const std::string text = jobs::ChangedItemsText(many);
  EXPECT_NE(text.find("「t/19」\nほか5個\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("「t/20」"), std::string::npos) << text;
}

// Deeper than a path may be long: every step goes from a held directory, so the deepest file is
// converted and listed by its whole path, with one descriptor a level at most.
TEST(TreeBoundary, ATreeDeeperThanAPathMayBeLongIsConverted) {
  TempDir dir;
  // 300 levels of 19 bytes pass PATH_MAX.
  const test::DeepTree deep(dir / "tree", "level-of-nineteen-b", 300, "deep.txt", "x\ry\r");
  ASSERT_GT(deep.Bottom().size(), std::size_t{PATH_MAX});
  TreeRun run;
  CrlfOverTree(dir / "tree", 1, run, false);
  EXPECT_EQ(run.outcome.fileCount, 1);
  EXPECT_EQ(run.outcome.failures, 0);
  EXPECT_EQ(deep.Read("deep.txt"), "x\r\ny\r\n");
  EXPECT_EQ(deep.Read("deep.bak"), "x\ry\r");
}

}  // namespace
}  // namespace tarnwick
