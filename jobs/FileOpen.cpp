#include "jobs/FileOpen.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <new>
#include <set>
#include <system_error>

#include "convert/Leftovers.h"
#include "jobs/TreeWalkCursor.h"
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

// A name of the selection as a path: a full path as it is, any other joined to the directory.
std::string FullPath(std::string_view directory, std::string_view name) {
  return !name.empty() && name.front() == '/' ? std::string(name) : text::JoinPath(directory, name);
}

std::string WithoutTrailingSlashes(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

std::string RepeatText(std::string_view path, std::string_view first) {
  return run::Bracketed(path) + "\nこのファイルは" + run::Bracketed(first) +
         "と同じファイルなので、もう一度は処理しませんでした。";
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One entry of the work list: a path, whether it still has to pass the existence test (names
// found by a pattern were just listed as ordinary files), and the first entry that reaches the
// same file.
struct WorkItem {
  std::string path;
  bool test = true;
  std::size_t file = kNone;
  const ListedTree* tree = nullptr;  // a file of this tree, the one numbered `treeFile`
  std::size_t treeFile = 0;
};

// Of the items named at the end of a run, so many are shown, and the rest counted.
constexpr std::size_t kChangedShown = 20;

// A file is processed once a run, however many names in the list reach it: x and ./x, a symbolic
// link and its target, two hard links, a pattern and a name, overlapping trees. Files are told
// apart by device and inode after following links, all taken before the first file is changed:
// a replacement gives a path a new inode and may free the old one for another file to get, so
// identities taken during the run could make one file look like two, or two like one.
void MarkSameFiles(fs::FileSystem& fs, std::string_view directory, std::vector<WorkItem>& work) {
  struct Identity {
    std::uint64_t device, inode;
    std::size_t index;
    auto operator<=>(const Identity&) const = default;
  };
  std::vector<Identity> identities;
  identities.reserve(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    // A tree's file as it was listed: its path may be longer than the kernel takes whole.
    if (const ListedTree* tree = work[i].tree) {
      const ListedTree::File& file = tree->files[work[i].treeFile];
      identities.push_back({file.device, file.inode, i});
      continue;
    }
    fs::FileStatus status;
    const std::string path = work[i].test ? FullPath(directory, work[i].path) : work[i].path;
    if (!fs.Status(path, status)) identities.push_back({status.device, status.inode, i});
  }
  std::sort(identities.begin(), identities.end());
  std::size_t first = 0;  // the first entry, in the list's order, of the file at hand
  for (std::size_t i = 0; i < identities.size(); ++i) {
    if (i > 0 && (identities[i].device != identities[i - 1].device ||
                  identities[i].inode != identities[i - 1].inode)) {
      first = i;
    }
    work[identities[i].index].file = identities[first].index;
  }
}

void ListPattern(RunContext& ctx, const std::string& pattern, std::vector<WorkItem>& work) {
  std::vector<std::string> paths;
  ctx.failures.Told(ListMatches(ctx.fs, pattern, paths), PatternDirectory(pattern));
  for (auto& path : paths) work.push_back({std::move(path), false});
}

}  // namespace

void VisitSelection(const Selection& selection,
                    const std::function<void(const std::string& name)>& name,
                    const std::function<void(const ListedTree& tree)>& tree) {
  std::size_t next = 0;
  const auto trees = [&](std::size_t before) {
    for (; next < selection.trees.size() && next < selection.treeAt.size() &&
           selection.treeAt[next] <= before;
         ++next) {
      tree(*selection.trees[next]);
    }
  };
  for (std::size_t n = 0; n < selection.names.size(); ++n) {
    trees(n);
    name(selection.names[n]);
  }
  trees(static_cast<std::size_t>(-1));
}

std::string PatternDirectory(std::string_view pattern) {
  const std::string_view directoryPart = text::DirectoryPrefix(pattern);
  return directoryPart.empty() ? std::string(".") : std::string(directoryPart);
}

std::error_code ListMatches(fs::FileSystem& fs, const std::string& pattern,
                            std::vector<std::string>& paths) {
  const std::string_view directoryPart = text::DirectoryPrefix(pattern);
  const std::string_view namePattern = text::BaseName(pattern);
  std::vector<fs::DirectoryEntry> entries;
  const std::error_code ec =
      fs.ListDirectory(PatternDirectory(pattern), fs::LinkPolicy::Follow, entries);
  if (ec) return ec;
  for (const auto& entry : entries) {
    if (!entry.ordinaryFile || fs::IsHiddenName(entry.name)) continue;
    if (text::MatchesFilterPattern(namePattern, entry.name))
      paths.push_back(std::string(directoryPart) + entry.name);
  }
  return {};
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

std::string ChangedItemsText(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size() && i < kChangedShown; ++i) {
    text += run::Bracketed(paths[i]) + "\n";
  }
  if (paths.size() > kChangedShown) {
    text += "ほか" + std::to_string(paths.size() - kChangedShown) + "個\n";
  }
  return text + "実行中に変更されたので、そのままにしました。";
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
    ctx.failures.Told(std::make_error_code(std::errc::not_enough_memory), path);
  } catch (const std::system_error& e) {
    ctx.failures.Told(e.code(), path);
  } catch (const std::exception&) {
    ctx.failures.Told(std::make_error_code(std::errc::io_error), path);
  }
}

}  // namespace

