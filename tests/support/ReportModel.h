// What the report of tarnwick-cli info counts, stated apart from the one-pass counter: the model
// that its unit test and its fuzz target hold it to, and the counter run over a text cut into
// blocks of any size.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "header/LineClass.h"
#include "jobs/ReportCounter.h"
#include "support/SlackBlocks.h"
#include "support/WrdModel.h"

namespace tarnwick::test {

struct ReportCounts {
  std::int64_t crlf = 0, cr = 0, lf = 0, locate = 0, headers = 0;
  bool controls = false;  // a byte below 0x20 that is none of BEL, BS, TAB to CR, Ctrl-Z and ESC
  bool operator==(const ReportCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ReportCounts& c) {
  return out << "CRLF " << c.crlf << " CR " << c.cr << " LF " << c.lf << " LOCATE " << c.locate
             << " HEADERS " << c.headers << " controls " << c.controls;
}

// The whole text at once: every byte by the line rule and the rule of the control bytes, the
// exchange step by step on each line, and each line classified whole for the descriptions: from a
// start line to the first end prompt after it.
inline ReportCounts CountWhole(std::string_view text) {
  ReportCounts counts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++counts.crlf;
      ++i;
    } else if (text[i] == '\r') {
      ++counts.cr;
    } else if (text[i] == '\n') {
      ++counts.lf;
    }
    if (static_cast<unsigned char>(text[i]) < 0x20 &&
        std::string_view("\x07\x08\x09\x0A\x0B\x0C\x0D\x1A\x1B").find(text[i]) ==
            std::string_view::npos) {
      counts.controls = true;
    }
  }
  bool inDescription = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t cr = text.find('\r', start);
    std::string line(text.substr(start, cr == std::string_view::npos ? cr : cr - start));
    counts.locate += ExchangeStepByStep(line);
    const header::LineClass kind = header::ClassifyLine(line);
    if (!inDescription && kind == header::LineClass::DescriptionStart) {
      inDescription = true;
    } else if (inDescription && kind == header::LineClass::DescriptionEnd) {
      inDescription = false;
      ++counts.headers;
    }
    if (cr == std::string_view::npos) break;
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return counts;
}

// The one-pass counter over blocks of 1 to `longest` bytes (as `seed` says), with `slack` after
// each (support/SlackBlocks.h).
inline ReportCounts CountInBlocks(std::string_view text, std::size_t longest, std::uint32_t seed,
                                  bool wide, char slack) {
  jobs::ReportCounter counter(wide);
  InSlackBlocks(text, longest, seed, slack, [&](std::string_view block) { counter.Scan(block); });
  counter.Finish();
  return {counter.Pairs(),    counter.CarriageReturns(), counter.LineFeeds(),
          counter.Commands(), counter.Descriptions(),    counter.ControlBytes()};
}

}  // namespace tarnwick::test
