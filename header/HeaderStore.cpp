#include "header/HeaderStore.h"

#include <vector>

#include "run/FailureLog.h"
#include "text/ShiftJis.h"

namespace tarnwick::header {

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;
// A batch of the journal: enough files for its two syncs to cost little per file, few enough for
// its flush to overlap the creation of the next, and for the work a power cut can undo.
constexpr std::size_t kJournalFiles = 8192;
constexpr std::size_t kJournalBytes = std::size_t{8} << 20;
constexpr std::chrono::milliseconds kJournalAge{500};

// The notes of the failures, shown under the output directory and the system's description.
const std::string kWorking = run::Bracketed(kTemporaryName);
constexpr const char* kNotStored = "この補足説明は保存していません。";

std::string NoteNotCreated() {
  return "補足説明を書き込む" + kWorking + "を作成できませんでした。" + kNotStored;
}
std::string NoteNotRegular() {
  return kWorking + "が通常のファイルではないので、使いませんでした。" + kNotStored;
}
std::string NoteNotWritten() {
  return "補足説明を" + kWorking + "に書き込めませんでした。" + kNotStored;
}
std::string BusyText(std::string_view directory) {
  return run::Bracketed(directory) + "\n別の実行がこのディレクトリで補足説明を作成中なので、" +
         kWorking + "を使いませんでした。補足説明は保存していません。";
}
std::string NoteNotMoved(const std::string& name) {
  return "補足説明を" + kWorking + "から" + run::Bracketed(name) + "に移せませんでした。";
}
std::string NoteNoNumberLeft(const std::string& prefix, const std::string& suffix) {
  return run::Bracketed(OutputNames::Numbered(prefix, 1, suffix)) + "から" +
         run::Bracketed(OutputNames::Numbered(prefix, OutputNames::kLastNumber, suffix)) +
         "まで、すべての名前が使われています。補足説明を" + kWorking + "から移せませんでした。";
}

}  // namespace

HeaderStore::HeaderStore(run::RunContext& ctx)
    : ctx_(ctx),
      directory_(ctx.state.OutDirPrefix),
      temporaryPath_(ctx.state.OutDirPrefix + std::string(kTemporaryName)) {
  shownDirectory_ = directory_;
  if (shownDirectory_.size() > 1 && shownDirectory_.back() == '/') shownDirectory_.pop_back();
  pending_.reserve(kFlushSize);
}

HeaderStore::~HeaderStore() {
  // Left in the middle of the run (something was thrown): the files created are whole, and the
  // journal beside them tells the next run so.
  if (flushing_.thread.joinable()) flushing_.thread.join();
  if (!temporary_) return;
  // Left in the middle of a description (a signal came, say).
  temporary_->Close();
  DropCollected();
}

