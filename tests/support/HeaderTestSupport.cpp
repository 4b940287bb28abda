/*
 * Makes Shift-JIS logs out of readable text, runs the headers job or its recovery over a
 * directory, and reads the directory back as a map. The map is sorted by name, so comparisons do
 * not depend on the order in which readdir gives the entries.
 */
#include "support/HeaderTestSupport.h"

#include "fs/PosixFileSystem.h"
#include "header/HeaderJournal.h"
#include "run/RunContext.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include "jobs/JobTable.h"
#include "support/TempDir.h"

namespace tarnwick::test {

std::string Sjis(std::string_view utf8) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP932 converter";
    return {};
  }
  std::string in(utf8);
  // A CP932 character takes at most two bytes and comes from at least one UTF-8 byte, so twice the
  // input is enough. One kanji of three bytes gets 7, leaves outLeft at 5 and is cut to 2 below.
  std::string out(in.size() * 2 + 1, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const bool ok = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  EXPECT_TRUE(ok && inLeft == 0) << "not convertible to CP932: " << utf8;
  out.resize(out.size() - outLeft);
  return out;
}

std::string Log(const std::vector<std::string>& utf8Lines) {
  std::string log;
  for (const auto& line : utf8Lines) {
    log += Sjis(line);
    log += "\r\n";
  }
  return log;
}

std::map<std::string, std::string> DirectoryContents(const std::string& directory) {
  std::map<std::string, std::string> contents;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return contents;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string path = directory + "/" + name;
    // lstat does not follow symbolic links, so a link to a regular file also reads as "<not a
    // file>".
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      contents[name] = ReadFile(path);
    } else {
      contents[name] = "<not a file>";
    }
  }
  ::closedir(dir);
  return contents;
}

void RunHeaders(HeadersRun& run, fs::FileSystem& fs, const std::string& outputDir,
                const std::vector<std::string>& logs) {
  // The answer has to be queued before FileOpen, which asks the host for the directory while it
  // runs.
  run.host.AnswerDirectory(outputDir);
  jobs::Selection selection;
  selection.names = logs;
  run.outcome = jobs::FileOpen(*jobs::FindJob("headers"), run.state, run.host, fs, selection);
}

void RecoverHeaderFiles(const std::string& outputDir) {
  run::RunState state;
  ScriptedHost host;
  fs::PosixFileSystem disk;
  run::RunContext ctx(state, host, disk);
  // The slash is added only where missing, so that names can be appended: "out" becomes "out/",
  // and "out/." is asked for the device.
  const std::string directory = outputDir.ends_with('/') ? outputDir : outputDir + "/";
  std::vector<fs::DirectoryEntry> entries;
  fs::FileStatus status;
  if (disk.ListDirectory(outputDir, fs::LinkPolicy::Follow, entries) ||
      disk.Status(directory + ".", status)) {
    return;
  }
  header::HeaderJournal::Recover(ctx, directory, status.device, entries);
}

}  // namespace tarnwick::test
