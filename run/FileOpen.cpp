#include "run/FileOpen.h"

#include <new>

#include "convert/LineBreak.h"
#include "convert/WrdFix.h"
#include "header/LogScanner.h"
#include "run/Interrupt.h"
#include "text/FailureLog.h"
#include "text/Wildcard.h"

namespace tarnwick::run {

namespace {

// Captions of the progress window, one per operation.
const char* ProgressCaption(int mode) {
  switch (mode) {
    case kWrdFix: return "WRDﾌｧｲﾙの修正";
    case kLineBreak: return "改行ｺｰﾄﾞの変更";
    case kHeaders: return "ﾍｯﾀﾞﾌｧｲﾙ作成";
    default: return nullptr;
  }
}

const std::string kMarker = "G";  // lets operations without an output directory continue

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
  const auto slash = pattern.rfind('/');
  const std::string directoryPart = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::vector<text::DirectoryEntry> entries;
  const std::string listed = directoryPart.empty() ? "." : directoryPart;
  if (!ctx.failures.Step(ctx.fs.ListDirectory(listed, entries), listed)) return;
  for (const auto& entry : entries) {
    if (!entry.ordinaryFile || text::IsHiddenName(entry.name)) continue;
    if (text::WildcardMatch(namePattern, entry.name)) {
      work.push_back({directoryPart + entry.name, false});
    }
  }
}

}  // namespace

Selection SplitDialogResult(std::string_view fname) {
  Selection selection;
  const auto space = fname.find(' ');
  if (space == std::string_view::npos) {
    selection.names.emplace_back(fname);
    selection.patterns = fname.find('*') != std::string_view::npos;
    return selection;
  }
  selection.directory = std::string(fname.substr(0, space));
  std::size_t start = space + 1;
  for (;;) {
    const auto next = fname.find(' ', start);
    selection.names.emplace_back(fname.substr(start, next - start));
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  return selection;
}

std::string LastDirOf(const Selection& selection, const std::string& currentDirectory) {
  if (!selection.directory.empty()) return WithoutTrailingSlashes(selection.directory);
  if (selection.names.empty()) return currentDirectory;
  const std::string& path = selection.names.front();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return currentDirectory;
  if (slash == 0) return "/";
  return WithoutTrailingSlashes(path.substr(0, slash));
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string MissingFileText(std::string_view path) {
  return text::Bracketed(path) + "\nファイルが見つかりません。";
}

bool xyz(RunContext& ctx) {
  RunState& state = ctx.state;
  if (state.OperationMode == kHeaders) {
    state.OutputDir = ctx.host.PickOutputDirectory(state.LastDir);
    if (state.OutputDir.empty()) return false;
    state.OutDirPrefix = state.OutputDir;
    if (state.OutDirPrefix.back() != '/') state.OutDirPrefix += '/';
  } else {
    state.OutputDir = kMarker;
  }
  ctx.host.SetBusy(true);
  const char* caption = ProgressCaption(state.OperationMode);
  ctx.host.OpenProgress(caption != nullptr ? caption : "");
  return true;
}

void RunWorker(RunContext& ctx, const std::string& path) {
  // The workers leave their file as it was whatever they throw; the run goes on with the next.
  try {
    switch (ctx.state.OperationMode) {
      case kWrdFix: convert::FileOpen1(ctx, path); break;
      case kLineBreak: convert::FileOpen2(ctx, path); break;
      case kHeaders: header::FileOpen3(ctx, path); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    ctx.failures.Step(std::make_error_code(std::errc::not_enough_memory), path);
  } catch (const std::system_error& e) {
    ctx.failures.Step(e.code(), path);
  } catch (const std::exception&) {
    ctx.failures.Step(std::make_error_code(std::errc::io_error), path);
  }
}

bool DispatchFile(RunContext& ctx, std::string_view directory, std::string_view name) {
  const std::string path =
      !name.empty() && name.front() == '/' ? std::string(name) : JoinPath(directory, name);
  if (!ctx.fs.IsOrdinaryFile(path)) {
    ctx.host.Beep();
    ctx.host.ShowMessage(MissingFileText(path), MessageIcon::Stop);
    return false;
  }
  RunWorker(ctx, path);
  return true;
}

RunOutcome FileOpen(RunState& state, RunHost& host, text::FileSystem& fs,
                    const Selection& selection) {
  // A signal during the run stops it after the file at hand was left whole.
  InterruptGuard interrupts;
  ClearInterrupt();
  RunContext ctx(state, host, fs);
  RunOutcome outcome;
  state.FileCount = 0;
  state.LastDir = LastDirOf(selection, fs.CurrentDirectory());
  if (!xyz(ctx)) {
    outcome.cancelled = true;
    return outcome;
  }

  // Every pattern is listed before the first file is processed, so that files the workers create
  // (backups, header files) are never picked up by the same run.
  std::vector<WorkItem> work;
  for (const auto& name : selection.names) {
    if (selection.patterns && text::HasWildcard(name)) {
      ListPattern(ctx, name.front() == '/' ? name : JoinPath(selection.directory, name), work);
    } else {
      work.push_back({name, true});
    }
  }
  for (const auto& item : work) {
    if (PendingInterrupt() != 0) break;
    if (item.test) {
      if (!DispatchFile(ctx, selection.directory, item.path)) ++outcome.missing;
    } else {
      RunWorker(ctx, item.path);
    }
  }

  ctx.SyncChangedDirectories();
  host.CloseProgress();
  host.SetBusy(false);
  outcome.fileCount = state.FileCount;
  outcome.failures = ctx.failures.Count();
  outcome.refused = ctx.refused;
  if ((outcome.interruptedBy = PendingInterrupt()) != 0) {
    // No box that waits for an answer: the front end says this and ends at once.
    outcome.interruption = ctx.interruption.empty() ? "中断しました。" : ctx.interruption;
    if (auto failure = ctx.failures.TakeLast()) outcome.interruption += "\n\n" + *failure;
    return outcome;
  }
  if (auto failure = ctx.failures.TakeLast()) host.ShowMessage(*failure, MessageIcon::None);
  return outcome;
}

}  // namespace tarnwick::run