void HeaderStore::ListOutputDirectory() {
  listed_ = true;
  std::error_code ec;
  // A directory that cannot be opened for reading cannot be locked either; it is used all the same.
  // Named as "." in itself, so that the directory held for the run is the one locked and looked at.
  directoryLock_ = ctx_.fs.OpenRead(directory_ + ".", ec);
  if (directoryLock_ && directoryLock_->LockExclusive() == std::errc::operation_would_block) {
    busy_ = true;
    ctx_.host.ShowMessage(BusyText(shownDirectory_), run::MessageIcon::Exclamation);
    ++ctx_.refused;
    return;
  }
  std::vector<fs::DirectoryEntry> entries;
  // A directory that cannot be listed (one that may be written but not read, say) still works:
  // every name then counts as free, and the refusing rename finds the taken ones one by one.
  if (ctx_.fs.ListDirectory(shownDirectory_, fs::LinkPolicy::Follow, entries)) {
    entries.clear();
    // Nothing is known of "wp_hed.tmp" then: each description goes through it, whose opening
    // neither waits on a FIFO nor follows a link.
    temporaryThere_ = true;
  }
  fs::FileStatus directory;
  if (!ctx_.fs.Status(directory_ + ".", directory)) device_ = directory.device;
  for (const auto& entry : entries) {
    if (entry.name == kTemporaryName) {
      temporaryThere_ = true;
      if (!entry.ordinaryFile) temporaryBlocked_ = true;
    }
    // A description a stopped run left waiting for its flush: never counted, and still in its
    // log. The directory is ours now, so no live run waits for it.
    fs::HiddenFile hidden;
    if (entry.ordinaryFile && fs::ParseHiddenName(entry.name, hidden) &&
        hidden.owner == kTemporaryName && hidden.kind == fs::HiddenKind::New) {
      ctx_.fs.Remove(directory_ + entry.name);
    }
  }
  // Header files a stopped run created under their names before their flush.
  HeaderJournal::Recover(ctx_, directory_, device_, entries);
  names_.Reset(entries);
  if (ctx_.batch.Batching() && !temporaryThere_) {
    std::error_code ec;
    // Where the file system is not flushed whole, each file is synced as it is closed, and a
    // hidden name is no dearer than a journal.
    flush_ = ctx_.fs.WatchFileSystem(temporaryPath_, ec);
    journaled_ = flush_ && flush_->Whole();
  }
}

void HeaderStore::BeginDescription() {
  if (!listed_) ListOutputDirectory();
  if (temporary_) {
    // Not reached by the scanner; keeps one file open at most.
    temporary_->Close();
    DropCollected();
  }
  temporary_.reset();
  collecting_.clear();
  pending_.clear();
  failed_ = busy_;  // reported once already: the other run's working file is left alone
  if (busy_) return;
  // Opening a FIFO or a device for writing could block or write somewhere else entirely; a
  // directory cannot be emptied anyway. Only a regular file of that name is ever emptied.
  if (temporaryBlocked_) {
    Failed(std::make_error_code(std::errc::file_exists), NoteNotRegular());
    return;
  }
  std::error_code ec;
  written_ = 0;
  ctx_.batch.Watch(ctx_, temporaryPath_, device_);
  if (journaled_ && !temporaryThere_) {
    inMemory_ = true;
    return;
  }
  if (temporaryThere_) {
    // A "wp_hed.tmp" is there (left by an earlier run, or by a description of this one that did
    // not get a name): it is emptied and collects this description, which then moves on to its
    // hidden name as any other.
    collecting_ = temporaryPath_;
    temporary_ = ctx_.fs.CreateOrEmpty(temporaryPath_, fs::LinkPolicy::Refuse, ec);
  } else {
    // Otherwise the description is collected straight under the hidden name it waits under for
    // the flush, which saves a directory entry made and moved for every description. The name is
    // new and random, in a directory this run holds locked.
    temporary_ = NewHiddenFile(collecting_, ec);
  }
  if (!temporary_) {
    collecting_.clear();  // nothing was made under it
    Failed(ec ? ec : std::make_error_code(std::errc::io_error), NoteNotCreated());
  }
}

void HeaderStore::Write(std::string_view bytes) {
  if (failed_) return;
  if (pending_.size() + bytes.size() <= kFlushSize && (temporary_ || inMemory_)) {
    pending_.append(bytes);
    return;
  }
  if (inMemory_ && !Spill()) return;
  if (!temporary_) return;
  // A large piece of a long line goes to the file as it is: nothing grows with the line.
  Flush();
  if (failed_) return;
  if (bytes.size() < kFlushSize) {
    pending_.append(bytes);
  } else if (const std::error_code ec = temporary_->Write(bytes)) {
    Failed(ec, NoteNotWritten());
  }
}

void HeaderStore::Flush() {
  if (pending_.empty() || !temporary_ || failed_) return;
  const std::error_code ec = temporary_->Write(pending_);
  written_ += static_cast<std::int64_t>(pending_.size());
  pending_.clear();
  if (ec) Failed(ec, NoteNotWritten());
}

