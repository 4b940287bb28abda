#include "convert/Rewrite.h"

#include <cstring>
#include <new>

#include "convert/Backup.h"
#include "run/FailureLog.h"
#include "run/Interrupt.h"

namespace tarnwick::convert {

namespace {

constexpr const char* kUnchangedNote = "このファイルは変更していません。";
constexpr const char* kNotWritableNote =
    "書き込みが許可されていないので、このファイルは変更していません。";

std::string KeptCopyNote(std::string_view copy) {
  return "元の内容は" + run::Bracketed(copy) + "に残してあります。";
}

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
// the message says where the file's bytes are.
void LeftAsItWas(run::RunContext& ctx, std::error_code ec, const std::string& path,
                 std::string_view note = kUnchangedNote) {
  if (ec == kCancelled && run::PendingInterrupt() != 0) {
    ctx.interruption =
        InterruptedText(path, note == kUnchangedNote ? "このファイルは元のままです。" : note);
    return;
  }
  ctx.failures.Step(ec, path, note);
}

// Runs `work` from the original into `out`, then syncs and closes both.
std::error_code Produce(run::RunContext& ctx, const std::string& path, fs::OutputFile& out,
                        const LineWork& work, bool& changed) {
  std::error_code ec;
  auto original = ctx.fs.OpenRead(path, ec);
  if (!original) return ec;
  {
    InterruptibleInput input(*original);
    text::LineReader reader(input);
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
  if (!ec) ec = out.Close();
  const std::error_code closed = original->Close();
  return ec ? ec : closed;
}

// A synced copy of the file's old bytes: the backup where the file system cannot give the original
// a second name, and on the in-place route the bytes to go back to, under the backup name when one
// is kept, or else under a hidden name beside the file. It is made under a hidden name first, so
// that the backup name only ever holds a whole copy (and replaces an agreed backup in one step).
std::error_code MakeCopy(run::RunContext& ctx, const std::string& data, const BackupPlan& plan,
                         std::string& copy) {
  std::error_code ec =
      fs::WithHiddenNameBeside(plan.name.empty() ? data : plan.name, copy,
                               [&](const std::string& name) { return ctx.fs.CopyNew(data, name); });
  if (ec || plan.name.empty()) return ec;
  ec = plan.replaces ? ctx.fs.RenameOver(copy, plan.name) : ctx.fs.RenameNoReplace(copy, plan.name);
  if (ec) {
    ctx.fs.Remove(copy);
    return ec;
  }
  copy = plan.name;
  return {};
}

std::error_code WriteOver(run::RunContext& ctx, const std::string& path, const std::string& source,
                          bool interruptible) {
  std::error_code ec;
  auto in = ctx.fs.OpenRead(source, ec);
  if (!in) return ec;
  auto out = ctx.fs.Overwrite(path, ec);
  if (!out) return ec;
  std::unique_ptr<char[]> buffer(new char[BufferedWriter::kCapacity]);
  for (;;) {
    if (interruptible && run::PendingInterrupt() != 0) return kCancelled;
    const std::size_t n = in->Read(buffer.get(), BufferedWriter::kCapacity, ec);
    if (ec) return ec;
    if (n == 0) break;
    if ((ec = out->Write(std::string_view(buffer.get(), n)))) return ec;
  }
  if ((ec = out->Close())) return ec;
  return in->Close();
}

// `path` is the name the user gave, `data` the file it leads to (itself, or a link's target).
Rewritten CommitByRename(run::RunContext& ctx, const std::string& path, const std::string& data,
                         Scratch& scratch, const BackupPlan& plan) {
  if (!plan.name.empty()) {
    // The original's own inode becomes the backup: nothing is copied, and its mode, owner and
    // time are the file's as they were.
    std::error_code ec =
        plan.replaces ? ctx.fs.LinkOver(data, plan.name) : ctx.fs.Link(data, plan.name);
    if (fs::IsLinkRefusal(ec)) {
      // No hard links here (FAT, exFAT), or the backup lies on another file system than a link's
      // target: the backup is a synced copy, complete before the path takes the new bytes.
      std::string copy;
      ec = MakeCopy(ctx, data, plan, copy);
    }
    if (ec) {
      ctx.failures.Step(ec, path, BackupFailedNote(plan.name));
      return Rewritten::LeftAlone;
    }
    ctx.DirectoryChanged(plan.name);
  }
  if (const std::error_code ec = ctx.fs.RenameOver(scratch.Path(), data)) {
    // A backup made just now would only be a second name, or a copy, of the unchanged file.
    if (!plan.name.empty() && !plan.replaces) ctx.fs.Remove(plan.name);
    ctx.failures.Step(ec, path, kUnchangedNote);
    return Rewritten::LeftAlone;
  }
  scratch.Release();
  ctx.DirectoryChanged(data);
  return Rewritten::Replaced;
}

Rewritten CommitInPlace(run::RunContext& ctx, const std::string& path, const std::string& data,
                        const Scratch& scratch, const BackupPlan& plan) {
  std::string copy;
  if (const std::error_code ec = MakeCopy(ctx, data, plan, copy)) {
    ctx.failures.Step(ec, path, CopyFailedNote(plan.name.empty() ? copy : plan.name));
    return Rewritten::LeftAlone;
  }
  const bool hiddenCopy = plan.name.empty();
  if (const std::error_code ec = WriteOver(ctx, data, scratch.Path(), true)) {
    if (const std::error_code restore = WriteOver(ctx, data, copy, false)) {
      // The copy is synced and complete, and stays where the message says.
      LeftAsItWas(ctx, ec, path, KeptCopyNote(copy));
      ctx.failures.Step(restore, path, KeptCopyNote(copy));
      return Rewritten::LeftAlone;
    }
    LeftAsItWas(ctx, ec, path);
    if (hiddenCopy) ctx.fs.Remove(copy);
    return Rewritten::LeftAlone;
  }
  if (hiddenCopy) ctx.failures.Step(ctx.fs.Remove(copy), copy);
  if (!hiddenCopy) ctx.DirectoryChanged(plan.name);
  return Rewritten::Replaced;
}

}  // namespace

BufferedWriter::BufferedWriter(fs::OutputFile& out) : out_(out), buffer_(new char[kCapacity]) {}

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

Rewritten RewriteFile(run::RunContext& ctx, const std::string& path, const LineWork& work) {
  fs::FileStatus file;
  if (!ctx.failures.Step(ctx.fs.Status(path, file), path, kUnchangedNote)) {
    return Rewritten::LeftAlone;
  }
  // A symbolic link stays the link it is: its target, resolved once here, is what is rewritten,
  // and every later step works on that path, so a link changed meanwhile cannot redirect it. The
  // backup keeps its place beside the path the user named.
  const std::string data = file.symbolicLink ? file.target : path;
  // Refused before anything is created: no backup, no hidden file, no question. A file that
  // would come out as it is needs no writing, so a read-only one is no failure then.
  if (const std::error_code notWritable = ctx.fs.CheckWritable(data)) {
    Discard nowhere;
    bool changed = true;
    if (const std::error_code ec = Produce(ctx, data, nowhere, work, changed)) {
      LeftAsItWas(ctx, ec, path);
      return Rewritten::LeftAlone;
    }
    if (!changed) return Rewritten::Unchanged;
    ctx.failures.Step(notWritable, path, kNotWritableNote);
    return Rewritten::LeftAlone;
  }
  BackupPlan plan;
  if (!PrepareBackup(ctx, path, file, plan)) return Rewritten::LeftAlone;

  // A new file renamed over one of several names would split the file: such a file is written
  // over in place instead, and so is one whose owner or attributes a new file cannot be given.
  const bool severalNames = file.links > 1;
  std::string created;
  bool carried = false;
  std::error_code ec;
  auto out = ctx.fs.CreateBeside(data, !severalNames, created, carried, ec);
  if (!out) {
    ctx.failures.Step(ec, path, kUnchangedNote);
    return Rewritten::LeftAlone;
  }
  Scratch scratch(ctx.fs, created);

  bool changed = true;
  ec = Produce(ctx, data, *out, work, changed);
  out.reset();  // closed by Produce, which also carried the attributes: `carried` is known now
  if (ec) {
    LeftAsItWas(ctx, ec, path);
    return Rewritten::LeftAlone;
  }
  if (!changed) {
    // Agreeing to replace the backup gave it up, even though no new one is needed after all.
    if (plan.replaces) ctx.failures.Step(ctx.fs.Remove(plan.name), plan.name);
    return Rewritten::Unchanged;
  }
  const Rewritten done = severalNames || !carried ? CommitInPlace(ctx, path, data, scratch, plan)
                                                  : CommitByRename(ctx, path, data, scratch, plan);
  if (done == Rewritten::Replaced && !plan.name.empty()) ctx.backupNames.Made(plan.name);
  return done;
}

}  // namespace tarnwick::convert
