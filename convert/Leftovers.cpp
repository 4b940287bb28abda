#include "convert/Leftovers.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "convert/Backup.h"
#include "convert/Rewrite.h"
#include "run/Interrupt.h"
#include "text/Path.h"

namespace tarnwick::convert {

namespace {

std::string RemovedNote(std::string_view leftover) {
  return run::Bracketed(leftover) +
         "\n中断された実行が残した作業中のファイルなので、削除しました。";
}

std::string RestoredNote(std::string_view path, std::string_view copy) {
  return run::Bracketed(path) + "\n書き換えが中断されていたので、元の内容を" +
         run::Bracketed(copy) + "から戻しました。";
}

std::string UndoneBackupNote(std::string_view backup) {
  return run::Bracketed(backup) +
         "\n中断された実行が作りかけたバックアップなので、取り消しました。";
}

std::string FinishedNote(std::string_view path) {
  return run::Bracketed(path) +
         "\n中断された実行が書き換えを終えていなかったので、その新しい内容に置き換えました。";
}

std::string SeveralCopiesText(std::string_view path, const std::vector<std::string>& copies) {
  std::string names;
  for (const auto& copy : copies) names += run::Bracketed(copy);
  return run::Bracketed(path) + "\n中断された書き換えの元の内容の控えが複数あるので(" + names +
         ")、このファイルは変更していません。";
}

std::string NotOursText(std::string_view hidden, std::string_view path, bool fileLeft) {
  return run::Bracketed(hidden) + "\n" + run::Bracketed(path) +
         "のためにこのプログラムが作ったファイルとは確かめられないので、そのままにしてあります。" +
         (fileLeft ? "このファイルも変更していません。" : "");
}

std::string ChangedText(std::string_view path) {
  return run::Bracketed(path) +
         "\nこのファイルは変更されたので、中断された実行の新しい内容に置き換えていません。"
         "元のままです。";
}

std::string LaterEditText(std::string_view path, std::string_view copy) {
  return run::Bracketed(path) +
         "\n書き換えが中断された後でこのファイルは変更されているので、元の内容の控え" +
         run::Bracketed(copy) + "は戻していません。ファイルも控えもそのままにしてあります。";
}

struct Place {
  std::string directory;  // as given, "" for the current one; joined with "/"
  std::string name;
};

Place PlaceOf(const std::string& path) {
  return {std::string(text::DirectoryPrefix(path)), std::string(text::BaseName(path))};
}

// Every entry of a directory whose name is one of ours, whatever it is: a link or a directory
// under such a name is named, not passed over.
std::vector<std::string> Search(fs::FileSystem& fileSystem, const std::string& directory) {
  std::vector<std::string> found;
  // Entry by entry: a directory of an archive may hold a million names, of which few are ours.
  // One that cannot be listed shows nothing to recover; the file is taken as it is.
  if (fileSystem.EachDirectoryEntry(directory.empty() ? "." : directory, fs::LinkPolicy::Follow,
                                    [&](const fs::DirectoryEntry& entry) {
                                      fs::HiddenFile hidden;
                                      if (fs::ParseHiddenName(entry.name, hidden)) {
                                        found.push_back(directory + entry.name);
                                      }
                                    })) {
    found.clear();
  }
  return found;
}

fs::HiddenFile NameOf(const std::string& path) {
  fs::HiddenFile hidden;
  fs::ParseHiddenName(text::BaseName(path), hidden);
  return hidden;
}

// One hidden file named for the file at hand, as it was examined.
struct Leftover {
  std::string path;
  fs::HiddenFile name;
  fs::FileStatus status;
  bool examined = false;  // Inspect succeeded
  bool proven = false;
};

// Whose the file is allowed to be: the running user's, and for root also the file's owner's,
// since root gives its copies and new files the owner of the file they are for.
bool OwnedRightly(const fs::FileStatus& hidden, const fs::FileStatus& file) {
  const std::uint32_t me = ::geteuid();
  return hidden.owner == me || (me == 0 && hidden.owner == file.owner);
}

// What the first part of the proof asks of one hidden file: made by this program for `file`.
bool ProvenAlone(const Leftover& leftover, const fs::FileStatus& file) {
  const fs::FileStatus& own = leftover.status;
  return leftover.examined && own.regular && own.device == file.device &&
         leftover.name.identity != 0 && leftover.name.identity == file.inode &&
         OwnedRightly(own, file);
}

// A second name made on the way to the backup name (a link, then a rename over the backup): it
// records the inode it is a second name of, which is the file's or a proven copy's.
bool SecondName(const Leftover& leftover) {
  return leftover.examined && leftover.name.kind == fs::HiddenKind::Temporary &&
         leftover.status.regular && leftover.name.identity == leftover.status.inode;
}

bool SameInode(const fs::FileStatus& a, const fs::FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The names a proven hidden file may have besides its own: this program gives a copy of old
// bytes the backup name as well, and on the way from one name to another (a rename done as a
// link and an unlink) two of its own names share the file. Any other name (a link planted to
// someone else's file) fails the proof. A second name of the file itself only takes a name away
// when it goes, never bytes.
bool NamesAccountedFor(const Leftover& leftover, const std::vector<Leftover>& all,
                       const fs::FileStatus* backup, const fs::FileStatus& file) {
  const fs::FileStatus& own = leftover.status;
  if (own.links == 1) return true;
  if (leftover.name.kind == fs::HiddenKind::Temporary && SameInode(own, file)) return true;
  std::uint64_t others = 0;
  for (const Leftover& other : all) {
    if (&other != &leftover && other.proven && SameInode(other.status, own)) ++others;
  }
  if (backup != nullptr && SameInode(*backup, own)) ++others;
  return own.links == 1 + others;
}

// Opens `path` for reading only while it is the file examined: a name swapped since for a link or
// another file is not read.
std::unique_ptr<text::InputFile> OpenExamined(run::RunContext& ctx, const std::string& path,
                                              const fs::FileStatus& examined) {
  std::error_code ec;
  auto in = ctx.fs.OpenRead(path, ec);
  text::FileStamp stamp;
  if (!in || in->Stamp(stamp) || stamp.device != examined.device || stamp.inode != examined.inode) {
    return nullptr;
  }
  return in;
}

// Reads a whole block at `offset`: `got` falls short of `size` only at the end of the file.
std::error_code ReadBlock(text::InputFile& in, std::int64_t offset, char* buffer, std::size_t size,
                          std::size_t& got) {
  std::error_code ec;
  got = 0;
  while (got < size) {
    const std::size_t n =
        in.ReadAt(offset + static_cast<std::int64_t>(got), buffer + got, size - got, ec);
    if (ec || n == 0) break;
    got += n;
  }
  return ec;
}

// Whether `file` holds what writing `fresh` over `old` in place, interrupted, can leave there: at
// every byte the new byte or the old one, or beyond the old end (where the size may reach the disk
// before the data) a zero, and no byte past the longer of the two. That takes in the old bytes,
// the complete new bytes, and new bytes up to a point with old ones after it. Without `fresh`,
// only the old bytes themselves. Where they cannot be read, `left` is false too.
std::error_code LeftByInterruptedRun(text::InputFile& file, std::int64_t fileSize,
                                     text::InputFile& old, std::int64_t oldSize,
                                     text::InputFile* fresh, std::int64_t freshSize, bool& left) {
  left = false;
  if (fresh == nullptr ? fileSize != oldSize : fileSize > std::max(oldSize, freshSize)) return {};
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> buffers(new char[3 * kBlock]);
  char* const f = buffers.get();
  char* const o = f + kBlock;
  char* const n = o + kBlock;
  // A block shorter than the size said (the file shrank meanwhile) is not what the run left.
  std::error_code ec;
  std::size_t got = 0;
  for (std::int64_t at = 0; at < fileSize; at += kBlock) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::int64_t>(kBlock, fileSize - at));
    if ((ec = ReadBlock(file, at, f, size, got)) || got != size) return ec;
    const std::size_t oldHere =
        at >= oldSize ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(size, oldSize - at));
    if ((ec = ReadBlock(old, at, o, oldHere, got)) || got != oldHere) return ec;
    std::size_t freshHere = 0;
    if (fresh != nullptr && at < freshSize) {
      freshHere = static_cast<std::size_t>(std::min<std::int64_t>(size, freshSize - at));
      if ((ec = ReadBlock(*fresh, at, n, freshHere, got)) || got != freshHere) return ec;
    }
    for (std::size_t i = 0; i < size; ++i) {
      const bool asOld = i < oldHere && f[i] == o[i];
      const bool asNew = i < freshHere && f[i] == n[i];
      const bool sizeBeforeData = fresh != nullptr && i >= oldHere && f[i] == '\0';
      if (!asOld && !asNew && !sizeBeforeData) return {};
    }
  }
  left = true;
  return {};
}