bool HeaderStore::CloseTemporary(bool sync) {
  Flush();
  if (temporary_) {
    const std::error_code ec = sync ? temporary_->Close() : temporary_->CloseUnsynced();
    temporary_.reset();
    if (ec && !failed_) Failed(ec, NoteNotWritten());
  }
  return !failed_;
}

void HeaderStore::DropCollected() {
  // Collected under a hidden name and not written whole: it goes, as it is still in its log.
  if (collecting_ != temporaryPath_ && !collecting_.empty()) ctx_.fs.Remove(collecting_);
  collecting_.clear();
}

std::unique_ptr<fs::OutputFile> HeaderStore::NewHiddenFile(std::string& name, std::error_code& ec) {
  std::unique_ptr<fs::OutputFile> file;
  ec = ctx_.fs.WithHiddenNameBeside(
      temporaryPath_, fs::HiddenKind::New, 0, name, [&](const std::string& tried) {
        std::error_code created;
        file = ctx_.fs.CreateOrEmpty(tried, fs::LinkPolicy::Refuse, created);
        return created;
      });
  return file;
}

bool HeaderStore::Spill() {
  inMemory_ = false;
  std::error_code ec;
  temporary_ = NewHiddenFile(collecting_, ec);
  if (!temporary_) {
    collecting_.clear();
    Failed(ec ? ec : std::make_error_code(std::errc::io_error), NoteNotCreated());
    return false;
  }
  return true;
}

void HeaderStore::KeepInTemporary() {
  inMemory_ = false;
  std::error_code ec;
  ctx_.batch.Watch(ctx_, temporaryPath_, device_);
  temporary_ = ctx_.fs.CreateOrEmpty(temporaryPath_, fs::LinkPolicy::Refuse, ec);
  if (!temporary_) {
    pending_.clear();
    return Failed(ec ? ec : std::make_error_code(std::errc::io_error), NoteNotCreated());
  }
  collecting_ = temporaryPath_;
  temporaryThere_ = true;
  CloseTemporary(true);
  ctx_.DirectoryChanged(temporaryPath_);
}

void HeaderStore::AbandonDescription() {
  if (inMemory_) {
    if (!failed_) KeepInTemporary();
    return;
  }
  if (!CloseTemporary(true)) return DropCollected();
  if (collecting_ == temporaryPath_) return;
  // The lines collected so far stay in "wp_hed.tmp", as they would had they been collected there.
  LeaveInTemporary();
}

void HeaderStore::LeaveInTemporary() {
  if (const std::error_code ec = ctx_.fs.RenameNoReplace(collecting_, temporaryPath_)) {
    DropCollected();
    return Failed(ec, NoteNotMoved(std::string(kTemporaryName)));
  }
  collecting_ = temporaryPath_;
  temporaryThere_ = true;
  ctx_.DirectoryChanged(temporaryPath_);
}

HeaderStore::Move HeaderStore::MoveTo(const std::string& name, Placing how,
                                      const std::string& source, std::error_code& ec) {
  if (how == Placing::Take) {
    // Nothing moves yet: the name is the description's while it waits for the flush.
    names_.Take(name);
    return Move::Done;
  }
  ec = ctx_.fs.RenameNoReplace(source, directory_ + name);
  if (!ec) {
    names_.Take(name);
    return Move::Done;
  }
  if (ec == std::errc::file_exists) {
    // Something took the name after the listing, or it is a directory or a dangling link.
    names_.Take(name);
    return Move::Taken;
  }
  return Move::Refused;
}

HeaderStore::Outcome HeaderStore::MoveToFirstFree(const std::string& prefix,
                                                  const std::string& suffix, Placing how,
                                                  const std::string& source, std::string& tried,
                                                  std::error_code& ec) {
  for (;;) {
    const int n = names_.FirstFree(prefix, suffix);
    if (n == 0) return Outcome::Exhausted;
    tried = OutputNames::Numbered(prefix, n, suffix);
    switch (MoveTo(tried, how, source, ec)) {
      case Move::Done:
        return Outcome::Stored;
      case Move::Refused:
        return Outcome::Refused;
      case Move::Taken:
        break;
    }
  }
}

