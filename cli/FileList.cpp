#include "cli/FileList.h"

#include <algorithm>
#include <cerrno>

#include "cli/Escape.h"
#include "jobs/FileOpen.h"
#include "jobs/TreeWalk.h"
#include "run/FailureLog.h"
#include "text/Path.h"
#include "text/Wildcard.h"

namespace tarnwick::cli {

namespace {

constexpr const char* kNoMatch = "このパターンに合うファイルはありません。";
constexpr const char* kDirectoryWithoutRecursive =
    "これはディレクトリです。中のファイルを処理するには -r を付けてください。";

std::error_code LastError() { return {errno, std::generic_category()}; }

bool IsDirectory(fs::FileSystem& fs, const std::string& path) {
  fs::FileStatus status;
  return !fs.Status(path, status) && status.directory;
}

// The whole of a list of names: standard input for "-", otherwise a file read through the seam.
bool ReadAll(fs::FileSystem& fs, const std::string& from, std::string& bytes, std::FILE* err) {
  char buffer[65536];
  std::error_code ec;
  if (from == "-") {
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, n);
    if (std::ferror(stdin)) ec = LastError();
  } else if (auto in = fs.OpenRead(from, ec)) {
    while (const std::size_t n = in->Read(buffer, sizeof buffer, ec)) bytes.append(buffer, n);
    in->Close();
  }
  if (ec) {
    PrintMessage(err, "tarnwick-cli: cannot read the list of names '" + from +
                          "' (--files0-from): " + ec.message());
  }
  return !ec;
}

}  // namespace

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    const auto nul = list.find('\0', start);
    names.push_back(list.substr(start, nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  return names;
}

bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths) {
  bool ok = true;
  std::vector<std::string> names = args.files;
  if (args.namesFromFile) {
    std::string list;
    if (!ReadAll(fs, args.files0From, list, err)) return false;
    names = SplitNames(list);
  }
  bool walked = true;
  const auto report = [err](std::error_code ec, const std::string& path) {
    PrintMessage(err, run::FailureText(ec, path));
  };
  for (const std::string& name : names) {
    if (!args.namesFromFile && text::HasWildcard(name)) {
      run::FailureLog failures;
      std::vector<std::string> matches;
      if (!jobs::ListMatches(fs, failures, name, matches)) {
        ok = false;
        if (auto failure = failures.TakeLast()) PrintMessage(err, *failure);
      } else if (matches.empty()) {
        ok = false;
        PrintMessage(err, run::Bracketed(name) + "\n" + kNoMatch);
      }
      // In name order, byte by byte, as the shell's globbing gives them; the directory's own
      // order depends on the file system and on the history of the directory.
      std::sort(matches.begin(), matches.end());
      paths.insert(paths.end(), matches.begin(), matches.end());
    } else if (!name.empty() && IsDirectory(fs, name)) {
      // A name given here is followed when it is a link, as the user chose it.
      if (args.recursive) {
        walked = jobs::ListTree(fs, name, treeFilters, paths, report) && walked;
      } else {
        ok = false;
        PrintMessage(err, run::Bracketed(name) + "\n" + kDirectoryWithoutRecursive);
      }
    } else {
      paths.push_back(name);
    }
  }
  return ok && walked;
}

}  // namespace tarnwick::cli
