#include "header/HeaderJournal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/HeaderTestSupport.h"
#include "support/TempDir.h"

namespace tarnwick::header {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr const char* kJournalName = ".wp_hed.tmp.tarnwick-log-abc123";

HeaderJournal Sample() {
  HeaderJournal journal;
  journal.Add("VIEWER.doc", "VIEWER.LZH\r\nline\r\n");
  journal.Add("1.doc", "");
  journal.Add("GONE.doc", "named anew");
  journal.Add("SAMPLE.1", std::string(300, 's'));
  journal.Rename(2, {});
  journal.MarkTaken("VIEWER.1");
  return journal;
}

TEST(HeaderJournal, ReadsBackWhatItWroteAndNoEndOfACutOne) {
  const std::string bytes = Sample().Serialized();
  const HeaderJournal::Contents read = HeaderJournal::Parse(bytes);
  EXPECT_TRUE(read.complete);
  ASSERT_EQ(read.files.size(), 3u);  // the one named anew is not the journal's any more
  EXPECT_EQ(read.files[0].name, "VIEWER.doc");
  EXPECT_EQ(read.files[0].bytes, "VIEWER.LZH\r\nline\r\n");
  EXPECT_EQ(read.files[1].name, "1.doc");
  EXPECT_EQ(read.files[1].bytes, "");
  EXPECT_EQ(read.files[2].bytes, std::string(300, 's'));
  EXPECT_EQ(read.taken, std::vector<std::string>{"VIEWER.1"});
  // Cut anywhere (a power cut before its sync), a journal is never taken for whole, and no file
  // read from it is longer than what was written of it.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const HeaderJournal::Contents part = HeaderJournal::Parse(bytes.substr(0, cut));
    EXPECT_FALSE(part.complete) << cut;
    EXPECT_LE(part.files.size(), 3u);
  }
  EXPECT_FALSE(HeaderJournal::Parse("not a journal" + bytes).complete);
}

// What the next header creation in a directory does with the one file of a journal a stopped run
// left there, "VIEWER.doc" to hold `kWhole`.
TEST(HeaderJournal, RecoveryRemovesOnlyWhatItWroteAndCutShort) {
  const std::string kWhole = "VIEWER.LZH\r\na description\r\n";
  enum class Layout { Missing, Plain, HardLink, SymbolicLink, OtherOwner };
  struct Case {
    const char* name;
    std::string holds;
    Layout layout = Layout::Plain;
    bool removed = false;
    bool taken = false;    // the journal says the name was found taken
    bool cut = false;      // the journal itself was cut short
    bool foreign = false;  // the journal is another user's
  };
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"missing", "", Layout::Missing},
      {"whole: kept, though not counted", kWhole},
      {"empty: created, nothing written", "", Layout::Plain, true},
      {"a part", kWhole.substr(0, 7), Layout::Plain, true},
      {"its size, its bytes not on the disk", std::string(kWhole.size(), '\0'), Layout::Plain,
       true},
      {"a part, then zeros", kWhole.substr(0, 5) + std::string(9, '\0'), Layout::Plain, true},
      {"other bytes of the same size", std::string(kWhole.size(), 'x')},
      {"more than was written", kWhole + "appended by the user"},
      {"a part with a second name", kWhole.substr(0, 7), Layout::HardLink},
      {"a symbolic link to a part", kWhole.substr(0, 7), Layout::SymbolicLink},
      {"a part under a name found taken", kWhole.substr(0, 7), Layout::Plain, false, true},
      {"a part beside a journal cut short", kWhole.substr(0, 7), Layout::Plain, false, false, true},
      {"a part another user owns", kWhole.substr(0, 7), Layout::OtherOwner},
      {"a part beside another user's journal", kWhole.substr(0, 7), Layout::Plain, false, false,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && (c.layout == Layout::OtherOwner || c.foreign)) continue;  // needs chown
    TempDir out;
    HeaderJournal journal;
    journal.Add("VIEWER.doc", kWhole);
    journal.Add("OTHER.doc", "another description\r\n");
    if (c.taken) journal.MarkTaken("VIEWER.doc");
    std::string bytes = journal.Serialized();
    if (c.cut) bytes.pop_back();
    WriteFile(out / kJournalName, bytes);
    if (c.foreign) {
      ASSERT_EQ(::chown((out / kJournalName).c_str(), 65534, 65534), 0);
    }
    const std::string file = out / "VIEWER.doc";
    switch (c.layout) {
      case Layout::Missing:
        break;
      case Layout::Plain:
        WriteFile(file, c.holds);
        break;
      case Layout::HardLink:
        WriteFile(file, c.holds);
        std::filesystem::create_hard_link(file, out / "kept.txt");
        break;
      case Layout::SymbolicLink:
        WriteFile(out / "target.txt", c.holds);
        std::filesystem::create_symlink("target.txt", file);
        break;
      case Layout::OtherOwner:
        WriteFile(file, c.holds);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        break;
    }

    test::RecoverHeaderFiles(out.Path());

    if (c.layout == Layout::Missing) {
      EXPECT_FALSE(std::filesystem::exists(file));
    } else if (c.removed) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    } else {
      EXPECT_EQ(ReadFile(file), c.holds);
    }
    if (c.layout == Layout::SymbolicLink) {
      EXPECT_EQ(ReadFile(out / "target.txt"), c.holds);
    }
    // A journal proves itself or nothing: another user's stays where it is.
    EXPECT_EQ(std::filesystem::exists(out / kJournalName), c.foreign);
  }
}

}  // namespace
}  // namespace tarnwick::header
