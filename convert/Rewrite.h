// Rewriting a file so that no failure, signal or crash leaves it as a mixture of old and new.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "fs/FileSystem.h"
#include "run/RunContext.h"
#include "text/IoBuffer.h"
#include "text/LineReader.h"

namespace tarnwick::convert {

// Collects small writes into large ones; the first failure sticks and ends all further writing.
class BufferedWriter {
 public:
  static constexpr std::size_t kCapacity = 256 * 1024;

  explicit BufferedWriter(fs::OutputFile& out);
  void Write(std::string_view bytes) {
    // Called twice a line: the common case is one copy into the buffer.
    if (bytes.size() <= kCapacity - used_) {
      // An empty piece (the end of a last line) may have no data pointer at all.
      if (!bytes.empty()) std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      WriteLarge(bytes);
    }
  }
  // Room for `size` bytes straight in the buffer (`size` at most kCapacity - kSlack), and kSlack
  // bytes more that may be written over freely; Commit() then says how many were used.
  static constexpr std::size_t kSlack = 64;
  char* Reserve(std::size_t size) {
    if (size + kSlack > kCapacity - used_) Flush();
    return buffer_.get() + used_;
  }
  void Commit(std::size_t size) { used_ += size; }

  std::error_code Flush();
  std::error_code Error() const { return error_; }

 private:
  void WriteLarge(std::string_view bytes);

  fs::OutputFile& out_;
  text::IoBuffer buffer_;
  std::size_t used_ = 0;
  std::error_code error_;
};

// Why a file that is not Shift-JIS text (text/TextCheck.h) was left as it was, for its message.
std::string NotTextText(std::string_view path, text::TextKind kind);

// Produces the new contents from the lines of the original; sets `changed` to false when the new
// contents would be the old ones (the file is then left alone). Returns the first failure.
using LineWork =
    std::function<std::error_code(text::LineReader& original, BufferedWriter& out, bool& changed)>;

// Runs `work` from `original` into `out`, as every rewrite produces a file's new contents (the line
// reader, the buffered writer, a pending signal ends the reading like a failure), then closes
// `out`, synced where `sync` asks for it (the in-place route reads it back at once), else
// without a sync. The front end's filter and new file go through it too, so that the bytes
// come out by the same rules whether they go beside the file, into a new file or down a pipe.
std::error_code Produce(run::RunContext& ctx, text::InputFile& original, fs::OutputFile& out,
                        const LineWork& work, bool& changed, bool sync = false);

enum class Rewritten {
  Replaced,   // the path holds the new contents, safely on disk
  Waiting,    // the new contents wait in the run's batch for its flush before they go in place
  Unchanged,  // nothing needed a change; the file was not touched
  LeftAlone,  // declined, refused or failed (recorded): the file is as it was
};

// The one way both rewriters change a file, in these steps:
//  1. The file is taken: its status, and for a symbolic link its target, resolved once; every
//     later step works on that target, and the backup lies beside the path the user named. The
//     directories of both are held open from here on (FileSystem::HoldDirectory), the file's
//     before it is looked at, and every later step names its files relative to them.
//  2. The backup is planned (PrepareBackup): its name, found without regard to case, and the
//     question about an existing one.
//  3. `work` writes the new contents into a new hidden file beside the target; when it is closed
//     it takes the original's owner, mode, ACL, attributes and capability. It is not synced on
//     its own: see the batch below.
//  4. By rename, where the new file got all of them and the file has one name: when backups are
//     kept, the original takes the backup name by a hard link (the original becomes the backup),
//     or where the file system refuses the link, a synced copy does; then the new file is renamed
//     over the target. The path holds either all old or all new bytes, whatever happens.
//  5. Otherwise in place (a file of several names, an owner or attributes a new file cannot
//     get): a synced copy of the old bytes is made first (under the backup name, or a hidden one
//     when no backup is kept), the file is written over from the new contents, and a failure
//     puts the copy back.
//
// By rename, the new contents wait in the run's batch (RunContext::batch) with the original held
// open and locked: when the batch is committed, one flush makes every file's new contents
// durable, the backup links of its files are made and their directories synced, each file is
// checked again for changes, its lock moves to its new contents, the original is closed, and the
// new contents are renamed over its target (never onto a file this run holds open). Each route's
// steps, what is durable after each and what a crash there leaves are tabled in
// convert/Protocol.h. In place, a file is done at once. Either way the file is counted
// (ctx.CountFile, with what `changesMade` tells after the work) once its new contents are in
// place, and the host hears what became of it (RunHost::FileFinished) once that is known.
// With ctx.state.KeepDates the new contents take the original's access and modification times.
Rewritten RewriteFile(run::RunContext& ctx, const std::string& path, const LineWork& work,
                      const std::function<std::int64_t()>& changesMade = {});

// Before new contents are renamed over the file `held` (open, and locked by this run): nothing is
// renamed onto a file that a process holds open, since the high-level FUSE layer (ntfs-3g,
// exfat-fuse, fusefat) makes such a rename two, the target moved to ".fuse_hidden…" and then the
// new name given, and a power cut between them leaves the name missing. So the lock moves first:
// `contents` is opened and locked, and only then is `held` closed; the lock is held over the
// rename, so that a run that comes to the file in between finds its new contents held
// (convert/Leftovers.h). Then the name `data` must still lead to the file as it was read,
// `expected` (by the same identity, size and times; null: a source that could not be watched),
// and `contents` is renamed over it. Changed: the name leads elsewhere now, nothing was renamed,
// and the caller tells why. Failed: a call failed, recorded for `path` (with `held` still open
// where the lock could not be taken).
enum class NameTaken { Renamed, Changed, Failed };
NameTaken TakeNameFrom(run::RunContext& ctx, const std::string& path, const std::string& contents,
                       const std::string& data, std::unique_ptr<text::InputFile>& held,
                       const text::FileStamp* expected);

}  // namespace tarnwick::convert
