#include "cli/FileList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "jobs/FileOpen.h"
#include "jobs/TreeWalk.h"
#include "text/FailureLog.h"
#include "text/Wildcard.h"

namespace tarnwick::cli {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadAll(const std::string& from, std::string& bytes, std::FILE* err) {
  std::FILE* in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  bool ok = in != nullptr;
  if (ok) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    ok = !std::ferror(in);
  }
  if (!ok) std::fprintf(err, "%s\n", text::FailureText(LastError(), from).c_str());
  if (in != nullptr && in != stdin) std::fclose(in);
  return ok;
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
               text::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths) {
  bool ok = true;
  std::vector<std::string> names = args.files;
  if (args.namesFromFile) {
    std::string list;
    if (!ReadAll(args.files0From, list, err)) return false;
    names = SplitNames(list);
  }
  bool walked = true;
  const auto report = [err](std::error_code ec, const std::string& path) {
    std::fprintf(err, "%s\n", text::FailureText(ec, path).c_str());
  };
  for (const std::string& name : names) {
    if (args.recursive && !name.empty() && IsDirectory(name)) {
      walked = jobs::ListTree(name, treeFilters, paths, report) && walked;
    } else if (!args.namesFromFile && text::HasWildcard(name)) {
      text::FailureLog failures;
      if (!jobs::ListMatches(fs, failures, name, paths)) {
        ok = false;
        if (auto failure = failures.TakeLast()) std::fprintf(err, "%s\n", failure->c_str());
      }
    } else {
      paths.push_back(name);
    }
  }
  return ok && walked;
}

}  // namespace tarnwick::cli