std::error_code SameBytes(text::InputFile& a, text::InputFile& b, std::int64_t size, bool& same) {
  return LeftByInterruptedRun(a, size, b, size, nullptr, 0, same);
}

// The recovery of one file: `taken` when this run is about to change it (it holds its lock, and
// copies of old bytes are put back); otherwise it is another file of a directory the run comes
// to, for which only what never touched its bytes is finished, quietly.
class Recovery {
 public:
  // `held` is the file, open and locked by the run that takes it; null for another file of the
  // directory.
  Recovery(run::RunContext& ctx, std::string path, std::string data, fs::FileStatus file,
           std::unique_ptr<text::InputFile>* held)
      : ctx_(ctx),
        path_(std::move(path)),
        data_(std::move(data)),
        file_(std::move(file)),
        taken_(held != nullptr),
        held_(held) {}

  Recovered Run(const std::vector<std::string>& dataSide,
                const std::vector<std::string>& pathSide) {
    const bool apart = text::DirectoryOf(path_) != text::DirectoryOf(data_);
    Collect(dataSide, data_);
    if (apart) Collect(pathSide, path_);
    Collect(apart ? pathSide : dataSide, MakeBackupName(path_));
    if (leftovers_.empty()) return Recovered::Go;
    // The backup name as it is: what the interrupted run may have made there.
    backupName_ = ctx_.backupNames.Find(ctx_.fs, MakeBackupName(path_));
    if (backupName_.empty()) backupName_ = MakeBackupName(path_);
    for (Leftover& leftover : leftovers_) {
      const std::error_code ec = ctx_.fs.Inspect(leftover.path, leftover.status);
      leftover.examined = !ec;
      // Gone since the listing (another run finished it): nothing to say about it.
      if (ec == std::errc::no_such_file_or_directory) leftover.path.clear();
    }
    std::erase_if(leftovers_, [](const Leftover& leftover) { return leftover.path.empty(); });
    if (leftovers_.empty()) return Recovered::Go;
    backupExamined_ = !ctx_.fs.Inspect(backupName_, backup_);
    // Bound to the file by their names first; then second names of the file or of such a copy;
    // then every name each of them has must be one of these.
    for (Leftover& leftover : leftovers_) leftover.proven = ProvenAlone(leftover, file_);
    for (Leftover& leftover : leftovers_) {
      if (leftover.proven || !SecondName(leftover) || !OwnedRightly(leftover.status, file_) ||
          leftover.status.device != file_.device) {
        continue;
      }
      bool of = SameInode(leftover.status, file_);
      for (const Leftover& copy : leftovers_) {
        of = of || (copy.proven && copy.name.kind == fs::HiddenKind::Old &&
                    SameInode(copy.status, leftover.status));
      }
      leftover.proven = of;
    }
    std::vector<bool> accounted(leftovers_.size());
    for (std::size_t i = 0; i < leftovers_.size(); ++i) {
      accounted[i] =
          leftovers_[i].proven &&
          NamesAccountedFor(leftovers_[i], leftovers_, backupExamined_ ? &backup_ : nullptr, file_);
    }
    for (std::size_t i = 0; i < leftovers_.size(); ++i) leftovers_[i].proven = accounted[i];
    // A live run is at this file: between closing the original and renaming its new contents over
    // it, the lock it holds is on those new contents (an in-place rewrite holds its copy). Nothing
    // of the file's is touched then. A second name of the file itself shares the lock that this
    // run holds.
    for (const Leftover& leftover : leftovers_) {
      if (!leftover.proven || SameInode(leftover.status, file_) || !HeldByLiveRun(leftover))
        continue;
      if (!taken_) return Recovered::Go;
      ctx_.host.ShowMessage(BusyText(path_), run::MessageIcon::Exclamation);
      ++ctx_.refused;
      return Recovered::LeftAlone;
    }
    std::vector<const Leftover*> copies, fresh, others;
    bool unprovenCopy = false;
    for (const Leftover& leftover : leftovers_) {
      if (!leftover.proven) {
        unprovenCopy = unprovenCopy || leftover.name.kind == fs::HiddenKind::Old;
        continue;
      }
      if (leftover.name.kind == fs::HiddenKind::Old && leftover.status.size > 0) {
        copies.push_back(&leftover);
      } else if (leftover.name.kind == fs::HiddenKind::New) {
        fresh.push_back(&leftover);
      } else {
        // A second name on its way to a backup, a copy on its way there, or an empty name held
        // for a copy that never reached it.
        others.push_back(&leftover);
      }
    }
    // For the run that takes the file.
    if (!taken_ && (unprovenCopy || !copies.empty())) return Recovered::Go;
    if (taken_) {
      for (const Leftover& leftover : leftovers_) {
        if (leftover.proven) continue;
        ctx_.host.ShowMessage(
            NotOursText(leftover.path, path_, leftover.name.kind == fs::HiddenKind::Old),
            run::MessageIcon::Exclamation);
        ++ctx_.refused;
      }
      if (unprovenCopy) return Recovered::LeftAlone;
    }
    if (copies.size() > 1) {
      std::vector<std::string> names;
      for (const Leftover* copy : copies) names.push_back(copy->path);
      ctx_.host.ShowMessage(SeveralCopiesText(path_, names), run::MessageIcon::Exclamation);
      ++ctx_.refused;
      return Recovered::LeftAlone;
    }
    if (!copies.empty() && !PutBack(*copies.front(), fresh)) return Recovered::LeftAlone;
    // New contents prove that the run they belong to never put them in place: a backup it made
    // is finished with them, or undone.
    Recovered outcome = Recovered::Go;
    if (!fresh.empty() && copies.empty()) outcome = FinishOrUndo(fresh, others);
    std::vector<const Leftover*> rest = fresh;
    rest.insert(rest.end(), others.begin(), others.end());
    for (const Leftover* leftover : rest) {
      if (leftover != finished_) Remove(*leftover);
    }
    return outcome;
  }

