#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "fs/PosixFileSystem.h"
#include "header/HeaderStore.h"
#include "support/FaultyFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "support/HeaderTestSupport.h"
#include "support/TempDir.h"

namespace tarnwick::header {
namespace {

using test::DirectoryContents;
using test::HeadersRun;
using test::Log;
using test::ReadFile;
using test::RunHeaders;
using test::Sjis;
using test::TempDir;
using test::WriteFile;

using Contents = std::map<std::string, std::string>;

const std::string kEnd = "－ダウンロード開始－";

// A log of descriptions, each given by its lines.
std::string Descriptions(const std::vector<std::vector<std::string>>& descriptions) {
  std::vector<std::string> lines;
  for (const auto& d : descriptions) {
    lines.push_back("補足説明：");
    lines.insert(lines.end(), d.begin(), d.end());
    lines.push_back(kEnd);
  }
  return Log(lines);
}

// A real directory with names in it that are not on the disk: listed ones that the rename refuses
// as it would refuse an existing file, and late ones that are not listed but refused all the same,
// as if someone made them after the listing.
class CrowdedFileSystem final : public test::ForwardingFileSystem {
 public:
  explicit CrowdedFileSystem(fs::FileSystem& real) : ForwardingFileSystem(real) {}
  std::set<std::string> listed, late;
  long tries = 0, listings = 0;

  // Counts the tries to give a description a name: the creations of header files and the renames
  // to them, not the moves of a description to the hidden name it waits under or, when it gets
  // no name, to "wp_hed.tmp".
  std::error_code RenameNoReplace(const std::string& from, const std::string& to) override {
    if (Taken(to)) return std::make_error_code(std::errc::file_exists);
    return real_.RenameNoReplace(from, to);
  }
  std::unique_ptr<fs::OutputFile> CreateNew(const std::string& path, std::error_code& ec) override {
    if (!Taken(path)) return real_.CreateNew(path, ec);
    ec = std::make_error_code(std::errc::file_exists);
    return nullptr;
  }

 private:
  bool Taken(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!fs::IsHiddenName(name) && name != kTemporaryName) ++tries;
    return listed.contains(name) || late.contains(name);
  }

 public:
  std::error_code ListDirectory(const std::string& d, fs::LinkPolicy links,
                                std::vector<fs::DirectoryEntry>& entries) override {
    ++listings;
    const auto ec = real_.ListDirectory(d, links, entries);
    for (const auto& name : listed) entries.push_back({name, true});
    return ec;
  }
};

TEST(StoreHeaderFile, ThreeDescriptionsOfOneFileGetNumberedExtensions) {
  TempDir logs, out;
  WriteFile(logs / "a.log",
            Descriptions({{"VIEWER.LZH", "1"}, {"VIEWER.LZH", "2"}, {"VIEWER.LZH", "3"}}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "a.log"});
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"VIEWER.doc", Log({"VIEWER.LZH", "1"})},
                                                     {"VIEWER.1", Log({"VIEWER.LZH", "2"})},
                                                     {"VIEWER.2", Log({"VIEWER.LZH", "3"})}}));
  EXPECT_EQ(run.outcome.fileCount, 3);
}

TEST(StoreHeaderFile, NamelessDescriptionsFillTheGapFirst) {
  TempDir logs, out;
  WriteFile(out / "2.doc", "old two");
  WriteFile(out / "VIEWER.doc", "old viewer");
  WriteFile(out / "VIEWER.2", "old viewer 2");
  WriteFile(logs / "a.log", Descriptions({{"one"}, {"two"}, {"VIEWER.LZH"}, {"VIEWER.LZH"}}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "a.log"});
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"1.doc", Log({"one"})},
                                                     {"2.doc", "old two"},
                                                     {"3.doc", Log({"two"})},
                                                     {"VIEWER.doc", "old viewer"},
                                                     {"VIEWER.1", Log({"VIEWER.LZH"})},
                                                     {"VIEWER.2", "old viewer 2"},
                                                     {"VIEWER.3", Log({"VIEWER.LZH"})}}));
  EXPECT_EQ(run.outcome.fileCount, 4);
}

