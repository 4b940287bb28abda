#include "convert/Rewrite.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "convert/Backup.h"
#include "convert/ContentHash.h"
#include "convert/Leftovers.h"
#include "run/FailureLog.h"
#include "run/Interrupt.h"
#include "text/Path.h"

namespace tarnwick::convert {

namespace {

constexpr const char* kUnchangedNote = "このファイルは変更していません。";
constexpr const char* kNotWritableNote =
    "書き込みが許可されていないので、このファイルは変更していません。";

std::string BackupFailedNote(std::string_view backup) {
  return "バックアップファイル" + run::Bracketed(backup) +
         "を作成できなかったので、このファイルは変更していません。";
}

std::string CopyFailedNote(std::string_view copy) {
  return "元の内容の控え" + run::Bracketed(copy) +
         "を作成できなかったので、このファイルは変更していません。";
}

std::string InterruptedText(std::string_view path, std::string_view where) {
  return run::Bracketed(path) + "\n中断しました。" + std::string(where);
}

const std::error_code kCancelled = std::make_error_code(std::errc::operation_canceled);

// The original as the worker reads it: a pending signal ends the reading like a failure would,
// so the worker stops within one buffer of it.
class InterruptibleInput final : public text::InputFile {
 public:
  explicit InterruptibleInput(text::InputFile& real) : real_(real) {}
  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    if (run::PendingInterrupt() != 0) {
      ec = kCancelled;
      return 0;
    }
    return real_.Read(buffer, size, ec);
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    if (run::PendingInterrupt() != 0) {
      ec = kCancelled;
      return 0;
    }
    return real_.ReadAt(offset, buffer, size, ec);
  }
  std::error_code Close() override { return real_.Close(); }

 private:
  text::InputFile& real_;
};

// Where the new contents of a file that may not be written go, to learn whether they differ.
class Discard final : public fs::OutputFile {
 public:
  std::error_code Write(std::string_view) override { return {}; }
  std::error_code Close() override { return {}; }
};

// A hidden file of ours that goes again unless it was put in its place.
class Scratch {
 public:
  Scratch(fs::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (!path_.empty()) fs_.Remove(path_);
  }
  const std::string& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  fs::FileSystem& fs_;
  std::string path_;
};

// Records why the file was left as it was. A signal is no failure of the file: the run stops, and
// the message says where the file's bytes are. A file the reader found not to be text has a
// message of its own, and the run ends with a failure status.
void LeftAsItWas(run::RunContext& ctx, std::error_code ec, const std::string& path,
                 std::string_view note = kUnchangedNote) {
  if (const text::TextKind kind = text::NotTextKind(ec); kind != text::TextKind::Text) {
    ctx.host.Beep();
    ctx.host.ShowMessage(NotTextText(path, kind), run::MessageIcon::Stop);
    ++ctx.refused;
    return;
  }
  if (ec == kCancelled && run::PendingInterrupt() != 0) {
    ctx.interruption =
        InterruptedText(path, note == kUnchangedNote ? "このファイルは元のままです。" : note);
    return;
  }
  ctx.failures.Told(ec, path, note);
}

}  // namespace

// By rename, the batch's flush makes `out` durable before it goes in place; in place, it is only
// read from. The original stays open: its descriptor holds the lock and tells whether the file
// changed meanwhile.
std::error_code Produce(run::RunContext& ctx, text::InputFile& original, fs::OutputFile& out,
                        const LineWork& work, bool& changed, bool sync) {
  std::error_code ec;
  {
    InterruptibleInput input(original);
    text::LineReader reader(input);
    // Whatever is forced, a text of two- or four-byte units is never changed byte by byte.
    reader.CheckText(ctx.state.ForceText ? text::TextCheck::Rule::MarksOnly
                                         : text::TextCheck::Rule::Full);
    BufferedWriter writer(out);
    try {
      ec = work(reader, writer, changed);
    } catch (const std::bad_alloc&) {
      // A line too long for this machine's memory: the file is left as it was, the run goes on.
      ec = std::make_error_code(std::errc::not_enough_memory);
    }
    if (!ec) ec = writer.Flush();
  }
  ctx.progress.FinishFile();
  if (!ec) ec = sync ? out.Close() : out.CloseUnsynced();
  return ec;
}

