/*
 * Builds and removes a chain of nested directories through descriptors, naming one level per call
 * once the root is open. The constructor steps down and keeps the bottom descriptor; Read and
 * Write open names against it, and the destructor climbs from it by "..".
 */
#include "support/DeepTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwick::test {

namespace {

constexpr int kDirectory = O_DIRECTORY | O_RDONLY | O_CLOEXEC;

// Removes every file of the directory `fd` (the bottom holds no directory).
void RemoveFiles(int fd) {
  // The stream owns its descriptor and closedir closes it, so it gets a duplicate; `fd` stays open
  // for unlinkat and the climb after.
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type != DT_DIR) ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

DeepTree::DeepTree(const std::string& root, std::string_view level, int levels,
                   const std::string& name, std::string_view bytes)
    : level_(level), levels_(levels), bottom_(root) {
  if (::mkdir(root.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + root);
  int at = ::open(root.c_str(), kDirectory);
  for (int i = 0; i < levels && at >= 0; ++i) {
    ::mkdirat(at, level_.c_str(), 0755);
    // A level that could not be made shows here as -1 and ends the loop.
    const int next = ::openat(at, level_.c_str(), kDirectory);
    ::close(at);
    at = next;
    bottom_ += "/" + level_;
  }
  if (at < 0) throw std::runtime_error("cannot make the levels under " + root);
  bottomFd_ = at;
  Write(name, bytes);
}

DeepTree::~DeepTree() {
  int at = bottomFd_;
  RemoveFiles(at);
  // Only an empty directory can be removed, and by its name in the parent, so each turn climbs
  // first. Three levels take three turns and end at the root, which stays.
  for (int i = 0; i < levels_ && at >= 0; ++i) {
    const int parent = ::openat(at, "..", kDirectory);
    ::close(at);
    at = parent;
    if (at >= 0) ::unlinkat(at, level_.c_str(), AT_REMOVEDIR);
  }
  if (at >= 0) ::close(at);
}

std::string DeepTree::Read(const std::string& name) const {
  const int fd = ::openat(bottomFd_, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void DeepTree::Write(const std::string& name, std::string_view bytes) const {
  const int fd = ::openat(bottomFd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write " + name);
  }
  ::close(fd);
}

}  // namespace tarnwick::test