TEST(StoreHeaderFile, ASecondRunOverTheSameLogsOverwritesNothing) {
  TempDir logs, out;
  WriteFile(logs / "a.log", Descriptions({{"【ファイル名】VIEWER.LZH"}, {"no name"}}));
  WriteFile(logs / "b.log", Descriptions({{"【動作環境】Windows 3.1"}, {"SAMPLE.LZH"}}));
  HeadersRun first, second;
  fs::PosixFileSystem disk;
  RunHeaders(first, disk, out.Path(), {logs / "a.log", logs / "b.log"});
  const Contents afterFirst = DirectoryContents(out.Path());
  EXPECT_EQ(afterFirst.size(), 4u);
  EXPECT_EQ(afterFirst.count("3.doc"), 1u);
  RunHeaders(second, disk, out.Path(), {logs / "a.log", logs / "b.log"});

  Contents expected = afterFirst;
  expected["VIEWER.1"] = Log({"【ファイル名】VIEWER.LZH"});
  expected["2.doc"] = Log({"no name"});
  expected["3.1"] = Log({"【動作環境】Windows 3.1"});
  expected["SAMPLE.1"] = Log({"SAMPLE.LZH"});
  EXPECT_EQ(DirectoryContents(out.Path()), expected);
  EXPECT_EQ(second.outcome.fileCount, 4);
}

// The stem is Shift-JIS in the log and UTF-8 on the disk; a stem that cannot be a name here is
// stored like a description without a name.
TEST(StoreHeaderFile, NamesFilesInUtf8OrNumbersThem) {
  struct Case {
    std::string line;  // Shift-JIS
    const char* stored;
  };
  const Case cases[] = {
      {Sjis("【ファイル名】画像.LZH"), "画像.doc"},
      {Sjis("ソフトA.LZH"), "ソフトA.doc"},
      {Sjis("ﾃｽﾄ.LZH"), "ﾃｽﾄ.doc"},
      {Sjis("[ABC].LZH"), "1.doc"},  // the empty stem: ".doc" would be a hidden file here
      {"A\tB.LZH", "1.doc"},
      {std::string("A\0B.LZH", 7), "1.doc"},
      {"\x80\x41.LZH", "1.doc"},  // no character of code page 932
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir logs, out;
    WriteFile(logs / "a.log", Sjis("補足説明：") + "\r\n" + c.line + "\r\n" + Sjis(kEnd) + "\r\n");
    HeadersRun run;
    fs::PosixFileSystem disk;
    RunHeaders(run, disk, out.Path(), {logs / "a.log"});
    EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{c.stored, c.line + "\r\n"}}));
    EXPECT_EQ(run.outcome.fileCount, 1);
  }
}

// "Exists" is an ordinary file a listing shows; whatever else holds a name is never replaced: the
// refusing rename moves on to the next number.
TEST(StoreHeaderFile, NeverReplacesAnEntryOfAnyKind) {
  TempDir logs, out, elsewhere;
  ASSERT_EQ(::mkdir((out / "VIEWER.doc").c_str(), 0755), 0);
  WriteFile(out / "VIEWER.doc/inside", "kept");
  ASSERT_EQ(::symlink((elsewhere / "missing").c_str(), (out / "VIEWER.1").c_str()), 0);
  WriteFile(out / ".doc", "hidden");
  ASSERT_EQ(::mkdir((out / "1.doc").c_str(), 0755), 0);
  WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH"}, {"[X].LZH"}}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "a.log"});

  const Contents contents = DirectoryContents(out.Path());
  EXPECT_EQ(contents.at("VIEWER.2"), Log({"VIEWER.LZH"}));
  EXPECT_EQ(contents.at("2.doc"), Log({"[X].LZH"}));
  EXPECT_EQ(contents.at(".doc"), "hidden");
  EXPECT_EQ(ReadFile(out / "VIEWER.doc/inside"), "kept");
  EXPECT_FALSE(test::Exists(elsewhere / "missing"));
  EXPECT_EQ(run.outcome.fileCount, 2);
}

