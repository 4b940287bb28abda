#include "convert/Rewrite.h"

#include <cstring>

#include "text/FailureLog.h"

namespace tarnwick::convert {

BufferedWriter::BufferedWriter(text::OutputFile& out)
    : out_(out), buffer_(new char[kCapacity]) {}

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

std::string KeptBackupNote(std::string_view backup) {
  return "元の内容は" + text::Bracketed(backup) + "に残してあります。";
}

std::error_code RestoreFromBackup(text::FileSystem& fs, const std::string& path,
                                  const std::string& backup) {
  std::error_code ec;
  auto in = fs.OpenRead(backup, ec);
  if (!in) return ec;
  auto out = fs.Overwrite(path, ec);
  if (!out) return ec;
  std::unique_ptr<char[]> buffer(new char[BufferedWriter::kCapacity]);
  for (;;) {
    const std::size_t n = in->Read(buffer.get(), BufferedWriter::kCapacity, ec);
    if (ec) return ec;
    if (n == 0) break;
    if ((ec = out->Write(std::string_view(buffer.get(), n)))) return ec;
  }
  if ((ec = out->Close())) return ec;
  return in->Close();
}

bool RewriteFromBackup(run::RunContext& ctx, const std::string& path, const std::string& backup,
                       const LineWork& work) {
  const std::string note = KeptBackupNote(backup);
  std::error_code ec;
  auto in = ctx.fs.OpenRead(backup, ec);
  if (!in) return ctx.failures.Step(ec, backup, note);
  // An open that fails leaves the file as it was.
  auto out = ctx.fs.Overwrite(path, ec);
  if (!out) return ctx.failures.Step(ec, path, note);

  {
    text::LineReader reader(*in);
    BufferedWriter writer(*out);
    ec = work(reader, writer);
    if (!ec) ec = writer.Flush();
  }
  ctx.progress.FinishFile();
  if (!ec) ec = out->Close();
  out.reset();
  if (ec) {
    // The file is incomplete; put its old bytes back. Should that fail as well, the backup still
    // holds them whole, and the note says where.
    ctx.failures.Step(ec, path, note);
    if (auto restoreError = RestoreFromBackup(ctx.fs, path, backup)) {
      ctx.failures.Step(restoreError, path, note);
    }
    return false;
  }
  // The file is complete and on disk; a backup that cannot be closed is no reason to undo that.
  ctx.failures.Step(in->Close(), backup);
  return true;
}

}  // namespace tarnwick::convert