 private:
  // A hidden file found by the identity it records, not by its name, is another name's of the
  // same file; but while that name is gone, the identity may be an inode number handed out again,
  // and what lies there is left for that name (RecoverMissingName), never removed for this file.
  bool OwnerThere(const std::string& path, const fs::HiddenFile& name) {
    if (name.shortened) return true;
    fs::FileStatus owner;
    return ctx_.fs.Status(std::string(text::DirectoryPrefix(path)) + name.owner, owner) !=
           std::errc::no_such_file_or_directory;
  }

  bool HeldByLiveRun(const Leftover& leftover) {
    auto in = OpenExamined(ctx_, leftover.path, leftover.status);
    return in && in->LockExclusive() == std::errc::operation_would_block;
  }

  void Collect(const std::vector<std::string>& hidden, const std::string& named) {
    const std::string owner = fs::HiddenOwnerPart(text::BaseName(named));
    for (const std::string& path : hidden) {
      const fs::HiddenFile name = NameOf(path);
      const bool known = std::any_of(leftovers_.begin(), leftovers_.end(),
                                     [&](const Leftover& l) { return l.path == path; });
      if (!known && (name.owner == owner || (name.identity != 0 && name.identity == file_.inode &&
                                             OwnerThere(path, name)))) {
        leftovers_.push_back({path, name, {}});
      }
    }
  }

