// tarnwick-cli: the three batch jobs of the desktop program, for whole archives from a terminal,
// and a report of what they would find.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Escape.h"
#include "cli/FileList.h"
#include "cli/NewFile.h"
#include "cli/TerminalHost.h"
#include "convert/Leftovers.h"
#include "fs/FileSystem.h"
#include "fs/PosixFileSystem.h"
#include "jobs/FileInfo.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "jobs/Summary.h"
#include "jobs/TreeWalkCursor.h"
#include "run/CommitBatch.h"
#include "run/FailureLog.h"

namespace {

using namespace tarnwick;

// Where a job reads standard input from, since it reads by name.
constexpr const char* kStandardInputPath = "/dev/stdin";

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
    "A FILE of - is standard input: crlf and wrd write it converted to standard output,\n"
    "info reports it, headers reads a log from it. -n IN OUT writes the converted IN to\n"
    "the new file OUT, which must not exist, and leaves IN as it is.\n"
    "The summary (info: the report) goes to standard output; messages and progress to\n"
    "standard error. Names are shown with \\t, \\n, \\r, \\\\ and \\xHH for bytes that do "
    "not print.\n"
    "Exit status: 0 done, 1 a file was missing or something failed, 2 usage error.\n";

// The reason, and where the whole story is: the usage of a command fills a screen.
int UsageError(const std::string& reason, const std::string& command) {
  cli::PrintMessage(stderr, "tarnwick-cli: " + reason);
  std::fprintf(stderr, "Try 'tarnwick-cli %s--help' for more information.\n",
               command.empty() ? "" : cli::EscapedName(command + " ").c_str());
  return 2;
}

// Help and version are all a run of them does: one that cannot be written (a full disk, a closed
// pipe) has failed.
int Finish(const char* what) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tarnwick-cli: cannot write the %s: %s\n", what, std::strerror(errno));
    return 1;
  }
  return 0;
}

