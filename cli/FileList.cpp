#include "cli/FileList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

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

// What is said of a list of names that cannot be read, and of a name in it that no path can be.
std::string ListText(const std::string& from) {
  return "tarnwick-cli: cannot read the list of names '" + from + "' (--files0-from): ";
}

std::string TooLongText(const std::string& from, std::uint64_t index, std::uint64_t start) {
  return "tarnwick-cli: name " + std::to_string(index) + " of the list of names '" + from +
         "' (--files0-from), from byte " + std::to_string(start) +
         ", is longer than any path can be (" + std::to_string(PATH_MAX - 1) +
         " bytes); it was left out";
}

}  // namespace

bool ReadNames(fs::FileSystem& fs, const std::string& from, std::vector<std::string>& names,
               std::FILE* err) {
  // Standard input for "-", otherwise a file read through the seam.
  std::error_code ec;
  std::unique_ptr<text::InputFile> file;
  if (from != "-" && !(file = fs.OpenRead(from, ec))) {
    PrintMessage(err, ListText(from) + ec.message());
    return false;
  }
  const auto read = [&](char* buffer, std::size_t size) -> std::size_t {
    if (file) return file->Read(buffer, size, ec);
    const std::size_t n = std::fread(buffer, 1, size, stdin);
    if (n == 0 && std::ferror(stdin)) ec = LastError();
    return n;
  };
  bool ok = true;
  std::string name;
  bool tooLong = false;        // the name at hand can name no file; its bytes are passed over
  bool pending = false;        // bytes were read since the last NUL
  std::uint64_t index = 1;     // the number of the name at hand
  std::uint64_t start = 0;     // where it starts in the list
  std::uint64_t position = 0;  // where the buffer starts
  auto endName = [&] {
    if (tooLong) {
      PrintMessage(err, TooLongText(from, index, start + 1));
      ok = false;
    } else {
      names.push_back(name);
    }
    name.clear();
    tooLong = pending = false;
    ++index;
  };
  static char buffer[64 * 1024];
  while (const std::size_t n = read(buffer, sizeof buffer)) {
    for (std::size_t i = 0; i < n;) {
      const auto* nul = static_cast<const char*>(std::memchr(buffer + i, '\0', n - i));
      const std::size_t end = nul == nullptr ? n : static_cast<std::size_t>(nul - buffer);
      if (!pending) start = position + i;
      pending = true;
      if (!tooLong) {
        name.append(buffer + i, end - i);
        if (name.size() >= PATH_MAX) {
          tooLong = true;
          std::string().swap(name);
        }
      }
      if (nul == nullptr) break;
      endName();
      i = end + 1;
    }
    position += n;
  }
  if (pending) endName();
  if (file) file->Close();
  if (ec) {
    PrintMessage(err, ListText(from) + ec.message());
    ok = false;
  }
  return ok;
}

bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths) {
  jobs::Selection selection;
  const bool ok = ListFiles(args, treeFilters, fs, err, selection);
  jobs::VisitSelection(
      selection, [&](const std::string& name) { paths.push_back(name); },
      [&](const jobs::ListedTree& tree) {
        for (std::size_t f = 0; f < tree.FileCount(); ++f) paths.push_back(tree.PathOf(f));
      });
  return ok;
}

bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, jobs::Selection& selection) {
  std::vector<std::string>& paths = selection.names;
  bool ok = true;
  std::vector<std::string> names = args.files;
  if (args.namesFromFile) {
    names.clear();
    ok = ReadNames(fs, args.files0From, names, err);
  }
  bool walked = true;
  const auto report = [err](std::error_code ec, const std::string& path) {
    PrintMessage(err, run::FailureText(ec, path));
  };
  for (const std::string& name : names) {
    if (!args.namesFromFile && text::HasWildcard(name)) {
      std::vector<std::string> matches;
      if (const std::error_code ec = jobs::ListMatches(fs, name, matches)) {
        ok = false;
        PrintMessage(err, run::FailureText(ec, jobs::PatternDirectory(name)));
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
        auto tree = std::make_shared<jobs::ListedTree>();
        walked = jobs::ListTree(fs, name, treeFilters, *tree, report) && walked;
        selection.AddTree(std::move(tree));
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