  // The copy of old bytes goes back into the file, when the file holds what the interrupted run
  // can have left there; then the copy goes, and with it a backup name it was given.
  bool PutBack(const Leftover& copy, const std::vector<const Leftover*>& fresh) {
    std::error_code ec;
    auto in = OpenExamined(ctx_, data_, file_);
    auto old = OpenExamined(ctx_, copy.path, copy.status);
    // A copy another run holds is that run's own: it may be writing the file over right now.
    if (old && old->LockExclusive() == std::errc::operation_would_block) {
      ctx_.host.ShowMessage(BusyText(path_), run::MessageIcon::Exclamation);
      ++ctx_.refused;
      return false;
    }
    if (!in || !old) {
      ctx_.failures.Told(std::make_error_code(std::errc::io_error), path_, KeptCopyNote(copy.path));
      return false;
    }
    bool left = false;
    for (const Leftover* candidate : fresh) {
      auto newer = OpenExamined(ctx_, candidate->path, candidate->status);
      if (!newer) continue;
      ec = LeftByInterruptedRun(*in, file_.size, *old, copy.status.size, newer.get(),
                                candidate->status.size, left);
      if (left || ec) break;
    }
    if (fresh.empty())
      ec = LeftByInterruptedRun(*in, file_.size, *old, copy.status.size, nullptr, 0, left);
    in.reset();
    old.reset();
    if (ec) {
      ctx_.failures.Told(ec, path_, KeptCopyNote(copy.path));
      return false;
    }
    if (!left) {
      ctx_.host.ShowMessage(LaterEditText(path_, copy.path), run::MessageIcon::Exclamation);
      ++ctx_.refused;
      return false;
    }
    // The copy goes only once its bytes are back in the file, synced.
    if ((ec = WriteOverFrom(ctx_, data_, copy.path, false))) {
      ctx_.failures.Told(ec, path_, KeptCopyNote(copy.path));
      return false;
    }
    // The backup name the copy was given before the file was written over holds the bytes the
    // file holds again: the rewrite that starts again replaces it without a question.
    if (backupExamined_ && SameInode(backup_, copy.status)) ownBackup_ = backupName_;
    // Where there are no links it was a copy of its own: the same bytes as the copy's say so.
    if (backupExamined_ && ownBackup_.empty() && backup_.regular && backup_.links == 1 &&
        backup_.size == copy.status.size && OwnedRightly(backup_, file_)) {
      auto a = OpenExamined(ctx_, copy.path, copy.status);
      auto b = OpenExamined(ctx_, backupName_, backup_);
      bool same = false;
      if (a && b && !SameBytes(*a, *b, backup_.size, same) && same) ownBackup_ = backupName_;
    }
    // An empty name held for the backup copy that never reached it: the backup is made again.
    if (backupExamined_ && !fresh.empty() && backup_.regular && backup_.links == 1 &&
        backup_.size == 0 && OwnedRightly(backup_, file_)) {
      if (ctx_.failures.Told(ctx_.fs.Remove(backupName_), backupName_) ||
          ctx_.failures.Told(ctx_.fs.SyncDirectory(backupName_), backupName_)) {
        return false;
      }
      ctx_.host.ShowMessage(UndoneBackupNote(backupName_), run::MessageIcon::Information);
    }
    // Second names of the copy first: once the copy's own name is gone they would prove nothing.
    bool seconds = false;
    for (const Leftover& other : leftovers_) {
      if (&other != &copy && other.proven && SameInode(other.status, copy.status)) {
        Remove(other);
        seconds = true;
      }
    }
    if (seconds && ctx_.failures.Told(SyncBoth(copy.path), copy.path)) return false;
    if (ctx_.failures.Told(ctx_.fs.Remove(copy.path), copy.path, KeptCopyNote(copy.path)))
      return false;
    // Durable before the new file that proved the copy goes: without it, the copy could come
    // back after a power cut with nothing left to prove what the file may hold.
    if (ctx_.failures.Told(SyncBoth(copy.path), copy.path)) return false;
    Forget(copy.path);
    ctx_.host.ShowMessage(RestoredNote(path_, copy.path), run::MessageIcon::Information);
    return true;
  }

