// A run finds a backup by its name without regard to case, as FAT does, in one listing of each
// directory and the names the run made since; the second byte of a double-byte character is
// never taken for a letter.
#include <gtest/gtest.h>

#include "fs/CaseFoldedNames.h"
#include "fs/PosixFileSystem.h"
#include "support/TempDir.h"

namespace tarnwick::fs {
namespace {

TEST(CaseFoldedNames, FindsTheNameItselfElseOneEqualButForCase) {
  test::TempDir dir;
  // "ア" is 0x83 0x41: its second byte is an "A" for a byte-wise fold, "ａ" ends in 0x81.
  for (const char* name :
       {"MEMO.BAK", "memo.bak", "Notes.Bak", "ONE.TXT", "\x83\x41.bak", "many.bak", "MANY.BAK"}) {
    test::WriteFile(dir / name, "x");
  }
  const struct Case {
    const char* asked;
    const char* found;  // empty: none
  } cases[] = {
      {"memo.bak", "memo.bak"},         {"MEMO.BAK", "MEMO.BAK"},
      {"notes.BAK", "Notes.Bak"},       {"one.bak", ""},
      {"one.txt", "ONE.TXT"},           {"\x83\x61.bak", ""},
      {"\x83\x41.BAK", "\x83\x41.bak"}, {"none", ""},
  };
  PosixFileSystem disk;
  CaseFoldedNames names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string found = names.Find(disk, dir / c.asked);
    EXPECT_EQ(found, *c.found == '\0' ? std::string() : dir / c.found);
  }
  // Of two names equal but for case, one is found, and the same one every time.
  const std::string many = names.Find(disk, dir / "Many.bak");
  EXPECT_TRUE(many == dir / "many.bak" || many == dir / "MANY.BAK") << many;
  EXPECT_EQ(names.Find(disk, dir / "mANY.bak"), many);
}

TEST(CaseFoldedNames, NamesTheRunMadeAreFoundWithoutListingAgain) {
  test::TempDir dir;
  test::WriteFile(dir / "a.bak", "x");
  PosixFileSystem disk;
  CaseFoldedNames names;
  EXPECT_EQ(names.Find(disk, dir / "A.BAK"), dir / "a.bak");
  // Made in their hundreds, so that the table grows past its first size more than once; not on
  // the disk, so that only what the run said it made can find them.
  for (int i = 0; i < 300; ++i) {
    const std::string name = "made" + std::to_string(i) + ".bak";
    names.Made(dir / name);
    names.Made(dir / name);
  }
  for (int i = 0; i < 300; ++i) {
    const std::string asked = dir / ("MADE" + std::to_string(i) + ".BAK");
    ASSERT_EQ(names.Find(disk, asked), dir / ("made" + std::to_string(i) + ".bak"));
  }
  EXPECT_EQ(names.Find(disk, dir / "A.bak"), dir / "a.bak");
  // A name made in a directory not listed yet is found by the listing once it is asked about.
  test::WriteFile(dir / "later.TXT", "x");
  names.Made(dir / "later.TXT");
  EXPECT_EQ(names.Find(disk, dir / "LATER.txt"), dir / "later.TXT");
}

}  // namespace
}  // namespace tarnwick::fs
