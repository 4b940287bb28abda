// The name GoogleTest shows for a case of a table: the case's own `name`, with every character
// that may not stand in a test's name made "_".
#pragma once

#include <cctype>
#include <string>

namespace tarnwick::test {

template <typename Info>
std::string CaseName(const Info& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

}  // namespace tarnwick::test