  // What the interrupted run made under the backup name, which its new contents prove it did. A
  // backup with the file's old bytes (the file's own second name, a whole copy of the bytes the
  // file holds, or a copy still sharing a hidden name) is finished: the new contents, synced
  // before any backup was made, take the file's name, and the file is done. An empty name held
  // for a copy that never reached it goes. A file changed since its new contents were made keeps
  // its bytes: only a second name of it is taken away.
  Recovered FinishOrUndo(const std::vector<const Leftover*>& fresh,
                         const std::vector<const Leftover*>& others) {
    if (!backupExamined_ || !backup_.regular || backup_.device != file_.device)
      return Recovered::Go;
    const Leftover& newest =
        **std::max_element(fresh.begin(), fresh.end(), [](const Leftover* a, const Leftover* b) {
          return a->status.modifiedNs < b->status.modifiedNs;
        });
    const bool untouched = file_.modifiedNs <= newest.status.modifiedNs;
    bool whole = false, reservation = false;
    if (SameInode(backup_, file_)) {
      if (file_.links != 2) return Recovered::Go;
      whole = untouched;
      reservation = !untouched;  // the second name alone goes
    } else if (OwnedRightly(backup_, file_)) {
      if (backup_.links == 1 && backup_.size == 0) {
        reservation = true;
      } else if (backup_.links == 2) {
        for (const Leftover* other : others) whole = whole || SameInode(other->status, backup_);
        whole = whole && untouched;
      } else if (backup_.links == 1 && backup_.size == file_.size) {
        // The copy was made from the file after its new contents were: the same bytes in both
        // say the file is still what they were made from.
        auto a = OpenExamined(ctx_, data_, file_);
        auto b = OpenExamined(ctx_, backupName_, backup_);
        bool same = false;
        whole = a && b && !SameBytes(*a, *b, file_.size, same) && same;
      }
    }
    if (whole && file_.links > 1 && !SameInode(backup_, file_)) {
      // Written over in place, not renamed: the backup is the copy the interrupted run made of
      // the bytes the file holds, and the rewrite that starts again replaces it without a
      // question.
      ownBackup_ = backupName_;
      return Recovered::Go;
    }
    if (whole) {
      // Only for the run that takes the file. For another file of the directory the backup name
      // goes instead: it holds no byte that the file does not hold itself.
      if (!taken_) return UndoBackup();
      if (!TakeName(newest)) return Recovered::LeftAlone;
      finished_ = &newest;
      Forget(newest.path);
      ctx_.DirectoryChanged(data_);
      ctx_.backupNames.Made(backupName_);
      ctx_.host.ShowMessage(FinishedNote(path_), run::MessageIcon::Information);
      return Recovered::Finished;
    }
    return reservation ? UndoBackup() : Recovered::Go;
  }