// Opening "wp_hed.tmp" never follows a link and never empties anything but a regular file; a
// description that cannot go through it is not counted and the run says why at its end.
TEST(StoreHeaderFile, LeavesAWpHedTmpThatIsNoRegularFileAlone) {
  struct Case {
    const char* what;
    std::function<void(const TempDir& out, const TempDir& elsewhere)> make;
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const TempDir& out, const TempDir& elsewhere) {
         WriteFile(elsewhere / "precious", "precious");
         ASSERT_EQ(::symlink((elsewhere / "precious").c_str(), (out / "wp_hed.tmp").c_str()), 0);
       }},
      {"a dangling link",
       [](const TempDir& out, const TempDir& elsewhere) {
         ASSERT_EQ(::symlink((elsewhere / "precious").c_str(), (out / "wp_hed.tmp").c_str()), 0);
       }},
      {"a directory",
       [](const TempDir& out, const TempDir&) {
         ASSERT_EQ(::mkdir((out / "wp_hed.tmp").c_str(), 0755), 0);
         WriteFile(out / "wp_hed.tmp/precious", "precious");
       }},
      {"a FIFO, which an open for writing would wait on",
       [](const TempDir& out, const TempDir&) {
         ASSERT_EQ(::mkfifo((out / "wp_hed.tmp").c_str(), 0644), 0);
       }},
      {"a second name of a file elsewhere, which would carry the descriptions into it",
       [](const TempDir& out, const TempDir& elsewhere) {
         WriteFile(elsewhere / "precious", "precious");
         ASSERT_EQ(::link((elsewhere / "precious").c_str(), (out / "wp_hed.tmp").c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir logs, out, elsewhere;
    c.make(out, elsewhere);
    const Contents before = DirectoryContents(out.Path());
    const Contents elsewhereBefore = DirectoryContents(elsewhere.Path());
    WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH"}, {"SAMPLE.LZH"}}));
    HeadersRun run;
    fs::PosixFileSystem disk;
    RunHeaders(run, disk, out.Path(), {logs / "a.log"});

    EXPECT_EQ(DirectoryContents(out.Path()), before);
    EXPECT_EQ(DirectoryContents(elsewhere.Path()), elsewhereBefore);
    if (test::Exists(out / "wp_hed.tmp/precious")) {
      EXPECT_EQ(ReadFile(out / "wp_hed.tmp/precious"), "precious");
    }
    EXPECT_EQ(run.outcome.fileCount, 0);
    ASSERT_EQ(run.host.messages.size(), 1u);
    EXPECT_NE(run.host.messages[0].text.find("「" + out.Path() + "」"), std::string::npos);
  }
}

// Without a listing nothing is known of "wp_hed.tmp" beforehand: the open itself must neither
// wait on a FIFO nor follow a link.
TEST(StoreHeaderFile, AnUnlistableOutputDirectoryStillLeavesAFifoAlone) {
  TempDir logs, out;
  ASSERT_EQ(::mkfifo((out / "wp_hed.tmp").c_str(), 0644), 0);
  WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH"}}));
  fs::PosixFileSystem disk;
  test::FaultyFileSystem fs(disk);
  fs.OnlyKind(test::Call::ListDirectory);
  fs.FailAt(1, true);
  HeadersRun run;
  RunHeaders(run, fs, out.Path(), {logs / "a.log"});
  EXPECT_EQ(run.outcome.fileCount, 0);
  EXPECT_EQ(run.host.messages.size(), 1u);
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"wp_hed.tmp", "<not a file>"}}));
}

// A log that is the working file itself would be emptied while it is read.
TEST(StoreHeaderFile, ALogThatIsTheWorkingFileIsNotRead) {
  TempDir out;
  const std::string log = Descriptions({{"VIEWER.LZH"}});
  WriteFile(out / "wp_hed.tmp", log);
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {out / "wp_hed.tmp"});
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"wp_hed.tmp", log}}));
  EXPECT_EQ(run.outcome.refused, 1);
  ASSERT_EQ(run.host.messages.size(), 1u);
  EXPECT_NE(run.host.messages[0].text.find("wp_hed.tmp"), std::string::npos);
}

// A regular "wp_hed.tmp" left over from an earlier run is the one file that may be emptied.
TEST(StoreHeaderFile, ReusesALeftOverWpHedTmp) {
  TempDir logs, out;
  WriteFile(out / "wp_hed.tmp", "left over from an earlier run\r\n");
  WriteFile(logs / "a.log", Descriptions({{"A.LZH"}}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "a.log"});
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"A.doc", Log({"A.LZH"})}}));
}

