// What every worker is handed: the state a run shares with the engine, the host and the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/CaseFoldedNames.h"
#include "fs/FileSystem.h"
#include "run/CommitBatch.h"
#include "run/FailureLog.h"
#include "run/Progress.h"
#include "run/RunHost.h"

namespace tarnwick::run {

struct RunState {
  // The number of the job run last (1 WRD fix, 2 line-break change, 3 header creation), 0 before
  // the first run. Set by the engine from the job; what a run does is decided by the job itself.
  int OperationMode = 0;
  std::string LastDir;  // directory of the files chosen last, no trailing "/" except for "/"
  // The output directory chosen for the last run that asked for one; empty means cancelled.
  std::string OutputDir;
  std::string OutDirPrefix;  // OutputDir with exactly one trailing "/"
  // Files changed or header files made in the current run. 64 bits: an archive run from the
  // terminal can easily pass the 32767 that a 16-bit count would hold.
  std::int64_t FileCount = 0;
  bool KeepBackups = true;  // the check box "keep the backup files", checked at start
  // tarnwick-cli --force: a file with bytes no text holds is converted all the same (one that
  // starts with a byte-order mark of UTF-16 or UTF-32 never is).
  bool ForceText = false;
  // Rewritten files keep their access and modification times (tarnwick-cli -k).
  bool KeepDates = false;
};

// The two lines of the progress window, as a job words them: the file at hand after `fileLine`,
// and the count of files changed or made after `countLine`, followed, where `changesLine` is not
// empty, by the changes made in the file at hand.
struct ProgressTexts {
  std::string_view fileLine;
  std::string_view countLine;
  std::string_view changesLine;
};

// Whether the file system that holds `path` went away, asked after an I/O error (EIO) of that
// path: a medium unplugged, a FUSE server whose device is gone. It is when the directory of
// `path` can no longer be looked up, or listed (which on a FUSE mount asks its server), for an
// I/O error or a lost connection too. A medium that still answers for the directory had an error
// in that one file (a bad block): the file fails on its own and the run goes on. What a kernel
// keeps in its cache may answer for a medium already gone: then each file fails on its own.
bool FileSystemGone(fs::FileSystem& fs, std::string_view path);

// Everything a worker gets: no globals.
struct RunContext {
  RunContext(RunState& s, RunHost& h, fs::FileSystem& f) : state(s), host(h), fs(f), progress(h) {
    failures.OnFailure([&h](const std::string& text) { h.FailureRecorded(text); });
    failures.ProbeAfterIoError([&f](std::string_view path) { return FileSystemGone(f, path); });
  }
  // The log's observer holds the host it was made for.
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  RunState& state;
  RunHost& host;
  fs::FileSystem& fs;
  Progress progress;
  run::FailureLog failures;
  int refused =
      0;  // files passed over with a message of their own (a backup name equal to the file)
  // Set when a signal stopped the file at hand: which file, and where its bytes are.
  std::string interruption;
  ProgressTexts texts;  // the job's, set by the engine
  // The names of the directories the run's rewrites met: a backup is found without regard to the
  // case of its name, and a directory is listed once a run, not once a file.
  fs::CaseFoldedNames backupNames;

  // The frame every worker shares. The start of a file: the progress shows it with the count so
  // far; returns its size, 0 when that cannot be told (recorded as a failure).
  std::int64_t BeginFile(const std::string& path);
  // The count line: the files done so far and, for a job that counts them, `changes`. A file is
  // done once its new contents are complete, also while it waits in the batch for its flush.
  std::string CountLineText(std::int64_t changes = 0) const;
  // A file (or a header file made) that counts: one more, and the count line says so.
  void CountFile(std::int64_t changes = 0);
  // A file whose new contents are complete waits in the batch: the count line counts it now.
  void FileWaiting();
  // A file that was waiting will not be put in place after all (its failure is on record).
  // The count line is corrected at once.
  void WaitingDropped();
  // The batch's `files` are settled: each one is counted as it goes in place (CountFile), and
  // once all are, the count line is corrected if some were left as they were after all.
  void SettleWaiting(std::size_t files);
  void WaitingSettled();

  // The files whose new contents wait for one flush before they go in place. The engine commits
  // what waits before the run reports what it did.
  CommitBatch batch;

  // A directory whose entries a rewrite changed (a rename, a backup link). Each one is synced
  // once, before the run reports what it did, rather than once for every file in it: the files
  // themselves are synced before they are renamed, so until then each path holds either its old
  // or its new bytes, and only which of the two is not yet durable.
  void DirectoryChanged(const std::string& path);
  // Each is held until it is synced, so that the sync reaches the directory that was changed
  // (a directory of a tree may have a path longer than the kernel takes whole, or be swapped
  // meanwhile); once this many wait, they are synced at once, which keeps the descriptors few.
  static constexpr std::size_t kChangedDirectoriesHeld = 64;
  // Syncs every directory changed so far; a failure is recorded with the path of one of its files.
  void SyncChangedDirectories();

  // The directories this run has looked through for what stopped runs left behind, each with
  // the copies of old bytes found there (hidden names): a directory is listed once a run.
  std::map<std::string, std::vector<std::string>> searchedDirectories;

 private:
  struct ChangedDirectory {
    std::string path;  // a path in it
    std::unique_ptr<fs::DirectoryHold> hold;
  };
  std::map<std::string, ChangedDirectory> changedDirectories_;
  std::int64_t waiting_ = 0;     // files done that wait in the batch, not yet counted
  bool settling_ = false;        // the batch puts its files in place
  std::int64_t shownTotal_ = 0;  // what the count line said when the batch began to settle
  // The changes the count line shows, of the file at hand: a line shown for the count alone
  // keeps them.
  mutable std::int64_t shownChanges_ = 0;
};

}  // namespace tarnwick::run
