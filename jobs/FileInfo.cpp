#include "jobs/FileInfo.h"

#include "jobs/ReadAhead.h"
#include "jobs/ReportCounter.h"
#include "run/Processors.h"
#include "text/LineReader.h"

namespace tarnwick::jobs {

std::error_code SurveyFile(fs::FileSystem& fs, const std::string& path, FileInfo& info) {
  info = FileInfo{};
  std::error_code ec;
  auto file = fs.OpenRead(path, ec);
  if (!file) return ec ? ec : std::make_error_code(std::errc::io_error);
  ReportCounter counter;
  text::TextCheck check;
  // A big file is read ahead on a second thread, while the block before is counted.
  text::FileStamp stamp;
  const bool big =
      run::SeveralProcessors() && !file->Stamp(stamp) && stamp.size >= run::kSecondThreadFrom;
  // Either reader gives the same blocks, each with its slack after it.
  const auto countAll = [&counter, &check](auto&& reader) {
    std::string_view block;
    while (reader.NextBlock(block)) {
      counter.Scan(block);
      check.FeedLookedAt(block, counter.ControlBytes());
    }
    return reader.Error();
  };
  const std::error_code read = big ? countAll(ReadAhead(*file)) : countAll(text::LineReader(*file));
  if (read) {
    file->Close();
    return read;
  }
  counter.Finish();
  check.Finish();
  info.kind = check.Kind();
  if (auto closed = file->Close()) return closed;
  info.crlf = counter.Pairs();
  info.cr = counter.CarriageReturns();
  info.lf = counter.LineFeeds();
  info.locate = counter.Commands();
  info.headers = counter.Descriptions();
  return {};
}

}  // namespace tarnwick::jobs