// A text of two- or four-byte units is named, so that the user knows what the file is.
std::string NotTextText(std::string_view path, text::TextKind kind) {
  std::string why = kind == text::TextKind::Binary
                        ? std::string("このファイルはテキストファイルではない")
                        : "このファイルは" + std::string(text::KindName(kind)) + "のテキストな";
  return run::Bracketed(path) + "\n" + why + "ので、変更しませんでした。";
}

namespace {

// Why a file was left as it was, from what the run recorded while it was at it: the system's
// description of a failure, or a message shown already.
void ReportLeftAlone(run::RunContext& ctx, const std::string& path, int failuresBefore,
                     int refusedBefore) {
  if (ctx.failures.Count() > failuresBefore) {
    std::string_view text = ctx.failures.Peek();
    // The path stands on the first line of the message, the description on the second.
    if (const auto lineEnd = text.find('\n'); lineEnd != std::string_view::npos)
      text.remove_prefix(lineEnd + 1);
    ctx.host.FileFinished(path, run::FileResult::Skipped,
                          std::string(text.substr(0, text.find('\n'))));
    return;
  }
  fs::FileStatus backup;
  if (ctx.refused == refusedBefore && ctx.interruption.empty() &&
      !ctx.fs.Status(MakeBackupName(path), backup)) {
    ctx.host.FileFinished(path, run::FileResult::BackupKept, MakeBackupName(path));
    return;
  }
  ctx.host.FileFinished(path, run::FileResult::Skipped,
                        ctx.interruption.empty() ? "see the message above" : "interrupted");
}

// Another program changed the file since it was read: it is left as it now is, and the run ends
// with a failure status.
bool ChangedMeanwhile(run::RunContext& ctx, std::string_view path) {
  ctx.host.ShowMessage(
      run::Bracketed(path) +
          "\nこのファイルは変換中に変更されたので、置き換えていません。元のままです。",
      run::MessageIcon::Exclamation);
  ++ctx.refused;
  return false;
}

// The original as it was read, and the check before anything goes in its place.
struct Original {
  std::unique_ptr<text::InputFile> file;
  text::FileStamp read;
  bool watched = false;  // a source that is no file cannot be watched
  fs::FileTimes times;   // as they were before it was read
  ContentHash bytes;     // as they were read, where the times cannot tell (SameBytes)

