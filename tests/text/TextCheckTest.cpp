#include "text/TextCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "support/MemoryFiles.h"
#include "text/LineReader.h"

namespace tarnwick::text {
namespace {

using namespace std::string_literals;

// Fed in pieces of `piece` bytes, as reads of any size hand them over.
TextKind KindOf(const std::string& bytes, std::size_t piece, TextCheck::Rule rule) {
  TextCheck check(rule);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    check.Feed(std::string_view(bytes).substr(at, piece));
  }
  check.Finish();
  EXPECT_EQ(check.NotText(), check.Kind() != TextKind::Text);
  return check.Kind();
}

// Text long enough for every vector width, with `bytes` at `at`.
std::string TextWith(const std::string& bytes, std::size_t at) {
  std::string text(100, 'a');
  return text.insert(at, bytes);
}

TEST(TextCheck, TellsFilesThatAreNotShiftJisText) {
  const struct {
    std::string bytes;
    TextKind full, marksOnly;
  } cases[] = {
      {"", TextKind::Text, TextKind::Text},
      {"a\rb\r\n", TextKind::Text, TextKind::Text},
      // What old texts hold: colour sequences, form feeds, a trailing Ctrl-Z, tabs, beeps.
      {"\x1B[31m\x90\xD4\x1B[0m\r\x0C\t\x0B\x07\x08\r\n\x1A", TextKind::Text, TextKind::Text},
      {"\xEF\xBB\xBFutf-8\r", TextKind::Text, TextKind::Text},  // a UTF-8 mark is text
      // A word-processor document (OLE compound file), a PNG, an ELF program.
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0"s, TextKind::Binary, TextKind::Text},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, TextKind::Binary, TextKind::Text},
      {"\x7F"
       "ELF\x02\x01\x01\0\0\0"s,
       TextKind::Binary, TextKind::Text},
      // UTF-16 and UTF-32, with and without their marks.
      {"\xFF\xFE"
       "a\0\r\0b\0"s,
       TextKind::Utf16LE, TextKind::Utf16LE},
      {"\xFE\xFF\0a\0\r\0b"s, TextKind::Utf16BE, TextKind::Utf16BE},
      {"\xFF\xFE\xC6\x30\xAD\x30"s, TextKind::Utf16LE, TextKind::Utf16LE},  // no NUL at all
      {"\xFF\xFE", TextKind::Utf16LE, TextKind::Utf16LE},                   // shorter than UTF-32's
      {"a\0\r\0b\0"s, TextKind::Binary, TextKind::Text},
      {"\0a\0\r\0b"s, TextKind::Binary, TextKind::Text},
      {"\xFF\xFE\0\0a\0\0\0"s, TextKind::Utf32LE, TextKind::Utf32LE},
      {"\0\0\xFE\xFF\0\0\0a"s, TextKind::Utf32BE, TextKind::Utf32BE},
      // A mark only counts at the start.
      {"a\xFF\xFE", TextKind::Text, TextKind::Text},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {1u, 3u, 1000u}) {
      EXPECT_EQ(KindOf(c.bytes, piece, TextCheck::Rule::Full), c.full)
          << ::testing::PrintToString(c.bytes) << " in pieces of " << piece;
      EXPECT_EQ(KindOf(c.bytes, piece, TextCheck::Rule::MarksOnly), c.marksOnly)
          << ::testing::PrintToString(c.bytes) << " in pieces of " << piece;
    }
  }
}

// Every byte at every place of a vector step and of the bytes after the last one: the verdict is
// the byte rule's, whatever path looked at it.
TEST(TextCheck, EveryByteIsJudgedByTheRuleWhereverItLies) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool text = byte >= 0x20 || byte == 0x07 || byte == 0x08 ||
                      (byte >= 0x09 && byte <= 0x0D) || byte == 0x1A || byte == 0x1B;
    EXPECT_EQ(IsTextByte(static_cast<unsigned char>(byte)), text) << byte;
    for (std::size_t at : {0u, 5u, 31u, 32u, 63u, 70u, 98u, 99u}) {
      // At 0 a byte 0xFF or 0xFE would start a mark: put an ordinary byte first there.
      const std::string bytes = TextWith(std::string(1, static_cast<char>(byte)), at + 1);
      EXPECT_EQ(KindOf(bytes, 1000, TextCheck::Rule::Full),
                text ? TextKind::Text : TextKind::Binary)
          << "byte " << byte << " at " << at + 1;
    }
  }
}

TEST(TextCheck, EveryDoubleByteCharacterIsText) {
  std::string all;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      all += static_cast<char>(lead);
      all += static_cast<char>(trail);
    }
  }
  all += "\xA1\xDF\r\n";  // and the half-width katakana
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, all.size()}) {
    EXPECT_EQ(KindOf(all, piece, TextCheck::Rule::Full), TextKind::Text);
  }
}

TEST(TextCheck, TheErrorCarriesTheKind) {
  EXPECT_EQ(NotTextKind(NotTextError(TextKind::Utf16BE)), TextKind::Utf16BE);
  EXPECT_EQ(NotTextKind(std::make_error_code(std::errc::io_error)), TextKind::Text);
  EXPECT_EQ(NotTextKind({}), TextKind::Text);
  EXPECT_NE(NotTextError(TextKind::Binary).message().find("binary"), std::string::npos);
}

// The reader hands out no byte of the read that told, and stops with the kind as its error; at the
// end of a file shorter than a mark too. Without the check it reads whatever the file holds.
TEST(TextCheck, TheReaderStopsAtAFileThatIsNotText) {
  const struct {
    std::string bytes;
    TextKind kind;
  } cases[] = {
      {"line\rline\r"s + std::string(300, 'x') + "\0"s, TextKind::Binary},
      {"\xFF\xFE", TextKind::Utf16LE},
      {"\xFE\xFF\0\r"s, TextKind::Utf16BE},
      {"text\r\x1A", TextKind::Text},
  };
  for (const auto& c : cases) {
    for (std::size_t capacity : {1u, 64u, 4096u}) {
      test::MemoryInput input(c.bytes);
      LineReader reader(input, capacity);
      reader.CheckText(TextCheck::Rule::Full);
      std::string read;
      std::string_view block;
      while (reader.NextBlock(block)) read += block;
      EXPECT_EQ(NotTextKind(reader.Error()), c.kind) << ::testing::PrintToString(c.bytes);
      if (c.kind == TextKind::Text) {
        EXPECT_FALSE(reader.Error());
        EXPECT_EQ(read, c.bytes);
      } else if (c.kind == TextKind::Binary) {
        // The read that held the NUL was never handed out.
        EXPECT_EQ(read.find('\0'), std::string::npos);
      }
    }
    test::MemoryInput input(c.bytes);
    LineReader unchecked(input);
    std::string line;
    while (unchecked.NextLine(line)) {
    }
    EXPECT_FALSE(unchecked.Error());
  }
}

}  // namespace
}  // namespace tarnwick::text
