// A directory tree deeper than a path may be long, made and removed one level at a time from
// the level above, as nothing can name its bottom by a path.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::test {

class DeepTree {
 public:
  // `levels` directories named `level`, one in the other, under the new directory `root`; the
  // file `name` with `bytes` at the bottom.
  DeepTree(const std::string& root, std::string_view level, int levels, const std::string& name,
           std::string_view bytes);
  // Removes every level again, files and all.
  ~DeepTree();
  DeepTree(const DeepTree&) = delete;
  DeepTree& operator=(const DeepTree&) = delete;

  // The whole path of the bottom directory, longer than the kernel takes.
  const std::string& Bottom() const { return bottom_; }
  // The bytes of the file `name` at the bottom; "" when it cannot be read.
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string level_;
  int levels_;
  int bottomFd_ = -1;
  std::string bottom_;
};

}  // namespace tarnwick::test
