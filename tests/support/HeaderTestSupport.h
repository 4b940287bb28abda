// Shared by the header tests: Shift-JIS from readable UTF-8, logs from lines, one headers run.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fs/FileSystem.h"
#include "jobs/FileOpen.h"
#include "support/ScriptedHost.h"

namespace tarnwick::test {

// The Shift-JIS (code page 932) bytes of a UTF-8 text; the test fails if it has no such bytes.
std::string Sjis(std::string_view utf8);

// A log of the given lines, converted to Shift-JIS, each followed by CR LF.
std::string Log(const std::vector<std::string>& utf8Lines);

// Every entry of a directory with the contents of the regular files (a directory or another kind
// of entry reads as "<not a file>").
std::map<std::string, std::string> DirectoryContents(const std::string& directory);

struct HeadersRun {
  ScriptedHost host;
  run::RunState state;
  jobs::RunOutcome outcome;
};

// One run of header creation over `logs` (full paths) into `outputDir`, as the desktop program
// makes it.
void RunHeaders(HeadersRun& run, fs::FileSystem& fs, const std::string& outputDir,
                const std::vector<std::string>& logs);

// What the next header creation in `outputDir` does first, on the kernel's calls: the files a
// stopped run created there under the journal of their batch are kept when whole, removed when
// they hold only a part of their description.
void RecoverHeaderFiles(const std::string& outputDir);

}  // namespace tarnwick::test
