#include "jobs/FileOpen.h"

#include <new>
#include <system_error>

#include "run/FailureLog.h"
#include "run/Interrupt.h"
#include "text/Path.h"
#include "text/Wildcard.h"

namespace tarnwick::jobs {

namespace {

// A signal between two files, or before the first: no file was being changed.
constexpr const char* kInterruptedBetweenFiles =
    "中断しました。まだ処理していないファイルは変更していません。";

using run::MessageIcon;
using run::RunContext;
using run::RunState;

std::string WithoutTrailingSlashes(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// One entry of the work list: a path, and whether it still has to pass the existence test
// (names found by a pattern were just listed as ordinary files).
struct WorkItem {
  std::string path;
  bool test = true;
};

void ListPattern(RunContext& ctx, const std::string& pattern, std::vector<WorkItem>& work) {
  std::vector<std::string> paths;
  ListMatches(ctx.fs, ctx.failures, pattern, paths);
  for (auto& path : paths) work.push_back({std::move(path), false});
}

}  // namespace

bool ListMatches(fs::FileSystem& fs, run::FailureLog& failures, const std::string& pattern,
                 std::vector<std::string>& paths) {
  const std::string directoryPart(text::DirectoryPrefix(pattern));
  const std::string_view namePattern = text::BaseName(pattern);
  std::vector<fs::DirectoryEntry> entries;
  const std::string listed = directoryPart.empty() ? "." : directoryPart;
  if (!failures.Step(fs.ListDirectory(listed, fs::LinkPolicy::Follow, entries), listed))
    return false;
  for (const auto& entry : entries) {
    if (!entry.ordinaryFile || fs::IsHiddenName(entry.name)) continue;
    if (text::MatchesFilterPattern(namePattern, entry.name))
      paths.push_back(directoryPart + entry.name);
  }
  return true;
}

std::string LastDirOf(const Selection& selection, const std::string& currentDirectory) {
  if (!selection.directory.empty()) return WithoutTrailingSlashes(selection.directory);
  if (selection.names.empty()) return currentDirectory;
  const std::string& path = selection.names.front();
  if (text::DirectoryPrefix(path).empty()) return currentDirectory;
  return WithoutTrailingSlashes(text::DirectoryOf(path));
}

std::string MissingFileText(std::string_view path) {
  return run::Bracketed(path) + "\nファイルが見つかりません。";
}

bool xyz(const Job& job, RunContext& ctx) {
  RunState& state = ctx.state;
  if (job.needsOutputDir) {
    state.OutputDir = ctx.host.PickOutputDirectory(state.LastDir);
    if (state.OutputDir.empty()) return false;
    state.OutDirPrefix = state.OutputDir;
    if (state.OutDirPrefix.back() != '/') state.OutDirPrefix += '/';
  }
  ctx.host.SetBusy(true);
  ctx.host.OpenProgress(std::string(job.caption));
  return true;
}

namespace {

// The workers leave their file as it was whatever they throw; the run goes on with the next.
void RunWorker(run::FileWorker& worker, RunContext& ctx, const std::string& path) {
  try {
    worker.Process(ctx, path);
  } catch (const std::bad_alloc&) {
    ctx.failures.Step(std::make_error_code(std::errc::not_enough_memory), path);
  } catch (const std::system_error& e) {
    ctx.failures.Step(e.code(), path);
  } catch (const std::exception&) {
    ctx.failures.Step(std::make_error_code(std::errc::io_error), path);
  }
}

}  // namespace

bool DispatchFile(run::FileWorker& worker, RunContext& ctx, std::string_view directory,
                  std::string_view name) {
  const std::string path =
      !name.empty() && name.front() == '/' ? std::string(name) : text::JoinPath(directory, name);
  if (!ctx.fs.IsOrdinaryFile(path)) {
    ctx.host.Beep();
    ctx.host.ShowMessage(MissingFileText(path), MessageIcon::Stop);
    return false;
  }
  RunWorker(worker, ctx, path);
  return true;
}

RunOutcome FileOpen(const Job& job, RunState& state, run::RunHost& host, fs::FileSystem& fs,
                    const Selection& selection) {
  // A signal during the run stops it after the file at hand was left whole.
  run::InterruptGuard interrupts;
  run::ClearInterrupt();
  RunContext ctx(state, host, fs);
  ctx.texts = job.progress;
  RunOutcome outcome;
  state.OperationMode = job.number;
  state.FileCount = 0;
  state.LastDir = LastDirOf(selection, fs.CurrentDirectory());
  if (!xyz(job, ctx)) {
    outcome.cancelled = true;
    return outcome;
  }
  const std::unique_ptr<run::FileWorker> worker = job.worker(ctx);

  // Every pattern is listed before the first file is processed, so that files the workers create
  // (backups, header files) are never picked up by the same run.
  std::vector<WorkItem> work;
  for (const auto& name : selection.names) {
    if (selection.patterns && text::HasWildcard(name)) {
      ListPattern(ctx, name.front() == '/' ? name : text::JoinPath(selection.directory, name),
                  work);
    } else {
      work.push_back({name, true});
    }
  }
  for (const auto& item : work) {
    if (run::PendingInterrupt() != 0) break;
    if (item.test) {
      if (!DispatchFile(*worker, ctx, selection.directory, item.path)) ++outcome.missing;
    } else {
      RunWorker(*worker, ctx, item.path);
    }
  }

  ctx.SyncChangedDirectories();
  host.CloseProgress();
  host.SetBusy(false);
  outcome.fileCount = state.FileCount;
  outcome.failures = ctx.failures.Count();
  outcome.refused = ctx.refused;
  if ((outcome.interruptedBy = run::PendingInterrupt()) != 0) {
    // No box that waits for an answer: the front end says this and ends at once.
    outcome.interruption = ctx.interruption.empty() ? kInterruptedBetweenFiles : ctx.interruption;
    if (auto failure = ctx.failures.TakeLast()) outcome.interruption += "\n\n" + *failure;
    return outcome;
  }
  if (auto failure = ctx.failures.TakeLast()) host.ShowMessage(*failure, MessageIcon::None);
  return outcome;
}

}  // namespace tarnwick::jobs