void HeaderStore::Counted(Placing how) {
  // A description that waits is counted once it is in place.
  if (how == Placing::Move) ctx_.CountFile();
}

void HeaderStore::Failed(std::error_code ec, const std::string& note) {
  failed_ = true;
  ctx_.failures.Told(ec, shownDirectory_, note);
}

// A description that waits in the run's batch under a hidden name, with the name it took.
class HeaderStore::Waiting final : public run::PendingFile {
 public:
  Waiting(HeaderStore& store, std::string path, std::string headerName, std::string reserved,
          bool numbered)
      : store_(store),
        path_(std::move(path)),
        headerName_(std::move(headerName)),
        reserved_(std::move(reserved)),
        numbered_(numbered) {}
  const std::string& NewContents() const override { return path_; }
  void Commit(run::RunContext&) override {
    store_.PutInPlace(path_, headerName_, reserved_, numbered_);
  }
  void Abandon(run::RunContext& ctx, std::error_code ec) override {
    ctx.fs.Remove(path_);
    ctx.failures.Told(ec, store_.shownDirectory_, NoteNotWritten());
    store_.GiveUp(reserved_);
  }

 private:
  HeaderStore& store_;
  std::string path_, headerName_, reserved_;
  bool numbered_;
};

void HeaderStore::StoreHeaderFile(const std::string& headerName) {
  if (inMemory_) return StoreInJournal(headerName);
  // A description that is not complete in "wp_hed.tmp" is not given a name: a part of it under a
  // proper name would pass for the whole. The failure is on record already.
  if (!CloseTemporary(false)) return DropCollected();

  // The name is chosen now, so that the descriptions after this one count it as taken, but the
  // description goes there only once a flush has made it durable: a name, once there, always
  // holds a whole description. Until then it waits under a hidden name of its own, and
  // "wp_hed.tmp" is free for the next description.
  const Placed reserved = Place(headerName, Placing::Take, temporaryPath_);
  if (reserved.name.empty()) {
    // No name is left (recorded): the description stays in "wp_hed.tmp".
    if (collecting_ != temporaryPath_) LeaveInTemporary();
    return;
  }
  std::string waiting = collecting_;
  if (collecting_ == temporaryPath_) {
    if (const std::error_code ec = ctx_.fs.WithHiddenNameBeside(
            temporaryPath_, fs::HiddenKind::New, 0, waiting, [&](const std::string& name) {
              return ctx_.fs.RenameNoReplace(temporaryPath_, name);
            })) {
      return Failed(ec, NoteNotMoved(waiting));
    }
    temporaryThere_ = false;
  }
  collecting_.clear();  // the batch has it now
  waitingNames_.push_back(reserved.name);
  ctx_.batch.Add(
      ctx_, std::make_unique<Waiting>(*this, waiting, headerName, reserved.name, reserved.numbered),
      device_, written_, {});
}

void HeaderStore::StoreInJournal(const std::string& headerName) {
  inMemory_ = false;
  if (failed_) {
    pending_.clear();
    return;
  }
  const Placed reserved = Place(headerName, Placing::Take, temporaryPath_);
  if (reserved.name.empty()) {
    // No name is left (recorded): the description stays in "wp_hed.tmp".
    KeepInTemporary();
    return;
  }
  if (journal_.Empty()) journalSince_ = std::chrono::steady_clock::now();
  journal_.Add(reserved.name, pending_);
  journalNames_.push_back({headerName, reserved.numbered});
  pending_.clear();
  // Shown in the count line now, as one in a batch is.
  ctx_.FileWaiting();
  if (journal_.Files().size() >= kJournalFiles || journal_.Bytes() >= kJournalBytes ||
      std::chrono::steady_clock::now() - journalSince_ >= kJournalAge) {
    WriteOut();
  }
}

