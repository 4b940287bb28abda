#include "jobs/FileInfo.h"

#include <algorithm>

#include "convert/LocateCounter.h"
#include "header/LogScanner.h"
#include "text/LineEnds.h"
#include "text/LineReader.h"

namespace tarnwick::jobs {

std::error_code SurveyFile(fs::FileSystem& fs, const std::string& path, FileInfo& info) {
  info = FileInfo{};
  std::error_code ec;
  auto file = fs.OpenRead(path, ec);
  if (!file) return ec ? ec : std::make_error_code(std::errc::io_error);
  text::LineEndCounter lineEnds;
  convert::LocateCounter commands;
  header::LogScanner scanner(nullptr, nullptr, 0);
  text::LineReader reader(*file);
  std::string_view block;
  while (reader.NextBlock(block)) {
    lineEnds.Scan(block);
    commands.Scan(block);
    scanner.Scan(block);
  }
  if (reader.Error()) {
    file->Close();
    return reader.Error();
  }
  scanner.Finish();
  if (auto closed = file->Close()) return closed;
  info.crlf = lineEnds.Pairs();
  info.cr = lineEnds.CarriageReturns() - lineEnds.Pairs();
  info.lf = lineEnds.LineFeeds() - lineEnds.Pairs();
  info.locate = commands.Count();
  info.headers = scanner.Descriptions();
  return {};
}

}  // namespace tarnwick::jobs