TEST(StoreHeaderFile, ReportsADescriptionWithNoFreeNumberLeft) {
  TempDir logs, out;
  fs::PosixFileSystem disk;
  CrowdedFileSystem fs(disk);
  fs.listed.insert("VIEWER.doc");
  for (int n = 1; n <= 32767; ++n) {
    fs.listed.insert("VIEWER." + std::to_string(n));
    fs.listed.insert(std::to_string(n) + ".doc");
  }
  WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH", "named"}, {"nameless"}}));
  HeadersRun run;
  RunHeaders(run, fs, out.Path(), {logs / "a.log"});

  EXPECT_EQ(run.outcome.fileCount, 0);
  EXPECT_EQ(run.outcome.failures, 2);
  ASSERT_EQ(run.host.messages.size(), 1u);  // the last failure, once at the end
  EXPECT_NE(run.host.messages[0].text.find("「" + out.Path() + "」"), std::string::npos);
  EXPECT_NE(run.host.messages[0].text.find("32767.doc"), std::string::npos);
  // The search ends, and no rename is made for the names the listing showed.
  EXPECT_EQ(fs.tries, 0);
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"wp_hed.tmp", Log({"nameless"})}}));
}

// Stops at the last number even when it learns of every name from refused renames only.
TEST(StoreHeaderFile, ReportsNoFreeNumberFoundByRefusedRenames) {
  TempDir logs, out;
  fs::PosixFileSystem disk;
  CrowdedFileSystem fs(disk);
  for (int n = 1; n <= 32767; ++n) fs.late.insert(std::to_string(n) + ".doc");
  WriteFile(logs / "a.log", Descriptions({{"one"}, {"two"}}));
  HeadersRun run;
  RunHeaders(run, fs, out.Path(), {logs / "a.log"});
  EXPECT_EQ(run.outcome.fileCount, 0);
  EXPECT_EQ(fs.tries, 32767);  // each name is tried once in the whole log
  EXPECT_EQ(run.host.messages.size(), 1u);
}

// A name taken after the listing is refused when the file is created and never tried again; the
// description waits under a hidden name for the next and is moved there.
TEST(StoreHeaderFile, MovesOnWhenANameIsTakenBehindItsBack) {
  TempDir logs, out;
  fs::PosixFileSystem disk;
  CrowdedFileSystem fs(disk);
  fs.late = {"VIEWER.doc", "VIEWER.1"};
  WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH", "1"}, {"VIEWER.LZH", "2"}}));
  HeadersRun run;
  RunHeaders(run, fs, out.Path(), {logs / "a.log"});
  EXPECT_EQ(DirectoryContents(out.Path()), (Contents{{"VIEWER.2", Log({"VIEWER.LZH", "1"})},
                                                     {"VIEWER.3", Log({"VIEWER.LZH", "2"})}}));
  EXPECT_EQ(fs.tries, 2 + 2);
  EXPECT_EQ(run.outcome.fileCount, 2);
}

// The directory entries a description costs: it is created once, under its name, after the
// journal of its batch; "wp_hed.tmp" is neither made nor moved, and nothing is renamed.
TEST(StoreHeaderFile, MakesOneEntryADescription) {
  struct Counting final : test::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    int creates = 0, journals = 0, emptied = 0, renames = 0;
    std::unique_ptr<fs::OutputFile> CreateNew(const std::string& path,
                                              std::error_code& ec) override {
      fs::HiddenFile hidden;
      if (fs::ParseHiddenName(path.substr(path.rfind('/') + 1), hidden)) {
        ++journals;
      } else {
        ++creates;
      }
      return real_.CreateNew(path, ec);
    }
    std::unique_ptr<fs::OutputFile> CreateOrEmpty(const std::string& path, fs::LinkPolicy links,
                                                  std::error_code& ec) override {
      ++emptied;
      return real_.CreateOrEmpty(path, links, ec);
    }
    std::error_code RenameNoReplace(const std::string& from, const std::string& to) override {
      ++renames;
      return real_.RenameNoReplace(from, to);
    }
  };
  TempDir logs, out;
  std::vector<std::vector<std::string>> descriptions;
  for (int i = 0; i < 50; ++i) {
    std::string name = "F";  // built in steps: GCC 12 warns falsely about the sum
    name += std::to_string(i);
    name += ".LZH";
    descriptions.push_back({name});
  }
  descriptions.push_back({"no name"});
  WriteFile(logs / "a.log", Descriptions(descriptions));
  fs::PosixFileSystem disk;
  Counting fs(disk);
  HeadersRun run;
  RunHeaders(run, fs, out.Path(), {logs / "a.log"});
  EXPECT_EQ(run.outcome.fileCount, 51);
  EXPECT_EQ(fs.creates, 51);
  EXPECT_EQ(fs.journals, 1);
  EXPECT_EQ(fs.emptied, 0);
  EXPECT_EQ(fs.renames, 0);
  EXPECT_TRUE(test::Exists(out / "F49.doc"));
  EXPECT_TRUE(test::Exists(out / "1.doc"));
  EXPECT_FALSE(test::Exists(out / "wp_hed.tmp"));
  EXPECT_EQ(DirectoryContents(out.Path()).size(), 51u) << "the journal is left";
}