std::error_code HeaderStore::WriteJournal(std::string& path) {
  std::unique_ptr<fs::OutputFile> out;
  std::error_code ec = ctx_.fs.WithHiddenNameBeside(temporaryPath_, fs::HiddenKind::Journal, 0,
                                                    path, [&](const std::string& name) {
                                                      std::error_code created;
                                                      out = ctx_.fs.CreateNew(name, created);
                                                      return created;
                                                    });
  if (!out) return ec ? ec : std::make_error_code(std::errc::io_error);
  ec = out->Write(journal_.Serialized());
  // Synced as it is closed, and its name with it: no file it names exists before it is durable.
  const std::error_code closed = out->Close();
  if (!ec) ec = closed;
  if (!ec) ec = ctx_.fs.SyncDirectory(directory_ + ".");
  if (ec) {
    ctx_.fs.Remove(path);
    path.clear();
  }
  return ec;
}

void HeaderStore::WaitUnderHiddenName(const std::string& headerName, const Placed& reserved,
                                      std::string_view bytes) {
  std::string waiting;
  std::error_code ec;
  const std::unique_ptr<fs::OutputFile> out = NewHiddenFile(waiting, ec);
  if (out) {
    ec = out->Write(bytes);
    const std::error_code closed = out->CloseUnsynced();
    if (!ec) ec = closed;
    if (ec) ctx_.fs.Remove(waiting);
  }
  if (!out || ec) {
    ctx_.failures.Told(ec ? ec : std::make_error_code(std::errc::io_error), shownDirectory_,
                       NoteNotWritten());
    return;
  }
  waitingNames_.push_back(reserved.name);
  ctx_.batch.Add(
      ctx_, std::make_unique<Waiting>(*this, waiting, headerName, reserved.name, reserved.numbered),
      device_, static_cast<std::int64_t>(bytes.size()), {});
}

void HeaderStore::NameAnew(std::size_t i, std::string& journal) {
  // Something took the name after the listing. What lies there is not ours, and the journal says
  // so (written anew once, before anything else is created). This description and those after it
  // in the batch are named anew, in their order, as if they came now, and go the long way, under
  // hidden names renamed after the flush: a name taken once may mean more (a directory that
  // could not be listed), and each is then found by a refused rename rather than by a journal
  // written again for every one.
  journal_.MarkTaken(journal_.Files()[i].name);
  for (std::size_t j = i + 1; j < journal_.Files().size(); ++j) {
    names_.Release(journal_.Files()[j].name);
  }
  std::vector<Placed> again;
  for (std::size_t j = i; j < journal_.Files().size(); ++j) {
    again.push_back(Place(journalNames_[j].name, Placing::Take, temporaryPath_));
    journal_.Rename(j, {});
  }
  std::string rewritten;
  if (!WriteJournal(rewritten)) {
    ctx_.fs.Remove(journal);
    journal = rewritten;
  }
  for (std::size_t j = i; j < journal_.Files().size(); ++j) {
    ctx_.WaitingDropped();
    const std::string_view bytes = journal_.Bytes(journal_.Files()[j]);
    const Placed& name = again[j - i];
    if (name.name.empty()) {
      // No name is left (recorded): the description stays in "wp_hed.tmp".
      pending_.assign(bytes);
      KeepInTemporary();
    } else {
      WaitUnderHiddenName(journalNames_[j].name, name, bytes);
    }
  }
}

void HeaderStore::Unmade(std::size_t i, std::error_code ec, bool tried) {
  const HeaderJournal::File& file = journal_.Files()[i];
  const Placed& asked = journalNames_[i];  // the header name asked for
  Placed name{file.name, asked.numbered};
  if (tried && !asked.numbered) {
    // The file system will not take the name (a character it does not allow, say): a numbered
    // ".doc", as when a rename is refused.
    name = Place({}, Placing::Take, temporaryPath_);
  } else if (tried) {
    ctx_.failures.Told(ec, shownDirectory_, NoteNotMoved(file.name));
    return;
  }
  // Without a journal the description waits under a hidden name for the name it took, as a
  // large one does.
  if (name.name.empty()) {
    pending_.assign(journal_.Bytes(file));
    KeepInTemporary();
    return;
  }
  WaitUnderHiddenName(asked.name, name, journal_.Bytes(file));
}

