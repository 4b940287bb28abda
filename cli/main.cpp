// tarnwick-cli: the three batch jobs of the desktop program, for whole archives from a terminal,
// and a report of what they would find.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Escape.h"
#include "cli/FileList.h"
#include "cli/TerminalHost.h"
#include "convert/Leftovers.h"
#include "fs/FileSystem.h"
#include "jobs/FileInfo.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "jobs/Summary.h"
#include "run/CommitBatch.h"
#include "run/FailureLog.h"

namespace {

using namespace tarnwick;

constexpr const char* kHelp =
    "Tarnwick batch front end: repairs Shift-JIS text files of the PC-network era.\n"
    "\n"
    "  wrd      rewrite every @LOCATE(x,y) of WRD files into @LOCATE(y;x)\n"
    "  crlf     rewrite text files so that every line ends in CR LF\n"
    "  headers  store every supplementary description of NIFTY-Serve logs in a file of its own\n"
    "  info     report, per file, what the three would find, changing nothing\n"
    "\n";

constexpr const char* kHelpTail =
    "\n"
    "A FILE holding * or ? is a pattern for the files of its directory (quote it), taken in\n"
    "name order; a pattern that matches nothing is reported.\n"
    "With -r, a directory stands for the files of its tree that the Open dialog of the\n"
    "job lists (*.wrd; *.txt, *.doc, *.hed; *.log; info: all of these), without regard to case.\n"
    "Symbolic links found in the tree are not followed; names you give are.\n"
    "The summary (info: the report) goes to standard output; messages and progress to\n"
    "standard error. Names are shown with \\t, \\n, \\r, \\\\ and \\xHH for bytes that do "
    "not print.\n"
    "Exit status: 0 done, 1 a file was missing or something failed, 2 usage error.\n";

int UsageError(const std::string& reason) {
  cli::PrintMessage(stderr, "tarnwick-cli: " + reason);
  std::fputs(cli::kUsage, stderr);
  return 2;
}

// The report: a header line, then one tab-separated row per file.
int Info(const std::vector<std::string>& paths, fs::FileSystem& fs, bool listed) {
  int status = listed ? 0 : 1;
  convert::OldCopyFinder oldCopies(fs);
  std::printf("CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n");
  for (const std::string& path : paths) {
    if (!fs.IsOrdinaryFile(path)) {
      std::fflush(stdout);
      cli::PrintMessage(stderr, jobs::MissingFileText(path));
      status = 1;
      continue;
    }
    jobs::FileInfo info;
    if (const std::error_code ec = jobs::SurveyFile(fs, path, info)) {
      std::fflush(stdout);
      cli::PrintMessage(stderr, run::FailureText(ec, path));
      status = 1;
      continue;
    }
    // Escaped, so that every file is one row of six fields, whatever its name holds.
    std::printf("%lld\t%lld\t%lld\t%lld\t%lld\t%s\n", static_cast<long long>(info.crlf),
                static_cast<long long>(info.cr), static_cast<long long>(info.lf),
                static_cast<long long>(info.locate), static_cast<long long>(info.headers),
                cli::EscapedName(path).c_str());
    // The row counts the file as it is; the old bytes wait for the next run that changes it.
    for (const auto& copy : oldCopies.Of(path)) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", convert::OldCopyReport(path, copy).c_str());
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::Arguments parsed;
  std::string error;
  if (!cli::ParseArguments(args, parsed, error)) return UsageError(error);
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    std::fputs(cli::kOptionHelp, stdout);
    std::fputs(kHelpTail, stdout);
    std::fputs("\n", stdout);
    std::fputs(cli::kUsage, stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("tarnwick-cli %s\n", TARNWICK_VERSION);
    return 0;
  }
  // A batch of waiting files holds descriptors: it waits for as many as the system allows.
  run::CommitBatch::RaiseDescriptorLimit();
  fs::FileSystem& fs = fs::PosixFileSystemInstance();
  if (parsed.job != nullptr && parsed.job->needsOutputDir) {
    fs::FileStatus output;
    if (const auto ec = fs.Status(parsed.outputDir, output)) {
      return UsageError("output directory '" + parsed.outputDir + "': " + ec.message());
    }
    if (!output.directory) {
      return UsageError("output directory '" + parsed.outputDir + "' is not a directory");
    }
  }

  // A tree is listed by the first filter of the job's Open dialog; the report takes the files
  // of every job.
  std::vector<jobs::OpenFilter> treeFilters;
  for (const jobs::Job& job : jobs::AllJobs()) {
    if (parsed.job == nullptr || parsed.job == &job) treeFilters.push_back(job.filters.front());
  }
  std::vector<std::string> paths;
  const bool listed = cli::ListFiles(parsed, treeFilters, fs, stderr, paths);

  int status = 0;
  if (parsed.job == nullptr) {
    status = Info(paths, fs, listed);
  } else {
    const bool stderrTerminal = ::isatty(STDERR_FILENO) == 1;
    cli::TerminalSettings settings;
    settings.overwrite = parsed.overwrite;
    // Names read from standard input leave nobody there to answer.
    settings.interactive =
        ::isatty(STDIN_FILENO) == 1 && !(parsed.namesFromFile && parsed.files0From == "-");
    settings.showProgress = stderrTerminal && !parsed.quiet;
    settings.beep = stderrTerminal;
    settings.quiet = parsed.quiet;
    settings.outputDir = parsed.outputDir;
    settings.fileLineLabel = parsed.job->progress.fileLine;
    cli::TerminalHost host(settings, stdin, stderr);

    const jobs::Job& job = *parsed.job;
    run::RunState state;
    state.KeepBackups = parsed.keepBackups;
    jobs::Selection selection;
    selection.names = paths;  // listed already: patterns and trees are expanded
    const jobs::RunOutcome outcome = jobs::FileOpen(job, state, host, fs, selection);
    if (outcome.interruptedBy != 0) cli::PrintMessage(stderr, outcome.interruption);
    std::printf("%s\n", jobs::SummaryText(job, outcome.fileCount, state.KeepBackups).c_str());
    if (outcome.interruptedBy != 0) {
      std::fflush(stdout);
      return 128 + outcome.interruptedBy;
    }
    if (!listed || outcome.missing > 0 || outcome.failures > 0 || outcome.refused > 0) status = 1;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // The files are done, but whoever reads the output must not take silence for success.
    std::fprintf(stderr, "tarnwick-cli: cannot write the %s: %s\n",
                 parsed.job == nullptr ? "report" : "summary", std::strerror(errno));
    return 1;
  }
  return status;
}