  // True while the open file has the size and times it had when it was read, and `data` (the
  // path, or a link's target) still leads to it. Otherwise the message says so, and the run ends
  // with a failure status. Without `byName` the name is left to a later check of its own (one
  // that compares more than the identity, right before the rename: TakeNameFrom).
  bool Unchanged(run::RunContext& ctx, const std::string& path, const std::string& data,
                 bool byName = true) const {
    if (!watched) return true;
    text::FileStamp now;
    if (ctx.failures.Told(file->Stamp(now), path, kUnchangedNote)) return false;
    if (!byName) return now == read || ChangedMeanwhile(ctx, path);
    fs::FileStatus named;
    if (ctx.failures.Told(ctx.fs.Status(data, named), path, kUnchangedNote)) return false;
    if (now == read && named.device == read.device && named.inode == read.inode) return true;
    return ChangedMeanwhile(ctx, path);
  }
};

// Where the medium's times cannot prove that the file did not change since it was read (a write
// of the same size on FAT or exFAT leaves them as they were), its bytes are read again, through
// the descriptor it was read through, and must be the ones the new contents were made from.
// Otherwise the message says so, as for any change, and the run ends with a failure status.
bool SameBytes(run::RunContext& ctx, const std::string& path, const Original& original) {
  if (!original.bytes.Taken()) return true;
  bool same = false;
  if (ctx.failures.Told(original.bytes.Compare(*original.file, same), path, kUnchangedNote))
    return false;
  return same || ChangedMeanwhile(ctx, path);
}

// A whole, synced copy of the file's old bytes for the in-place route, under a hidden name that
// says what it is and whose it is. It is made under a temporary name and renamed, and the rename
// is synced before the first byte of the file is written over: a copy of old bytes is whole
// whenever it exists, and it exists whenever the file may be a mixture.
std::error_code MakeOldCopy(run::RunContext& ctx, const std::string& path, std::uint64_t identity,
                            std::string& copy) {
  std::string made;
  std::error_code ec = ctx.fs.WithHiddenNameBeside(
      path, fs::HiddenKind::Temporary, identity, made,
      [&](const std::string& name) { return ctx.fs.CopyNew(path, name); });
  if (ec) {
    copy = made;
    return ec;
  }
  ec = ctx.fs.WithHiddenNameBeside(
      path, fs::HiddenKind::Old, identity, copy,
      [&](const std::string& name) { return ctx.fs.RenameNoReplace(made, name); });
  if (ec) {
    ctx.fs.Remove(made);
    return ec;
  }
  if ((ec = ctx.fs.SyncDirectory(copy))) ctx.fs.Remove(copy);
  return ec;
}

// A synced copy of the file's old bytes as the backup, where the file system cannot give the
// original a second name. It is made under a hidden name first, so that the backup name only ever
// holds a whole copy (and replaces an agreed backup in one step).
std::error_code MakeBackupCopy(run::RunContext& ctx, const std::string& path,
                               const std::string& data, std::uint64_t identity,
                               const BackupPlan& plan, std::string& copy) {
  // Named for the file, beside it and its backup: another run that comes upon the copy finds the
  // file locked by this one, and leaves the copy alone.
  std::error_code ec = ctx.fs.WithHiddenNameBeside(
      path, fs::HiddenKind::Temporary, identity, copy,
      [&](const std::string& name) { return ctx.fs.CopyNew(data, name); });
  if (ec) return ec;
  ec = plan.replaces ? ctx.fs.RenameOver(copy, plan.name) : ctx.fs.RenameNoReplace(copy, plan.name);
  if (ec) {
    ctx.fs.Remove(copy);
    return ec;
  }
  copy = plan.name;
  return {};
}

// The directories a rewrite works in, held open from the moment the file is taken.
using Holds = std::vector<std::unique_ptr<fs::DirectoryHold>>;

// Out of descriptors (the process's limit, or the system's): what waits in the batch goes in
// place, which gives back the descriptors it holds, and the open is tried again.
bool OutOfDescriptors(run::RunContext& ctx, const std::error_code& ec) {
  if ((ec != std::errc::too_many_files_open && ec != std::errc::too_many_files_open_in_system) ||
      ctx.batch.Empty()) {
    return false;
  }
  ctx.batch.Commit(ctx);
  return true;
}

// Holds the directory of `path`. One that a waiting file holds as it was, while the path now
// leads to another, is let go once that file is in place.
std::error_code Hold(run::RunContext& ctx, const std::string& path, Holds& holds) {
  std::error_code ec;
  auto hold = ctx.fs.HoldDirectory(path, ec);
  if ((ec == std::errc::resource_unavailable_try_again && !ctx.batch.Empty()) ||
      OutOfDescriptors(ctx, ec)) {
    ctx.batch.Commit(ctx);
    ec.clear();
    hold = ctx.fs.HoldDirectory(path, ec);
  }
  if (hold) holds.push_back(std::move(hold));
  return ec;
}

// A file whose new contents wait in the run's batch for the flush, to be renamed over its target.
// `path` is the name the user gave, `data` the file it leads to (itself, or a link's target).
// Before the flush the original takes the backup name, so that the flush makes that name durable
// too: a power cut must not keep the new contents under the path and lose the backup.
class PendingRewrite final : public run::PendingFile {
 public:
  PendingRewrite(run::RunContext& ctx, std::string path, std::string data, Holds holds,
                 const std::string& scratch, BackupPlan plan, Original original,
                 std::int64_t changes, bool synced)
      : holds_(std::move(holds)),
        path_(std::move(path)),
        data_(std::move(data)),
        scratch_(ctx.fs, scratch),
        plan_(std::move(plan)),
        original_(std::move(original)),
        changes_(changes),
        synced_(synced) {}

  const std::string& NewContents() const override { return scratch_.Path(); }
  bool HoldsDescriptor() const override { return true; }
  bool Synced() const override { return synced_; }
  std::vector<std::string> NamesMade() const override {
    if (!made_) return {};
    return {plan_.name};
  }

