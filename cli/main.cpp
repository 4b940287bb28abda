// tarnwick-cli: the three batch jobs of the desktop program, for whole archives from a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/TerminalHost.h"
#include "jobs/FileOpen.h"
#include "jobs/Summary.h"
#include "text/FileSystem.h"

namespace {

constexpr const char* kHelp =
    "Tarnwick batch front end: repairs Shift-JIS text files of the PC-network era.\n"
    "\n"
    "  wrd      rewrite every @LOCATE(x,y) of WRD files into @LOCATE(y;x)\n"
    "  crlf     rewrite text files so that every line ends in CR LF\n"
    "  headers  store every supplementary description of NIFTY-Serve logs in a file of its own\n"
    "\n"
    "  -B, --no-backup              do not keep the backup (.bak) of a rewritten file\n"
    "  --overwrite-backup=ask|yes|no  what to do with a backup that exists already; without\n"
    "                               an answer it is asked on the terminal, or else no\n"
    "  -o, --output DIR             directory that receives the header files\n"
    "  -q, --quiet                  no progress line\n"
    "\n"
    "A FILE holding * or ? is a pattern for the files of its directory (quote it).\n"
    "The summary goes to standard output; messages and progress to standard error.\n"
    "Exit status: 0 done, 1 a file was missing or something failed, 2 usage error.\n";

int UsageError(const std::string& reason) {
  std::fprintf(stderr, "tarnwick-cli: %s\n%s", reason.c_str(), tarnwick::cli::kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnwick;
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::Arguments parsed;
  std::string error;
  if (!cli::ParseArguments(args, parsed, error)) return UsageError(error);
  if (parsed.help) {
    std::fputs(kHelp, stdout);
    std::fputs("\n", stdout);
    std::fputs(cli::kUsage, stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("tarnwick-cli %s\n", TARNWICK_VERSION);
    return 0;
  }
  if (parsed.job->needsOutputDir) {
    struct stat st {};
    if (::stat(parsed.outputDir.c_str(), &st) != 0) {
      return UsageError("output directory '" + parsed.outputDir + "': " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
      return UsageError("output directory '" + parsed.outputDir + "' is not a directory");
    }
  }

  const bool stderrTerminal = ::isatty(STDERR_FILENO) == 1;
  cli::TerminalSettings settings;
  settings.overwrite = parsed.overwrite;
  settings.interactive = ::isatty(STDIN_FILENO) == 1;
  settings.showProgress = stderrTerminal && !parsed.quiet;
  settings.beep = stderrTerminal;
  settings.quiet = parsed.quiet;
  settings.outputDir = parsed.outputDir;
  cli::TerminalHost host(settings, stdin, stderr);

  const jobs::Job& job = *parsed.job;
  run::RunState state;
  state.KeepBackups = parsed.keepBackups;
  jobs::Selection selection;
  selection.names = parsed.files;
  selection.patterns = true;
  const jobs::RunOutcome outcome =
      jobs::FileOpen(job, state, host, text::PosixFileSystemInstance(), selection);

  std::printf("%s\n", jobs::SummaryText(job, outcome.fileCount, state.KeepBackups).c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // The files are done, but whoever reads the summary must not take silence for success.
    std::fprintf(stderr, "tarnwick-cli: cannot write the summary: %s\n", std::strerror(errno));
    return 1;
  }
  return outcome.missing > 0 || outcome.failures > 0 || outcome.refused > 0 ? 1 : 0;
}