  // The new contents take the file's name as a batch puts them in place (convert/Rewrite.h):
  // never renamed onto the file while this run holds it open, and only while the name still leads
  // to the file as it was examined.
  bool TakeName(const Leftover& contents) {
    const text::FileStamp expected = file_.Stamp();
    switch (TakeNameFrom(ctx_, path_, contents.path, data_, *held_, &expected)) {
      case NameTaken::Renamed:
        return true;
      case NameTaken::Changed:
        ctx_.host.ShowMessage(ChangedText(path_), run::MessageIcon::Exclamation);
        ++ctx_.refused;
        return false;
      case NameTaken::Failed:
        return false;
    }
    return false;
  }

  Recovered UndoBackup() {
    if (ctx_.failures.Told(ctx_.fs.Remove(backupName_), backupName_)) return Recovered::Go;
    // Durable before the new contents that prove it go.
    ctx_.failures.Told(ctx_.fs.SyncDirectory(backupName_), backupName_);
    ctx_.host.ShowMessage(UndoneBackupNote(backupName_), run::MessageIcon::Information);
    return Recovered::Go;
  }

  void Remove(const Leftover& leftover) {
    if (!removed_.insert(leftover.path).second) return;
    if (SameInode(leftover.status, file_)) {
      // A second name of the file, whose lock this run holds (it would lock that name too).
      if (!taken_ || ctx_.fs.Remove(leftover.path)) return;
    } else {
      bool held = false;
      // The file this recovery is for is held by this very run, which is not changing it yet.
      if (ctx_.fs.RemoveLeftover(leftover.path, std::string(), held) || held) return;
    }
    Forget(leftover.path);
    ctx_.DirectoryChanged(leftover.path);
    ctx_.host.ShowMessage(RemovedNote(leftover.path), run::MessageIcon::Information);
  }

  std::error_code SyncBoth(const std::string& copy) {
    std::error_code ec = ctx_.fs.SyncDirectory(copy);
    if (!ec && text::DirectoryOf(backupName_) != text::DirectoryOf(copy))
      ec = ctx_.fs.SyncDirectory(backupName_);
    return ec;
  }

  void Forget(const std::string& path) {
    const auto it = ctx_.searchedDirectories.find(PlaceOf(path).directory);
    if (it != ctx_.searchedDirectories.end()) std::erase(it->second, path);
  }

  run::RunContext& ctx_;
  const std::string path_, data_;
  const fs::FileStatus file_;
  const bool taken_;
  std::unique_ptr<text::InputFile>* const held_;
  std::vector<Leftover> leftovers_;
  std::string backupName_;
  fs::FileStatus backup_;
  bool backupExamined_ = false;
  const Leftover* finished_ = nullptr;  // the new contents that took the file's name
  std::set<std::string> removed_;

