// New files made durable together before any of them goes in place: a sync of each file waits for
// a journal commit of its own, while one flush of the file system covers them all (as git's
// batched fsync does). Nothing is put in place before the flush that covers it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fs/FileSystem.h"

namespace tarnwick::run {

struct RunContext;

// A file whose new contents wait in a batch, written and closed without a sync.
class PendingFile {
 public:
  virtual ~PendingFile() = default;
  // The file that holds the new contents, for a flush file by file.
  virtual const std::string& NewContents() const = 0;
  // Whether it keeps a descriptor open while it waits (a rewrite holds its original, locked).
  virtual bool HoldsDescriptor() const { return false; }
  // Whether the new contents were synced as they were closed (see CommitBatch::SyncsAtClose).
  virtual bool Synced() const { return false; }
  // The names Prepare() made (a backup), whose directories are synced with the new contents
  // where the file system is not flushed whole.
  virtual std::vector<std::string> NamesMade() const { return {}; }
  // Once the flush made the new contents durable: a step that must be durable before they go in
  // place (the backup's name), whose directory is then synced. Made after the flush, so that
  // whatever it leaves is proven this program's by the new contents beside it. False when the
  // file is to be left as it was (recorded).
  virtual bool Prepare(RunContext&) { return true; }
  // The flush covered the new contents: puts them in place.
  virtual void Commit(RunContext& ctx) = 0;
  // The new contents could not be made durable: the file stays as it was, with `ec` on record.
  virtual void Abandon(RunContext& ctx, std::error_code ec) = 0;
};

// Whether a flush of a whole file system failed only because the file system will not be flushed
// that way (then each file is synced on its own), not because a write failed.
bool FlushRefused(std::error_code ec);

struct BatchLimits {
  std::size_t files = 1;
  std::size_t descriptors = 1;  // files that hold one
  std::int64_t bytes = 0;       // 0: no bound
  std::chrono::milliseconds age{0};
};

class CommitBatch {
 public:
  // What a run of many files lets wait at most: enough files for one flush to cost little per
  // file (a flush costs a journal commit and a flush of the disk's cache, 10 to 30 ms and more
  // while other programs write), few enough for the descriptors that waiting files hold (well
  // below the usual limit of 1024), for the bytes a flush must write at once, and for the work
  // that a power cut can undo (a second of it at most). Header files hold no descriptor while
  // they wait: a log of many small descriptions needs a flush a second, not one every 256.
  static constexpr BatchLimits kRunLimits{16384, 256, std::int64_t{64} << 20,
                                          std::chrono::seconds(1)};

  // Until this is called, each file is committed on its own, as soon as it comes: a caller that
  // hands over one file looks at it at once. The files that hold a descriptor are bounded by the
  // process's limit on descriptors as it is now, with room for what the run opens besides: a
  // waiting rewrite holds its original and up to two directories.
  void SetLimits(BatchLimits limits);
  // Raises the soft limit on open descriptors to the hard one, as many tools do at start: a
  // batch then waits for more files between flushes. Where it cannot be raised it stays.
  static void RaiseDescriptorLimit();
  // Called before the new contents of a file on `device` are written, in the directory of
  // `path`: the flush of that file system is watched from now on.
  void Watch(RunContext& ctx, const std::string& path, std::uint64_t device);
  // A file whose new contents are written, on `device`, with `bytes` of them; `names` are the
  // names it will take or change, `original` the file it replaces (device and inode; none for a
  // new file). The batch is committed when it is full.
  void Add(RunContext& ctx, std::unique_ptr<PendingFile> file, std::uint64_t device,
           std::int64_t bytes, const std::vector<std::string>& names,
           std::pair<std::uint64_t, std::uint64_t> original = {0, 0});
  // Whether a waiting file will take or change `name` (letters compared without regard to case,
  // as FAT and exFAT compare them), or replace the file `original`: a file that meets one must
  // wait until the batch is committed.
  bool Holds(std::string_view name) const;
  bool HoldsFile(std::uint64_t device, std::uint64_t inode) const;
  bool Empty() const { return waiting_.empty(); }
  // Whether files wait for a flush at all (SetLimits was called for more than one).
  bool Batching() const { return limits_.files > 1; }
  // Whether new contents on `device` are to be synced as they are closed, through the descriptor
  // they were written through, rather than by the batch: where no flush of the whole file system
  // covers them, a sync reopened by path later might not hear of a write that failed.
  bool SyncsAtClose(std::uint64_t device) const;
  // Flushes once, makes the backups and syncs their directories, then puts every waiting file in
  // place, in the order they came.
  void Commit(RunContext& ctx);

 private:
  struct Waiting {
    std::unique_ptr<PendingFile> file;
    std::uint64_t device = 0;
  };
  bool Full() const;

  BatchLimits limits_;
  std::vector<Waiting> waiting_;
  std::int64_t bytes_ = 0;
  std::size_t descriptors_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::set<std::string> names_;  // folded to lower case
  std::set<std::pair<std::uint64_t, std::uint64_t>> originals_;
  // One watch a file system, kept for the run: each flush reports the failures since the last.
  std::map<std::uint64_t, std::unique_ptr<fs::FileSystemFlush>> flushes_;
};

}  // namespace tarnwick::run