bool DispatchFile(const Job& job, run::FileWorker& worker, RunContext& ctx,
                  std::string_view directory, std::string_view name) {
  const std::string path = FullPath(directory, name);
  if (!ctx.fs.IsOrdinaryFile(path)) {
    // Not missing: the file system it lies on went away (the run stops with one message), or
    // an I/O error of this one file (FailureLog::Stopped).
    fs::FileStatus gone;
    const std::error_code why = ctx.fs.Status(path, gone);
    if (why == std::errc::not_connected || why == std::errc::io_error) {
      ctx.failures.Told(why, path);
      return true;
    }
    if (why == std::errc::no_such_file_or_directory && job.rewritesInPlace &&
        !fs::IsHiddenName(text::BaseName(path)) && convert::RecoverMissingName(ctx, path)) {
      ctx.CountFile();
      ctx.host.FileFinished(path, run::FileResult::Changed, {});
      return true;
    }
    ctx.host.Beep();
    ctx.host.ShowMessage(MissingFileText(path), MessageIcon::Stop);
    return false;
  }
  RunWorker(worker, ctx, path);
  return true;
}

namespace {

// Every pattern is listed before the first file is processed, so that files the workers create
// (backups, header files) are never picked up by the same run; then the entries that reach one
// file are marked as such.
std::vector<WorkItem> ListWork(RunContext& ctx, const Selection& selection) {
  std::vector<WorkItem> work;
  VisitSelection(
      selection,
      [&](const std::string& name) {
        if (selection.patterns && text::HasWildcard(name)) {
          ListPattern(ctx, FullPath(selection.directory, name), work);
        } else {
          work.push_back({name, !selection.streams});
        }
      },
      [&](const ListedTree& tree) {
        for (std::size_t f = 0; f < tree.files.size(); ++f) {
          // Named by the tree, which holds the path: a large tree is not held twice.
          work.push_back({std::string(), false, kNone, &tree, f});
        }
      });
  MarkSameFiles(ctx.fs, selection.directory, work);
  return work;
}

// The work list taking its turns: each file once, however many entries reach it, and the files
// of a tree only while the tree is as it was listed; the items of trees that changed meanwhile
// are gathered for one message at the end.
class WorkList {
 public:
  WorkList(const Job& job, RunContext& ctx, run::FileWorker& worker, std::string_view directory,
           std::vector<WorkItem> work)
      : job_(job),
        ctx_(ctx),
        worker_(worker),
        directory_(directory),
        work_(std::move(work)),
        processedAs_(work_.size(), kNone),
        cursor_(ctx.fs) {}

  // Every entry in the list's order, until a signal or a file system that went away stops the
  // run.
  void TakeAll() {
    for (std::size_t i = 0; i < work_.size(); ++i) {
      if (run::PendingInterrupt() != 0 || ctx_.failures.Stopped()) break;
      const WorkItem& item = work_[i];
      if (item.file != kNone && processedAs_[item.file] != kNone) {
        ctx_.host.ShowMessage(RepeatText(Shown(item), Shown(work_[processedAs_[item.file]])),
                              MessageIcon::Information);
        continue;
      }
      if (Take(item) && item.file != kNone) processedAs_[item.file] = i;
    }
  }

  // Lets go of the directories held for the files of trees.
  void Release() { cursor_.Release(); }
  // The entries reported as not found.
  int Missing() const { return missing_; }
  // The items of trees left alone, in the order met.
  const std::vector<std::string>& Changed() const { return changed_; }

 private:
  std::string Shown(const WorkItem& item) const {
    if (item.tree != nullptr) return item.tree->files[item.treeFile].path;
    return item.test ? FullPath(directory_, item.path) : item.path;
  }