 public:
  std::string ownBackup_;  // a backup name that holds what this program made there
};

std::string NameTakenBackNote(std::string_view path, std::string_view contents) {
  return run::Bracketed(path) +
         "\nこの名前のファイルがなくなっていたので、中断された実行が作った新しい内容" +
         run::Bracketed(contents) + "をこの名前に戻しました。";
}

// A name that is gone while new contents this program made for it lie beside it: a rename over
// the file that the medium made in two steps (the high-level FUSE layer's rename onto a file held
// open, a FAT driver's removal of the old entry before the new one) was cut between them. A batch
// renames only once its flush made the new contents durable, so they take the name back; they
// are never removed while the name is missing. They must be proven this program's for that name
// without the file to compare them with: the only `new` file named for it (with an identity),
// a regular file of one name on the directory's device, owned by the running user (for root, by
// root or by the directory's owner, whom root gives the new files it makes there for that user),
// held by no live run, with no copy of old bytes or second name for that name beside it.
// Anything else is left as it is. True when the name holds the new contents again.
bool TakeMissingName(run::RunContext& ctx, const std::string& directory, const std::string& name,
                     const std::vector<std::string>& hidden) {
  fs::FileStatus place;
  if (ctx.fs.Status(directory.empty() ? "." : directory + ".", place)) return false;
  const std::uint32_t me = ::geteuid();
  std::vector<std::pair<std::string, fs::FileStatus>> fresh;
  bool others = false;
  for (const std::string& path : hidden) {
    const fs::HiddenFile hiddenName = NameOf(path);
    if (hiddenName.shortened || hiddenName.owner != name) continue;
    fs::FileStatus own;
    const bool proven = !ctx.fs.Inspect(path, own) && hiddenName.kind == fs::HiddenKind::New &&
                        hiddenName.identity != 0 && own.regular && own.links == 1 &&
                        own.device == place.device &&
                        (own.owner == me || (me == 0 && own.owner == place.owner));
    if (proven) {
      fresh.emplace_back(path, own);
    } else {
      others = true;
    }
  }
  if (fresh.size() != 1 || others) return false;
  const auto& [contents, own] = fresh.front();
  {
    std::error_code ec;
    auto in = ctx.fs.OpenRead(contents, ec);
    text::FileStamp stamp;
    // Let go before the rename: the source of a rename is no matter to the FUSE layer, but a file
    // it unlinks (RenameNoReplace done as a link and an unlink) while held open goes to
    // ".fuse_hidden…" first.
    if (!in || in->Stamp(stamp) || stamp.inode != own.inode || in->LockExclusive()) return false;
  }
  const std::string path = directory + name;
  // Never over what took the name meanwhile.
  if (ctx.failures.Told(ctx.fs.RenameNoReplace(contents, path), path) ||
      ctx.failures.Told(ctx.fs.SyncDirectory(path), path)) {
    return false;
  }
  const auto it = ctx.searchedDirectories.find(directory);
  if (it != ctx.searchedDirectories.end()) std::erase(it->second, contents);
  ctx.host.ShowMessage(NameTakenBackNote(path, contents), run::MessageIcon::Information);
  return true;
}

// The hidden files of a directory, listed the first time this run comes to it; then what stopped
// runs left there for other files that no live run holds is finished.
std::vector<std::string>& Searched(run::RunContext& ctx, const std::string& directory,
                                   const std::string& taken) {
  auto [searched, first] = ctx.searchedDirectories.try_emplace(directory);
  if (!first) return searched->second;
  searched->second = Search(ctx.fs, directory);
  std::set<std::string> owners;
  for (const std::string& hidden : searched->second) {
    const fs::HiddenFile name = NameOf(hidden);
    if (!name.shortened && name.owner != taken) owners.insert(name.owner);
  }
  for (const std::string& owner : owners) {
    const std::string path = directory + owner;
    fs::FileStatus file;
    if (const std::error_code ec = ctx.fs.Status(path, file)) {
      if (ec == std::errc::no_such_file_or_directory)
        TakeMissingName(ctx, directory, owner, searched->second);
      continue;
    }
    if (file.symbolicLink || !file.regular) continue;
    // Left to its own run while one holds it.
    std::error_code ec;
    auto held = ctx.fs.OpenRead(path, ec);
    if (!held || held->LockExclusive()) continue;
    const std::vector<std::string> hidden = searched->second;
    Recovery(ctx, path, path, file, nullptr).Run(hidden, hidden);
  }
  return ctx.searchedDirectories[directory];
}

}  // namespace

