// Stops a fuzz target with a message when a rule does not hold, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarnwick::fuzz {

// Unlike assert(), never compiled out.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "rule broken: %s\n", what);
  std::abort();
}

}  // namespace tarnwick::fuzz