  // One entry; whether it took its file's turn. One that failed the existence test did not (a
  // hidden name of a file, say, does not process it), nor a tree's file left alone.
  bool Take(const WorkItem& item) {
    if (item.tree != nullptr) return TakeFromTree(item);
    if (!item.test) {
      RunWorker(worker_, ctx_, item.path);
      return true;
    }
    return Dispatch(directory_, item.path);
  }

  bool TakeFromTree(const WorkItem& item) {
    std::string changedItem;
    std::error_code ec;
    switch (cursor_.Take(*item.tree, item.treeFile, changedItem, ec)) {
      case TreeWalkCursor::Taken::Yes:
      case TreeWalkCursor::Taken::Missing:
        return Dispatch("", Shown(item));
      case TreeWalkCursor::Taken::Changed:
        // A directory is named once, however many of its files it takes with it.
        if (changedNamed_.insert(changedItem).second) {
          changed_.push_back(changedItem);
          ++ctx_.refused;
        }
        return false;
      case TreeWalkCursor::Taken::Failed:
        ctx_.failures.Told(ec, changedItem);
        return false;
    }
    return false;
  }

  bool Dispatch(std::string_view directory, std::string_view name) {
    const bool processed = DispatchFile(job_, worker_, ctx_, directory, name);
    if (!processed) ++missing_;
    return processed;
  }

  const Job& job_;
  RunContext& ctx_;
  run::FileWorker& worker_;
  const std::string_view directory_;
  const std::vector<WorkItem> work_;
  // For each file, the entry under which it took its turn.
  std::vector<std::size_t> processedAs_;
  TreeWalkCursor cursor_;
  int missing_ = 0;
  std::vector<std::string> changed_;
  std::set<std::string> changedNamed_;
};

// The end of a run: what waits goes in place, also after a signal (those files were done before
// it came), and the directories changed are synced, before the run tells what it did.
RunOutcome FinishRun(RunContext& ctx, WorkList& list) {
  ctx.batch.Commit(ctx);
  ctx.SyncChangedDirectories();
  list.Release();
  ctx.host.CloseProgress();
  ctx.host.SetBusy(false);
  RunOutcome outcome;
  outcome.fileCount = ctx.state.FileCount;
  outcome.missing = list.Missing();
  outcome.failures = ctx.failures.Count();
  outcome.refused = ctx.refused;
  const std::vector<std::string>& changed = list.Changed();
  if ((outcome.interruptedBy = run::PendingInterrupt()) != 0) {
    // No box that waits for an answer: the front end says this and ends at once.
    outcome.interruption = ctx.interruption.empty() ? kInterruptedBetweenFiles : ctx.interruption;
    if (!changed.empty()) outcome.interruption += "\n\n" + ChangedItemsText(changed);
    if (auto failure = ctx.failures.TakeLast()) outcome.interruption += "\n\n" + *failure;
    return outcome;
  }
  if (!changed.empty()) ctx.host.ShowMessage(ChangedItemsText(changed), MessageIcon::Exclamation);
  if (auto failure = ctx.failures.TakeLast()) ctx.host.ShowMessage(*failure, MessageIcon::None);
  return outcome;
}

}  // namespace

RunOutcome FileOpen(const Job& job, RunState& state, run::RunHost& host, fs::FileSystem& fs,
                    const Selection& selection) {
  // A signal during the run stops it after the file at hand was left whole.
  run::InterruptGuard interrupts;
  run::ClearInterrupt();
  RunContext ctx(state, host, fs);
  ctx.texts = job.progress;
  state.OperationMode = job.number;
  state.FileCount = 0;
  state.LastDir = LastDirOf(selection, fs.CurrentDirectory());
  if (!xyz(job, ctx)) {
    RunOutcome outcome;
    outcome.cancelled = true;
    // The output directory dialog closed by a signal: the run stops before its first file.
    if ((outcome.interruptedBy = run::PendingInterrupt()) != 0) {
      outcome.interruption = kInterruptedBetweenFiles;
    }
    return outcome;
  }
  // The output directory is held from here to the end of the run: every file made in it is named
  // relative to the directory chosen, whatever its path is made to lead to meanwhile. One that
  // cannot be held is reported by the first file the job makes there.
  std::unique_ptr<fs::DirectoryHold> outputDirectory;
  if (job.needsOutputDir) {
    std::error_code ec;
    outputDirectory = fs.HoldDirectory(state.OutDirPrefix + "x", ec);
  }
  const std::unique_ptr<run::FileWorker> worker = job.worker(ctx);
  ctx.batch.SetLimits(run::CommitBatch::kRunLimits);
  WorkList list(job, ctx, *worker, selection.directory, ListWork(ctx, selection));
  list.TakeAll();
  return FinishRun(ctx, list);
}

}  // namespace tarnwick::jobs
