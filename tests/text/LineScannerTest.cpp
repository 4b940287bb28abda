// The line scanner on each path this machine runs, against the line rule: where it stops, the
// masks of a vector, and the line ends counted over blocks cut anywhere.
#include "text/LineScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/LineEndCounter.h"

namespace tarnwick::text {
namespace {

std::vector<ScanPath> Paths() {
  std::vector<ScanPath> paths;
  for (const ScanPath path : {ScanPath::Bytes, ScanPath::Narrow, ScanPath::Wide}) {
    if (Runs(path)) paths.push_back(path);
  }
  return paths;
}

// The bytes in a buffer of exactly their size, so that the sanitizers catch a read past the end.
struct Exact {
  explicit Exact(const std::string& text) : bytes(new char[text.size() + 1]), size(text.size()) {
    std::memcpy(bytes.get(), text.data(), text.size());
  }
  const char* begin() const { return bytes.get(); }
  const char* end() const { return bytes.get() + size; }
  std::unique_ptr<char[]> bytes;
  std::size_t size;
};

// Every place the scan stops at, one scan after the other.
template <char... kAlso>
std::vector<std::size_t> Stops(ScanPath path, const std::string& text) {
  const Exact exact(text);
  std::vector<std::size_t> stops;
  for (const char* p = exact.begin();;) {
    p = FindLineEndOr<kAlso...>(path, p, exact.end());
    if (p == exact.end()) return stops;
    stops.push_back(static_cast<std::size_t>(p - exact.begin()));
    ++p;
  }
}

std::string Xs(std::size_t n) { return std::string(n, 'x'); }

// Double-byte characters whose second bytes span 0x40-0x7E and 0x80-0xFC: never a line end.
const std::string kDoubleBytes = "\x88\x9F\x83\x40\x83\x7E\x83\x80\x9F\xFC\xE0\x40\xFC\xFC";

TEST(LineScanner, StopsAtEachCarriageReturnAndNothingElse) {
  using Stops_ = std::vector<std::size_t>;
  const struct {
    const char* what;
    std::string text;
    Stops_ stops;
  } cases[] = {
      {"nothing", "", {}},
      {"the buffer ends inside a line", "abc", {}},
      {"a CR at the last byte", "abc\r", {3}},
      {"a CR alone", "\r", {0}},
      {"a lone LF is an ordinary byte", "a\nb\n", {}},
      {"only the CR of a CR LF", "a\r\nb\r\n", {1, 4}},
      {"at the end of a narrow vector", Xs(15) + "\r", {15}},
      {"at the start of the second", Xs(16) + "\r", {16}},
      {"at the end of a wide vector", Xs(31) + "\r", {31}},
      {"after the first 32 bytes", Xs(32) + "\r" + Xs(40), {32}},
      {"far into a long line, then the tail", Xs(100) + "\r" + Xs(20) + "\r", {100, 121}},
      {"one vector full of them", std::string(40, '\r'),
       [] {
         Stops_ all;
         for (std::size_t i = 0; i < 40; ++i) all.push_back(i);
         return all;
       }()},
      {"double-byte characters", kDoubleBytes + kDoubleBytes + kDoubleBytes + "\r", {42}},
  };
  for (const ScanPath path : Paths()) {
    for (const auto& c : cases) {
      EXPECT_EQ(Stops<>(path, c.text), c.stops) << c.what << ", path " << static_cast<int>(path);
    }
  }
}

TEST(LineScanner, StopsAtTheBytesAskedForTooByteForByte) {
  // The scan does not know characters: an "@" that is the second byte of "ァ" is found like any
  // other, and the caller tells it apart by where the characters start.
  const std::string script = "@LOCATE(1,2)\r\x83@" + Xs(30) + ")\r\n";
  for (const ScanPath path : Paths()) {
    EXPECT_EQ((Stops<',', ')'>(path, script)), (std::vector<std::size_t>{9, 11, 12, 45, 46}));
    EXPECT_EQ((Stops<')', '@'>(path, script)), (std::vector<std::size_t>{0, 11, 12, 14, 45, 46}));
  }
}

TEST(LineScanner, FindsTheLastLineEnd) {
  const std::string text = "a\rb\r\nc" + Xs(40);
  const Exact exact(text);
  EXPECT_EQ(FindLastLineEnd(exact.begin(), exact.end()), exact.begin() + 3);
  EXPECT_EQ(FindLastLineEnd(exact.begin(), exact.begin() + 3), exact.begin() + 1);
  EXPECT_EQ(FindLastLineEnd(exact.begin(), exact.begin() + 1), nullptr);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(LineScanner, WideMasksMarkTheCarriageReturnsAndTheirPairs) {
  if (!Runs(ScanPath::Wide)) GTEST_SKIP() << "this machine has no AVX2";
  const struct {
    const char* what;
    std::string bytes;  // 33: a vector and the byte after it
    std::uint32_t crs, pairs;
  } cases[] = {
      {"none", Xs(33), 0, 0},
      {"a CR LF at the start", "\r\n" + Xs(31), 1u, 1u},
      {"a CR alone, an LF alone", "\r" + Xs(5) + "\n" + Xs(26), 1u, 0},
      {"an LF before a CR", "\n\r" + Xs(31), 2u, 0},
      {"the LF of the last CR after the vector", Xs(31) + "\r\n", 1u << 31, 1u << 31},
      {"CR CR LF", "\r\r\n" + Xs(30), 3u, 2u},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.bytes.size(), 33u) << c.what;
    EXPECT_EQ(WideCarriageReturnMask(c.bytes.data()), c.crs) << c.what;
    EXPECT_EQ(WideCrLfMask(c.bytes.data()), c.pairs) << c.what;
    EXPECT_EQ(CarriageReturnMask(c.bytes.data()), c.crs & 0xFFFF) << c.what;
  }
}
#endif

struct Counts {
  std::int64_t crs, lfs, pairs;
  bool operator==(const Counts&) const = default;
};

Counts CountOneByOne(const std::string& text) {
  Counts counts{0, 0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    counts.crs += text[i] == '\r';
    counts.lfs += text[i] == '\n';
    counts.pairs += text[i] == '\n' && i > 0 && text[i - 1] == '\r';
  }
  return counts;
}

Counts CountInBlocks(ScanPath path, const std::string& text, const std::vector<std::size_t>& cuts) {
  LineEndCounter counter;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    counter.Scan(path, std::string_view());  // an empty block changes nothing
    const std::string block = text.substr(from, cut - from);
    const Exact exact(block);
    counter.Scan(path, std::string_view(exact.begin(), exact.size));
    from = cut;
  }
  const std::string block = text.substr(from);
  const Exact exact(block);
  counter.Scan(path, std::string_view(exact.begin(), exact.size));
  EXPECT_EQ(counter.LineEndBytes(), counter.CarriageReturns() + counter.Pairs());
  return {counter.CarriageReturns(), counter.LineFeeds(), counter.Pairs()};
}

TEST(LineEndCounter, CountsWhereverTheBlocksAreCut) {
  std::string mixed;
  for (int i = 0; i < 300; ++i)
    mixed += i % 3 == 0 ? "ab\r\n" : i % 3 == 1 ? "\r" + kDoubleBytes : "\n\r";
  const std::string texts[] = {
      "",
      "\r\n",
      "\n\r",
      "a\r\r\nb\n",
      Xs(40) + "\r\n" + Xs(40),
      // More vectors than the lanes hold before they are added up.
      std::string(200 * 32, '\r'),
      [] {
        std::string pairs;
        for (int i = 0; i < 3000; ++i) pairs += "\r\n";
        return pairs;
      }(),
      mixed,
  };
  for (const ScanPath path : Paths()) {
    for (const std::string& text : texts) {
      const Counts expected = CountOneByOne(text);
      const std::string what = "path " + std::to_string(static_cast<int>(path)) + ", text of " +
                               std::to_string(text.size());
      EXPECT_EQ(CountInBlocks(path, text, {}), expected) << what;
      // Every cut of the short ones, so that each CR LF is split once; blocks of 1 and 33.
      if (text.size() <= 100) {
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
          EXPECT_EQ(CountInBlocks(path, text, {cut}), expected) << what << ", cut at " << cut;
        }
      }
      for (const std::size_t size : {std::size_t{1}, std::size_t{33}}) {
        if (text.size() > 2000 && size == 1) continue;
        std::vector<std::size_t> cuts;
        for (std::size_t at = size; at < text.size(); at += size) cuts.push_back(at);
        EXPECT_EQ(CountInBlocks(path, text, cuts), expected) << what << ", blocks of " << size;
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::text
