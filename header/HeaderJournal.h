// The header files a batch is about to create under their own names, with their bytes, in one
// hidden file of the output directory that is durable before the first of them is created.
//
// A header file created straight under its name costs one entry made in the directory; one that
// first waits under a hidden name and is renamed after the flush costs two, and the rename is the
// dearer. Without the hidden name, though, a power cut or a kill before the flush can leave a
// part of a description under a proper name. The journal is what tells such a part from a file
// of the user's: the next header creation in that directory finds it, removes every file it names
// whose bytes are a part of the description written there and no more, keeps those that are
// whole, and goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/FileSystem.h"

namespace tarnwick::run {
struct RunContext;
}

namespace tarnwick::header {

class HeaderJournal {
 public:
  struct File {
    std::string name;  // in the output directory
    std::size_t offset = 0, size = 0;
  };

  // A header file that is to be created as `name` with `bytes`.
  void Add(std::string_view name, std::string_view bytes);
  // `name`, though written down, was found taken when the file was to be created: whatever lies
  // there is not this program's.
  void MarkTaken(std::string_view name) { taken_.emplace_back(name); }
  // File `i` is to be created under `name` instead (none: it is not created).
  void Rename(std::size_t i, std::string name) { files_[i].name = std::move(name); }
  void Clear();
  bool Empty() const { return files_.empty(); }
  std::size_t Bytes() const { return bytes_.size(); }
  const std::vector<File>& Files() const { return files_; }
  std::string_view Bytes(const File& file) const {
    return std::string_view(bytes_).substr(file.offset, file.size);
  }
  // What goes to the disk: the names found taken, every file with its bytes, and an end mark
  // that says the journal is whole.
  std::string Serialized() const;

  // What a journal holds, read back; `complete` when its end mark is there. A journal without
  // one was cut short before it was durable, so none of its files were created.
  struct Contents {
    struct Entry {
      std::string name;
      std::string_view bytes;
    };
    std::vector<Entry> files;
    std::vector<std::string> taken;
    bool complete = false;
  };
  static Contents Parse(std::string_view serialized);

  // What a stopped run left in `directory` (ending in "/"), on `device`, listed in `entries`:
  // for each journal that is this user's own, the files it names that hold part of their
  // description are removed (and their entries too), whole ones are kept, and the journal goes.
  static void Recover(run::RunContext& ctx, const std::string& directory, std::uint64_t device,
                      std::vector<fs::DirectoryEntry>& entries);

 private:
  std::string bytes_;  // of every file, one after the other
  std::vector<File> files_;
  std::vector<std::string> taken_;
};

}  // namespace tarnwick::header
