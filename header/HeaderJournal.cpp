#include "header/HeaderJournal.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "header/HeaderStore.h"
#include "run/RunContext.h"

namespace tarnwick::header {

namespace {

constexpr std::string_view kMagic = "tarnwick header journal 1\n";
// A journal holds one batch: its bytes are bounded by the batch's, well below this.
constexpr std::int64_t kLargestJournal = std::int64_t{256} << 20;

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool TakeNumber(std::string_view& in, int bytes, std::uint64_t& value) {
  if (in.size() < static_cast<std::size_t>(bytes)) return false;
  value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  in.remove_prefix(bytes);
  return true;
}

bool TakeBytes(std::string_view& in, std::uint64_t size, std::string_view& bytes) {
  if (in.size() < size) return false;
  bytes = in.substr(0, size);
  in.remove_prefix(size);
  return true;
}

// A name the journal may speak of: one entry of the output directory itself.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The whole file, when it is no larger than `limit`; false when it cannot be read or is larger.
bool ReadSmall(run::RunContext& ctx, const std::string& path, const fs::FileStatus& status,
               std::int64_t limit, std::string& bytes) {
  if (status.size > limit) return false;
  std::error_code ec;
  const auto file = ctx.fs.OpenRead(path, ec);
  if (!file) return false;
  // The file opened is the one looked at: nothing put there since is read for it.
  text::FileStamp stamp;
  if (file->Stamp(stamp) || stamp.device != status.device || stamp.inode != status.inode) {
    file->Close();
    return false;
  }
  bytes.resize(static_cast<std::size_t>(status.size) + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = file->Read(bytes.data() + got, bytes.size() - got, ec);
    if (ec || n == 0) break;
    got += n;
  }
  file->Close();
  bytes.resize(got);
  return !ec && static_cast<std::int64_t>(got) <= limit;
}

// What a kill or a power cut before the flush can leave of `bytes` written to a new file: fewer
// of them, or as many, with blocks whose size reached the disk and their data not read as zeros.
bool PartOf(std::string_view now, std::string_view bytes) {
  if (now.size() > bytes.size() || now == bytes) return false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != bytes[i] && now[i] != '\0') return false;
  }
  return true;
}

// This user's own regular file of one name on the output directory's file system: what this
// program made, if anything of it is.
bool OwnFile(const fs::FileStatus& status, std::uint64_t device) {
  return status.regular && !status.symbolicLink && status.links == 1 &&
         status.owner == ::geteuid() && status.device == device;
}

}  // namespace

void HeaderJournal::Add(std::string_view name, std::string_view bytes) {
  files_.push_back({std::string(name), bytes_.size(), bytes.size()});
  bytes_.append(bytes);
}

void HeaderJournal::Clear() {
  bytes_.clear();
  files_.clear();
  taken_.clear();
}

std::string HeaderJournal::Serialized() const {
  std::string out;
  out.reserve(kMagic.size() + bytes_.size() + files_.size() * 32 + 16);
  out.append(kMagic);
  // The names found taken come first: a journal written anew for one of them and cut short
  // still says so.
  for (const std::string& name : taken_) {
    out.push_back('T');
    PutNumber(out, name.size(), 2);
    out.append(name);
  }
  for (const File& file : files_) {
    if (file.name.empty()) continue;
    out.push_back('F');
    PutNumber(out, file.name.size(), 2);
    PutNumber(out, file.size, 4);
    out.append(file.name);
    out.append(Bytes(file));
  }
  out.push_back('E');
  PutNumber(out,
            std::count_if(files_.begin(), files_.end(),
                          [](const File& file) { return !file.name.empty(); }),
            4);
  return out;
}

HeaderJournal::Contents HeaderJournal::Parse(std::string_view in) {
  Contents contents;
  if (in.substr(0, kMagic.size()) != kMagic) return contents;
  in.remove_prefix(kMagic.size());
  while (!in.empty()) {
    const char kind = in.front();
    in.remove_prefix(1);
    std::uint64_t nameSize = 0, size = 0;
    std::string_view name, bytes;
    if (kind == 'T') {
      if (!TakeNumber(in, 2, nameSize) || !TakeBytes(in, nameSize, name)) break;
      contents.taken.emplace_back(name);
    } else if (kind == 'F') {
      if (!TakeNumber(in, 2, nameSize) || !TakeNumber(in, 4, size) ||
          !TakeBytes(in, nameSize, name) || !TakeBytes(in, size, bytes)) {
        break;
      }
      contents.files.push_back({std::string(name), bytes});
    } else {
      contents.complete =
          kind == 'E' && TakeNumber(in, 4, size) && in.empty() && size == contents.files.size();
      break;
    }
  }
  return contents;
}

void HeaderJournal::Recover(run::RunContext& ctx, const std::string& directory,
                            std::uint64_t device, std::vector<fs::DirectoryEntry>& entries) {
  std::vector<std::string> journals;
  for (const fs::DirectoryEntry& entry : entries) {
    fs::HiddenFile hidden;
    if (fs::ParseHiddenName(entry.name, hidden) && hidden.owner == kTemporaryName &&
        hidden.kind == fs::HiddenKind::Journal) {
      journals.push_back(directory + entry.name);
    }
  }
  if (journals.empty()) return;
  // Each journal read whole; one that is not this user's own proves nothing and stays.
  std::vector<std::string> read, proven;
  std::set<std::string> taken;
  std::vector<Contents> complete;
  read.reserve(journals.size());
  for (const std::string& path : journals) {
    fs::FileStatus status;
    std::string bytes;
    if (ctx.fs.Inspect(path, status) || !OwnFile(status, device) ||
        !ReadSmall(ctx, path, status, kLargestJournal, bytes)) {
      continue;
    }
    proven.push_back(path);
    read.push_back(std::move(bytes));
    Contents contents = Parse(read.back());
    taken.insert(contents.taken.begin(), contents.taken.end());
    if (contents.complete) complete.push_back(std::move(contents));
  }
  std::set<std::string> removed;
  for (const Contents& contents : complete) {
    for (const Contents::Entry& file : contents.files) {
      if (!PlainName(file.name) || taken.count(file.name) != 0 || fs::IsHiddenName(file.name))
        continue;
      const std::string path = directory + file.name;
      fs::FileStatus status;
      std::string now;
      if (ctx.fs.Inspect(path, status) || !OwnFile(status, device) ||
          !ReadSmall(ctx, path, status, static_cast<std::int64_t>(file.bytes.size()), now)) {
        continue;
      }
      // Whole: the description is there as the run wrote it. A part: it goes, and the
      // description is still in its log. Anything else is not what this run wrote there.
      if (PartOf(now, file.bytes) && !ctx.fs.Remove(path)) {
        removed.insert(file.name);
      }
    }
  }
  if (!removed.empty()) ctx.fs.SyncDirectory(directory + ".");
  for (const std::string& path : proven) ctx.fs.Remove(path);
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const fs::DirectoryEntry& entry) {
                                 return removed.count(entry.name) != 0 ||
                                        std::find(proven.begin(), proven.end(),
                                                  directory + entry.name) != proven.end();
                               }),
                entries.end());
}

}  // namespace tarnwick::header