void HeaderStore::WriteOut() {
  if (journal_.Empty()) return;
  std::string journal;
  bool unwritten = static_cast<bool>(WriteJournal(journal));
  std::vector<std::string> created;
  bool torn = false;
  for (std::size_t i = 0; i < journal_.Files().size(); ++i) {
    const HeaderJournal::File& file = journal_.Files()[i];
    if (file.name.empty()) {  // no name was left for it
      ctx_.WaitingDropped();
      continue;
    }
    const std::string path = directory_ + file.name;
    std::unique_ptr<fs::OutputFile> out;
    std::error_code ec;
    if (!unwritten) out = ctx_.fs.CreateNew(path, ec);
    if (!out && !unwritten && ec == std::errc::file_exists) {
      NameAnew(i, journal);
      break;
    }
    if (!out) {
      // Waits in the run's batch from now on, if anywhere.
      ctx_.WaitingDropped();
      Unmade(i, ec, !unwritten);
      continue;
    }
    std::error_code written = out->Write(journal_.Bytes(file));
    const std::error_code closed = out->CloseUnsynced();
    if (!written) written = closed;
    if (written) {
      // A part of a description under its name: removed, or else left for the next run to find
      // by the journal, which then stays.
      if (ctx_.fs.Remove(path)) torn = true;
      ctx_.failures.Told(written, shownDirectory_, NoteNotWritten());
      ctx_.WaitingDropped();
      continue;
    }
    created.push_back(file.name);
  }
  journal_.Clear();
  journalNames_.clear();
  Settle();
  if (created.empty()) {
    if (!journal.empty() && !torn) ctx_.fs.Remove(journal);
    return;
  }
  flushing_.names = std::move(created);
  flushing_.journal = torn ? std::string() : std::move(journal);
  flushing_.ec.clear();
  try {
    flushing_.thread = std::thread([this] { flushing_.ec = flush_->Sync(); });
  } catch (const std::system_error&) {
    flushing_.ec = flush_->Sync();
  }
}

void HeaderStore::Settle() {
  if (flushing_.names.empty()) return;
  if (flushing_.thread.joinable()) flushing_.thread.join();
  ctx_.SettleWaiting(flushing_.names.size());
  const struct Settled {
    run::RunContext& ctx;
    ~Settled() { ctx.WaitingSettled(); }
  } settled{ctx_};
  const bool refused = run::FlushRefused(flushing_.ec);
  if (refused) {
    // The file system will not be flushed whole after all: these files are synced one by one,
    // and the rest of the run's descriptions wait under hidden names, each synced as it closes.
    journaled_ = false;
  }
  bool torn = false;
  std::error_code directory;
  if (refused) directory = ctx_.fs.SyncDirectory(directory_ + ".");
  for (const std::string& name : flushing_.names) {
    std::error_code ec = flushing_.ec;
    if (refused) ec = ctx_.fs.SyncFile(directory_ + name);
    if (!ec) ec = directory;
    if (!ec) {
      ctx_.CountFile();
      ctx_.DirectoryChanged(directory_ + name);
    } else {
      // Not durable: a name must never hold less than a whole description. One that cannot be
      // removed is left to the next run, which the journal tells.
      if (ctx_.fs.Remove(directory_ + name)) torn = true;
      ctx_.failures.Told(ec, shownDirectory_, NoteNotWritten());
    }
  }
  if (flushing_.ec && !refused && ctx_.fs.SyncDirectory(directory_ + ".")) torn = true;
  if (!flushing_.journal.empty() && !torn) ctx_.fs.Remove(flushing_.journal);
  flushing_.names.clear();
  flushing_.journal.clear();
}

