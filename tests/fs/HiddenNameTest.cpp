// The hidden names of our working files say what each holds and whose it is, so that what a
// killed run leaves can be told apart afterwards; a name too long to carry that is shortened
// without losing whose it is.
#include <gtest/gtest.h>

#include "fs/FileSystem.h"

namespace tarnwick::fs {
namespace {

std::string Made(const std::string& path, HiddenKind kind) {
  std::string name;
  EXPECT_FALSE(
      WithHiddenNameBeside(path, kind, name, [](const std::string&) { return std::error_code{}; }));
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
               {".profile", false}, {std::string(233, 'x'), false},
               {longAscii, true},   {longUtf8, true}};
  for (const auto& c : cases) {
    for (const HiddenKind kind : {HiddenKind::New, HiddenKind::Old, HiddenKind::Temporary}) {
      SCOPED_TRACE(::testing::Message() << c.name.size() << " bytes, kind " << int(kind));
      const std::string path = "/dir/" + c.name;
      const std::string made = Made(path, kind);
      ASSERT_EQ(made.rfind("/dir/.", 0), 0u) << made;
      const std::string entry = made.substr(5);
      EXPECT_LE(entry.size(), 255u);
      HiddenFile file;
      ASSERT_TRUE(ParseHiddenName(entry, file)) << entry;
      EXPECT_EQ(file.kind, kind);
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
  ASSERT_TRUE(ParseHiddenName(".memo.txt.tarnwick-old-Ab9zQ1", file));
  EXPECT_EQ(file.owner, "memo.txt");
  EXPECT_EQ(file.kind, HiddenKind::Old);
}

}  // namespace
}  // namespace tarnwick::fs
