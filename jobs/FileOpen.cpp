#include "jobs/FileOpen.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <new>
#include <optional>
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
// found by a pattern were just listed as ordinary files), or a whole listed tree, whose files
// are taken from it one by one as their turn comes; each file of the run has a number of its
// own, from `first` on for the item's files.
struct WorkItem {
  std::string path;
  bool test = true;
  const ListedTree* tree = nullptr;
  std::size_t first = 0;
  std::uint64_t device = 0, inode = 0;  // of a path, as it was before the run
  bool known = false;                   // whether the path's identity could be taken

  std::size_t Files() const { return tree != nullptr ? tree->FileCount() : 1; }
};

// Of the items named at the end of a run, so many are shown, and the rest counted.
constexpr std::size_t kChangedShown = 20;

// A file is processed once a run, however many names in the list reach it: x and ./x, a symbolic
// link and its target, two hard links, a pattern and a name, overlapping trees. Files are told
// apart by device and inode after following links, all taken before the first file is changed:
// a replacement gives a path a new inode and may free the old one for another file to get, so
// identities taken during the run could make one file look like two, or two like one. A run of
// an archive reaches each file once, so what is kept is only the files reached more than once:
// each with the number of the file's group.
class SameFiles {
 public:
  SameFiles(fs::FileSystem& fs, std::string_view directory, std::vector<WorkItem>& work) {
    std::size_t files = 0;
    for (WorkItem& item : work) {
      item.first = files;
      files += item.Files();
      if (item.tree != nullptr) continue;
      fs::FileStatus status;
      const std::string path = item.test ? FullPath(directory, item.path) : item.path;
      item.known = !fs.Status(path, status);
      item.device = status.device;
      item.inode = status.inode;
    }
    // The inodes that come more than once, first by inode alone: a list of every file's device
    // too, and its number, would take three times the memory for what is usually nothing.
    std::vector<std::uint64_t> candidates;
    {
      std::vector<std::uint64_t> inodes;
      inodes.reserve(files);
      Each(work, [&](std::size_t, std::uint64_t, std::uint64_t inode) { inodes.push_back(inode); });
      std::sort(inodes.begin(), inodes.end());
      for (std::size_t i = 1; i < inodes.size(); ++i) {
        if (inodes[i] == inodes[i - 1] && (candidates.empty() || candidates.back() != inodes[i])) {
          candidates.push_back(inodes[i]);
        }
      }
    }
    struct Identity {
      std::uint64_t device, inode;
      std::size_t file;
      auto operator<=>(const Identity&) const = default;
    };
    std::vector<Identity> identities;
    Each(work, [&](std::size_t file, std::uint64_t device, std::uint64_t inode) {
      if (std::binary_search(candidates.begin(), candidates.end(), inode)) {
        identities.push_back({device, inode, file});
      }
    });
    std::sort(identities.begin(), identities.end());
    for (std::size_t i = 0; i < identities.size();) {
      std::size_t end = i + 1;
      while (end < identities.size() && identities[end].device == identities[i].device &&
             identities[end].inode == identities[i].inode) {
        ++end;
      }
      if (end - i > 1) {
        for (; i < end; ++i) members_.push_back({identities[i].file, groups_});
        ++groups_;
      }
      i = end;
    }
    std::sort(members_.begin(), members_.end());
    processedAs_.resize(groups_);
  }

  // The path under which the file numbered `file` was processed already, if it was.
  const std::string* ProcessedAs(std::size_t file) const {
    const std::size_t group = Group(file);
    return group == kNone || !processedAs_[group] ? nullptr : &*processedAs_[group];
  }
  // The file numbered `file` took its turn, under `path`.
  void Processed(std::size_t file, const std::string& path) {
    if (const std::size_t group = Group(file); group != kNone && !processedAs_[group]) {
      processedAs_[group] = path;
    }
  }