// A "wp_hed.tmp" left there before the run is emptied by the first description, which then moves
// on as any other: nothing of the old one remains.
TEST(StoreHeaderFile, EmptiesAWorkingFileLeftBeforeTheRun) {
  TempDir logs, out;
  WriteFile(out / "wp_hed.tmp", "left by a stopped run");
  WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH"}, {"SAMPLE.LZH"}}));
  HeadersRun run;
  fs::PosixFileSystem disk;
  RunHeaders(run, disk, out.Path(), {logs / "a.log"});
  EXPECT_EQ(DirectoryContents(out.Path()),
            (Contents{{"VIEWER.doc", Log({"VIEWER.LZH"})}, {"SAMPLE.doc", Log({"SAMPLE.LZH"})}}));
}

// Duplicates cost one listing per run and one try each, not a search from 1 each time.
TEST(StoreHeaderFile, StoresDuplicatesWithOneTryEach) {
  TempDir logs, out;
  std::vector<std::vector<std::string>> descriptions(100, {"VIEWER.LZH"});
  WriteFile(logs / "a.log", Descriptions(descriptions));
  WriteFile(logs / "b.log", Descriptions(descriptions));
  fs::PosixFileSystem disk;
  CrowdedFileSystem fs(disk);
  HeadersRun run;
  RunHeaders(run, fs, out.Path(), {logs / "a.log", logs / "b.log"});
  EXPECT_EQ(run.outcome.fileCount, 200);
  EXPECT_EQ(fs.tries, 200);
  EXPECT_EQ(fs.listings, 1);
  EXPECT_TRUE(test::Exists(out / "VIEWER.199"));
  EXPECT_FALSE(test::Exists(out / "VIEWER.200"));
}

// A name the file system will not take (EINVAL, as vfat answers for a character it does not
// allow): the description goes to the next numbered ".doc", whether the name was refused when
// the file was created or when a description waiting under a hidden name was moved there.
TEST(StoreHeaderFile, StoresUnderANumberWhenTheNameIsRefused) {
  struct Refusing final : test::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    static bool Refused(const std::string& path) { return path.ends_with("/VIEWER.doc"); }
    std::unique_ptr<fs::OutputFile> CreateNew(const std::string& path,
                                              std::error_code& ec) override {
      if (!Refused(path)) return real_.CreateNew(path, ec);
      ec = std::make_error_code(std::errc::invalid_argument);
      return nullptr;
    }
    std::error_code RenameNoReplace(const std::string& from, const std::string& to) override {
      if (Refused(to)) return std::make_error_code(std::errc::invalid_argument);
      return real_.RenameNoReplace(from, to);
    }
  };
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "a description too large to wait in memory" : "a small description");
    TempDir logs, out;
    WriteFile(out / "1.doc", "old");
    fs::PosixFileSystem disk;
    Refusing fs(disk);
    const std::string line(large ? 70000 : 10, 'x');
    WriteFile(logs / "a.log", Descriptions({{"VIEWER.LZH", line}}));
    HeadersRun run;
    RunHeaders(run, fs, out.Path(), {logs / "a.log"});
    EXPECT_EQ(DirectoryContents(out.Path()),
              (Contents{{"1.doc", "old"}, {"2.doc", Log({"VIEWER.LZH", line})}}));
    EXPECT_EQ(run.outcome.fileCount, 1);
  }
}

}  // namespace
}  // namespace tarnwick::header
