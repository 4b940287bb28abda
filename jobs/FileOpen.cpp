#include "jobs/FileOpen.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <new>
#include <set>
#include <system_error>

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

bool DispatchFile(run::FileWorker& worker, RunContext& ctx, std::string_view directory,
                  std::string_view name) {
  const std::string path = FullPath(directory, name);
  if (!ctx.fs.IsOrdinaryFile(path)) {
    // Not missing: the file system it lies on went away. The run stops with one message.
    fs::FileStatus gone;
    if (ctx.fs.Status(path, gone) == std::errc::not_connected) {
      ctx.failures.Told(std::make_error_code(std::errc::not_connected), path);
      return true;
    }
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

  // Every pattern is listed before the first file is processed, so that files the workers create
  // (backups, header files) are never picked up by the same run.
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
  MarkSameFiles(fs, selection.directory, work);
  // For each file, the entry under which it took its turn: the first that passed the existence
  // test (a hidden name of a file, say, does not process it).
  std::vector<std::size_t> processedAs(work.size(), kNone);
  TreeWalkCursor cursor(fs);
  std::vector<std::string> changed;  // items of trees left alone, in the order met
  std::set<std::string> changedNamed;
  const auto shown = [&](const WorkItem& item) {
    if (item.tree != nullptr) return item.tree->files[item.treeFile].path;
    return item.test ? FullPath(selection.directory, item.path) : item.path;
  };
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (run::PendingInterrupt() != 0 || ctx.failures.Stopped()) break;
    const WorkItem& item = work[i];
    if (item.file != kNone && processedAs[item.file] != kNone) {
      ctx.host.ShowMessage(RepeatText(shown(item), shown(work[processedAs[item.file]])),
                           MessageIcon::Information);
      continue;
    }
    bool processed = true;
    if (item.tree != nullptr) {
      std::string changedItem;
      std::error_code ec;
      switch (cursor.Take(*item.tree, item.treeFile, changedItem, ec)) {
        case TreeWalkCursor::Taken::Yes:
        case TreeWalkCursor::Taken::Missing:
          processed = DispatchFile(*worker, ctx, "", shown(item));
          if (!processed) ++outcome.missing;
          break;
        case TreeWalkCursor::Taken::Changed:
          // A directory is named once, however many of its files it takes with it.
          if (changedNamed.insert(changedItem).second) {
            changed.push_back(changedItem);
            ++ctx.refused;
          }
          processed = false;
          break;
        case TreeWalkCursor::Taken::Failed:
          ctx.failures.Told(ec, changedItem);
          processed = false;
          break;
      }
    } else if (item.test) {
      processed = DispatchFile(*worker, ctx, selection.directory, item.path);
      if (!processed) ++outcome.missing;
    } else {
      RunWorker(*worker, ctx, item.path);
    }
    if (processed && item.file != kNone) processedAs[item.file] = i;
  }

  // What waits goes in place also after a signal: those files were done before it came.
  ctx.batch.Commit(ctx);
  ctx.SyncChangedDirectories();
  cursor.Release();
  host.CloseProgress();
  host.SetBusy(false);
  outcome.fileCount = state.FileCount;
  outcome.failures = ctx.failures.Count();
  outcome.refused = ctx.refused;
  if ((outcome.interruptedBy = run::PendingInterrupt()) != 0) {
    // No box that waits for an answer: the front end says this and ends at once.
    outcome.interruption = ctx.interruption.empty() ? kInterruptedBetweenFiles : ctx.interruption;
    if (!changed.empty()) outcome.interruption += "\n\n" + ChangedItemsText(changed);
    if (auto failure = ctx.failures.TakeLast()) outcome.interruption += "\n\n" + *failure;
    return outcome;
  }
  if (!changed.empty()) host.ShowMessage(ChangedItemsText(changed), MessageIcon::Exclamation);
  if (auto failure = ctx.failures.TakeLast()) host.ShowMessage(*failure, MessageIcon::None);
  return outcome;
}

}  // namespace tarnwick::jobs
