#include "cli/NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "cli/Arguments.h"
#include "cli/Escape.h"
#include "convert/LineBreakWorker.h"
#include "convert/Rewrite.h"
#include "convert/WrdFix.h"
#include "jobs/FileOpen.h"
#include "run/FailureLog.h"
#include "run/Interrupt.h"
#include "run/RunContext.h"
#include "text/Path.h"

namespace tarnwick::cli {

namespace {

constexpr const char* kNotMadeNote = "このファイルは作成していません。";

std::error_code LastError() { return {errno, std::system_category()}; }

// A descriptor of ours, closed when dropped.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  std::error_code Close() {
    if (fd_ < 0) return {};
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : LastError();
  }

 private:
  int fd_;
};

std::error_code WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Standard input as the line reader reads it. A rewrite may read a part of its input again (wrd,
// for an argument too long to hold); a pipe cannot be read twice, so what is read is kept in a
// temporary file without a name, which goes with the descriptor.
class StandardInput final : public text::InputFile {
 public:
  explicit StandardInput(bool keepsCopy) {
    start_ = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (start_ >= 0 || !keepsCopy) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    copy_.Reset(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!copy_.Valid()) {
      // No unnamed files there: a named one, gone again at once.
      std::string name = text::JoinPath(directory, "tarnwick-stdin-XXXXXX");
      copy_.Reset(::mkostemp(name.data(), O_CLOEXEC));
      if (copy_.Valid()) ::unlink(name.c_str());
    }
    if (!copy_.Valid()) error_ = LastError();
  }

  std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
    if (error_) {
      ec = error_;
      return 0;
    }
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, size);
      if (n < 0 && errno == EINTR) {
        // A signal that stops the run ends the reading, never as if the input ended there.
        if (run::PendingInterrupt() == 0) continue;
        ec = std::make_error_code(std::errc::operation_canceled);
        return 0;
      }
      if (n < 0) {
        ec = LastError();
        return 0;
      }
      if (copy_.Valid() && (ec = WriteAll(copy_.Get(), buffer, static_cast<std::size_t>(n))))
        return 0;
      return static_cast<std::size_t>(n);
    }
  }

  std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                     std::error_code& ec) override {
    const int fd = copy_.Valid() ? copy_.Get() : STDIN_FILENO;
    const off_t at = static_cast<off_t>(offset) + (copy_.Valid() ? 0 : start_);
    if (!copy_.Valid() && start_ < 0) {
      ec = std::make_error_code(std::errc::invalid_seek);
      return 0;
    }
    for (;;) {
      const ssize_t n = ::pread(fd, buffer, size, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ec = LastError();
        return 0;
      }
      return static_cast<std::size_t>(n);
    }
  }

  std::error_code Close() override { return {}; }  // standard input stays the caller's

 private:
  off_t start_ = -1;  // where a seekable standard input was when the run began
  Descriptor copy_;
  std::error_code error_;
};

// Standard output, or the new file while it is written: every byte or a failure. Closing leaves
// the descriptor to the caller, who makes the file durable and gives it its name.
class DescriptorOutput final : public fs::OutputFile {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  std::error_code Write(std::string_view bytes) override {
    const std::error_code ec = WriteAll(fd_, bytes.data(), bytes.size());
    failed_ = failed_ || ec;
    return ec;
  }
  std::error_code Close() override { return {}; }
  bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// The new file, made where no one can see it until it is whole and durable: a file without a
// name in OUT's directory, linked to OUT at the end (which fails if OUT exists by then). Where the
// file system has no such files, OUT itself is created exclusively and removed on failure.
class NewFile {
 public:
  explicit NewFile(std::string path) : path_(std::move(path)) {}
  ~NewFile() {
    if (named_ && !done_) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  std::error_code Open() {
    const std::string directory = text::DirectoryOf(path_);
    fd_.Reset(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd_.Valid()) return {};
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return LastError();
    fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_.Valid()) return LastError();
    named_ = true;
    return {};
  }
  int Get() const { return fd_.Get(); }

  // Syncs the bytes, gives them the name, and syncs the directory that holds it.
  std::error_code Finish(const fs::FileTimes* times) {
    if (times != nullptr) {
      const auto asTimespec = [](std::int64_t ns) {
        return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      };
      const timespec both[2] = {asTimespec(times->accessedNs), asTimespec(times->modifiedNs)};
      if (::futimens(fd_.Get(), both) != 0) return LastError();
    }
    if (::fsync(fd_.Get()) != 0) return LastError();
    if (!named_) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return LastError();
      named_ = true;
    }
    if (const std::error_code ec = fd_.Close()) return ec;
    Descriptor directory(
        ::open(text::DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.Valid() || ::fsync(directory.Get()) != 0) return LastError();
    done_ = true;
    return {};
  }

