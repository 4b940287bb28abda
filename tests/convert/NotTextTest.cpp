// Files that are not Shift-JIS text, met by either rewrite on either route: left exactly as they
// were, named with a message of their own, and not counted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "convert/CrLfCopier.h"
#include "convert/LineBreakWorker.h"
#include "convert/WrdFix.h"
#include "support/RewriteFixture.h"

namespace tarnwick::convert {
namespace {

using namespace std::string_literals;
using test::ReadFile;
using test::WriteFile;

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename());
  }
  return names;
}

// Bytes that are no text; each holds a line end and a command, so that either rewrite would
// change it if it took the file for one.
const struct {
  const char* what;
  std::string bytes;
  bool forced;  // --force converts it (a file of two- or four-byte units never)
} kNotText[] = {
    {"a word-processor document",
     "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\x3E\0\x03\0@LOCATE(1,2)\r"s, true},
    {"a PNG", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR@LOCATE(1,2)\r"s, true},
    {"an ELF program",
     "\x7F"
     "ELF\x02\x01\x01\0\0\0@LOCATE(1,2)\r\x01\x02"s,
     true},
    {"UTF-16LE with its mark", "\xFF\xFE@\0L\0\r\0@LOCATE(1,2)\r"s, false},
    {"UTF-16BE with its mark", "\xFE\xFF\0@\0\r@LOCATE(1,2)\r"s, false},
    {"UTF-16LE without a mark", "a\0\r\0b\0@LOCATE(1,2)\r"s, true},
    {"UTF-16BE without a mark", "\0a\0\r\0b@LOCATE(1,2)\r"s, true},
    {"UTF-32LE", "\xFF\xFE\0\0a\0\0\0\r\0\0\0@LOCATE(1,2)\r"s, false},
    {"UTF-32BE", "\0\0\xFE\xFF\0\0\0\r@LOCATE(1,2)\r"s, false},
    {"a NUL deep in a text", std::string(70000, 'a') + "\r@LOCATE(1,2)\r\0"s, true},
};

struct NotTextFixture : test::RewriteFixture {
  enum class Job { Crlf, Wrd };

  void Run(Job job, const std::string& path) {
    if (job == Job::Crlf) {
      FileOpen2(ctx, path);
    } else {
      FileOpen1(ctx, path);
    }
    ctx.batch.Commit(ctx);
  }
};

TEST_F(NotTextFixture, IsLeftExactlyAsItWasOnEitherRoute) {
  for (const auto job : {Job::Crlf, Job::Wrd}) {
    for (const bool severalNames : {false, true}) {  // by rename, or written over in place
      for (const bool keepBackups : {true, false}) {
        for (const auto& c : kNotText) {
          SCOPED_TRACE(std::string(c.what) + (job == Job::Crlf ? ", crlf" : ", wrd") +
                       (severalNames ? ", in place" : ", by rename") +
                       (keepBackups ? ", backup kept" : ", no backup"));
          const std::string file = dir / "doc.txt";
          std::filesystem::remove(file);
          std::filesystem::remove(dir / "other.txt");
          WriteFile(file, c.bytes);
          if (severalNames) {
            ASSERT_EQ(::link(file.c_str(), (dir / "other.txt").c_str()), 0);
          }
          const std::set<std::string> before = Names(dir.Path());
          state.KeepBackups = keepBackups;
          state.FileCount = 0;
          ctx.refused = 0;
          host.messages.clear();

          Run(job, file);

          EXPECT_EQ(ReadFile(file), c.bytes);
          EXPECT_EQ(Names(dir.Path()), before);  // no hidden file, no backup
          EXPECT_EQ(state.FileCount, 0);
          EXPECT_EQ(ctx.refused, 1);
          EXPECT_FALSE(ctx.failures.Pending());
          ASSERT_EQ(host.messages.size(), 1u);
          EXPECT_EQ(host.messages[0].icon, run::MessageIcon::Stop);
          EXPECT_EQ(host.messages[0].text.rfind("「" + file + "」\n", 0), 0u)
              << host.messages[0].text;
          EXPECT_NE(host.messages[0].text.find("変更しませんでした。"), std::string::npos);
        }
      }
    }
  }
}

TEST_F(NotTextFixture, ForcedIsConvertedButNeverAFileOfWideUnits) {
  for (const auto& c : kNotText) {
    SCOPED_TRACE(c.what);
    const std::string file = dir / "doc.txt";
    WriteFile(file, c.bytes);
    state.KeepBackups = false;
    state.ForceText = true;
    state.FileCount = 0;
    host.messages.clear();
    Run(Job::Crlf, file);
    if (c.forced) {
      EXPECT_EQ(state.FileCount, 1);
      EXPECT_NE(ReadFile(file), c.bytes);
      EXPECT_TRUE(host.messages.empty());
    } else {
      EXPECT_EQ(state.FileCount, 0);
      EXPECT_EQ(ReadFile(file), c.bytes);
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_NE(host.messages[0].text.find("UTF-"), std::string::npos);
    }
  }
}

// What old texts hold besides characters is text: they are converted as ever.
TEST_F(NotTextFixture, TextsWithEscapesFormFeedsAndAnEndMarkAreConverted) {
  std::string everyCharacter;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail != 0x7F) everyCharacter += {static_cast<char>(lead), static_cast<char>(trail)};
    }
  }
  const struct {
    std::string input, output;
  } cases[] = {
      {"\x1B[31m\x90\xD4\x1B[0m\r\x1B[m", "\x1B[31m\x90\xD4\x1B[0m\r\n\x1B[m\r\n"},
      {"page\r\x0C\rnext\r\x1A", "page\r\n\x0C\r\nnext\r\n\x1A\r\n"},
      {"\tbeep\x07 back\x08\x0B\r", "\tbeep\x07 back\x08\x0B\r\n"},
      {everyCharacter + "\r", everyCharacter + "\r\n"},
  };
  const std::string file = dir / "memo.txt";
  state.KeepBackups = false;
  for (const auto& c : cases) {
    WriteFile(file, c.input);
    state.FileCount = 0;
    Run(Job::Crlf, file);
    EXPECT_EQ(ReadFile(file), c.output) << ::testing::PrintToString(c.input.substr(0, 40));
    EXPECT_EQ(state.FileCount, 1);
  }
  EXPECT_TRUE(host.messages.empty());
}

// The check streams with the copy: a NUL after the first 64 MiB of a big file, written behind on
// its own thread and past the batch's bytes, still leaves the file as it was.
TEST_F(NotTextFixture, ANulFarIntoABigFileLeavesItAsItWas) {
  const std::string file = dir / "big.txt";
  std::string bytes;
  const std::string line = "\x93\xFA\x96\x7B line\r";
  while (bytes.size() < (std::size_t{64} << 20)) bytes += line;
  bytes += "tail\0end\r"s;
  WriteFile(file, bytes);
  ASSERT_GT(static_cast<std::int64_t>(bytes.size()), CrLfCopier::kWriteBehindFrom);
  const std::set<std::string> before = Names(dir.Path());
  for (const bool keepBackups : {true, false}) {
    state.KeepBackups = keepBackups;
    Run(Job::Crlf, file);
    EXPECT_TRUE(ReadFile(file) == bytes);
    EXPECT_EQ(Names(dir.Path()), before);
  }
  EXPECT_EQ(state.FileCount, 0);
  EXPECT_EQ(ctx.refused, 2);
}

}  // namespace
}  // namespace tarnwick::convert
