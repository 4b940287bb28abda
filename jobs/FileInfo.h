// The read-only report of tarnwick-cli info: what each job would find in a file.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "fs/FileSystem.h"
#include "text/TextCheck.h"

namespace tarnwick::jobs {

struct FileInfo {
  std::int64_t crlf = 0;     // CR LF pairs
  std::int64_t cr = 0;       // CRs not followed by an LF
  std::int64_t lf = 0;       // LFs not after a CR: ordinary bytes of a line
  std::int64_t locate = 0;   // @LOCATE commands the WRD fix would exchange
  std::int64_t headers = 0;  // descriptions header creation would store
  // A file that is not text (text/TextCheck.h), which the two rewrites leave alone: its counts
  // mean nothing then.
  text::TextKind kind = text::TextKind::Text;
};

// Reads the file once, in blocks, with the line rule of text/LineReader.h, the command rule of
// convert::ExchangeLocate and the scanner of header creation, holding no line.
std::error_code SurveyFile(fs::FileSystem& fs, const std::string& path, FileInfo& info);

}  // namespace tarnwick::jobs