void HeaderStore::Finish() {
  WriteOut();
  Settle();
}

void HeaderStore::PutInPlace(const std::string& waiting, const std::string& headerName,
                             const std::string& reserved, bool numbered) {
  std::error_code ec;
  // A failure here is this description's, not that of the one being collected meanwhile.
  const bool collecting = failed_;
  const std::int64_t counted = ctx_.state.FileCount;
  if (!waitingNames_.empty()) waitingNames_.pop_front();
  if (replanning_) {
    Place(headerName, Placing::Move, waiting);
  } else {
    // The name taken for it, unless something took that name since (the listing did not show it)
    // or the file system refuses it. Then the names of the descriptions after it, which counted
    // this one's as taken, are given back, and each of them is named in turn as if it came now.
    const Move move = MoveTo(reserved, Placing::Move, waiting, ec);
    if (move == Move::Done) {
      Counted(Placing::Move);
    } else {
      replanning_ = true;
      if (move == Move::Refused) names_.Release(reserved);
      for (const std::string& later : waitingNames_) names_.Release(later);
      if (move == Move::Taken) {
        Place(headerName, Placing::Move, waiting);
      } else if (numbered) {
        Failed(ec, NoteNotMoved(reserved));
      } else {
        // The file system will not take the name: a numbered ".doc".
        Place({}, Placing::Move, waiting);
      }
    }
  }
  if (waitingNames_.empty()) replanning_ = false;
  failed_ = collecting;
  ctx_.DirectoryChanged(directory_ + reserved);
  // A description that was not put in place goes: its failure is on record.
  if (ctx_.state.FileCount == counted) ctx_.fs.Remove(waiting);
}

void HeaderStore::GiveUp(const std::string& reserved) {
  if (!waitingNames_.empty()) waitingNames_.pop_front();
  names_.Release(reserved);
  for (const std::string& later : waitingNames_) names_.Release(later);
  replanning_ = !waitingNames_.empty();
}

HeaderStore::Placed HeaderStore::Place(const std::string& headerName, Placing how,
                                       const std::string& source) {
  std::error_code ec;
  std::string tried;
  if (!headerName.empty()) {
    const std::size_t dot = text::FindChar(headerName, '.');
    const std::string_view sjisStem = std::string_view(headerName).substr(0, dot);
    const std::string extension =
        dot == std::string::npos ? std::string() : headerName.substr(dot);  // ".doc"
    if (const auto stem = stems_.FileStem(sjisStem)) {
      const std::string name = *stem + extension;
      Move move = Move::Taken;
      if (!names_.Taken(name)) move = MoveTo(name, how, source, ec);
      if (move == Move::Done) {
        Counted(how);
        return {name};
      }
      if (move == Move::Taken) {
        // VIEWER.doc is there: VIEWER.1, VIEWER.2, and so on.
        switch (MoveToFirstFree(*stem + ".", "", how, source, tried, ec)) {
          case Outcome::Stored:
            Counted(how);
            return {tried};
          case Outcome::Exhausted:
            Failed(std::make_error_code(std::errc::file_exists), NoteNoNumberLeft(*stem + ".", ""));
            return {};
          case Outcome::Refused:
            break;  // the file system will not take this base: 1.doc it is
        }
      }
      // The file system refused the name itself (a character it does not allow, say): the
      // description is kept under a numbered name rather than left behind in "wp_hed.tmp".
    }
  }
  switch (MoveToFirstFree("", ".doc", how, source, tried, ec)) {
    case Outcome::Stored:
      Counted(how);
      return {tried, true};
    case Outcome::Exhausted:
      Failed(std::make_error_code(std::errc::file_exists), NoteNoNumberLeft("", ".doc"));
      return {};
    case Outcome::Refused:
      Failed(ec, NoteNotMoved(tried));
      return {};
  }
  return {};
}

}  // namespace tarnwick::header
