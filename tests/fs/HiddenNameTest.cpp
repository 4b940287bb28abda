// The hidden names of our working files say what each holds and whose it is, so that what a
// killed run leaves can be told apart afterwards; a name too long to carry that is shortened
// without losing whose it is.
#include <gtest/gtest.h>

#include "fs/FileSystem.h"
#include "fs/PosixFileSystem.h"

namespace tarnwick::fs {
namespace {

std::string Made(const std::string& path, HiddenKind kind, std::uint64_t identity = 0) {
  PosixFileSystem disk;
  std::string name;
  EXPECT_FALSE(disk.WithHiddenNameBeside(path, kind, identity, name,
                                         [](const std::string&) { return std::error_code{}; }));
  return name;
}

TEST(HiddenName, SaysWhatItHoldsAndWhoseItIs) {
  const std::string longAscii(250, 'a');
  std::string longUtf8;
  while (longUtf8.size() < 249) longUtf8 += "\xE7\x94\xBB";  // 画
  const struct Case {
    std::string name;
    bool shortened;
  } cases[] = {{"memo.txt", false}, {"a.b.c", false},
               {".profile", false}, {std::string(219, 'x'), false},
               {longAscii, true},   {longUtf8, true}};
  for (const auto& c : cases) {
    for (const HiddenKind kind : {HiddenKind::New, HiddenKind::Old, HiddenKind::Temporary}) {
      SCOPED_TRACE(::testing::Message() << c.name.size() << " bytes, kind " << int(kind));
      const std::string path = "/dir/" + c.name;
      // The largest inode number there is takes the most room.
      const std::string made = Made(path, kind, ~std::uint64_t{0});
      ASSERT_EQ(made.rfind("/dir/.", 0), 0u) << made;
      const std::string entry = made.substr(5);
      EXPECT_LE(entry.size(), 255u);
      HiddenFile file;
      ASSERT_TRUE(ParseHiddenName(entry, file)) << entry;
      EXPECT_EQ(file.kind, kind);
      EXPECT_EQ(file.identity, ~std::uint64_t{0});
      EXPECT_EQ(file.owner, HiddenOwnerPart(c.name));
      EXPECT_EQ(file.shortened, c.shortened);
      if (!c.shortened) {
        EXPECT_EQ(file.owner, c.name);
      } else {
        // A shortened name keeps whole characters: the cut is before a character's first byte.
        EXPECT_EQ(c.name.compare(0, file.owner.find('~'), file.owner, 0, file.owner.find('~')), 0);
        EXPECT_NE(static_cast<unsigned char>(c.name[file.owner.find('~')]) & 0xC0, 0x80);
      }
    }
  }
  // Two long names that differ only at their ends are still told apart.
  EXPECT_NE(HiddenOwnerPart(longAscii + "1"), HiddenOwnerPart(longAscii + "2"));
}

TEST(HiddenName, OtherNamesAreNotOurs) {
  HiddenFile file;
  for (const char* name :
       {".memo.txt.tarnwick-abc123", ".memo.txt.tarnwick-bad-abc123",
        "memo.txt.tarnwick-new-abc123", ".memo.txt.tarnwick-new-abc12",
        ".memo.txt.tarnwick-new-abc_12", ".tarnwick-new-abc123", ".memo.txt", "memo.txt", ""}) {
    EXPECT_FALSE(ParseHiddenName(name, file)) << name;
  }
  // The older form, without the identity of the file it was made for: ours, but proving nothing.
  ASSERT_TRUE(ParseHiddenName(".memo.txt.tarnwick-old-Ab9zQ1", file));
  EXPECT_EQ(file.owner, "memo.txt");
  EXPECT_EQ(file.kind, HiddenKind::Old);
  EXPECT_EQ(file.identity, 0u);
}

// The identity a name records is read back whatever the name of the file looks like.
TEST(HiddenName, RecordsTheIdentityOfItsFile) {
  for (const std::uint64_t identity :
       {std::uint64_t{1}, std::uint64_t{35}, std::uint64_t{36}, std::uint64_t{1234567890123}}) {
    for (const char* name : {"memo.txt", "a-new-b", "x.tarnwick-new-1", "-"}) {
      SCOPED_TRACE(::testing::Message() << name << " " << identity);
      const std::string made = Made(std::string("/d/") + name, HiddenKind::New, identity);
      HiddenFile file;
      ASSERT_TRUE(ParseHiddenName(made.substr(3), file)) << made;
      EXPECT_EQ(file.identity, identity);
      EXPECT_EQ(file.owner, name);
      EXPECT_EQ(file.kind, HiddenKind::New);
    }
  }
}

}  // namespace
}  // namespace tarnwick::fs