  bool Prepare(run::RunContext& ctx) override {
    // Without a backup nothing is made here, and Commit checks the file right before its rename:
    // a check here too would only look the name up once more.
    if (plan_.name.empty()) return true;
    // Before the backup link, which changes the original's ctime itself.
    if (!original_.Unchanged(ctx, path_, data_)) return false;
    // The original's own inode becomes the backup: nothing is copied, and its mode, owner and
    // time are the file's as they were.
    std::error_code ec =
        plan_.replaces ? ctx.fs.LinkOver(data_, plan_.name) : ctx.fs.Link(data_, plan_.name);
    if (fs::IsLinkRefusal(ec)) {
      // No hard links here (FAT, exFAT), or the backup lies on another file system than a link's
      // target: the backup is a synced copy, complete before the path takes the new bytes.
      std::string copy;
      ec = MakeBackupCopy(ctx, path_, data_, original_.read.inode, plan_, copy);
    }
    if (ec) {
      ctx.failures.Told(ec, path_, BackupFailedNote(plan_.name));
      return false;
    }
    made_ = true;
    // What the file is now that it may have one more name: a change after this is someone else's.
    if (original_.watched && original_.file->Stamp(original_.read)) original_.watched = false;
    return true;
  }

  void Commit(run::RunContext& ctx) override {
    const int failures = ctx.failures.Count(), refused = ctx.refused;
    if (!TakeName(ctx)) {
      DropBackup(ctx);
      return ReportLeftAlone(ctx, path_, failures, refused);
    }
    scratch_.Release();
    ctx.DirectoryChanged(data_);
    if (!plan_.name.empty()) ctx.backupNames.Made(plan_.name);
    ctx.CountFile(changes_);
    ctx.host.FileFinished(path_, run::FileResult::Changed, plan_.name);
  }

  void Abandon(run::RunContext& ctx, std::error_code ec) override {
    const int failures = ctx.failures.Count(), refused = ctx.refused;
    DropBackup(ctx);
    ctx.failures.Told(ec, path_, kUnchangedNote);
    ReportLeftAlone(ctx, path_, failures, refused);
  }

 private:
  // The last steps of the rename route (the table in convert/Protocol.h). The flush took a while:
  // the file is checked again, through its descriptor, right before it is replaced. Then the lock
  // moves to the new contents, the original is closed, and its name must still lead to it as it
  // was read: the rename is never made onto a file this run holds open.
  bool TakeName(run::RunContext& ctx) {
    // The name is checked by TakeNameFrom, after the lock moved: here the descriptor alone.
    if (!original_.Unchanged(ctx, path_, data_, false) || !SameBytes(ctx, path_, original_))
      return false;
    switch (TakeNameFrom(ctx, path_, scratch_.Path(), data_, original_.file,
                         original_.watched ? &original_.read : nullptr)) {
      case NameTaken::Renamed:
        return true;
      case NameTaken::Changed:
        return ChangedMeanwhile(ctx, path_);
      case NameTaken::Failed:
        return false;
    }
    return false;
  }

  // A backup made just now would only be a second name, or a copy, of the unchanged file.
  void DropBackup(run::RunContext& ctx) {
    if (made_ && !plan_.replaces) ctx.fs.Remove(plan_.name);
  }