 private:
  std::string path_;
  Descriptor fd_;
  bool named_ = false;  // OUT is the name of this file: a failure removes it again
  bool done_ = false;
};

bool IsStream(const std::string& name) { return name == kStandardStream; }

std::string Shown(const std::string& name) {
  return IsStream(name) ? std::string("-") : EscapedName(name);
}

}  // namespace

int ConvertToNew(const jobs::Job& job, const NewFileRequest& request, run::RunHost& host,
                 fs::FileSystem& fs, std::FILE* err) {
  run::InterruptGuard interrupts;
  run::ClearInterrupt();
  run::RunState state;
  state.ForceText = request.forceText;
  run::RunContext ctx(state, host, fs);
  ctx.texts = job.progress;
  const bool wrd = job.name == "wrd";

  std::unique_ptr<text::InputFile> input;
  fs::FileStatus inStatus;
  std::int64_t size = 0;
  if (IsStream(request.in)) {
    input = std::make_unique<StandardInput>(wrd);
  } else {
    std::error_code ec;
    if (!fs.IsOrdinaryFile(request.in)) {
      PrintMessage(err, jobs::MissingFileText(request.in));
      return 1;
    }
    if ((ec = fs.Status(request.in, inStatus)) || (ec = fs.Size(request.in, size)) ||
        !(input = fs.OpenRead(request.in, ec))) {
      PrintMessage(err, run::FailureText(ec, request.in));
      return 1;
    }
  }

  // An existing OUT is refused before anything is read; the link at the end refuses one that
  // appears meanwhile.
  std::unique_ptr<NewFile> created;
  if (!IsStream(request.out)) {
    struct stat st {};
    if (::lstat(request.out.c_str(), &st) == 0) {
      PrintMessage(err, run::Bracketed(request.out) + "\nこのファイルは既に存在するので、" +
                            "作成しませんでした。");
      return 1;
    }
    created = std::make_unique<NewFile>(request.out);
    if (const std::error_code ec = created->Open()) {
      PrintMessage(err, run::FailureText(ec, request.out, kNotMadeNote));
      return 1;
    }
  }

  DescriptorOutput output(created ? created->Get() : STDOUT_FILENO);
  bool changed = true;
  std::error_code ec;
  if (wrd) {
    const convert::WrdFixWork fix = convert::MakeWrdFixWork(ctx, size);
    ec = convert::Produce(ctx, *input, output, fix.work, changed);
  } else {
    ec = convert::Produce(ctx, *input, output, convert::CrLfWork(ctx, size), changed);
  }
  if (!ec) ec = input->Close();
  const bool inputFailed = ec && !output.Failed();
  // Stopped by a signal: whatever came out is no whole conversion, so no OUT appears.
  if (!ec && run::PendingInterrupt() != 0) ec = std::make_error_code(std::errc::operation_canceled);
  if (!ec && created) {
    const bool keep = request.keepDates && !IsStream(request.in);
    ec = created->Finish(keep ? &inStatus.times : nullptr);
  }

  if (const int signal = run::PendingInterrupt(); signal != 0) {
    PrintMessage(err, created ? run::Bracketed(request.out) + "\n中断しました。" + kNotMadeNote
                              : std::string("中断しました。"));
    return 128 + signal;
  }
  if (const text::TextKind kind = text::NotTextKind(ec); kind != text::TextKind::Text) {
    // OUT is not created. On standard output, what came before the read that told may have gone
    // out already, as from any filter that stops midway; the status says it is no conversion.
    PrintMessage(err, convert::NotTextText(Shown(request.in), kind));
    return 1;
  }
  if (ec) {
    const std::string& path = inputFailed ? request.in : request.out;
    PrintMessage(err, run::FailureText(ec, IsStream(path) ? std::string("-") : path,
                                       created ? kNotMadeNote : ""));
    return 1;
  }
  if (request.verbose) {
    std::fprintf(err, "%s: %s into %s\n", Shown(request.in).c_str(),
                 changed ? "converted" : "nothing to change, copied", Shown(request.out).c_str());
  }
  return 0;
}

}  // namespace tarnwick::cli
