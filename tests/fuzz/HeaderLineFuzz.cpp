// A log line through the header rules: its class, the name it gives, and the file stem made of it.
#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Require.h"
#include "header/HeaderName.h"
#include "header/LineClass.h"
#include "header/StemConverter.h"
#include "support/SjisModel.h"

namespace tarnwick::fuzz {
namespace {

using header::LineClass;

// `text` converted between two encodings with iconv; nothing when it is not valid in `from`.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
  const iconv_t cd = ::iconv_open(to, from);
  Require(cd != reinterpret_cast<iconv_t>(-1), "iconv knows the encoding");
  std::string in(text), out(text.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const bool done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!done || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// The texts of the rules, written as one reads them and converted here, so that the model does
// not share the byte strings of the code it checks.
struct Texts {
  std::string pageNumber, pageMark, start;
  std::vector<std::string> ends;
  std::vector<std::string> separators;

  Texts() {
    auto sjis = [](const char* utf8, std::size_t bytes) {
      const auto text = Convert("CP932", "UTF-8", utf8);
      Require(text && text->size() == bytes, "the text has the length the rules give");
      return *text;
    };
    pageNumber = sjis("番号 (改行で次頁)", 17);
    pageMark = sjis("＞", 2);
    start = sjis("補足説明：", 10);
    ends = {sjis("処理 (1:ダウンロード  S:次データ  E:終了)", 41),
            sjis("処理 (1:ダウンロード  E:終了)", 29),
            sjis("項目 (1:OK  2:NG  E:終了)", 25),
            sjis("プロトコル (1:XMODEM  2:BPLUS  E:終了)", 38),
            sjis("ダウンロードファイルを格納する準備をしてください (BPLUS)", 56),
            sjis("ファイル名 (改行のみで終了)", 27),
            sjis("－ダウンロード開始－", 20),
            sjis("－ダウンロード終了－", 20)};
    for (const char c : std::string_view(" =|\\[]+;:*<>,.?/")) separators.emplace_back(1, c);
    const std::string wide = sjis("：【】『』", 10);
    for (const auto c : test::Characters(wide)) separators.emplace_back(c);
  }
};

const Texts& TheTexts() {
  static const Texts texts;
  return texts;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// The class by the tests in their order, on the trimmed line.
LineClass ModelClass(std::string_view line) {
  const Texts& texts = TheTexts();
  const std::string_view trimmed = Trimmed(line);
  const auto characters = test::Characters(trimmed);
  std::string firstFive;
  for (std::size_t i = 0; i < 5 && i < characters.size(); ++i) firstFive += characters[i];
  if (trimmed == texts.pageNumber || (!characters.empty() && characters[0] == texts.pageMark) ||
      firstFive == "more>") {
    return LineClass::PagePrompt;
  }
  if (trimmed == texts.start) return LineClass::DescriptionStart;
  for (const auto& end : texts.ends) {
    if (trimmed == end) return LineClass::DescriptionEnd;
  }
  return LineClass::Ordinary;
}

// The name by its steps: the first dot, none after it and not the first character; the at most
// eight characters before it, trimmed, after the last separator among them; then ".doc".
std::optional<std::string> ModelName(std::string_view line) {
  const auto& separators = TheTexts().separators;
  const auto characters = test::Characters(line);
  std::size_t dot = 0;
  while (dot < characters.size() && characters[dot] != ".") ++dot;
  if (dot == characters.size() || dot == 0) return std::nullopt;
  for (std::size_t i = dot + 1; i < characters.size(); ++i) {
    if (characters[i] == ".") return std::nullopt;
  }
  std::size_t begin = dot > 8 ? dot - 8 : 0, end = dot;
  while (begin < end && characters[begin] == " ") ++begin;
  while (end > begin && characters[end - 1] == " ") --end;
  for (std::size_t i = end; i > begin; --i) {
    if (std::find(separators.begin(), separators.end(), characters[i - 1]) != separators.end()) {
      begin = i;
      break;
    }
  }
  std::string name;
  for (std::size_t i = begin; i < end; ++i) name += characters[i];
  return name + ".doc";
}

// A file stem must stay a name of its own in the output directory, visible and readable.
void CheckStem(header::StemConverter& stems, std::string_view sjis) {
  const auto stem = stems.FileStem(sjis);
  const bool plain = !sjis.empty() && sjis.front() != '.' &&
                     std::all_of(sjis.begin(), sjis.end(),
                                 [](char c) { return c >= 0x20 && c < 0x7F && c != '/'; });
  if (plain) Require(stem == std::string(sjis), "a plain ASCII stem is taken as it is");
  if (!stem) return;
  Require(!stem->empty() && stem->front() != '.', "a stem is neither empty nor hidden");
  const auto points = Convert("UTF-32LE", "UTF-8", *stem);
  Require(points.has_value(), "a stem is well-formed UTF-8");
  for (std::size_t i = 0; i < points->size(); i += 4) {
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>((*points)[i + k]));
    };
    const std::uint32_t point = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    Require(point >= 0x20 && !(point >= 0x7F && point <= 0x9F) && point != '/',
            "a stem holds no control character and no /");
  }
}

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  using fuzz::Require;
  const fuzz::Texts& texts = fuzz::TheTexts();
  FuzzedDataProvider provider(data, size);
  // Most lines are just bytes; some are made from a prompt, so that every class is reached.
  const std::size_t kind = provider.ConsumeIntegralInRange<std::size_t>(0, 12);
  const std::string before(provider.ConsumeIntegralInRange<std::size_t>(0, 2), ' ');
  const std::string after(provider.ConsumeIntegralInRange<std::size_t>(0, 2), ' ');
  std::string prompt;
  if (kind >= 1 && kind <= texts.ends.size()) prompt = texts.ends[kind - 1];
  if (kind == 9) prompt = texts.pageNumber;
  if (kind == 10) prompt = texts.start;
  if (kind == 11) prompt = texts.pageMark;
  if (kind == 12) prompt = "more>";
  const std::size_t cut = provider.ConsumeIntegralInRange<std::size_t>(1, 7);
  const std::string line = before + prompt + provider.ConsumeRemainingBytesAsString() + after;

  const header::LineClass lineClass = header::ClassifyLine(line);
  Require(lineClass == fuzz::ModelClass(line), "the class the tests give in their order");
  Require(header::ClassifyTrimmed(fuzz::Trimmed(line)) == lineClass, "the trimmed line's class");
  Require(header::ClassifyLine(" " + line + "  ") == lineClass, "spaces around change no class");

  const auto name = header::HeaderNameFromLine(line);
  Require(name == fuzz::ModelName(line), "the name the steps give");
  header::HeaderNameFinder finder;
  for (std::size_t at = 0; at < line.size(); at += cut) finder.Feed(line.substr(at, cut));
  Require(finder.EndLine() == name, "pieces give the whole line's name");

  static header::StemConverter stems;
  if (name) {
    Require(name->ends_with(".doc"), "a name ends in .doc");
    fuzz::CheckStem(stems, std::string_view(*name).substr(0, name->size() - 4));
  }
  fuzz::CheckStem(stems, line);
  return 0;
}