  Holds holds_;  // first, so that they go last: every step names the files through them
  std::string path_, data_;
  Scratch scratch_;
  BackupPlan plan_;
  Original original_;
  std::int64_t changes_;
  bool synced_;
  bool made_ = false;
};

// Puts the old bytes back from the copy after the file was written over; the copy goes only
// when they are back. False when they could not be: the copy stays, and the message names it.
bool PutBack(run::RunContext& ctx, const std::string& path, const std::string& data,
             const std::string& copy, std::error_code cause) {
  if (const std::error_code restore = WriteOverFrom(ctx, data, copy, false)) {
    LeftAsItWas(ctx, cause, path, KeptCopyNote(copy));
    ctx.failures.Told(restore, path, KeptCopyNote(copy));
    return false;
  }
  LeftAsItWas(ctx, cause, path);
  if (!ctx.fs.Remove(copy)) ctx.DirectoryChanged(copy);
  return true;
}

// The backup of a file written over in place, made before its first new byte: the copy of old
// bytes takes the backup name as a second name, or where there are no links, a copy of the file
// does. Its name is synced, so that the backup exists whenever the file may hold new bytes.
std::error_code BackUpInPlace(run::RunContext& ctx, const std::string& path,
                              const std::string& data, std::uint64_t identity,
                              const BackupPlan& plan, const std::string& copy) {
  std::error_code ec =
      plan.replaces ? ctx.fs.LinkOver(copy, plan.name) : ctx.fs.Link(copy, plan.name);
  if (fs::IsLinkRefusal(ec)) {
    std::string made;
    ec = MakeBackupCopy(ctx, path, data, identity, plan, made);
  }
  if (!ec && (ec = ctx.fs.SyncDirectory(plan.name)) && !plan.replaces) ctx.fs.Remove(plan.name);
  return ec;
}

// The order of the in-place route, so that a kill or a power cut at any moment leaves what the
// next run can prove and finish: the new contents are synced with their name first; then the
// copy of old bytes is made and its name synced; then the backup; only then is the file written
// over; the copy goes, and that is synced, before the new contents go. So while a copy exists the
// new contents lie beside it, and the next run can tell the file as this run left it (old bytes,
// new bytes, or new ones up to a point) from a later edit.
Rewritten CommitInPlace(run::RunContext& ctx, const std::string& path, const std::string& data,
                        const Scratch& scratch, const BackupPlan& plan, const Original& original,
                        bool synced) {
  if (!original.Unchanged(ctx, path, data)) return Rewritten::LeftAlone;
  if (const std::error_code ec = synced ? std::error_code{} : ctx.fs.SyncFile(scratch.Path())) {
    ctx.failures.Told(ec, path, kUnchangedNote);
    return Rewritten::LeftAlone;
  }
  const std::uint64_t identity = original.read.inode;
  std::string copy;
  std::error_code made = MakeOldCopy(ctx, data, identity, copy);
  if (OutOfDescriptors(ctx, made)) made = MakeOldCopy(ctx, data, identity, copy);
  if (const std::error_code ec = made) {
    ctx.failures.Told(ec, path, CopyFailedNote(copy));
    return Rewritten::LeftAlone;
  }
  // Held while the file is written over, so that no other run takes the copy for a leftover.
  std::error_code ec;
  auto held = ctx.fs.OpenRead(copy, ec);
  if (held) held->LockExclusive();
  const auto dropCopy = [&] {
    held.reset();
    if (!ctx.fs.Remove(copy)) ctx.DirectoryChanged(copy);
  };
  // The copy was read through the path: it holds what the new contents were made from.
  if (!original.Unchanged(ctx, path, data)) {
    dropCopy();
    return Rewritten::LeftAlone;
  }
  if (!plan.name.empty() && (ec = BackUpInPlace(ctx, path, data, identity, plan, copy))) {
    dropCopy();
    ctx.failures.Told(ec, path, BackupFailedNote(plan.name));
    return Rewritten::LeftAlone;
  }
  // The last moment before the first byte goes over the file; the backup has been made from it.
  if (!SameBytes(ctx, path, original)) {
    dropCopy();
    if (!plan.name.empty() && !plan.replaces && !ctx.fs.Remove(plan.name))
      ctx.DirectoryChanged(plan.name);
    return Rewritten::LeftAlone;
  }
  if ((ec = WriteOverFrom(ctx, data, scratch.Path(), true,
                          ctx.state.KeepDates ? &original.times : nullptr))) {
    held.reset();
    // Back to the old bytes: a backup made just now would only be a copy of them.
    if (PutBack(ctx, path, data, copy, ec) && !plan.name.empty() && !plan.replaces &&
        !ctx.fs.Remove(plan.name)) {
      ctx.DirectoryChanged(plan.name);
    }
    return Rewritten::LeftAlone;
  }
  // The new bytes are in place and synced: the copy goes (a backup linked to it keeps its bytes),
  // durably before the new contents beside it go.
  held.reset();
  ctx.failures.Told(ctx.fs.Remove(copy), copy);
  ctx.failures.Told(ctx.fs.SyncDirectory(copy), copy);
  ctx.DirectoryChanged(scratch.Path());
  if (!plan.name.empty()) ctx.DirectoryChanged(plan.name);
  return Rewritten::Replaced;
}

}  // namespace

BufferedWriter::BufferedWriter(fs::OutputFile& out) : out_(out), buffer_(kCapacity) {}

