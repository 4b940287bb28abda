#include "run/CommitBatch.h"

#include <sys/resource.h>

#include <algorithm>

#include "run/RunContext.h"
#include "text/Path.h"
#include "text/ShiftJis.h"

namespace tarnwick::run {

namespace {

void SyncDirectories(RunContext& ctx, std::map<std::string, std::error_code>& directories) {
  for (auto& [directory, ec] : directories)
    ec = ctx.fs.SyncDirectory(text::JoinPath(directory, "."));
}

}  // namespace

bool FlushRefused(std::error_code ec) {
  return ec == std::errc::invalid_argument || ec == std::errc::function_not_supported ||
         ec == std::errc::operation_not_supported || ec == std::errc::operation_not_permitted;
}

void CommitBatch::SetLimits(BatchLimits limits) {
  // Descriptors the run needs besides those of waiting files: the standard streams, a listing,
  // a file being read and its new contents, a copy, the watches of the file systems.
  constexpr rlim_t kBesides = 32, kEach = 3;
  struct rlimit open {};
  if (::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY) {
    const rlim_t room = open.rlim_cur > kBesides + kEach ? (open.rlim_cur - kBesides) / kEach : 1;
    limits.descriptors = std::min<std::size_t>(limits.descriptors, room);
  }
  limits_ = limits;
}

void CommitBatch::RaiseDescriptorLimit() {
  struct rlimit open {};
  if (::getrlimit(RLIMIT_NOFILE, &open) != 0 || open.rlim_cur == open.rlim_max) return;
  open.rlim_cur = open.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &open);
}

void CommitBatch::Watch(RunContext& ctx, const std::string& path, std::uint64_t device) {
  if (limits_.files <= 1 || flushes_.count(device) != 0) return;
  std::error_code ec;
  // Without a watch (a directory that cannot be opened), the files are synced one by one.
  flushes_[device] = ctx.fs.WatchFileSystem(path, ec);
}

void CommitBatch::Add(RunContext& ctx, std::unique_ptr<PendingFile> file, std::uint64_t device,
                      std::int64_t bytes, const std::vector<std::string>& names,
                      std::pair<std::uint64_t, std::uint64_t> original) {
  if (waiting_.empty()) started_ = std::chrono::steady_clock::now();
  if (file->HoldsDescriptor()) ++descriptors_;
  waiting_.push_back({std::move(file), device});
  bytes_ += bytes;
  for (const std::string& name : names) names_.insert(text::AsciiUpper(name));
  if (original.second != 0) originals_.insert(original);
  ctx.FileWaiting();
  if (Full()) Commit(ctx);
}

bool CommitBatch::SyncsAtClose(std::uint64_t device) const {
  const auto watch = flushes_.find(device);
  return watch == flushes_.end() || !watch->second || !watch->second->Whole();
}

bool CommitBatch::Full() const {
  if (waiting_.size() >= limits_.files || descriptors_ >= limits_.descriptors) return true;
  if (limits_.bytes > 0 && bytes_ >= limits_.bytes) return true;
  return limits_.age.count() > 0 && std::chrono::steady_clock::now() - started_ >= limits_.age;
}

bool CommitBatch::Holds(std::string_view name) const {
  return names_.count(text::AsciiUpper(name)) != 0;
}

bool CommitBatch::HoldsFile(std::uint64_t device, std::uint64_t inode) const {
  return originals_.count({device, inode}) != 0;
}

void CommitBatch::Commit(RunContext& ctx) {
  if (waiting_.empty()) return;
  std::vector<Waiting> batch = std::move(waiting_);
  waiting_.clear();
  names_.clear();
  originals_.clear();
  bytes_ = 0;
  descriptors_ = 0;
  ctx.SettleWaiting(batch.size());
  const struct Settled {
    RunContext& ctx;
    ~Settled() { ctx.WaitingSettled(); }
  } settled{ctx};

  // One flush for each file system the batch is on, when it holds more than one file; a file
  // system that refuses it has its files synced one by one.
  std::map<std::uint64_t, std::error_code> flushed;
  if (batch.size() > 1) {
    for (const Waiting& waiting : batch) {
      const auto watch = flushes_.find(waiting.device);
      if (watch == flushes_.end() || !watch->second || flushed.count(waiting.device) != 0) continue;
      const std::error_code ec = watch->second->Sync();
      if (!FlushRefused(ec)) flushed[waiting.device] = ec;
    }
  }
  std::vector<std::error_code> synced(batch.size());
  std::map<std::string, std::error_code> directories;  // of the files synced one by one
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (const auto it = flushed.find(batch[i].device); it != flushed.end()) {
      synced[i] = it->second;
      continue;
    }
    const std::string& contents = batch[i].file->NewContents();
    if (!batch[i].file->Synced()) synced[i] = ctx.fs.SyncFile(contents);
    directories.emplace(text::DirectoryOf(contents), std::error_code{});
  }
  SyncDirectories(ctx, directories);
  // Only with the new contents durable under their hidden names are the backups made: a kill or
  // a power cut that leaves a backup this batch made leaves the new contents that prove it was
  // this program's, for the next run to undo.
  std::vector<bool> ready(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    std::error_code ec = synced[i];
    const auto it = directories.find(text::DirectoryOf(batch[i].file->NewContents()));
    if (!ec && it != directories.end()) ec = it->second;
    if (ec) {
      batch[i].file->Abandon(ctx, ec);
    } else {
      ready[i] = batch[i].file->Prepare(ctx);
    }
  }
  // What Prepare made (a backup's name) is durable before anything there goes in place.
  std::map<std::string, std::error_code> made;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!ready[i]) continue;
    for (const std::string& name : batch[i].file->NamesMade()) {
      made.emplace(text::DirectoryOf(name), std::error_code{});
    }
  }
  SyncDirectories(ctx, made);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!ready[i]) continue;
    std::error_code ec;
    for (const std::string& name : batch[i].file->NamesMade()) {
      const auto it = made.find(text::DirectoryOf(name));
      if (!ec && it != made.end()) ec = it->second;
    }
    if (ec) {
      batch[i].file->Abandon(ctx, ec);
    } else {
      batch[i].file->Commit(ctx);
    }
  }
}

}  // namespace tarnwick::run