 private:
  // Calls `each` with the number, device and inode of every file whose identity is known.
  template <typename Visit>
  static void Each(const std::vector<WorkItem>& work, Visit each) {
    for (const WorkItem& item : work) {
      if (item.tree == nullptr) {
        if (item.known) each(item.first, item.device, item.inode);
        continue;
      }
      // A tree's file as it was listed: its path may be longer than the kernel takes whole.
      for (std::size_t f = 0; f < item.tree->FileCount(); ++f) {
        const ListedTree::File file = item.tree->FileAt(f);
        each(item.first + f, file.device, file.inode);
      }
    }
  }

  std::size_t Group(std::size_t file) const {
    const auto it = std::lower_bound(members_.begin(), members_.end(),
                                     std::pair<std::size_t, std::size_t>{file, 0});
    return it != members_.end() && it->first == file ? it->second : kNone;
  }

  std::vector<std::pair<std::size_t, std::size_t>> members_;  // file → group, by file
  std::size_t groups_ = 0;
  std::vector<std::optional<std::string>> processedAs_;  // of each group, once one of it was
};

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
// (backups, header files) are never picked up by the same run.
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
      // Named by the tree, which holds the names: a large tree is not held twice.
      [&](const ListedTree& tree) {
        work.push_back({std::string(), false, &tree});
      });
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
        sameFiles_(ctx.fs, directory, work_),
        cursor_(ctx.fs) {}

  // Every file of every entry in the list's order, until a signal or a file system that went
  // away stops the run.
  void TakeAll() {
    for (const WorkItem& item : work_) {
      for (std::size_t f = 0; f < item.Files(); ++f) {
        if (run::PendingInterrupt() != 0 || ctx_.failures.Stopped()) return;
        const std::string path = Shown(item, f);
        if (const std::string* first = sameFiles_.ProcessedAs(item.first + f)) {
          ctx_.host.ShowMessage(RepeatText(path, *first), MessageIcon::Information);
          continue;
        }
        if (Take(item, f, path)) sameFiles_.Processed(item.first + f, path);
      }
    }
  }

  // Lets go of the directories held for the files of trees.
  void Release() { cursor_.Release(); }
  // The entries reported as not found.
  int Missing() const { return missing_; }
  // The items of trees left alone, in the order met.
  const std::vector<std::string>& Changed() const { return changed_; }

 private:
  // The `f`-th file of `item` as the run names it.
  std::string Shown(const WorkItem& item, std::size_t f) const {
    if (item.tree != nullptr) return item.tree->PathOf(f);
    return item.test ? FullPath(directory_, item.path) : item.path;
  }

  // The `f`-th file of an entry, named `path`; whether it took its file's turn. One that failed
  // the existence test did not (a hidden name of a file, say, does not process it), nor a tree's
  // file left alone.
  bool Take(const WorkItem& item, std::size_t f, const std::string& path) {
    if (item.tree != nullptr) return TakeFromTree(item, f, path);
    if (!item.test) {
      RunWorker(worker_, ctx_, item.path);
      return true;
    }
    return Dispatch(directory_, item.path);
  }

  bool TakeFromTree(const WorkItem& item, std::size_t f, const std::string& path) {
    std::string changedItem;
    std::error_code ec;
    switch (cursor_.Take(*item.tree, f, changedItem, ec)) {
      case TreeWalkCursor::Taken::Yes:
      case TreeWalkCursor::Taken::Missing:
        return Dispatch("", path);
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
  std::vector<WorkItem> work_;
  // The files that more than one entry reaches, and the name each took its turn under.
  SameFiles sameFiles_;
  TreeWalkCursor cursor_;
  int missing_ = 0;
  std::vector<std::string> changed_;
  std::set<std::string> changedNamed_;
};

// The end of a run: what waits goes in place, also after a signal (those files were done before
// it came), and the directories changed are synced, before the run tells what it did.
RunOutcome FinishRun(RunContext& ctx, run::FileWorker& worker, WorkList& list) {
  worker.Finish(ctx);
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
  return FinishRun(ctx, *worker, list);
}

}  // namespace tarnwick::jobs
