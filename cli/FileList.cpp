#include "cli/FileList.h"

#include <algorithm>
#include <cerrno>

#include "jobs/FileOpen.h"
#include "run/FailureLog.h"
#include "text/Path.h"
#include "text/Wildcard.h"

namespace tarnwick::cli {

namespace {

bool Listed(std::span<const jobs::OpenFilter> filters, const std::string& name) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const jobs::OpenFilter& filter) { return filter.Lists(name); });
}

std::error_code LastError() { return {errno, std::generic_category()}; }

// A tree walk that reads each directory whole before it goes down, so that it holds one open
// directory at a time, and that opens each one without following a link.
class TreeWalk {
 public:
  TreeWalk(fs::FileSystem& fs, std::span<const jobs::OpenFilter> filters, std::FILE* err,
           std::vector<std::string>& paths)
      : fs_(fs), filters_(filters), err_(err), paths_(paths) {}

  bool ok = true;

  void Directory(const std::string& directory, bool followLink) {
    std::vector<fs::DirectoryEntry> entries;
    if (const auto ec = fs_.ListDirectory(
            directory, followLink ? fs::LinkPolicy::Follow : fs::LinkPolicy::Refuse, entries)) {
      Failed(ec, directory);
      return;
    }
    // Hidden names are skipped, files and directories alike. A link counts as the file it
    // names, as everywhere; a link to a directory is neither a file nor gone down into.
    std::erase_if(entries, [&](const fs::DirectoryEntry& entry) {
      return fs::IsHiddenName(entry.name) ||
             !(entry.directory || (entry.ordinaryFile && Listed(filters_, entry.name)));
    });
    std::sort(
        entries.begin(), entries.end(),
        [](const fs::DirectoryEntry& a, const fs::DirectoryEntry& b) { return a.name < b.name; });
    for (const fs::DirectoryEntry& entry : entries) {
      const std::string path = text::JoinPath(directory, entry.name);
      if (entry.directory) {
        Directory(path, false);
      } else {
        paths_.push_back(path);
      }
    }
  }

 private:
  void Failed(std::error_code ec, const std::string& path) {
    std::fprintf(err_, "%s\n", run::FailureText(ec, path).c_str());
    ok = false;
  }

  fs::FileSystem& fs_;
  std::span<const jobs::OpenFilter> filters_;
  std::FILE* err_;
  std::vector<std::string>& paths_;
};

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
  if (ec) std::fprintf(err, "%s\n", run::FailureText(ec, from).c_str());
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
  TreeWalk walk(fs, treeFilters, err, paths);
  for (const std::string& name : names) {
    if (args.recursive && !name.empty() && IsDirectory(fs, name)) {
      walk.Directory(name, true);
    } else if (!args.namesFromFile && text::HasWildcard(name)) {
      run::FailureLog failures;
      if (!jobs::ListMatches(fs, failures, name, paths)) {
        ok = false;
        if (auto failure = failures.TakeLast()) std::fprintf(err, "%s\n", failure->c_str());
      }
    } else {
      paths.push_back(name);
    }
  }
  return ok && walk.ok;
}

}  // namespace tarnwick::cli
