#include "convert/Leftovers.h"

#include <memory>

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

std::string SeveralCopiesText(std::string_view path, const std::vector<std::string>& copies) {
  std::string names;
  for (const auto& copy : copies) names += run::Bracketed(copy);
  return run::Bracketed(path) + "\n中断された書き換えの元の内容の控えが複数あるので(" + names +
         ")、このファイルは変更していません。";
}

struct Place {
  std::string directory;  // as given, "" for the current one; joined with "/"
  std::string name;
};

Place PlaceOf(const std::string& path) {
  return {std::string(text::DirectoryPrefix(path)), std::string(text::BaseName(path))};
}

// The hidden files of one directory: the copies of old bytes (by their full names), and the rest
// of ours with the file each belongs to.
struct Found {
  std::vector<std::string> oldCopies;
  std::vector<std::pair<std::string, std::string>> others;  // leftover, owner ("" unknown)
};

Found Search(fs::FileSystem& fileSystem, const std::string& directory) {
  Found found;
  std::vector<fs::DirectoryEntry> entries;
  // A directory that cannot be listed shows nothing to recover; the file is taken as it is.
  if (fileSystem.ListDirectory(directory.empty() ? "." : directory, fs::LinkPolicy::Follow,
                               entries))
    return found;
  for (const auto& entry : entries) {
    fs::HiddenFile hidden;
    if (!entry.ordinaryFile || !fs::ParseHiddenName(entry.name, hidden)) continue;
    const std::string full = directory + entry.name;
    // An empty one never got its bytes: a name held by an exclusive reservation (where the file
    // system has neither RENAME_NOREPLACE nor links) that the copy did not reach before the run
    // stopped. A file written over in place was never empty before.
    std::int64_t size = 0;
    if (hidden.kind == fs::HiddenKind::Old && !fileSystem.Size(full, size) && size > 0) {
      found.oldCopies.push_back(full);
    } else {
      // A shortened owner part names no file; then only the leftover's own lock tells.
      found.others.emplace_back(full, hidden.shortened ? std::string() : directory + hidden.owner);
    }
  }
  return found;
}

std::vector<std::string> CopiesOf(const std::vector<std::string>& copies, const Place& place) {
  const std::string owner = fs::HiddenOwnerPart(place.name);
  std::vector<std::string> mine;
  for (const auto& copy : copies) {
    fs::HiddenFile hidden;
    if (fs::ParseHiddenName(PlaceOf(copy).name, hidden) && hidden.owner == owner) {
      mine.push_back(copy);
    }
  }
  return mine;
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

bool RecoverLeftovers(run::RunContext& ctx, const std::string& path) {
  const Place place = PlaceOf(path);
  auto [searched, first] = ctx.searchedDirectories.try_emplace(place.directory);
  if (first) {
    Found found = Search(ctx.fs, place.directory);
    searched->second = std::move(found.oldCopies);
    for (const auto& [leftover, owner] : found.others) {
      bool held = false;
      // The file taken now is held by this very run, which is not changing it yet.
      if (!ctx.fs.RemoveLeftover(leftover, owner == path ? std::string() : owner, held) && !held) {
        ctx.DirectoryChanged(leftover);
        ctx.host.ShowMessage(RemovedNote(leftover), run::MessageIcon::Information);
      }
    }
  }
  std::vector<std::string>& copies = searched->second;
  const std::vector<std::string> mine = CopiesOf(copies, place);
  if (mine.empty()) return true;
  if (mine.size() > 1) {
    ctx.host.ShowMessage(SeveralCopiesText(path, mine), run::MessageIcon::Exclamation);
    ++ctx.refused;
    return false;
  }
  const std::string& copy = mine.front();
  std::error_code ec;
  auto held = ctx.fs.OpenRead(copy, ec);
  if (held && (ec = held->LockExclusive()) == std::errc::operation_would_block) {
    ctx.host.ShowMessage(BusyText(path), run::MessageIcon::Exclamation);
    ++ctx.refused;
    return false;
  }
  // The copy goes only once its bytes are back in the file, synced.
  if (!held || (ec = WriteOverFrom(ctx, path, copy, false))) {
    ctx.failures.Step(ec, path, KeptCopyNote(copy));
    return false;
  }
  held.reset();
  if (!ctx.failures.Step(ctx.fs.Remove(copy), copy)) return false;
  ctx.DirectoryChanged(copy);
  std::erase(copies, copy);
  ctx.host.ShowMessage(RestoredNote(path, copy), run::MessageIcon::Information);
  return true;
}

std::vector<std::string> OldCopyFinder::Of(const std::string& path) {
  // A link's copies lie beside its target, which is what is written over.
  fs::FileStatus status;
  const bool link = !fs_.Status(path, status) && status.symbolicLink;
  const Place place = PlaceOf(link ? status.target : path);
  auto [copies, first] = directories_.try_emplace(place.directory);
  if (first) copies->second = Search(fs_, place.directory).oldCopies;
  return CopiesOf(copies->second, place);
}

std::string OldCopyReport(std::string_view path, std::string_view copy) {
  return run::Bracketed(path) + "\n書き換えが中断されたので、元の内容が" + run::Bracketed(copy) +
         "に残っています。次にこのファイルを変更する実行が、その内容を戻します。";
}

}  // namespace tarnwick::convert