// The report: a header line, then one tab-separated row per file. The files of a tree are taken
// as a run takes them, relative to their held directories.
int Info(const jobs::Selection& selection, fs::FileSystem& fs, bool listed) {
  int status = listed ? 0 : 1;
  convert::OldCopyFinder oldCopies(fs);
  std::printf("CRLF\tCR\tLF\tLOCATE\tHEADERS\tFILE\n");
  const auto failed = [&](const std::string& message) {
    std::fflush(stdout);
    cli::PrintMessage(stderr, message);
    status = 1;
  };
  const auto row = [&](const std::string& named) {
    // Standard input is read through the name the system gives it; the row names it "-".
    const bool standardInput = named == cli::kStandardStream;
    const std::string path = standardInput ? std::string(kStandardInputPath) : named;
    if (!standardInput && !fs.IsOrdinaryFile(path)) return failed(jobs::MissingFileText(path));
    jobs::FileInfo info;
    if (const std::error_code ec = jobs::SurveyFile(fs, path, info)) {
      return failed(run::FailureText(ec, path));
    }
    // Escaped, so that every file is one row of six fields, whatever its name holds. A file that
    // is not text has its kind in place of counts that would mean nothing.
    if (info.kind != text::TextKind::Text) {
      std::printf("%s\t-\t-\t-\t-\t%s\n", std::string(text::KindName(info.kind)).c_str(),
                  cli::EscapedName(named).c_str());
    } else {
      std::printf("%lld\t%lld\t%lld\t%lld\t%lld\t%s\n", static_cast<long long>(info.crlf),
                  static_cast<long long>(info.cr), static_cast<long long>(info.lf),
                  static_cast<long long>(info.locate), static_cast<long long>(info.headers),
                  cli::EscapedName(named).c_str());
    }
    // The row counts the file as it is; the old bytes wait for the next run that changes it.
    if (standardInput) return;
    for (const auto& copy : oldCopies.Of(path)) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", convert::OldCopyReport(path, copy).c_str());
    }
  };
  jobs::TreeWalkCursor cursor(fs);
  std::vector<std::string> changed;
  std::set<std::string> named;
  jobs::VisitSelection(selection, row, [&](const jobs::ListedTree& tree) {
    for (std::size_t f = 0; f < tree.FileCount(); ++f) {
      std::string item;
      std::error_code ec;
      switch (cursor.Take(tree, f, item, ec)) {
        case jobs::TreeWalkCursor::Taken::Yes:
        case jobs::TreeWalkCursor::Taken::Missing:
          row(tree.PathOf(f));
          break;
        case jobs::TreeWalkCursor::Taken::Changed:
          if (named.insert(item).second) changed.push_back(item);
          break;
        case jobs::TreeWalkCursor::Taken::Failed:
          failed(run::FailureText(ec, item));
          break;
      }
    }
  });
  cursor.Release();
  if (!changed.empty()) failed(jobs::ChangedItemsText(changed));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The system's error texts in the user's language; every rule about bytes and names is the
  // program's own and reads no locale.
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::Arguments parsed;
  std::string error;
  if (!cli::ParseArguments(args, parsed, error)) {
    // The command, when the reason lies after a known one.
    const std::string command =
        !args.empty() && (args[0] == cli::kInfoCommand || jobs::FindJob(args[0]) != nullptr)
            ? args[0]
            : std::string();
    return UsageError(error, command);
  }
  if (parsed.help) {
    if (parsed.command.empty()) {
      std::fputs(kHelp, stdout);
      std::fputs(cli::OptionHelp("").c_str(), stdout);
      std::fputs(kHelpTail, stdout);
      std::fputs("\n", stdout);
      std::fputs(cli::UsageText("").c_str(), stdout);
    } else {
      // A command's help is what a user looks up while typing it: its usage, then its options.
      std::fputs(cli::UsageText(parsed.command).c_str(), stdout);
      std::fputs("\n", stdout);
      std::fputs(cli::OptionHelp(parsed.command).c_str(), stdout);
    }
    return Finish("help");
  }
  if (parsed.version) {
    std::printf("tarnwick-cli %s\n", TARNWICK_VERSION);
    return Finish("version");
  }
  // A batch of waiting files holds descriptors: it waits for as many as the system allows.
  run::CommitBatch::RaiseDescriptorLimit();
  fs::PosixFileSystem fs;
  if (parsed.job != nullptr && parsed.job->needsOutputDir) {
    fs::FileStatus output;
    if (const auto ec = fs.Status(parsed.outputDir, output)) {
      return UsageError("output directory '" + parsed.outputDir + "': " + ec.message(),
                        parsed.command);
    }
    if (!output.directory) {
      return UsageError("output directory '" + parsed.outputDir + "' is not a directory",
                        parsed.command);
    }
  }
  const bool stderrTerminal = ::isatty(STDERR_FILENO) == 1;
  cli::TerminalSettings settings;
  settings.overwrite = parsed.overwrite;
  settings.beep = stderrTerminal;
  settings.quiet = parsed.quiet;
  settings.verbose = parsed.verbose;
  settings.outputDir = parsed.outputDir;

  // A rewrite that leaves its input as it is: standard input to standard output, or a new file.
  const bool standardInput =
      parsed.files.size() == 1 && parsed.files.front() == cli::kStandardStream;
  if (parsed.job != nullptr && parsed.job->rewritesInPlace && (parsed.newFile || standardInput)) {
    cli::NewFileRequest request;
    request.in = parsed.files.front();
    request.out = parsed.newFile ? parsed.files.back() : std::string(cli::kStandardStream);
    request.keepDates = parsed.keepDates;
    request.forceText = parsed.forceText;
    request.verbose = parsed.verbose;
    cli::TerminalHost host(settings, stdin, stderr);
    return cli::ConvertToNew(*parsed.job, request, host, fs, stderr);
  }

  // A tree is listed by the first filter of the job's Open dialog; the report takes the files
  // of every job.
  std::vector<jobs::OpenFilter> treeFilters;
  for (const jobs::Job& job : jobs::AllJobs()) {
    if (parsed.job == nullptr || parsed.job == &job) treeFilters.push_back(job.filters.front());
  }
  // Listed before the first file is changed: patterns and trees are expanded, and each tree's
  // root is held from here on. Standard input is the one name then.
  jobs::Selection selection;
  bool listed = true;
  if (standardInput) {
    selection.names = parsed.files;
  } else {
    listed = cli::ListFiles(parsed, treeFilters, fs, stderr, selection);
  }
  int status = 0;
  if (parsed.job == nullptr) {
    status = Info(selection, fs, listed);
  } else {
    // Names read from standard input, or a log, leave nobody there to answer.
    settings.interactive = ::isatty(STDIN_FILENO) == 1 && !standardInput &&
                           !(parsed.namesFromFile && parsed.files0From == "-");
    settings.showProgress = stderrTerminal && !parsed.quiet;
    settings.fileLineLabel = parsed.job->progress.fileLine;
    cli::TerminalHost host(settings, stdin, stderr);

    const jobs::Job& job = *parsed.job;
    run::RunState state;
    state.KeepBackups = parsed.keepBackups;
    state.ForceText = parsed.forceText;
    state.KeepDates = parsed.keepDates;
    if (standardInput) {
      selection.names = {kStandardInputPath};
      selection.streams = true;
    }
    const jobs::RunOutcome outcome = jobs::FileOpen(job, state, host, fs, selection);
    if (outcome.interruptedBy != 0) cli::PrintMessage(stderr, outcome.interruption);
    // The summary is the run's result, for scripts too: a quiet run keeps it on standard output,
    // and standard error holds its failures and at most this one closing line.
    std::printf("%s\n", jobs::SummaryText(job, outcome.fileCount, state.KeepBackups).c_str());
    if (host.BackupsKept() > 0) {
      // The one line a quiet run closes with: what is left to do, and how.
      const int kept = host.BackupsKept();
      std::fprintf(stderr, "%s\n",
                   (kept == 1 ? std::string("tarnwick-cli: 1 file left as it was, since its backup "
                                            "exists; --overwrite-backup=yes replaces it")
                              : "tarnwick-cli: " + std::to_string(kept) +
                                    " files left as they were, since their backups exist; "
                                    "--overwrite-backup=yes replaces them")
                       .c_str());
    }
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