std::string KeptCopyNote(std::string_view copy) {
  return "元の内容は" + run::Bracketed(copy) + "に残してあります。";
}

std::string BusyText(std::string_view path) {
  return run::Bracketed(path) + "\n別の実行がこのファイルを変更中なので、変更していません。";
}

std::error_code WriteOverFrom(run::RunContext& ctx, const std::string& path,
                              const std::string& source, bool interruptible,
                              const fs::FileTimes* keepTimes) {
  std::error_code ec;
  auto in = ctx.fs.OpenRead(source, ec);
  if (!in) return ec;
  auto out = ctx.fs.Overwrite(path, ec);
  if (!out) return ec;
  std::unique_ptr<char[]> buffer(new char[BufferedWriter::kCapacity]);
  for (;;) {
    if (interruptible && run::PendingInterrupt() != 0) {
      return std::make_error_code(std::errc::operation_canceled);
    }
    const std::size_t n = in->Read(buffer.get(), BufferedWriter::kCapacity, ec);
    if (ec) return ec;
    if (n == 0) break;
    if ((ec = out->Write(std::string_view(buffer.get(), n)))) return ec;
  }
  if (keepTimes != nullptr) out->KeepTimesAtClose(*keepTimes);
  if ((ec = out->Close())) return ec;
  return in->Close();
}

Recovered RecoverLeftovers(run::RunContext& ctx, const std::string& path, const std::string& data,
                           std::unique_ptr<text::InputFile>& held, std::string& ownBackup) {
  ownBackup.clear();
  fs::FileStatus file;
  if (ctx.failures.Told(ctx.fs.Status(data, file), path)) return Recovered::LeftAlone;
  const Place dataPlace = PlaceOf(data), pathPlace = PlaceOf(path);
  const std::vector<std::string> dataSide =
      Searched(ctx, dataPlace.directory, fs::HiddenOwnerPart(dataPlace.name));
  const std::vector<std::string> pathSide =
      pathPlace.directory == dataPlace.directory
          ? dataSide
          : Searched(ctx, pathPlace.directory, fs::HiddenOwnerPart(pathPlace.name));
  Recovery recovery(ctx, path, data, file, &held);
  const Recovered outcome = recovery.Run(dataSide, pathSide);
  ownBackup = recovery.ownBackup_;
  return outcome;
}

bool RecoverMissingName(run::RunContext& ctx, const std::string& path) {
  const Place place = PlaceOf(path);
  const std::vector<std::string> hidden =
      Searched(ctx, place.directory, fs::HiddenOwnerPart(place.name));
  return TakeMissingName(ctx, place.directory, place.name, hidden);
}

std::vector<std::string> OldCopyFinder::Of(const std::string& path) {
  // A link's copies lie beside its target, which is what is written over.
  fs::FileStatus status;
  if (fs_.Status(path, status)) return {};
  const Place place = PlaceOf(status.symbolicLink ? status.target : path);
  auto [copies, first] = directories_.try_emplace(place.directory);
  if (first) copies->second = Search(fs_, place.directory);
  const std::string owner = fs::HiddenOwnerPart(place.name);
  std::vector<std::string> mine;
  for (const auto& copy : copies->second) {
    const fs::HiddenFile name = NameOf(copy);
    if (name.kind != fs::HiddenKind::Old) continue;
    std::int64_t size = 0;
    if (fs_.Size(copy, size) || size == 0) continue;  // an empty name held for a copy
    if (name.owner == owner || (name.identity != 0 && name.identity == status.inode)) {
      mine.push_back(copy);
    }
  }
  return mine;
}

std::string OldCopyReport(std::string_view path, std::string_view copy) {
  return run::Bracketed(path) + "\n書き換えが中断されたので、元の内容が" + run::Bracketed(copy) +
         "に残っています。次にこのファイルを変更する実行が、その内容を戻します。";
}

}  // namespace tarnwick::convert