void BufferedWriter::WriteLarge(std::string_view bytes) {
  if (Flush()) return;
  if (bytes.size() >= kCapacity) {
    error_ = out_.Write(bytes);
    return;
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

std::error_code BufferedWriter::Flush() {
  if (!error_ && used_ > 0) error_ = out_.Write(std::string_view(buffer_.get(), used_));
  used_ = 0;
  return error_;
}

NameTaken TakeNameFrom(run::RunContext& ctx, const std::string& path, const std::string& contents,
                       const std::string& data, std::unique_ptr<text::InputFile>& held,
                       const text::FileStamp* expected) {
  std::error_code ec;
  auto lock = ctx.fs.OpenRead(contents, ec);
  if (lock && (ec = lock->LockExclusive())) lock.reset();
  if (ctx.failures.Told(ec, path, kUnchangedNote)) return NameTaken::Failed;
  held.reset();
  if (expected != nullptr) {
    fs::FileStatus named;
    if (ctx.failures.Told(ctx.fs.Status(data, named), path, kUnchangedNote)) {
      return NameTaken::Failed;
    }
    if (named.symbolicLink || named.Stamp() != *expected) return NameTaken::Changed;
  }
  if (ctx.failures.Told(ctx.fs.RenameOver(contents, data), path, kUnchangedNote)) {
    return NameTaken::Failed;
  }
  return NameTaken::Renamed;
}

namespace {

// The file as a rewrite takes it.
struct Taken {
  std::string path;  // the name the user gave
  std::string data;  // the file it leads to: the path itself, or a symbolic link's target
  fs::FileStatus file;
};

// The file is taken: its status, and for a symbolic link its target, resolved once. Its directory
// is held first, so that the file is looked at through the descriptor that every later step names
// it through (FileSystem::HoldDirectory): a directory on the way swapped for a link meanwhile
// cannot redirect them, and the file needs no second look to prove it is in the directory held.
// A file that waits in the batch, or whose backup name one of them takes, goes in place before
// this one is looked at, as if each file were done before the next.
bool TakeFile(run::RunContext& ctx, const std::string& path, Taken& taken, Holds& holds) {
  taken.path = path;
  if (ctx.failures.Told(Hold(ctx, path, holds), path, kUnchangedNote) ||
      ctx.failures.Told(ctx.fs.Status(path, taken.file), path, kUnchangedNote)) {
    return false;
  }
  if (ctx.batch.HoldsFile(taken.file.device, taken.file.inode) || ctx.batch.Holds(path) ||
      ctx.batch.Holds(MakeBackupName(path))) {
    ctx.batch.Commit(ctx);
    // The path may lead to another file now: the new contents of the one that waited.
    if (ctx.failures.Told(ctx.fs.Status(path, taken.file), path, kUnchangedNote)) return false;
  }
  // A symbolic link stays the link it is: its target is what is rewritten. The backup keeps its
  // place beside the path the user named.
  taken.data = taken.file.symbolicLink ? taken.file.target : path;
  return true;
}

// A symbolic link's target is held as well, and every later step names it relative to its
// directory: a change of the link meanwhile cannot redirect them. The directory held must hold the
// file that the link led to when it was taken.
bool HoldTarget(run::RunContext& ctx, const Taken& taken, Holds& holds) {
  if (taken.data == taken.path) return true;
  const std::string& path = taken.path;
  if (text::DirectoryOf(path) != text::DirectoryOf(taken.data) &&
      ctx.failures.Told(Hold(ctx, taken.data, holds), path, kUnchangedNote)) {
    return false;
  }
  fs::FileStatus held;
  if (ctx.failures.Told(ctx.fs.Status(taken.data, held), path, kUnchangedNote)) return false;
  if (held.symbolicLink || !held.SameFile(taken.file)) return ChangedMeanwhile(ctx, path);
  return true;
}

// A file this user may not write is refused before anything is created: no backup, no
// hidden file, no question. A file that would come out as it is needs no writing, so a read-only
// one is no failure then. Nothing when the file may be written.
std::optional<Rewritten> RefuseNotWritable(run::RunContext& ctx, const Taken& taken,
                                           const LineWork& work) {
  const std::error_code notWritable = ctx.fs.CheckWritable(taken.data);
  if (!notWritable) return std::nullopt;
  Discard nowhere;
  bool changed = true;
  std::error_code ec;
  if (auto readOnly = ctx.fs.OpenRead(taken.data, ec)) {
    ec = Produce(ctx, *readOnly, nowhere, work, changed);
  }
  if (ec) {
    LeftAsItWas(ctx, ec, taken.path);
    return Rewritten::LeftAlone;
  }
  if (!changed) return Rewritten::Unchanged;
  ctx.failures.Told(notWritable, taken.path, kNotWritableNote);
  return Rewritten::LeftAlone;
}

// The original is opened once: read through this descriptor, locked through it against a
// second run, and checked through it for changes before anything takes its place.
bool OpenOriginal(run::RunContext& ctx, const Taken& taken, Original& original) {
  std::error_code ec;
  original.file = ctx.fs.OpenRead(taken.data, ec);
  if (!original.file && OutOfDescriptors(ctx, ec)) original.file = ctx.fs.OpenRead(taken.data, ec);
  if (!original.file) return !ctx.failures.Told(ec, taken.path, kUnchangedNote);
  if ((ec = original.file->LockExclusive())) {
    if (ec != std::errc::operation_would_block)
      return !ctx.failures.Told(ec, taken.path, kUnchangedNote);
    ctx.host.ShowMessage(BusyText(taken.path), run::MessageIcon::Exclamation);
    ++ctx.refused;
    return false;
  }
  original.times = taken.file.times;
  return true;
}

// After the recovery of what a stopped run left: what the original is as it is read. It
// was opened after the path was looked at: it must be the file that was looked at.
bool WatchOriginal(run::RunContext& ctx, const Taken& taken, Original& original) {
  const std::error_code ec = original.file->Stamp(original.read);
  original.watched = !ec;
  if (ec && ec != std::errc::not_supported)
    return !ctx.failures.Told(ec, taken.path, kUnchangedNote);
  if (original.watched &&
      (original.read.device != taken.file.device || original.read.inode != taken.file.inode)) {
    return ChangedMeanwhile(ctx, taken.path);
  }
  // Where the times cannot tell a write of the same size, the bytes will: hashed as they are read.
  if (original.watched && !original.file->TimesProveUnchanged(original.read)) {
    original.bytes.Start();
  }
  return true;
}

// What WriteNewContents wrote beside the file.
struct Written {
  bool changed = true;   // the new contents differ from the old
  bool carried = false;  // the new file got the original's owner, mode and attributes
  bool synced = false;   // it was synced as it was closed
};

// `work` writes the new contents into a new hidden file beside the file (`scratch`, which
// goes again unless it is put in place). False when that failed (recorded).
bool WriteNewContents(run::RunContext& ctx, const Taken& taken, const LineWork& work,
                      Original& original, bool severalNames, std::optional<Scratch>& scratch,
                      Written& written) {
  std::string created;
  std::error_code ec;
  // The original, where it was found to be the file taken, tells its identity and attributes.
  const text::InputFile* opened = original.watched ? original.file.get() : nullptr;
  auto out = ctx.fs.CreateBeside(taken.data, opened, !severalNames, created, written.carried, ec);
  if (!out && OutOfDescriptors(ctx, ec))
    out = ctx.fs.CreateBeside(taken.data, opened, !severalNames, created, written.carried, ec);
  if (!out) return !ctx.failures.Told(ec, taken.path, kUnchangedNote);
  scratch.emplace(ctx.fs, created);
  if (ctx.state.KeepDates) out->KeepTimesAtClose(taken.file.times);
  // Watched before the first byte is written, so that the flush reports a write that failed.
  if (!severalNames) ctx.batch.Watch(ctx, taken.data, taken.file.device);
  // In place, the new contents are synced before the copy of the old bytes is made.
  written.synced = severalNames || ctx.batch.SyncsAtClose(taken.file.device);
  ContentHash::Reader reading(*original.file, original.bytes);
  ec = Produce(ctx, reading, *out, work, written.changed, written.synced);
  out.reset();  // closed by Produce, which also carried the attributes: `carried` is known now
  if (ec) {
    LeftAsItWas(ctx, ec, taken.path);
    return false;
  }
  return true;
}

// By rename: the new contents wait in the run's batch, with the original held open and
// locked, for the flush that makes them durable before they go in place (PendingRewrite).
Rewritten WaitInBatch(run::RunContext& ctx, Taken taken, Holds holds, Scratch& scratch,
                      BackupPlan plan, Original original, std::int64_t changes, bool synced) {
  const std::int64_t bytes = original.read.size;
  const std::pair<std::uint64_t, std::uint64_t> replaced{taken.file.device, taken.file.inode};
  std::vector<std::string> names = {taken.path, taken.data};
  if (!plan.name.empty()) names.push_back(plan.name);
  auto pending = std::make_unique<PendingRewrite>(ctx, std::move(taken.path), std::move(taken.data),
                                                  std::move(holds), scratch.Path(), std::move(plan),
                                                  std::move(original), changes, synced);
  scratch.Release();
  ctx.batch.Add(ctx, std::move(pending), replaced.first, bytes, names, replaced);
  return Rewritten::Waiting;
}

// In place: done at once, and counted.
Rewritten DoneInPlace(run::RunContext& ctx, const Taken& taken, const Scratch& scratch,
                      const BackupPlan& plan, const Original& original, std::int64_t changes,
                      bool synced) {
  if (CommitInPlace(ctx, taken.path, taken.data, scratch, plan, original, synced) !=
      Rewritten::Replaced) {
    return Rewritten::LeftAlone;
  }
  if (!plan.name.empty()) ctx.backupNames.Made(plan.name);
  ctx.CountFile(changes);
  ctx.host.FileFinished(taken.path, run::FileResult::Changed, plan.name);
  return Rewritten::Replaced;
}

// The steps of RewriteFile, in their order (see Rewrite.h and the table in convert/Protocol.h).
Rewritten RewriteTaken(run::RunContext& ctx, const std::string& path, const LineWork& work,
                       const std::function<std::int64_t()>& changesMade) {
  Taken taken;
  Holds holds;
  if (!TakeFile(ctx, path, taken, holds) || !HoldTarget(ctx, taken, holds))
    return Rewritten::LeftAlone;
  if (const auto refused = RefuseNotWritable(ctx, taken, work)) return *refused;
  Original original;
  if (!OpenOriginal(ctx, taken, original)) return Rewritten::LeftAlone;
  // What a stopped run left for this file is finished or undone first.
  std::string ownBackup;
  switch (RecoverLeftovers(ctx, taken.path, taken.data, original.file, ownBackup)) {
    case Recovered::Go:
      break;
    case Recovered::LeftAlone:
      return Rewritten::LeftAlone;
    case Recovered::Finished:
      ctx.CountFile();
      return Rewritten::Replaced;
  }
  if (!WatchOriginal(ctx, taken, original)) return Rewritten::LeftAlone;
  // The backup's name and the question about an existing one.
  BackupPlan plan;
  if (!PrepareBackup(ctx, path, taken.file, plan, ownBackup)) return Rewritten::LeftAlone;
  // A new file renamed over one of several names would split the file: such a file is written
  // over in place instead, and so is one whose owner or attributes a new file cannot be given.
  const bool severalNames = taken.file.links > 1;
  std::optional<Scratch> scratch;
  Written written;
  if (!WriteNewContents(ctx, taken, work, original, severalNames, scratch, written)) {
    return Rewritten::LeftAlone;
  }
  // Nothing to change: the file and an existing backup stay as they are, also after a Yes to
  // replacing it. That backup may be the only copy of the file's original bytes.
  if (!written.changed) return Rewritten::Unchanged;
  const std::int64_t changes = changesMade ? changesMade() : 0;
  if (severalNames || !written.carried) {
    return DoneInPlace(ctx, taken, *scratch, plan, original, changes, written.synced);
  }
  return WaitInBatch(ctx, std::move(taken), std::move(holds), *scratch, std::move(plan),
                     std::move(original), changes, written.synced);
}

}  // namespace

Rewritten RewriteFile(run::RunContext& ctx, const std::string& path, const LineWork& work,
                      const std::function<std::int64_t()>& changesMade) {
  const int failures = ctx.failures.Count(), refused = ctx.refused;
  const Rewritten rewritten = RewriteTaken(ctx, path, work, changesMade);
  // Replaced and waiting files are reported once they are in place.
  if (rewritten == Rewritten::Unchanged)
    ctx.host.FileFinished(path, run::FileResult::Unchanged, {});
  else if (rewritten == Rewritten::LeftAlone)
    ReportLeftAlone(ctx, path, failures, refused);
  return rewritten;
}

}  // namespace tarnwick::convert
