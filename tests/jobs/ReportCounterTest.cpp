// The one-pass counter of the report: the counts of the whole text, wherever the blocks cut it,
// wherever its vectors fall, whatever the slack after a block holds, with vectors and without.
#include "jobs/ReportCounter.h"

#include <gtest/gtest.h>

#include <string>

#include "header/LineClass.h"
#include "support/ReportModel.h"

namespace tarnwick::jobs {
namespace {

using test::CountInBlocks;
using test::CountWhole;
using test::ReportCounts;

const std::string kStart(header::kDescriptionStart);
const std::string kEnd(header::kDescriptionEnds[0]);

// Plain Shift-JIS text with CR-only line ends, nothing in it for the commands or the scanner: the
// stretches the vector loop passes over. It ends in a CR, so that what follows starts a line.
std::string Plain(std::size_t size) {
  static const std::string unit = "\x93\xfa\x96\x7b\x8c\xea text \xb1\xb2\r";
  std::string text;
  while (text.size() < size) text += unit;
  text.resize(size);
  if (size > 0) text.back() = '\r';
  return text;
}

TEST(ReportCounter, CountsWhatTheWholeTextHolds) {
  const std::string cases[] = {
      "",
      "a\rb\r\nc\nd\r\r\n\n",
      // commands: the exchange's own cases, one line or several
      "@LOCATE(10,5)x\r@locate(1,2)@LoCaTe(3,4)\r\n@LOCATE(1,2,3)\r@LOCATE(,7)\r",
      "@LOCATE(5) A,B\r@LOCATE(2;1)\r@LOCATE(1,2",
      "@LOCATE(1,\r2)\r@LOCATE(1\r,2)",  // a line end before the ")" or the ","
      "@LOCATE(1,2@LOCATE(3,4)\r",       // a command inside the arguments of another
      // an "@" without an "L" after it: twice, before a line end, inside the arguments
      "@@LOCATE(3,4)@\rLOCATE(1,2)\r@lOcAtE(1,@x,2)\r@LOCATE(1,2@x)\r",
      // an "@" that is the second byte of a character, and one after a lead byte that stands
      // alone before a line end
      "\x83@LOCATE(1,2)\r\x83\r@LOCATE(1,2)\r\x81\x81@LOCATE(1,2)\r\x81\x81\x81@LOCATE(1,2)\r",
      // descriptions: a start line alone between spaces, an end prompt, page prompts between
      kStart + "\r\nVIEWER.LZH\r\n" + kEnd + "\r\n",
      "  " + kStart + "  \r" + "more>\r" + "text\r" + kEnd + "\r",
      // not a start line: text before or after the start, or an LF that is a byte of the line
      "x" + kStart + "\r" + kEnd + "\r" + kStart + "x\r" + kEnd + "\r\n" + kStart + "\r" + kEnd,
      // a second start inside a description, a description the file ends in
      kStart + "\r" + kStart + "\r" + kEnd + "\r" + kStart + "\runfinished",
      // an end prompt that ends the file without a line end, and one with a command in it
      kStart + "\r@LOCATE(1,2)\r" + kEnd,
      // lines that end like an end prompt and are none (an LF before it is a byte of the line),
      // and end prompts between spaces, of both last bytes
      kStart + "\r(1:OK)\r\n" + kEnd.substr(1) + "\r\n" + kEnd + "x)\r\n\n" + kEnd + "\r " + kEnd +
          "  \r\n",
      kStart + "\r" + std::string(header::kDescriptionEnds[6]) + " \r" + kStart + "\r\n|\r" +
          std::string(header::kDescriptionEnds[7]) + "\r\n",
      // start lines the scanner is pointed to from the vector pass: after the LF of the CR LF
      // before it, not after a lone LF, not where the start's first byte is the second byte of a
      // character, not twice on one line; each directly followed by its end prompt
      "\n" + kStart + "\r" + kEnd + "\r\n\n" + kStart + "\r" + kEnd + "\r\x83" + kStart + "\r" +
          kEnd + "\r" + kStart + kStart + "\r" + kEnd + "\r",
      // lines of a description that end in an end prompt's last byte, "|", as the second byte of
      // a character (ポ) and after a double-byte character
      "  " + kStart + "\r\n\x83|\r\x83| \r\n\x81\x81|\r" + kEnd + "  \r",
      // a description that goes on to the end of the log, with a start line inside it
      "\r" + kStart + "\r",
      // control bytes: those no text holds, and those it may
      std::string("\x07\x08\t\v\f\x1A\x1B x \x7F\xFF"),
      std::string("a\0b", 3),
      "\x1F\r\x01" + kStart + "\x0E\r" + kEnd + "\x19\r",
      // the start text cut short, and its first byte as the lead byte of other characters
      kStart.substr(0, 9) + "\r" + kStart.substr(0, 4) + "\r\x95\x46\x95\xe2\r",
  };
  for (const std::string& c : cases) {
    // Plain text before and after, of lengths that put the case at every place of a vector and
    // at the first bytes of a block, which are looked at one by one.
    for (const std::size_t before : {0u, 1u, 31u, 32u, 33u, 64u, 95u, 300u}) {
      const std::string text = Plain(before) + c + Plain(before % 40) + c + Plain(70);
      const ReportCounts whole = CountWhole(text);
      for (const bool wide : {true, false}) {
        for (const std::size_t longest : {1u, 7u, 33u, 100u, 5000u}) {
          for (const char slack : {'\r', '\n', '@', '\x46', '\x01'}) {
            ASSERT_EQ(CountInBlocks(text, longest, 1996 + before, wide, slack), whole)
                << ::testing::PrintToString(text) << " wide " << wide << " blocks " << longest;
          }
        }
      }
    }
  }
}

TEST(ReportCounter, HandsADescriptionOnAcrossBlocks) {
  // Descriptions of many lines, blocks that cut them anywhere, and long stretches of plain text
  // between them: the scanner is handed each one whole, and nothing of the plain text.
  std::string log;
  for (int i = 0; i < 50; ++i) {
    log += Plain(i * 97) + kStart + "\r\n";
    for (int line = 0; line < i % 7; ++line) log += "line " + std::to_string(line) + "\r\n";
    log += (i % 3 == 0 ? "more>\r\n" : "") + kEnd + "\r\n";
  }
  const ReportCounts whole = CountWhole(log);
  EXPECT_EQ(whole.headers, 50);
  for (const std::size_t longest : {13u, 256u, 4096u}) {
    EXPECT_EQ(CountInBlocks(log, longest, 7, true, '\r'), whole) << longest;
  }
}

TEST(ReportCounter, CountsLongRunsOfLineEnds) {
  // Nothing but line ends in one block: every byte lane of the vector loop counts as far as it
  // goes before the lanes are added up.
  for (const std::string unit : {"\r", "\n", "\r\n", "\n\r"}) {
    std::string text;
    while (text.size() < 100000) text += unit;
    EXPECT_EQ(CountInBlocks(text, text.size(), 1, true, '\n'), CountWhole(text)) << unit.size();
  }
}

}  // namespace
}  // namespace tarnwick::jobs
